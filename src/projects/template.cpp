#include "projects/template.hpp"

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "projects/fileutil.hpp"
#include "projects/i18n.hpp"
#include "projects/project.hpp"

namespace mrw {

namespace {

const char* const ioSource = R"(#include <bits/stdc++.h>
using namespace std;

int main() {
    ios::sync_with_stdio(false);
    cin.tie(nullptr);
    int n;
    cin >> n;
    cout << n << '\n';
    return 0;
}
)";

const char* const multiSource = R"(#include <bits/stdc++.h>
using namespace std;

void solve() {
    int n;
    cin >> n;
    cout << n << '\n';
}

int main() {
    ios::sync_with_stdio(false);
    cin.tie(nullptr);
    int T;
    cin >> T;
    while (T--) solve();
    return 0;
}
)";

const char* const fileioSource = R"(#include <bits/stdc++.h>
using namespace std;

int main() {
    freopen("{{name}}.in", "r", stdin);
    freopen("{{name}}.out", "w", stdout);
    int n;
    scanf("%d", &n);
    printf("%d\n", n);
    return 0;
}
)";

const char* const stressSource = R"(#include <bits/stdc++.h>
using namespace std;

int main() {
    int n;
    if (scanf("%d", &n) != 1) return 0;
    long long sum = 0;
    for (int i = 0; i < n; i++) {
        long long x;
        scanf("%lld", &x);
        sum += x;
    }
    printf("%lld\n", sum);
    return 0;
}
)";

const char* const genSource = R"(#include <bits/stdc++.h>
using namespace std;

int main() {
    // 每次运行都生成新数据；把种子改成常数即可复现某一轮。
    mt19937_64 rng(chrono::steady_clock::now().time_since_epoch().count());
    int n = rng() % 10 + 1;
    printf("%d\n", n);
    for (int i = 0; i < n; i++) printf("%d%c", (int)(rng() % 100) + 1, i + 1 == n ? '\n' : ' ');
    return 0;
}
)";

const char* const bruteSource = R"(#include <bits/stdc++.h>
using namespace std;

int main() {
    // 枚举每个起点，结果与正解一致，只是慢得多。
    int n;
    if (scanf("%d", &n) != 1) return 0;
    vector<long long> a(n);
    for (auto& x : a) scanf("%lld", &x);
    long long sum = 0;
    for (int i = 0; i < n; i++) {
        long long run = 0;
        for (int j = i; j < n; j++) {
            run += a[j];
            if (j == i) sum += run;
        }
    }
    printf("%lld\n", sum);
    return 0;
}
)";

struct builtinText {
    const char* id;
    const char* label;
    const char* desc;
};
const builtinText builtinTexts[] = {
    {"blank", "空白", "只有一段空的 main。"},
    {"io", "读入输出", "关同步流的标准读写骨架，带一组样例。"},
    {"multi", "多测", "先读 T 再循环 solve()。"},
    {"fileio", "文件读写", "freopen 直接读写 <题目名>.in / <题目名>.out。"},
    {"stress", "对拍三件套", "正解 + gen.cpp + brute.cpp 一起生成，建好就能直接对拍。"},
};

const builtinText* builtinOf(const std::string& id) {
    for (const auto& b : builtinTexts)
        if (id == b.id) return &b;
    return nullptr;
}

}  // namespace

std::vector<projectTemplate> builtinTemplates() {
    std::vector<projectTemplate> v;
    auto add = [&](int k, const char* source, std::map<std::string, std::string> props) {
        projectTemplate t;
        t.ID = builtinTexts[k].id;
        t.Name = builtinTexts[k].label;
        t.Desc = builtinTexts[k].desc;
        t.Source = source;
        t.Props = std::move(props);
        v.push_back(std::move(t));
    };
    add(0, defaultSource, {{"time_limit", "1.00"}, {"memory_limit", "125"}});
    add(1, ioSource, {{"time_limit", "1.00"}, {"memory_limit", "256"}});
    v.back().Samples.push_back({"3\n", "3\n"});
    add(2, multiSource, {{"time_limit", "2.00"}, {"memory_limit", "256"}});
    add(3, fileioSource,
        {{"time_limit", "1.00"}, {"memory_limit", "256"}, {"io_mode", "file"}, {"io_in", "{{name}}.in"},
         {"io_out", "{{name}}.out"}});
    add(4, stressSource, {{"time_limit", "1.00"}, {"memory_limit", "256"}});
    v.back().Files = {{"gen.cpp", genSource}, {"brute.cpp", bruteSource}};
    return v;
}

std::string templateLabel(const projectTemplate& t) {
    const builtinText* b = builtinOf(t.ID);
    return b ? tr(b->label) : t.Name;
}

std::string templateDesc(const projectTemplate& t) {
    const builtinText* b = builtinOf(t.ID);
    return b ? tr(b->desc) : t.Desc;
}

std::vector<projectTemplate> loadCustomTemplates() { return {}; }

std::vector<projectTemplate> allTemplates() {
    auto all = builtinTemplates();
    for (auto& t : loadCustomTemplates()) all.push_back(std::move(t));
    return all;
}

std::optional<projectTemplate> findTemplate(const std::string& rawKey) {
    std::string key = asciiLower(trimSpace(rawKey));
    if (key.empty()) return std::nullopt;
    auto all = allTemplates();
    for (const auto& t : all)
        if (asciiLower(t.ID) == key) return t;
    for (const auto& t : all)
        if (asciiLower(t.Name) == key || asciiLower(templateLabel(t)) == key) return t;
    return std::nullopt;
}

std::string templateNames() {
    std::vector<std::string> labels;
    for (const auto& t : allTemplates()) labels.push_back(templateLabel(t));
    return joinStrings(labels, " / ");
}

std::string renderTemplateText(const std::string& text, const std::string& code) {
    return replaceAll(text, "{{name}}", code);
}

Status applyTemplateExtras(const std::string& dir, const projectTemplate& t) {
    std::string code = baseName(dir);
    for (const auto& [name, content] : t.Files) {
        if (name.find_first_of("/\\") != std::string::npos) return fail(sfmt(tr("模板里的文件名不合法: %s"), name));
        std::string path = joinPath(dir, name);
        if (fileExists(path) || dirExists(path)) continue;
        if (auto r = writeFile(path, renderTemplateText(content, code)); !r)
            return fail(sfmt(tr("写入 %s 失败: %v"), name, r.error()));
    }
    for (size_t i = 0; i < t.Samples.size(); i++) {
        std::string num = std::to_string(i + 1);
        std::string in = joinPath(dir, num + ".in"), out = joinPath(dir, num + ".out");
        if (!fileExists(in) && !dirExists(in))
            if (auto r = writeFile(in, t.Samples[i].In); !r)
                return fail(sfmt(tr("写入样例 %s.in 失败: %v"), num, r.error()));
        if (!fileExists(out) && !dirExists(out))
            if (auto r = writeFile(out, t.Samples[i].Out); !r)
                return fail(sfmt(tr("写入样例 %s.out 失败: %v"), num, r.error()));
    }
    return {};
}

}  // namespace mrw

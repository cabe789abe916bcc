/*
 * Supplies project templates from two sources: a table built into the program and folders under
 * the profile folder, each holding a template.json. allTemplates joins them with the built-in ones
 * first, and findTemplate searches that list. Custom templates that share an id or label with a
 * built-in one are refused on saving and skipped on loading, so a lookup cannot confuse the two.
 * templateFromProject builds a template from an existing project, and applyTemplateExtras writes a
 * template's additional files and samples into a project folder without replacing what is there.
 */
#include "projects/template.hpp"

#include <algorithm>
#include <filesystem>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/json.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "projects/project.hpp"
#include "projects/sample.hpp"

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

// The {{name}} marks must stay as they are here; renderTemplateText puts the project's code in
// their place.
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

// This program, genSource and bruteSource share one format: a count n, then n numbers, with the
// sum as the answer. A change to the format in one must be made in the other two.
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

// n lies between 1 and 10 and each value between 1 and 100. The last number is followed by a line
// break, the others by a space.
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

// The inner loop runs to the end for every start but adds to the sum only at j == i, so each
// element counts once. For 2 5 1 the sum goes 2, 7, 8, as in the fast solution, after n(n+1)/2 = 6
// inner steps instead of 3.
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
// builtinTemplates picks these rows by position, so a new or moved row needs its numbers changed
// too. Labels and descriptions are stored untranslated and go through tr when they are shown or
// compared.
const builtinText builtinTexts[] = {
    {"blank", "空白", "只有一段空的 main。"},
    {"io", "读入输出", "关同步流的标准读写骨架，带一组样例。"},
    {"multi", "多测", "先读 T 再循环 solve()。"},
    {"fileio", "文件读写", "freopen 直接读写 <题目名>.in / <题目名>.out。"},
    {"stress", "对拍三件套", "正解 + gen.cpp + brute.cpp 一起生成，建好就能直接对拍。"},
};

// The match is exact, including case. The pointer leads into the static table and stays valid;
// null means that the id is not built in.
const builtinText* builtinOf(const std::string& id) {
    for (const auto& b : builtinTexts)
        if (id == b.id) return &b;
    return nullptr;
}

}  // namespace

std::vector<projectTemplate> builtinTemplates() {
    std::vector<projectTemplate> v;
    // k is the row in builtinTexts. The v.back() lines below add to the template pushed just
    // before them, so they must stay directly after their add call.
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

// Parts without a value are left out together with their separator. The built-in "io" template
// gives "1.00s", "256MB" and a count of one sample, joined by dots.
std::string templatePropsSummary(const projectTemplate& t) {
    auto prop = [&](const char* key) {
        auto it = t.Props.find(key);
        return it == t.Props.end() ? std::string() : trimSpace(it->second);
    };
    std::vector<std::string> parts;
    if (std::string v = prop("time_limit"); !v.empty()) parts.push_back(v + "s");
    if (std::string v = prop("memory_limit"); !v.empty()) parts.push_back(v + "MB");
    if (auto it = t.Props.find("io_mode"); it != t.Props.end() && asciiLower(it->second) == "file")
        parts.push_back(tr("文件读写"));
    if (!t.Files.empty()) parts.push_back(sfmt(tr("%d 个附加源文件"), t.Files.size()));
    if (!t.Samples.empty()) parts.push_back(sfmt(tr("%d 组样例"), t.Samples.size()));
    return joinStrings(parts, " · ");
}

namespace {

std::string templatesDir() { return joinPath(baseDir(), "templates"); }

// Empty tables and lists are left out, which parseTemplate reads back as empty. The folder name is
// not stored, because loading takes it from where the file lies.
std::string templateJSON(const projectTemplate& t) {
    json doc = json::object();
    doc["id"] = t.ID;
    doc["name"] = t.Name;
    doc["desc"] = t.Desc;
    doc["source"] = t.Source;
    // std::map iterates in byte order of the keys, the order the file keeps.
    if (!t.Props.empty()) doc["props"] = json(t.Props);
    if (!t.Files.empty()) doc["files"] = json(t.Files);
    if (!t.Samples.empty()) {
        json list = json::array();
        for (const auto& s : t.Samples) list.push_back(json{{"in", s.In}, {"out", s.Out}});
        doc["samples"] = list;
    }
    auto text = jsonText(doc);
    return text ? *text : std::string();  // only strings inside: nothing that cannot be written
}

// A missing or null member leaves out untouched and is no error. A value that is not a string
// fails the whole table, and the error names it by its path, such as "props.time_limit".
Status readTextTable(const json& obj, std::string_view key, std::map<std::string, std::string>& out) {
    const json* m = jsonMember(obj, key);
    if (!m || m->is_null()) return {};
    if (!m->is_object()) return std::unexpected(jsonTypeError(key, "an object", *m));
    for (const auto& [k, v] : m->items()) {
        if (!v.is_string()) return std::unexpected(jsonTypeError(std::string(key) + "." + k, "a string", v));
        out[k] = v.get<std::string>();
    }
    return {};
}

// Stops at the first member of the wrong type and returns its error, so a caller gets no
// half-filled template.
Result<projectTemplate> parseTemplate(const std::string& text) {
    auto doc = parseJSON(text);
    if (!doc) return std::unexpected(doc.error());
    if (!doc->is_object()) return std::unexpected(jsonTypeError("template", "an object", *doc));
    projectTemplate t;
    for (auto [key, field] : {std::pair{"id", &t.ID}, {"name", &t.Name}, {"desc", &t.Desc}, {"source", &t.Source}})
        if (auto r = jsonRead(*doc, key, *field); !r) return std::unexpected(r.error());
    if (auto r = readTextTable(*doc, "props", t.Props); !r) return std::unexpected(r.error());
    if (auto r = readTextTable(*doc, "files", t.Files); !r) return std::unexpected(r.error());
    auto decode = [](const json& el, templateSample& s) -> Status {
        if (auto r = jsonRead(el, "in", s.In); !r) return r;
        return jsonRead(el, "out", s.Out);
    };
    if (auto r = jsonReadList(*doc, "samples", t.Samples, decode); !r) return std::unexpected(r.error());
    return t;
}

bool sameFold(const std::string& a, const std::string& b) { return asciiLower(a) == asciiLower(b); }

}  // namespace

std::string customTemplatePath(const std::string& id) { return joinPath(templatesDir(), id + "/template.json"); }

// The label is compared in its current translation, so the outcome for a name can change with the
// language. Both id and name are tested, because findTemplate accepts either.
bool shadowsBuiltin(const projectTemplate& t) {
    for (const auto& b : builtinTexts)
        if (sameFold(t.ID, b.id) || sameFold(t.Name, tr(b.label))) return true;
    return false;
}

std::vector<projectTemplate> loadCustomTemplates() {
    std::vector<projectTemplate> out;
    if (baseDir().empty()) return out;
    std::error_code ec;
    // With the error code overloads, a templates folder that does not exist ends the loop at once
    // instead of throwing.
    std::filesystem::directory_iterator it(templatesDir(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code kindErr;
        // is_directory follows links, so the link test is needed to keep linked folders out.
        if (it->is_symlink(kindErr) || !it->is_directory(kindErr)) continue;
        std::string folder = it->path().filename().string();
        auto text = readFile(customTemplatePath(folder));
        // A folder without a readable, well-formed template.json is passed over, so one broken
        // template does not hide the others.
        if (!text) continue;
        auto t = parseTemplate(*text);
        if (!t) continue;
        t->Folder = folder;
        // An id from the file is kept only if it could serve as a file name unchanged; otherwise
        // the folder name takes its place.
        if (t->ID.empty() || sanitizeFileName(t->ID) != t->ID) t->ID = folder;
        if (trimSpace(t->Name).empty()) t->Name = folder;
        if (shadowsBuiltin(*t)) continue;
        out.push_back(std::move(*t));
    }
    // One template per id: the one whose folder bears it, else the first folder by name.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        bool ownA = a.Folder == a.ID, ownB = b.Folder == b.ID;
        return ownA != ownB ? ownA : a.Folder < b.Folder;
    });
    std::vector<projectTemplate> kept;
    for (auto& t : out) {
        // With folder "a" claiming id "x" and folder "x" bearing it, the sort puts "x" first
        // although "a" comes earlier by name. So "x" is kept and "a" finds the id taken.
        bool taken = std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return sameFold(k.ID, t.ID); });
        if (!taken) kept.push_back(std::move(t));
    }
    // The first sort only served to choose between equal ids; this one sets the order in which the
    // templates are listed.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return kept;
}

// Sets t.ID for the caller as well, even when a later check fails. Saving under a name that gives
// the same id replaces the earlier template.
Status saveCustomTemplate(projectTemplate& t) {
    if (trimSpace(t.Name).empty()) return fail(tr("模板名称不能为空"));
    std::string id = sanitizeFileName(t.Name);
    if (id.empty() || id == "unnamed") return fail(tr("模板名称不能全是不合法字符"));
    // The id must be set before the next test, since shadowsBuiltin looks at both id and name.
    t.ID = id;
    if (shadowsBuiltin(t)) return fail(sfmt(tr("模板名 %s 与内置模板重名，换一个"), t.Name));
    if (baseDir().empty()) return fail(tr("无法获取用户主目录"));
    std::string dir = joinPath(templatesDir(), id);
    if (auto r = makeDirs(dir); !r) return r;
    return writeFileAtomic(customTemplatePath(id), templateJSON(t));
}

Status deleteCustomTemplate(const std::string& id) {
    if (builtinOf(id)) return fail(tr("内置模板不能删除"));
    // The id becomes part of a path that is removed as a tree, so it must name a single entry
    // directly inside the templates folder.
    if (id.empty() || id == "." || id == ".." || id.find_first_of("/\\") != std::string::npos)
        return fail(sfmt(tr("模板标识不合法: %q"), id));
    if (baseDir().empty()) return fail(tr("无法获取用户主目录"));
    // A template's id can differ from its folder name, so the folder is looked up. If no loaded
    // template has the id, it is taken as the folder name itself, which also allows deleting a
    // folder whose template.json cannot be parsed.
    std::string folder = id;
    for (const auto& t : loadCustomTemplates())
        if (t.ID == id) folder = t.Folder;
    // A linked folder goes as a link; what it points to is no template of ours.
    return removeTreeNoFollow(joinPath(templatesDir(), folder));
}

// Only the main source is required. Blank settings, absent extra sources and unsuitable samples
// are left out without an error.
Result<projectTemplate> templateFromProject(const project& p, const std::string& name, bool withSamples) {
    auto source = readFile(sourcePath(p));
    if (!source) return fail(sfmt(tr("读不到源码文件 %s"), codeName(p) + ".cpp"));
    projectTemplate t;
    t.Name = trimSpace(name);
    t.Desc = tr("由项目另存");
    t.Source = std::move(*source);
    auto settings = cfg(p);
    for (const char* key : {"time_limit", "memory_limit", "version", "compiler", "o2", "cflags", "threads", "io_mode",
                            "io_in", "io_out"}) {
        auto it = settings.find(key);
        if (it == settings.end()) continue;
        std::string v = trimSpace(it->second);
        if (!v.empty()) t.Props[key] = v;
    }
    for (const char* extra : {"gen.cpp", "brute.cpp"})
        if (auto text = readFile(joinPath(p.Dir, extra))) t.Files[extra] = std::move(*text);
    if (!withSamples) return t;
    const uint64_t maxBytes = 65536;
    // Sizes are looked at first, so a huge sample is never read whole.
    auto smallText = [&](const std::string& path) -> std::optional<std::string> {
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        if (ec || size > maxBytes) return std::nullopt;
        auto text = readFile(path);
        // The size is checked again after reading, because the file may have grown since it was
        // looked at.
        if (!text || text->size() > maxBytes) return std::nullopt;
        return std::move(*text);
    };
    for (const auto& id : readIndex(p)) {
        // The limit counts samples taken, not ids looked at: an id whose files are missing or over
        // 65536 bytes uses up none of the ten places.
        if (t.Samples.size() >= 10) break;
        auto in = smallText(joinPath(p.Dir, id + ".in"));
        auto out = smallText(joinPath(p.Dir, id + expectedExt(p.Dir, id)));
        // A pair is taken whole or not at all, so one oversized half drops the other too.
        if (in && out) t.Samples.push_back({std::move(*in), std::move(*out)});
    }
    return t;
}

std::vector<projectTemplate> allTemplates() {
    auto all = builtinTemplates();
    for (auto& t : loadCustomTemplates()) all.push_back(std::move(t));
    return all;
}

// Ids are tried across the whole list before any name, so a template whose name equals another's
// id does not win over it. Built-in templates answer to both their untranslated and their
// translated label. Case is ignored for ASCII letters only.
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

// With code "sum", "{{name}}.in" becomes "sum.in". Text without the mark comes back unchanged.
std::string renderTemplateText(const std::string& text, const std::string& code) {
    return replaceAll(text, "{{name}}", code);
}

// The project's code is the last part of dir. The first failure ends the work, and files written
// before it stay. The sample index is not touched here; the pairs get registered when syncSamples
// runs with write set.
Status applyTemplateExtras(const std::string& dir, const projectTemplate& t) {
    std::string code = baseName(dir);
    for (const auto& [name, content] : t.Files) {
        // File names come from template.json, which can be edited by hand; a separator would place
        // the file outside dir itself.
        if (name.find_first_of("/\\") != std::string::npos) return fail(sfmt(tr("模板里的文件名不合法: %s"), name));
        std::string path = joinPath(dir, name);
        if (auto r = refuseLinksBelow(dir, path); !r) return r;
        // Whatever already has this name is kept, so applying a template again does not overwrite
        // the user's edits.
        if (fileExists(path) || dirExists(path)) continue;
        if (auto r = writeFile(path, renderTemplateText(content, code)); !r)
            return fail(sfmt(tr("写入 %s 失败: %v"), name, r.error()));
    }
    for (size_t i = 0; i < t.Samples.size(); i++) {
        // Samples are numbered from 1 in template order, so the first becomes "1.in" and "1.out".
        // Their text is written as it stands, without replacing {{name}}.
        std::string num = std::to_string(i + 1);
        std::string in = joinPath(dir, num + ".in"), out = joinPath(dir, num + ".out");
        for (const auto& path : {in, out})
            if (auto r = refuseLinksBelow(dir, path); !r) return r;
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

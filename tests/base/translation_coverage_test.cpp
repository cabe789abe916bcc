// Every text the program hands to tr (or trq) has an English entry, so a new text cannot ship in
// Chinese alone. The sources are read as tokens: comments skipped, string literals decoded and joined
// when adjacent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/i18n.hpp"
#include "base/text.hpp"

namespace fs = std::filesystem;

namespace {

// The texts that stay as written in every language.
const std::set<std::string> untranslated = {
    "-排名.html", "-排名.csv", "-排名.md", ".csv", ".md", "\n[mrw] 程序未写出 ", "...（已截断）",
    "中文",  // the language select's own option
};

struct token {
    enum kind { word, text, punct } Kind;
    std::string Value;
    int Line;
    bool Raw = false;  // a raw literal: a program or script text, never a message
};

// The value of an ordinary literal's body (between its quotes).
std::string decode(const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); i++) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        char c = body[++i];
        switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'x': {
                size_t j = i + 1;
                while (j < body.size() && isxdigit(static_cast<unsigned char>(body[j]))) j++;
                out += static_cast<char>(std::stoul(body.substr(i + 1, j - i - 1), nullptr, 16));
                i = j - 1;
                break;
            }
            case 'u':
            case 'U': {
                size_t n = c == 'u' ? 4 : 8;
                mrw::appendRune(out, static_cast<char32_t>(std::stoul(body.substr(i + 1, n), nullptr, 16)));
                i += n;
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    size_t j = i;
                    while (j < body.size() && j < i + 3 && body[j] >= '0' && body[j] <= '7') j++;
                    out += static_cast<char>(std::stoul(body.substr(i, j - i), nullptr, 8));
                    i = j - 1;
                } else {
                    out += c;  // \\ \" \' \?
                }
        }
    }
    return out;
}

std::vector<token> tokenize(const std::string& src) {
    std::vector<token> out;
    int line = 1;
    auto isWord = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t i = 0; i < src.size();) {
        char c = src[i];
        if (c == '\n') {
            line++;
            i++;
        } else if (isspace(static_cast<unsigned char>(c))) {
            i++;
        } else if (src.compare(i, 2, "//") == 0) {
            while (i < src.size() && src[i] != '\n') i++;
        } else if (src.compare(i, 2, "/*") == 0) {
            size_t end = src.find("*/", i + 2);
            end = end == std::string::npos ? src.size() : end + 2;
            for (size_t k = i; k < end; k++) line += src[k] == '\n';
            i = end;
        } else if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < src.size() && src[j] != c) j += src[j] == '\\' ? 2 : 1;
            if (c == '"') out.push_back({token::text, decode(src.substr(i + 1, j - i - 1)), line});
            i = j + 1;
        } else if (isWord(c)) {
            size_t j = i;
            while (j < src.size() && (isWord(src[j]) || (src[j] == '\'' && j > i && isdigit(static_cast<unsigned char>(src[j - 1])))))
                j++;
            std::string w = src.substr(i, j - i);
            // A raw literal, R"delim( ... )delim", with any of the encoding prefixes.
            if (j < src.size() && src[j] == '"' && (w == "R" || w == "u8R" || w == "LR" || w == "uR" || w == "UR")) {
                size_t open = src.find('(', j);
                std::string close = ")" + src.substr(j + 1, open - j - 1) + "\"";
                size_t end = src.find(close, open);
                std::string body = src.substr(open + 1, end - open - 1);
                for (char b : body) line += b == '\n';
                out.push_back({token::text, body, line, true});
                i = end + close.size();
                continue;
            }
            if (j < src.size() && src[j] == '"' && (w == "u8" || w == "L" || w == "u" || w == "U")) {
                i = j;  // the prefix of an ordinary literal
                continue;
            }
            out.push_back({token::word, w, line});
            i = j;
        } else {
            out.push_back({token::punct, std::string(1, c), line});
            i++;
        }
    }
    // Adjacent literals are one.
    std::vector<token> joined;
    for (auto& t : out)
        if (t.Kind == token::text && !joined.empty() && joined.back().Kind == token::text) joined.back().Value += t.Value;
        else joined.push_back(std::move(t));
    return joined;
}

bool hasHan(const std::string& s) {
    for (size_t i = 0; i + 2 < s.size(); i++) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0xE4 && b <= 0xE9) return true;  // the lead bytes of U+4E00..U+9FFF
    }
    return false;
}

struct finding {
    std::string file;
    int line;
    std::string text;
};

// The texts of one file that must have an English entry: every literal inside a tr/trq call, and, when
// the file also hands tr a text held elsewhere (a variable, a table's field), every literal of the file
// holding a Chinese character (raw literals, which hold programs and scripts, left out).
std::vector<finding> textsToTranslate(const std::string& file, const std::string& src) {
    auto toks = tokenize(src);
    std::vector<finding> out;
    bool indirect = false;
    std::set<size_t> inCall;
    for (size_t i = 0; i + 1 < toks.size(); i++) {
        const token& t = toks[i];
        if (t.Kind != token::word || (t.Value != "tr" && t.Value != "trq")) continue;
        if (toks[i + 1].Kind != token::punct || toks[i + 1].Value != "(") continue;
        if (i > 0) {
            const token& before = toks[i - 1];
            // A member or another name's tr, or the declaration itself ("std::string tr(").
            if (before.Kind == token::punct && (before.Value == "." || before.Value == ">")) continue;
            if (before.Kind == token::word && before.Value != "return" && before.Value != "case") continue;
        }
        int depth = 0;
        for (size_t j = i + 1; j < toks.size(); j++) {
            const token& a = toks[j];
            if (a.Kind == token::punct && (a.Value == "(" || a.Value == "[")) depth++;
            if (a.Kind == token::punct && (a.Value == ")" || a.Value == "]") && --depth == 0) break;
            if (a.Kind == token::text) {
                out.push_back({file, a.Line, a.Value});
                inCall.insert(j);
            }
            if (a.Kind == token::word) indirect = true;
        }
    }
    if (indirect)
        for (size_t j = 0; j < toks.size(); j++)
            if (toks[j].Kind == token::text && !toks[j].Raw && !inCall.count(j) && hasHan(toks[j].Value))
                out.push_back({file, toks[j].Line, toks[j].Value});
    return out;
}

}  // namespace

TEST(Translation, EveryTextHandedToTrHasAnEnglishEntry) {
    fs::path root = fs::path(MRW_SOURCE_DIR) / "src";
    int files = 0, texts = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".hpp") continue;
        if (e.path().filename() == "i18n_dict.cpp") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        files++;
        for (const auto& f : textsToTranslate(fs::relative(e.path(), root).string(), ss.str())) {
            texts++;
            if (untranslated.count(f.text)) continue;
            EXPECT_NE(mrw::lookupEnglish(f.text.c_str()), nullptr)
                << f.file << ":" << f.line << ": no English entry for \"" << f.text << "\"";
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_GT(texts, 500);
}

TEST(Translation, CountsAndHeadingsHaveTheirEnglishWording) {
    // Counts read "N things"; a heading that ends its line carries no blank after its colon; a suffix
    // appended after a blank starts with its own text.
    const std::pair<const char*, const char*> rows[] = {
        {"共 %d 个项目", "%d projects"},
        {"共 %d 个项目\n", "%d projects\n"},
        {"共 %d 个项目，准备开始 ...", "%d projects queued, starting ..."},
        {"共 %d 个项目 · 记录在 %s", "%d projects · registry at %s"},
        {"%d 组（%s.samples 索引）", "%d sets (%s.samples index)"},
        {"（目录已不存在）", "(folder missing)"},
        {"\n⚠ 检查结果：", "\n⚠ Check results:"},
        {"编译警告（不影响判定）：", "Compile warnings (do not affect verdict):"},
        {"编译失败：", "Compile failed:"},
        {"目录结构：", "Directory layout:"},
        {"配置提醒：", "Config warnings:"},
        {"将删除整场比赛及其数据：", "This deletes the whole contest and its data:"},
    };
    for (const auto& [zh, en] : rows) {
        const char* got = mrw::lookupEnglish(zh);
        ASSERT_NE(got, nullptr) << zh;
        EXPECT_STREQ(got, en) << zh;
    }
}

TEST(Translation, TheScanFindsCallsAndTexts) {
    // The scanner itself, on a small file: calls with joined and escaped literals, ternaries, a text
    // held in a table, and what it must pass over.
    const std::string src = R"cpp(
        // tr("in a comment")
        /* tr("in a block") */
        std::string tr(const char* text);
        auto a = tr("甲" "乙\n");
        auto b = trq(flag ? "丙" : "丁");
        const char* const table[] = {"戊", "plain"};
        auto c = tr(table[0]);
        auto d = x.tr("member");
        auto e = R"x(tr("raw"))x";
    )cpp";
    std::vector<std::string> got;
    for (const auto& f : textsToTranslate("t.cpp", src)) got.push_back(f.text);
    EXPECT_EQ(got, (std::vector<std::string>{"甲乙\n", "丙", "丁", "戊"}));
}

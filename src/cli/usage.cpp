/*
 * Builds the help text from the command table, so a command's help lives in its own entry.
 * Commands are sorted by HelpPlace and grouped under the headings in their listed order, followed
 * by the banner. The result is still a format string: the banner's version placeholder is filled
 * by the caller.
 */
#include "cli/usage.hpp"

#include <algorithm>
#include <vector>

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "cli/command_table.hpp"

namespace mrw {

namespace {

struct sectionHeading {
    helpSection Section;
    const char* En;
    const char* Zh;
};
// The order here is the order of sections in the help. A command whose Section has no row here
// would not be listed.
const sectionHeading headings[] = {
    {helpSection::projects, "Projects:", "项目:"}, {helpSection::samples, "Samples:", "样例:"},
    {helpSection::config, "Config:", "配置:"},     {helpSection::run, "Run:", "运行:"},
    {helpSection::remote, "Remote OJ:", "远程 OJ:"}, {helpSection::contests, "Contests:", "模拟赛:"},
    {helpSection::misc, "Misc:", "杂项:"},
};

// Descriptions start after a synopsis column of this many display columns.
constexpr int synopsisColumns = 41;

const char* const bannerEn =
    "Marrow %s: a local workbench for olympiad programming in C and C++.\n"
    "Copyright (c) the Marrow developers. Free software, without warranty: see 'mrw show w' and 'mrw show c'.\n"
    "Home page: {home}\n"
    "Remote judges speak the protocol in PROTOCOL.md: {protocol}\n";
const char* const bannerZh =
    "Marrow %s：本地的信息学竞赛 C/C++ 做题工作台。\n"
    "版权所有 (c) Marrow 开发者。自由软件，不提供任何担保：见 'mrw show w' 与 'mrw show c'。\n"
    "主页：{home}\n"
    "远程评测网站使用的协议见 PROTOCOL.md：{protocol}\n";

// The banner with the program's addresses, their "%" doubled: the usage text is a format.
std::string banner(bool english) {
    // Doubled percent signs come out single when the caller formats the text, so an address with
    // "%20" must enter as "%%20".
    auto literal = [](const std::string& s) { return replaceAll(s, "%", "%%"); };
    std::string b = replaceAll(english ? bannerEn : bannerZh, "{home}", literal(homeURL()));
    return replaceAll(b, "{protocol}", literal(homeURLFor("protocol")));
}

std::string buildUsage(bool english) {
    std::vector<const commandDef*> commands;
    // Pointers into the table are sorted, leaving the table's own order untouched.
    for (const auto& c : commandTable()) commands.push_back(&c);
    std::sort(commands.begin(), commands.end(),
              [](const commandDef* a, const commandDef* b) { return a->HelpPlace < b->HelpPlace; });
    std::string out = english ? "Usage: mrw <command> [arguments]\n" : "用法: mrw <命令> [参数]\n";
    for (const auto& sec : headings) {
        out += "\n";
        out += english ? sec.En : sec.Zh;
        out += "\n";
        for (const commandDef* c : commands) {
            if (c->Section != sec.Section) continue;
            for (const auto& l : c->Help) {
                // A help line without a Chinese synopsis falls back to the English one; the
                // description has no such fallback.
                std::string syn = english || !l.Zh ? l.En : l.Zh;
                out += "  " + syn;
                int w = displayWidth(syn);
                // Pads by display width, since wide characters take more than one column. A
                // synopsis of 30 columns gets 11 blanks; one of 41 or more still gets one, to keep
                // it apart from its description.
                out.append(w < synopsisColumns ? static_cast<size_t>(synopsisColumns - w) : 1, ' ');
                out += english ? l.EnDesc : l.ZhDesc;
                out += "\n";
            }
        }
    }
    out += "\n";
    out += banner(english);
    return out;
}

}  // namespace

std::string usageFormat(bool english) {
    // Literal percent signs in the texts would clash with the version placeholder; the addresses have theirs doubled.
    return buildUsage(english);
}

}  // namespace mrw

#include "cli/usage.hpp"

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "base/version.hpp"

namespace mrw {

namespace {

struct usageLine {
    const char* en;
    const char* zh;  // null: the same synopsis
    const char* enDesc;
    const char* zhDesc;
};
struct usageSection {
    const char* en;
    const char* zh;
    std::initializer_list<usageLine> lines;
};

const usageSection sections[] = {
    {"Projects:", "项目:",
     {
         {"mrw init [-t template] [name]", "mrw init [-t 模板] [名称]",
          "Initialize a project here (-t: blank/io/multi/fileio/stress)",
          "在当前目录初始化项目（-t 可选 blank/io/multi/fileio/stress）"},
         {"mrw status | st", nullptr, "Show the current project status", "显示当前项目状态"},
         {"mrw ls [group|-]", "mrw ls [分组名|-]", "List projects, optionally filtered by group or ungrouped (-)",
          "按分组列出项目；- 或“未分组”筛选未分组项目"},
         {"mrw groups ls | add <name> | rm <name>", "mrw groups ls | add <分组名> | rm <分组名>",
          "List, add or remove project groups", "列出、新建或删除分组"},
         {"mrw se <regex>", "mrw se <正则>", "Search projects by name, path or label", "按名称、路径或标签搜索项目"},
         {"mrw rm [--soft|--hard] [name]", "mrw rm [--soft|--hard] [名称]",
          "Remove from the registry, or delete project data", "移除项目库记录或删除项目数据"},
         {"mrw cd [name]", "mrw cd [名称]", "Open a project in a new shell", "在新 shell 中打开项目目录"},
         {"mrw pack | pk [directory] [output.zip]", "mrw pack | pk [目录] [输出.zip]",
          "Pack source, samples and project config", "打包源码、样例和项目配置"},
     }},
    {"Samples:", "样例:",
     {
         {"mrw refresh | rf", nullptr, "Sync sample files", "同步样例库"},
         {"mrw samples", nullptr, "List samples", "列出样例"},
     }},
    {"Config:", "配置:",
     {
         {"mrw config", nullptr, "Show the current configuration", "查看配置"},
         {"mrw config <key> <value>", "mrw config <项> <值>", "Change a setting", "修改配置"},
         {"mrw config name <name>", "mrw config name <名称>", "Set project name (project folder: empty value resets it)",
          "修改当前项目名称（空名称恢复目录名）"},
         {"mrw config group <name|->", "mrw config group <分组名|->",
          "Set project group (project folder: - removes the group)", "修改当前项目分组（- 清除分组）"},
         {"mrw config lang zh|en|auto", nullptr, "Change the CLI and GUI language", "切换中英文界面和命令行输出"},
         {"mrw config export [zip] [-r] [-t]", nullptr, "Export settings (-r: registry, -t: tokens)",
          "导出配置（-r 含项目库，-t 含令牌）"},
         {"mrw config import <zip> [-f] [-r] [-t]", nullptr,
          "Import settings (-f: overwrite, -r: registry, -t: tokens)", "导入配置（-f 覆盖同名项，-r 含项目库，-t 含令牌）"},
     }},
    {"Run:", "运行:",
     {
         {"mrw judge | j [-v] [sample...]", "mrw judge | j [-v] [样例...]", "Compile and judge (-v: show RE/WA details)",
          "编译并评测（-v 显示 RE/WA 详情）"},
         {"mrw history | his [-e json|csv] [N]", "mrw history | his [-e json|csv] [次数]",
          "Show or export evaluation history", "查看或导出评测历史"},
         {"mrw run | r", nullptr, "Compile and run", "编译并运行"},
         {"mrw debug | d", nullptr, "Debug with gdb", "使用 gdb 调试"},
         {"mrw edit | e", nullptr, "Edit source", "编辑源码"},
         {"mrw stress | ss [N]", nullptr, "Stress test counterexamples", "运行对拍并保存反例"},
     }},
    {"Remote OJ:", "远程 OJ:",
     {
         {"mrw clone [-r remote] [address] <id>", "mrw clone [-r 远端名] [地址] <题号>", "Clone a problem",
          "从网站添加题目（协议见 PROTOCOL.md）"},
         {"mrw submit | sub [-q]", nullptr, "Submit source and wait for the verdict (-q: submit only)",
          "提交源码并等待 verdict（-q 只提交）"},
     }},
    {"Contests:", "模拟赛:",
     {
         {"mrw contest | ct add <directory> [name]", "mrw contest | ct add <目录> [名称]",
          "Import a contest (data/ + source/)", "导入比赛（data/ + source/）"},
         {"mrw contest ls", nullptr, "List contests", "列出已导入的比赛"},
         {"mrw contest judge [name]", "mrw contest judge [名称]", "Judge a contest and generate standings",
          "评测整场比赛并生成榜单"},
         {"mrw contest rank [name] [-w file]", "mrw contest rank [名称] [-w 文件]", "Show or export standings",
          "查看或导出 HTML 榜单"},
         {"mrw contest export <name> [output.zip]", "mrw contest export <名称> [输出.zip]", "Export a contest package",
          "导出比赛数据包"},
         {"mrw contest dup <name> [new-name]", "mrw contest dup <名称> [新名称]", "Duplicate a contest", "复制一场比赛"},
     }},
    {"Misc:", "杂项:",
     {
         {"mrw gui", nullptr, "Open the graphical interface", "打开图形界面"},
         {"mrw wizard", nullptr, "Interactive setup and workflow guide", "新手向导，一步步体验工作流"},
         {"mrw doctor", nullptr, "Diagnose terminal and runtime issues", "诊断终端和运行环境问题"},
         {"mrw completion <shell>", nullptr, "Print completion script (bash/zsh/powershell)",
          "输出补全脚本（bash / zsh / powershell）"},
         {"mrw show w|c", nullptr, "Warranty / license", "显示担保或许可证"},
         {"mrw version", nullptr, "Show the version", "显示版本"},
         {"mrw help", nullptr, "Show this help", "显示帮助"},
     }},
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
    auto literal = [](const std::string& s) { return replaceAll(s, "%", "%%"); };
    std::string b = replaceAll(english ? bannerEn : bannerZh, "{home}", literal(homeURL()));
    return replaceAll(b, "{protocol}", literal(homeURLFor("protocol")));
}

std::string buildUsage(bool english) {
    std::string out = english ? "Usage: mrw <command> [arguments]\n" : "用法: mrw <命令> [参数]\n";
    for (const auto& sec : sections) {
        out += "\n";
        out += english ? sec.en : sec.zh;
        out += "\n";
        for (const auto& l : sec.lines) {
            std::string syn = english || !l.zh ? l.en : l.zh;
            out += "  " + syn;
            int w = displayWidth(syn);
            out.append(w < synopsisColumns ? static_cast<size_t>(synopsisColumns - w) : 1, ' ');
            out += english ? l.enDesc : l.zhDesc;
            out += "\n";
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

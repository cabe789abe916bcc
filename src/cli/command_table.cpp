/*
 * Holds the rows that describe the program's commands and gives two ways to reach them: the whole
 * list, and a look-up by full name. A row joins a handler with the texts and positions other code
 * needs, so a command added here also enters the completion scripts. Three orders live side by
 * side: the row's position in the vector, its place in the usage text and its place in the bash
 * and PowerShell word lists. The rows are constants built at start-up, and callers get references
 * or pointers into them, not copies.
 */
#include "cli/command_table.hpp"

#include "base/version.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"

namespace mrw {

namespace {

using enum argRule;
using enum helpSection;

// Completion words for the first argument of config. Those marked false (name, group and lang) are
// offered by bash and zsh but left out by PowerShell. The list feeds completion only: a setting
// missing here can still be typed, and adding a word does not make config accept it. It must stay
// above the table, since namespace-scope objects in one source file are initialised in order of
// definition and the config row copies this vector.
const std::vector<argWord> configWords = {
    {"time", true},        {"memory", true},    {"version", true}, {"o2", true},     {"threads", true},
    {"io", true},          {"io_in", true},     {"io_out", true},  {"cflags", true}, {"spj", true},
    {"remote_base", true}, {"remote_id", true}, {"name", false},   {"group", false}, {"lang", false},
    {"editor", true},      {"remote", true},    {"remote_token", true},
};

// Row order is the order of the zsh list, while two numbers in each row place it elsewhere: pack
// stands between stress and contest here, but its usage place is 8, right after cd, and its word
// place is 19. Both numbers run from 1 to 27 without a repeat; keep the word places unique,
// because firstWords uses std::sort, which leaves the order of equal places open. A row with
// argument words also needs a zsh label, as zshScript appends that pointer to a string and a null
// one is undefined behaviour; the zsh description is appended for every row.
const std::vector<commandDef> table = {
    {"init", {}, passed, cmdInit, projects, 1,
     {{"mrw init [-t template] [name]", "mrw init [-t 模板] [名称]",
       "Initialize a project here (-t: blank/io/multi/fileio/stress)",
       "在当前目录初始化项目（-t 可选 blank/io/multi/fileio/stress）"}},
     1, "在当前目录初始化项目", nullptr, {}},
    {"status", {{"st", true}}, none, [](const args_t&) { cmdStatus(); }, projects, 2,
     {{"mrw status | st", nullptr, "Show the current project status", "显示当前项目状态"}},
     2, "显示当前项目状态", nullptr, {}},
    {"ls", {}, passed, cmdLs, projects, 3,
     {{"mrw ls [group|-]", "mrw ls [分组名|-]", "List projects, optionally filtered by group or ungrouped (-)",
       "按分组列出项目；- 或“未分组”筛选未分组项目"}},
     3, "按分组列出项目", nullptr, {}},
    {"groups", {}, passed, cmdGroups, projects, 4,
     {{"mrw groups ls | add <name> | rm <name>", "mrw groups ls | add <分组名> | rm <分组名>",
       "List, add or remove project groups", "列出、新建或删除分组"}},
     4, "列出、新建或删除分组", "action", {{"ls", false}, {"add", false}, {"rm", false}}},
    {"search", {{"se", true}}, passed, cmdSearch, projects, 5,
     {{"mrw se <regex>", "mrw se <正则>", "Search projects by name, path or label", "按名称、路径或标签搜索项目"}},
     5, "按名称、路径或标签搜索项目", nullptr, {}},
    {"rm", {}, passed, cmdRm, projects, 6,
     {{"mrw rm [--soft|--hard] [name]", "mrw rm [--soft|--hard] [名称]",
       "Remove from the registry, or delete project data", "移除项目库记录或删除项目数据"}},
     6, "移除项目库记录或删除项目数据", nullptr, {}},
    {"cd", {}, passed, cmdCd, projects, 7,
     {{"mrw cd [name]", "mrw cd [名称]", "Open a project in a new shell", "在新 shell 中打开项目目录"}},
     7, "在新 shell 中打开项目目录", nullptr, {}},
    {"refresh", {{"rf", true}}, none, [](const args_t&) { cmdRefresh(); }, samples, 9,
     {{"mrw refresh | rf", nullptr, "Sync sample files", "同步样例库"}},
     8, "同步样例库", nullptr, {}},
    {"clone", {}, passed, cmdClone, remote, 18,
     {{"mrw clone [-r remote] [address] <id>", "mrw clone [-r 远端名] [地址] <题号>", "Clone a problem",
       "从网站添加题目（协议见 PROTOCOL.md）"}},
     10, "从网站添加题目", nullptr, {}},
    {"submit", {{"sub", true}}, passed, cmdSubmit, remote, 19,
     {{"mrw submit | sub [-q]", nullptr, "Submit source and wait for the verdict (-q: submit only)",
       "提交源码并等待 verdict（-q 只提交）"}},
     11, "提交源码并等待评测结果", nullptr, {}},
    {"samples", {}, none, [](const args_t&) { cmdSamples(); }, samples, 10,
     {{"mrw samples", nullptr, "List samples", "列出样例"}},
     9, "列出样例", nullptr, {}},
    {"config", {{"cfg", false}}, passed, cmdConfig, config, 11,
     {{"mrw config", nullptr, "Show the current configuration", "查看配置"},
      {"mrw config <key> <value>", "mrw config <项> <值>", "Change a setting", "修改配置"},
      {"mrw config name <name>", "mrw config name <名称>", "Set project name (project folder: empty value resets it)",
       "修改当前项目名称（空名称恢复目录名）"},
      {"mrw config group <name|->", "mrw config group <分组名|->",
       "Set project group (project folder: - removes the group)", "修改当前项目分组（- 清除分组）"},
      {"mrw config lang zh|en|auto", nullptr, "Change the CLI and GUI language", "切换中英文界面和命令行输出"},
      {"mrw config export [zip] [-r] [-t]", nullptr, "Export settings (-r: registry, -t: tokens)",
       "导出配置（-r 含项目库，-t 含令牌）"},
      {"mrw config import <zip> [-f] [-r] [-t]", nullptr,
       "Import settings (-f: overwrite, -r: registry, -t: tokens)", "导入配置（-f 覆盖同名项，-r 含项目库，-t 含令牌）"}},
     12, "查看或修改配置", "setting", configWords},
    {"judge", {{"j", true}}, passed, cmdJudge, run, 12,
     {{"mrw judge | j [-v] [sample...]", "mrw judge | j [-v] [样例...]", "Compile and judge (-v: show RE/WA details)",
       "编译并评测（-v 显示 RE/WA 详情）"}},
     13, "编译并评测", nullptr, {}},
    {"history", {{"his", true}}, passed, cmdHistory, run, 13,
     {{"mrw history | his [-e json|csv] [N]", "mrw history | his [-e json|csv] [次数]",
       "Show or export evaluation history", "查看或导出评测历史"}},
     14, "查看或导出评测历史", nullptr, {}},
    {"run", {{"r", true}}, none, [](const args_t&) { cmdRun(); }, run, 14,
     {{"mrw run | r", nullptr, "Compile and run", "编译并运行"}},
     15, "编译并运行", nullptr, {}},
    {"debug", {{"d", true}}, none, [](const args_t&) { cmdDebug(); }, run, 15,
     {{"mrw debug | d", nullptr, "Debug with gdb", "使用 gdb 调试"}},
     16, "使用 gdb 调试", nullptr, {}},
    {"edit", {{"e", true}}, none, [](const args_t&) { cmdEdit(); }, run, 16,
     {{"mrw edit | e", nullptr, "Edit source", "编辑源码"}},
     17, "编辑源码", nullptr, {}},
    {"stress", {{"ss", true}}, passed, cmdStress, run, 17,
     {{"mrw stress | ss [N]", nullptr, "Stress test counterexamples", "运行对拍并保存反例"}},
     18, "运行对拍并保存反例", nullptr, {}},
    {"pack", {{"pk", true}}, passed, cmdPack, projects, 8,
     {{"mrw pack | pk [directory] [output.zip]", "mrw pack | pk [目录] [输出.zip]",
       "Pack source, samples and project config", "打包源码、样例和项目配置"}},
     19, "打包源码、样例和项目配置", nullptr, {}},
    {"contest", {{"ct", false}}, passed, cmdContest, contests, 20,
     {{"mrw contest | ct add <directory> [name]", "mrw contest | ct add <目录> [名称]",
       "Import a contest (data/ + source/)", "导入比赛（data/ + source/）"},
      {"mrw contest ls", nullptr, "List contests", "列出已导入的比赛"},
      {"mrw contest judge [name]", "mrw contest judge [名称]", "Judge a contest and generate standings",
       "评测整场比赛并生成榜单"},
      {"mrw contest rank [name] [-w file]", "mrw contest rank [名称] [-w 文件]", "Show or export standings",
       "查看或导出 HTML 榜单"},
      {"mrw contest export <name> [output.zip]", "mrw contest export <名称> [输出.zip]", "Export a contest package",
       "导出比赛数据包"},
      {"mrw contest dup <name> [new-name]", "mrw contest dup <名称> [新名称]", "Duplicate a contest", "复制一场比赛"}},
     20, "导入、评测模拟赛并生成榜单", nullptr, {}},
    {"gui", {}, none, [](const args_t&) { cmdGui("mrw"); }, misc, 21,
     {{"mrw gui", nullptr, "Open the graphical interface", "打开图形界面"}},
     21, "打开图形界面", nullptr, {}},
    {"show", {}, passed, cmdShow, misc, 25,
     {{"mrw show w|c", nullptr, "Warranty / license", "显示担保或许可证"}},
     22, "显示担保或许可证", nullptr, {}},
    {"wizard", {}, none, [](const args_t&) { cmdWizard(); }, misc, 22,
     {{"mrw wizard", nullptr, "Interactive setup and workflow guide", "新手向导，一步步体验工作流"}},
     23, "新手向导，一步步体验工作流", nullptr, {}},
    {"doctor", {}, passed, cmdDoctor, misc, 23,
     {{"mrw doctor", nullptr, "Diagnose terminal and runtime issues", "诊断终端和运行环境问题"}},
     24, "诊断终端和运行环境问题", nullptr, {}},
    {"completion", {}, passed, cmdCompletion, misc, 24,
     {{"mrw completion <shell>", nullptr, "Print completion script (bash/zsh/powershell)",
       "输出补全脚本（bash / zsh / powershell）"}},
     27, "输出补全脚本", "shell", {{"bash", true}, {"zsh", true}, {"powershell", true}}},
    {"help", {{"h", true}}, ignored, [](const args_t&) { printUsage(1); }, misc, 27,
     {{"mrw help", nullptr, "Show this help", "显示帮助"}},
     25, "显示帮助", nullptr, {}},
    {"version", {{"v", true}}, ignored, [](const args_t&) { printOut("Marrow %s\n", mrwVersion); }, misc, 26,
     {{"mrw version", nullptr, "Show the version", "显示版本"}},
     26, "显示版本", nullptr, {}},
};

}  // namespace

// Hands out the table itself, so pointers to its rows, such as those firstWords collects, stay
// valid while the program runs. Call it after static initialisation: an initialiser in another
// source file could run before the table is built.
const std::vector<commandDef>& commandTable() { return table; }

// Compares with the full name exactly, including case: status finds its row, while st and Status
// give null. A caller holding a short form has to turn it into the full name first.
const commandDef* findCommand(const std::string& name) {
    // A linear scan in which the first match wins, so a second row with the same name would never
    // be returned from here. An empty name matches no row.
    for (const auto& c : table)
        if (name == c.Name) return &c;
    return nullptr;
}

}  // namespace mrw

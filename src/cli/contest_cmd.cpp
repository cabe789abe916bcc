// mrw contest: import, list, judge, rank, export, duplicate and remove offline contests.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "contests/contest.hpp"
#include "contests/contest_compact.hpp"
#include "contests/contest_dup.hpp"
#include "contests/contest_html.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_judge.hpp"
#include "contests/contest_rank.hpp"
#include "contests/contest_registry.hpp"
#include "contests/contest_zip.hpp"
#include "platform/process.hpp"

namespace mrw {

namespace {

// Chinese in either language setting.
const char* const contestHelp =
    "用法: mrw contest <子命令> [参数]\n"
    "\n"
    "  add <上传目录> [名称]   导入一整场模拟赛（data/ + source/）\n"
    "  add <数据包.zip> [名称] 从 zip 数据包导入（保留时限、子任务、题面）\n"
    "  export <名称> [zip]     打包成 zip 数据包，默认写到比赛目录下\n"
    "  dup <名称> [新名称]     复制一场比赛（不含评测结果）\n"
    "  ls                      列出已导入的比赛\n"
    "  judge [名称]            评测整场比赛，结果写入比赛目录的 result.json\n"
    "  rank [名称] [-w 文件]   查看榜单；-w 导出 HTML（默认比赛目录下）\n"
    "  rm <名称>               删除比赛及其数据\n"
    "\n"
    "上传目录结构:\n"
    "  <目录>/data/<题目名>/<测试点>.in\n"
    "  <目录>/data/<题目名>/<测试点>.ans（或 .out）\n"
    "  <目录>/source/<选手名>/<题目名>.cpp\n";

void printContestHelp() { writeOut(contestHelp); }

// Names, paths and messages of a contest come from its files (and from whoever made the upload or the
// archive): they reach the terminal through these, without control characters or bidirectional controls.
std::string shown(const std::string& text) { return terminalText(text); }

// The message goes in as an argument of a fixed "%s", so a percent sign in it is not read as a
// format.
[[noreturn]] void failWith(const Error& e) { fatal("%s", terminalText(e.Message, true)); }

// Blanks after (left) or before (right) the text up to width display columns; a wider text stays whole.
std::string padCell(const std::string& text, int width, bool right) {
    // The gap is counted in display columns, since a Chinese character is one character but two
    // columns wide. Colour codes must stay outside the cell, or they would be counted too.
    // Example: a text 2 columns wide in a cell of 6 gets 4 blanks.
    int gap = width - displayWidth(text);
    if (gap <= 0) return text;
    std::string blanks(static_cast<size_t>(gap), ' ');
    return right ? blanks + text : text + blanks;
}

// Written by the signal handler and read by the progress callback and the stop check of a judge
// run, hence atomic. It is cleared at the start of each run.
std::atomic<bool> judgeInterrupted{false};

// A second Ctrl+C changes nothing: the run ends at its next stop check.
void onJudgeInterrupt(int) {
    // The flag is set before the programs are killed, so a callback caused by a killed program
    // already sees the stop and prints no progress line for it.
    judgeInterrupted.store(true);
    platform::killRunningJobs();
}

// A given name is looked up as it is. Without one the choice must be clear: a single imported
// contest is taken, none or several give an error, and with several the error lists their names.
Result<contest> resolveContest(const std::string& name) {
    if (!name.empty()) return findContest(name);
    auto all = contestEntries();
    if (all.empty()) return fail(tr("还没有导入任何模拟赛，用 mrw contest add <上传目录>"));
    if (all.size() == 1) return all.front();
    std::vector<std::string> names;
    for (const auto& c : all) names.push_back(shown(c.Cfg.Name));
    return fail(sfmt(tr("有多场比赛，请指定名称：%s"), joinStrings(names, " / ")));
}

// For commands that cannot go on without a contest: a failed lookup ends the program here, so
// callers use the returned value unchecked.
contest resolveOrDie(const std::string& name) {
    auto c = resolveContest(name);
    if (!c) failWith(c.error());
    return *c;
}

// Only the path's text decides; the file is not opened. The last dot must come after the last
// separator, of either kind: "a.b/upload" has its dot at 1 and its separator at 3, so it counts as
// a directory, while "Round.ZIP" is lowered to ".zip" and counts as an archive.
bool isContestArchive(const std::string& path) {
    size_t sep = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
    return asciiLower(path.substr(dot)) == ".zip";
}

// Builds the whole table in one string and writes it once. Column i of the heading belongs to
// Scores[i] of a row, so the rows and the columns must come from the same result.
void printRanking(const contest& c, const std::vector<rankRow>& rows, const std::vector<std::string>& columns) {
    std::vector<std::string> problems;
    for (const auto& p : columns) problems.push_back(shown(p));
    if (rows.empty()) {
        printOut("%s\n", tr("榜单为空"));
        return;
    }
    // Widths are measured on the cleaned names, because those are what gets printed. Starting at 4
    // leaves room for the two-character Chinese heading when the names are short.
    int playerWidth = 4;
    std::vector<std::string> players;
    for (const auto& row : rows) {
        players.push_back(shown(row.Player));
        playerWidth = std::max(playerWidth, displayWidth(players.back()));
    }
    // Two spare columns set the names apart from the scores: a longest name of 9 columns gives a
    // cell of 11.
    playerWidth += 2;
    std::vector<int> widths;
    std::vector<double> full;
    for (size_t i = 0; i < columns.size(); i++) {
        // At least 6 columns, so that scores still fit under a short problem name such as "A".
        widths.push_back(std::max(displayWidth(problems[i]), 6));
        // Full marks are looked up by the raw problem name; the cleaned text in problems is for
        // display and might not match.
        full.push_back(fullScoreOf(c, columns[i]));
    }

    std::string out = padCell(tr("名次"), 4, false) + " " + padCell(tr("选手"), playerWidth, false);
    // Appended piece by piece: g++ 12 warns wrongly (-Wrestrict) on a literal plus a temporary string.
    for (size_t i = 0; i < problems.size(); i++) out.append(" ").append(padCell(problems[i], widths[i], true));
    out.append(" ").append(padCell(tr("总分"), 6, true)).append("\n");
    for (size_t r = 0; r < rows.size(); r++) {
        const rankRow& row = rows[r];
        out += padCell(std::to_string(row.Rank), 4, false) + " " + padCell(players[r], playerWidth, false);
        for (size_t i = 0; i < problems.size(); i++) {
            double score = row.Scores[i];
            std::string color;
            // Full marks are tested first, then zero; a score in between keeps an empty colour and
            // prints plainly. Colour is added around the padded cell, so it does not disturb the
            // alignment.
            if (isFullMarks(score, full[i])) color = colorGreen;
            else if (score == 0) color = colorRed;
            out.append(" ").append(color).append(padCell(fmtScore(score), widths[i], true)).append(colorReset);
        }
        out.append(" ").append(colorCyan).append(padCell(fmtScore(row.Total), 6, true)).append(colorReset).append("\n");
    }
    out.append("\n")
        .append(sfmt(tr("%d 位选手 · %d 道题 · 满分 %.0f 分"), rows.size(), problems.size(), totalFullScore(c)))
        .append("\n");
    writeOut(out);
}

// Takes a path and an optional name; without a name the importer gets an empty one. The path's
// ending picks the archive or the directory importer, and both give the same kind of result, so
// the report below serves both.
void cmdContestAdd(const args_t& args) {
    if (args.empty() || args.size() > 2) fatal("%s", tr("用法: mrw contest add <上传目录> [名称]"));
    std::string name = args.size() > 1 ? args[1] : "";
    printOut(tr("正在导入 %s ...") + "\n", shown(args[0]));
    auto c = isContestArchive(args[0]) ? importContestArchive(args[0], name) : importContest(args[0], name);
    if (!c) failWith(c.error());
    printOut("%s%s%s（%s）\n", colorGreen, sfmt(tr("已导入 %s"), shown(c->Cfg.Name)), colorReset, shown(c->Dir));
    printOut("  " + tr("%d 道题 · %d 位选手 · %d 份提交") + "\n", c->Cfg.Problems.size(), c->Cfg.Players.size(),
             c->Cfg.Sources.size());
    for (const auto& p : c->Cfg.Problems)
        printOut("  · " + tr("%s：%d 个测试点，满分 %.0f") + "\n", shown(p.Name), p.Tests.size(), fullScoreOf(*c, p.Name));
    // Findings of the validation are printed as warnings. The contest is already imported by now
    // and stays so, and the command still succeeds.
    for (const auto& w : validateContest(*c)) printOut("%s! %s%s\n", colorYellow, shown(w), colorReset);
}

void cmdContestExport(const args_t& args) {
    if (args.empty() || args.size() > 2) fatal("%s", tr("用法: mrw contest export <名称> [zip 路径]"));
    contest c = resolveOrDie(args[0]);
    printOut(tr("正在打包 %s ...") + "\n", shown(c.Cfg.Name));
    auto written = exportContestArchive(args.size() > 1 ? args[1] : "", c);
    if (!written) fatal(tr("导出失败: %v"), Error{terminalText(written.error().Message, true)});
    struct stat st;
    // The size is only for the message. If stat fails, 0 is shown and the export still counts as
    // done.
    long long size = stat(written->c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    printOut("%s%s%s（%s）\n", colorGreen, sfmt(tr("已导出数据包 %s"), shown(*written)), colorReset, humanSize(size));
    // Just the file name is shown, since the receiver will keep the archive in some other
    // directory.
    printOut(tr("对方用 mrw contest add %s 或在界面里「导入 ZIP」即可打开。") + "\n", shown(baseName(*written)));
}

void cmdContestList() {
    auto all = contestEntries();
    if (all.empty()) {
        printOut("%s\n", tr("还没有导入任何模拟赛。用 mrw contest add <上传目录> 导入。"));
        return;
    }
    std::string judgedMark = colorGreen + "*" + colorReset;
    for (const auto& c : all) {
        // The mark depends on the result file being there; its content is not read. A blank in its
        // place keeps the names aligned.
        std::string mark = fileExists(resultPath(c)) ? judgedMark : " ";
        printOut("%s %s%s%s  " + tr("%d 题 · %d 位选手 · 导入于 %s") + "\n", mark, colorCyan, shown(c.Cfg.Name), colorReset,
                 c.Cfg.Problems.size(), c.Cfg.Players.size(), shown(c.Cfg.ImportedAt));
    }
    printOut("\n%s %s\n", judgedMark, tr("表示已评测过"));
}

// Runs the judge with its own Ctrl+C handler, then saves the result and prints the ranking. The
// handler is in place before the first program starts and goes away only after the run has ended.
void cmdContestJudge(const args_t& args) {
    // No options exist here. This also catches an unknown option typed right after "contest",
    // because cmdContest hands unknown words to this function.
    for (const auto& a : args)
        if (startsWith(a, "-")) fatal("%s", tr("用法: mrw contest judge [名称]"));
    contest c = resolveOrDie(args.empty() ? "" : args.back());

    // Ctrl+C stops the run and ends every program it started; the result is then discarded.
    judgeInterrupted.store(false);
    // Both start zeroed, so no flags are set. The previous action is kept in old and put back
    // after the run.
    struct sigaction on {}, old {};
    on.sa_handler = onJudgeInterrupt;
    sigemptyset(&on.sa_mask);
    sigaction(SIGINT, &on, &old);

    printOut(tr("评测 %s（%d 道题 · %d 份提交 · %d 并发）") + "\n", shown(c.Cfg.Name), c.Cfg.Problems.size(),
             c.Cfg.Sources.size(), contestParallelism());
    // Progress lines and the interrupt's message share a lock: once the stop is seen, no line follows it.
    std::mutex printMu;
    // The first callback reports progress, the second tells the judge whether to stop. Percent is
    // a fraction: 0.25 prints as "[ 25%]". An "isolation" event is a warning and is shown even
    // after an interrupt; other kinds except "done" are dropped.
    auto result = judgeContest(
        [&](const judgeEvent& ev) {
            std::lock_guard lk(printMu);
            if (ev.Kind == "isolation") printOut("%s! %s%s\n", colorYellow, shown(ev.Message), colorReset);
            if (ev.Kind != "done" || judgeInterrupted.load()) return;
            printOut("  [%3.0f%%] %s\n", ev.Percent * 100, shown(ev.Message));
        },
        [] { return judgeInterrupted.load(); }, c);
    if (!result) failWith(result.error());
    if (judgeInterrupted.load()) {
        std::lock_guard lk(printMu);
        printOut("%s%s%s\n", colorYellow, tr("评测被中断，结果未保存"), colorReset);
        // 130 is the shell's convention for a program ended by Ctrl+C: 128 plus the signal number
        // 2.
        mrwExit(130);
    }
    // From here Ctrl+C acts as it did before the run; there are no judged programs left to stop.
    sigaction(SIGINT, &old, nullptr);
    // Saved before the table is printed, so trouble while printing cannot cost the result of a
    // long run.
    if (auto st = saveContestResult(c, *result); !st) fatal(tr("保存结果失败: %v"), Error{terminalText(st.error().Message, true)});
    printOut("%s%s%s\n\n", colorGreen, tr("评测完成，结果已保存"), colorReset);
    printRanking(c, buildRanking(c, *result), result->Problems);
}

// Options and the name may come in any order: "-w out.html X" sets the file to out.html and the
// name to X. The ranking needs a stored result; nothing is judged here.
void cmdContestRank(const args_t& args) {
    std::string name, html;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a == "-w" || a == "--write" || a == "-o" || a == "--output") {
            if (i + 1 >= args.size()) fatal("%s", tr("用法: mrw contest rank [名称] [-w 文件]"));
            // Moves past the file name as well, so that the loop does not take it for the
            // contest's name.
            html = args[++i];
        } else if (startsWith(a, "-")) {
            fatal("%s", tr("用法: mrw contest rank [名称] [-w 文件]"));
        } else {
            name = a;
        }
    }
    contest c = resolveOrDie(name);
    // Read in one streaming pass into compact records: a large result never lies whole in memory.
    auto result = loadCompactResult(c);
    if (!result) fatal(tr("%s 还没有评测结果，先运行 mrw contest judge %s"), shown(c.Cfg.Name), shown(c.Cfg.Name));
    std::vector<rankRow> rows = buildRanking(c, *result);
    // The page is built and written on a thread of its own while the table prints.
    std::future<Result<std::string>> page;
    // The thread uses c, result, rows and html by reference, so none of them may change until
    // get() returns. The future is declared after them and is destroyed first, and the destructor
    // of a future from std::async waits for its thread.
    if (!html.empty())
        page = std::async(std::launch::async, [&] { return exportContestHTML(html, c, *result, rows); });
    printRanking(c, rows, result->Problems);
    // Without -w no thread was started and the future is empty; calling get() on it would be an
    // error.
    if (!page.valid()) return;
    // Waits for the page if the table was faster, so the export message comes after the table.
    auto written = page.get();
    if (!written) fatal(tr("导出失败: %v"), Error{terminalText(written.error().Message, true)});
    printOut("\n%s%s%s%s\n", colorGreen, tr("已导出榜单："), shown(*written), colorReset);
}

void cmdContestRemove(const args_t& args) {
    if (args.size() != 1) fatal("%s", tr("用法: mrw contest rm <名称>"));
    contest c = resolveOrDie(args[0]);
    std::error_code ec;
    // Deletes the contest's whole directory, with no question asked. The error code form reports a
    // failure instead of throwing; part of the directory may be gone by then.
    std::filesystem::remove_all(c.Dir, ec);
    if (ec) fatal(tr("删除失败: %v"), Error{shown(osErrorText("remove", c.Dir, ec.value()))});
    printOut(tr("已删除 %s") + "\n", colorCyan + shown(c.Cfg.Name) + colorReset);
}

void cmdContestDup(const args_t& args) {
    if (args.empty() || args.size() > 2) fatal("%s", tr("用法: mrw contest dup <名称> [新名称]"));
    // Uses findContest directly, so an empty name is not replaced by the single imported contest
    // as in resolveContest.
    auto c = findContest(args[0]);
    if (!c) failWith(c.error());
    auto copy = duplicateContest(args.size() > 1 ? args[1] : "", *c);
    if (!copy) failWith(copy.error());
    printOut(tr("已复制为 %s（%s）") + "\n", shown(copy->Cfg.Name), shown(copy->Dir));
}

}  // namespace

// The first word picks the subcommand and the rest are its arguments. An unknown word is no error:
// the full list goes to the judge command, so "mrw contest X" judges X. A contest named like a
// subcommand, such as "ls", needs "mrw contest judge ls".
void cmdContest(const args_t& args) {
    if (args.empty()) {
        printContestHelp();
        mrwExit(1);
    }
    const std::string& sub = args[0];
    args_t rest(args.begin() + 1, args.end());
    if (sub == "add" || sub == "import") cmdContestAdd(rest);
    else if (sub == "export" || sub == "pack") cmdContestExport(rest);
    else if (sub == "dup" || sub == "copy") cmdContestDup(rest);
    else if (sub == "ls" || sub == "list") cmdContestList();
    else if (sub == "judge" || sub == "j") cmdContestJudge(rest);
    else if (sub == "rank" || sub == "r") cmdContestRank(rest);
    else if (sub == "rm" || sub == "remove" || sub == "delete") cmdContestRemove(rest);
    else if (sub == "-h" || sub == "--help" || sub == "help") printContestHelp();
    else cmdContestJudge(args);
}

}  // namespace mrw

// mrw history: the newest judge runs with the trend of the slowest sample, or their export.
#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "judging/history.hpp"

namespace mrw {

// Without a format it prints the runs to the terminal; with -e it writes the same entries to a
// file. The count, 10 by default, limits both.
void cmdHistory(const project& p, const args_t& args) {
    std::string format;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "-e" || args[i] == "--export") {
            if (i + 1 >= args.size()) fatal("%s", tr("-e 需要指定格式 json 或 csv"));
            // Lowered first, so "JSON" works too; the lowered word also becomes the file's
            // extension.
            format = asciiLower(args[++i]);
            if (format != "json" && format != "csv") fatal("%s", tr("导出格式只支持 json 或 csv"));
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() > 1) fatal("%s", tr("用法: mrw history [-e json|csv] [次数]"));
    int count = 10;
    if (!positional.empty()) {
        const std::string& w = positional[0];
        long long n = 0;
        // At most 9 characters, so the largest value, 999999999, fits in an int and the sum below
        // cannot overflow. One leading plus sign is skipped: "+25" gives 25. A minus sign is no
        // digit and fails, and "0" fails the test for n < 1.
        bool ok = !w.empty() && w.size() <= 9;
        for (size_t i = (ok && w[0] == '+') ? 1 : 0; ok && i < w.size(); i++) {
            if (w[i] < '0' || w[i] > '9') ok = false;
            else n = n * 10 + (w[i] - '0');
        }
        if (w == "+") ok = false;
        if (!ok || n < 1) fatal("%s", tr("次数必须是正整数"));
        count = static_cast<int>(n);
    }
    auto entries = readHistory(p, count);
    if (entries.empty()) {
        writeOut(tr("（还没有评测记录，先 mrw j 跑一次）") + "\n");
        return;
    }
    if (!format.empty()) {
        // A bare file name without a directory, so the export lands in the current directory.
        std::string name = sfmt("history-%s.%s", codeName(p), format);
        std::string text;
        if (format == "json") {
            auto j = historyJSON(entries);
            if (!j) fatal(tr("导出失败: %v"), j.error());
            text = *j;
        } else {
            text = historyCSV(entries);
        }
        if (auto r = writeFile(name, text); !r) fatal(tr("写入 %s 失败: %v"), name, r.error());
        printOut(tr("已导出 %d 条记录到 %s\n"), entries.size(), name);
        return;
    }
    std::vector<int64_t> slowest;
    // One value per entry, in the order of the entries. The label promises old to new, so this
    // relies on readHistory giving the oldest first.
    for (const auto& e : entries) slowest.push_back(slowestPoint(e));
    std::string spark = sparkline(slowest);
    if (!spark.empty()) printOut(tr("最慢点耗时趋势（旧 → 新）  %s\n") + "\n", spark);
    for (const auto& e : entries) {
        std::string status;
        if (e.Passed >= e.Total) {
            status = colorGreen + "AC" + colorReset;
        } else {
            // For a run such as 3/5 the line shows the verdict picked from its points; an entry
            // without one gets a general "not passed".
            std::string v = firstWorstVerdict(e.Points);
            if (v.empty()) v = tr("未通过");
            status = colorRed + v + colorReset;
        }
        printOut("%s  %d/%d  %s  (%.2fs / %.0fMB)\n", e.Time, e.Passed, e.Total, status, e.TimeLimit, e.MemLimit);
    }
}

}  // namespace mrw

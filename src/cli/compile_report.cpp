/*
 * Turns a compile into true or false plus a report on standard error: a failed compileProject
 * prints its mark, then printCompileLog writes the log and, if it was cut, the note from
 * compileCutNote.
 */
#include "cli/compile_report.hpp"

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "cli/term.hpp"
#include "judging/compile.hpp"
#include "judging/measure.hpp"

namespace mrw {

bool compileProject(const std::string& source, const std::string& program, const settingsTable& settings) {
    compileResult c = compileProjectTo(source, program, settings);
    if (c.OK) return true;
    printErr(tr("%s[CE] 编译失败%s\n"), colorRed, colorReset);
    // A start error (the compiler never ran) has no line end of its own.
    printCompileLog(c.Log.empty() || c.Log.back() == '\n' ? c.Log : c.Log + "\n", c.Truncated);
    return false;
}

void printCompileLog(const std::string& log, bool cut) {
    writeErr(log);
    if (!cut) return;
    // A log cut in mid-line would otherwise run straight into the note; an empty log needs no
    // break.
    if (!log.empty() && log.back() != '\n') writeErr("\n");
    writeErr(compileCutNote() + "\n");
}

std::string compileCutNote() { return sfmt(tr("（编译输出超过 %s，其后的部分已截断）"), humanSize(textCap)); }

}  // namespace mrw

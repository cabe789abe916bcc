#include "cli/compile_report.hpp"

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "cli/term.hpp"
#include "judging/compile.hpp"
#include "judging/measure.hpp"
#include "platform/process.hpp"

namespace mrw {

bool compileProject(const std::string& source, const std::string& program, const settingsTable& settings) {
    syncBuffer errors(textCap);
    platform::jobSpec job;
    job.Program = compilerOf(settings);
    job.Args = compileArgs(source, program, settings);
    job.Stderr = [&errors](std::string_view b) { errors.Write(b); };
    platform::jobOutcome o = platform::runJob(job);
    if (!o.StartErr && platform::exitErrorText(o.WaitStatus).empty()) return true;
    printErr(tr("%s[CE] 编译失败%s\n"), colorRed, colorReset);
    // A compiler that never started wrote nothing; its start error says why.
    if (o.StartErr) writeErr(o.StartErr->Message + "\n");
    else printCompileLog(errors.String(), errors.Truncated());
    return false;
}

void printCompileLog(const std::string& log, bool cut) {
    writeErr(log);
    if (!cut) return;
    if (!log.empty() && log.back() != '\n') writeErr("\n");
    writeErr(compileCutNote() + "\n");
}

std::string compileCutNote() { return sfmt(tr("（编译输出超过 %s，其后的部分已截断）"), humanSize(textCap)); }

}  // namespace mrw

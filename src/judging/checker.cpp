/*
 * Builds a project's own checker and lets its exit status decide on outputs. prepareChecker comes
 * first and gives the program's path, or an empty one when the checker is off. An output reaches
 * the checker as a file: outputCopy creates it, write fills it, and check closes it and hands its
 * path to runChecker. A failure to make or fill the copy is kept in the object and comes out only
 * in check, as a rejection.
 */
#include "judging/checker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "judging/compile.hpp"
#include "judging/measure.hpp"
#include "platform/process.hpp"

namespace mrw {

namespace {

// A missing file on either side counts as out of date. Whole seconds decide first and nanoseconds
// only on a tie: a program from 100.2 s is stale for a source from 100.5 s, while equal times pass
// as current.
bool upToDate(const std::string& source, const std::string& exe) {
    struct stat s, e;
    if (stat(source.c_str(), &s) != 0 || stat(exe.c_str(), &e) != 0) return false;
    if (e.st_mtim.tv_sec != s.st_mtim.tv_sec) return e.st_mtim.tv_sec > s.st_mtim.tv_sec;
    return e.st_mtim.tv_nsec >= s.st_mtim.tv_nsec;
}

}  // namespace

checkerPrep prepareChecker(const project& p, const settingsTable& settings) {
    if (!spjEnabled(p, settings)) return {"", "", true};
    std::string source = joinPath(p.Dir, "checker.cpp");
    std::string exe = checkerExePath(p);
    // This comes before the time check, so a path that is refused is not used even when the
    // program there is current.
    if (auto st = refuseLinksBelow(p.Dir, exe); !st) return {"", st.error().Message, false};
    if (upToDate(source, exe)) return {exe, "", true};
    if (auto st = makeDirs(metaDir(p)); !st) return {"", tr("无法创建 .mrw 目录: ") + st.error().Message, false};
    // Always g++ -O2 with the project's standard alone: the project's compiler and flags are the solution's.
    settingsTable only{{"version", propsOr(settings, "version", "c++17")}};
    compileResult c = compileProjectTo(source, exe, only);
    if (!c.OK) return {"", c.Log, false};
    return {exe, "", true};
}

checkResult runChecker(const std::string& checker, const std::string& input, const std::string& output,
                       const std::string& answer, double timeLimit) {
    syncBuffer buf(textCap);
    platform::jobSpec job;
    job.Program = checker;
    job.Args = {input, output, answer};
    job.Stdout = [&buf](std::string_view b) { buf.Write(b); };
    job.MergeStderr = true;
    job.MemLimitBytes = 0;
    job.TimeLimit = timeLimit;
    platform::jobOutcome o = platform::runJob(job);
    // A failed start and a timeout are answered before the output is looked at, since text printed
    // before a timeout would otherwise stand as the reason.
    if (o.StartErr) return {false, tr("checker 启动失败: ") + o.StartErr->Message};
    if (o.TimedOut) return {false, tr("checker 运行超时（15s），请检查 checker.cpp")};
    std::string message = trimSpace(buf.String());
    if (platform::exitErrorText(o.WaitStatus).empty()) return {true, message, buf.Truncated()};
    if (!message.empty()) return {false, message, buf.Truncated()};
    return {false, sfmt(tr("checker 退出码 %d"), platform::exitCodeOf(o.WaitStatus))};
}

checkResult spjRunOnOutput(const std::string& checker, const std::string& input, const std::string& output,
                           const std::string& answer, double timeLimit) {
    outputCopy copy(answer);
    copy.write(output);
    return copy.check(checker, input, answer, timeLimit);
}

outputCopy::outputCopy(const std::string& answer) : path_(joinPath(dirName(answer), ".mrw-chk-XXXXXX.out")) {
    // mkostemps replaces the X's in path_ itself, and 4 is the length of ".out", the suffix it
    // must leave alone. O_CLOEXEC keeps the descriptor out of programs started while the copy is
    // open.
    fd_ = mkostemps(path_.data(), 4, O_CLOEXEC);
    if (fd_ < 0) {
        error_ = osErrorText("open", path_, errno);
        // Cleared only after the error text has used it; an empty path tells the destructor that
        // there is no file to remove.
        path_.clear();
    }
}

outputCopy::~outputCopy() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
}

void outputCopy::write(std::string_view bytes) {
    // After the first failure later bytes are dropped, so error_ keeps the first reason.
    if (fd_ < 0 || !error_.empty() || bytes.empty()) return;
    if (auto w = writeAllBytes(fd_, bytes, path_); !w) error_ = w.error().Message;
}

checkResult outputCopy::check(const std::string& checker, const std::string& input, const std::string& answer,
                              double timeLimit) {
    // The copy is closed before the checker reads it, and a close that fails makes it unusable
    // too, as a write error may surface only there. Setting fd_ to -1 afterwards keeps the
    // destructor from closing the number again.
    if (fd_ >= 0 && close(fd_) != 0 && error_.empty()) error_ = osErrorText("close", path_, errno);
    fd_ = -1;
    if (!error_.empty()) return {false, tr("无法写出选手输出供 checker 使用: ") + error_};
    return runChecker(checker, input, path_, answer, timeLimit);
}

void judgeWithChecker(pointResult& res, const std::string& checker, const std::string& input,
                      const std::string& answer, const std::string& output) {
    checkResult c = spjRunOnOutput(checker, input, output, answer);
    res.Verdict = c.Accepted ? "AC" : "WA";
    res.Detail = c.Message;
    res.Expected.clear();
    res.Actual.clear();
}

}  // namespace mrw

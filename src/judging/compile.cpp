/*
 * Runs the compiler on one source and returns the outcome as a value, log included. The public
 * compile functions differ only in whether they take a sandbox and a stop predicate; all pass
 * through compile and then dropStale, which removes the program file unless the compile succeeded.
 * compile takes the program and arguments from the settings and the limits from the environment.
 * After the run it tells apart a failed start, a stop, a timeout and an exit error, in that order.
 */
#include "judging/compile.hpp"

#include <cstdlib>
#include <string_view>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "judging/stress.hpp"
#include "platform/process.hpp"
#include "projects/project.hpp"

namespace mrw {

std::string compilerOf(const settingsTable& settings) {
    return propsOr(settings, "compiler", "g++") == "gcc" ? "gcc" : "g++";
}

std::vector<std::string> compileArgs(const std::string& source, const std::string& program,
                                     const settingsTable& settings) {
    const bool gcc = compilerOf(settings) == "gcc";
    std::string standard = propsOr(settings, "version", "c++17");
    // gcc is used for C, so a C++ standard, including the default "c++17", is replaced by "c17"; a
    // setting such as "c11" stays as it is.
    if (gcc && startsWith(standard, "c++")) standard = "c17";
    std::vector<std::string> args{"-std=" + standard};
    if (propsOr(settings, "o2", "1") == "1") args.push_back("-O2");
    // Words of cflags become separate arguments; no shell ever sees them.
    if (std::string flags = trimSpace(propsOr(settings, "cflags", "")); !flags.empty())
        for (auto& w : splitQuoted(flags)) args.push_back(std::move(w));
    // These follow the words of cflags. With default settings and cflags "-Wall", a.cpp gives:
    // -std=c++17 -O2 -Wall a.cpp -o a -g.
    args.insert(args.end(), {source, "-o", program, "-g"});
    // The library must come after the source, because a linker may resolve symbols from left to
    // right.
    if (gcc) args.push_back("-lm");
    return args;
}

compileLimits currentCompileLimits() {
    compileLimits l;
    auto positive = [](const char* name) -> double {
        const char* v = getenv(name);
        if (!v || !*v) return 0;
        char* end = nullptr;
        double d = strtod(v, &end);
        // The whole value must be a number: "30s" leaves end at the "s" and yields 0, which keeps
        // the default. The comparisons also turn away NaN, infinity and numbers so large that the
        // conversion to bytes could overflow.
        return end && *end == '\0' && d > 0 && d < 1e9 ? d : 0;
    };
    if (double s = positive("MRW_COMPILE_TIME_LIMIT"); s > 0) l.Seconds = s;
    if (double mb = positive("MRW_COMPILE_MEMORY_LIMIT"); mb > 0) l.MemBytes = static_cast<int64_t>(mb * 1048576);
    return l;
}

namespace {

// Whether a compiler said an allocation failed (under the memory limit: that limit was reached). Only
// the compilers' own lines count, not the source lines they quote, which are indented.
bool ranOutOfMemory(std::string_view log) {
    for (std::string_view line : splitString(log, '\n')) {
        if (line.empty() || line[0] == ' ') continue;
        for (std::string_view said : {"memory exhausted", "out of memory allocating", "Cannot allocate memory"})
            if (line.find(said) != std::string_view::npos) return true;
    }
    return false;
}

// Closes an unfinished last line first, so that the added message stands on a line of its own.
void appendLine(std::string& log, const std::string& line) {
    if (!log.empty() && log.back() != '\n') log += '\n';
    log += line;
    log += '\n';
}

compileResult compile(platform::sandbox* box, const std::string& source, const std::string& program,
                      const settingsTable& settings, const stopFn& stop) {
    compileResult r;
    // The compiler would wait forever on a FIFO: only a regular source is handed to it.
    if (!regularFileExists(source)) {
        // The read serves only to get an error text for the log. When it gives none the log stays
        // empty, and the result is a failure either way, as OK starts out false.
        auto read = readFile(source, 0);
        r.Log = read ? std::string() : read.error().Message;
        return r;
    }
    syncBuffer log(textCap);
    platform::jobSpec job;
    job.Program = compilerOf(settings);
    job.Args = compileArgs(source, program, settings);
    job.Stdout = [&log](std::string_view b) { log.Write(b); };
    job.MergeStderr = true;
    job.Stop = stop;
    const compileLimits limits = currentCompileLimits();
    job.TimeLimit = limits.Seconds;
    job.MemLimitBytes = limits.MemBytes;
    if (box) {
        job.Box = box;
        job.Dir = box->folder();
        job.Env = {"TMPDIR=" + box->folder()};
    }
    platform::jobOutcome o = platform::runJob(job);
    if (o.StartErr) {
        r.Log = o.StartErr->Message;
        return r;
    }
    r.Log = log.String();
    r.Truncated = log.Truncated();
    // A stop is asked about before a timeout and adds no line to the log; callers see it by the
    // flag.
    if (o.Stopped) {
        r.Stopped = true;
        return r;
    }
    if (o.TimedOut) {
        appendLine(r.Log, sfmt(tr("编译超过时间限制（%s），已终止"), durationText(limits.Seconds)));
        return r;
    }
    std::string waitErr = platform::exitErrorText(o.WaitStatus);
    r.OK = waitErr.empty();
    // Only a failed compile is searched, since a successful one may print such words in a warning.
    // The shift turns bytes into megabytes: the default 2147483648 is shown as 2048. A failure
    // that printed nothing gets the exit error as its log.
    if (!r.OK && ranOutOfMemory(r.Log))
        appendLine(r.Log, sfmt(tr("编译超过内存限制（%dMB），已终止"), limits.MemBytes >> 20));
    else if (!r.OK && r.Log.empty()) r.Log = waitErr;
    return r;
}

// A compile that did not succeed leaves no program behind: an older one would pass for this source.
compileResult dropStale(compileResult r, const std::string& program) {
    if (r.OK) return r;
    // A program that cannot be removed adds its error to the log; the result is already a failure
    // and stays one.
    if (Status gone = removeFileIfExists(program); !gone) {
        if (!r.Log.empty() && !r.Log.ends_with('\n')) r.Log += '\n';
        r.Log += gone.error().Message;
    }
    return r;
}

}  // namespace

compileResult compileProjectStopped(const std::string& source, const std::string& program,
                                    const settingsTable& settings, const stopFn& stop) {
    // dropStale also acts when the compiler never ran, for example because the source is missing
    // or the start failed.
    return dropStale(compile(nullptr, source, program, settings, stop), program);
}

compileResult compileProjectIn(platform::sandbox& box, const std::string& source, const std::string& program,
                               const settingsTable& settings, const stopFn& stop) {
    return dropStale(compile(&box, source, program, settings, stop), program);
}

compileResult compileProjectTo(const std::string& source, const std::string& program,
                               const settingsTable& settings) {
    return compileProjectStopped(source, program, settings, nullptr);
}

}  // namespace mrw

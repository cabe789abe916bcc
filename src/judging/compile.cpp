#include "judging/compile.hpp"

#include "base/files.hpp"
#include "base/text.hpp"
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
    if (gcc && startsWith(standard, "c++")) standard = "c17";
    std::vector<std::string> args{"-std=" + standard};
    if (propsOr(settings, "o2", "1") == "1") args.push_back("-O2");
    // Words of cflags become separate arguments; no shell ever sees them.
    if (std::string flags = trimSpace(propsOr(settings, "cflags", "")); !flags.empty())
        for (auto& w : splitQuoted(flags)) args.push_back(std::move(w));
    args.insert(args.end(), {source, "-o", program, "-g"});
    if (gcc) args.push_back("-lm");
    return args;
}

namespace {

compileResult compile(platform::sandbox* box, const std::string& source, const std::string& program,
                      const settingsTable& settings, const stopFn& stop) {
    compileResult r;
    // The compiler would wait forever on a FIFO: only a regular source is handed to it.
    if (!regularFileExists(source)) {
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
    if (o.Stopped) {
        r.Stopped = true;
        return r;
    }
    std::string waitErr = platform::exitErrorText(o.WaitStatus);
    if (!waitErr.empty() && r.Log.empty()) r.Log = waitErr;
    r.OK = waitErr.empty();
    return r;
}

// A compile that did not succeed leaves no program behind: an older one would pass for this source.
compileResult dropStale(compileResult r, const std::string& program) {
    if (r.OK) return r;
    if (Status gone = removeFileIfExists(program); !gone) {
        if (!r.Log.empty() && !r.Log.ends_with('\n')) r.Log += '\n';
        r.Log += gone.error().Message;
    }
    return r;
}

}  // namespace

compileResult compileProjectStopped(const std::string& source, const std::string& program,
                                    const settingsTable& settings, const stopFn& stop) {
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

#pragma once
// Starting a program under limits: every judged program, compiler and checker is started by a helper
// (mrw-run) in a process group of its own, and everything it started is ended when its run ends (or when
// mrw dies). Helpers live as long as mrw and run one program after another; where the machine allows,
// each is the first process of a process-id space of its own, which a program cannot leave or end. The
// caller waits without polling: output and the end wake it; the helper keeps the deadline; only a stop
// predicate is asked, every 50 ms.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace mrw::platform {

using outputSink = std::function<void(std::string_view)>;

// A private view of the machine for other people's programs: its own user, mount, process-id, network
// and IPC namespaces, where only the system's library and loader folders (read-only), a few devices and
// one folder (read-write) exist, with no network and no capability. One run at a time.
class sandbox {
public:
    // What besides the folder a sandbox shows, read-only: the system's library and loader folders (for
    // the programs), or all of /usr and the folders linked into it (for the compilers).
    enum class view { programs, compilers };
    // folder must be an existing folder; runs in the sandbox work in it (or in a folder inside it).
    // Fails where the machine forbids unprivileged namespaces, with the system's reason.
    static Result<std::unique_ptr<sandbox>> open(const std::string& folder, view shows = view::programs);
    ~sandbox();
    sandbox(const sandbox&) = delete;
    sandbox& operator=(const sandbox&) = delete;
    // The folder with every link resolved: the path the programs see.
    const std::string& folder() const { return folder_; }

private:
    sandbox() = default;
    friend struct sandboxAccess;
    std::mutex mu_;
    int sock_ = -1;
    std::string folder_;
    view view_ = view::programs;
};

struct jobSpec {
    std::string Program;            // a path (made absolute), or a bare name looked up on PATH
    std::vector<std::string> Args;  // the arguments after the program's own name
    std::string Dir;                // working folder; empty: the caller's
    std::string InputPath;          // becomes standard input; empty: the null device
    outputSink Stdout;              // called on the calling thread as output arrives; empty: discarded
    outputSink Stderr;              // likewise; ignored when MergeStderr is set
    bool MergeStderr = false;       // standard error shares standard output's stream
    // Above 0: RLIMIT_DATA and RLIMIT_STACK in bytes; 0: no memory limit, stack unlimited;
    // below 0: the limits are inherited unchanged (compilers).
    int64_t MemLimitBytes = -1;
    std::optional<double> TimeLimit;  // seconds; 0 or less expires at once
    std::function<bool()> Stop;       // asked every 50 ms while the program runs
    sandbox* Box = nullptr;           // run inside it; Dir must lie in its folder
    std::vector<std::string> Env;     // NAME=value entries added to (or replacing) the inherited environment
    bool OnlyEnv = false;             // the program gets Env alone, nothing inherited
    // Another person's program: threads but no further process (one ends the program with SIGSYS), no
    // file of memory, and no file written beyond FileSizeLimitBytes (SIGXFSZ).
    bool Confined = false;
    int64_t FileSizeLimitBytes = 0;   // above 0: RLIMIT_FSIZE
    bool PrivateInput = false;        // standard input is a private copy of InputPath (a regular file)
};

struct jobOutcome {
    std::optional<Error> StartErr;  // the program never ran; nothing else is set
    bool TimedOut = false;
    bool Stopped = false;
    int WaitStatus = 0;             // as wait4 gives it
    bool RusageOK = false;
    int64_t MaxRssKiB = 0;          // ru_maxrss of the program itself
    int64_t WallNS = 0;             // from the program's start to the report of its end
};

// Blocks until the program and everything it started have ended and its output is collected.
jobOutcome runJob(const jobSpec& spec);

// "" for a clean exit; "exit status N" or "signal: <name>" otherwise.
std::string exitErrorText(int waitStatus);
// "exit status " and the code: decimal below 65536, "0x" and lower-case hexadecimal from there on.
std::string exitStatusText(long long code);
// The exit code, or -1 when the program was ended by a signal.
long long exitCodeOf(int waitStatus);

// Ends every program currently started through runJob (its runs then end as killed). Async-signal-safe:
// a SIGINT handler may call it.
void killRunningJobs();

// Whether runs get a process-id space of their own on this machine (the first run finds out).
bool runsHaveOwnPidSpace();

// Where the helper lies: $MRW_RUNNER when set, else "mrw-run" in the folder of the running executable,
// else in that folder's parent (test and benchmark binaries live one level below the build folder).
// Empty when none is found.
std::string runnerPath();

// The first executable file of that name on PATH; a name holding "/" is returned unchanged.
std::optional<std::string> lookPath(const std::string& name);

// What a program started outside the job layer needs: the file to execute (looked up on PATH for a
// bare name) and the argument vector, program name first, pointing into the given strings.
struct programStart {
    std::string Path;
    std::vector<char*> Argv;
};
Result<programStart> prepareStart(const std::string& program, const std::vector<std::string>& args);

}  // namespace mrw::platform

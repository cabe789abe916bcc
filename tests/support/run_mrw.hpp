#pragma once
// Runs the built mrw as a user would: a fresh temporary HOME and working folder per case.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mrwtest {

struct runResult {
    int code = -1;
    std::string out, err;
};

struct runOptions {
    std::string cwd;                           // default: the sandbox's work folder
    std::map<std::string, std::string> env;    // added or replaced; a value of "\x01" removes the variable
    std::string input;                         // standard input
    bool stdoutTty = false;                    // standard output on a pseudo-terminal
    std::string argv0;                         // the program path as started (default: the built mrw)
    int timeoutMs = 120000;
    bool noNamespaces = false;                 // as on a machine that forbids new namespaces
    // Asked of the running program's pid every few milliseconds: a yes kills it (code 128 + 9).
    std::function<bool(int)> stopWhen;
};

class sandbox {
public:
    sandbox();
    ~sandbox();
    sandbox(const sandbox&) = delete;
    sandbox& operator=(const sandbox&) = delete;

    const std::string& root() const { return root_; }
    const std::string& home() const { return home_; }
    const std::string& work() const { return work_; }
    std::string profile() const { return home_ + "/.mrwprofile"; }

    runResult run(const std::vector<std::string>& args, const runOptions& opt = {}) const;
    // Paths relative to the work folder unless absolute.
    void write(const std::string& path, const std::string& content) const;
    std::string read(const std::string& path) const;
    bool exists(const std::string& path) const;
    std::string path(const std::string& rel) const;
    void mkdir(const std::string& path) const;

private:
    std::string root_, home_, work_;
};

// Runs any program with the given arguments and environment changes.
runResult runProgram(const std::string& exe, const std::vector<std::string>& args, const runOptions& opt);

// strace's path when it is installed and may trace here; empty otherwise.
std::string tracer();
// mrw with args under "strace -f <traceArgs> -o traceFile", in the sandbox as s.run runs it. The leak
// check of a sanitized build is off in the traced mrw: it cannot run under a tracer.
runResult runTraced(const sandbox& s, const std::vector<std::string>& traceArgs, const std::string& traceFile,
                    const std::vector<std::string>& args, const runOptions& opt = {});

std::string mrwBinary();
std::string sourceDir();

}  // namespace mrwtest

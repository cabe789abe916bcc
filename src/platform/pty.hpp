#pragma once
// A program on a pseudo-terminal of its own (the terminal-editor tab's shell): started in a folder,
// served until it ends, fed with input from any thread, resized, and hung up on request.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace mrw::platform {

struct ptySpec {
    std::string Program;  // looked up on PATH when it holds no "/"
    std::vector<std::string> Args;
    std::string Dir;  // the working folder; empty: the caller's
    std::vector<std::pair<std::string, std::string>> Env;  // set in the program's environment
};

class ptySession {
public:
    ptySession();
    ~ptySession();
    ptySession(const ptySession&) = delete;
    ptySession& operator=(const ptySession&) = delete;

    // Starts the program as the leader of a new session on a new pseudo-terminal and serves it until it
    // ends: started runs once it runs, output gets what it writes as it arrives; both are called on the
    // calling thread. Returns the wait status, or the error when it could not start. Runs once.
    Result<int> run(const ptySpec& spec, const std::function<void()>& started,
                    const std::function<void(std::string_view)>& output);
    // From any thread: bytes for the program's input, written as soon as it reads; an error when no
    // program runs.
    Status write(std::string_view bytes);
    // From any thread: the terminal's size (the program is signalled); kept for the start before one.
    void resize(int cols, int rows);
    // From any thread: SIGHUP to the program's process group and to the terminal's foreground group,
    // SIGKILL to those that are still there 3 s later; run then reaps it. A session not yet started
    // never starts.
    void hangup();
    bool running() const;

private:
    struct state;
    std::unique_ptr<state> s;
};

}  // namespace mrw::platform

#pragma once
// The window's long work: one thread per job, counted so that window close can stop the jobs and wait
// for them, bounded; and a lock per project folder on the program that judging and stress share. Every
// thread the window starts is a job; its hand-backs go through handBack (gui.hpp).
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace mrw {

// Runs fn on a thread of its own; the job counts as running until fn has returned and been destroyed.
void startJob(std::function<void()> fn);
size_t runningJobs();
// Waits until no job runs or the timeout passes; true when none runs.
bool waitJobs(std::chrono::milliseconds timeout);

// Set when the window closes: running samples, compiles and stress programs are killed through it.
bool windowClosing();
// windowClosing as a stop predicate.
std::function<bool()> closingStop();
// Sets the closing flag, then waits for the jobs as waitJobs does; the timeout counts from the first
// call since the flag was last cleared, so later calls wait only for what is left of it.
bool shutdownJobs(std::chrono::milliseconds timeout);
// A new main window starts with the flag clear.
void resetWindowClosing();

// Held while a task uses a project's program file; the folder is free again when the last copy goes.
class programLock {
public:
    ~programLock();
    programLock(const programLock&) = delete;
    programLock& operator=(const programLock&) = delete;

private:
    explicit programLock(std::string key);
    friend std::shared_ptr<programLock> tryLockProgram(const std::string& dir);
    std::string key;
};
// The lock of the project folder, or null while another task holds it. Any thread.
std::shared_ptr<programLock> tryLockProgram(const std::string& dir);
// "This project's program is in use by another task; try again shortly", translated.
std::string programBusyText();

}  // namespace mrw

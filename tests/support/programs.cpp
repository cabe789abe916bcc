/*
 * Builds small C and C++ programs for the tests and looks up running processes. A build is cached
 * on disk under a hash of its source, extension and flags, so a later call with the same three
 * returns the existing file without running the compiler. The process helpers keep no state and
 * ask the kernel on every call.
 */
#include "support/programs.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace mrwtest {

namespace {

std::string programsDir() {
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error("cannot find the test binary");
    std::string dir(self, static_cast<size_t>(n));
    dir = dir.substr(0, dir.rfind('/')) + "/test-programs";
    mkdir(dir.c_str(), 0755);
    return dir;
}

}  // namespace

std::string buildProgram(const std::string& source, const std::vector<std::string>& flags, const std::string& ext) {
    // The flags are part of the key, so one source built with different flags gives separate
    // programs.
    std::string key = source + ext;
    for (const auto& f : flags) key += "\n" + f;
    char name[32];
    snprintf(name, sizeof name, "p%016zx", std::hash<std::string>{}(key));
    std::string dir = programsDir();
    std::string exe = dir + "/" + name + ".exe";
    if (access(exe.c_str(), X_OK) == 0) return exe;

    // Built under a unique name and renamed into place, so parallel test processes never see half a file.
    std::string unique = dir + "/" + name + "." + std::to_string(getpid());
    std::string src = unique + ext;
    std::ofstream(src, std::ios::binary) << source;
    std::string cmd = std::string(ext == ".c" ? "gcc" : "g++") + " -O2 -o '" + unique + ".tmp' '" + src + "'";
    for (const auto& f : flags) cmd += " '" + f + "'";
    cmd += " 2>&1";
    std::string log;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) log.append(buf, n);
        int rc = pclose(p);
        unlink(src.c_str());
        if (rc != 0) throw std::runtime_error("test program does not compile:\n" + log);
    }
    if (rename((unique + ".tmp").c_str(), exe.c_str()) != 0) throw std::runtime_error("rename failed");
    return exe;
}

// EPERM means the process exists but belongs to someone else, so it counts as existing.
bool processExists(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

std::vector<int> processesWith(const std::string& text) {
    std::vector<int> found;
    DIR* d = opendir("/proc");
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        // The kernel separates arguments with zero bytes here, so a text spanning two arguments
        // joined by a blank is not found.
        std::ifstream f(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        if (ss.str().find(text) != std::string::npos) found.push_back(atoi(e->d_name));
    }
    closedir(d);
    return found;
}

}  // namespace mrwtest

#pragma once
// Small C and C++ programs built with the real compiler for the tests that run them.
#include <string>
#include <vector>

namespace mrwtest {

// Compiles source (C++ unless ext is ".c") with g++/gcc -O2 and returns the program's path. Programs are
// kept in the test binary's folder under a name derived from the source, so each is built once even
// when ctest runs many test processes at once. Throws when the compile fails.
std::string buildProgram(const std::string& source, const std::vector<std::string>& flags = {},
                         const std::string& ext = ".cpp");

// True while a process with that id exists (a zombie included).
bool processExists(int pid);

// Ids of processes whose command line contains the text.
std::vector<int> processesWith(const std::string& text);

}  // namespace mrwtest

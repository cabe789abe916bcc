#pragma once
// Start-up and command dispatch.
#include <string>
#include <vector>

namespace mrw {

using args_t = std::vector<std::string>;


// The command a typed word names (exact, case-sensitive), or the word itself.
std::string resolveCmd(const std::string& word);
void requireNoArgs(const args_t& args, const std::string& name);
void printUsage(int fd);
void initBaseDir();
int mrwMain(int argc, char** argv);

}  // namespace mrw

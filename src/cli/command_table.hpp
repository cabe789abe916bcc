#pragma once
// The one table of commands: names, short forms, how they take arguments, their handlers, their lines
// of the usage text in both languages and what the completion scripts offer for them. The dispatch,
// the alias lookup, the usage text and the three completion scripts are all made from it.
#include <string>
#include <vector>

#include "cli/mode.hpp"

namespace mrw {

enum class argRule {
    passed,   // handed to the handler
    none,     // refused with "mrw %s 不接受参数"
    ignored,  // help and version
};

// The usage text's sections, in their order.
enum class helpSection { projects, samples, config, run, remote, contests, misc };

struct helpLine {
    const char* En;      // synopsis
    const char* Zh;      // its Chinese form; null when it is the same
    const char* EnDesc;
    const char* ZhDesc;
};

struct shortForm {
    const char* Word;
    bool Completed;  // offered by the bash and PowerShell word lists
};

// A word offered for the command's first argument.
struct argWord {
    const char* Word;
    bool PowerShell;  // offered by the PowerShell script too
};

struct project;

// What a handler is given: its arguments (none for argRule::ignored) and, on a row that needs a
// project, the current one (null on the others).
struct commandCall {
    const args_t& Args;
    const project* Project;
};

struct commandDef {
    const char* Name = nullptr;
    std::vector<shortForm> Short{};
    argRule Args = argRule::passed;
    // The dispatcher looks the current project up first (requireProject, after the argRule::none check)
    // and hands it to Run.
    bool NeedsProject = false;
    void (*Run)(const commandCall&) = nullptr;
    helpSection Section = helpSection::misc;
    int HelpPlace = 0;  // the command's place in the usage text
    std::vector<helpLine> Help{};
    int WordPlace = 0;              // the command's place in the bash and PowerShell word lists
    const char* ZshDesc = nullptr;  // the zsh script's description
    const char* ZshLabel = nullptr;  // the zsh script's name for the argument words
    std::vector<argWord> ArgWords{};
};

// The commands, in the order of the zsh script's list.
const std::vector<commandDef>& commandTable();
// The command a name (not a short form) names; null for none.
const commandDef* findCommand(const std::string& name);

}  // namespace mrw

#pragma once
// The command handlers. Each ends the process through fatal or mrwExit on failure. Those given a project
// are the rows of the command table that need one: the dispatcher looked it up.
#include <optional>

#include "cli/mode.hpp"

namespace mrw {

void cmdInit(const args_t& args);
void cmdStatus(const struct project& p);
void cmdRefresh(const struct project& p);
void cmdSamples(const struct project& p);
void cmdHistory(const struct project& p, const args_t& args);
void cmdJudge(const struct project& p, const args_t& args);
// The judge command without ending the process: prints as cmdJudge does and gives its exit code.
int judgeCommand(const struct project& p, const args_t& args);
void cmdRun(const struct project& p);
void cmdDebug(const struct project& p);
void cmdEdit(const struct project& p);
void cmdConfig(const args_t& args);
void showConfig();
void setConfig(const std::string& key, const std::string& value);
void cmdConfigExport(const args_t& args);
void cmdConfigImport(const args_t& args);
void cmdRemoteConfig(const args_t& args);
// Says on standard error what tendTokenKey did: a key readable by others made private again; with
// renew, an unusable key moved aside before a token is sealed.
void tendTokenKeyAloud(bool renew);
void cmdGroups(const args_t& args);
void cmdLs(const args_t& args);
void cmdSearch(const args_t& args);
void cmdRm(const args_t& args);
void cmdPack(const args_t& args);
void cmdCd(const args_t& args);
void cmdShow(const args_t& args);
void cmdDoctor(const args_t& args);
// The terminal part of the diagnosis.
void termDiag();
void cmdCompletion(const args_t& args);
void cmdContest(const args_t& args);
void cmdStress(const struct project& p, const args_t& args);
void cmdClone(const args_t& args);
void cmdSubmit(const struct project& p, const args_t& args);
void cmdWizard();
// The window application; ends the process when the window has closed.
[[noreturn]] void cmdGui(const char* argv0);
// Stops the command with the not-in-a-project message when no folder up from here is a project.
struct project requireProject();
// The same look-up that prints the message and gives nullopt instead of ending the process.
std::optional<struct project> currentProject();

}  // namespace mrw

#pragma once
// Settings files (key=value lines), the profile folder and the window preferences kept in the global file.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/error.hpp"

namespace mrw {

// Keys in ascending byte order, as the file is written.
using settingsTable = std::map<std::string, std::string>;

// The profile folder, set once at start-up; empty before.
const std::string& baseDir();
void setBaseDir(std::string dir);
// baseDir joined with "config"; empty (reads as no keys) while the profile folder is unknown.
std::string globalConfigPath();

settingsTable parseIni(const std::string& bytes);
std::string iniText(const settingsTable& table);
// A missing or unreadable file reads as no keys.
settingsTable readIni(const std::string& path);
// As readIni, but a file that exists and cannot be read is an error, so a setter never wipes it.
Result<settingsTable> readIniForUpdate(const std::string& path);
// Creates the folder and replaces the file whole.
Status writeIni(const std::string& path, const settingsTable& table);
// Refuses keys and values that could plant another line or cut one: a key that is empty, holds "=",
// CR, LF or NUL, or begins with "#" or ";"; a value holding CR, LF or NUL.
Status checkSettingKey(const std::string& key);
Status checkSettingValue(const std::string& value);
// One read-change-write of a settings file under its store lock: the file is read (an unreadable one
// is an error), change edits the table (an error from it leaves the file as it was), and the table is
// written back. Concurrent updates of one file never lose each other's keys.
Status updateIni(const std::string& path, const std::function<Status(settingsTable&)>& change);
// Read, set one key, rewrite; the key and value are checked first.
Status setIniValue(const std::string& path, const std::string& key, const std::string& value);

std::string guiPref(const std::string& key, const std::string& def);
bool guiPrefBool(const std::string& key, bool def);
int64_t guiPrefInt(const std::string& key, int64_t def);
Status setGuiPref(const std::string& key, const std::string& value);
Status setGuiPrefInt(const std::string& key, int64_t n);
Status setGuiPrefBool(const std::string& key, bool flag);

}  // namespace mrw

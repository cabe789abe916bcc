#pragma once
// The two validating setters of settings, shared by the config command and the window.
#include <string>

#include "base/error.hpp"

namespace mrw {

// lang, language, editor, remote and remote_token (any case) live in the global file.
bool isGlobalConfigItem(const std::string& key);
// Validates, normalises and stores one global key; the one-line confirmation on success.
Result<std::string> setGlobalConfig(const std::string& key, const std::string& value);
// The same for a key of the project in folder (written to its settings path); name is the project's.
Result<std::string> setProjectConfig(const std::string& name, const std::string& folder, const std::string& key,
                                     const std::string& value);

}  // namespace mrw

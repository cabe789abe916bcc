#pragma once
// Per-user protection of small secrets kept in settings files (in place of the system's per-user data
// protection): values are sealed with a random key held in a file that only the user can read.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace mrw {

// The text form of a sealed value begins with this.
extern const char* const sealedPrefix;
bool isSealedText(std::string_view text);

// Seals plain with the key in keyFile; the key is made (mode 0600) on first use.
Result<std::string> sealText(const std::string& keyFile, std::string_view plain);
// Why an existing key file cannot be used (not a regular file, not a key's size, unreadable); empty when
// it can, and when there is none yet.
std::string keyFileProblem(const std::string& keyFile);
// The plain text of a sealed value; an error when the key is missing or did not seal it.
Result<std::string> unsealText(const std::string& keyFile, std::string_view sealed);

}  // namespace mrw

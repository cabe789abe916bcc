#pragma once
// The guided tour's matching of typed commands and its typing rhythm.
#include <chrono>
#include <string>

namespace mrw {

// Whether a typed line names the expected command: a leading "mrw" is optional, the command word may be
// any of its short forms, the other words must be the same.
bool wizardMatch(const std::string& typed, const std::string& expected);
// The pause after a character typed out by the tour's voice.
std::chrono::milliseconds runeDelay(char32_t c);

}  // namespace mrw

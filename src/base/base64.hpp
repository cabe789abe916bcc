#pragma once
// Standard base64 (with padding), through libcrypto.
#include <string>
#include <string_view>

namespace mrw {

std::string base64Encode(std::string_view bytes);
// False for text that is not whole base64 blocks.
bool base64Decode(std::string_view text, std::string& out);

}  // namespace mrw

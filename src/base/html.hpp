#pragma once
// Text made safe for HTML element content and quoted attribute values.
#include <string>
#include <string_view>

namespace mrw {

// "&", "'", "<", ">" and the double quote become "&amp;", "&#39;", "&lt;", "&gt;" and "&#34;".
std::string htmlEscape(std::string_view text);

}  // namespace mrw

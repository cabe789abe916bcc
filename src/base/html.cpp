/*
 * Copies the text byte by byte, replacing markup characters; since these are ASCII, the bytes of
 * longer UTF-8 characters pass through unchanged.
 */
#include "base/html.hpp"

namespace mrw {

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '\'': out += "&#39;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&#34;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace mrw

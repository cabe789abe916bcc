/*
 * Turns file bytes into editor text and back: loadEditText splits off the byte-order mark, notes
 * the line end and keeps the original bytes, and editTextBytes puts mark and line ends back unless
 * the editor is clean.
 */
#include "gui/projects/edit_text.hpp"

#include "base/text.hpp"

namespace mrw {

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

// The style of the first line end; LF when there is none. When every line end is CR LF, the first is.
std::string firstEol(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') return "\n";
        if (s[i] == '\r') return i + 1 < s.size() && s[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return "\n";
}

}  // namespace

std::string toLF(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r') {
            out += s[i];
            continue;
        }
        // CR LF and a lone CR both give one LF: "a\r\nb\rc" becomes "a\nb\nc".
        out += '\n';
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
    return out;
}

editText loadEditText(std::string bytes) {
    editText t;
    t.Bytes = std::move(bytes);
    std::string_view body = t.Bytes;
    if (body.starts_with(bom)) {
        t.Bom = true;
        body.remove_prefix(bom.size());
    }
    // A NUL is valid UTF-8, so it needs its own test.
    t.ReadOnly = body.find('\0') != std::string_view::npos || !validUtf8(body);
    t.Eol = firstEol(body);
    t.Text = toLF(body);
    return t;
}

std::string editTextBytes(const editText& t, std::string_view editorText, bool clean) {
    if (clean) return t.Bytes;
    std::string out;
    out.reserve(editorText.size() + editorText.size() / 16 + bom.size());
    if (t.Bom) out += bom;
    for (char c : editorText) {
        // Mixed line ends become uniform in an edited file: one that begins with CR LF is saved
        // with CR LF throughout.
        if (c == '\n') out += t.Eol;
        else out += c;
    }
    return out;
}

}  // namespace mrw

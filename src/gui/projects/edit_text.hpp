#pragma once
// The bytes behind an editor: the source, statement and sample editors show decoded text with LF line
// ends, while the file keeps its own bytes. A clean editor saves the loaded bytes unchanged; an edited
// one saves its text with the file's line ends and byte-order mark.
#include <string>
#include <string_view>

namespace mrw {

struct editText {
    std::string Bytes;   // as loaded
    std::string Text;    // what the editor shows: no byte-order mark, every line end a LF
    std::string Eol = "\n";  // the line end a save writes: "\n", "\r\n" or "\r"
    bool Bom = false;    // the bytes began with the UTF-8 byte-order mark
    bool ReadOnly = false;  // not valid UTF-8, or holds a NUL byte: shown, never saved
};

editText loadEditText(std::string bytes);
// The bytes a save writes for the editor's text; clean means the text is what was loaded.
std::string editTextBytes(const editText& t, std::string_view editorText, bool clean);
// CR LF pairs and lone CRs as LF.
std::string toLF(std::string_view s);

}  // namespace mrw

#pragma once
// The plain editors of the source, statement and sample pages over the bytes of their files.
#include <QString>
#include <functional>
#include <string>

#include "gui/projects/edit_text.hpp"

class QPlainTextEdit;

namespace mrw {

// A plain editor without line wrapping; monospace when asked.
QPlainTextEdit* newPlainEditor(bool mono);
// Ctrl+S in the editor (and its children) runs save.
void bindSaveKey(QPlainTextEdit* editor, std::function<void()> save);
// Shows the loaded text and returns it as the editor holds it, the baseline of the clean check.
QString showEditText(QPlainTextEdit* editor, const editText& t);
// The editor holds exactly the baseline; a length check first keeps a keystroke in a big file cheap.
bool editorHolds(const QPlainTextEdit* editor, const QString& shown);
// The bytes a save of the editor writes: the loaded bytes while it holds the baseline.
std::string editorBytes(const QPlainTextEdit* editor, const editText& t, const QString& shown);

}  // namespace mrw

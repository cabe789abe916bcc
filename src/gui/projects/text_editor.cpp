/*
 * Builds plain editors and compares their content with the text first shown, so that a save can
 * tell an untouched file from an edited one. showEditText has to run first: the string it returns
 * is what editorHolds and editorBytes later take as shown.
 */
#include "gui/projects/text_editor.hpp"

#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextDocument>

#include "gui/kit/theme.hpp"

namespace mrw {

QPlainTextEdit* newPlainEditor(bool mono) {
    auto* e = new QPlainTextEdit;
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (mono) e->setFont(monoFont());
    return e;
}

void bindSaveKey(QPlainTextEdit* editor, std::function<void()> save) {
    auto* s = new QShortcut(QKeySequence::Save, editor);
    s->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(s, &QShortcut::activated, editor, [save = std::move(save)] {
        if (save) save();
    });
}

QString showEditText(QPlainTextEdit* editor, const editText& t) {
    editor->setPlainText(QString::fromUtf8(t.Text.data(), qsizetype(t.Text.size())));
    return editor->toPlainText();
}

bool editorHolds(const QPlainTextEdit* editor, const QString& shown) {
    // The document counts one paragraph end beyond its text.
    if (editor->document()->characterCount() - 1 != shown.size()) return false;
    return editor->toPlainText() == shown;
}

std::string editorBytes(const QPlainTextEdit* editor, const editText& t, const QString& shown) {
    QString now = editor->toPlainText();
    // Unedited text gives back the loaded bytes as they were, since the editor itself does not
    // keep details such as CRLF line ends.
    if (now == shown) return t.Bytes;
    QByteArray u = now.toUtf8();
    return editTextBytes(t, std::string_view(u.constData(), size_t(u.size())), false);
}

}  // namespace mrw

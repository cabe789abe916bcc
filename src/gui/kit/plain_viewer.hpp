#pragma once
// The read-only plain-text viewer for long texts.
#include <QPlainTextEdit>
#include <cstddef>
#include <string>

namespace mrw {

// Texts longer than this are cut, on a character boundary, before a viewer shows them.
inline constexpr size_t viewerTextCap = size_t{4} << 20;
// A read-only, selectable plain-text view for texts of any size: judge details, outputs, logs.
class plainViewer : public QPlainTextEdit {
public:
    explicit plainViewer(bool mono = false);
    // Shows the text cut to cap bytes, the cut marked.
    void setText(const std::string& text, size_t cap = viewerTextCap);
    std::string text() const;
    QSize sizeHint() const override;
};
plainViewer* newPlainViewer(bool mono = false);

}  // namespace mrw

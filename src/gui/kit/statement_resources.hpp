#pragma once
// What a rendered statement may take from outside its own text. Statements come from elsewhere (a
// project folder, a contest, a cloned remote problem), so their images are read only from the
// statement's own folder: regular files below a size cap, opened without following a link out of the
// folder and without waiting, decoded below a pixel cap, from a short list of formats. Any other image
// (http://, file:// outside the folder, a FIFO, a device, a file too large) is a small placeholder. A
// statement past a size cap is not typeset at all.
#include <QImage>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <string>

class QTextDocument;
class QTextEdit;
class QUrl;

namespace mrw {

constexpr size_t statementTextCap = size_t{4} << 20;    // bytes of Markdown typeset in the window
constexpr size_t statementImageCap = size_t{8} << 20;   // bytes of one image file
constexpr size_t statementImagesCap = size_t{32} << 20;  // bytes of all images of one statement
constexpr long long statementImagePixels = 4096LL * 4096LL;

// The folder whose files the view's statements may show as images; empty (the default): none.
void setStatementFolder(QTextEdit* view, const std::string& folder);
std::string statementFolder(const QTextEdit* view);
// Makes the document ask the folder's rule for every resource (images, style sheets) it wants.
void applyStatementResources(QTextDocument* doc, const std::string& folder);
// What the document's rule gives for a resource it asks its widget for: an image for an image (the
// placeholder without a rule), an empty text for anything else.
QVariant statementResource(QTextDocument* doc, int type, const QUrl& name);
// Puts the rule's image of every image name in the document into its resources, so that no lookup of
// the document's own (which would read the file) is ever needed, whatever its widget.
void preloadStatementImages(QTextDocument* doc);
// The image shown instead of one that may not or cannot be shown.
const QImage& statementImagePlaceholder();
// The image the rule gives a name (as the document asks for it) in that folder.
QImage statementImage(const std::string& folder, const QUrl& name);

// The note for a statement past statementTextCap, with its size.
std::string statementTooLargeText(size_t bytes);
// A statement past the cap: the view shows the note instead, and true comes back.
bool showIfTooLarge(QTextEdit* view, size_t bytes);

}  // namespace mrw

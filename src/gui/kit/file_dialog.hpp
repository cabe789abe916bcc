#pragma once
// The large file and folder choosers, behind one small interface: the toolkit's dialog on screen, or
// an answerer that tests install to choose like a user would.
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"

class QFileDialog;
class QWidget;

namespace mrw {

enum class chooserKind { openFile, saveFile, openFolder };

// What a chooser asks; an answerer gets it and returns the chosen path, or empty for a cancel.
struct chooserRequest {
    chooserKind Kind = chooserKind::openFile;
    std::string StartDir;
    std::string FileName;       // proposed name of a saved file
    QStringList Extensions;     // ".zip", ".json": files shown and accepted
};
using chooserAnswerer = std::function<std::string(const chooserRequest&)>;
// Installs the answerer used instead of the toolkit's dialog; an empty one restores the dialog.
void answerChoosers(chooserAnswerer a);

// The callback gets the chosen path (a readable file, a file to write, or a folder), an empty path
// when the user cancelled, or an error.
using chooserCallback = std::function<void(Result<std::string>)>;

class largeChooser {
public:
    largeChooser(chooserKind kind, chooserCallback cb, QWidget* parent);
    void setExtensions(const QStringList& exts);
    void setStartDir(const std::string& dir);
    void setFileName(const std::string& name);
    // Opens the dialog (780 by 560) without waiting; the callback runs on the GUI thread afterwards.
    void show();
    chooserRequest request() const { return req; }

private:
    chooserRequest req;
    chooserCallback callback;
    QPointer<QWidget> parent;
};

std::shared_ptr<largeChooser> newLargeFileOpen(chooserCallback cb, QWidget* parent);
std::shared_ptr<largeChooser> newLargeFileSave(chooserCallback cb, QWidget* parent);
std::shared_ptr<largeChooser> newLargeFolderOpen(chooserCallback cb, QWidget* parent);

}  // namespace mrw

#include "gui/kit/file_dialog.hpp"

#include <unistd.h>

#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QListView>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cerrno>

#include "base/files.hpp"
#include "base/text.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

chooserAnswerer& answerer() {
    static chooserAnswerer a;
    return a;
}

// The chosen path checked for its purpose.
Result<std::string> settle(chooserKind kind, const std::string& path) {
    if (path.empty()) return std::string();
    if (kind == chooserKind::openFile && access(path.c_str(), R_OK) != 0) return failErrno("open", path, errno);
    if (kind == chooserKind::openFolder && !dirExists(path)) return failErrno("open", path, ENOTDIR);
    return path;
}

// Icons and type names from the name alone. The toolkit's own provider asks the MIME database, which
// reads a file's first bytes when its name says too little: on the GUI thread, where a /proc entry
// that looks regular (/proc/kmsg) blocks the window for good.
class nameOnlyIcons : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) return QFileIconProvider::type(info);
        QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
};

// The detail view's size, type and date columns fit what they show and the name takes the rest, and
// the places list is as wide as its names: at the toolkit's fixed widths every size, type, date and
// place is cut short.
void fitColumns(QFileDialog& d) {
    if (auto* view = d.findChild<QTreeView*>("treeView")) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    auto* places = d.findChild<QListView*>("sidebar");
    auto* split = d.findChild<QSplitter*>("splitter");
    if (places && split && split->count() == 2) {
        int w = std::min(240, places->sizeHintForColumn(0) + 2 * places->frameWidth() + 12);
        split->setSizes({w, std::max(0, d.width() - w)});
    }
}

}  // namespace

void answerChoosers(chooserAnswerer a) { answerer() = std::move(a); }

largeChooser::largeChooser(chooserKind kind, chooserCallback cb, QWidget* p) : callback(std::move(cb)), parent(p) {
    req.Kind = kind;
}

void largeChooser::setExtensions(const QStringList& exts) { req.Extensions = exts; }
void largeChooser::setStartDir(const std::string& dir) { req.StartDir = dir; }
void largeChooser::setFileName(const std::string& name) { req.FileName = name; }

void largeChooser::show() {
    chooserCallback cb = callback;
    chooserRequest r = req;
    if (answerer()) {
        // Answered later, as a dialog would be, so callers never see their callback run inside show.
        chooserAnswerer a = answerer();
        QTimer::singleShot(0, [a, r, cb] {
            if (cb) cb(settle(r.Kind, a(r)));
        });
        return;
    }
    auto* d = new QFileDialog(parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->resize(780, 560);
    d->setOption(QFileDialog::DontUseNativeDialog);
    // Shared by every chooser and never freed: the dialog does not own its provider.
    static QFileIconProvider* icons = new nameOnlyIcons;
    d->setIconProvider(icons);
    fitColumns(*d);
    switch (r.Kind) {
        case chooserKind::openFile: d->setFileMode(QFileDialog::ExistingFile); break;
        case chooserKind::saveFile:
            d->setFileMode(QFileDialog::AnyFile);
            d->setAcceptMode(QFileDialog::AcceptSave);
            break;
        case chooserKind::openFolder:
            d->setFileMode(QFileDialog::Directory);
            d->setOption(QFileDialog::ShowDirsOnly);
            break;
    }
    if (!r.Extensions.isEmpty()) {
        QStringList globs;
        for (const QString& e : r.Extensions) globs << "*" + e;
        d->setNameFilter(globs.join(' '));
    }
    if (!r.StartDir.empty()) d->setDirectory(qstr(r.StartDir));
    if (!r.FileName.empty()) d->selectFile(qstr(r.FileName));
    QObject::connect(d, &QFileDialog::finished, d, [d, r, cb](int result) {
        std::string path;
        if (result == QDialog::Accepted && !d->selectedFiles().isEmpty())
            path = d->selectedFiles().first().toStdString();
        if (cb) cb(settle(r.Kind, path));
    });
    d->open();
}

std::shared_ptr<largeChooser> newLargeFileOpen(chooserCallback cb, QWidget* parent) {
    return std::make_shared<largeChooser>(chooserKind::openFile, std::move(cb), parent);
}
std::shared_ptr<largeChooser> newLargeFileSave(chooserCallback cb, QWidget* parent) {
    return std::make_shared<largeChooser>(chooserKind::saveFile, std::move(cb), parent);
}
std::shared_ptr<largeChooser> newLargeFolderOpen(chooserCallback cb, QWidget* parent) {
    return std::make_shared<largeChooser>(chooserKind::openFolder, std::move(cb), parent);
}

}  // namespace mrw

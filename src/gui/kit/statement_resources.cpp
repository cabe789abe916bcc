/*
 * Answers the image requests of a statement's document from the statement's folder or a data:
 * address, and with a placeholder when neither yields a picture. applyStatementResources hangs a
 * provider on the document, and the provider sends each name through imageFor, which looks in its
 * cache, checks the location, reads within a byte budget and decodes within format and pixel
 * limits. Cache and budget live in one shared statementReads, so applying again starts both
 * afresh. preloadStatementImages uses that same provider, so it has to run after it is set and
 * after the text is in the document.
 */
#include "gui/kit/statement_resources.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <QVariant>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "platform/beneath.hpp"

namespace mrw {

namespace {

constexpr const char* folderProperty = "mrwStatementFolder";

// The name relative to folder when it names a file inside it (by a relative path, an absolute one or
// a file: address), else nullopt. Links are left to the read, which refuses one that leads out.
std::optional<std::string> insideName(const std::string& folder, const QUrl& url) {
    if (folder.empty() || !url.isValid()) return std::nullopt;
    QString scheme = url.scheme().toLower();
    if (!scheme.isEmpty() && scheme != "file") return std::nullopt;
    // Another host would mean a file on another machine; an empty one and localhost both mean this
    // one.
    if (!url.host().isEmpty() && url.host() != "localhost") return std::nullopt;
    std::string path = url.path(QUrl::FullyDecoded).toStdString();
    // A %00 in the address decodes to a NUL, which would cut the name short in a C string call.
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    if (!isAbsPath(path)) {
        std::string rel = cleanPath(path);
        // The slash in the prefix test matters: "../x" is refused, but a file in the folder named
        // "..x" is still inside.
        if (rel == "." || rel == ".." || startsWith(rel, "../")) return std::nullopt;
        return rel;
    }
    std::string abs = cleanPath(path);
    // The empty second entry stands for the resolved folder, so realpath runs only when the
    // folder's own spelling did not match.
    for (std::string base : {cleanPath(folder), std::string()}) {
        if (base.empty()) {
            // The folder as the system names it, for a statement that spells its links out.
            char* real = realpath(folder.c_str(), nullptr);
            if (!real) break;
            base = real;
            std::free(real);
        }
        // The added slash keeps /a/bc from counting as inside /a/b. A base of "/" is refused, as
        // it would take in the whole file system.
        if (base != "/" && startsWith(abs, base + "/")) return abs.substr(base.size() + 1);
    }
    return std::nullopt;
}

// The bytes of a data: address, which the statement itself carries.
std::optional<QByteArray> dataBytes(const QUrl& url) {
    if (url.scheme().toLower() != "data") return std::nullopt;
    // Five characters are the length of "data:"; what is left is the header, a comma and the body.
    QByteArray all = url.toString(QUrl::FullyEncoded).toLatin1().mid(5);
    qsizetype comma = all.indexOf(',');
    if (comma < 0) return std::nullopt;
    QByteArray head = all.left(comma), body = QByteArray::fromPercentEncoding(all.mid(comma + 1));
    // The percent signs were decoded first, so a %2B or %3D in the body is a plain + or = by now.
    if (head.endsWith(";base64")) body = QByteArray::fromBase64(body);
    return body;
}

// Decodes a picture of an allowed format (no SVG: it may name other files) within the pixel cap.
QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    static const QList<QByteArray> allowed = {"png", "jpeg", "jpg", "gif", "bmp", "webp"};
    if (!allowed.contains(format)) return {};
    QSize size = reader.size();
    // The size comes from the reader before any pixels are decoded, and the product is taken in 64
    // bits so large sides cannot overflow. A picture whose size the reader cannot tell is refused
    // too.
    if (!size.isValid() || qint64(size.width()) * size.height() > statementImagePixels) return {};
    return reader.read();
}

// What one rendering of a statement has read so far: each name once, all of them within the cap.
struct statementReads {
    std::string folder;
    std::map<QString, QImage> images;
    // Counts the bytes of files only; data: addresses are not added.
    size_t bytes = 0;
};

QImage imageFor(statementReads& reads, const QUrl& name) {
    QString key = name.toString();
    if (auto it = reads.images.find(key); it != reads.images.end()) return it->second;
    QImage image;
    std::optional<QByteArray> bytes = dataBytes(name);
    if (!bytes) {
        if (auto rel = insideName(reads.folder, name)) {
            // The test keeps the unsigned subtraction from wrapping round. With 30 MiB already
            // read, 2 MiB are left, and that replaces the 8 MiB limit for the next file.
            size_t left = statementImagesCap > reads.bytes ? statementImagesCap - reads.bytes : 0;
            if (auto r = platform::readFileBeneath(reads.folder, *rel, std::min(left, statementImageCap))) {
                reads.bytes += r->size();
                bytes = QByteArray(r->data(), qsizetype(r->size()));
            }
        }
    }
    if (bytes) image = decode(*bytes);
    if (image.isNull()) image = statementImagePlaceholder();
    // Failures are kept as well, so a name that gave the placeholder is not read again for each
    // repeat.
    reads.images.emplace(key, image);
    return image;
}

}  // namespace

void setStatementFolder(QTextEdit* view, const std::string& folder) {
    if (view) view->setProperty(folderProperty, QString::fromStdString(folder));
}

std::string statementFolder(const QTextEdit* view) {
    return view ? view->property(folderProperty).toString().toStdString() : std::string();
}

void applyStatementResources(QTextDocument* doc, const std::string& folder) {
    if (!doc) return;
    // Shared, because copies of the provider must see one cache and one budget; it lives as long
    // as a provider holds it.
    auto reads = std::make_shared<statementReads>();
    reads->folder = folder;
    // Every answer is valid, so the document never falls back to reading a name itself.
    doc->setResourceProvider([reads](const QUrl& name) { return QVariant(imageFor(*reads, name)); });
}

QVariant statementResource(QTextDocument* doc, int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource) return QVariant(QString(""));
    if (doc && doc->resourceProvider()) return doc->resourceProvider()(name);
    return QVariant(statementImagePlaceholder());
}

void preloadStatementImages(QTextDocument* doc) {
    if (!doc) return;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            // An image sits in the text as a fragment whose character format carries its name.
            QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            QUrl name(f.toImageFormat().name());
            doc->addResource(QTextDocument::ImageResource, name, statementResource(doc, QTextDocument::ImageResource, name));
        }
}

const QImage& statementImagePlaceholder() {
    static const QImage image = [] {
        QImage img(24, 18, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(128, 128, 128, 48));
        QPainter p(&img);
        p.setPen(QColor(128, 128, 128, 160));
        p.drawRect(0, 0, img.width() - 1, img.height() - 1);
        // The three strokes join (4,13), (9,7), (13,11) and (19,5) into a mountain line inside the
        // frame.
        p.drawLine(4, img.height() - 5, 9, 7);
        p.drawLine(9, 7, 13, 11);
        p.drawLine(13, 11, 19, 5);
        return img;
    }();
    return image;
}

QImage statementImage(const std::string& folder, const QUrl& name) {
    // These reads belong to this one call, so neither cache nor budget is shared with a document.
    statementReads reads;
    reads.folder = folder;
    return imageFor(reads, name);
}

std::string statementTooLargeText(size_t bytes) {
    return sfmt(tr("题面过大（%s），不在窗口中排版。"), humanSize(static_cast<long long>(bytes)));
}

bool showIfTooLarge(QTextEdit* view, size_t bytes) {
    if (!view || bytes <= statementTextCap) return false;
    QTextDocument* doc = view->document();
    // An empty folder replaces the earlier statement's provider, and with it that statement's
    // folder and cached images.
    applyStatementResources(doc, std::string());
    doc->setPlainText(QString::fromStdString(statementTooLargeText(bytes)));
    view->viewport()->update();
    return true;
}

}  // namespace mrw

/*
 * Shows one modal card at a time over the main window's content and hands the keyboard to it.
 * showSheet takes a blurred picture of the content, builds the card with its buttons, disables the
 * content and puts its own key handler in front of the previous one; closeSheet undoes these
 * steps. The state they share lives in guiApp: the open overlay, the covered widget, the key
 * handler and the function that restores it. Confirming and dismissing both close the sheet before
 * running the caller's action.
 */
#include "gui/kit/sheet.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "base/i18n.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

sheetLayout newSheetLayout(const sheetOptions& o) {
    // A size or ratio of zero or less counts as not set and takes the default beside it.
    return {o.WidthRatio > 0 ? o.WidthRatio : 0.62, o.MinWidth > 0 ? o.MinWidth : 600.f,
            o.MaxWidth > 0 ? o.MaxWidth : 1000.f,   o.HeightRatio > 0 ? o.HeightRatio : 0.82,
            o.MinHeight > 0 ? o.MinHeight : 560.f,  o.MaxHeight > 0 ? o.MaxHeight : 900.f};
}

QRect placeSheetCard(const sheetLayout& l, QSize area) {
    double W = area.width(), H = area.height();
    // The minimum is applied first, then the maximum, then the area, so the card never exceeds the
    // area. By the defaults a 1200 by 800 area gives 744 by 656 at (228, 72), while an area 500
    // wide is below the minimum of 600 and the card fills its width.
    double w = std::min(W, std::min<double>(l.maxWidth, std::max<double>(l.minWidth, W * l.widthRatio)));
    double h = std::min(H, std::min<double>(l.maxHeight, std::max<double>(l.minHeight, H * l.heightRatio)));
    int iw = int(w), ih = int(h);
    return QRect((area.width() - iw) / 2, (area.height() - ih) / 2, iw, ih);
}

QSize sheetMinimumSize(const sheetLayout& l) { return QSize(int(l.minWidth), int(l.minHeight)); }

sheetOptions formSheetOptions() {
    sheetOptions o;
    // Lets Return in a one-line entry confirm. With the sizes below, a 1200 by 800 area asks for
    // 552 by 304, and the minimum width raises that to 560 by 304.
    o.ReturnConfirms = true;
    o.WidthRatio = 0.46;
    o.HeightRatio = 0.38;
    o.MinWidth = 560;
    o.MaxWidth = 760;
    o.MinHeight = 260;
    o.MaxHeight = 620;
    return o;
}

sheetOptions wideSheetOptions() { return {}; }

sheetOptions settingsSheetOptions() {
    sheetOptions o;
    o.HeightRatio = 0.9;
    return o;
}

sheetOptions batchProgressSheetOptions() {
    sheetOptions o;
    o.HeightRatio = 0.7;
    // Leaves the dismiss button and the Esc hint out of the footer.
    o.HideDismiss = true;
    return o;
}

namespace {

// One pass of a box blur along rows or columns, over premultiplied pixels.
void boxPass(QImage& img, int r, bool horizontal) {
    const int w = img.width(), h = img.height();
    // A line is a row or a column depending on the direction, so the code below works for both.
    const int lines = horizontal ? h : w, len = horizontal ? w : h;
    std::vector<QRgb> line(static_cast<size_t>(len));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& {
            int x = horizontal ? i : l, y = horizontal ? l : i;
            return reinterpret_cast<QRgb*>(img.scanLine(y))[x];
        };
        // The sums must read the original pixels, yet at(i) is overwritten as the window moves on,
        // hence the copy.
        for (int i = 0; i < len; ++i) line[size_t(i)] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Positions beyond the ends repeat the edge pixel, so the window always holds 2r + 1
            // samples and n is the right divisor at the borders too.
            QRgb c = line[size_t(std::clamp(i, 0, len - 1))];
            sum[0] += sign * qAlpha(c);
            sum[1] += sign * qRed(c);
            sum[2] += sign * qGreen(c);
            sum[3] += sign * qBlue(c);
        };
        for (int i = -r; i <= r; ++i) add(i, 1);
        const int n = 2 * r + 1;
        // A running sum makes the cost independent of the radius. With r 1 and values 0, 30, 60
        // the sums are 30, 90 and 150, so the results are 10, 30 and 50.
        for (int i = 0; i < len; ++i) {
            at(i) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
            add(i + r + 1, 1);
            add(i - r, -1);
        }
    }
}

// A soft copy for the sheet's backdrop: blurred small, then scaled back up.
QPixmap blurredCopy(const QPixmap& src, qreal radius) {
    if (src.isNull()) return src;
    const int factor = 4;
    // boxPass reads pixels as 32-bit QRgb, and premultiplied values can be averaged without
    // transparent pixels tinting their neighbours.
    QImage img = src.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At least one pixel each way, since a picture narrower than the factor would otherwise shrink
    // to nothing.
    QImage small = img.scaled(std::max(1, img.width() / factor), std::max(1, img.height() / factor),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Converts the radius to pixels of the small image and halves it for the repeated passes: 16
    // at pixel ratio 2 gives 16 * 2 / 4 / 2 = 4.
    int r = std::max(1, int(radius * src.devicePixelRatio() / factor / 2));
    // Repeated box blurs come close to a Gaussian one, without the square look of a single pass.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(small, r, true);
        boxPass(small, r, false);
    }
    QPixmap pm = QPixmap::fromImage(small.scaled(img.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pm.setDevicePixelRatio(src.devicePixelRatio());
    return pm;
}

// The three layers over the window's content: the blurred copy, the shade and the card.
class sheetOverlay : public QWidget {
public:
    sheetOverlay(QWidget* window, QWidget* b, sheetLayout l, QPixmap copy)
        : QWidget(window), base(b), lay(l), blurred(std::move(copy)) {
        setObjectName("mrwSheet");
        setAttribute(Qt::WA_NoMousePropagation);
        // The overlay is not inside the base's layout, so it learns of the base's moves and
        // resizes by watching it.
        base->installEventFilter(this);
    }
    QPointer<QWidget> base;
    sheetLayout lay;
    QPixmap blurred;
    QFrame* card = nullptr;
    QScrollArea* body = nullptr;
    sheetOptions options;

    void place() {
        if (base) setGeometry(base->geometry());
        // Done here as well as in resizeEvent, because setting an unchanged size sends no resize
        // event and the card would stay unplaced.
        if (card) card->setGeometry(placeSheetCard(lay, size()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The picture is taken once at opening, so after a resize it is stretched to the new size.
        if (!blurred.isNull()) p.drawPixmap(rect(), blurred);
        else p.fillRect(rect(), themeColor("background"));
        p.fillRect(rect(), themeColor("shadow"));
    }
    void resizeEvent(QResizeEvent*) override {
        if (card) card->setGeometry(placeSheetCard(lay, size()));
    }
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (obj == base && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) place();
        // Only observes; the base must still handle its own resize and move.
        return false;
    }
    // The base under the sheet takes no clicks while it is covered.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
};

struct sheetActions {
    std::function<void()> confirm, dismiss;
};

}  // namespace

void closeSheet(guiApp& g) {
    if (!g.sheet || !g.win) return;
    QPointer<QWidget> overlay = g.sheet;
    QPointer<QWidget> base = g.sheetBase;
    // The shared pointers are cleared before anything else runs, so code reached from here finds
    // no open sheet and a second call returns at once.
    g.sheet = nullptr;
    g.sheetBase = nullptr;
    if (base) base->setEnabled(true);
    overlay->hide();
    // Deleted once the action that closed it has returned, so the action can still read its entries.
    overlay->deleteLater();
    // Moved out before the call, so the stored function is already empty when it runs.
    auto restore = std::move(g.sheetRestore);
    g.sheetRestore = nullptr;
    if (restore) restore();
}

void showSheet(guiApp& g, sheetOptions o) {
    if (!g.win) return;
    // Closing the old sheet first puts back the key handler it had replaced; otherwise that
    // sheet's handler would be kept below as the one to return to. The old sheet's OnDismiss is
    // not called.
    if (g.sheet) closeSheet(g);
    QWidget* base = g.win->centralWidget();
    if (!base || !o.Content) return;
    if (o.Confirm.empty()) o.Confirm = tr("保存");
    if (o.Dismiss.empty()) o.Dismiss = tr("取消");

    // Drawn over the window colour first: unpainted areas of the content are transparent.
    qreal dpr = base->devicePixelRatioF();
    // Sized in device pixels and then given the ratio, so the picture stays sharp on scaled
    // screens and render still works in logical coordinates.
    QPixmap grabbed(base->size() * dpr);
    grabbed.setDevicePixelRatio(dpr);
    grabbed.fill(themeColor("background"));
    base->render(&grabbed, QPoint(), QRegion(), QWidget::DrawChildren);
    QPixmap copy = blurredCopy(grabbed, themeSize("modalBlur"));
    auto* overlay = new sheetOverlay(g.win, base, newSheetLayout(o), copy);
    // Kept with the default button texts filled in, so takeOpenSheet can hand the whole sheet
    // back.
    overlay->options = o;

    auto* card = new QFrame(overlay);
    card->setObjectName("sheetCard");
    card->setAttribute(Qt::WA_StyledBackground);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 6);
    shadow->setColor(themeColor("shadow"));
    card->setGraphicsEffect(shadow);
    overlay->card = card;

    QLabel* title = strong(o.Title);
    title->setObjectName("sheetTitle");
    title->setFont(themeFont(themeSize("subHeadingText"), true));
    title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QVBoxLayout* cardColumn = column(card, 0, {inset(8, 6, 8, 6, title), separatorLine()});

    auto* bodyContent = new QWidget;
    QVBoxLayout* bodyColumn = column(bodyContent, styleSpacing, {o.Content});
    bodyColumn->setContentsMargins(8, 4, 8, 4);
    // Content that does not grow sits at the top; content that grows takes the height.
    if (!(o.Content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) bodyColumn->addStretch(1);
    o.Content->show();
    QScrollArea* body = vScroll(bodyContent);
    // The scroll area around the fields is no stop of its own for Tab.
    body->setFocusPolicy(Qt::NoFocus);
    overlay->body = body;
    addItems(cardColumn, {{body, 1}, separatorLine()});
    QLabel* keyHint = caption(o.HideDismiss ? "" : tr("Esc 取消"));
    keyHint->setObjectName("sheetHint");
    auto* footer = new QWidget;
    QHBoxLayout* buttons = row(footer, 8, {keyHint, stretch()});

    // Shared by the buttons and the key handler, so a key and a click do the same thing. The
    // actions hold guiApp by pointer, so it must outlive the sheet.
    auto acts = std::make_shared<sheetActions>();
    guiApp* gp = &g;
    std::function<void()> onDismiss = o.OnDismiss, onConfirm = o.OnConfirm;
    acts->dismiss = [gp, onDismiss] {
        // Closing comes first so that the callback may open another sheet without having it closed
        // again.
        closeSheet(*gp);
        if (onDismiss) onDismiss();
    };
    acts->confirm = [gp, onConfirm] {
        closeSheet(*gp);
        if (onConfirm) onConfirm();
    };
    if (!o.HideDismiss) {
        QPushButton* dismiss = actionButton(o.Dismiss, "", importance::medium, [acts] { acts->dismiss(); });
        dismiss->setObjectName("sheetDismiss");
        buttons->addWidget(dismiss);
    }
    QPushButton* confirm = actionButton(o.Confirm, "confirm", importance::medium, [acts] { acts->confirm(); });
    confirm->setObjectName("sheetConfirm");
    buttons->addWidget(confirm);
    cardColumn->addWidget(inset(8, 4, 8, 4, footer));

    // Needs overlay->card to be set, as place also positions the card.
    overlay->place();
    overlay->show();
    overlay->raise();
    base->setEnabled(false);
    g.sheet = overlay;
    g.sheetBase = base;

    // Taken by value before it is replaced; the new handler passes other keys on to it, and
    // closing puts it back.
    keyHandler kept = g.onKey;
    QPointer<QWidget> content = o.Content;
    bool returnConfirms = o.ReturnConfirms;
    g.onKey = [acts, kept, content, returnConfirms](QKeyEvent* e) {
        if (e->key() == Qt::Key_Escape) {
            acts->dismiss();
            return true;
        }
        // Return in a one-line entry of a form confirms, as the confirm button does.
        if (returnConfirms && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && content &&
            (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            auto* entry = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            // While the completion list is open, Return belongs to the list and must not confirm
            // the form.
            bool completing = entry && entry->completer() && entry->completer()->popup() &&
                              entry->completer()->popup()->isVisible();
            // An editable combo box has a line edit as its child, and Return there is left to the
            // combo box. Entries outside the content do not confirm either.
            if (entry && !completing && !qobject_cast<QComboBox*>(entry->parentWidget()) &&
                content->isAncestorOf(entry)) {
                acts->confirm();
                return true;
            }
        }
        // Keys the sheet does not use go to the earlier handler, if there was one.
        return kept ? kept(e) : false;
    };
    g.sheetRestore = [gp, kept] {
        if (gp->win) gp->onKey = kept;
    };
    // Typing goes to the sheet's first entry; the covered base has lost its focus with its enabled state.
    // The card holds the focus only when there is no field, and is never a stop for Tab.
    card->setFocusPolicy(Qt::ClickFocus);
    QList<QWidget*> candidates = o.Content->findChildren<QWidget*>();
    // The content may itself be the only field, so it is tried before its children.
    candidates.prepend(o.Content);
    // isVisibleTo asks about visibility within the content, so a field hidden inside it is passed
    // over.
    for (QWidget* w : candidates)
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(o.Content)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    card->setFocus(Qt::OtherFocusReason);
}

std::optional<sheetOptions> takeOpenSheet(guiApp& g) {
    // The cast gives null both when no sheet is open and when the widget is of another type.
    auto* overlay = dynamic_cast<sheetOverlay*>(g.sheet.data());
    if (!overlay) return std::nullopt;
    sheetOptions o = overlay->options;
    if (o.Content) {
        // Out of the card before the card goes; the caller shows it again or owns it.
        o.Content->hide();
        // Without a parent the content is not deleted along with the overlay, which closeSheet
        // schedules for deletion.
        o.Content->setParent(nullptr);
    }
    // Neither OnConfirm nor OnDismiss runs here; the caller finds both in the returned options.
    closeSheet(g);
    return o;
}

namespace {

// A sheet of the given sizes with the dialog's texts, content and confirm action.
void showSized(guiApp& g, sheetOptions o, sheetDialog d) {
    // What is not assigned here, such as the sizes and ReturnConfirms, stays as the options
    // brought it.
    o.Title = std::move(d.Title);
    o.Confirm = std::move(d.Confirm);
    o.Dismiss = std::move(d.Dismiss);
    o.Content = d.Content;
    o.OnConfirm = std::move(d.OnConfirm);
    showSheet(g, std::move(o));
}

}  // namespace

void showFormDialog(guiApp& g, sheetDialog d) { showSized(g, formSheetOptions(), std::move(d)); }

void showFormConfirm(guiApp& g, sheetDialogOf<void(bool)> d) {
    // The callback is called with true on confirm only; dismissing the form does not call it with
    // false.
    showFormDialog(g, {.Title = std::move(d.Title), .Confirm = std::move(d.Confirm), .Dismiss = std::move(d.Dismiss),
                       .Content = d.Content, .OnConfirm = [callback = std::move(d.OnConfirm)] {
                           if (callback) callback(true);
                       }});
}

void showWideDialog(guiApp& g, sheetDialog d) { showSized(g, wideSheetOptions(), std::move(d)); }

}  // namespace mrw

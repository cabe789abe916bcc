/*
 * Runs the user's shell on a pseudo-terminal, keeps its screen in libvterm and shows that screen
 * in a Qt widget. Shell output passes through state::feed into libvterm under the screen lock,
 * then the change handler queues a repaint, and paintEvent draws from a copied terminalScreen.
 * Special keys, pastes and mouse events go the other way: libvterm encodes them, takeAnswer
 * collects the bytes, and they reach the pty after the lock is released. Plain text is written to
 * the pty directly. run() stays in the call until the shell ends, while the widget drops its
 * handler and hangs up when it is destroyed.
 */
#include "gui/kit/terminal_widget.hpp"

#include <vterm.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/i18n.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "platform/process.hpp"
#include "platform/pty.hpp"
#include "platform/shell.hpp"

namespace mrw {

// Holds one event at most: while one waits unread, a new one is turned away with false and the
// older stays.
bool terminalConfigQueue::offer(const terminalConfigEvent& ev) {
    std::lock_guard lock(mu);
    if (slot) return false;
    slot = ev;
    cv.notify_all();
    return true;
}

std::optional<terminalConfigEvent> terminalConfigQueue::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu);
    // The predicate covers an event that was there before the wait, which returns at once, and
    // wake-ups without one. On a timeout the slot is still empty and so is the result.
    cv.wait_for(lock, timeout, [this] { return slot.has_value(); });
    std::optional<terminalConfigEvent> ev = slot;
    // Emptying the slot is what lets the next offer in.
    slot.reset();
    return ev;
}

QString terminalCell::text() const { return QString::fromUcs4(Chars.data(), Count); }

QString terminalScreen::rowText(int row) const {
    QString out;
    if (row < 0 || row >= Rows) return out;
    for (int col = 0; col < Cols; ++col) {
        const terminalCell& c = at(row, col);
        // The text of a wide character sits in its left cell, so the right half adds nothing: a
        // wide character followed by "a" fills three cells but gives two characters. A cell
        // without text gives a blank, which keeps later columns in place.
        if (c.Width == 0) continue;
        out += c.Count ? c.text() : QString(' ');
    }
    while (out.endsWith(' ')) out.chop(1);
    return out;
}

namespace {

terminalColor colorFrom(const VTermColor& c) {
    terminalColor t;
    // The default tests come first: libvterm marks a default colour by a flag beside its indexed
    // or rgb type, so it would also match one of the later branches.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c)) {
        t.Kind = terminalColor::defaultFg;
    } else if (VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        t.Kind = terminalColor::defaultBg;
    } else if (VTERM_COLOR_IS_INDEXED(&c)) {
        t.Kind = terminalColor::indexed;
        t.Index = c.indexed.idx;
    } else {
        t.Kind = terminalColor::rgb;
        t.R = c.rgb.red;
        t.G = c.rgb.green;
        t.B = c.rgb.blue;
    }
    return t;
}

}  // namespace

// What the session shares between the thread in run() and the callers of its other methods. mu
// guards the libvterm objects, the answer bytes, the properties, the size and onChange; listenMu
// guards the listeners alone. libvterm holds this object's address as its user pointer, so it must
// not move.
struct terminalSession::state {
    std::string dir;
    platform::ptySession pty;
    mutable std::mutex mu;  // the screen and what libvterm answers
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* vstate = nullptr;
    // Filled by output() during a libvterm call and emptied by takeAnswer() before the same lock
    // is released.
    std::string answer;
    bool cursorVisible = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int mouse = VTERM_PROP_MOUSE_NONE;
    bool reverse = false;
    int cols = 80, rows = 24;
    // Copied under mu and called after unlocking.
    std::function<void()> onChange;
    std::mutex listenMu;
    std::vector<std::shared_ptr<terminalConfigQueue>> listeners;
    std::atomic<bool> dark{false};

    ~state() {
        // Frees the screen and state objects too; they belong to the VTerm and are not freed on
        // their own.
        if (vt) vterm_free(vt);
    }

    // libvterm calls this from inside a call made under mu, so it must not take the lock again:
    // the mutex is not recursive.
    static void output(const char* bytes, size_t len, void* user) {
        static_cast<state*>(user)->answer.append(bytes, len);
    }
    static int setProp(VTermProp prop, VTermValue* val, void* user) {
        auto* st = static_cast<state*>(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: st->cursorVisible = val->boolean; break;
        case VTERM_PROP_CURSORSHAPE: st->cursorShape = val->number; break;
        case VTERM_PROP_MOUSE: st->mouse = val->number; break;
        case VTERM_PROP_REVERSE: st->reverse = val->boolean; break;
        default: break;
        }
        return 1;
    }

    // Called without mu held, so the two locks are not nested. An offer does not wait for a
    // reader, so a slow listener cannot hold up the shell.
    void emitConfig(int c, int r) {
        std::lock_guard lock(listenMu);
        for (auto& l : listeners) l->offer({c, r});
    }
    // Bytes libvterm produced for the program (answers to its queries, encoded keys); under mu.
    std::string takeAnswer() {
        std::string out;
        out.swap(answer);
        return out;
    }
    // Keys before the shell runs, and after it ended, go nowhere.
    void send(const std::string& bytes) {
        if (!bytes.empty()) (void)pty.write(bytes);
    }
    void feed(std::string_view bytes) {
        std::string ans;
        std::function<void()> fn;
        {
            std::lock_guard lock(mu);
            vterm_input_write(vt, bytes.data(), bytes.size());
            vterm_screen_flush_damage(screen);
            ans = takeAnswer();
            fn = onChange;
        }
        // Both steps wait until mu is released: a pty write may block until the program reads, and
        // a handler that calls back into the session, such as for screen(), would deadlock.
        send(ans);
        if (fn) fn();
    }
};

terminalSession::terminalSession(std::string startDir) : s(std::make_shared<state>()) {
    s->dir = std::move(startDir);
    // libvterm takes rows before columns, here and in vterm_set_size, the reverse of resize(cols,
    // rows).
    s->vt = vterm_new(s->rows, s->cols);
    vterm_set_utf8(s->vt, 1);
    vterm_output_set_callback(s->vt, &state::output, s.get());
    s->vstate = vterm_obtain_state(s->vt);
    s->screen = vterm_obtain_screen(s->vt);
    // Static because libvterm keeps the pointer rather than a copy of the table.
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &state::setProp,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(s->screen, &callbacks, s.get());
    // Lets a full-screen program draw on a second buffer and give the shell's screen back when it
    // leaves.
    vterm_screen_enable_altscreen(s->screen, 1);
    // Runs after the callbacks are set, so the cursor properties the reset reports reach setProp.
    // The screen needs a reset before its first use.
    vterm_screen_reset(s->screen, 1);
}

terminalSession::~terminalSession() { s->pty.hangup(); }

const std::string& terminalSession::startDir() const { return s->dir; }

// Blocks until the shell ends. An error comes back when the pty could not run it or when its exit
// status has an error text; otherwise the result is success.
Status terminalSession::run() {
    platform::ptySpec spec;
    spec.Program = platform::userShell();
    spec.Dir = s->dir;
    // Programs pick their colours for a light or dark background from COLORFGBG.
    spec.Env = {{"TERM", "xterm-256color"}, {"COLORFGBG", s->dark.load() ? "15;0" : "0;15"}};
    // The callbacks hold a bare pointer, so the session has to stay alive until this call returns.
    state* st = s.get();
    auto status = s->pty.run(
        spec,
        [st] {
            // The size is copied under mu and announced after unlocking, so listeners learn the
            // current size without a resize.
            int c, r;
            {
                std::lock_guard lock(st->mu);
                c = st->cols;
                r = st->rows;
            }
            st->emitConfig(c, r);
        },
        [st](std::string_view bytes) { st->feed(bytes); });
    if (!status) return std::unexpected(status.error());
    std::string how = platform::exitErrorText(*status);
    if (!how.empty()) return fail(how);
    return {};
}

// Goes straight to the pty without passing through libvterm, so the text must already be the bytes
// the program expects.
Status terminalSession::write(std::string_view text) { return s->pty.write(text); }

void terminalSession::close() { s->pty.hangup(); }

bool terminalSession::running() const { return s->pty.running(); }

void terminalSession::addConfigListener(std::shared_ptr<terminalConfigQueue> listener) {
    if (!listener) return;
    std::lock_guard lock(s->listenMu);
    s->listeners.push_back(std::move(listener));
}

// Copies the whole grid and cursor under one lock, so a caller sees a single moment of the screen
// and can take its time drawing it.
terminalScreen terminalSession::screen() const {
    std::lock_guard lock(s->mu);
    terminalScreen out;
    out.Cols = s->cols;
    out.Rows = s->rows;
    out.Cells.resize(size_t(out.Cols) * size_t(out.Rows));
    for (int row = 0; row < out.Rows; ++row)
        for (int col = 0; col < out.Cols; ++col) {
            VTermScreenCell vc{};
            terminalCell& c = out.Cells[size_t(row) * size_t(out.Cols) + size_t(col)];
            // A cell that libvterm does not give keeps its default values.
            if (!vterm_screen_get_cell(s->screen, VTermPos{row, col}, &vc)) continue;
            if (vc.chars[0] == uint32_t(-1)) {
                c.Width = 0;  // the right half of a wide character
            } else {
                // The character list ends at a zero or when it is full, so the bound is tested
                // before the read. An e with a separate combining accent gives a Count of 2 and a
                // Width of 1.
                while (c.Count < VTERM_MAX_CHARS_PER_CELL && vc.chars[c.Count]) {
                    c.Chars[c.Count] = char32_t(vc.chars[c.Count]);
                    ++c.Count;
                }
                c.Width = uint8_t(std::clamp<int>(vc.width, 1, 2));
            }
            c.Fg = colorFrom(vc.fg);
            c.Bg = colorFrom(vc.bg);
            c.Bold = vc.attrs.bold;
            c.Italic = vc.attrs.italic;
            c.Underline = vc.attrs.underline != VTERM_UNDERLINE_OFF;
            c.Reverse = vc.attrs.reverse;
            c.Strike = vc.attrs.strike;
        }
    VTermPos cursor{};
    vterm_state_get_cursorpos(s->vstate, &cursor);
    out.CursorRow = cursor.row;
    out.CursorCol = cursor.col;
    out.CursorVisible = s->cursorVisible;
    out.CursorShape = s->cursorShape;
    out.ReverseScreen = s->reverse;
    out.Mouse = s->mouse;
    return out;
}

std::vector<QString> terminalSession::lines() const {
    terminalScreen scr = screen();
    std::vector<QString> out;
    for (int row = 0; row < scr.Rows; ++row) out.push_back(scr.rowText(row));
    return out;
}

void terminalSession::resize(int cols, int rows) {
    // The limits keep a tiny or not yet laid out widget from asking for an empty grid: 0 by 0
    // becomes 2 by 1.
    cols = std::clamp(cols, 2, 1000);
    rows = std::clamp(rows, 1, 1000);
    std::string ans;
    std::function<void()> fn;
    {
        std::lock_guard lock(s->mu);
        // An unchanged size ends here, so neither the program nor the listeners hear of a resize
        // that was none.
        if (cols == s->cols && rows == s->rows) return;
        s->cols = cols;
        s->rows = rows;
        vterm_set_size(s->vt, rows, cols);
        vterm_screen_flush_damage(s->screen);
        ans = s->takeAnswer();
        fn = s->onChange;
    }
    // The grid was resized first, so what the program redraws for the new size lands on a grid of
    // that size.
    s->pty.resize(cols, rows);
    s->send(ans);
    // Before the shell runs nothing is announced here; run() has its own callback for the size.
    if (s->pty.running()) s->emitConfig(cols, rows);
    if (fn) fn();
}

int terminalSession::cols() const {
    std::lock_guard lock(s->mu);
    return s->cols;
}

int terminalSession::rows() const {
    std::lock_guard lock(s->mu);
    return s->rows;
}

int terminalSession::mouseMode() const {
    std::lock_guard lock(s->mu);
    return s->mouse;
}

void terminalSession::key(int vtermKey, int mods) {
    std::string ans;
    {
        std::lock_guard lock(s->mu);
        // The bytes depend on modes the program has set, which libvterm knows: Up is ESC [ A
        // normally and ESC O A with application cursor keys.
        vterm_keyboard_key(s->vt, VTermKey(vtermKey), VTermModifier(mods));
        ans = s->takeAnswer();
    }
    s->send(ans);
}

void terminalSession::paste(const QString& text) {
    // Pasted line ends arrive as Enter keys do.
    QString body = text;
    // The pair is replaced first, otherwise "a\r\nb" would turn into two Enters. "a\r\nb\nc"
    // becomes "a\rb\rc".
    body.replace("\r\n", "\r").replace('\n', '\r');
    std::string ans;
    {
        std::lock_guard lock(s->mu);
        // libvterm writes the paste markers only if the program asked for bracketed paste;
        // otherwise both answers add nothing. Markers and text go out in one write, so no key can
        // fall between them.
        vterm_keyboard_start_paste(s->vt);
        ans = s->takeAnswer();
        ans += body.toStdString();
        vterm_keyboard_end_paste(s->vt);
        ans += s->takeAnswer();
    }
    s->send(ans);
}

void terminalSession::mouseMove(int row, int col, int mods) {
    std::string ans;
    {
        std::lock_guard lock(s->mu);
        // Also sets the position that mouseButton reports, so callers move first and press after.
        // Bytes come out only if the program's mouse mode asks for the move.
        vterm_mouse_move(s->vt, row, col, VTermModifier(mods));
        ans = s->takeAnswer();
    }
    s->send(ans);
}

void terminalSession::mouseButton(int button, bool pressed, int mods) {
    std::string ans;
    {
        std::lock_guard lock(s->mu);
        vterm_mouse_button(s->vt, button, pressed, VTermModifier(mods));
        ans = s->takeAnswer();
    }
    s->send(ans);
}

// libvterm reports focus only to a program that asked for it; otherwise the answer is empty and
// send() does nothing.
void terminalSession::focusChanged(bool in) {
    std::string ans;
    {
        std::lock_guard lock(s->mu);
        if (in) vterm_state_focus_in(s->vstate);
        else vterm_state_focus_out(s->vstate);
        ans = s->takeAnswer();
    }
    s->send(ans);
}

// A feed() or resize() under way may have copied the old handler and can still call it after this
// returns, so a handler must bear one late call.
void terminalSession::setChangeHandler(std::function<void()> fn) {
    std::lock_guard lock(s->mu);
    s->onChange = std::move(fn);
}

// Read when run() builds the environment; a shell already running keeps the COLORFGBG it was
// started with.
void terminalSession::setDarkBackground(bool dark) { s->dark.store(dark); }

namespace {

// The margin in pixels on each side of the grid; drawing and hit tests both have to count it.
constexpr int pad = 4;

// The sixteen named colours, chosen to read well on the theme's terminal background.
const QRgb darkPalette[16] = {0x3B4048, 0xE5737B, 0x9CCB7E, 0xE3C07E, 0x6FA8F5, 0xC58AE0, 0x5FBBC6, 0xD8DCE2,
                              0x6B7380, 0xF2939A, 0xB9E29A, 0xF2D59C, 0x93C0FF, 0xDAA8F2, 0x86D4DE, 0xFFFFFF};
const QRgb lightPalette[16] = {0x1F232A, 0xC4262E, 0x2B8A3E, 0x946300, 0x2F6FE8, 0x9A3CB7, 0x16808C, 0x6E7681,
                               0x59616D, 0xE0454C, 0x3BA150, 0xB7860B, 0x4F8CF0, 0xB457D0, 0x23A3B1, 0xA9AFB8};

// Covers the 256-colour table: 16 named colours, a 6x6x6 cube, then 24 greys. Index 110 is 94
// within the cube, so its levels are 2, 3 and 4, giving (135, 175, 215). The greys run from 8 at
// index 232 to 238 at index 255.
QColor paletteColor(int index, bool dark) {
    if (index < 16) return QColor::fromRgb((dark ? darkPalette : lightPalette)[index]);
    if (index < 232) {
        static const int level[6] = {0, 95, 135, 175, 215, 255};
        int i = index - 16;
        return QColor(level[i / 36], level[(i / 6) % 6], level[i % 6]);
    }
    int grey = 8 + 10 * (index - 232);
    return QColor(grey, grey, grey);
}

int vtermMods(Qt::KeyboardModifiers m) {
    int mods = VTERM_MOD_NONE;
    if (m & Qt::ShiftModifier) mods |= VTERM_MOD_SHIFT;
    if (m & Qt::AltModifier) mods |= VTERM_MOD_ALT;
    if (m & Qt::ControlModifier) mods |= VTERM_MOD_CTRL;
    return mods;
}

int vtermKeyOf(int key) {
    switch (key) {
    case Qt::Key_Return: return VTERM_KEY_ENTER;
    case Qt::Key_Enter: return VTERM_KEY_ENTER;
    case Qt::Key_Tab: return VTERM_KEY_TAB;
    // Qt reports Shift+Tab as a key of its own; keyPressEvent puts the Shift back so that libvterm
    // can tell the two apart.
    case Qt::Key_Backtab: return VTERM_KEY_TAB;
    case Qt::Key_Backspace: return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape: return VTERM_KEY_ESCAPE;
    case Qt::Key_Up: return VTERM_KEY_UP;
    case Qt::Key_Down: return VTERM_KEY_DOWN;
    case Qt::Key_Left: return VTERM_KEY_LEFT;
    case Qt::Key_Right: return VTERM_KEY_RIGHT;
    case Qt::Key_Insert: return VTERM_KEY_INS;
    case Qt::Key_Delete: return VTERM_KEY_DEL;
    case Qt::Key_Home: return VTERM_KEY_HOME;
    case Qt::Key_End: return VTERM_KEY_END;
    case Qt::Key_PageUp: return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    // Qt's function keys are consecutive, so F5 gives 1 + 4 = 5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return VTERM_KEY_FUNCTION(1 + key - Qt::Key_F1);
    return VTERM_KEY_NONE;
}

// The control character of Ctrl with a key, or -1.
int controlCode(int key) {
    // Letters count from 1, so Ctrl+C is 3. The digits and signs below follow the usual terminal
    // assignments for the codes that have no letter.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 1 + key - Qt::Key_A;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_At:
    case Qt::Key_2: return 0x00;
    case Qt::Key_BracketLeft:
    case Qt::Key_3: return 0x1B;
    case Qt::Key_Backslash:
    case Qt::Key_4: return 0x1C;
    case Qt::Key_BracketRight:
    case Qt::Key_5: return 0x1D;
    case Qt::Key_AsciiCircum:
    case Qt::Key_6: return 0x1E;
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
    case Qt::Key_7:
    case Qt::Key_Slash: return 0x1F;
    case Qt::Key_Question:
    case Qt::Key_8: return 0x7F;
    default: return -1;
    }
}

int mouseButtonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    // Zero means a button that is not reported; 4 and 5 are used for the wheel.
    default: return 0;
    }
}

}  // namespace

terminalWidget::terminalWidget(const std::string& startDir, QWidget* parent)
    : QWidget(parent), sess(std::make_shared<terminalSession>(startDir)) {
    setObjectName("terminal");
    setFocusPolicy(Qt::StrongFocus);
    // Without it Qt sends no input method events here, and composed text such as Chinese could not
    // be typed.
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt then does not clear the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Delivers moves without a pressed button, which programs in the move mode want to hear of.
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    font = monoFont();
    font.setKerning(false);
    boldFont = font;
    boldFont.setBold(true);
    QFontMetricsF fm(font);
    // Whole pixels keep the columns aligned; a width of 7.2 becomes 8, while the 0.01 stops 8.004
    // from growing to 9. The lower bound of 1 protects the divisions by the cell size.
    cellW = std::max(1, int(std::ceil(fm.horizontalAdvance(QChar('M')) - 0.01)));
    cellH = std::max(1, int(std::ceil(fm.height())));
    ascent = int(std::round(fm.ascent()));
    sess->setDarkBackground(themeIsDark());
    // One repaint queued at a time, however much the shell writes meanwhile.
    auto queued = std::make_shared<std::atomic<bool>>(false);
    terminalWidget* self = this;
    uiContextPtr ctx = uiContext::make(this);
    // The handler runs on whichever thread changed the session, so it touches the widget only
    // inside handBack, under ctx.
    sess->setChangeHandler([self, ctx, queued] {
        if (queued->exchange(true)) return;
        handBack(ctx, [self, queued] {
            // Cleared before the repaint is requested, so output arriving from here on queues
            // another one and is not left undrawn.
            queued->store(false);
            self->update();
        });
    });
}

terminalWidget::~terminalWidget() {
    // The handler goes before the hang-up, so output of the ending shell no longer asks this
    // widget to repaint. The session itself may live on with another holder.
    sess->setChangeHandler(nullptr);
    sess->close();
}

QSize terminalWidget::sizeHint() const { return {80 * cellW + 2 * pad, 24 * cellH + 2 * pad}; }
QSize terminalWidget::minimumSizeHint() const { return {20 * cellW + 2 * pad, 4 * cellH + 2 * pad}; }

bool terminalWidget::event(QEvent* e) {
    // Every key typed here is the shell's: the window's shortcuts wait until the focus leaves.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void terminalWidget::fitToSize() {
    // Only whole cells count: a width of 815 with cells of 10 gives (815 - 8) / 10 = 80 columns,
    // and the rest stays blank at the right.
    int cols = std::max(2, (width() - 2 * pad) / cellW);
    int rows = std::max(1, (height() - 2 * pad) / cellH);
    sess->resize(cols, rows);
}

void terminalWidget::resizeEvent(QResizeEvent*) {
    // The text may sit in other cells after a resize, so a kept selection would cover something
    // else.
    anchor = extent = {};
    fitToSize();
}

void terminalWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    terminalScreen scr = sess->screen();
    bool dark = themeIsDark();
    QColor defFg = themeColor("foreground");
    QColor defBg = themeColor("inputBackground");
    // Swaps only the defaults. A cell with its own reverse flag swaps once more below, so a
    // default-coloured one looks normal again on a reversed screen.
    if (scr.ReverseScreen) std::swap(defFg, defBg);
    p.fillRect(rect(), defBg);
    auto colorOf = [&](const terminalColor& c) {
        switch (c.Kind) {
        case terminalColor::defaultFg: return defFg;
        case terminalColor::defaultBg: return defBg;
        case terminalColor::indexed: return paletteColor(c.Index, dark);
        case terminalColor::rgb: return QColor(c.R, c.G, c.B);
        }
        return defFg;
    };
    cellPos from = anchor, to = extent;
    // A drag upwards or to the left leaves extent before anchor; the test below needs them in
    // reading order.
    if (std::tie(to.row, to.col) < std::tie(from.row, from.col)) std::swap(from, to);
    auto selected = [&](int row, int col) {
        // Compares row first, then column, with the end left out: from (1,5) to (2,3) covers row 1
        // from column 5 on and columns 0 to 2 of row 2.
        return std::tie(row, col) >= std::tie(from.row, from.col) && std::tie(row, col) < std::tie(to.row, to.col);
    };
    QColor selColor = themeColor("selection");
    // Raises a faint theme colour to an alpha of at least 110. It is painted over the cell's
    // background but under its text.
    selColor.setAlpha(std::max(selColor.alpha(), 110));
    bool focused = hasFocus();
    bool cursorShown = scr.CursorVisible && scr.CursorRow >= 0 && scr.CursorRow < scr.Rows && scr.CursorCol >= 0 &&
                       scr.CursorCol < scr.Cols;
    bool blockCursor = cursorShown && focused && scr.CursorShape == VTERM_PROP_CURSORSHAPE_BLOCK;
    QRect cursorRect;

    for (int row = 0; row < scr.Rows; ++row) {
        for (int col = 0; col < scr.Cols; ++col) {
            const terminalCell& c = scr.at(row, col);
            if (c.Width == 0) continue;
            // A wide character in the last column has no room for a second cell and is drawn in
            // one.
            int span = c.Width == 2 && col + 1 < scr.Cols ? 2 : 1;
            QColor fg = colorOf(c.Fg), bg = colorOf(c.Bg);
            if (c.Reverse) std::swap(fg, bg);
            QRect r(pad + col * cellW, pad + row * cellH, span * cellW, cellH);
            // Taken from the cell, so on a wide character the cursor is two cells wide.
            if (row == scr.CursorRow && col == scr.CursorCol) cursorRect = r;
            if (bg != defBg) p.fillRect(r, bg);
            if (hasSelection() && selected(row, col)) p.fillRect(r, selColor);
            if (blockCursor && row == scr.CursorRow && col == scr.CursorCol) {
                p.fillRect(r, fg);
                // The block is filled with the text colour, so the character takes the
                // background's. Were both equal it would vanish, so the default background is used
                // then.
                fg = bg == fg ? defBg : bg;
            }
            // Blanks need no text drawn, yet underline and strike still apply to them below.
            if (c.Count && !(c.Count == 1 && c.Chars[0] == U' ')) {
                QFont f = c.Bold ? boldFont : font;
                if (c.Italic) f.setItalic(true);
                p.setFont(f);
                p.setPen(fg);
                p.drawText(QPointF(r.left(), r.top() + ascent), c.text());
            }
            if (c.Underline) p.fillRect(QRect(r.left(), r.top() + ascent + 1, r.width(), 1), fg);
            if (c.Strike) p.fillRect(QRect(r.left(), r.top() + cellH / 2, r.width(), 1), fg);
            // Steps over the right half of a wide character that was just drawn.
            col += span - 1;
        }
    }
    if (cursorShown && !blockCursor) {
        // The loop skips the right half of a wide character, so a cursor standing there found no
        // rectangle and gets one plain cell.
        if (cursorRect.isNull())
            cursorRect = QRect(pad + scr.CursorCol * cellW, pad + scr.CursorRow * cellH, cellW, cellH);
        QColor cc = themeColor("primary");
        // Without the focus the cursor is an outline, whatever shape the program chose.
        if (!focused) {
            p.setPen(QPen(cc, 1));
            p.setBrush(Qt::NoBrush);
            // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so
            // it is made smaller to stay in its cell.
            p.drawRect(cursorRect.adjusted(0, 0, -1, -1));
        } else if (scr.CursorShape == VTERM_PROP_CURSORSHAPE_UNDERLINE) {
            p.fillRect(QRect(cursorRect.left(), cursorRect.bottom() - 1, cursorRect.width(), 2), cc);
        } else {
            p.fillRect(QRect(cursorRect.left(), cursorRect.top(), 2, cursorRect.height()), cc);
        }
    }
}

void terminalWidget::typed(const std::string& bytes) {
    if (hasSelection()) {
        anchor = extent = {};
        update();
    }
    (void)sess->write(bytes);
}

void terminalWidget::keyPressEvent(QKeyEvent* e) {
    Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeypadModifier;
    int key = e->key();
    bool ctrl = m & Qt::ControlModifier, shift = m & Qt::ShiftModifier, alt = m & Qt::AltModifier;
    // Accepted before any branch, so a key that sends nothing does not travel on to the parent
    // widget.
    e->accept();
    // Copy needs Shift as well, since Ctrl+C alone is the control character 3 for the shell.
    if (ctrl && shift && key == Qt::Key_C) {
        copySelection();
        return;
    }
    if ((ctrl && shift && key == Qt::Key_V) || (shift && !ctrl && key == Qt::Key_Insert)) {
        pasteClipboard();
        return;
    }
    // Comes before the Ctrl branch, so that Ctrl+Left and its like reach libvterm with their
    // modifiers.
    if (int vk = vtermKeyOf(key); vk != VTERM_KEY_NONE) {
        int mods = vtermMods(m);
        if (key == Qt::Key_Backtab) mods |= VTERM_MOD_SHIFT;
        if (hasSelection()) {
            anchor = extent = {};
            update();
        }
        sess->key(vk, mods);
        return;
    }
    if (ctrl) {
        int code = controlCode(key);
        if (code < 0) return;
        std::string bytes;
        // Alt is sent as a leading escape: Ctrl+Alt+C gives the bytes 1B 03.
        if (alt) bytes += '\x1b';
        bytes += char(code);
        typed(bytes);
        return;
    }
    QString text = e->text();
    std::string bytes;
    // Walks code points, not UTF-16 units, so a character outside the basic plane stays whole.
    // Control characters are dropped; the branches above handle the keys that send them.
    for (char32_t c : text.toStdU32String()) {
        if (c < 0x20 || c == 0x7F) continue;
        if (alt) bytes += '\x1b';
        bytes += QString::fromUcs4(&c, 1).toStdString();
    }
    if (!bytes.empty()) typed(bytes);
}

void terminalWidget::inputMethodEvent(QInputMethodEvent* e) {
    // Only committed text goes to the shell; what is still being composed is not sent.
    if (!e->commitString().isEmpty()) typed(e->commitString().toStdString());
    e->accept();
}

QVariant terminalWidget::inputMethodQuery(Qt::InputMethodQuery q) const {
    if (q == Qt::ImEnabled) return true;
    if (q == Qt::ImCursorRectangle) {
        terminalScreen scr = sess->screen();
        // The input method places its candidate window by this rectangle, at the text cursor.
        return QRect(pad + scr.CursorCol * cellW, pad + scr.CursorRow * cellH, cellW, cellH);
    }
    return QWidget::inputMethodQuery(q);
}

terminalWidget::cellPos terminalWidget::cellAt(const QPoint& pt) const {
    int cols = sess->cols(), rows = sess->rows();
    // Points in the margin or outside the widget count as the nearest cell, so a drag beyond the
    // edge still gives a valid position.
    return {std::clamp((pt.y() - pad) / cellH, 0, rows - 1), std::clamp((pt.x() - pad) / cellW, 0, cols - 1)};
}

bool terminalWidget::mouseForProgram(const QMouseEvent* e) const {
    // Holding Shift keeps the mouse for selecting text even while a program has asked for it.
    return sess->mouseMode() != VTERM_PROP_MOUSE_NONE && !(e->modifiers() & Qt::ShiftModifier);
}

void terminalWidget::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    e->accept();
    if (mouseForProgram(e)) {
        int b = mouseButtonOf(e->button());
        if (!b) return;
        cellPos c = cellAt(e->position().toPoint());
        int mods = vtermMods(e->modifiers());
        sess->mouseMove(c.row, c.col, mods);
        sess->mouseButton(b, true, mods);
        // One bit per button, kept so that the release can be matched to this press.
        buttonsDown |= 1 << b;
        return;
    }
    if (e->button() == Qt::MiddleButton) {
        QClipboard* cb = QGuiApplication::clipboard();
        // The primary selection exists on systems such as X11; elsewhere a middle click pastes
        // nothing.
        if (cb->supportsSelection()) sess->paste(cb->text(QClipboard::Selection));
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    // Selections run between cell borders, so half a cell decides.
    QPointF pt = e->position();
    int cols = sess->cols(), rows = sess->rows();
    // With cells of 8 and a margin of 4, cell 1 spans x from 12 to 20: x = 15 gives border 1
    // before it, x = 17 border 2 after it. Unlike cellAt, the column may equal cols, the border
    // behind the last cell.
    anchor = {std::clamp(int((pt.y() - pad) / cellH), 0, rows - 1),
              std::clamp(int(std::floor((pt.x() - pad + cellW / 2.0) / cellW)), 0, cols)};
    // Equal ends make an empty selection, so a plain click clears the old one.
    extent = anchor;
    selecting = true;
    update();
}

void terminalWidget::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    if (mouseForProgram(e)) {
        // Moves go to the program during a drag, or at any time in the mode that asks for all of
        // them.
        if (buttonsDown || sess->mouseMode() == VTERM_PROP_MOUSE_MOVE) {
            cellPos c = cellAt(e->position().toPoint());
            sess->mouseMove(c.row, c.col, vtermMods(e->modifiers()));
        }
        return;
    }
    if (!selecting) return;
    QPointF pt = e->position();
    int cols = sess->cols(), rows = sess->rows();
    extent = {std::clamp(int((pt.y() - pad) / cellH), 0, rows - 1),
              std::clamp(int(std::floor((pt.x() - pad + cellW / 2.0) / cellW)), 0, cols)};
    update();
}

void terminalWidget::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    int b = mouseButtonOf(e->button());
    // Goes by the recorded press, not by mouseForProgram: if Shift went down meanwhile, the
    // program still gets the release of a button it saw pressed.
    if (b && (buttonsDown & (1 << b))) {
        buttonsDown &= ~(1 << b);
        cellPos c = cellAt(e->position().toPoint());
        int mods = vtermMods(e->modifiers());
        sess->mouseMove(c.row, c.col, mods);
        sess->mouseButton(b, false, mods);
        return;
    }
    if (!selecting || e->button() != Qt::LeftButton) return;
    selecting = false;
    QClipboard* cb = QGuiApplication::clipboard();
    // Fills the primary selection where there is one and leaves the ordinary clipboard to an
    // explicit copy.
    if (hasSelection() && cb->supportsSelection()) cb->setText(selectedText(), QClipboard::Selection);
}

void terminalWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (mouseForProgram(e) || e->button() != Qt::LeftButton) {
        // Qt sends a double click in place of the second press, so it is passed on as a press;
        // otherwise the program would miss one.
        mousePressEvent(e);
        return;
    }
    e->accept();
    // The word under the pointer: the run of non-blank cells round it.
    terminalScreen scr = sess->screen();
    cellPos c = cellAt(e->position().toPoint());
    auto blank = [&](int col) {
        const terminalCell& cell = scr.at(c.row, col);
        // The right half of a wide character has no text of its own but is not blank, so it does
        // not split a word.
        return cell.Width != 0 && (cell.Count == 0 || cell.Chars[0] == U' ');
    };
    if (blank(c.col)) return;
    int left = c.col, right = c.col + 1;
    while (left > 0 && !blank(left - 1)) --left;
    while (right < scr.Cols && !blank(right)) ++right;
    anchor = {c.row, left};
    extent = {c.row, right};
    // Stops the moves that follow the double click from changing the selected word.
    selecting = false;
    QClipboard* cb = QGuiApplication::clipboard();
    if (cb->supportsSelection()) cb->setText(selectedText(), QClipboard::Selection);
    update();
}

void terminalWidget::wheelEvent(QWheelEvent* e) {
    e->accept();
    // Lines scrolled off the top are not kept by the session, so without a program asking for the
    // mouse the wheel has nothing to do.
    if (sess->mouseMode() == VTERM_PROP_MOUSE_NONE || (e->modifiers() & Qt::ShiftModifier)) return;
    // A wheel notch is 120 units: 240 gives two steps. A smaller turn, such as 30 from a touchpad,
    // divides to zero and is then counted as one step in its direction.
    int steps = e->angleDelta().y() / 120;
    if (steps == 0) steps = e->angleDelta().y() > 0 ? 1 : e->angleDelta().y() < 0 ? -1 : 0;
    cellPos c = cellAt(e->position().toPoint());
    int mods = vtermMods(e->modifiers());
    sess->mouseMove(c.row, c.col, mods);
    // Terminals report the wheel as presses of button 4 for up and 5 for down, without a release.
    for (int i = 0; i < std::abs(steps); ++i) sess->mouseButton(steps > 0 ? 4 : 5, true, mods);
}

void terminalWidget::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    // A program using the mouse has already been sent the right button's press, so no menu opens
    // over it.
    if (sess->mouseMode() != VTERM_PROP_MOUSE_NONE && !(e->modifiers() & Qt::ShiftModifier)) return;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu must outlive this function and deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(trq("复制"), this, [this] { copySelection(); });
    copy->setEnabled(hasSelection());
    menu->addAction(trq("粘贴"), this, [this] { pasteClipboard(); });
    menu->popup(e->globalPos());
}

void terminalWidget::focusInEvent(QFocusEvent* e) {
    sess->focusChanged(true);
    // The cursor's look depends on the focus, so it has to be redrawn.
    update();
    QWidget::focusInEvent(e);
}

void terminalWidget::focusOutEvent(QFocusEvent* e) {
    sess->focusChanged(false);
    update();
    QWidget::focusOutEvent(e);
}

QString terminalWidget::selectedText() const {
    if (!hasSelection()) return {};
    cellPos from = anchor, to = extent;
    if (std::tie(to.row, to.col) < std::tie(from.row, from.col)) std::swap(from, to);
    terminalScreen scr = sess->screen();
    QStringList rows;
    for (int row = from.row; row <= to.row && row < scr.Rows; ++row) {
        int c0 = row == from.row ? from.col : 0;
        // The end column is left out, and rows in between run to the full width. A selection that
        // ends at column 0 of a row adds an empty line, so its text ends with a line break.
        int c1 = row == to.row ? to.col : scr.Cols;
        QString line;
        for (int col = c0; col < std::min(c1, scr.Cols); ++col) {
            const terminalCell& c = scr.at(row, col);
            if (c.Width == 0) continue;
            line += c.Count ? c.text() : QString(' ');
        }
        while (line.endsWith(' ')) line.chop(1);
        rows << line;
    }
    return rows.join('\n');
}

void terminalWidget::copySelection() {
    // Without a selection the clipboard keeps what it holds.
    if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void terminalWidget::pasteClipboard() {
    QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty()) sess->paste(text);
}

}  // namespace mrw

// Time from exec to a window's first painted pixels: starts COMMAND, waits for its top-level window to
// be mapped on the display in DISPLAY, then reads a 48x48 patch at the window's centre in a tight loop
// until it differs from the bare root's. Prints the time in milliseconds, then ends the command.
// Usage: paint_probe COMMAND [ARGS]...
//        paint_probe --wait-wm   (returns once a window manager has announced itself on the display)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {

constexpr int patch = 48;

double now_ms(void) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

XImage* grab(Display* d, Window root, int x, int y) {
    return XGetImage(d, root, x, y, patch, patch, ~0UL, ZPixmap);
}

bool same(const XImage* a, const XImage* b) {
    size_t row = size_t(patch) * size_t(a->bits_per_pixel) / 8;
    for (int y = 0; y < patch; ++y)
        if (std::memcmp(a->data + y * a->bytes_per_line, b->data + y * b->bytes_per_line, row) != 0) return false;
    return true;
}

pid_t child = -1;
Display* d = nullptr;

// Ends the command, if it still runs, and the probe.
[[noreturn]] void finish(int code) {
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (d) XCloseDisplay(d);
    std::exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: paint_probe COMMAND [ARGS]...\n");
        return 2;
    }
    d = XOpenDisplay(nullptr);
    if (!d) {
        fprintf(stderr, "paint_probe: cannot open the display\n");
        return 2;
    }
    Window root = XDefaultRootWindow(d);
    if (std::strcmp(argv[1], "--wait-wm") == 0) {
        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", 0);
        for (int i = 0; i < 1000; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            bool found = XGetWindowProperty(d, root, check, 0, 1, 0, AnyPropertyType, &type, &format, &items,
                                            &left, &data) == Success && items > 0;
            if (data) XFree(data);
            if (found) finish(0);
            timespec nap{0, 10000000};
            nanosleep(&nap, nullptr);
        }
        fprintf(stderr, "paint_probe: no window manager within 10 s\n");
        finish(1);
    }
    int sw = XDisplayWidth(d, XDefaultScreen(d)), sh = XDisplayHeight(d, XDefaultScreen(d));
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, 0);
    // The bare root, uniform where no window is: the reference the window's patch is compared with.
    XImage* bare = grab(d, root, sw / 2 - patch / 2, sh / 2 - patch / 2);
    if (!bare) finish(2);

    double start = now_ms();
    if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        perror("paint_probe: spawn");
        child = -1;
        finish(2);
    }
    // The first mapped window of a useful size among the root's children (a frame under a window manager).
    int cx = -1, cy = -1;
    while (cx < 0) {
        if (now_ms() - start > 30000) {
            fprintf(stderr, "paint_probe: no window within 30 s\n");
            finish(1);
        }
        if (!XPending(d)) {
            int status;
            if (waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                fprintf(stderr, "paint_probe: the command ended without a window\n");
                finish(1);
            }
            timespec nap{0, 200000};
            nanosleep(&nap, nullptr);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != MapNotify || e.xmap.override_redirect) continue;
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, e.xmap.window, &a) || a.width < 200 || a.height < 150) continue;
        cx = a.x + a.width / 2;
        cy = a.y + a.height / 2;
    }
    double mapped = now_ms();
    int x = cx - patch / 2, y = cy - patch / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x > sw - patch) x = sw - patch;
    if (y > sh - patch) y = sh - patch;
    for (;;) {
        XImage* now = grab(d, root, x, y);
        bool changed = now && !same(now, bare);
        if (now) XDestroyImage(now);
        if (changed) break;
        if (now_ms() - start > 30000) {
            fprintf(stderr, "paint_probe: the window was never painted\n");
            finish(1);
        }
    }
    double painted = now_ms();
    printf("%.2f %.2f\n", painted - start, mapped - start);
    fflush(stdout);
    XDestroyImage(bare);
    finish(0);
}

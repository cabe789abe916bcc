// The window's place between starts under a real window manager: a private Xvfb display with openbox,
// and the built mrw started, then closed by the window manager's close message, as a user does it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_mrw.hpp"

extern char** environ;

namespace guitest {
namespace {

// Waits, bounded, for a condition checked every 10 ms; its last answer.
bool waitFor(const std::function<bool()>& cond, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A program the test starts for itself (the X server, the window manager), ended with the test.
class childProcess {
public:
    // fd3, when given, becomes the program's descriptor 3; env entries are added to the test's own.
    childProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, int fd3 = -1) {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) envText.emplace_back(*e);
        envText.insert(envText.end(), env.begin(), env.end());
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
        if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~childProcess() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    childProcess(const childProcess&) = delete;
    childProcess& operator=(const childProcess&) = delete;
    bool started() const { return pid > 0; }

private:
    pid_t pid = -1;
};

struct corner {
    int x = 0, y = 0;
    bool operator==(const corner&) const = default;
};

// An X display of its own with openbox managing it. Xvfb picks a free display number and writes it to
// the pipe once it accepts connections; openbox is ready once it has announced itself on the root.
class managedDisplay {
public:
    explicit managedDisplay(const std::string& wmHome) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error = "pipe failed";
            return;
        }
        server = std::make_unique<childProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, fds[1]);
        close(fds[1]);
        std::string number = readLine(fds[0]);
        close(fds[0]);
        if (!server->started() || number.empty()) {
            error = "Xvfb did not start (is the xvfb package installed?)";
            return;
        }
        name = ":" + number;
        conn = xcb_connect(name.c_str(), nullptr);
        if (!conn || xcb_connection_has_error(conn)) {
            error = "cannot connect to " + name;
            return;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        wmCheck = atom("_NET_SUPPORTING_WM_CHECK");
        clientList = atom("_NET_CLIENT_LIST");
        frameExtents = atom("_NET_FRAME_EXTENTS");
        protocols = atom("WM_PROTOCOLS");
        deleteWindow = atom("WM_DELETE_WINDOW");
        manager = std::make_unique<childProcess>(std::vector<std::string>{"openbox"},
                                                 std::vector<std::string>{"DISPLAY=" + name, "HOME=" + wmHome});
        if (!manager->started() || !waitFor([&] { return !property(root, wmCheck).empty(); })) {
            error = "openbox did not start (is the openbox package installed?)";
            return;
        }
        ok = true;
    }
    ~managedDisplay() {
        if (conn) xcb_disconnect(conn);
        manager.reset();
        server.reset();
    }

    // The top-level windows the manager manages, oldest first.
    std::vector<uint32_t> clients() { return property(root, clientList); }

    // The outer top-left corner of a managed window: its inner corner on the screen less the frame's
    // extents; none until the manager has framed it.
    std::optional<corner> outerCorner(uint32_t w) {
        std::vector<uint32_t> ext = property(w, frameExtents);  // left, right, top, bottom
        if (ext.size() != 4) return std::nullopt;
        auto* r = xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, w, root, 0, 0), nullptr);
        if (!r) return std::nullopt;
        corner c{r->dst_x - int(ext[0]), r->dst_y - int(ext[2])};
        free(r);
        return c;
    }

    // What the close button of the window's title bar sends.
    void closeWindow(uint32_t w) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = protocols;
        ev.data.data32[0] = deleteWindow;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(conn, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(conn);
    }

    bool ok = false;
    std::string error, name;

private:
    static std::string readLine(int fd) {
        std::string text;
        char c;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 30000) == 1 && read(fd, &c, 1) == 1 && c != '\n') text += c;
        return text;
    }
    xcb_atom_t atom(const char* n) {
        auto* r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(strlen(n)), n), nullptr);
        xcb_atom_t a = XCB_ATOM_NONE;
        if (r) a = r->atom;
        free(r);
        return a;
    }
    std::vector<uint32_t> property(uint32_t w, xcb_atom_t a) {
        auto* r = xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, a, XCB_ATOM_ANY, 0, 1024), nullptr);
        std::vector<uint32_t> out;
        if (r && r->format == 32) {
            auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        free(r);
        return out;
    }

    std::unique_ptr<childProcess> server, manager;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t wmCheck = 0, clientList = 0, frameExtents = 0, protocols = 0, deleteWindow = 0;
};

std::string configValue(const mrwtest::sandbox& s, const std::string& key) {
    std::string text = s.read(s.profile() + "/config");
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return text.substr(at, text.find('\n', at) - at);
}

TEST(windowPlace, tenStartsUnderAWindowManagerKeepTheWindowWhereItWas) {
    mrwtest::sandbox s;
    s.mkdir(s.root() + "/wm");
    managedDisplay x(s.root() + "/wm");
    ASSERT_TRUE(x.ok) << x.error;
    s.write(s.profile() + "/config",
            "# window\ngui_shortcut_asked=1\ngui_win_h=600\ngui_win_max=0\ngui_win_w=900\ngui_win_x=300\ngui_win_y=200\n");
    s.mkdir(s.root() + "/run");
    mrwtest::runOptions o;
    o.env = {{"DISPLAY", x.name}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "\x01"},
             {"XDG_RUNTIME_DIR", s.root() + "/run"}};
    o.timeoutMs = 60000;
    const corner want{300, 200};
    for (int start = 1; start <= 10; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        auto run = std::async(std::launch::async, [&] { return s.run({"gui"}, o); });
        uint32_t w = 0;
        ASSERT_TRUE(waitFor([&] {
            std::vector<uint32_t> c = x.clients();
            if (!c.empty()) w = c.back();
            return w != 0;
        }, 60)) << "no window appeared";
        // The restore moves the window after it is mapped: it ends where the last close left it.
        corner at;
        bool placed = waitFor([&] {
            if (auto c = x.outerCorner(w)) at = *c;
            return at == want;
        }, 10);
        x.closeWindow(w);
        mrwtest::runResult r = run.get();
        EXPECT_EQ(r.code, 0) << r.err;
        ASSERT_TRUE(placed) << "the window's outer corner came up at " << at.x << "," << at.y;
        ASSERT_EQ(configValue(s, "gui_win_x"), "300");
        ASSERT_EQ(configValue(s, "gui_win_y"), "200");
        ASSERT_TRUE(waitFor([&] { return x.clients().empty(); })) << "the window stayed";
    }
}

}  // namespace
}  // namespace guitest

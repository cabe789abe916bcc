#pragma once
// Releases for the self-update tests: a real HTTP server on 127.0.0.1 serving the release record, the
// version document and release archives, an Ed25519 key made with the openssl tool, archives signed by
// scripts/sign-release, and a fake install folder whose "running" process is a sleep child.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/test_judge.hpp"
#include "support/zip_files.hpp"
#include "update/update.hpp"

extern char** environ;

namespace mrwtest {

inline std::string shQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command and returns its standard output; throws when it fails.
inline std::string commandOutput(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (pclose(p) != 0) throw std::runtime_error("failed: " + cmd);
    return out;
}

inline std::string slurpFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void spitFile(const std::string& path, const std::string& bytes, std::filesystem::perms mode = {}) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    if (mode != std::filesystem::perms{}) std::filesystem::permissions(path, mode);
}

// A temporary folder removed with everything in it.
struct tempFolder {
    std::string path;
    tempFolder() {
        char tmpl[] = "/tmp/mrw-updtest-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
        path = tmpl;
    }
    ~tempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    tempFolder(const tempFolder&) = delete;
    tempFolder& operator=(const tempFolder&) = delete;
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

// A release signing key and archives made and signed as a release would be.
struct releaseSigner {
    std::string dir, keyFile, publicKey;
    explicit releaseSigner(const std::string& folder) : dir(folder), keyFile(folder + "/release-key.pem") {
        std::filesystem::create_directories(dir);
        commandOutput("openssl genpkey -algorithm ed25519 -out " + shQuote(keyFile) + " 2>&1");
        publicKey = commandOutput(script() + " --public-key " + shQuote(keyFile));
        while (!publicKey.empty() && (publicKey.back() == '\n' || publicKey.back() == '\r')) publicKey.pop_back();
    }
    static std::string script() { return shQuote(std::string(MRW_SOURCE_DIR) + "/scripts/sign-release"); }
    // The bytes of an archive holding these entries, stored under exactly these names.
    std::string archive(const std::vector<std::pair<std::string, std::string>>& entries) const {
        std::string path = dir + "/build-" + std::to_string(counter()++) + ".zip";
        ziptest::write(path, entries);
        return slurpFile(path);
    }
    // The detached signature of the bytes, made by scripts/sign-release.
    std::string sign(const std::string& bytes) const {
        std::string path = dir + "/sign-" + std::to_string(counter()++) + ".zip";
        spitFile(path, bytes);
        commandOutput(script() + " " + shQuote(keyFile) + " " + shQuote(path) + " >/dev/null");
        return slurpFile(path + ".sig");
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
};

// The release server: each path (the target up to "?") answers with its route; others with 404.
class releaseServer {
public:
    struct route {
        int status = 200;
        std::string body;
        std::string type = "application/octet-stream";
        bool chunked = false;  // no declared length
        bool hang = false;     // answers only once released (at the latest after 20 s)
        bool stall = false;    // sends the first 4 KiB of the body, the rest only once released
    };

    releaseServer() {
        http.answer([this](const seenRequest& req, httplib::Response& res) { serve(req, res); });
    }
    ~releaseServer() { release(); }

    std::string base() const { return http.base(); }
    void set(const std::string& path, route r) {
        std::lock_guard lk(mu);
        routes[path] = std::move(r);
    }
    void clear() {
        std::lock_guard lk(mu);
        routes.clear();
        http.clear();
    }
    void json(const std::string& path, const std::string& body, int status = 200) {
        set(path, {status, body, "application/json"});
    }
    // The archive at the download address of the version, with the signature beside it when given.
    void publish(const std::string& escapedVersion, const std::string& archive, const std::string* signature,
                 const std::string& prefix = "") {
        std::string at = prefix + "/download/" + escapedVersion + "/" + mrw::updateArchiveName;
        set(at, {200, archive});
        if (signature) set(at + mrw::updateSignatureSuffix, {200, *signature});
    }
    // Lets every hanging answer go.
    void release() { released = true; }
    // The paths asked, in order (the query dropped).
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& s : http.seen()) out.push_back(s.target.substr(0, s.target.find('?')));
        return out;
    }
    bool asked(const std::string& path) const {
        for (const auto& p : paths())
            if (p == path) return true;
        return false;
    }
    // Settings that point every address at this server, with loopback http allowed.
    mrw::updateConfig config(const std::string& publicKey) const {
        mrw::updateConfig c;
        c.ReleaseAPI = base() + "/api/latest";
        c.VersionFile = base() + "/version.json";
        c.MirrorPrefix = base() + "/mirror/";
        c.ReleaseDownload = base() + "/download";
        c.PublicKey = publicKey;
        c.AllowLoopbackHTTP = true;
        return c;
    }
    // The mirrored form of a path of this server.
    std::string mirrored(const std::string& path) const { return "/mirror/" + base() + path; }

    std::mutex mu;
    std::map<std::string, route> routes;
    std::atomic<bool> released{false};
    testJudge http;  // last: it stops before the routes it reads go away

private:
    void serve(const seenRequest& req, httplib::Response& res) {
        route r;
        {
            std::lock_guard lk(mu);
            auto it = routes.find(req.target.substr(0, req.target.find('?')));
            if (it == routes.end()) {
                res.status = 404;
                return;
            }
            r = it->second;
        }
        if (r.hang) waitForRelease();
        res.status = r.status;
        if (!r.chunked && !r.stall) {
            res.set_content(r.body, r.type);
            return;
        }
        auto body = std::make_shared<std::string>(r.body);
        // A body without a declared length ends with done(); one with a length ends at its length.
        auto provide = [this, body, stall = r.stall, chunked = r.chunked](size_t offset, httplib::DataSink& sink) {
            if (stall && offset > 0) waitForRelease();
            size_t n = std::min<size_t>(4096, body->size() - offset);
            if (n > 0) sink.write(body->data() + offset, n);
            if (chunked && offset + n >= body->size()) sink.done();
            return true;
        };
        if (r.chunked) {
            res.set_chunked_content_provider(r.type, provide);
        } else {
            res.set_content_provider(body->size(), r.type, [provide](size_t offset, size_t, httplib::DataSink& sink) {
                return provide(offset, sink);
            });
        }
    }
    void waitForRelease() const {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!released && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

// An installed release in a temporary folder: "install" holds the executables, "tmp" stands for the
// system temporary folder, and a sleep child stands for the running program.
struct fakeInstall {
    tempFolder root;
    std::string install = root / "install", tmp = root / "tmp";
    pid_t running = -1;

    fakeInstall() {
        std::filesystem::create_directories(install);
        std::filesystem::create_directories(tmp);
        for (const char* name : {"mrw", "mrw-gui", "mrw-run", "libmrw_gui.so"})
            spitFile(install + "/" + name, std::string("old ") + name, std::filesystem::perms(0755));
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
        if (posix_spawnp(&running, "sleep", nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("spawn sleep");
    }
    ~fakeInstall() { end(); }
    fakeInstall(const fakeInstall&) = delete;
    fakeInstall& operator=(const fakeInstall&) = delete;

    // Settings for this installation, running as the named entry.
    mrw::updateConfig config(mrw::updateConfig c, const std::string& entry = "mrw-gui") const {
        c.Executable = install + "/" + entry;
        c.ProcessID = running;
        c.TempDir = tmp;
        return c;
    }
    // The "running program" ends (and is reaped, so that it is really gone).
    void end() {
        if (running <= 0) return;
        kill(running, SIGKILL);
        waitpid(running, nullptr, 0);
        running = -1;
    }
    std::string read(const std::string& name) const { return slurpFile(install + "/" + name); }
    // The entries of the temporary folder (package folders left behind).
    std::vector<std::string> tmpEntries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tmp)) out.push_back(e.path().filename().string());
        return out;
    }
};

// The "mrw-gui" of a release under test: started by update.sh, it records that it ran.
inline std::string recordingGui() {
    return "#!/bin/sh\necho \"started $*\" > \"$(dirname \"$0\")/gui-started\"\n";
}

// Waits, a bounded time, until the condition holds.
template <class F>
bool eventually(F cond, int seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace mrwtest

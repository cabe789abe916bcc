#include "judging/measure.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "platform/beneath.hpp"
#include "platform/memlimit.hpp"
#include "platform/process.hpp"

namespace mrw {

size_t syncBuffer::Write(std::string_view bytes) {
    constexpr size_t blockSize = size_t{1} << 20;
    std::lock_guard lock(mu);
    size_t take = std::min(cap_ > size_ ? cap_ - size_ : 0, bytes.size());
    if (take < bytes.size()) truncated_ = true;
    for (std::string_view rest = bytes.substr(0, take); !rest.empty();) {
        if (blocks.empty() || blocks.back().size() >= blockSize) blocks.emplace_back();
        std::string& b = blocks.back();
        size_t fit = std::min(rest.size(), blockSize - b.size());
        b.append(rest.substr(0, fit));
        rest.remove_prefix(fit);
        size_ += fit;
    }
    return bytes.size();
}

std::string syncBuffer::String() const {
    std::lock_guard lock(mu);
    std::string all;
    all.reserve(size_);
    for (const auto& b : blocks) all += b;
    return all;
}

bool syncBuffer::Truncated() const {
    std::lock_guard lock(mu);
    return truncated_;
}

namespace {

// A file name of the file-I/O mode must name a place inside the run's folder.
bool staysInside(const std::string& name) {
    if (isAbsPath(name) || (name.size() >= 2 && name[1] == ':')) return false;
    std::string c = cleanPath(name);
    return c != ".." && !startsWith(c, "../");
}

// Folders the program made unreadable are opened up first; links inside are removed as links.
void removeTree(const std::string& path) { (void)removeTreeNoFollow(path, true); }

struct tempFolder {
    std::string path;
    int fd = -1;  // the folder itself, whatever the program renamed or put in its place
    ~tempFolder() {
        if (fd >= 0) close(fd);
        if (!path.empty()) removeTree(path);
    }
};

// The output file read back in pieces, at most cap bytes; false when it is not a regular file of its own
// beneath the run's folder: a link (to an answer, or to one of the judge's descriptors), a hard link, a
// FIFO or a device counts as no output file.
bool streamOutputFile(int dir, const std::string& name, size_t cap,
                      const std::function<void(std::string_view)>& sink, bool& truncated) {
    int fd = platform::openNoLinkBeneath(dir, cleanPath(name));
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        return false;
    }
    char buf[1 << 16];
    size_t total = 0;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        size_t take = std::min(static_cast<size_t>(n), cap - total);
        sink(std::string_view(buf, take));
        total += take;
        if (take < static_cast<size_t>(n)) {
            truncated = true;
            break;
        }
    }
    close(fd);
    return true;
}

// What a program in file-I/O mode prints on its console, kept aside on disk (unnamed, gone with its
// descriptor) in case its output file is missing; at most cap bytes.
struct consoleSpill {
    int fd = -1;
    size_t size = 0, cap;
    bool truncated = false, failed = false;
    explicit consoleSpill(size_t c) : cap(c) {
        std::error_code ec;
        std::string dir = std::filesystem::temp_directory_path(ec).string();
        if (ec || dir.empty()) dir = "/tmp";
        fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::string name = joinPath(dir, ".mrw-out-XXXXXX");
            fd = mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0) unlink(name.c_str());
        }
        failed = fd < 0;
    }
    ~consoleSpill() {
        if (fd >= 0) close(fd);
    }
    void write(std::string_view b) {
        size_t take = std::min(b.size(), cap - size);
        if (take < b.size()) truncated = true;
        if (failed || take == 0) return;
        if (!writeAll(fd, b.substr(0, take))) failed = true;
        size += take;
    }
    static bool writeAll(int fd, std::string_view b) {
        while (!b.empty()) {
            ssize_t n = ::write(fd, b.data(), b.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            b.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    void replay(const std::function<void(std::string_view)>& sink) const {
        char buf[1 << 16];
        for (off_t off = 0; !failed && off < static_cast<off_t>(size);) {
            ssize_t n = pread(fd, buf, sizeof buf, off);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            sink(std::string_view(buf, static_cast<size_t>(n)));
            off += n;
        }
    }
};

// Passes at most cap bytes on and remembers whether more came.
struct cappedSink {
    const std::function<void(std::string_view)>& to;
    size_t cap, taken = 0;
    bool truncated = false;
    void operator()(std::string_view b) {
        size_t take = std::min(b.size(), cap - taken);
        if (take < b.size()) truncated = true;
        if (take > 0) to(b.substr(0, take));
        taken += take;
    }
};

// A run that never started: the reason is its message too.
measuredRun onlyErr(Error e) {
    measuredRun r;
    r.Stderr = e.Message;
    r.Err = std::move(e);
    return r;
}

}  // namespace

measuredRun runMeasuredStopped(const std::string& program, const std::string& input, const std::string& dir,
                               const stopFn& stop, const std::optional<fileIO>& fio, double timeLimit,
                               double memLimitMB) {
    runSettings how;
    how.Stop = stop;
    how.FileIO = fio;
    how.TimeLimit = timeLimit;
    how.MemLimitMB = memLimitMB;
    return runMeasured(program, input, dir, how);
}

measuredRun runMeasured(const std::string& program, const std::string& input, const std::string& dir,
                        const runSettings& how) {
    const std::optional<fileIO>& fio = how.FileIO;
    const double memLimitMB = how.MemLimitMB;
    const bool fileMode = fileIOEnabled(fio);
    tempFolder tmp;
    std::string runDir = dir;
    if (fileMode) {
        for (const std::string* name : {&fio->In, &fio->Out})
            if (!staysInside(*name))
                return onlyErr(Error{sfmt(tr("文件输入输出的文件名必须位于运行目录之内: %q"), *name)});
        std::string pattern = joinPath(dir.empty() ? "." : dir, ".mrw-io-XXXXXX");
        if (!mkdtemp(pattern.data())) return onlyErr(Error{osErrorText("mkdir", pattern, errno)});
        tmp.path = pattern;
        runDir = pattern;
        tmp.fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (tmp.fd < 0) return onlyErr(Error{osErrorText("open", pattern, errno)});
        if (!input.empty())
            if (auto st = copyFile(input, joinPath(runDir, fio->In)); !st) return onlyErr(st.error());
    }

    std::string exe = absPath(program).value_or(program);
    auto lim = platform::newMemLimiter(memLimitMB);
    platform::assign(lim, exe);

    syncBuffer out(runOutputCap), err(textCap);
    std::function<void(std::string_view)> intoBuffer = [&out](std::string_view b) { out.Write(b); };
    const auto& onOutput = how.OnOutput ? how.OnOutput : intoBuffer;
    cappedSink outSink{onOutput, runOutputCap};
    std::optional<consoleSpill> spill;
    if (fileMode && how.OnOutput) spill.emplace(runOutputCap);
    platform::jobSpec job;
    job.Program = exe;
    job.Dir = runDir;
    job.InputPath = fileMode ? "" : input;
    // In file-I/O mode what the program prints is kept aside: its output file takes its place.
    if (spill) job.Stdout = [&spill](std::string_view b) { spill->write(b); };
    else if (fileMode) job.Stdout = intoBuffer;
    else job.Stdout = [&outSink](std::string_view b) { outSink(b); };
    job.Stderr = [&err](std::string_view b) { err.Write(b); };
    job.MemLimitBytes = lim ? static_cast<int64_t>(std::min<uint64_t>(lim->limitBytes, INT64_MAX)) : 0;
    job.TimeLimit = how.TimeLimit;
    job.Stop = how.Stop;
    job.Box = how.Box;
    if (how.Confined) {
        // Another person's program: a small fixed environment, a private copy of its input, no further
        // process, no file longer than an output may be.
        job.Confined = true;
        job.FileSizeLimitBytes = static_cast<int64_t>(runOutputCap);
        job.PrivateInput = true;
        job.OnlyEnv = true;
        job.Env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + runDir};
    }
    platform::jobOutcome o = platform::runJob(job);
    if (o.StartErr) return onlyErr(*o.StartErr);

    measuredRun r;
    r.WallMS = o.WallNS / 1000000;
    auto [jobPeak, jobOK] = platform::peakMB(lim, o.RusageOK, o.MaxRssKiB);
    r.MemOK = jobOK || o.RusageOK;
    r.MemMB = jobOK ? jobPeak : (o.RusageOK ? static_cast<double>(o.MaxRssKiB) / 1024.0 : 0);
    r.TimedOut = o.TimedOut;
    r.Stopped = o.Stopped;
    if (std::string e = platform::exitErrorText(o.WaitStatus); !e.empty()) r.Err = Error{e};
    r.Stderr = err.String();
    r.StderrTruncated = err.Truncated();
    if (how.Confined && WIFSIGNALED(o.WaitStatus) && !o.TimedOut && !o.Stopped) {
        if (WTERMSIG(o.WaitStatus) == SIGSYS) r.Stderr += "\n" + tr("[mrw] 程序试图创建新的进程，评测时不允许");
        else if (WTERMSIG(o.WaitStatus) == SIGXFSZ)
            r.Stderr += "\n" + sfmt(tr("[mrw] 程序写的文件超过了 %d MiB 的上限"), runOutputCap >> 20);
    }
    if (fileMode) {
        bool truncated = false;
        syncBuffer fileText(runOutputCap);
        std::function<void(std::string_view)> intoFileText = [&fileText](std::string_view b) { fileText.Write(b); };
        if (streamOutputFile(tmp.fd, fio->Out, runOutputCap, how.OnOutput ? how.OnOutput : intoFileText, truncated)) {
            if (!how.OnOutput) r.Stdout = fileText.String();
            r.StdoutTruncated = truncated;
        } else {
            // What it printed on its console stands instead.
            if (spill) {
                spill->replay(how.OnOutput);
                r.StdoutTruncated = spill->truncated || spill->failed;
            } else {
                r.Stdout = out.String();
                r.StdoutTruncated = out.Truncated();
            }
            if (!fio->Out.empty()) r.Stderr += tr("\n[mrw] 程序未写出 ") + fio->Out;
        }
    } else {
        if (!how.OnOutput) r.Stdout = out.String();
        r.StdoutTruncated = outSink.truncated;
    }
    r.LimitHit = platform::hit(lim, o.RusageOK, o.MaxRssKiB);
    return r;
}

}  // namespace mrw

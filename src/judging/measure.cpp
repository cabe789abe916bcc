#include "judging/measure.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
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
    ~tempFolder() {
        if (!path.empty()) removeTree(path);
    }
};

// The output file read back, at most cap bytes; nullopt when it is not a readable regular file
// (a FIFO left by the program must not block the judge).
std::optional<std::string> readOutputFile(const std::string& path, size_t cap, bool& truncated) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::string text;
    text.reserve(std::min<size_t>(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), cap));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        size_t take = std::min(static_cast<size_t>(n), cap - text.size());
        text.append(buf, take);
        if (take < static_cast<size_t>(n)) {
            truncated = true;
            break;
        }
    }
    close(fd);
    return text;
}

measuredRun onlyErr(Error e) {
    measuredRun r;
    r.Err = std::move(e);
    return r;
}

}  // namespace

measuredRun runMeasuredStopped(const std::string& program, const std::string& input, const std::string& dir,
                               const stopFn& stop, const std::optional<fileIO>& fio, double timeLimit,
                               double memLimitMB) {
    return runMeasured(program, input, dir,
                       runSettings{.Stop = stop, .FileIO = fio, .TimeLimit = timeLimit, .MemLimitMB = memLimitMB});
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
        if (!input.empty())
            if (auto st = copyFile(input, joinPath(runDir, fio->In)); !st) return onlyErr(st.error());
    }

    std::string exe = absPath(program).value_or(program);
    auto lim = platform::newMemLimiter(memLimitMB);
    platform::assign(lim, exe);

    syncBuffer out(runOutputCap), err(textCap);
    platform::jobSpec job;
    job.Program = exe;
    job.Dir = runDir;
    job.InputPath = fileMode ? "" : input;
    job.Stdout = [&out](std::string_view b) { out.Write(b); };
    job.Stderr = [&err](std::string_view b) { err.Write(b); };
    job.MemLimitBytes = lim ? static_cast<int64_t>(std::min<uint64_t>(lim->limitBytes, INT64_MAX)) : 0;
    job.TimeLimit = how.TimeLimit;
    job.Stop = how.Stop;
    job.Box = how.Box;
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
    r.Stdout = out.String();
    r.StdoutTruncated = out.Truncated();
    r.Stderr = err.String();
    r.StderrTruncated = err.Truncated();
    if (fileMode) {
        bool truncated = false;
        if (auto text = readOutputFile(joinPath(runDir, fio->Out), runOutputCap, truncated)) {
            r.Stdout = std::move(*text);
            r.StdoutTruncated = truncated;
        } else if (!fio->Out.empty()) {
            r.Stderr += tr("\n[mrw] 程序未写出 ") + fio->Out;
        }
    }
    r.LimitHit = platform::hit(lim, o.RusageOK, o.MaxRssKiB);
    return r;
}

}  // namespace mrw

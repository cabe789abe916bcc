/*
 * Turns a limit in MiB into bytes and judges after a run whether the program came up against it.
 * assign sums ELF program headers into staticBytes, which peakMB and hit later weigh against the
 * measured resident size through peakBytes. assign therefore has to come before those two. A file
 * that cannot be opened or parsed leaves 0 there, so the measured size alone decides.
 */
#include "platform/memlimit.hpp"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace mrw::platform {

namespace {

// Loops because pread may deliver fewer bytes than asked; reaching end of file early is a failure,
// so success means a full buffer.
bool readAt(int fd, void* buf, size_t n, off_t off) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = pread(fd, p, n, off);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        off += r;
    }
    return true;
}

template <class Ehdr, class Phdr>
uint64_t sumWritable(int fd) {
    Ehdr eh;
    if (!readAt(fd, &eh, sizeof eh, 0) || eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0) return 0;
    std::vector<Phdr> ph(eh.e_phnum);
    if (!readAt(fd, ph.data(), sizeof(Phdr) * ph.size(), static_cast<off_t>(eh.e_phoff))) return 0;
    uint64_t sum = 0;
    for (const auto& p : ph)
        if (p.p_type == PT_LOAD && (p.p_flags & PF_W)) sum += p.p_memsz;
    return sum;
}

constexpr uint64_t mib = 1ull << 20;

uint64_t peakBytes(const memLimiter& lim, int64_t maxRssKiB) {
    // A negative size becomes 0 before the cast, which would otherwise make it huge.
    return std::max<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(maxRssKiB, 0)) * 1024, lim.staticBytes);
}

}  // namespace

uint64_t writableStaticBytes(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    unsigned char ident[EI_NIDENT];
    uint64_t sum = 0;
    if (readAt(fd, ident, sizeof ident, 0) && memcmp(ident, ELFMAG, SELFMAG) == 0 && ident[EI_DATA] == ELFDATA2LSB) {
        if (ident[EI_CLASS] == ELFCLASS64) sum = sumWritable<Elf64_Ehdr, Elf64_Phdr>(fd);
        else if (ident[EI_CLASS] == ELFCLASS32) sum = sumWritable<Elf32_Ehdr, Elf32_Phdr>(fd);
    }
    close(fd);
    return sum;
}

std::optional<memLimiter> newMemLimiter(double limitMB) {
    // Written as a negation so that NaN, too, gives no limiter.
    if (!(limitMB > 0)) return std::nullopt;
    double bytes = std::trunc(limitMB * 1024 * 1024);
    memLimiter lim;
    // Converting a double beyond the range of uint64_t is undefined, so huge limits saturate.
    lim.limitBytes = bytes >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(bytes);
    return lim;
}

void assign(std::optional<memLimiter>& lim, const std::string& program) {
    if (lim) lim->staticBytes = writableStaticBytes(program);
}

std::pair<double, bool> peakMB(const std::optional<memLimiter>& lim, bool rusageOK, int64_t maxRssKiB) {
    if (!lim || !rusageOK) return {0, false};
    return {static_cast<double>(peakBytes(*lim, maxRssKiB)) / static_cast<double>(mib), true};
}

bool hit(const std::optional<memLimiter>& lim, bool rusageOK, int64_t maxRssKiB) {
    if (!lim || !rusageOK) return false;
    // With a limit of 256 MiB, a peak of 255 MiB is already a hit.
    return peakBytes(*lim, maxRssKiB) + mib >= lim->limitBytes;
}

}  // namespace mrw::platform

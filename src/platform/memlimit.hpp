#pragma once
// The memory limit of one run and the job's peak: the limit is applied by the helper (RLIMIT_DATA and
// RLIMIT_STACK); the peak is the larger of the program's peak resident memory and its writable static
// segments, which count as committed even when an oversized image kills the program during exec.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace mrw::platform {

struct memLimiter {
    uint64_t limitBytes = 0;   // limit in MiB x 2^20, truncated
    uint64_t staticBytes = 0;  // writable PT_LOAD segments of the program, read by assign
};

// None when the limit is zero or less.
std::optional<memLimiter> newMemLimiter(double limitMB);
// Reads the program's writable static segments before it runs.
void assign(std::optional<memLimiter>& lim, const std::string& program);
// The job's peak in bytes from the program's ru_maxrss (KiB); (0, false) without a limiter.
std::pair<double, bool> peakMB(const std::optional<memLimiter>& lim, bool rusageOK, int64_t maxRssKiB);
// Peak + 1 MiB reaches the limit.
bool hit(const std::optional<memLimiter>& lim, bool rusageOK, int64_t maxRssKiB);

// Sum of the memory sizes of the writable PT_LOAD segments of an ELF file; 0 for anything else.
uint64_t writableStaticBytes(const std::string& path);

}  // namespace mrw::platform

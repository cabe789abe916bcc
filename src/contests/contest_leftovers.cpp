#include "contests/contest_leftovers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <optional>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {

const std::string prefix = ".mrw-run-";

// The start time of a process in clock ticks after boot (field 22 of its stat); nullopt when it runs no
// more.
std::optional<std::string> startTimeOf(long pid) {
    auto stat = readFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!stat) return std::nullopt;
    size_t close = stat->rfind(')');  // the name may hold blanks and parentheses
    if (close == std::string::npos) return std::nullopt;
    std::vector<std::string> fields;
    for (auto& f : splitString(stat->substr(close + 1), ' '))
        if (!f.empty()) fields.push_back(std::move(f));
    if (fields.size() < 20) return std::nullopt;
    return fields[19];  // the fields after the name begin with the third
}

// A folder name's process id and start time; nullopt for a name of another form.
std::optional<std::pair<long, std::string>> ownerOf(const std::string& name) {
    if (!startsWith(name, prefix)) return std::nullopt;
    std::string rest = name.substr(prefix.size());
    size_t dot = rest.find('.'), dash = rest.find('-');
    if (dot == std::string::npos || dash == std::string::npos || dot > dash) return std::nullopt;
    long pid = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + dot, pid);
    if (ec != std::errc() || end != rest.data() + dot || pid <= 0) return std::nullopt;
    std::string start = rest.substr(dot + 1, dash - dot - 1);
    if (start.empty() || start.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::pair{pid, start};
}

}  // namespace

std::string runFolderPattern(const std::string& base) {
    long pid = static_cast<long>(getpid());
    return joinPath(base, prefix + std::to_string(pid) + "." + startTimeOf(pid).value_or("0") + "-XXXXXX");
}

void removeStaleRunFolders(const std::string& base) {
    auto names = folderNames(base);
    if (!names) return;
    for (const auto& name : *names) {
        auto owner = ownerOf(name);
        if (!owner) continue;
        std::string path = joinPath(base, name);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
        auto started = startTimeOf(owner->first);
        if (started && *started == owner->second) continue;  // its judge still runs
        (void)removeTreeNoFollow(path, true);
    }
}

}  // namespace mrw

// refresh and samples.
#include <sys/stat.h>

#include <algorithm>

#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "cli/commands.hpp"
#include "cli/sample_print.hpp"
#include "cli/term.hpp"
#include "projects/sample.hpp"

namespace mrw {

void printPairWarnings(const project& p, const sampleSyncResult& r) {
    for (const auto& line : syncWarnings(p, r)) writeOut(line);
}

// Prints added ids first, then removed ones, then the pairing warnings; a failed synchronisation
// exits before any of them.
void cmdRefresh(const project& p) {
    auto r = syncSamples(p, true);
    if (!r) fatal("%v", r.error());
    for (const auto& id : r->Added) printOut("%s+ #%s%s\n", colorGreen, id, colorReset);
    for (const auto& id : r->Removed) printOut("%s- #%s%s\n", colorYellow, id, colorReset);
    printPairWarnings(p, *r);
}

// Any stat failure reads as missing, not only an absent file.
static std::string sizeText(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return tr("缺失");
    return std::to_string(st.st_size) + "B";
}

void cmdSamples(const project& p) {
    auto ids = readIndex(p);
    if (ids.empty()) {
        writeOut(tr("（无样例，放入 .in 与 .out/.ans 后运行 mrw refresh）") + "\n");
        return;
    }
    // At least three columns, more for longer ids: "1" and "1000" give a width of 4, so the sizes
    // line up.
    size_t width = 3;
    for (const auto& id : ids) width = std::max(width, id.size());
    for (const auto& id : ids) {
        std::string ext = expectedExt(p.Dir, id);
        // The extension includes its dot, needed for the path but cut from the label: ".out" shows
        // as "out".
        printOut("#%-*s in %s  %s %s\n", static_cast<int>(width), id, sizeText(joinPath(p.Dir, id + ".in")),
                 ext.substr(1), sizeText(joinPath(p.Dir, id + ext)));
    }
}

}  // namespace mrw

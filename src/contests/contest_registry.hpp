#pragma once
// The contest store: contests from upload folders, the list of contests and look-ups by name.
//
// An upload folder holds data/<problem>/<id>.in with <id>.ans or <id>.out (and optionally
// data/<problem>/checker.cpp), and source/<player>/<problem>.cpp. Everything in data/ and source/ is
// copied into the new contest folder; the upload folder itself is only read. Symbolic links inside
// the trees are neither followed nor copied, and the scans count only what gets copied (real folders
// and regular files). The store keeps no state; every call reads the contests folder again.
#include <string>
#include <vector>

#include "base/error.hpp"
#include "contests/contest.hpp"

namespace mrw {

// The error of a failed look-up by name: "找不到" (translated) followed directly by what.
Error errNotFound(const std::string& what);

// The tests of one problem folder: stems with both an input (".in") and an answer (".ans" or
// ".out"), suffixes matched exactly, sorted by bytes ("1", "10", "2"); Subtask -1, Score 10.
Result<std::vector<testPoint>> scanTestPoints(const std::string& problemFolder);
// The problems of a data/ folder: each sub-folder with at least one test, sorted by name, with the
// scan defaults (title = name, 1000 ms, 256 MB, no subtasks).
Result<std::vector<contestProblem>> scanContestProblems(const std::string& dataFolder);

struct scannedSources {
    std::vector<contestPlayer> Players;  // every sub-folder of source/, sorted by name
    std::vector<contestSource> Sources;  // <problem>.cpp of known problems, sorted by player, problem
};
// The players and submissions of a source/ folder; a player folder that cannot be listed gives a
// player without submissions. Paths are left empty; the caller places them.
Result<scannedSources> scanContestSources(const std::string& sourceFolder, const std::vector<contestProblem>& problems);

// Imports the upload folder dir as a new contest named name (empty: the folder's base name). The
// error is translated; on error no new contest folder remains.
Result<contest> importContest(const std::string& dir, const std::string& name);

// Every contest of the contests folder whose contest.json loads, newest import first (equal stamps
// by name). Never fails: an absent or unreadable folder gives no contests.
std::vector<contest> contestEntries();
// The first of contestEntries whose name or folder name equals name exactly, or errNotFound.
Result<contest> findContest(const std::string& name);
// Which folders the contests folder holds and when each one's contest.json and result.json last
// changed, read without opening them: while it stays the same, so do contestEntries and their results.
std::string contestsStamp();

// Copies the tree of src into dst: folders with mode 0755, regular files through copyFile, in
// ascending name order; links and other special files are skipped. A link given as src itself is
// followed (callers check that it names a folder). The first error ends the copy and comes back
// untranslated; what was copied stays.
Status copyDir(const std::string& src, const std::string& dst);

// Removes a folder with everything in it; links inside are removed, never followed. Errors ignored.
void removeTree(const std::string& path);

}  // namespace mrw

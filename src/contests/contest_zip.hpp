#pragma once
// Contest archives: a contest folder packed into a zip file, and zips imported as new contests.
//
// Export packs every regular file of the contest folder (Deflate, the files' times) except the top
// ".build" folder, the top "result.json" and any "*.zip" or "*.part" file. Import takes either such a
// package (contest.json with data/ and source/ beside it), restored with all its settings, or a zipped
// upload folder (data/ and source/), imported like the folder itself. Both may lie in a folder of the
// archive (the root prefix). Only contest.json, data/ and source/ are extracted, into a ".unzip-" work
// folder of the contests folder; entry names are checked, links are never made or followed, and an
// import is bounded to 200,000 files and 8 GiB declared.
#include <string>
#include <vector>

#include "base/error.hpp"
#include "contests/contest.hpp"

namespace mrw {

// Writes the archive of c to out (empty: <contest folder>/<sanitised name>.zip; ".zip" appended when the
// extension is another) through out + ".part"; returns the path written. The error is translated; no
// partial file remains.
Result<std::string> exportContestArchive(const std::string& out, const contest& c);

// Imports an archive as a new contest named name (empty: from the package, else the file's name). The
// error is translated; on error no new contest folder and no work folder remain.
Result<contest> importContestArchive(const std::string& archive, const std::string& name);

// The folder of the archive that holds the contest, "" or ending in "/": the shortest one holding
// contest.json, else the shortest one holding a "data" element.
std::string archiveRootPrefix(const std::vector<std::string>& entryNames);

// A new contest from the package extracted into folder; every name that becomes part of a path is
// checked before anything is created.
Result<contest> restoreContestFromArchive(const std::string& folder, const std::string& archive,
                                          const std::string& name);

}  // namespace mrw

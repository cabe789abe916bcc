#pragma once
// Samples (<id>.in with <id>.ans or <id>.out) and the sample index .mrw/samples.
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "projects/project.hpp"

namespace mrw {

// An id that names a file of the project folder: not blank, not "." or "..", no "/" or "\".
bool validSampleId(const std::string& id);
std::vector<std::string> readIndex(const project& p);
Status writeIndex(const project& p, const std::vector<std::string>& ids);
// One read-change-write of the index under its store lock; change returns false to leave it as it was.
Status updateIndex(const project& p, const std::function<bool(std::vector<std::string>&)>& change);
std::string expectedExt(const std::string& dir, const std::string& id);
Result<sampleSyncResult> syncSamples(const project& p, bool write);
// The lines a sync reports besides its changes, translated, each ending in a line break: the files left
// out for not being regular files, then the inputs without an expected output and the expected outputs
// without an input.
std::vector<std::string> syncWarnings(const project& p, const sampleSyncResult& r);
std::string sampleFilePath(const project& p, const std::string& id, const std::string& kind);
struct sampleTexts {
    std::string Input, Expected;
};
Result<sampleTexts> readSample(const project& p, const std::string& id);
Status writeSample(const project& p, const std::string& id, const std::string& input, const std::string& expected);
Status deleteSample(const project& p, const std::string& id);
// The id proposed for a new sample: 1 plus the largest whole number that begins a registered id (a
// leading "sample" skipped), at least 1; the number saturates, so the result never overflows.
std::string nextSampleID(const std::vector<std::string>& ids);
// The id a new sample of the project gets: nextSampleID of its index, counted on past ids whose .in,
// .out or .ans file already lies in the folder unregistered, so that no such file is replaced.
std::string freeSampleID(const project& p);

}  // namespace mrw

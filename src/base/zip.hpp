#pragma once
// Zip archives through libzip: writing Deflate entries, and reading entries under size limits.
// Error texts are libzip's and the system's own, untranslated.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"

struct zip;

namespace mrw {

struct zipEntryData {
    std::string Name;
    std::string Data;
};

// A whole archive in memory: the entries in the given order, Deflate, date and time fields zero.
Result<std::string> zipBytes(const std::vector<zipEntryData>& entries);

// An archive written into the file at path, which is truncated; the file is written by close().
class zipWriter {
public:
    static Result<std::unique_ptr<zipWriter>> create(const std::string& path);
    ~zipWriter();  // discards what was not closed
    zipWriter(const zipWriter&) = delete;
    zipWriter& operator=(const zipWriter&) = delete;

    // One Deflate entry with the file's bytes and modification time; the bytes are read by close().
    Status addFile(const std::string& name, const std::string& file);
    Status close();

private:
    explicit zipWriter(struct zip* z) : z_(z) {}
    struct zip* z_;
};

struct zipEntryInfo {
    std::string Name;  // as stored, no conversion
    uint64_t Size = 0;  // declared uncompressed size
};

// True when something other than a regular file is at path (a FIFO, a folder, a device; links are
// followed): no zip archive, and never handed to libzip, so nothing waits for a FIFO's writer. False for a
// regular file and where nothing is.
bool notARegularFile(const std::string& path);

class zipReader {
public:
    // Refuses what notARegularFile names without opening it.
    static Result<std::unique_ptr<zipReader>> open(const std::string& path);
    ~zipReader();
    zipReader(const zipReader&) = delete;
    zipReader& operator=(const zipReader&) = delete;

    uint64_t count() const;
    Result<zipEntryInfo> entry(uint64_t index) const;
    // At most limit bytes of the entry's contents.
    Result<std::string> read(uint64_t index, uint64_t limit) const;

private:
    explicit zipReader(struct zip* z) : z_(z) {}
    struct zip* z_;
};

}  // namespace mrw

/*
 * Wraps libzip for building archives in memory (zipBytes) or on disk (zipWriter), and for reading
 * them (zipReader). Added entries are only registered; their data is read and compressed when the
 * archive is closed, so the sources must last until then. A successful close frees the libzip
 * handle, while a failed one leaves it to be discarded. A source belongs to the caller until the
 * archive has accepted it. Error texts are taken before the handle that holds them is freed.
 */
#include "base/zip.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <cstring>

#include "base/text.hpp"

namespace mrw {

namespace {

// For zip_open, which reports a bare code. The text is copied before zip_error_fini, which may
// free it.
std::string codeText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// UTF-8 names are marked as such; other bytes are stored as they are.
zip_flags_t nameFlags(const std::string& name) { return validUtf8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS; }

Error archiveError(zip_t* z) { return Error{zip_strerror(z)}; }
Error sourceError(zip_source_t* s) { return Error{zip_error_strerror(zip_source_error(s))}; }

// Little-endian, so bytes 34 12 give 0x1234. The casts to unsigned char stop bytes from 0x80 up
// being sign-extended; callers check the range.
uint16_t get16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t get32(const std::string& b, size_t at) { return get16(b, at) | static_cast<uint32_t>(get16(b, at + 2)) << 16; }

// libzip always writes some date (1980-01-01 at the earliest); an entry without a time has zeros there,
// in its local header and in its central directory record alike.
bool zeroEntryTimes(std::string& b) {
    if (b.size() < 22) return false;
    // The end record is 22 bytes when it has no archive comment, so it must be exactly the tail of
    // the buffer. It holds the entry count at 10 and the central directory's offset at 16.
    size_t eocd = b.size() - 22;
    if (get32(b, eocd) != 0x06054b50) return false;
    uint16_t n = get16(b, eocd + 10);
    size_t at = get32(b, eocd + 16);
    for (uint16_t i = 0; i < n; i++) {
        if (at + 46 > b.size() || get32(b, at) != 0x02014b50) return false;
        size_t local = get32(b, at + 42);
        if (local + 30 > b.size() || get32(b, local) != 0x04034b50) return false;
        // The four bytes are the time and the date, two each; they lie at 12 in the central record
        // but at 10 in the local header.
        std::memset(b.data() + at + 12, 0, 4);
        std::memset(b.data() + local + 10, 0, 4);
        // Steps over the fixed 46 bytes plus name, extra field and comment: a 5-byte name with
        // neither of the others makes 51.
        at += 46 + get16(b, at + 28) + get16(b, at + 30) + get16(b, at + 32);
    }
    return true;
}

}  // namespace

Result<std::string> zipBytes(const std::vector<zipEntryData>& entries) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!out) {
        Error e{zip_error_strerror(&err)};
        zip_error_fini(&err);
        return std::unexpected(e);
    }
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!z) {
        Error e{zip_error_strerror(&err)};
        zip_error_fini(&err);
        // The failed open has not taken the source over, so it is freed here.
        zip_source_free(out);
        return std::unexpected(e);
    }
    zip_error_fini(&err);
    zip_source_keep(out);  // the archive's bytes are read back from it after the close
    for (const auto& en : entries) {
        // The final 0 leaves the buffer with the caller; libzip reads it in place, so entries must
        // stay unchanged until zip_close.
        zip_source_t* src = zip_source_buffer(z, en.Data.data(), en.Data.size(), 0);
        if (!src) {
            Error e = archiveError(z);
            zip_discard(z);
            zip_source_free(out);
            return std::unexpected(e);
        }
        zip_int64_t idx = zip_file_add(z, en.Name.c_str(), src, nameFlags(en.Name));
        if (idx < 0 || zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) != 0) {
            // Only a refused source is still ours. If setting the compression failed, the archive
            // already owns it and zip_discard frees it.
            if (idx < 0) zip_source_free(src);
            Error e = archiveError(z);
            zip_discard(z);
            zip_source_free(out);
            return std::unexpected(e);
        }
    }
    if (zip_close(z) != 0) {
        Error e = archiveError(z);
        zip_discard(z);
        zip_source_free(out);
        return std::unexpected(e);
    }
    std::string bytes;
    zip_stat_t st;
    if (zip_source_stat(out, &st) != 0 || zip_source_open(out) != 0) {
        Error e = sourceError(out);
        zip_source_free(out);
        return std::unexpected(e);
    }
    bytes.resize(st.size);
    zip_int64_t got = st.size ? zip_source_read(out, bytes.data(), st.size) : 0;
    // Taken before the source is closed and freed, though it is used only if the read fell short.
    Error readErr = sourceError(out);
    zip_source_close(out);
    zip_source_free(out);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return std::unexpected(readErr);
    if (!zeroEntryTimes(bytes)) return fail("zip: unexpected archive layout");
    return bytes;
}

// libzip writes the file at path only in close(), so an existing file there stays as it is until
// then.
Result<std::unique_ptr<zipWriter>> zipWriter::create(const std::string& path) {
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) return fail(path + ": " + codeText(code));
    return std::unique_ptr<zipWriter>(new zipWriter(z));
}

// Reached with a handle only when close() was not called; the added entries are then dropped
// unwritten.
zipWriter::~zipWriter() {
    if (z_) zip_discard(z_);
}

Status zipWriter::addFile(const std::string& name, const std::string& file) {
    // Start 0 and length -1 take the whole file.
    zip_source_t* src = zip_source_file(z_, file.c_str(), 0, -1);
    if (!src) return std::unexpected(archiveError(z_));
    zip_int64_t idx = zip_file_add(z_, name.c_str(), src, nameFlags(name));
    if (idx < 0) {
        zip_source_free(src);
        return std::unexpected(archiveError(z_));
    }
    if (zip_set_file_compression(z_, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) != 0)
        return std::unexpected(archiveError(z_));
    return {};
}

// z_ is null afterwards whether or not this succeeds, so the destructor does not free it again; no
// other call may follow.
Status zipWriter::close() {
    if (zip_close(z_) != 0) {
        Error e = archiveError(z_);
        zip_discard(z_);
        z_ = nullptr;
        return std::unexpected(e);
    }
    z_ = nullptr;
    return {};
}

// Follows symbolic links, so a link to a regular file passes. A failing stat gives false too,
// leaving zip_open to report the reason.
bool notARegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

Result<std::unique_ptr<zipReader>> zipReader::open(const std::string& path) {
    if (notARegularFile(path)) return fail(path + ": not a regular file");
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!z) return fail(codeText(code));
    return std::unique_ptr<zipReader>(new zipReader(z));
}

// Nothing is ever changed through a reader, so discarding is enough.
zipReader::~zipReader() { zip_discard(z_); }

uint64_t zipReader::count() const {
    zip_int64_t n = zip_get_num_entries(z_, 0);
    return n < 0 ? 0 : static_cast<uint64_t>(n);
}

Result<zipEntryInfo> zipReader::entry(uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // The raw flag gives the name's bytes as stored, without conversion. A field that libzip does
    // not mark as valid keeps its default.
    if (zip_stat_index(z_, index, ZIP_FL_ENC_RAW, &st) != 0) return std::unexpected(archiveError(z_));
    zipEntryInfo info;
    if (st.valid & ZIP_STAT_NAME) info.Name = st.name;
    if (st.valid & ZIP_STAT_SIZE) info.Size = st.size;
    return info;
}

// Returns at most limit bytes; a longer entry is cut there without an error, whatever size its
// record states.
Result<std::string> zipReader::read(uint64_t index, uint64_t limit) const {
    zip_file_t* f = zip_fopen_index(z_, index, 0);
    if (!f) return std::unexpected(archiveError(z_));
    std::string data;
    char buf[65536];
    while (data.size() < limit) {
        // With limit 100000 the first read asks for 65536 bytes and, if that is filled, the next
        // for 34464.
        uint64_t want = std::min<uint64_t>(sizeof buf, limit - data.size());
        zip_int64_t n = zip_fread(f, buf, want);
        if (n < 0) {
            Error e{zip_error_strerror(zip_file_get_error(f))};
            zip_fclose(f);
            return std::unexpected(e);
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    zip_fclose(f);
    return data;
}

}  // namespace mrw

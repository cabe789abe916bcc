#pragma once
// Zip files for tests: read back with libzip, headers checked byte by byte, crafted archives written.
#include <zip.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ziptest {

struct entry {
    std::string Name;
    std::string Data;
    int Method = -1;      // compression method of the central directory
    unsigned Time = 0;    // DOS time field of the central directory
    unsigned Date = 0;    // DOS date field of the central directory
    unsigned LocalTime = 0, LocalDate = 0;
    time_t MTime = 0;     // as libzip reads it
};

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline unsigned le16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b.at(at)) | static_cast<unsigned char>(b.at(at + 1)) << 8;
}
inline unsigned le32(const std::string& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Every entry in archive order, contents read through libzip and header fields read from the bytes.
inline std::vector<entry> readAll(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) throw std::runtime_error("cannot open zip " + path);
    std::vector<entry> out;
    zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; i++) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st);
        entry e;
        e.Name = st.name;
        e.MTime = st.mtime;
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (!f || (st.size && zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size)))
            throw std::runtime_error("cannot read " + e.Name);
        zip_fclose(f);
        e.Data = data;
        out.push_back(e);
    }
    zip_discard(z);
    // The central directory, walked by hand (no comment after the end record).
    std::string b = slurp(path);
    size_t eocd = b.size() - 22;
    if (le32(b, eocd) != 0x06054b50) throw std::runtime_error("no end record in " + path);
    size_t at = le32(b, eocd + 16);
    for (auto& e : out) {
        if (le32(b, at) != 0x02014b50) throw std::runtime_error("bad central record");
        e.Method = static_cast<int>(le16(b, at + 10));
        e.Time = le16(b, at + 12);
        e.Date = le16(b, at + 14);
        size_t local = le32(b, at + 42);
        e.LocalTime = le16(b, local + 10);
        e.LocalDate = le16(b, local + 12);
        at += 46 + le16(b, at + 28) + le16(b, at + 30) + le16(b, at + 32);
    }
    return out;
}

inline std::vector<std::string> names(const std::vector<entry>& entries) {
    std::vector<std::string> v;
    for (const auto& e : entries) v.push_back(e.Name);
    return v;
}

// Writes an archive with exactly these names, stored as given (libzip keeps "../" and "/" names).
inline void write(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot create zip " + path);
    // libzip reads the buffers at close, so they must live until then.
    std::vector<std::string> keep;
    keep.reserve(files.size());
    for (const auto& [name, data] : files) {
        keep.push_back(data);
        zip_source_t* s = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
        if (!s || zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("cannot add " + name + ": " + zip_strerror(z));
    }
    if (zip_close(z) != 0) throw std::runtime_error("cannot write zip " + path);
}

}  // namespace ziptest

// libzip's functions as this program calls them, forwarded to the library opened at the first call.
// Without the library nothing opens, every call fails through libzip's own failure values, and
// zip_error_strerror says why.
#define ZIP_EXTERN  // the header's default visibility would clash with the shims' own
#include <zip.h>

#include "platform/dynlib.hpp"

namespace {

// The names here become both the typed pointers of zipApi and the lookups in zipLib, so the two
// cannot drift apart.
#define MRW_ZIP_API(X)                                                                                 \
    X(zip_close) X(zip_discard) X(zip_error_fini) X(zip_error_init) X(zip_error_init_with_code)        \
    X(zip_error_strerror) X(zip_fclose) X(zip_file_add) X(zip_file_get_error)                          \
    X(zip_file_get_external_attributes) X(zip_fopen_index) X(zip_fread) X(zip_get_name)                \
    X(zip_get_num_entries) X(zip_open) X(zip_open_from_source) X(zip_set_file_compression)             \
    X(zip_source_buffer) X(zip_source_buffer_create) X(zip_source_close) X(zip_source_error)           \
    X(zip_source_file) X(zip_source_free) X(zip_source_keep) X(zip_source_open) X(zip_source_read)     \
    X(zip_source_stat) X(zip_stat_index) X(zip_stat_init) X(zip_strerror)

struct zipApi {
    mrw::platform::dynLib Lib;
    MRW_ZIP_API(MRW_DYN_FIELD)
};

// The table is filled once and its library is never closed, so the pointers stay valid for later
// calls. It is handed out const: after the first call nothing changes it, and threads can read it
// without a lock.
const zipApi& zipLib() {
    static const zipApi loaded = [] {
        zipApi api;
        api.Lib = mrw::platform::openDynLib("libzip.so.4");
        // Runs even after a failed open; each lookup then just stores null and leaves the first
        // Failure text in place.
        MRW_ZIP_API(MRW_DYN_LOOKUP)
        return api;
    }();
    return loaded;
}

// False when the library did not open or lacks even one listed function; the forwarders then use
// their own failure values and touch no pointer of the table.
bool ready() { return zipLib().Lib.ok(); }

// The error of a call made without the library; zip_error_strerror gives its text.
void setMissing(zip_error_t* e) {
    // Callers may pass null when they do not want the details. The string member stays null, so
    // such an error owns no memory.
    if (e) *e = zip_error_t{ZIP_ER_INTERNAL, 0, nullptr};
}

// Without the library no archive, source or file exists: a call on one comes from a caller that
// ignored an earlier failure, and fails again.
zip_error_t missingError{ZIP_ER_INTERNAL, 0, nullptr};

}  // namespace

// After a failed close libzip leaves the archive with the caller, who then discards it; without
// the library that zip_discard does nothing.
MRW_DYN_SHIM int zip_close(zip_t* z) { return ready() ? zipLib().zip_close(z) : -1; }

MRW_DYN_SHIM void zip_discard(zip_t* z) {
    if (ready()) zipLib().zip_discard(z);
}

MRW_DYN_SHIM void zip_error_fini(zip_error_t* e) {
    // Errors filled in without the library hold a null string, so there is nothing to release.
    if (ready()) zipLib().zip_error_fini(e);
}

MRW_DYN_SHIM void zip_error_init(zip_error_t* e) {
    // Returning the void call skips the fallback below, which gives the caller's struct defined
    // contents when the library is absent.
    if (ready()) return zipLib().zip_error_init(e);
    *e = zip_error_t{ZIP_ER_OK, 0, nullptr};
}

MRW_DYN_SHIM void zip_error_init_with_code(zip_error_t* e, int code) {
    // The fallback keeps the caller's code, though zip_error_strerror ignores it while the library
    // is missing.
    if (ready()) return zipLib().zip_error_init_with_code(e, code);
    *e = zip_error_t{code, 0, nullptr};
}

// Whatever the code, the one failure possible without the library is the library itself.
MRW_DYN_SHIM const char* zip_error_strerror(zip_error_t* e) {
    // The fallback text belongs to the static table: callers must neither free nor change it.
    return ready() ? zipLib().zip_error_strerror(e) : zipLib().Lib.Failure.c_str();
}

// Unlike its neighbours this function reports failure as an error code, not as -1.
MRW_DYN_SHIM int zip_fclose(zip_file_t* f) { return ready() ? zipLib().zip_fclose(f) : ZIP_ER_INTERNAL; }

MRW_DYN_SHIM zip_int64_t zip_file_add(zip_t* z, const char* name, zip_source_t* src, zip_flags_t flags) {
    // Success gives the new entry's index, and 0 is a valid one, so only a negative result means
    // failure. The source then still belongs to the caller.
    return ready() ? zipLib().zip_file_add(z, name, src, flags) : -1;
}

MRW_DYN_SHIM zip_error_t* zip_file_get_error(zip_file_t* f) {
    // One shared object serves all such calls, so callers must not modify it.
    return ready() ? zipLib().zip_file_get_error(f) : &missingError;
}

MRW_DYN_SHIM int zip_file_get_external_attributes(zip_t* z, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* opsys,
                                                  zip_uint32_t* attributes) {
    // On failure neither opsys nor attributes is written.
    return ready() ? zipLib().zip_file_get_external_attributes(z, index, flags, opsys, attributes) : -1;
}

MRW_DYN_SHIM zip_file_t* zip_fopen_index(zip_t* z, zip_uint64_t index, zip_flags_t flags) {
    return ready() ? zipLib().zip_fopen_index(z, index, flags) : nullptr;
}

MRW_DYN_SHIM zip_int64_t zip_fread(zip_file_t* f, void* buf, zip_uint64_t n) {
    // Not 0, which would read as the end of the file and make a failed read look like an empty
    // entry.
    return ready() ? zipLib().zip_fread(f, buf, n) : -1;
}

MRW_DYN_SHIM const char* zip_get_name(zip_t* z, zip_uint64_t index, zip_flags_t flags) {
    return ready() ? zipLib().zip_get_name(z, index, flags) : nullptr;
}

MRW_DYN_SHIM zip_int64_t zip_get_num_entries(zip_t* z, zip_flags_t flags) {
    // Test for a negative count before converting it: as an unsigned 64-bit loop bound, -1 becomes
    // 18446744073709551615.
    return ready() ? zipLib().zip_get_num_entries(z, flags) : -1;
}

MRW_DYN_SHIM zip_t* zip_open(const char* path, int flags, int* errorp) {
    if (ready()) return zipLib().zip_open(path, flags, errorp);
    // zip_open reports through a plain int, where zip_open_from_source fills a zip_error_t; both
    // are optional here.
    if (errorp) *errorp = ZIP_ER_INTERNAL;
    return nullptr;
}

MRW_DYN_SHIM zip_t* zip_open_from_source(zip_source_t* src, int flags, zip_error_t* error) {
    if (ready()) return zipLib().zip_open_from_source(src, flags, error);
    setMissing(error);
    return nullptr;
}

MRW_DYN_SHIM int zip_set_file_compression(zip_t* z, zip_uint64_t index, zip_int32_t method, zip_uint32_t level) {
    return ready() ? zipLib().zip_set_file_compression(z, index, method, level) : -1;
}

MRW_DYN_SHIM zip_source_t* zip_source_buffer(zip_t* z, const void* data, zip_uint64_t len, int freep) {
    // When this gives null without the library, data has not been taken over even if freep is set,
    // so the caller still has to free it.
    return ready() ? zipLib().zip_source_buffer(z, data, len, freep) : nullptr;
}

MRW_DYN_SHIM zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t len, int freep, zip_error_t* error) {
    if (ready()) return zipLib().zip_source_buffer_create(data, len, freep, error);
    // The caller learns the cause only through error, and keeps data here as well, whatever freep
    // says.
    setMissing(error);
    return nullptr;
}

MRW_DYN_SHIM int zip_source_close(zip_source_t* s) { return ready() ? zipLib().zip_source_close(s) : -1; }

MRW_DYN_SHIM zip_error_t* zip_source_error(zip_source_t* s) {
    // Never null on this path, so a caller can pass the result straight to zip_error_strerror.
    return ready() ? zipLib().zip_source_error(s) : &missingError;
}

MRW_DYN_SHIM zip_source_t* zip_source_file(zip_t* z, const char* path, zip_uint64_t start, zip_int64_t len) {
    return ready() ? zipLib().zip_source_file(z, path, start, len) : nullptr;
}

MRW_DYN_SHIM void zip_source_free(zip_source_t* s) {
    if (ready()) zipLib().zip_source_free(s);
}

MRW_DYN_SHIM void zip_source_keep(zip_source_t* s) {
    // Keep and free are both empty without the library, so a caller's pairs of them still balance.
    if (ready()) zipLib().zip_source_keep(s);
}

MRW_DYN_SHIM int zip_source_open(zip_source_t* s) { return ready() ? zipLib().zip_source_open(s) : -1; }

MRW_DYN_SHIM zip_int64_t zip_source_read(zip_source_t* s, void* buf, zip_uint64_t n) {
    // As in zip_fread, 0 would mean the end of the data.
    return ready() ? zipLib().zip_source_read(s, buf, n) : -1;
}

MRW_DYN_SHIM int zip_source_stat(zip_source_t* s, zip_stat_t* st) {
    // st is left as it was on failure, so its fields must not be read then; zip_stat_index behaves
    // the same way.
    return ready() ? zipLib().zip_source_stat(s, st) : -1;
}

MRW_DYN_SHIM int zip_stat_index(zip_t* z, zip_uint64_t index, zip_flags_t flags, zip_stat_t* st) {
    return ready() ? zipLib().zip_stat_index(z, index, flags, st) : -1;
}

MRW_DYN_SHIM void zip_stat_init(zip_stat_t* st) {
    if (ready()) return zipLib().zip_stat_init(st);
    *st = zip_stat_t{};
    // Zero would name the archive's first entry; the largest value stands for no entry.
    st->index = ZIP_UINT64_MAX;
}

MRW_DYN_SHIM const char* zip_strerror(zip_t* z) {
    // The fallback does not look at z, so the null that a failed zip_open returned can be passed
    // here.
    return ready() ? zipLib().zip_strerror(z) : zipLib().Lib.Failure.c_str();
}

// libcurl's functions as this program calls them, forwarded to the library opened at the first call.
// Without the library every call fails through libcurl's own failure values, and the texts of
// curl_easy_strerror and curl_url_strerror say why.
#include <curl/curl.h>

#include <cstdarg>

#include "platform/dynlib.hpp"

// libcurl 7.16 to 8 all carry the name opened below; headers of another major version would not fit it.
static_assert(LIBCURL_VERSION_MAJOR == 7 || LIBCURL_VERSION_MAJOR == 8, "libcurl.so.4 belongs to libcurl 7 and 8");

namespace {

#define MRW_CURL_API(X)                                                                                    \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_perform) X(curl_easy_setopt)   \
    X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_free) X(curl_slist_append) X(curl_slist_free_all)   \
    X(curl_url) X(curl_url_cleanup) X(curl_url_get) X(curl_url_set) X(curl_url_strerror)

struct curlApi {
    mrw::platform::dynLib Lib;
    MRW_CURL_API(MRW_DYN_FIELD)
};

const curlApi& curl() {
    static const curlApi loaded = [] {
        curlApi api;
        api.Lib = mrw::platform::openDynLib("libcurl.so.4");
        MRW_CURL_API(MRW_DYN_LOOKUP)
        return api;
    }();
    return loaded;
}

// What curl_url hands out when the library is missing: every call on it fails, and the failure's text
// names the library, where a null handle would read as "out of memory".
char missingURLHandle;

}  // namespace

MRW_DYN_SHIM CURLcode curl_global_init(long flags) {
    const curlApi& c = curl();
    return c.Lib.ok() ? c.curl_global_init(flags) : CURLE_FAILED_INIT;
}

MRW_DYN_SHIM CURL* curl_easy_init(void) {
    const curlApi& c = curl();
    return c.Lib.ok() ? c.curl_easy_init() : nullptr;
}

MRW_DYN_SHIM void curl_easy_cleanup(CURL* h) {
    const curlApi& c = curl();
    if (c.Lib.ok()) c.curl_easy_cleanup(h);
}

MRW_DYN_SHIM CURLcode curl_easy_perform(CURL* h) {
    const curlApi& c = curl();
    return c.Lib.ok() ? c.curl_easy_perform(h) : CURLE_FAILED_INIT;
}

// The one argument's type follows from the option's number range, as libcurl itself reads it.
MRW_DYN_SHIM CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
    const curlApi& c = curl();
    if (!c.Lib.ok()) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = c.curl_easy_setopt(h, option, va_arg(ap, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = c.curl_easy_setopt(h, option, va_arg(ap, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        rc = c.curl_easy_setopt(h, option, va_arg(ap, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = c.curl_easy_setopt(h, option, va_arg(ap, curl_off_t));
    } else {
        rc = c.curl_easy_setopt(h, option, va_arg(ap, void*));
    }
    va_end(ap);
    return rc;
}

// Every kind of information is written through one pointer.
MRW_DYN_SHIM CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
    const curlApi& c = curl();
    if (!c.Lib.ok()) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    return c.curl_easy_getinfo(h, info, out);
}

MRW_DYN_SHIM const char* curl_easy_strerror(CURLcode code) {
    const curlApi& c = curl();
    return c.Lib.ok() ? c.curl_easy_strerror(code) : c.Lib.Failure.c_str();
}

MRW_DYN_SHIM void curl_free(void* p) {
    const curlApi& c = curl();
    if (c.Lib.ok()) c.curl_free(p);
}

MRW_DYN_SHIM curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const curlApi& c = curl();
    return c.Lib.ok() ? c.curl_slist_append(list, text) : nullptr;
}

MRW_DYN_SHIM void curl_slist_free_all(curl_slist* list) {
    const curlApi& c = curl();
    if (c.Lib.ok()) c.curl_slist_free_all(list);
}

MRW_DYN_SHIM CURLU* curl_url(void) {
    const curlApi& c = curl();
    return c.Lib.ok() ? c.curl_url() : reinterpret_cast<CURLU*>(&missingURLHandle);
}

MRW_DYN_SHIM void curl_url_cleanup(CURLU* u) {
    const curlApi& c = curl();
    if (c.Lib.ok()) c.curl_url_cleanup(u);
}

MRW_DYN_SHIM CURLUcode curl_url_get(CURLU* u, CURLUPart what, char** part, unsigned int flags) {
    const curlApi& c = curl();
    if (!c.Lib.ok()) {
        if (part) *part = nullptr;
        return CURLUE_BAD_HANDLE;
    }
    return c.curl_url_get(u, what, part, flags);
}

MRW_DYN_SHIM CURLUcode curl_url_set(CURLU* u, CURLUPart what, const char* part, unsigned int flags) {
    const curlApi& c = curl();
    return c.Lib.ok() ? c.curl_url_set(u, what, part, flags) : CURLUE_BAD_HANDLE;
}

MRW_DYN_SHIM const char* curl_url_strerror(CURLUcode code) {
    const curlApi& c = curl();
    return c.Lib.ok() ? c.curl_url_strerror(code) : c.Lib.Failure.c_str();
}

#include "platform/font_config.hpp"

// A build without the window may lack fontconfig's header; nothing there reads fonts.
#if __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#define MRW_HAVE_FONTCONFIG 1
#endif

#include "platform/dynlib.hpp"

namespace mrw::platform {

#ifdef MRW_HAVE_FONTCONFIG

namespace {

// The few functions of fontconfig called here, opened by name from the library the window's toolkit
// links, so that nothing else here depends on it.
#define MRW_FC_API(X)                                                                                   \
    X(FcInit) X(FcPatternCreate) X(FcPatternAddString) X(FcPatternDestroy) X(FcObjectSetBuild)         \
    X(FcObjectSetDestroy) X(FcFontList) X(FcFontSetDestroy)

struct fontConfigApi {
    dynLib Lib;
    MRW_FC_API(MRW_DYN_FIELD)
};

// Kept open: the configuration it reads stays for the toolkit.
const fontConfigApi& fontConfig() {
    static const fontConfigApi table = [] {
        fontConfigApi api;
        api.Lib = openDynLib("libfontconfig.so.1");
        if (api.Lib.Handle) { MRW_FC_API(MRW_DYN_LOOKUP) }
        return api;
    }();
    return table;
}

}  // namespace

fontConfigReader::fontConfigReader() {
    // fontconfig's initialisation is idempotent and safe to race: a toolkit that does not wait repeats it.
    // The library is opened here: an open on the thread would wait for whatever the caller opens next.
    if (!fontConfig().Lib.ok()) return;
    worker = std::thread([] { fontConfig().FcInit(); });
}

fontConfigReader::~fontConfigReader() { wait(); }

void fontConfigReader::wait() {
    if (worker.joinable()) worker.join();
}

bool fontFamilyInstalled(const std::string& family) {
    const fontConfigApi& fc = fontConfig();
    if (!fc.Lib.ok() || !fc.FcInit()) return false;
    FcPattern* pattern = fc.FcPatternCreate();
    if (!pattern) return false;
    fc.FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* fields = fc.FcObjectSetBuild(FC_FAMILY, static_cast<const char*>(nullptr));
    FcFontSet* found = fields ? fc.FcFontList(nullptr, pattern, fields) : nullptr;
    bool any = found && found->nfont > 0;
    if (found) fc.FcFontSetDestroy(found);
    if (fields) fc.FcObjectSetDestroy(fields);
    fc.FcPatternDestroy(pattern);
    return any;
}

#else

fontConfigReader::fontConfigReader() = default;
fontConfigReader::~fontConfigReader() = default;
void fontConfigReader::wait() {}
bool fontFamilyInstalled(const std::string&) { return false; }

#endif

}  // namespace mrw::platform

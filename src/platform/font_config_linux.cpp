#include "platform/font_config.hpp"

#include <dlfcn.h>

namespace mrw::platform {

namespace {

// The few functions of fontconfig called here, typed as its header declares them: the library is the one
// the window's toolkit links, opened by name so that nothing else here depends on it.
struct fcPattern;
struct fcObjectSet;
struct fcFontSet {
    int nfont;
    int sfont;
    fcPattern** fonts;
};

struct fontConfigApi {
    int (*init)() = nullptr;
    fcPattern* (*patternCreate)() = nullptr;
    int (*patternAddString)(fcPattern*, const char*, const unsigned char*) = nullptr;
    void (*patternDestroy)(fcPattern*) = nullptr;
    fcObjectSet* (*objectSetBuild)(const char*, ...) = nullptr;
    void (*objectSetDestroy)(fcObjectSet*) = nullptr;
    fcFontSet* (*fontList)(void*, fcPattern*, fcObjectSet*) = nullptr;
    void (*fontSetDestroy)(fcFontSet*) = nullptr;
    bool ok = false;
};

template <class F>
bool lookUp(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

// Kept open: the configuration it reads stays for the toolkit.
const fontConfigApi& fontConfig() {
    static const fontConfigApi table = [] {
        fontConfigApi a;
        void* lib = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!lib) return a;
        a.ok = lookUp(lib, "FcInit", a.init) && lookUp(lib, "FcPatternCreate", a.patternCreate) &&
               lookUp(lib, "FcPatternAddString", a.patternAddString) &&
               lookUp(lib, "FcPatternDestroy", a.patternDestroy) &&
               lookUp(lib, "FcObjectSetBuild", a.objectSetBuild) &&
               lookUp(lib, "FcObjectSetDestroy", a.objectSetDestroy) && lookUp(lib, "FcFontList", a.fontList) &&
               lookUp(lib, "FcFontSetDestroy", a.fontSetDestroy);
        return a;
    }();
    return table;
}

}  // namespace

fontConfigReader::fontConfigReader() {
    // fontconfig's initialisation is idempotent and safe to race: a toolkit that does not wait repeats it.
    worker = std::thread([] {
        if (const fontConfigApi& fc = fontConfig(); fc.ok) fc.init();
    });
}

fontConfigReader::~fontConfigReader() { wait(); }

void fontConfigReader::wait() {
    if (worker.joinable()) worker.join();
}

bool fontFamilyInstalled(const std::string& family) {
    const fontConfigApi& fc = fontConfig();
    if (!fc.ok || !fc.init()) return false;
    fcPattern* pattern = fc.patternCreate();
    if (!pattern) return false;
    fc.patternAddString(pattern, "family", reinterpret_cast<const unsigned char*>(family.c_str()));
    fcObjectSet* fields = fc.objectSetBuild("family", static_cast<const char*>(nullptr));
    fcFontSet* found = fields ? fc.fontList(nullptr, pattern, fields) : nullptr;
    bool any = found && found->nfont > 0;
    if (found) fc.fontSetDestroy(found);
    if (fields) fc.objectSetDestroy(fields);
    fc.patternDestroy(pattern);
    return any;
}

}  // namespace mrw::platform

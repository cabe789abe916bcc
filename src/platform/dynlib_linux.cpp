#include "platform/dynlib.hpp"

#include <dlfcn.h>

#include "base/fmt.hpp"
#include "base/i18n.hpp"

namespace mrw::platform {

namespace {

std::string loaderText(const char* fallback) {
    const char* e = dlerror();
    return e ? e : fallback;
}

}  // namespace

dynLib openDynLib(const char* soname) {
    dynLib lib;
    // Local: the library's symbols stay out of the global scope, where later loads could bind to them.
    lib.Handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib.Handle) lib.Failure = sfmt(tr("无法加载程序库 %s"), loaderText(soname));
    return lib;
}

void* dynSymbol(dynLib& lib, const char* name) {
    if (!lib.ok()) return nullptr;
    dlerror();
    void* p = dlsym(lib.Handle, name);
    if (!p) lib.Failure = sfmt(tr("无法加载程序库 %s"), loaderText(name));
    return p;
}

}  // namespace mrw::platform

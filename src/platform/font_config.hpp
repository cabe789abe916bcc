#pragma once
// The system's font configuration, read ahead of a window's first text.
#include <string>
#include <thread>

namespace mrw::platform {

// Reads fontconfig's configuration and font caches on a thread of its own, which a window's toolkit
// otherwise reads on the GUI thread when it first looks up a font: the caller goes on meanwhile and waits
// before that first lookup, which then finds them loaded. Does nothing where fontconfig is missing.
class fontConfigReader {
public:
    fontConfigReader();
    ~fontConfigReader();  // waits
    fontConfigReader(const fontConfigReader&) = delete;
    fontConfigReader& operator=(const fontConfigReader&) = delete;
    void wait();

private:
    std::thread worker;
};

// Whether fontconfig lists a font of that family (its names compared as fontconfig does, without case
// or blanks); false where fontconfig is missing. Reads the configuration first if nothing has yet.
bool fontFamilyInstalled(const std::string& family);

}  // namespace mrw::platform

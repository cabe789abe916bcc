#pragma once
// A temporary profile folder for contest engine tests, with the language switch.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "projects/config.hpp"
#include "support/run_mrw.hpp"

namespace contesttest {

struct home {
    mrwtest::sandbox box;

    home() {
        umask(022);  // the modes the files are checked against
        box.mkdir(box.profile());
        mrw::setBaseDir(box.profile());
    }
    ~home() { mrw::setBaseDir(""); }

    void english(bool on) const { box.write(box.profile() + "/config", on ? "gui_lang=en\n" : ""); }
    std::string contests() const { return box.profile() + "/contests"; }
    // Entries directly inside a folder, "." and ".." and the stores' lock files left out.
    static int entries(const std::string& dir) {
        std::error_code ec;
        int n = 0;
        for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec))
            n += !it->path().filename().string().ends_with(".lock");
        return n;
    }
    static unsigned mode(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
};

}  // namespace contesttest

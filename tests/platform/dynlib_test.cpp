// Libraries opened at run time, and the libraries' functions called through the first-use loading.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "base/http.hpp"
#include "base/zip.hpp"
#include "platform/dynlib.hpp"
#include "platform/secret.hpp"
#include "projects/config.hpp"

namespace fs = std::filesystem;
using mrw::platform::dynLib;

namespace {

// A profile folder of its own, so the texts come out in the default language whatever the user's settings.
class DynLib : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override {
        char t[] = "/tmp/mrw-dynlib-XXXXXX";
        root = mkdtemp(t);
        mrw::setBaseDir(root + "/profile");
    }
    void TearDown() override {
        mrw::setBaseDir("");
        fs::remove_all(root);
    }
};

}  // namespace

TEST_F(DynLib, FindsFunctionsAllOrNothing) {
    dynLib lib = mrw::platform::openDynLib("libzip.so.4");
    ASSERT_TRUE(lib.ok()) << lib.Failure;
    const char* (*version)() = nullptr;
    mrw::platform::dynFunction(lib, "zip_libzip_version", version);
    ASSERT_NE(version, nullptr);
    EXPECT_STRNE(version(), "");

    EXPECT_EQ(mrw::platform::dynSymbol(lib, "mrw_no_such_function"), nullptr);
    EXPECT_FALSE(lib.ok());
    EXPECT_TRUE(lib.Failure.starts_with("无法加载程序库 ")) << lib.Failure;
    EXPECT_NE(lib.Failure.find("mrw_no_such_function"), std::string::npos) << lib.Failure;
    // One missing function makes the whole library unusable: no half-working table.
    EXPECT_EQ(mrw::platform::dynSymbol(lib, "zip_libzip_version"), nullptr);
}

TEST_F(DynLib, MissingLibrarySaysWhich) {
    dynLib lib = mrw::platform::openDynLib("libmrw-absent.so.7");
    EXPECT_FALSE(lib.ok());
    EXPECT_EQ(lib.Handle, nullptr);
    EXPECT_TRUE(lib.Failure.starts_with("无法加载程序库 libmrw-absent.so.7")) << lib.Failure;
    EXPECT_EQ(mrw::platform::dynSymbol(lib, "anything"), nullptr);

    ASSERT_TRUE(mrw::makeDirs(mrw::baseDir()));
    ASSERT_TRUE(mrw::writeFile(mrw::globalConfigPath(), "gui_lang=en\n"));
    EXPECT_TRUE(mrw::platform::openDynLib("libmrw-absent.so.7").Failure.starts_with("Cannot load the library "));
}

// Each test runs in a process of its own, so this is the first use of every library here, from many
// threads at once.
TEST_F(DynLib, FirstUseFromManyThreads) {
    const std::string key = root + "/profile/token.key";
    constexpr int threads = 8;
    std::vector<int> good(threads, 0);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; i++) {
        pool.emplace_back([&, i] {
            auto host = mrw::httpURLHost("http://h" + std::to_string(i) + ".example:8080/x");
            auto zipped = mrw::zipBytes({{"a.txt", std::string(100, static_cast<char>('a' + i))}});
            auto sealed = mrw::sealText(key, "token-" + std::to_string(i));
            auto opened = sealed ? mrw::unsealText(key, *sealed) : std::unexpected(sealed.error());
            good[i] = host == "h" + std::to_string(i) + ".example" && zipped && !zipped->empty() && opened &&
                      *opened == "token-" + std::to_string(i);
        });
    }
    for (auto& t : pool) t.join();
    for (int i = 0; i < threads; i++) EXPECT_TRUE(good[i]) << "thread " << i;
}

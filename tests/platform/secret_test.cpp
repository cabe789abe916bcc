/*
 * Seals texts with a key file in a temporary folder and checks that they open again with that key
 * and no other. Sealing creates the key file and its folder on first use, so the tests seal first
 * and then look at the file or unseal. Each test starts from an empty folder, which teardown
 * removes along with the keys.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "platform/secret.hpp"

namespace fs = std::filesystem;

namespace {
struct sealFixture : ::testing::Test {
    std::string dir, key;
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the template must be a writable array.
        char t[] = "/tmp/mrw-secret-XXXXXX";
        dir = mkdtemp(t);
        key = dir + "/profile/token.key";  // its folder does not exist yet
    }
    void TearDown() override { fs::remove_all(dir); }
};
}  // namespace

TEST_F(sealFixture, RoundTripAndKeyFile) {
    const std::vector<std::string> plains = {"", "t", "ghp_0123456789abcdef", "令牌 with blanks", std::string(5000, 'x')};
    for (const auto& plain : plains) {
        auto sealed = mrw::sealText(key, plain);
        ASSERT_TRUE(sealed) << sealed.error().Message;
        EXPECT_TRUE(mrw::isSealedText(*sealed));
        // "mrwsec:v1:", then base64 of nonce, ciphertext and tag.
        ASSERT_TRUE(sealed->starts_with("mrwsec:v1:"));
        std::string body = sealed->substr(10);
        EXPECT_EQ(body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        // Base64 turns each started group of 3 bytes into 4 characters, and adding 2 rounds the
        // division up. An empty text still has 12 + 16 bytes: 30 / 3 = 10 groups, 40 characters.
        EXPECT_EQ(body.size(), 4 * ((12 + plain.size() + 16 + 2) / 3));
        // A one-letter text can turn up in the base64 by chance, and an empty one is found in any
        // string.
        if (plain.size() > 3) {
            EXPECT_EQ(sealed->find(plain), std::string::npos);
        }
        EXPECT_EQ(sealed->find_first_of("\r\n \t"), std::string::npos);  // one settings value
        auto back = mrw::unsealText(key, *sealed);
        ASSERT_TRUE(back) << back.error().Message;
        EXPECT_EQ(*back, plain);
    }
    struct stat st;
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    // A fresh nonce every time: the same token never seals to the same text.
    EXPECT_NE(*mrw::sealText(key, "same"), *mrw::sealText(key, "same"));
}

TEST_F(sealFixture, OnlyTheSameKeyOpens) {
    auto sealed = *mrw::sealText(key, "secret-token");
    std::string other = dir + "/other.key";
    // Sealing creates the second key, so the next failure comes from a wrong key, not an absent
    // one.
    ASSERT_TRUE(mrw::sealText(other, "x"));
    EXPECT_FALSE(mrw::unsealText(other, sealed));
    EXPECT_FALSE(mrw::unsealText(dir + "/missing.key", sealed));
    std::string tampered = sealed;
    // Base64 character 20 starts at byte 15, past the 12-byte nonce and inside the ciphertext.
    size_t at = std::string_view(mrw::sealedPrefix).size() + 20;
    tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(mrw::unsealText(key, tampered));
    for (std::string bad : {std::string("secret-token"), std::string(mrw::sealedPrefix), std::string(mrw::sealedPrefix) + "!!!!"})
        EXPECT_FALSE(mrw::unsealText(key, bad)) << bad;
    // A damaged key file is never replaced: values sealed with it would be lost for good.
    ASSERT_TRUE(mrw::writeFile(key, "short"));
    EXPECT_FALSE(mrw::sealText(key, "x"));
    EXPECT_EQ(*mrw::readFile(key), "short");
}

TEST_F(sealFixture, ProcessesMakingTheKeyAtOnceShareIt) {
    std::vector<std::string> sealed(8);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < sealed.size(); i++)
        workers.emplace_back([&, i] {
            // Each thread writes only its own slot, so no lock is needed.
            auto r = mrw::sealText(key, "token-" + std::to_string(i));
            if (r) sealed[i] = *r;
        });
    for (auto& w : workers) w.join();
    for (size_t i = 0; i < sealed.size(); i++) {
        // Opens with the key left on disk; a text sealed under a key that lost the race would fail
        // here.
        auto back = mrw::unsealText(key, sealed[i]);
        ASSERT_TRUE(back) << i;
        EXPECT_EQ(*back, "token-" + std::to_string(i));
    }
    size_t leftovers = 0;
    for (const auto& e : fs::directory_iterator(dir + "/profile")) leftovers += e.path().filename() != "token.key";
    EXPECT_EQ(leftovers, 0u);
}

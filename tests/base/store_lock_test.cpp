// Where the stores' lock files lie, and the lock file an earlier version left beside a store.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.hpp"
#include "base/settings.hpp"
#include "support/run_mrw.hpp"

namespace {

struct profileHome {
    mrwtest::sandbox box;
    profileHome() {
        box.mkdir(box.profile());
        mrw::setBaseDir(box.profile());
    }
    ~profileHome() { mrw::setBaseDir(""); }
};

}  // namespace

TEST(StoreLock, LockFilesStayInTheProductsOwnFolders) {
    profileHome h;
    const std::string profile = h.box.profile(), work = h.box.work();
    const std::string contest = profile + "/contests/mock";
    h.box.mkdir(contest);
    h.box.mkdir(work + "/old");
    struct tc {
        std::string store, lock;  // lock: the exact path, or "*name" for one under the profile's locks folder
    };
    const std::vector<tc> cases = {
        {work + "/p/.mrw/config", work + "/p/.mrw/.config.lock"},
        {work + "/p/.mrw/samples", work + "/p/.mrw/.samples.lock"},
        {profile + "/config", profile + "/.config.lock"},
        {profile + "/registry", profile + "/.registry.lock"},
        {work + "/old/old.ini", "*old.ini.lock"},
        {contest + "/contest.json", "*contest.json.lock"},
        {contest + "/result.json", "*result.json.lock"},
        {contest + "/.build", "*build.lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        std::string lock = mrw::storeLockPath(c.store);
        if (c.lock[0] != '*') {
            EXPECT_EQ(lock, c.lock);
            continue;
        }
        EXPECT_EQ(lock.rfind(profile + "/locks/", 0), 0u) << lock;
        EXPECT_TRUE(lock.ends_with("-" + c.lock.substr(1))) << lock;
    }
    // Each store has a lock of its own, and one store named two ways has one lock.
    EXPECT_NE(mrw::storeLockPath(contest + "/contest.json"), mrw::storeLockPath(profile + "/contests/b/contest.json"));
    std::filesystem::create_directory_symlink(contest, work + "/linked");
    EXPECT_EQ(mrw::storeLockPath(work + "/linked/contest.json"), mrw::storeLockPath(contest + "/contest.json"));

    // Taking a lock leaves nothing in the contest folder or the project folder.
    for (const std::string& store : {contest + "/contest.json", contest + "/.build", work + "/old/old.ini"}) {
        auto lock = mrw::storeLock::take(store);
        ASSERT_TRUE(lock) << lock.error().Message;
        EXPECT_TRUE(std::filesystem::exists(mrw::storeLockPath(store))) << store;
    }
    EXPECT_TRUE(std::filesystem::is_empty(contest));
    EXPECT_TRUE(std::filesystem::is_empty(work + "/old"));
}

TEST(StoreLock, ALockFileAnEarlierVersionLeftIsTakenToo) {
    profileHome h;
    const std::string contest = h.box.profile() + "/contests/mock";
    const std::string store = contest + "/contest.json";
    h.box.write(contest + "/.contest.json.lock", "");
    // An earlier version holds its lock beside the store.
    int earlier = open((contest + "/.contest.json.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(earlier, 0);
    ASSERT_EQ(flock(earlier, LOCK_EX), 0);
    int asked = 0;
    auto waiting = mrw::storeLock::takeUnless(store, [&] { return ++asked > 1; });
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->has_value());
    // Its own lock was let go with the wait: another writer takes it at once.
    {
        int own = open(mrw::storeLockPath(store).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(own, 0);
        EXPECT_EQ(flock(own, LOCK_EX | LOCK_NB), 0);
        close(own);
    }
    ASSERT_EQ(flock(earlier, LOCK_UN), 0);
    {
        auto lock = mrw::storeLock::take(store);
        ASSERT_TRUE(lock);
        // Held now: the earlier version waits for it.
        EXPECT_NE(flock(earlier, LOCK_EX | LOCK_NB), 0);
    }
    EXPECT_EQ(flock(earlier, LOCK_EX | LOCK_NB), 0);
    close(earlier);
}

/*
 * Checks that the single-instance lock shuts out a second holder, even within one process, follows
 * a move, and reports an unusable runtime folder as an error of its own kind. Both tests point
 * XDG_RUNTIME_DIR at a scratch folder before they acquire, so on Linux the lock file lands there.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/test_env.h"
#include "support/command.h"

namespace {

TEST(InstanceLock, SecondAcquireFindsItHeldUntilReleased) {
    ScratchDir dir;
    // Linux keeps the lock file in the session's runtime folder; Windows names a mutex.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    std::optional<InstanceLock> first;
    {
        auto lock = acquire_instance_lock();
        ASSERT_TRUE(lock.has_value()) << lock.error().message;
        first.emplace(std::move(*lock));
    }
#ifndef _WIN32
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Ostrivo_Single_Instance_Lock"));
#endif

    auto second = acquire_instance_lock();
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind, InstanceLockError::Kind::already_running);

    // Moving keeps the lock; only the destruction of its last holder frees it.
    InstanceLock moved = std::move(*first);
    first.reset();
    // first is destroyed by now. If a moved-from lock still released on destruction, this call
    // would succeed.
    EXPECT_FALSE(acquire_instance_lock().has_value());
    { InstanceLock gone = std::move(moved); }
    EXPECT_TRUE(acquire_instance_lock().has_value());
}

TEST(InstanceLock, UnusableRuntimeFolderCannotCreate) {
    SKIP_UNLESS_LINUX("the lock file and its runtime folder are the Linux lock");
    ScratchDir dir;
    // A regular file stands where the folder should be, so no lock file can be made beneath it.
    std::ofstream(dir.path() / "file") << "x";
    ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir.path() / "file").string()};
    auto lock = acquire_instance_lock();
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().kind, InstanceLockError::Kind::cannot_create);
    EXPECT_NE(lock.error().message.find("Ostrivo_Single_Instance_Lock"), std::string::npos);
}

}  // namespace

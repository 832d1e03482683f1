#include "platform/show_request.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/test_env.h"

namespace {

TEST(ShowRequests, ReachTheListenerOnceEachAndFailWithoutOne) {
    ScratchDir dir;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    EXPECT_FALSE(send_show_request().has_value());

    // Two rounds: the second listens where the first one's channel was left behind, as
    // after a crash.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto listening = listen_for_show_requests();
        ASSERT_TRUE(listening.has_value()) << listening.error();
        std::optional<ShowRequests> requests(std::move(*listening));
        EXPECT_FALSE(requests->take());

        ASSERT_TRUE(send_show_request().has_value());
        ASSERT_TRUE(send_show_request().has_value());
        EXPECT_TRUE(requests->take());  // both at once
        EXPECT_FALSE(requests->take());

        ASSERT_TRUE(send_show_request().has_value());
        ShowRequests moved = std::move(*requests);
        requests.reset();
        EXPECT_TRUE(moved.take());
    }
}

}  // namespace

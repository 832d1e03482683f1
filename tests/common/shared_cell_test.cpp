#include "common/shared_cell.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/log_lines.h"

namespace {

using testing::ElementsAre;

// A follower hears every appended line in order, from the thread that appends it, without
// asking the cell; a change that throws is no change; an empty listener stops listening.
TEST(SharedCellListener, HearsEveryChangeInOrderAndNothingAfterItStops) {
    LogCell logs;
    std::vector<std::string> heard;  // touched only under the cell's lock
    logs.listen([&heard](const LogLines& lines) { heard.push_back(lines.empty() ? "" : lines.back()); });

    std::thread writer([&logs] {
        for (const char* text : {"a", "b", "c"}) append_unstamped(logs, text);
    });
    writer.join();
    EXPECT_THROW(logs.update([](LogLines& lines) {
        lines.push_back("half");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    logs.set({"set"});
    logs.listen({});
    append_unstamped(logs, "unheard");

    EXPECT_THAT(heard, ElementsAre("a", "b", "c", "set"));
}

}  // namespace

/*
 * Checks a listing that collects names with a number each, sorts them by a given order and hands
 * them out singly. Names are added first, broke_off may record an error, sort follows, and drain
 * then calls next() until it gives false.
 */
#include "platform/sorted_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = SortedNames<char, int>;

// Every entry next() gives, as "name=told", then how the listing ended.
std::vector<std::string> drain(Names& names) {
    std::vector<std::string> seen;
    for (;;) {
        const auto more = names.next();
        if (!more) {
            seen.push_back("error " + more.error().message());
            continue;
        }
        if (!*more) return seen;
        // A zero must follow the name directly, as C-style calls expect.
        EXPECT_EQ(names.terminated_name()[names.name().size()], '\0');
        seen.push_back(std::string(names.name()) + "=" + std::to_string(names.told()));
    }
}

TEST(SortedNames, GivesTheNamesInTheOrderAskedWithWhatWasToldOfEach) {
    Names names;
    int told = 0;
    // told is the position of adding: "" comes third and gets 2.
    for (const char* name : {"b", "a10", "", "a2", "B", "a"}) names.add(name, told++);
    names.sort([](std::string_view a, std::string_view b) { return a < b; });
    EXPECT_EQ(drain(names), (std::vector<std::string>{"=2", "B=4", "a=5", "a10=1", "a2=3", "b=0"}));
    // Past the end the answer stays false; value_or(true) makes an error fail here too.
    EXPECT_FALSE(names.next().value_or(true));
}

TEST(SortedNames, AListingThatBrokeOffGivesWhatItReadThenTheErrorOnce) {
    const std::error_code error = std::make_error_code(std::errc::io_error);
    Names names;
    names.add("z", 1);
    names.add("y", 2);
    names.broke_off(error);
    names.sort([](std::string_view a, std::string_view b) { return a < b; });
    EXPECT_EQ(drain(names), (std::vector<std::string>{"y=2", "z=1", "error " + error.message()}));

    Names empty;
    empty.broke_off(error);
    EXPECT_EQ(drain(empty), (std::vector<std::string>{"error " + error.message()}));
}

}  // namespace

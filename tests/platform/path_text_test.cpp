#include "platform/path_text.h"

#include <gtest/gtest.h>

#include "platform/atomic_write.h"
#include "platform/temp_folder.h"

namespace {

using test_support::TempFolder;

struct NameCase {
    const char* name;
    std::string text;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class PathTextName : public testing::TestWithParam<NameCase> {};

// The text survives the trip to a path, to the file system and back from a listing.
TEST_P(PathTextName, RoundTripsThroughTheFileSystem) {
    const std::string& text = GetParam().text;
    const std::filesystem::path name = path_from_text(text);
    EXPECT_EQ(path_text(name), text);
    EXPECT_TRUE(path_is_text(name));

    TempFolder dir;
    ASSERT_TRUE(write_file_atomically(dir.path() / name, "x"));
    const auto names = dir.names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(path_text(*names.begin()), text);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PathTextName,
    testing::Values(NameCase{"ascii", "report-2024.txt"},
                    NameCase{"german", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 \xC3\x9C" "bersicht.txt"},
                    NameCase{"japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"},
                    NameCase{"arabic", "\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1"},
                    NameCase{"emoji_outside_bmp", "\xF0\x9F\x9F\xA2 status"}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string replacement = "\xEF\xBF\xBD";

TEST(PathText, InvalidTextBecomesReplacementCharacter) {
    EXPECT_EQ(path_text(path_from_text("a\xFF" "b")), "a" + replacement + "b");
    EXPECT_EQ(path_text(path_from_text("x\xE6\x97")), "x" + replacement);
}

// A name the file system holds but that is no valid text: a stray byte here, an unpaired
// surrogate on Windows.
TEST(PathText, NameThatIsNotTextShowsReplacementCharacter) {
#ifdef _WIN32
    const std::filesystem::path name(std::wstring{L'a', wchar_t(0xD800), L'b'});
#else
    const std::filesystem::path name(std::string("a\xFF" "b"));
#endif
    EXPECT_FALSE(path_is_text(name));
    EXPECT_EQ(path_text(name), "a" + replacement + "b");
}

}  // namespace

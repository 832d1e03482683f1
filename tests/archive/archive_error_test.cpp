// The text of an archive error: the same words the log showed when errors were strings.
#include <gtest/gtest.h>

#include <system_error>

#include "archive/archive_error.h"

namespace {

using sevenz::ArchiveError;

// A text is built in a fixed order: context, message with the name it concerns, cause, and last
// the entry in brackets. A part that is not set leaves no separator behind.
TEST(ArchiveErrorText, EachPartOnlyWhenSet) {
    // The expected texts call full.message() because the wording of a system error depends on the
    // platform.
    const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
    const std::error_code loop = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    ArchiveError read_in_entry = sevenz::archive_error("cannot read archive", full);
    // The entry is the one being read when the error came up, unlike the third argument of
    // archive_error, which names what the operation was applied to.
    read_in_entry.entry = "docs/a.txt";
    ArchiveError refused = sevenz::archive_error("refusing to write", loop, "a/b");
    // When both are set the fault wins: loop's message must not appear in the text.
    refused.fault = "the target folder holds a symbolic link on its path";
    ArchiveError fault_in_entry = sevenz::archive_fault("damaged LZMA data");
    fault_in_entry.entry = "b.bin";
    ArchiveError header = sevenz::archive_fault("LZMA2 encoder gave no end marker");
    header.context = "cannot compress the header";

    const struct {
        const char* what;
        ArchiveError error;
        std::string text;
    } cases[] = {
        {"system error", sevenz::archive_error("cannot write archive", full), "cannot write archive: " + full.message()},
        {"system error on a name", sevenz::archive_error("cannot create", full, "docs/a.txt"),
         "cannot create docs/a.txt: " + full.message()},
        {"system error while an entry was read", read_in_entry, "cannot read archive: " + full.message() + " (in docs/a.txt)"},
        {"format fault", sevenz::archive_fault("damaged archive header (streams)"), "damaged archive header (streams)"},
        {"format fault while an entry was read", fault_in_entry, "damaged LZMA data (in b.bin)"},
        {"cause no code holds replaces the code's message", refused,
         "refusing to write a/b: the target folder holds a symbolic link on its path"},
        {"fault under a context", header, "cannot compress the header: LZMA2 encoder gave no end marker"},
    };
    for (const auto& c : cases) EXPECT_EQ(sevenz::error_text(c.error), c.text) << c.what;
}

}  // namespace

// The shell would start programs and open files for any text it is given: only web
// addresses may reach it. Checked without starting a browser, so only refusals are tested.
#ifdef _WIN32

#include <gtest/gtest.h>

#include "platform/open_url.h"

namespace {

TEST(WindowsOpenUrl, RefusesWhatIsNoWebAddress) {
    for (const char* text : {"C:\\Windows\\System32\\notepad.exe", "notepad", "file:///C:/Windows/win.ini",
                             "javascript:alert(1)", "ftp://example.org/", "http://", "https:/example.org",
                             "https://example.org/a b", "https://example.org/\r\nnotepad", "", " https://example.org"}) {
        EXPECT_FALSE(open_url(text).has_value()) << text;
    }
}

}  // namespace

#endif  // _WIN32

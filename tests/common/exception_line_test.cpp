/*
 * Throws a value and, while its handler is still active, checks the line built from it, down to an
 * int that has no what() text.
 */
#include "common/exception_line.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

template <class Thrown>
std::string line_of(Thrown thrown) {
    try {
        throw thrown;
    } catch (...) {
        return current_exception_line();
    }
}

TEST(ExceptionLine, NamesTheMessageOrSaysItIsUnknown) {
    EXPECT_EQ(line_of(std::runtime_error("kein Platz")), "Fehler: kein Platz");
    EXPECT_EQ(line_of(std::bad_alloc()), "Fehler: std::bad_alloc");
    EXPECT_EQ(line_of(42), "Fehler: Unbekannter Fehler");
}

}  // namespace

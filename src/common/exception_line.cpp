/*
 * Rethrows the exception being handled to learn its type; without one, std::terminate runs.
 */
#include "common/exception_line.h"

#include <exception>

std::string current_exception_line() {
    try {
        throw;
    } catch (const std::exception& e) {
        return std::string("Fehler: ") + e.what();
    } catch (...) {
        return kUnknownErrorText;
    }
}

/*
 * Sets different fields for each kind of failure, lets the entry be added later, and joins
 * whatever is set into text.
 */
#include "archive/archive_error.h"

#include <utility>

namespace sevenz {

ArchiveError archive_error(std::string context, std::error_code code, std::string name) {
    return {.context = std::move(context), .code = code, .name = std::move(name)};
}

ArchiveError archive_fault(std::string fault) { return {.fault = std::move(fault)}; }

ArchiveError in_entry(ArchiveError error, std::string entry) {
    error.entry = std::move(entry);
    return error;
}

std::string error_text(const ArchiveError& error) {
    std::string text = error.context;
    if (!error.name.empty()) text += " " + error.name;
    // A fault wins over the code, and a zero code counts as no cause: "cannot create" with "a.txt"
    // then ends without a colon.
    const std::string cause = !error.fault.empty() ? error.fault : error.code ? error.code.message() : std::string();
    if (!text.empty() && !cause.empty()) text += ": ";
    text += cause;
    if (!error.entry.empty()) text += " (in " + error.entry + ")";
    return text;
}

}  // namespace sevenz

// What went wrong while an archive was written or read, kept as a value: the system's code
// stays with it until the text is made, once, where a log line or message is written.
#pragma once

#include <string>
#include <system_error>

namespace sevenz {

struct ArchiveError {
    std::string context{};  // what failed, short: "cannot write archive", "cannot create"
    std::error_code code{};  // the system's answer, when a system call failed
    std::string name{};     // the file or entry the context acted on
    std::string fault{};    // what is wrong with the data, or another cause no code holds
    std::string entry{};    // the entry whose data was being read when it failed
};

// A failed system call: "cannot write archive: No space left on device", or with a name
// "cannot create docs/a.txt: Permission denied".
ArchiveError archive_error(std::string context, std::error_code code, std::string name = {});

// Damaged or unsupported data, described whole: "damaged archive header (streams)".
ArchiveError archive_fault(std::string fault);

// The error as it concerns the data of one entry: "... (in docs/a.txt)".
ArchiveError in_entry(ArchiveError error, std::string entry);

// "{context} {name}: {fault or the code's message} (in {entry})", each part only when set.
std::string error_text(const ArchiveError& error);

}  // namespace sevenz

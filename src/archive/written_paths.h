// What extractions into one target have put in place there, kept from one archive to the
// next of a restore: a later archive may replace these by an entry of the other kind (a
// file by a folder or the reverse), and nothing else.
#pragma once

#include <span>
#include <string>
#include <unordered_set>

namespace sevenz {

class WrittenPaths {
public:
    // parts: the path below the target, one name each. Its folders are recorded with it.
    void add(std::span<const std::string> parts);
    bool contains(std::span<const std::string> parts) const;

private:
    std::unordered_set<std::string> paths_;  // names joined by '/'
};

}  // namespace sevenz

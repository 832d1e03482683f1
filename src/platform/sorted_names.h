// A folder's listing read whole and put in name order: the names one after the other in
// one buffer, each terminated for the system calls that take it, with what the listing
// told of each. Internal to the platform code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

template <class Char, class Told>
class SortedNames {
public:
    using Name = std::basic_string_view<Char>;

    void add(Name name, const Told& told) {
        entries_.push_back({names_.size(), static_cast<std::uint32_t>(name.size()), told});
        names_.append(name);
        names_.push_back(Char{});
    }

    // The listing broke off: what follows in the folder is unknown. The entries read before
    // are still given, then the error.
    void broke_off(std::error_code error) { broke_off_ = error; }

    // less(Name, Name): the order to give the entries in.
    template <class Less>
    void sort(Less less) {
        std::sort(entries_.begin(), entries_.end(),
                  [&](const Entry& a, const Entry& b) { return less(name_of(a), name_of(b)); });
    }

    // Moves to the next entry: false at the end, the error once the entries read before it
    // are given.
    std::expected<bool, std::error_code> next() {
        if (position_ < entries_.size()) {
            ++position_;
            return true;
        }
        if (!broke_off_) return false;
        const std::error_code error = *broke_off_;
        broke_off_.reset();
        return std::unexpected(error);
    }

    // The entry next() moved to.
    Name name() const { return name_of(current()); }
    const Char* terminated_name() const { return names_.data() + current().at; }
    const Told& told() const { return current().told; }

private:
    struct Entry {
        std::size_t at;
        std::uint32_t size;
        Told told;
    };

    Name name_of(const Entry& e) const { return Name(names_.data() + e.at, e.size); }
    const Entry& current() const { return entries_[position_ - 1]; }

    std::basic_string<Char> names_;
    std::vector<Entry> entries_;
    std::size_t position_ = 0;  // entries given so far
    std::optional<std::error_code> broke_off_;
};

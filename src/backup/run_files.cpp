#include "backup/run_files.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "common/local_time.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kStampLength = 19;  // 2026-01-19_14-03-22
constexpr std::array<std::string_view, 4> kSuffixes = {".7z", ".7z.part", ".FULL.json", ".INCR.json"};
// "_", the stamp and the longest suffix.
constexpr std::size_t kLongestTail = 1 + kStampLength + 10;
// Every stamp taken means a file in the folder; this many in a row means something is wrong.
constexpr int kMaxTries = 100'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_stamp(std::string_view s) {
    static constexpr std::string_view shape = "dddd-dd-dd_dd-dd-dd";
    if (s.size() != shape.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (shape[i] == 'd' ? !is_digit(s[i]) : s[i] != shape[i]) return false;
    return true;
}

int number(std::string_view s) {
    int value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

// The stamp one second later, as calendar arithmetic on the written time: stamps are
// names, so no time zone or clock change enters here.
std::string next_stamp(std::string_view stamp) {
    using namespace std::chrono;
    const year_month_day day{year(number(stamp.substr(0, 4))), month(static_cast<unsigned>(number(stamp.substr(5, 2)))),
                             std::chrono::day(static_cast<unsigned>(number(stamp.substr(8, 2))))};
    const sys_seconds t = sys_days(day) + hours(number(stamp.substr(11, 2))) + minutes(number(stamp.substr(14, 2))) +
                          seconds(number(stamp.substr(17, 2)) + 1);
    const sys_days whole = floor<days>(t);
    const year_month_day d(whole);
    const hh_mm_ss time(t - whole);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u_%02d-%02d-%02d", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

// The stamp of one of the run's names for this base, if the name is one.
std::optional<std::string_view> stamp_of(std::string_view file_name, std::string_view name_base) {
    if (file_name.size() < name_base.size() + 1 + kStampLength || !file_name.starts_with(name_base) ||
        file_name[name_base.size()] != '_')
        return std::nullopt;
    const std::string_view rest = file_name.substr(name_base.size() + 1);
    const std::string_view stamp = rest.substr(0, kStampLength);
    if (!is_stamp(stamp)) return std::nullopt;
    for (const std::string_view suffix : kSuffixes)
        if (rest.substr(kStampLength) == suffix) return stamp;
    return std::nullopt;
}

// The newest stamp of this base in the folder; nothing when there is none or the folder
// cannot be listed (the names are still checked one by one).
std::string newest_stamp(const fs::path& folder, std::string_view name_base) {
    std::string newest;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = path_text(it->path().filename());
        const auto stamp = stamp_of(name, name_base);
        if (stamp && *stamp > newest) newest = *stamp;
    }
    return newest;
}

// true: something is there (a dangling link too); an error when it cannot be told.
std::expected<bool, std::error_code> taken(const fs::path& p) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(p, ec);
    if (status.type() == fs::file_type::not_found) return false;
    if (ec) return std::unexpected(ec);
    return true;
}

}  // namespace

std::string run_name_base(std::string_view source_name) {
    if (source_name.size() + kLongestTail <= kNameLimit) return std::string(source_name);
    std::size_t cut = kNameLimit - kLongestTail;
    while (cut > 0 && (static_cast<unsigned char>(source_name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(source_name.substr(0, cut));
}

std::expected<RunFiles, std::error_code> name_run_files(const fs::path& folder, const std::string& name_base,
                                                        const std::string& kind_token,
                                                        std::chrono::system_clock::time_point start) {
    std::string stamp = format_local_time("%Y-%m-%d_%H-%M-%S", start);
    const std::string newest = newest_stamp(folder, name_base);
    if (!newest.empty() && stamp <= newest) stamp = next_stamp(newest);
    for (int tries = 0; tries < kMaxTries; ++tries, stamp = next_stamp(stamp)) {
        const std::string stem = name_base + "_" + stamp;
        RunFiles files{folder / path_from_text(stem + ".7z"), folder / path_from_text(stem + ".7z.part"),
                       folder / path_from_text(stem + "." + kind_token + ".json")};
        bool free = true;
        for (const fs::path* p : {&files.archive, &files.part, &files.sidecar}) {
            const auto there = taken(*p);
            if (!there) return std::unexpected(there.error());
            free = free && !*there;
        }
        if (free) return files;
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

bool is_run_file_name(std::string_view file_name, std::string_view name_base) {
    return stamp_of(file_name, name_base).has_value();
}

/*
 * Supplies what an incremental run needs to decide which files to pack: the newest sidecar of a
 * folder as the base, and a test of a file's size and modification time against its entry there.
 * relative_key spells the key of a file, and PathKeyHash with PathKeyEqual let a FileMap find that
 * key under another spelling of the same path. File system errors come back as values, so a caller
 * can tell an unreadable file from a changed one. Saving builds the whole text before anything is
 * written.
 */
#include "backup/metadata.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "backup/selection.h"
#include "common/local_time.h"
#include "platform/atomic_write.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace {

// Where native paths are bytes with "/" between names, the key of a path the walk built as
// root / name / ... is simply what follows the root: no conversion, no parsing.
[[maybe_unused]] std::optional<std::string> key_from_bytes(const std::string& root, const std::string& path) {
    // The size test comes before the two index reads, so both positions exist. Root "/src" and
    // path "/src/a/b" give "a/b"; "/srcs/a" fails at the separator test. A root ending in "/" or a
    // doubled "/" is left to path_below in relative_key.
    if (root.empty() || root.back() == '/' || path.size() <= root.size() + 1 || !path.starts_with(root) ||
        path[root.size()] != '/' || path[root.size() + 1] == '/')
        return std::nullopt;
    return path.substr(root.size() + 1);
}
[[maybe_unused]] std::optional<std::string> key_from_bytes(const std::wstring&, const std::wstring&) { return std::nullopt; }

// Case-sensitive, and a leading dot does not start an extension: "a.json" passes, ".json" and
// "a.JSON" do not.
bool has_json_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name != ".." && name.substr(dot + 1) == "json";
}

}  // namespace

// Hashes components instead of raw bytes, because keys that PathKeyEqual calls equal must hash
// alike: "a/b", "a\b" and "./a//b" all feed "a" and "b".
std::size_t PathKeyHash::operator()(std::string_view key) const {
    std::uint64_t h = 1469598103934665603ull;
    KeyComponents parts(key);
    std::string_view part;
    while (parts.next(part)) {
        for (const char c : part) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        // Without this step "ab/c" and "a/bc" would feed the same bytes and collide.
        h = (h ^ 0x2F) * 1099511628211ull;  // a separator between components
    }
    return static_cast<std::size_t>(h);
}

bool PathKeyEqual::operator()(std::string_view a, std::string_view b) const {
    if (a == b) return true;  // keys of one system are mostly spelled alike
    KeyComponents left(a), right(b);
    std::string_view x, y;
    for (;;) {
        const bool more_left = left.next(x), more_right = right.next(y);
        if (more_left != more_right) return false;
        if (!more_left) return true;
        if (x != y) return false;
    }
}

BackupMetadata new_metadata(BackupMode backup_type) {
    BackupMetadata metadata;
    metadata.timestamp = format_local_now("%Y-%m-%d %H:%M:%S");
    metadata.backup_type = backup_type;
    return metadata;
}

std::optional<fs::path> newest_json_entry(const fs::path& folder, const LogCell& logs) {
    struct Candidate {
        fs::path path;
        FileTime modified;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        append_log(logs, kNoBaseLine);
        return std::nullopt;
    }
    // A listing that breaks off keeps the entries read so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (!has_json_extension(path_text(path.filename()))) continue;
        // An entry whose details cannot be read stays a candidate with the zero time, so it loses
        // to every entry dated later than that.
        const auto info = stat_path(path, false);
        candidates.push_back({path, info ? info->modified : FileTime{}});
    }
    if (candidates.empty()) {
        append_log(logs, kNoBaseLine);
        return std::nullopt;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    return candidates.front().path;
}

std::optional<BackupMetadata> find_base_metadata(const fs::path& folder, const LogCell& logs) {
    const auto newest = newest_json_entry(folder, logs);
    if (!newest) return std::nullopt;
    // If the newest entry does not parse, the search ends: no older one is tried and no line is
    // logged.
    auto metadata = read_metadata(*newest);
    if (!metadata) return std::nullopt;
    return std::move(*metadata);
}

std::expected<FileMetadata, std::error_code> read_file_metadata(const fs::path& file) {
    const auto info = stat_path(file, true);
    if (!info) return std::unexpected(info.error());
    return FileMetadata{info->size, info->modified};
}

std::expected<bool, std::error_code> file_changed(const fs::path& file, const FileMetadata* entry) {
    const auto now = stat_path(file, true);
    if (!now) return std::unexpected(now.error());
    return file_changed(*now, entry);
}

// The null test must come first, since the others read the entry. Times are compared for
// inequality, so a file replaced by an older copy counts as changed.
bool file_changed(const FileInfo& now, const FileMetadata* entry) {
    return entry == nullptr || entry->size != now.size || entry->modified != now.modified;
}

std::expected<void, std::string> save_metadata(const BackupMetadata& metadata, const fs::path& sidecar_path) {
    // A record that cannot be serialized returns here, before the sidecar path is touched.
    const auto text = serialize_metadata(metadata);
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomically(sidecar_path, *text); !written) return std::unexpected(written.error().message());
    return {};
}

std::string relative_key(const fs::path& source_root, const fs::path& file) {
    if (auto key = key_from_bytes(source_root.native(), file.native())) return std::move(*key);
    const auto relative = path_below(source_root, file);
    // A file that path_below cannot place under the root is keyed by its whole path.
    if (!relative) return path_text(file);
    try {
        const std::u8string bytes = fs::path(*relative).make_preferred().u8string();
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return path_text(*relative);
    }
}

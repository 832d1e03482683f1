#include "restore/archive_list.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "common/utf16.h"
#include "common/utf8.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> split_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto cut = text.find('_');
        parts.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + 1);
    }
}

// Simple (one to one) upper-case mapping of the scripts that folder names commonly use:
// ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic, Armenian and fullwidth Latin. Other
// characters compare as they are. This follows the file system's upper-case table closely
// enough for archive names, which differ only where their source names differ.
char32_t upper(char32_t c) {
    auto pair_even_upper = [c] { return (c % 2 == 1) ? c - 1 : c; };
    auto pair_odd_upper = [c] { return (c % 2 == 0) ? c - 1 : c; };
    if (c < 0x80) return (c >= U'a' && c <= U'z') ? c - 32 : c;
    if (c == 0xB5) return 0x39C;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return pair_even_upper();
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return pair_odd_upper();
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3C2) return 0x3A3;
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 32;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) return pair_even_upper();
    if (c >= 0x4C1 && c <= 0x4CE) return pair_odd_upper();
    if (c == 0x4CF) return 0x4C0;
    if (c >= 0x561 && c <= 0x586) return c - 48;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

// The name upper-cased and as UTF-16 code units, the form in which the file system compares
// names. Candidates are valid UTF-8, so decoding needs no error path.
std::u16string folded_name(std::string_view utf8) {
    std::u16string out;
    for_each_code_point(utf8, [&out](char32_t c) { append_utf16(out, upper(c)); });
    return out;
}

struct Candidate {
    fs::path path;
    std::string name;
    std::u16string folded;
    std::string key;
};

}  // namespace

std::expected<std::vector<fs::path>, std::string> list_archives(const fs::path& folder) {
    std::error_code ec;
    // A failure to look (other than absence) is left to the listing, which reports it.
    if (!fs::exists(folder, ec) && !ec) return std::unexpected(std::string(kBackupFolderMissingText));

    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(ec.message());

    std::vector<Candidate> candidates;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (path_text(name.extension()) != ".7z") continue;
        const fs::path stem = name.stem();
        if (!path_is_text(stem)) continue;
        const std::string stem_text = path_text(stem);
        const auto parts = split_parts(stem_text);
        if (parts.size() < 3) continue;
        std::string key = std::string(parts[parts.size() - 3]) + "_" + std::string(parts[parts.size() - 2]);
        std::string name_text = path_text(name);
        std::u16string folded = folded_name(name_text);
        candidates.push_back({it->path(), std::move(name_text), std::move(folded), std::move(key)});
    }
    // An entry the listing cannot read ends it; what was listed so far still counts.

    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.folded != b.folded) return a.folded < b.folded;
        return a.name < b.name;  // names that differ only in case, possible here only
    });
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.key < b.key; });

    std::vector<fs::path> paths;
    paths.reserve(candidates.size());
    for (auto& c : candidates) paths.push_back(std::move(c.path));
    return paths;
}

std::string archive_line_text(const ArchiveListLine& line) {
    return "• [" + line.kind + "] " + line.time + " - " + line.file_name;
}

ArchiveListLine archive_list_line(const fs::path& archive, const SidecarReader& read_sidecar) {
    ArchiveListLine line;
    line.file_name = path_text(archive.filename());

    fs::path sidecar = archive;
    sidecar += ".json";
    std::error_code ec;
    if (read_sidecar && fs::exists(sidecar, ec)) {
        if (const auto record = read_sidecar(sidecar)) {
            line.kind = record->backup_type == BackupMode::Incremental ? "INKR" : "VOLL";
            line.time = record->timestamp;
            return line;
        }
    }

    const std::string_view name = line.file_name;
    line.kind = name.find("_FULL") != std::string_view::npos   ? "VOLL"
                : name.find("_INCR") != std::string_view::npos ? "INKR"
                                                               : "VOLL";
    const auto parts = split_parts(name);
    if (parts.size() >= 3) line.time = std::string(parts[parts.size() - 3]) + " " + std::string(parts[parts.size() - 2]);
    return line;
}

ArchiveListArea archive_list_area(const fs::path& folder, const SidecarReader& read_sidecar) {
    const auto archives = list_archives(folder);
    if (!archives) return {kArchiveListErrorText, {}};
    if (archives->empty()) return {kNoArchivesText, {}};
    ArchiveListArea area{std::to_string(archives->size()) + " Archive gefunden:", {}};
    area.lines.reserve(archives->size());
    for (const auto& archive : *archives) area.lines.push_back(archive_line_text(archive_list_line(archive, read_sidecar)));
    return area;
}

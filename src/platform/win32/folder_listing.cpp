#include "platform/folder_listing.h"

#include <windows.h>

#include <cstdint>

#include "platform/fault_injection.h"
#include "platform/sorted_names.h"
#include "platform/win32/file_time.h"
#include "platform/win32/long_path.h"

namespace fs = std::filesystem;

namespace {

std::error_code error_of(DWORD code) { return std::error_code(static_cast<int>(code), std::system_category()); }

// A zero FILETIME means the file system does not keep that time.
std::optional<FileTime> optional_time(const FILETIME& ft) {
    if (ft.dwHighDateTime == 0 && ft.dwLowDateTime == 0) return std::nullopt;
    return to_file_time(ft);
}

bool is_dot_or_dot_dot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// What the listing tells of an entry besides its name.
struct Told {
    DWORD attributes;
    DWORD reparse_tag;
    std::uint64_t size;
    FILETIME modified, accessed, created;
};

Told told_of(const WIN32_FIND_DATAW& d) {
    return {d.dwFileAttributes, d.dwReserved0, (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow,
            d.ftLastWriteTime, d.ftLastAccessTime, d.ftCreationTime};
}

}  // namespace

struct FolderListing::State {
    fs::path folder;
    SortedNames<wchar_t, Told> listed;
    ListedEntry entry;
};

FolderListing::FolderListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

std::expected<FolderListing, std::error_code> FolderListing::open(const fs::path& folder) {
    auto state = std::make_unique<State>();
    state->folder = folder;
    std::wstring pattern = long_path(folder);
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    // The large fetch brings many entries per call, each with its sizes, times and
    // attributes: no further call per file.
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Nothing matched: a drive's root holds no "." entry, so an empty one ends here.
        if (code != ERROR_FILE_NOT_FOUND) return std::unexpected(error_of(code));
        const DWORD attributes = GetFileAttributesW(long_path(folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(error_of(GetLastError()));
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(error_of(ERROR_DIRECTORY));
        return FolderListing(std::move(state));
    }
    // The whole listing, in name order without regard to case as NTFS lists a folder, so
    // that folders on other file systems (FAT, network shares) come in the same order.
    do {
        if (!is_dot_or_dot_dot(data.cFileName)) state->listed.add(NativeName(data.cFileName), told_of(data));
    } while (FindNextFileW(find, &data));
    if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES) state->listed.broke_off(error_of(code));
    FindClose(find);
    state->listed.sort([](NativeName a, NativeName b) {
        return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
               CSTR_LESS_THAN;
    });
    return FolderListing(std::move(state));
}

std::expected<FolderListing, std::error_code> FolderListing::open_folder(NativeName name) const {
    return open(state_->folder / fs::path(std::wstring(name)));
}

std::expected<bool, std::error_code> FolderListing::next() {
    State& s = *state_;
    const auto more = s.listed.next();
    if (!more || !*more) return more;
    const Told& d = s.listed.told();
    ListedEntry& e = s.entry;
    e.name = s.listed.name();
    e.info = FileInfo{};
    // Symbolic links and junctions are name surrogates; other reparse points (cloud
    // placeholders, deduplicated files) are ordinary files and folders to the user.
    if ((d.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(d.reparse_tag)) {
        e.kind = ListedKind::link;
    } else if (d.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        e.kind = ListedKind::folder;
    } else {
        e.kind = ListedKind::other;
        // The listing already holds what a stat would give; the fault point stays where a
        // file's own information is read.
        if (auto fault = injected_fault(FaultPoint::stat)) {
            e.info = std::unexpected(*fault);
        } else {
            FileInfo info;
            info.kind = FileKind::regular;
            info.size = d.size;
            info.modified = to_file_time(d.modified);
            info.accessed = optional_time(d.accessed);
            info.created = optional_time(d.created);
            e.info = info;
        }
    }
    return true;
}

const ListedEntry& FolderListing::entry() const { return state_->entry; }

std::expected<FileInfo, std::error_code> FolderListing::stat_target(NativeName name) const {
    return stat_path(state_->folder / fs::path(std::wstring(name)), true);
}

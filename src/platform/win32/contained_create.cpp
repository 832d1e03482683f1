#include "platform/contained_create.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/wide_text.h"

namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    HANDLE release() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE h_;
};

// The prefixed form is taken as it stands: no device names (CON, NUL), no trimming of
// trailing dots or spaces, so every name reaches the file system as the archive spells it.
std::wstring prefixed(const std::filesystem::path& root) {
    std::wstring p = long_path(root);
    if (p.starts_with(L"\\\\?\\") || p.starts_with(L"\\\\.\\")) return p;
    if (p.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + p.substr(2);
    return L"\\\\?\\" + p;
}

// A name that the file system would read as more than one plain name: a colon selects an
// alternate data stream of another file, the rest are not allowed in names at all.
bool is_plain_name(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (const wchar_t c : name) {
        if (c < 32 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
            c == L'>' || c == L'|')
            return false;
    }
    return true;
}

std::expected<std::wstring, std::error_code> child(const std::wstring& dir, const std::string& name) {
    std::wstring wide = to_utf16(name);
    if (!is_plain_name(wide)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    if (!dir.ends_with(L'\\')) wide.insert(0, 1, L'\\');
    return dir + wide;
}

// Symbolic links, junctions and mount points; other reparse points (cloud placeholders,
// deduplicated files) hold the entry itself and are used like any folder or file.
bool is_link(HANDLE h, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
    return IsReparseTagNameSurrogate(tag.ReparseTag);
}

// Opens the entry itself, never what a link points to. Without delete sharing the entry
// cannot be renamed or swapped for a link while the handle is held.
HANDLE open_entry(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::expected<Handle, std::error_code> open_or_make_folder(const std::wstring& path) {
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return std::unexpected(last_error());
    Handle h(open_entry(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (h.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) return std::unexpected(last_error());
    if (is_link(h.get(), info.dwFileAttributes))
        return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    return h;
}

// A file that stands where a folder is wanted goes, when it may; then the folder is made.
bool replace_file_by_folder(const std::wstring& path, std::span<const std::string> parts,
                            const ContainedTree::MayReplace& may_replace) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (!may_replace || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) || !may_replace(parts))
        return false;
    return DeleteFileW(path.c_str()) != 0;
}

// Walks down from the root, keeping every folder of the way open until the caller is done.
std::expected<std::wstring, std::error_code> walk(const std::filesystem::path& root, std::span<const std::string> parts,
                                                  std::vector<Handle>& held,
                                                  const ContainedTree::MayReplace& may_replace) {
    std::wstring dir = prefixed(root);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto path = child(dir, parts[i]);
        if (!path) return std::unexpected(path.error());
        auto folder = [&] {
            auto made = open_or_make_folder(*path);
            if (!made && made.error() == std::errc::not_a_directory &&
                replace_file_by_folder(*path, parts.first(i + 1), may_replace))
                return open_or_make_folder(*path);
            return made;
        }();
        if (!folder) return std::unexpected(folder.error());
        held.push_back(std::move(*folder));
        dir = std::move(*path);
    }
    return dir;
}

// Whether the folder at path (parts below the root), and everything in it, may be replaced.
bool folder_replaceable(const std::wstring& path, std::vector<std::string>& parts,
                        const ContainedTree::MayReplace& may_replace) {
    if (!may_replace(parts)) return false;
    WIN32_FIND_DATAW item{};
    const HANDLE find = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &item, FindExSearchNameMatch,
                                         nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        const std::wstring name = item.cFileName;
        if (name == L"." || name == L"..") continue;
        parts.push_back(to_utf8(name));
        if (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            ok = false;
        else if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = folder_replaceable(path + L"\\" + name, parts, may_replace);
        else
            ok = may_replace(parts);
        parts.pop_back();
    } while (ok && FindNextFileW(find, &item));
    FindClose(find);
    return ok;
}

// Removes the folder at path with everything in it; links inside were refused before.
bool remove_folder(const std::wstring& path) {
    std::vector<std::pair<std::wstring, bool>> children;  // name, is a folder
    WIN32_FIND_DATAW item{};
    const HANDLE find = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &item, FindExSearchNameMatch,
                                         nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = item.cFileName;
            if (name == L"." || name == L"..") continue;
            const bool folder = (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                !(item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
            children.emplace_back(name, folder);
        } while (FindNextFileW(find, &item));
        FindClose(find);
    }
    bool ok = true;
    for (const auto& [name, folder] : children) {
        const std::wstring at = path + L"\\" + name;
        ok = (folder ? remove_folder(at) : DeleteFileW(at.c_str()) != 0) && ok;
    }
    return ok && RemoveDirectoryW(path.c_str()) != 0;
}

// Temporary names unlikely to meet another process's: a random start per process, then
// counted; one that exists all the same is skipped.
std::wstring next_temporary_name() {
    static const std::uint64_t base = [] {
        std::random_device seed;
        return (std::uint64_t{seed()} << 32) ^ seed() ^ GetCurrentProcessId();
    }();
    static std::atomic<std::uint64_t> counter{0};
    wchar_t text[40];
    std::swprintf(text, 40, L".ostrivo-%016llx.tmp",
                  static_cast<unsigned long long>(base + counter.fetch_add(1, std::memory_order_relaxed)));
    return text;
}

bool is_temporary_name(std::wstring_view name) {
    static constexpr std::wstring_view head = L".ostrivo-", tail = L".tmp";
    if (name.size() != head.size() + 16 + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) return false;
    for (std::size_t i = head.size(); i < head.size() + 16; ++i)
        if (!((name[i] >= L'0' && name[i] <= L'9') || (name[i] >= L'a' && name[i] <= L'f'))) return false;
    return true;
}

// Removes what an extraction that was stopped midway left in the folder dir: plain files
// (no folders, no links) whose names are exactly of the temporary kind.
void sweep_temporaries(const std::wstring& dir) {
    WIN32_FIND_DATAW item{};
    const HANDLE find = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &item, FindExSearchNameMatch,
                                         nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> left;
    do {
        if (!(item.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            is_temporary_name(item.cFileName))
            left.emplace_back(item.cFileName);
    } while (FindNextFileW(find, &item));
    FindClose(find);
    for (const auto& name : left) DeleteFileW((dir + L"\\" + name).c_str());
}

std::error_code move_error(DWORD code) { return std::error_code(static_cast<int>(code), std::system_category()); }

}  // namespace

// The folders of the file's path stay open (without delete sharing) until it is placed, so
// none of them can be swapped for a link in between.
struct StagedFile::State {
    std::vector<Handle> held;
    std::wstring temporary;  // full paths; temporary is empty when made under its own name
    std::wstring final_path;
    std::wstring dir;                // the folder both lie in
    std::vector<std::string> parts;  // the place below the root
    bool made = false;               // a file was made, under its name or the temporary one
    bool placed = false;
};

StagedFile::StagedFile(OutputFile file, std::unique_ptr<State> state)
    : file_(std::move(file)), state_(std::move(state)) {}
StagedFile::StagedFile(StagedFile&&) noexcept = default;

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        state_ = std::move(other.state_);
    }
    return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
    (void)file_.close();
    // A file made under its own name had nothing there before it, so nothing is left.
    if (state_ && state_->made && !state_->placed)
        DeleteFileW(state_->temporary.empty() ? state_->final_path.c_str() : state_->temporary.c_str());
    state_.reset();
}

// Each call walks down from the root again: the folder handles of one walk are held only
// while that entry is created.
struct ContainedTree::State {
    std::filesystem::path root;
    MayReplace may_replace;
    std::unordered_set<std::string> swept;  // folders cleared of left temporary files
};

ContainedTree::ContainedTree(std::unique_ptr<State> state) : state_(std::move(state)) {}
ContainedTree::ContainedTree(ContainedTree&&) noexcept = default;
ContainedTree& ContainedTree::operator=(ContainedTree&&) noexcept = default;
ContainedTree::~ContainedTree() = default;

std::expected<ContainedTree, std::error_code> ContainedTree::open(const std::filesystem::path& root,
                                                                  MayReplace may_replace) {
    const DWORD attributes = GetFileAttributesW(prefixed(root).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    auto state = std::make_unique<State>();
    state->root = root;
    state->may_replace = std::move(may_replace);
    return ContainedTree(std::move(state));
}

std::expected<void, std::error_code> ContainedTree::create_folders(std::span<const std::string> parts) {
    std::vector<Handle> held;
    auto walked = walk(state_->root, parts, held, state_->may_replace);
    if (!walked) return std::unexpected(walked.error());
    return {};
}

std::expected<StagedFile, std::error_code> ContainedTree::prepare(std::span<const std::string> folders,
                                                                  const std::string& name) {
    auto staged = std::make_unique<StagedFile::State>();
    auto dir = walk(state_->root, folders, staged->held, state_->may_replace);
    if (!dir) return std::unexpected(dir.error());
    auto path = child(*dir, name);
    if (!path) return std::unexpected(path.error());
    // Names that differ only in case are one folder here.
    std::string key;
    for (const auto& part : folders) {
        for (char c : part) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        key += '/';
    }
    if (state_->swept.insert(key).second) sweep_temporaries(*dir);
    staged->dir = *dir;
    staged->final_path = std::move(*path);
    staged->parts.assign(folders.begin(), folders.end());
    staged->parts.push_back(name);
    return StagedFile(OutputFile(), std::move(staged));
}

std::expected<void, std::error_code> StagedFile::create() {
    State& s = *state_;
    // CREATE_NEW: a file made here and now, never one reached through a link.
    const auto make = [&](const std::wstring& path) {
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        file_ = OutputFile::adopt(reinterpret_cast<std::intptr_t>(h));
        s.made = true;
        return true;
    };
    // Nothing of that name yet is the usual case: the file is made under its own name, with
    // no rename to follow. Anything there at all, a link too, takes the temporary name.
    if (make(s.final_path)) return {};
    // A folder of that name, or a file still being deleted, answers "access denied"; the
    // temporary name then goes the way of a replacement, which sorts those out.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS &&
        GetLastError() != ERROR_ACCESS_DENIED)
        return std::unexpected(last_error());
    for (int attempt = 0; attempt < 100; ++attempt) {
        s.temporary = s.dir + L"\\" + next_temporary_name();
        if (make(s.temporary)) return {};
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            const auto err = last_error();
            s.temporary.clear();
            return std::unexpected(err);
        }
    }
    s.temporary.clear();
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::expected<void, std::error_code> ContainedTree::place(StagedFile& staged) {
    auto& s = *staged.state_;
    const auto fail = [&](std::error_code ec) -> std::expected<void, std::error_code> {
        staged.discard();
        return std::unexpected(ec);
    };
    if (!s.made) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    if (auto closed = staged.file_.close(); !closed) return fail(closed.error());
    if (s.temporary.empty()) {
        s.placed = true;
        return {};
    }
    const wchar_t* target = s.final_path.c_str();
    const DWORD attributes = GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            Handle entry(open_entry(s.final_path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
            if (entry.get() == INVALID_HANDLE_VALUE || is_link(entry.get(), attributes))
                return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels));
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            std::vector<std::string> parts = s.parts;
            if (!state_->may_replace || !folder_replaceable(s.final_path, parts, state_->may_replace))
                return fail(std::make_error_code(std::errc::is_a_directory));
            if (!remove_folder(s.final_path)) return fail(last_error());
        }
    }
    // The new file keeps the read-only, hidden and system marks of the one it replaces, as
    // it would had that one been overwritten.
    const bool had_file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    const DWORD kept = had_file ? attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)
                                : 0;
    const auto placed = [&]() -> std::expected<void, std::error_code> {
        s.placed = true;
        if (kept) SetFileAttributesW(target, kept);
        return {};
    };
    // Swaps the name over to the new file; another link to the old one keeps the old content.
    if (MoveFileExW(s.temporary.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return placed();
    DWORD err = GetLastError();
    // A read-only file is replaced like any other: the system refuses to rename over one.
    if (err == ERROR_ACCESS_DENIED && (kept & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(target, attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (MoveFileExW(s.temporary.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return placed();
        err = GetLastError();
        SetFileAttributesW(target, attributes);
    }
    return fail(move_error(err));
}

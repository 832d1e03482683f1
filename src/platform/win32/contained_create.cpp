#include "platform/contained_create.h"

#include <windows.h>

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

// Walks down from the root, keeping every folder of the way open until the caller is done.
std::expected<std::wstring, std::error_code> walk(const std::filesystem::path& root,
                                                  std::span<const std::string> parts, std::vector<Handle>& held) {
    std::wstring dir = prefixed(root);
    for (const auto& part : parts) {
        auto path = child(dir, part);
        if (!path) return std::unexpected(path.error());
        auto folder = open_or_make_folder(*path);
        if (!folder) return std::unexpected(folder.error());
        held.push_back(std::move(*folder));
        dir = std::move(*path);
    }
    return dir;
}

}  // namespace

// Each call walks down from the root again: the folder handles of one walk are held only
// while that entry is created.
struct ContainedTree::State {
    std::filesystem::path root;
};

ContainedTree::ContainedTree(std::unique_ptr<State> state) : state_(std::move(state)) {}
ContainedTree::ContainedTree(ContainedTree&&) noexcept = default;
ContainedTree& ContainedTree::operator=(ContainedTree&&) noexcept = default;
ContainedTree::~ContainedTree() = default;

std::expected<ContainedTree, std::error_code> ContainedTree::open(const std::filesystem::path& root) {
    const DWORD attributes = GetFileAttributesW(prefixed(root).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    auto state = std::make_unique<State>();
    state->root = root;
    return ContainedTree(std::move(state));
}

std::expected<void, std::error_code> ContainedTree::create_folders(std::span<const std::string> parts) {
    std::vector<Handle> held;
    auto walked = walk(state_->root, parts, held);
    if (!walked) return std::unexpected(walked.error());
    return {};
}

std::expected<OutputFile, std::error_code> ContainedTree::create_file(std::span<const std::string> folders,
                                                                      const std::string& name) {
    std::vector<Handle> held;
    auto dir = walk(state_->root, folders, held);
    if (!dir) return std::unexpected(dir.error());
    auto path = child(*dir, name);
    if (!path) return std::unexpected(path.error());
    // Opened before it is cut, so that a link or folder of that name is refused untouched.
    Handle file(CreateFileW(path->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return std::unexpected(last_error());
    if (is_link(file.get(), info.dwFileAttributes))
        return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    // Only a plain file on disk: never a device or pipe that would take the bytes elsewhere.
    if (GetFileType(file.get()) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    OutputFile out = OutputFile::adopt(reinterpret_cast<std::intptr_t>(file.release()));
    if (auto cut = out.truncate(0); !cut) return std::unexpected(cut.error());
    return out;
}

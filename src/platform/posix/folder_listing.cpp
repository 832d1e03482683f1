#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/statx_info.h"
#include "platform/sorted_names.h"

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The entry's name as a terminated string for the *at calls; names in a listing always are.
std::string terminated(NativeName name) { return std::string(name); }

}  // namespace

struct FolderListing::State {
    DIR* dir = nullptr;
    ListedEntry entry;

    // The whole listing, read when the folder is opened and put in name order: the system's
    // own order here follows a hash of the names, which scatters a folder's related files
    // (and differs from copy to copy of the same tree). Each name with its kind as listed.
    SortedNames<char, unsigned char> listed;

    ~State() {
        if (dir) closedir(dir);
    }
    int fd() const { return dirfd(dir); }

    std::expected<FileInfo, std::error_code> stat_at(const char* name, int flags) const {
        return statx_at(fd(), name, flags);
    }
};

FolderListing::FolderListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

namespace {

// Reads the listing to its end, or to an error, which next() reports after the entries read
// before it.
void read_all(FolderListing::State& s) {
    for (;;) {
        errno = 0;
        const dirent* d = readdir(s.dir);
        if (!d) {
            if (errno != 0) s.listed.broke_off(last_error());
            break;
        }
        if (!is_dot_or_dot_dot(d->d_name)) s.listed.add(NativeName(d->d_name), d->d_type);
    }
    // Byte order, as a C locale lists names; the same names always come in the same order.
    s.listed.sort([](NativeName a, NativeName b) { return a < b; });
}

std::expected<std::unique_ptr<FolderListing::State>, std::error_code> listing_of(int fd) {
    if (fd < 0) return std::unexpected(last_error());
    auto state = std::make_unique<FolderListing::State>();
    state->dir = fdopendir(fd);
    if (!state->dir) {
        const auto error = last_error();
        close(fd);
        return std::unexpected(error);
    }
    read_all(*state);
    return state;
}

}  // namespace

std::expected<FolderListing, std::error_code> FolderListing::open(const std::filesystem::path& folder) {
    auto state = listing_of(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!state) return std::unexpected(state.error());
    return FolderListing(std::move(*state));
}

std::expected<FolderListing, std::error_code> FolderListing::open_folder(NativeName name) const {
    // O_NOFOLLOW: a folder swapped for a link since it was listed is not entered.
    auto state = listing_of(openat(state_->fd(), terminated(name).c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!state) return std::unexpected(state.error());
    return FolderListing(std::move(*state));
}

std::expected<bool, std::error_code> FolderListing::next() {
    State& s = *state_;
    const auto more = s.listed.next();
    if (!more || !*more) return more;
    const char* name = s.listed.terminated_name();

    ListedEntry& e = s.entry;
    e.name = s.listed.name();
    e.info = FileInfo{};
    switch (s.listed.told()) {
        case DT_DIR:
            e.kind = ListedKind::folder;
            return true;
        case DT_LNK:
            e.kind = ListedKind::link;
            return true;
        case DT_UNKNOWN:
            break;
        default:
            // The listing told the kind: one stat for size and times.
            e.kind = ListedKind::other;
            e.info = s.stat_at(name, AT_SYMLINK_NOFOLLOW);
            return true;
    }
    // A file system that does not tell kinds in its listing: the stat tells both.
    const auto info = s.stat_at(name, AT_SYMLINK_NOFOLLOW);
    if (!info) {
        e.kind = std::unexpected(info.error());
        return true;
    }
    e.kind = info->is_link ? ListedKind::link
             : info->kind == FileKind::directory ? ListedKind::folder
                                                   : ListedKind::other;
    e.info = *info;
    return true;
}

const ListedEntry& FolderListing::entry() const { return state_->entry; }

std::expected<FileInfo, std::error_code> FolderListing::stat_target(NativeName name) const {
    return state_->stat_at(terminated(name).c_str(), 0);
}

// Creating folders and files strictly inside a root folder, for extraction of untrusted
// names: no symbolic link below the root is ever followed (one there fails with
// errc::too_many_symbolic_link_levels), and an existing non-folder in the way fails too.
// The root itself may be a link; the caller chose it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "platform/output_file.h"

// A new file in the folder of its place: under its own name where nothing had that name,
// else under a temporary name until the tree puts it there. Dropped unplaced, the file it
// made goes with it, so a failed entry leaves nothing behind.
class StagedFile {
public:
    StagedFile(StagedFile&&) noexcept;
    StagedFile& operator=(StagedFile&&) noexcept;
    ~StagedFile();

    // Makes the file of a prepared place. Touches nothing but the place's own folder, so
    // files of different places may be made on different threads.
    std::expected<void, std::error_code> create();
    OutputFile& file() { return file_; }

private:
    friend class ContainedTree;
    struct State;
    StagedFile(OutputFile file, std::unique_ptr<State> state);
    void discard() noexcept;
    OutputFile file_;
    std::unique_ptr<State> state_;
};

// Keeps the folders of the last path open, so that the next entry in the same folder (the
// usual case in an archive) costs one open instead of a walk from the root. The folders
// held open were each reached without following a link.
class ContainedTree {
public:
    // Whether the file or folder at parts (below the root) may be replaced by an entry of
    // the other kind: a folder only when it and everything in it may go.
    using MayReplace = std::function<bool(std::span<const std::string> parts)>;

    static std::expected<ContainedTree, std::error_code> open(const std::filesystem::path& root,
                                                              MayReplace may_replace = {});

    ContainedTree(ContainedTree&&) noexcept;
    ContainedTree& operator=(ContainedTree&&) noexcept;
    ~ContainedTree();

    // Creates root/parts[0]/parts[1]/... as folders where missing. parts are single names
    // (no separators, no "." or "..").
    std::expected<void, std::error_code> create_folders(std::span<const std::string> parts);

    // Creates a new file in root/folders..., creating missing folders on the way: under its
    // own name when nothing has that name, else under a temporary name. Nothing existing is
    // opened, so no link of any kind is written through.
    std::expected<StagedFile, std::error_code> create_staged(std::span<const std::string> folders,
                                                             const std::string& name);
    // The same in two steps: the folders here, the file by StagedFile::create (on any
    // thread). The first time a file is prepared in a folder, temporary files that an
    // interrupted extraction left there (regular files named exactly as this tree names
    // its own) are removed; nothing else is.
    std::expected<StagedFile, std::error_code> prepare(std::span<const std::string> folders, const std::string& name);

    // Closes the staged file and, when it has a temporary name, renames it to its name,
    // replacing a file of that name (a read-only one too). A link there is refused, as is a
    // folder unless it may be replaced, and anything that is neither file nor folder. On
    // failure the file made is removed.
    std::expected<void, std::error_code> place(StagedFile& staged);

private:
    struct State;
    explicit ContainedTree(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

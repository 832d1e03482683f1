// Creating folders and files strictly inside a root folder, for extraction of untrusted
// names: no symbolic link below the root is ever followed (one there fails with
// errc::too_many_symbolic_link_levels), and an existing non-folder in the way fails too.
// The root itself may be a link; the caller chose it.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "platform/output_file.h"

// Keeps the folders of the last path open, so that the next entry in the same folder (the
// usual case in an archive) costs one open instead of a walk from the root. The folders
// held open were each reached without following a link.
class ContainedTree {
public:
    static std::expected<ContainedTree, std::error_code> open(const std::filesystem::path& root);

    ContainedTree(ContainedTree&&) noexcept;
    ContainedTree& operator=(ContainedTree&&) noexcept;
    ~ContainedTree();

    // Creates root/parts[0]/parts[1]/... as folders where missing. parts are single names
    // (no separators, no "." or "..").
    std::expected<void, std::error_code> create_folders(std::span<const std::string> parts);

    // Creates (or truncates) the file root/folders.../name, creating missing folders on the way.
    std::expected<OutputFile, std::error_code> create_file(std::span<const std::string> folders,
                                                           const std::string& name);

private:
    struct State;
    explicit ContainedTree(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

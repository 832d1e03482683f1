// What the contained tree does the same way on every system.
#include "platform/contained_create.h"

std::expected<StagedFile, std::error_code> ContainedTree::create_staged(std::span<const std::string> folders,
                                                                        const std::string& name) {
    auto staged = prepare(folders, name);
    if (!staged) return staged;
    if (auto made = staged->create(); !made) return std::unexpected(made.error());
    return staged;
}

// Where the system keeps "start this program when the user logs on". The policy that decides
// when to write it lives in app/autostart.h; each platform supplies one store.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

class AutostartStore {
public:
    virtual ~AutostartStore() = default;
    // True when our entry is present and the user has not switched it off.
    virtual std::expected<bool, std::string> query() = 0;
    // Writes the entry, in its approved form, to start `executable`.
    virtual std::expected<void, std::string> enable(const std::filesystem::path& executable) = 0;
    // Removes the entry.
    virtual std::expected<void, std::string> disable() = 0;
};

// The current user's store of this platform.
std::unique_ptr<AutostartStore> system_autostart_store();

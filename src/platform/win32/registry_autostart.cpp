// Rules of the Run entry and its approval value; the registry calls come from RegistryApi.
#include "platform/registry_autostart.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// The approval value in its enabled form: state 2, no time stamp.
constexpr std::array<std::uint8_t, 12> kApprovedBytes = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::string status_text(const char* what, long status) {
    return std::string(what) + " (status " + std::to_string(status) + ")";
}

// Closes the key when the scope ends.
class OpenKey {
public:
    OpenKey(RegistryApi& registry, RegistryApi::Key key) : registry_(registry), key_(key) {}
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() { registry_.close_key(key_); }
    RegistryApi::Key get() const { return key_; }

private:
    RegistryApi& registry_;
    RegistryApi::Key key_;
};

bool is_text_type(std::uint32_t type) {
    return type == registry_type::string || type == registry_type::expand_string ||
           type == registry_type::multi_string;
}

// REG_SZ data: UTF-16 little-endian code units with the terminating zero.
std::vector<std::uint8_t> reg_sz_bytes(const std::u16string& text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

}  // namespace

std::expected<bool, std::string> RegistryAutostartStore::query() {
    auto run_key = registry_.open_key(kRunKey, RegistryAccess::read);
    if (!run_key) return std::unexpected(status_text("Run key cannot be opened", run_key.error()));
    bool present = false;
    {
        OpenKey run(registry_, *run_key);
        auto value = registry_.read_value(run.get(), kAutostartValueName);
        present = value && is_text_type(value->type);
    }
    if (!present) return false;

    // Without the approval key or value the Run entry is in force.
    auto approval_key = registry_.open_key(kApprovalKey, RegistryAccess::read);
    if (!approval_key) return true;
    OpenKey approval(registry_, *approval_key);
    auto value = registry_.read_value(approval.get(), kAutostartValueName);
    if (!value || value->data.size() < 8) return true;
    // A switched-off entry carries the time of switching in its last eight bytes.
    return std::all_of(value->data.end() - 8, value->data.end(), [](std::uint8_t b) { return b == 0; });
}

std::expected<void, std::string> RegistryAutostartStore::enable(const std::filesystem::path& executable) {
    std::u16string program;
    try {
        program = executable.u16string();
    } catch (...) {
        return std::unexpected(std::string("executable path is not text"));
    }
    auto run_key = registry_.open_key(kRunKey, RegistryAccess::set_value);
    if (!run_key) return std::unexpected(status_text("Run key cannot be opened", run_key.error()));
    {
        OpenKey run(registry_, *run_key);
        const auto data = reg_sz_bytes(u"\"" + program + u"\" ");
        if (auto set = registry_.set_value(run.get(), kAutostartValueName, registry_type::string, data); !set) {
            return std::unexpected(status_text("Run value cannot be written", set.error()));
        }
    }
    // The approval key need not exist; then the Run value alone is enough.
    auto approval_key = registry_.open_key(kApprovalKey, RegistryAccess::set_value);
    if (!approval_key) return {};
    OpenKey approval(registry_, *approval_key);
    if (auto set = registry_.set_value(approval.get(), kAutostartValueName, registry_type::binary, kApprovedBytes);
        !set) {
        return std::unexpected(status_text("approval value cannot be written", set.error()));
    }
    return {};
}

std::expected<void, std::string> RegistryAutostartStore::disable() {
    auto run_key = registry_.open_key(kRunKey, RegistryAccess::set_value);
    if (!run_key) return std::unexpected(status_text("Run key cannot be opened", run_key.error()));
    OpenKey run(registry_, *run_key);
    if (auto deleted = registry_.delete_value(run.get(), kAutostartValueName); !deleted) {
        return std::unexpected(status_text("Run value cannot be deleted", deleted.error()));
    }
    return {};
}

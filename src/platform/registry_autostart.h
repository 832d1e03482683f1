// The Windows store of "start with the user's logon": the value "Ostrivo" in the current
// user's Run key plus its approval bytes beside it. Written against a small registry
// interface so that the rules can be checked without Windows; the Windows build supplies the
// real registry calls.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "platform/autostart_store.h"

// Value types with the registry's own numbers.
namespace registry_type {
inline constexpr std::uint32_t string = 1;         // REG_SZ
inline constexpr std::uint32_t expand_string = 2;  // REG_EXPAND_SZ
inline constexpr std::uint32_t binary = 3;         // REG_BINARY
inline constexpr std::uint32_t dword = 4;          // REG_DWORD
inline constexpr std::uint32_t multi_string = 7;   // REG_MULTI_SZ
}  // namespace registry_type

enum class RegistryAccess { read, set_value };  // KEY_READ, KEY_SET_VALUE

struct RegistryValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// Errors are the registry's status codes.
class RegistryApi {
public:
    using Key = std::uintptr_t;
    virtual ~RegistryApi() = default;
    // Opens a key below HKEY_CURRENT_USER; a missing key is an error, never created.
    virtual std::expected<Key, long> open_key(std::u16string_view subkey, RegistryAccess access) = 0;
    virtual std::expected<RegistryValue, long> read_value(Key key, std::u16string_view name) = 0;
    virtual std::expected<void, long> set_value(Key key, std::u16string_view name, std::uint32_t type,
                                                std::span<const std::uint8_t> data) = 0;
    virtual std::expected<void, long> delete_value(Key key, std::u16string_view name) = 0;
    virtual void close_key(Key key) = 0;
};

inline constexpr std::u16string_view kRunKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::u16string_view kApprovalKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr std::u16string_view kAutostartValueName = u"Ostrivo";

class RegistryAutostartStore final : public AutostartStore {
public:
    explicit RegistryAutostartStore(RegistryApi& registry) : registry_(registry) {}
    std::expected<bool, std::string> query() override;
    std::expected<void, std::string> enable(const std::filesystem::path& executable) override;
    std::expected<void, std::string> disable() override;

private:
    RegistryApi& registry_;
};

// RegistryApi over the wide registry functions, and the system's autostart store on top.
#include "platform/user_registry.h"

#include <windows.h>

#include <string>

namespace {

// Copied unit by unit: wchar_t has 16 bits on Windows, so surrogate pairs stay intact.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Each failure is returned as the plain Windows status code; turning it into text is left to the
// caller.
class UserRegistry final : public RegistryApi {
public:
    explicit UserRegistry(std::u16string_view root) : root_(wide(root)) {}

    std::expected<Key, long> open_key(std::u16string_view subkey, RegistryAccess access) override {
        // With root "A" and subkey "B" this opens "A\B". An empty root must add no separator, as a
        // subkey may not begin with a backslash.
        std::wstring name = root_.empty() ? wide(subkey) : root_ + L"\\" + wide(subkey);
        // KEY_SET_VALUE covers writing and deleting values but not reading them, so a key opened
        // for one access cannot serve the other.
        const REGSAM sam = access == RegistryAccess::read ? KEY_READ : KEY_SET_VALUE;
        HKEY key = nullptr;
        const LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, sam, &key);
        if (status != ERROR_SUCCESS) return std::unexpected(static_cast<long>(status));
        // The caller now owns the key and has to pass it to close_key.
        return reinterpret_cast<Key>(key);
    }

    std::expected<RegistryValue, long> read_value(Key key, std::u16string_view name) override {
        const std::wstring value_name = wide(name);
        // The value may grow between asking for its size and reading it; ask again then.
        for (int attempt = 0; attempt < 8; ++attempt) {
            DWORD type = 0, size = 0;
            // Without a data buffer the call reports only the type and the size in bytes.
            LSTATUS status = ::RegQueryValueExW(handle(key), value_name.c_str(), nullptr, &type, nullptr, &size);
            if (status != ERROR_SUCCESS) return std::unexpected(static_cast<long>(status));
            RegistryValue value{type, std::vector<std::uint8_t>(size)};
            status = ::RegQueryValueExW(handle(key), value_name.c_str(), nullptr, &type, value.data.data(), &size);
            // The buffer has become too small; the next attempt starts over with a fresh size.
            if (status == ERROR_MORE_DATA) continue;
            if (status != ERROR_SUCCESS) return std::unexpected(static_cast<long>(status));
            value.type = type;
            // The value may also have shrunk: if 40 bytes were announced and 30 read, size is now
            // 30 and the unused tail must go.
            value.data.resize(size);
            return value;
        }
        // Reached only when the value outgrew its buffer in all eight attempts; the limit keeps a
        // constantly changing value from holding the caller forever.
        return std::unexpected(static_cast<long>(ERROR_MORE_DATA));
    }

    std::expected<void, long> set_value(Key key, std::u16string_view name, std::uint32_t type,
                                        std::span<const std::uint8_t> data) override {
        // The size counts bytes, and for string types it must include the terminating zero, which
        // the caller supplies in data.
        const LSTATUS status = ::RegSetValueExW(handle(key), wide(name).c_str(), 0, type, data.data(),
                                                static_cast<DWORD>(data.size()));
        if (status != ERROR_SUCCESS) return std::unexpected(static_cast<long>(status));
        return {};
    }

    std::expected<void, long> delete_value(Key key, std::u16string_view name) override {
        // Deleting a value that does not exist is also reported as an error, not as success.
        const LSTATUS status = ::RegDeleteValueW(handle(key), wide(name).c_str());
        if (status != ERROR_SUCCESS) return std::unexpected(static_cast<long>(status));
        return {};
    }

    void close_key(Key key) override { ::RegCloseKey(handle(key)); }

private:
    static HKEY handle(Key key) { return reinterpret_cast<HKEY>(key); }
    std::wstring root_;
};

// The store keeps a reference to its registry, so both live in one object.
class SystemAutostartStore final : public AutostartStore {
public:
    std::expected<bool, std::string> query() override { return store_.query(); }
    std::expected<void, std::string> enable(const std::filesystem::path& executable) override {
        return store_.enable(executable);
    }
    std::expected<void, std::string> disable() override { return store_.disable(); }

private:
    // Must be declared before store_, whose initializer takes a reference to it; members are built
    // in this order and destroyed in reverse.
    UserRegistry registry_{u""};
    RegistryAutostartStore store_{registry_};
};

}  // namespace

std::unique_ptr<RegistryApi> user_registry(std::u16string_view root) { return std::make_unique<UserRegistry>(root); }

std::unique_ptr<AutostartStore> system_autostart_store() { return std::make_unique<SystemAutostartStore>(); }

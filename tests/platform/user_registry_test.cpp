// The autostart store against the real registry, in a subtree of the current user's key
// that each test makes and removes. The system's own reg.exe builds the fixtures and reads
// the results back, so the key names and value formats are checked by a second reader.
#ifdef _WIN32

#include "platform/user_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "app/autostart.h"
#include "platform/registry_bytes.h"

namespace {

constexpr const char* kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kApproval = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const char* kProgram = "C:\\Program Files\\Ostrivo\\Ostrivo.exe";

struct Output {
    int status = -1;
    std::string text;
};

// Runs a command line through the system's command interpreter.
Output run(const std::string& command) {
    Output out;
    FILE* pipe = _popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.text.append(buffer, n);
    out.status = _pclose(pipe);
    return out;
}

struct RegEntry {
    std::string type;  // "REG_SZ", "REG_BINARY", ...
    std::string data;  // as reg.exe shows it: text as it is, bytes as hexadecimal
};

class RealRegistry : public testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = "Software\\Ostrivo-test-" + std::to_string(rd()) + std::to_string(rd());
        registry_ = user_registry(std::u16string(root_.begin(), root_.end()));
    }
    void TearDown() override { run("reg delete \"HKCU\\" + root_ + "\" /f"); }

    void add_key(const char* key) { ASSERT_EQ(run("reg add \"" + full(key) + "\" /f").status, 0); }
    void add_value(const char* key, const std::string& type, const std::string& data) {
        const auto out = run("reg add \"" + full(key) + "\" /v Ostrivo /t " + type + " /d " + data + " /f");
        ASSERT_EQ(out.status, 0) << out.text;
    }
    bool key_exists(const char* key) { return run("reg query \"" + full(key) + "\"").status == 0; }
    // The value "Ostrivo" of a key as reg.exe lists it; nothing when it is missing.
    std::optional<RegEntry> query(const char* key) {
        const auto out = run("reg query \"" + full(key) + "\" /v Ostrivo");
        if (out.status != 0) return std::nullopt;
        std::istringstream lines(out.text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // "    Ostrivo    REG_SZ    data": the separators are four spaces each.
            const std::string head = "    Ostrivo    ";
            if (line.rfind(head, 0) != 0) continue;
            const std::string rest = line.substr(head.size());
            const auto gap = rest.find("    ");
            if (gap == std::string::npos) return RegEntry{rest, ""};
            return RegEntry{rest.substr(0, gap), rest.substr(gap + 4)};
        }
        return std::nullopt;
    }
    std::string full(const char* key) const { return "HKCU\\" + root_ + "\\" + key; }

    std::string root_;
    std::unique_ptr<RegistryApi> registry_;
};

const ExecutablePathSource kExe = [] {
    return std::expected<std::filesystem::path, std::string>(std::filesystem::path(kProgram));
};

TEST_F(RealRegistry, ValuesRoundTripWithTheirTypes) {
    add_key(kRun);
    auto key = registry_->open_key(kRunKey, RegistryAccess::set_value);
    ASSERT_TRUE(key.has_value()) << key.error();
    const Bytes text = utf16z(u"\"C:\\Ostrivo\u00e4\\Ostrivo.exe\" ");
    ASSERT_TRUE(registry_->set_value(*key, u"Ostrivo", registry_type::string, text).has_value());
    registry_->close_key(*key);

    key = registry_->open_key(kRunKey, RegistryAccess::read);
    ASSERT_TRUE(key.has_value());
    auto value = registry_->read_value(*key, u"Ostrivo");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, registry_type::string);
    EXPECT_EQ(value->data, text);
    const auto missing = registry_->read_value(*key, u"Missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), 2L);  // ERROR_FILE_NOT_FOUND
    // A key opened for reading cannot be written through.
    EXPECT_FALSE(registry_->set_value(*key, u"Other", registry_type::binary, Bytes{1}).has_value());
    registry_->close_key(*key);

    key = registry_->open_key(kRunKey, RegistryAccess::set_value);
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(registry_->delete_value(*key, u"Ostrivo").has_value());
    EXPECT_FALSE(registry_->delete_value(*key, u"Ostrivo").has_value());
    registry_->close_key(*key);
    EXPECT_FALSE(query(kRun).has_value());

    // Keys are opened, never made.
    EXPECT_FALSE(registry_->open_key(kApprovalKey, RegistryAccess::set_value).has_value());
    EXPECT_FALSE(key_exists(kApproval));
}

// A sequence of saves with the saving policy on top of the store.
TEST_F(RealRegistry, SavesBringTheEntryInLine) {
    add_key(kRun);
    add_key(kApproval);
    add_value(kRun, "REG_DWORD", "1");
    RegistryAutostartStore store(*registry_);

    // A REG_DWORD value counts as absent and is replaced by the quoted path and one space.
    ASSERT_TRUE(apply_autostart_with(true, store, kExe).has_value());
    auto run_value = query(kRun);
    ASSERT_TRUE(run_value.has_value());
    EXPECT_EQ(run_value->type, "REG_SZ");
    EXPECT_EQ(run_value->data, "\"C:\\Program Files\\Ostrivo\\Ostrivo.exe\" ");
    auto approval = query(kApproval);
    ASSERT_TRUE(approval.has_value());
    EXPECT_EQ(approval->type, "REG_BINARY");
    EXPECT_EQ(approval->data, "020000000000000000000000");

    // Saving again writes nothing: entries that still count as on are left as they are
    // (an older path, another approving state byte).
    add_value(kRun, "REG_SZ", "C:\\Old\\Ostrivo.exe");
    add_value(kApproval, "REG_BINARY", "060000000000000000000000");
    ASSERT_TRUE(apply_autostart_with(true, store, kExe).has_value());
    EXPECT_EQ(query(kRun)->data, "C:\\Old\\Ostrivo.exe");
    EXPECT_EQ(query(kApproval)->data, "060000000000000000000000");

    // Switched off in the task manager: saving with autostart off deletes nothing ...
    add_value(kApproval, "REG_BINARY", "0300000010F26A5E118ADA01");
    ASSERT_TRUE(apply_autostart_with(false, store, kExe).has_value());
    EXPECT_EQ(query(kRun)->data, "C:\\Old\\Ostrivo.exe");
    // ... and saving with it on writes both values again.
    ASSERT_TRUE(apply_autostart_with(true, store, kExe).has_value());
    EXPECT_EQ(query(kRun)->data, "\"C:\\Program Files\\Ostrivo\\Ostrivo.exe\" ");
    EXPECT_EQ(query(kApproval)->data, "020000000000000000000000");

    // On and approved, saved with autostart off: the Run value goes, the approval stays.
    ASSERT_TRUE(apply_autostart_with(false, store, kExe).has_value());
    EXPECT_FALSE(query(kRun).has_value());
    EXPECT_TRUE(query(kApproval).has_value());
}

TEST_F(RealRegistry, WithoutApprovalKeyOnlyTheRunValueIsWritten) {
    add_key(kRun);
    RegistryAutostartStore store(*registry_);
    ASSERT_TRUE(apply_autostart_with(true, store, kExe).has_value());
    EXPECT_EQ(store.query(), true);
    EXPECT_TRUE(query(kRun).has_value());
    EXPECT_FALSE(key_exists(kApproval));
}

// The store of the running system reads the user's real keys (and changes nothing).
TEST(SystemRegistry, QueryReadsTheUsersRunKey) {
    auto store = system_autostart_store();
    EXPECT_TRUE(store->query().has_value());
}

}  // namespace

#endif  // _WIN32

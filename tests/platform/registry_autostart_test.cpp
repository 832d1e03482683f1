// The Windows store's rules, run against a registry held in memory.
#include "platform/registry_autostart.h"

#include "app/autostart.h"
#include "platform/registry_bytes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#ifndef _WIN32
// The store has no Windows calls of its own, so its source builds here as well.
#include "platform/win32/registry_autostart.cpp"
#endif

namespace {

// Stands in for the registry behind RegistryApi: keys maps a subkey to its named values, handles_
// maps an open handle to its subkey. Tests fill and read keys directly, while the store has to go
// through open_key and close_key. That is why open_handles back at zero shows that the store
// closed what it opened, on failure paths too.
class FakeRegistry final : public RegistryApi {
public:
    // A key with an empty map opens, a missing one does not. Names compare case-sensitively here,
    // unlike in the real registry.
    std::map<std::u16string, std::map<std::u16string, RegistryValue>> keys;
    std::set<std::u16string> unwritable_keys;  // open for reading only
    // Makes set_value fail before it counts or stores anything; delete_value is unaffected.
    bool fail_set = false;
    // Counts successful set_value calls and every delete_value call, even one that finds nothing,
    // so an unchanged count also rules out a vain deletion.
    int writes = 0;
    int open_handles = 0;

    std::expected<Key, long> open_key(std::u16string_view subkey, RegistryAccess access) override {
        auto it = keys.find(std::u16string(subkey));
        if (it == keys.end()) return std::unexpected(2L);  // ERROR_FILE_NOT_FOUND
        // Only opening for writing is refused; the same key can still be read.
        if (access == RegistryAccess::set_value && unwritable_keys.count(it->first)) return std::unexpected(5L);
        // Handles count up from 1 and are not reused, so using a closed one makes handles_.at()
        // throw.
        handles_[++next_] = it->first;
        ++open_handles;
        return next_;
    }
    std::expected<RegistryValue, long> read_value(Key key, std::u16string_view name) override {
        auto& values = keys.at(handles_.at(key));
        auto it = values.find(std::u16string(name));
        if (it == values.end()) return std::unexpected(2L);
        return it->second;
    }
    std::expected<void, long> set_value(Key key, std::u16string_view name, std::uint32_t type,
                                        std::span<const std::uint8_t> data) override {
        if (fail_set) return std::unexpected(5L);
        ++writes;
        // Replaces type and data together, so a REG_DWORD can become a text value in one write.
        keys.at(handles_.at(key))[std::u16string(name)] = RegistryValue{type, Bytes(data.begin(), data.end())};
        return {};
    }
    std::expected<void, long> delete_value(Key key, std::u16string_view name) override {
        ++writes;
        if (keys.at(handles_.at(key)).erase(std::u16string(name)) == 0) return std::unexpected(2L);
        return {};
    }
    void close_key(Key key) override {
        handles_.erase(key);
        --open_handles;
    }

    const RegistryValue* run_value() { return find(std::u16string(kRunKey)); }
    const RegistryValue* approval_value() { return find(std::u16string(kApprovalKey)); }

private:
    // Gives null when the key or the value is missing. The pointer leads into keys and dangles
    // once the value is deleted, so tests fetch it anew after each step.
    const RegistryValue* find(const std::u16string& key) {
        auto k = keys.find(key);
        if (k == keys.end()) return nullptr;
        auto v = k->second.find(std::u16string(kAutostartValueName));
        return v == k->second.end() ? nullptr : &v->second;
    }
    std::map<Key, std::u16string> handles_;
    Key next_ = 0;
};

// The store judges the last eight bytes: all zero here means on, while the nonzero ones in
// kSwitchedOff mean off.
const Bytes kApproved = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kSwitchedOff = {3, 0, 0, 0, 0x10, 0x2f, 0x6a, 0x5e, 0x11, 0x8a, 0xda, 0x01};
const RegistryValue kRunText{registry_type::string, utf16z(u"\"C:\\Old\\Ostrivo.exe\" ")};

// One starting state and the answer query() owes for it. With approval_key false, approval must be
// nullopt, because storing a value would create the key after all.
struct QueryCase {
    const char* name;
    std::optional<RegistryValue> run;       // nullopt: no value
    std::optional<Bytes> approval;          // nullopt: no value
    bool approval_key = true;
    bool enabled;
    friend void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
};

class RegistryQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(RegistryQuery, PresentAndApproved) {
    const QueryCase& c = GetParam();
    FakeRegistry reg;
    // Indexing creates the key empty. Without it query() would give an error instead of false.
    reg.keys[std::u16string(kRunKey)];
    if (c.run) reg.keys[std::u16string(kRunKey)][std::u16string(kAutostartValueName)] = *c.run;
    if (c.approval_key) reg.keys[std::u16string(kApprovalKey)];
    if (c.approval) {
        reg.keys[std::u16string(kApprovalKey)][std::u16string(kAutostartValueName)] =
            RegistryValue{registry_type::binary, *c.approval};
    }
    RegistryAutostartStore store(reg);
    // An expected that holds an error equals neither true nor false, so a failed query fails this
    // check too.
    EXPECT_EQ(store.query(), c.enabled);
    EXPECT_EQ(reg.open_handles, 0);
}

// Text types count as a Run entry, other types do not, whatever the approval says. An approval
// under eight bytes is ignored, so the seven bytes 3, 1, 1, ... stay on. From eight up the last
// eight decide: 3, 9, 9, 9 and eight zeros is on, seven zeros and a 1 is off.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryQuery,
    testing::Values(
        QueryCase{"no_run_value", std::nullopt, kApproved, true, false},
        QueryCase{"reg_sz_approved", kRunText, kApproved, true, true},
        QueryCase{"reg_expand_sz", RegistryValue{registry_type::expand_string, utf16z(u"x")}, std::nullopt, true, true},
        QueryCase{"reg_multi_sz", RegistryValue{registry_type::multi_string, utf16z(u"x")}, std::nullopt, true, true},
        QueryCase{"reg_dword_is_absent", RegistryValue{registry_type::dword, {1, 0, 0, 0}}, kApproved, true, false},
        QueryCase{"reg_binary_is_absent", RegistryValue{registry_type::binary, {1}}, kApproved, true, false},
        QueryCase{"no_approval_key", kRunText, std::nullopt, false, true},
        QueryCase{"no_approval_value", kRunText, std::nullopt, true, true},
        QueryCase{"approval_shorter_than_8", kRunText, Bytes{3, 1, 1, 1, 1, 1, 1}, true, true},
        QueryCase{"switched_off_in_task_manager", kRunText, kSwitchedOff, true, false},
        QueryCase{"only_last_8_bytes_count", kRunText, Bytes{3, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}, true, true},
        QueryCase{"exactly_8_with_stamp", kRunText, Bytes{0, 0, 0, 0, 0, 0, 0, 1}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The Run key is required by all three operations, unlike the approval key, whose absence counts
// as approved.
TEST(RegistryStore, QueryFailsWithoutRunKey) {
    FakeRegistry reg;
    RegistryAutostartStore store(reg);
    EXPECT_FALSE(store.query().has_value());
    EXPECT_FALSE(store.enable("C:\\Ostrivo\\Ostrivo.exe").has_value());
    EXPECT_FALSE(store.disable().has_value());
    EXPECT_TRUE(reg.keys.empty());  // keys are never created
}

TEST(RegistryStore, EnableWritesQuotedPathAndApproval) {
    FakeRegistry reg;
    reg.keys[std::u16string(kRunKey)];
    // Starts switched off, so enable has to overwrite the approval and not merely add a missing
    // one.
    reg.keys[std::u16string(kApprovalKey)][std::u16string(kAutostartValueName)] =
        RegistryValue{registry_type::binary, kSwitchedOff};
    RegistryAutostartStore store(reg);
    ASSERT_TRUE(store.enable("C:\\Program Files\\Ostrivo\\Ostrivo.exe").has_value());
    ASSERT_NE(reg.run_value(), nullptr);
    EXPECT_EQ(reg.run_value()->type, registry_type::string);
    // The quotes keep a path with spaces together as one program name; the closing space is part
    // of the expected data.
    EXPECT_EQ(reg.run_value()->data, utf16z(u"\"C:\\Program Files\\Ostrivo\\Ostrivo.exe\" "));
    ASSERT_NE(reg.approval_value(), nullptr);
    EXPECT_EQ(reg.approval_value()->type, registry_type::binary);
    EXPECT_EQ(reg.approval_value()->data, kApproved);
    EXPECT_EQ(reg.open_handles, 0);
}

TEST(RegistryStore, EnableWithoutApprovalKeyWritesOnlyRun) {
    FakeRegistry reg;
    reg.keys[std::u16string(kRunKey)];
    RegistryAutostartStore store(reg);
    ASSERT_TRUE(store.enable("C:\\Ostrivo.exe").has_value());
    EXPECT_NE(reg.run_value(), nullptr);
    EXPECT_EQ(reg.keys.count(std::u16string(kApprovalKey)), 0u);
}

TEST(RegistryStore, WriteFailuresFailEnable) {
    FakeRegistry reg;
    reg.keys[std::u16string(kRunKey)];
    reg.keys[std::u16string(kApprovalKey)];
    reg.unwritable_keys.insert(std::u16string(kApprovalKey));
    RegistryAutostartStore store(reg);
    // An approval key that cannot be opened for writing is skipped like a missing one.
    EXPECT_TRUE(store.enable("C:\\Ostrivo.exe").has_value());
    // With the approval key shut, the Run value is the only write left, so this failure must come
    // from it.
    reg.fail_set = true;
    EXPECT_FALSE(store.enable("C:\\Ostrivo.exe").has_value());
    EXPECT_EQ(reg.open_handles, 0);
}

TEST(RegistryStore, DisableDeletesRunAndKeepsApproval) {
    FakeRegistry reg;
    reg.keys[std::u16string(kRunKey)][std::u16string(kAutostartValueName)] = kRunText;
    reg.keys[std::u16string(kApprovalKey)][std::u16string(kAutostartValueName)] =
        RegistryValue{registry_type::binary, kApproved};
    RegistryAutostartStore store(reg);
    ASSERT_TRUE(store.disable().has_value());
    EXPECT_EQ(reg.run_value(), nullptr);
    EXPECT_NE(reg.approval_value(), nullptr);
    EXPECT_FALSE(store.disable().has_value());  // nothing left to delete
}

// The saving policy on top of the registry store, as a sequence of saves.
TEST(RegistryAutostart, SavesAgainstTheRegistry) {
    // Each step starts from the state the previous one left, so the order of the saves matters.
    FakeRegistry reg;
    reg.keys[std::u16string(kRunKey)][std::u16string(kAutostartValueName)] =
        RegistryValue{registry_type::dword, {1, 0, 0, 0}};
    reg.keys[std::u16string(kApprovalKey)];
    RegistryAutostartStore store(reg);
    const ExecutablePathSource exe = [] {
        return std::expected<std::filesystem::path, std::string>(std::filesystem::path("C:\\New\\Ostrivo.exe"));
    };

    // A REG_DWORD value counts as absent and is replaced by the text entry.
    ASSERT_TRUE(apply_autostart_with(true, store, exe).has_value());
    EXPECT_EQ(reg.run_value()->type, registry_type::string);
    // The approval key began empty, so enabling also creates a missing value there.
    EXPECT_EQ(reg.approval_value()->data, kApproved);

    // Saving again with the same setting writes nothing.
    const int writes = reg.writes;
    ASSERT_TRUE(apply_autostart_with(true, store, exe).has_value());
    EXPECT_EQ(reg.writes, writes);

    // Switched off in the task manager: autostart off deletes nothing ...
    reg.keys[std::u16string(kApprovalKey)][std::u16string(kAutostartValueName)].data = kSwitchedOff;
    // query() already answers false because of the approval, so the wanted state holds and the
    // store is left alone.
    ASSERT_TRUE(apply_autostart_with(false, store, exe).has_value());
    EXPECT_NE(reg.run_value(), nullptr);
    EXPECT_EQ(reg.writes, writes);
    // ... and autostart on approves it again.
    ASSERT_TRUE(apply_autostart_with(true, store, exe).has_value());
    EXPECT_EQ(reg.approval_value()->data, kApproved);

    // Approved and autostart off: the Run value goes, the approval stays.
    ASSERT_TRUE(apply_autostart_with(false, store, exe).has_value());
    EXPECT_EQ(reg.run_value(), nullptr);
    EXPECT_NE(reg.approval_value(), nullptr);

    // A failing write is not reported: the save itself succeeded.
    reg.fail_set = true;
    EXPECT_TRUE(apply_autostart_with(true, store, exe).has_value());
    // Still missing from the step before, since the failed write stored nothing.
    EXPECT_EQ(reg.run_value(), nullptr);
    EXPECT_EQ(reg.open_handles, 0);
}

}  // namespace

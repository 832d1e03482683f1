/*
 * Pins down the configuration file from three sides: the exact text that serialize_config writes,
 * what parse_config accepts or rejects, and how a ConfigStore loads and saves the file on disk.
 * The writer tests compare text and then parse it again, so a change of layout or of a default
 * shows up here first. The store tests work in a fresh folder each and look at the bytes, the
 * names left in the folder and the captured error text. Several of them depend on a load and a
 * later save going through the same store, because what the load found decides whether the old
 * file is kept as a .bak copy.
 */
#include "app/config.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Compared byte for byte: two blanks per level, this order of keys and no newline at the end. The
// reader tests also build broken files from it.
const std::string kDefaultFile = R"({
  "backups": [
    {
      "name": "Neues Backup",
      "source_path": "",
      "destination_path": "",
      "destination_path_alt": "",
      "exceptions": "",
      "interval_value": "0",
      "interval_unit": "Minutes",
      "use_gitignore": true,
      "backup_mode": "Full"
    }
  ],
  "settings": {
    "language": "German",
    "autostart": false,
    "theme": "System"
  }
})";

// Begins every error line of a failed save, including one that comes from the autostart hook.
const std::string kPrefix = "Fehler beim Speichern der Konfiguration: ";

// Binary mode keeps line ends as they are, so comparisons with serialize_config hold on Windows as
// well.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held before. Errors are not reported here; a failed write shows up in
// the checks that follow.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A fresh folder per test with a store on its config.json, errors captured.
class ConfigStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // The random number keeps tests that run at the same time out of each other's folders.
        dir_ = fs::temp_directory_path() / ("ostrivo_config_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // One test takes away all permissions of this file, and they are given back so that it can
        // be deleted. When the file does not exist the call only sets ec, which is ignored.
        fs::permissions(dir_ / "config.json", fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path file() const { return dir_ / "config.json"; }
    fs::path bak() const { return dir_ / "config.json.bak"; }

    // Every call makes a new store on the same file and the same error stream. A test that needs a
    // save to follow a load on one object keeps the store in a variable.
    ConfigStore store(ApplyAutostart hook = {}) { return ConfigStore(file(), std::move(hook), errors_); }

    // Loads through a new store, so nothing carries over from an earlier text.
    ConfigFile load_text(std::string_view text) {
        write_file(file(), text);
        return store().load();
    }

    // Sorted because a directory is listed in no fixed order. Comparing the full list also reveals
    // leftover temporary files.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    std::ostringstream errors_;
};

// The texts hold umlauts, a dash and backslashes, one of them right at the end, to exercise
// encoding and escaping. verify_after_backup and keep_backups stay at their defaults and so do not
// appear in the written file.
BackupConfig sample_profile() {
    BackupConfig p;
    p.name = "Büro – Übersicht";
    p.source_path = R"(C:\Users\Jörg\Dokumente)";
    p.destination_path = R"(\\nas\backup\)";
    p.destination_path_alt = "/mnt/usb";
    p.exceptions = "*.tmp, node_modules";
    p.interval_value = "12";
    p.interval_unit = IntervalUnit::Hours;
    p.use_gitignore = false;
    p.backup_mode = BackupMode::Incremental;
    return p;
}

// --- writer -------------------------------------------------------------------------------

TEST(ConfigWriter, DefaultConfigurationIsTheDocumentedFile) {
    // Checked in both directions, so that writer and reader cannot drift apart together unnoticed.
    EXPECT_EQ(serialize_config(default_config()), kDefaultFile);
    EXPECT_EQ(parse_config(kDefaultFile), default_config());
}

TEST(ConfigWriter, EmptyListAndTwoProfilesLayout) {
    ConfigFile none;
    none.settings = {Language::Turkish, true, Theme::Dark};
    // An empty list stays on one line as [], while filled lists are spread out.
    EXPECT_EQ(serialize_config(none), R"({
  "backups": [],
  "settings": {
    "language": "Turkish",
    "autostart": true,
    "theme": "Dark"
  }
})");

    BackupConfig first;
    first.name = "A";
    first.source_path = "s";
    first.destination_path = "d";
    ConfigFile two{.backups = {first, sample_profile()}, .settings = {}};
    // Each backslash is doubled, so a path ending in one is written with two before the closing
    // quote. A single one would escape that quote and break the string.
    EXPECT_EQ(serialize_config(two), R"({
  "backups": [
    {
      "name": "A",
      "source_path": "s",
      "destination_path": "d",
      "destination_path_alt": "",
      "exceptions": "",
      "interval_value": "0",
      "interval_unit": "Minutes",
      "use_gitignore": true,
      "backup_mode": "Full"
    },
    {
      "name": "Büro – Übersicht",
      "source_path": "C:\\Users\\Jörg\\Dokumente",
      "destination_path": "\\\\nas\\backup\\",
      "destination_path_alt": "/mnt/usb",
      "exceptions": "*.tmp, node_modules",
      "interval_value": "12",
      "interval_unit": "Hours",
      "use_gitignore": false,
      "backup_mode": "Incremental"
    }
  ],
  "settings": {
    "language": "German",
    "autostart": false,
    "theme": "System"
  }
})");
    EXPECT_EQ(parse_config(serialize_config(two)), two);
}

TEST(ConfigWriter, EscapesQuotesBackslashesAndControlCharacters) {
    ConfigFile c = default_config();
    // The NUL is appended as a character because building a string from a literal stops at the
    // first NUL.
    c.backups[0].name = std::string("q\"b\\ \b\f\n\r\t \x01\x1f\x7f") + '\0' + "end";
    const std::string text = serialize_config(c);
    EXPECT_NE(text.find(R"("name": "q\"b\\ \b\f\n\r\t \u0001\u001f)" "\x7f" R"(\u0000end",)"), std::string::npos)
        << text;
    EXPECT_EQ(parse_config(text), c);
}

TEST(ConfigWriter, InvalidUtf8InMemoryIsWrittenAsReplacementCharacter) {
    ConfigFile c = default_config();
    // 0xFC is ü in Latin-1 but no valid UTF-8 here.
    c.backups[0].source_path = "M\xFCller";
    const auto back = parse_config(serialize_config(c));
    ASSERT_TRUE(back.has_value()) << back.error();
    // The bad byte comes back as U+FFFD, three bytes long. The value is not preserved, but the
    // file stays readable, whereas the raw byte would have made the reader reject all of it.
    EXPECT_EQ(back->backups[0].source_path, "M\xEF\xBF\xBDller");
}

TEST(ConfigWriter, EveryEnumValueRoundTrips) {
    for (int lang = 0; lang < kLanguageCount; ++lang) {
        // The bound for themes is a literal, so unlike the language bound it has to be raised by
        // hand when a theme is added. The casts expect the values to run from 0 without gaps.
        for (int theme = 0; theme < 3; ++theme) {
            ConfigFile c{.backups = {sample_profile()},
                         .settings = {static_cast<Language>(lang), lang % 2 == 0, static_cast<Theme>(theme)}};
            // Unit, autostart and mode have two values each, so the remainders alternate them
            // along with the languages and themes.
            c.backups[0].interval_unit = static_cast<IntervalUnit>(lang % 2);
            c.backups[0].backup_mode = static_cast<BackupMode>(theme % 2);
            EXPECT_EQ(parse_config(serialize_config(c)), c) << lang << " " << theme;
        }
    }
}

TEST(ConfigWriter, HistorySettingsAreWrittenOnlyWhenSet) {
    // Each key appears alone when only it is set, both together in this order, neither at
    // its default (the default file above stays as it is).
    struct Case {
        bool verify;
        // The largest 64-bit value is among the cases because a detour through a double would
        // round it.
        std::uint64_t keep;
        std::string tail;
    };
    const Case cases[] = {
        {false, 0, R"("backup_mode": "Full"
    })"},
        {true, 0, R"("backup_mode": "Full",
      "verify_after_backup": true
    })"},
        {false, 18446744073709551615ull, R"("backup_mode": "Full",
      "keep_backups": 18446744073709551615
    })"},
        {true, 3, R"("backup_mode": "Full",
      "verify_after_backup": true,
      "keep_backups": 3
    })"},
    };
    for (const Case& c : cases) {
        ConfigFile config = default_config();
        config.backups[0].verify_after_backup = c.verify;
        config.backups[0].keep_backups = c.keep;
        const std::string text = serialize_config(config);
        // Adding the end of the list to the tail pins it in place: a further key after the
        // expected ones would make the search fail.
        EXPECT_NE(text.find(c.tail + "\n  ],"), std::string::npos) << text;
        EXPECT_EQ(parse_config(text), config) << text;
    }
}

TEST(ConfigWriter, BackgroundSettingsAppearOnlyWhenChanged) {
    // Each key shows up alone when only it differs from its default, and reads back.
    struct Case {
        bool keep_running;
        bool notifications;
        // Starts with a comma because the text follows directly on the theme, the last key that is
        // written in all cases.
        const char* extra;
    };
    // The defaults are keep_running off and notifications on, so the second key is written when it
    // is false.
    const Case cases[] = {
        {false, true, ""},
        {true, true, ",\n    \"keep_running\": true"},
        {false, false, ",\n    \"notifications\": false"},
        {true, false, ",\n    \"keep_running\": true,\n    \"notifications\": false"},
    };
    for (const Case& c : cases) {
        ConfigFile file{.backups = {}, .settings = {}};
        file.settings.keep_running = c.keep_running;
        file.settings.notifications = c.notifications;
        const std::string text = serialize_config(file);
        // The whole text is compared here, so a key that should be absent cannot slip through.
        EXPECT_EQ(text, std::string(R"({
  "backups": [],
  "settings": {
    "language": "German",
    "autostart": false,
    "theme": "System")") + c.extra + "\n  }\n}");
        EXPECT_EQ(parse_config(text), file) << text;
    }
    // Written with their default values by hand, they read as the defaults.
    const auto explicit_defaults =
        parse_config(R"({"backups": [], "settings": {"keep_running": false, "notifications": true}})");
    ASSERT_TRUE(explicit_defaults.has_value());
    // The keys may be absent, but are valid when present with their default values.
    EXPECT_EQ(explicit_defaults->settings, AppSettings{});
}

// --- reader -------------------------------------------------------------------------------

struct Rejected {
    // name becomes part of the test name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    std::string text;
    // GoogleTest finds this by argument lookup and prints the short name in place of the whole
    // record.
    friend void PrintTo(const Rejected& r, std::ostream* os) { *os << r.name; }
};

// The smallest valid profile: only the two paths are required.
const std::string kProfile = R"({"source_path": "s", "destination_path": "d"})";

// The body goes in after the two required keys. Passing source_path again therefore makes a
// duplicate, which is how the source_twice case works.
std::string with_profile(std::string_view profile_body) {
    return R"({"backups": [{"source_path": "s", "destination_path": "d", )" + std::string(profile_body) + "}]}";
}

// The empty list of backups is needed because a file without that key is rejected.
std::string with_settings(std::string_view settings_body) {
    return R"({"backups": [], "settings": {)" + std::string(settings_body) + "}}";
}

class ConfigReaderRejects : public testing::TestWithParam<Rejected> {};

// Checks only that there is an error, not which one. A new case must therefore be valid apart from
// the one fault it is meant to show, or it passes for the wrong reason.
TEST_P(ConfigReaderRejects, GivesAnError) {
    const auto parsed = parse_config(GetParam().text);
    EXPECT_FALSE(parsed.has_value());
}

// One fault anywhere rejects the whole file: second_profile_incomplete has a good first profile
// and still gives an error. The cases with a repeated key use equal values in places, since the
// repetition counts and not a conflict. 18446744073709551616 is one more than keep_backups can
// hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigReaderRejects,
    testing::Values(
        // Not strict JSON.
        Rejected{"empty", ""}, Rejected{"only_blanks", " \n"}, Rejected{"not_json", "hello"},
        Rejected{"truncated", R"({"backups": [)"}, Rejected{"trailing_comma", R"({"backups": [],})"},
        Rejected{"comment", "{\"backups\": [] // none\n}"}, Rejected{"single_quotes", "{'backups': []}"},
        Rejected{"raw_tab_in_string", with_profile("\"name\": \"a\tb\"")},
        Rejected{"lone_surrogate_escape", with_profile(R"("name": "\ud800")")},
        // Encoding and what surrounds the root.
        Rejected{"byte_order_mark", "\xEF\xBB\xBF" + kDefaultFile},
        Rejected{"latin1_in_string", with_profile("\"name\": \"M\xFCller\"")},
        Rejected{"invalid_utf8_outside_string", kDefaultFile + " \xFF"},
        Rejected{"text_after_root", kDefaultFile + "x"}, Rejected{"second_root", kDefaultFile + "{}"},
        // Shape of the records.
        Rejected{"root_array", "[]"}, Rejected{"root_string", R"("backups")"},
        Rejected{"backups_missing", R"({"settings": {}})"}, Rejected{"backups_object", R"({"backups": {}})"},
        Rejected{"backups_null", R"({"backups": null})"}, Rejected{"profile_number", R"({"backups": [1]})"},
        Rejected{"profile_as_array", R"({"backups": [["n", "s", "d"]]})"},
        Rejected{"profile_null", R"({"backups": [null]})"},
        Rejected{"source_missing", R"({"backups": [{"destination_path": "d"}]})"},
        Rejected{"destination_missing", R"({"backups": [{"source_path": "s"}]})"},
        Rejected{"second_profile_incomplete", R"({"backups": [)" + kProfile + R"(, {"source_path": "s"}]})"},
        Rejected{"settings_null", R"({"backups": [], "settings": null})"},
        Rejected{"settings_array", R"({"backups": [], "settings": []})"},
        // Value types.
        Rejected{"interval_value_number", with_profile(R"("interval_value": 5)")},
        Rejected{"name_null", with_profile(R"("name": null)")},
        Rejected{"name_object", with_profile(R"("name": {})")},
        Rejected{"gitignore_string", with_profile(R"("use_gitignore": "true")")},
        Rejected{"gitignore_number", with_profile(R"("use_gitignore": 1)")},
        Rejected{"autostart_null", with_settings(R"("autostart": null)")},
        Rejected{"language_number", with_settings(R"("language": 1)")},
        Rejected{"verify_string", with_profile(R"("verify_after_backup": "true")")},
        Rejected{"keep_negative", with_profile(R"("keep_backups": -1)")},
        Rejected{"keep_fraction", with_profile(R"("keep_backups": 2.5)")},
        Rejected{"keep_string", with_profile(R"("keep_backups": "3")")},
        Rejected{"keep_beyond_64_bits", with_profile(R"("keep_backups": 18446744073709551616)")},
        Rejected{"keep_twice", with_profile(R"("keep_backups": 1, "keep_backups": 1)")},
        // Enum texts are exact.
        Rejected{"theme_lower_case", with_settings(R"("theme": "dark")")},
        Rejected{"language_own_name", with_settings(R"("language": "Deutsch")")},
        Rejected{"language_lower_case", with_settings(R"("language": "german")")},
        Rejected{"language_padded", with_settings(R"("language": "German ")")},
        Rejected{"unit_lower_case", with_profile(R"("interval_unit": "minutes")")},
        Rejected{"mode_other", with_profile(R"("backup_mode": "Differential")")},
        // Declared keys twice.
        Rejected{"name_twice", with_profile(R"("name": "a", "name": "a")")},
        Rejected{"source_twice", with_profile(R"("source_path": "t")")},
        Rejected{"keep_running_string", with_settings(R"("keep_running": "true")")},
        Rejected{"notifications_number", with_settings(R"("notifications": 0)")},
        Rejected{"notifications_twice", with_settings(R"("notifications": true, "notifications": false)")},
        Rejected{"theme_twice", with_settings(R"("theme": "Dark", "theme": "Dark")")},
        Rejected{"settings_twice", R"({"backups": [], "settings": {}, "settings": {}})"},
        Rejected{"backups_twice", R"({"backups": [], "backups": []})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigReader, MissingKeysTakeTheirDefaults) {
    const auto parsed = parse_config(R"({"backups": [{"source_path": "s", "destination_path": "d"}]})");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    ASSERT_EQ(parsed->backups.size(), 1u);
    const BackupConfig& p = parsed->backups[0];
    // A profile without a name is read as "Backup", which differs from the "Neues Backup" that
    // default_config gives its first profile.
    EXPECT_EQ(p.name, "Backup");
    EXPECT_EQ(p.source_path, "s");
    EXPECT_EQ(p.destination_path, "d");
    EXPECT_EQ(p.destination_path_alt, "");
    EXPECT_EQ(p.exceptions, "");
    EXPECT_EQ(p.interval_value, "0");
    EXPECT_EQ(p.interval_unit, IntervalUnit::Minutes);
    EXPECT_TRUE(p.use_gitignore);
    EXPECT_EQ(p.backup_mode, BackupMode::Full);
    EXPECT_EQ(parsed->settings, AppSettings{});

    const auto partial_settings = parse_config(R"({"backups": [], "settings": {"theme": "Light"}})");
    ASSERT_TRUE(partial_settings.has_value());
    // One key given in settings leaves the others at their defaults.
    EXPECT_EQ(partial_settings->settings, (AppSettings{Language::German, false, Theme::Light}));
}

TEST(ConfigReader, EmptyBackupsListStaysEmpty) {
    const auto parsed = parse_config(R"({"backups": []})");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // A list that is present but empty is a valid choice and is not filled with the default
    // profile, as happens when the file is missing.
    EXPECT_TRUE(parsed->backups.empty());
    EXPECT_EQ(parsed->settings, AppSettings{});
}

TEST(ConfigReader, SkipsUnknownKeysAtEveryLevelWhateverTheirValue) {
    // Declared names inside an unknown value must not count: the null source_path under "comment"
    // is neither a wrong type nor a first occurrence. "extra" may come twice because only declared
    // keys are checked for repetition, and "Name" is unknown because case matters. Blanks before
    // and after the root are allowed.
    const std::string text = R"( {
  "version": 3,
  "backups": [
    {
      "comment": {"backups": [1, {"name": "x"}], "source_path": null},
      "source_path": "C:\\src",
      "extra": [[{"destination_path": "no"}], []],
      "destination_path": "D:\\dst",
      "extra": "twice is fine for keys nobody declares",
      "Name": "keys are case-sensitive",
      "name": "\u00c4rger"
    }
  ],
  "settings": {"language": "French", "colour": {"a": {"b": [true, false, null, 1.5e3, -2]}}},
  "trailer": [{"settings": {"theme": "nope"}}]
} )"
                             "\r\n\t";
    const auto parsed = parse_config(text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    ASSERT_EQ(parsed->backups.size(), 1u);
    EXPECT_EQ(parsed->backups[0].name, "Ärger");
    EXPECT_EQ(parsed->backups[0].source_path, R"(C:\src)");
    EXPECT_EQ(parsed->backups[0].destination_path, R"(D:\dst)");
    EXPECT_EQ(parsed->settings, (AppSettings{Language::French, false, Theme::System}));
}

// --- the store ------------------------------------------------------------------------------

TEST_F(ConfigStoreTest, MissingFileGivesDefaultsAndCreatesNothing) {
    // Loading alone does not write the defaults to disk; the file first appears with a save.
    EXPECT_EQ(store().load(), default_config());
    EXPECT_TRUE(folder_names().empty());
}

TEST_F(ConfigStoreTest, RejectedFilesGiveTheDefaultsSilentlyAndStayUntouched) {
    for (const std::string& text : {std::string("\xEF\xBB\xBF") + kDefaultFile,
                                    with_profile(R"("interval_value": 5)"), std::string("{\"backups\": [] x")}) {
        // The three texts fail for different reasons, a byte order mark, a wrong value type and
        // broken syntax, and all give the same defaults.
        EXPECT_EQ(load_text(text), default_config());
        EXPECT_EQ(read_file(file()), text);
    }
    // A rejected file is not reported on the error stream; that stream is used for failed saves.
    EXPECT_EQ(errors_.str(), "");
    EXPECT_EQ(folder_names(), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigStoreTest, SavedFileReadsBackUnchanged) {
    const std::vector<BackupConfig> profiles = {sample_profile(), BackupConfig{}};
    const AppSettings settings{Language::Russian, true, Theme::Light};
    ASSERT_TRUE(store().save_all(profiles, settings));
    EXPECT_EQ(read_file(file()), serialize_config({profiles, settings}));
    // Read by a second store, so the values come from the file and not from the memory of the one
    // that saved.
    EXPECT_EQ(store().load(), (ConfigFile{profiles, settings}));
    // The temporary file of the atomic write is gone.
    EXPECT_EQ(folder_names(), std::vector<std::string>{"config.json"});
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(ConfigStoreTest, UnknownKeysAreGoneAfterASave) {
    // One store does the load and the save, so the save knows that the file on disk was accepted.
    auto s = store();
    write_file(file(), with_profile(R"("legacy": {"x": [1]}, "name": "P")"));
    const ConfigFile with_extra = s.load();
    ASSERT_EQ(with_extra.backups.size(), 1u);
    ASSERT_TRUE(s.save_all(with_extra.backups, with_extra.settings));
    EXPECT_EQ(read_file(file()), serialize_config(with_extra));
    EXPECT_EQ(read_file(file()).find("legacy"), std::string::npos);
    // The unknown key is lost without a copy, since a file that parses is not kept as .bak.
    EXPECT_FALSE(fs::exists(bak()));
}

TEST_F(ConfigStoreTest, FirstSaveAfterARejectedFileKeepsItsBytesInBak) {
    // Only the comma after "d" is wrong. Both paths would be readable, yet the file as a whole is
    // rejected.
    const std::string broken = "{\"backups\": [ {\"source_path\": \"C:\\\\x\", \"destination_path\": \"d\",}]}";
    write_file(file(), broken);
    auto s = store();
    EXPECT_EQ(s.load(), default_config());
    EXPECT_FALSE(fs::exists(bak()));  // loading writes nothing

    ASSERT_TRUE(s.save_all({sample_profile()}, {}));
    // The copy holds the exact bytes of the rejected file, so the user can still repair it by
    // hand.
    EXPECT_EQ(read_file(bak()), broken);
    EXPECT_EQ(read_file(file()), serialize_config({{sample_profile()}, {}}));

    // Later saves replace a file the program wrote itself: no new copy.
    fs::remove(bak());
    // The copy was deleted just before, so its absence afterwards shows that this save made no new
    // one.
    ASSERT_TRUE(s.save_all({}, {}));
    EXPECT_FALSE(fs::exists(bak()));
}

TEST_F(ConfigStoreTest, NoBakForAGoodOrMissingFile) {
    // The same store meets both harmless states in turn: no file at the first load, then a file it
    // wrote itself.
    auto s = store();
    s.load();  // missing
    ASSERT_TRUE(s.save_all({sample_profile()}, {}));
    EXPECT_FALSE(fs::exists(bak()));
    EXPECT_EQ(s.load().backups.size(), 1u);  // good
    ASSERT_TRUE(s.save_all({}, {}));
    EXPECT_FALSE(fs::exists(bak()));
}

TEST_F(ConfigStoreTest, FileThatCannotBeReadIsMovedToBak) {
    write_file(file(), "secret");
    fs::permissions(file(), fs::perms::none);
    // A user such as root can read the file whatever its permissions say, and then the situation
    // under test cannot be set up.
    if (std::ifstream(file())) GTEST_SKIP() << "the file stays readable for this user";
    auto s = store();
    EXPECT_EQ(s.load(), default_config());
    // The content cannot be read and so cannot be copied, but renaming the file works, as that
    // depends on the folder.
    ASSERT_TRUE(s.save_all({}, {})) << errors_.str();
    // The moved file has kept its lack of permissions, so they are restored before it is read.
    fs::permissions(bak(), fs::perms::owner_all);
    EXPECT_EQ(read_file(bak()), "secret");
    EXPECT_EQ(s.load(), (ConfigFile{{}, {}}));
}

TEST_F(ConfigStoreTest, SaveFailureIsReportedAndSkipsTheHook) {
    int hook_calls = 0;
    // Would succeed if called, so the count at the end can only stay at 0 when the failed saves
    // leave the hook out.
    const ApplyAutostart hook = [&](bool) -> std::expected<void, std::string> {
        ++hook_calls;
        return {};
    };
    // Tests may run as root, so "not writable" is a folder in the file's place, or a
    // file inside a folder that does not exist.
    fs::create_directory(file());
    const std::vector<BackupConfig> profiles = {sample_profile()};
    EXPECT_FALSE(store(hook).save_all(profiles, {}));
#ifdef _WIN32
    // Windows reports its own codes: access denied (5) and path not found (3).
    const std::error_code folder_in_place(5, std::system_category()), no_folder(3, std::system_category());
#else
    // Elsewhere the generic codes give the same message text as the system error, in whatever
    // wording the platform uses.
    const std::error_code folder_in_place = std::make_error_code(std::errc::is_a_directory);
    const std::error_code no_folder = std::make_error_code(std::errc::no_such_file_or_directory);
#endif
    EXPECT_EQ(errors_.str(), kPrefix + folder_in_place.message() + "\n");
    EXPECT_EQ(profiles[0], sample_profile());
    // The failed write has left neither a temporary file nor a .bak beside the folder.
    EXPECT_EQ(folder_names(), std::vector<std::string>{"config.json"});
    EXPECT_TRUE(fs::is_directory(file()));

    // Empties the captured text so that the second failure is compared alone.
    errors_.str("");
    ConfigStore missing_folder(dir_ / "gone" / "config.json", hook, errors_);
    EXPECT_EQ(missing_folder.load(), default_config());
    EXPECT_FALSE(missing_folder.save_all(profiles, {}));
    EXPECT_EQ(errors_.str(), kPrefix + no_folder.message() + "\n");
    // The save does not create missing parent folders.
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
    // Covers both failures above, since the two stores share this hook.
    EXPECT_EQ(hook_calls, 0);
}

TEST_F(ConfigStoreTest, RejectedFileIsNotReplacedWhenItsCopyFails) {
    const std::string broken = "{not json";
    write_file(file(), broken);
    // A folder with something in it stands where the copy should go, so neither copying nor
    // renaming onto that name can work.
    fs::create_directories(bak() / "occupied");
    auto s = store();
    s.load();
    EXPECT_FALSE(s.save_all({sample_profile()}, {}));
    EXPECT_TRUE(errors_.str().starts_with(kPrefix)) << errors_.str();
    // Without a copy the old bytes exist only here, so the save has to give up before it touches
    // the file.
    EXPECT_EQ(read_file(file()), broken);

    // Once the way is clear, the next save keeps the copy and writes.
    fs::remove_all(bak());
    // The failed attempt must not make the store forget that a copy is still due; the same store
    // makes it now.
    EXPECT_TRUE(s.save_all({sample_profile()}, {}));
    EXPECT_EQ(read_file(bak()), broken);
}

TEST_F(ConfigStoreTest, HookFollowsASuccessfulSaveAndItsErrorIsReported) {
    std::vector<bool> calls;
    auto s = store([&](bool on) -> std::expected<void, std::string> {
        // Records the value passed in, to show that the hook receives the autostart setting on
        // every successful write, whether on or off.
        calls.push_back(on);
        if (on) return std::unexpected("Pfad des Programms unbekannt");
        return {};
    });
    EXPECT_TRUE(s.save_all({}, AppSettings{.autostart = false}));
    EXPECT_EQ(errors_.str(), "");
    // The result is false although the file was written: save_all reports the failure of either
    // step.
    EXPECT_FALSE(s.save_all({}, AppSettings{.autostart = true}));
    EXPECT_EQ(errors_.str(), kPrefix + "Pfad des Programms unbekannt\n");
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(s.load().settings.autostart);  // the file was written before the hook ran
}

TEST_F(ConfigStoreTest, LinkNamedConfigIsWrittenThrough) {
    fs::create_directory(dir_ / "real");
    write_file(dir_ / "real" / "target.json", kDefaultFile);
    std::error_code ec;
    // The target is relative and is resolved from the folder of the link, not from the working
    // directory.
    fs::create_symlink(fs::path("real") / "target.json", file(), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    auto s = store();
    ASSERT_EQ(s.load(), default_config());
    ASSERT_TRUE(s.save_all({sample_profile()}, {}));
    // Writing a new file over the link would have left the target with its old content, so the
    // save has to follow the link first.
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(read_file(dir_ / "real" / "target.json"), serialize_config({{sample_profile()}, {}}));

    // A link to something that is not a regular file is replaced, not written through.
    fs::remove(file());
    // Removing the link left the real folder alone; the new link points at that folder.
    fs::create_directory_symlink("real", file());
    ASSERT_TRUE(s.save_all({}, {}));
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(s.load(), (ConfigFile{{}, {}}));
    // Only the link was replaced; the folder behind it keeps its content.
    EXPECT_TRUE(fs::exists(dir_ / "real" / "target.json"));
}

TEST_F(ConfigStoreTest, ProgramStoreUsesTheWorkingDirectoryAndStandardError) {
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it must be put back for later tests.
    // The checks up to that point are EXPECT and not ASSERT, because an early return would skip
    // the way back.
    fs::current_path(dir_);
    EXPECT_EQ(load_config(), default_config());
    save_all({sample_profile()}, {});
    EXPECT_EQ(read_file(file()), serialize_config({{sample_profile()}, {}}));
    EXPECT_EQ(load_config().backups, std::vector<BackupConfig>{sample_profile()});

    fs::remove(file());
    // A folder in the file's place makes the next save fail, so that there is something to
    // capture.
    fs::create_directory(file());
    testing::internal::CaptureStderr();
    save_all({}, {});
    const std::string err = testing::internal::GetCapturedStderr();
    // Also needed before TearDown, as Windows refuses to delete a folder that is the current
    // directory.
    fs::current_path(before);
    EXPECT_TRUE(err.starts_with(kPrefix) && err.ends_with("\n")) << err;
}

}  // namespace

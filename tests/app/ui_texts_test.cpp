/*
 * Checks the interface texts in eight languages, mostly by rules on colons, symbols, line counts
 * and scripts, with exact samples on top. Texts are reached in two ways, by key through ui_text
 * and by member through the ui_texts record; RecordAndTableAgree ties the two together, so for
 * texts with a key a rule checked through one way holds for the other. split_lines and code_points
 * prepare the texts for rules about lines and characters.
 */
#include "app/ui_texts.h"

#include <array>
#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.h"

namespace {

// The order has to match the name lists in ListAndClosedSelector, which pairs them by index, and
// there must be kLanguageCount entries because that test reads up to there.
constexpr Language kAll[] = {Language::Arabic,  Language::German,  Language::English, Language::French,
                             Language::Italian, Language::Russian, Language::Spanish, Language::Turkish};

// Keeps empty lines, as the guide's gaps are checked by position: "a\n\nb" gives a, an empty line
// and b. A text without a newline gives one line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each round ends at a newline and the next starts just behind it; what follows the last
    // newline is left for the line after the loop.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
        lines.emplace_back(text.substr(start, nl - start));
    lines.emplace_back(text.substr(start));
    return lines;
}

// Decodes without checking: the text has to be valid UTF-8, since a lead byte without its
// followers would make the inner loop read past the end.
std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For D8 A7 that gives 0x18, and then 0x18 << 6 | 0x27 is U+0627.
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += cp;
        i += static_cast<std::size_t>(len);
    }
    return out;
}

bool has_in(std::string_view text, char32_t lo, char32_t hi) {
    for (const char32_t c : code_points(text))
        if (c >= lo && c <= hi) return true;
    return false;
}

std::string_view text(Language lang, TextKey key) { return ui_text(lang, key); }

TEST(UiTexts, EveryCellIsCleanText) {
    for (const Language lang : kAll) {
        for (int k = 0; k < kTextKeyCount; ++k) {
            const std::string_view t = text(lang, static_cast<TextKey>(k));
            SCOPED_TRACE(std::string(config_text(lang)) + " key " + std::to_string(k));
            // Fatal, because front() and back() below need at least one character.
            ASSERT_FALSE(t.empty());
            EXPECT_TRUE(is_valid_utf8(t));
            EXPECT_EQ(t.find('\r'), std::string_view::npos);
            EXPECT_EQ(t.find('\t'), std::string_view::npos);
            EXPECT_EQ(t.find("  "), std::string_view::npos);
            // No blanks around the text, nor around any of its lines.
            for (const std::string& line : split_lines(t)) {
                if (line.empty()) continue;
                EXPECT_NE(line.front(), ' ') << line;
                EXPECT_NE(line.back(), ' ') << line;
            }
            // The line loop skips empty lines, so a newline at either end of the text has to be
            // caught here.
            EXPECT_NE(t.front(), '\n');
            EXPECT_NE(t.back(), '\n');
        }
    }
}

TEST(UiTexts, FeatureListsHaveTheirLinesAndSpanishShowsEnglish) {
    for (const Language lang : kAll) {
        const auto lines = split_lines(ui_texts(lang).features_text);
        const bool english_list = lang == Language::English || lang == Language::Spanish;
        // The heading counts as a line: five bullets make 6, and the other languages have a sixth
        // bullet.
        EXPECT_EQ(lines.size(), english_list ? 6u : 7u) << config_text(lang);
        for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with("• ")) << lines[i];
        EXPECT_TRUE(lines[0].ends_with(":")) << lines[0];
    }
    EXPECT_EQ(std::string_view(ui_texts(Language::Spanish).features_text),
              ui_texts(Language::English).features_text);
    EXPECT_EQ(std::string_view(ui_texts(Language::English).features_text),
              "Features:\n• Multiple Profiles\n• Scheduled Backups\n• Autostart Option\n• .gitignore Support\n"
              "• Alternative Path");
}

TEST(UiTexts, QuickGuidesHaveTwentyFiveLinesWithTheSameGaps) {
    const std::vector<std::size_t> empty_at = {2, 5, 12, 16, 21};
    for (const Language lang : kAll) {
        SCOPED_TRACE(config_text(lang));
        const auto lines = split_lines(ui_texts(lang).quick_guide_text);
        // Fatal, since fixed indexes up to 22 are read below.
        ASSERT_EQ(lines.size(), 25u);
        std::vector<std::size_t> empty;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].empty()) empty.push_back(i + 1);
        EXPECT_EQ(empty, empty_at);
        // Section headings keep their numbers; the restore section names the header button.
        EXPECT_TRUE(lines[2].starts_with("1. ")) << lines[2];
        EXPECT_TRUE(lines[5].starts_with("2. ")) << lines[5];
        EXPECT_TRUE(lines[12].starts_with("3. ")) << lines[12];
        EXPECT_TRUE(lines[16].starts_with("4. ")) << lines[16];
        EXPECT_TRUE(lines[21].starts_with("5. ")) << lines[21];
        EXPECT_NE(lines[22].find("↩"), std::string::npos) << lines[22];
        // The sample patterns stay untranslated in every language.
        EXPECT_NE(lines[9].find("'*.tmp, temp'"), std::string::npos) << lines[9];
    }
}

TEST(UiTexts, LabelColonsFollowTheLanguage) {
    // Form and settings labels: English and Spanish go without a colon, the others have one.
    const TextKey labels[] = {TextKey::profile_name_label, TextKey::source_path_label,
                              TextKey::destination_path_label, TextKey::alt_destination_label,
                              TextKey::exceptions_label, TextKey::use_gitignore_label,
                              TextKey::backup_mode_label, TextKey::interval_label,
                              TextKey::language_label, TextKey::autostart_label,
                              TextKey::verify_label, TextKey::keep_label};
    // These two carry a colon in every language; the headings and entries in none.
    const TextKey always[] = {TextKey::last_backup_label, TextKey::appearance_label};
    const TextKey never[] = {TextKey::configuration_heading, TextKey::gitignore_checkbox, TextKey::mode_full,
                             TextKey::unit_minutes,
                             TextKey::settings_title, TextKey::autostart_checkbox, TextKey::theme_system,
                             TextKey::verify_checkbox, TextKey::keep_unit};
    for (const Language lang : kAll) {
        const bool bare = lang == Language::English || lang == Language::Spanish;
        // Comparing with !bare tests both directions: a colon missing in German fails, and so does
        // one added in English.
        for (const TextKey key : labels)
            EXPECT_EQ(text(lang, key).ends_with(':'), !bare) << config_text(lang) << " " << text(lang, key);
        for (const TextKey key : always) EXPECT_TRUE(text(lang, key).ends_with(':')) << text(lang, key);
        for (const TextKey key : never) EXPECT_FALSE(text(lang, key).ends_with(':')) << text(lang, key);
    }
    // French puts an ordinary space before every label colon; its list headings do not.
    for (int k = 0; k < kTextKeyCount; ++k) {
        const std::string_view t = text(Language::French, static_cast<TextKey>(k));
        // Only the last character of a text counts here, so colons inside a longer text are not
        // looked at.
        if (t.ends_with(':')) {
            EXPECT_TRUE(t.ends_with(" :")) << t;
        }
    }
}

TEST(UiTexts, StatusAndButtonSymbols) {
    for (const Language lang : kAll) {
        const UiTexts t = ui_texts(lang);
        // English and Spanish buttons must go without the symbol, while the status lines carry
        // theirs in every language.
        const bool plain_buttons = lang == Language::English || lang == Language::Spanish;
        EXPECT_EQ(std::string_view(t.stop_button).starts_with("⏹ "), !plain_buttons) << t.stop_button;
        EXPECT_EQ(std::string_view(t.start_button).starts_with("▶ "), !plain_buttons) << t.start_button;
        EXPECT_TRUE(std::string_view(t.status_running).starts_with("🟢 ")) << t.status_running;
        EXPECT_TRUE(std::string_view(t.status_stopped).starts_with("🔴 ")) << t.status_stopped;
        EXPECT_NE(std::string_view(t.about_title).find("Ostrivo"), std::string_view::npos) << t.about_title;
    }
}

// Both checks are equalities, so they fail on script in the wrong cell and equally on a Russian
// text with no Cyrillic in it.
TEST(UiTexts, ScriptsStayInTheirColumns) {
    for (int k = 0; k < kTextKeyCount; ++k) {
        const auto key = static_cast<TextKey>(k);
        SCOPED_TRACE(k);
        // Arabic: script only in the profile name label, transliterations elsewhere.
        EXPECT_EQ(has_in(text(Language::Arabic, key), 0x0600, 0x06FF), key == TextKey::profile_name_label);
        // Cyrillic appears in every Russian text and nowhere else.
        for (const Language lang : kAll)
            EXPECT_EQ(has_in(text(lang, key), 0x0400, 0x04FF), lang == Language::Russian) << config_text(lang);
    }
}

// A pointer to member picks the text, so renaming or removing a member breaks the build here
// instead of leaving a stale sample.
struct Cell {
    Language lang;
    const char* UiTexts::*member;
    std::string_view expected;
};

TEST(UiTexts, SampleCellsMatchExactly) {
    // The rules above could accept a misspelt text or two that were swapped; these samples, some
    // from each language, pin the exact wording.
    const Cell cells[] = {
        {Language::Arabic, &UiTexts::profile_name_label,
         "\xD8\xA7\xD8\xB3\xD9\x85 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x81 "
         "\xD8\xA7\xD9\x84\xD8\xB4\xD8\xAE\xD8\xB5\xD9\x8A:"},
        {Language::Arabic, &UiTexts::configuration_heading, "Eledat"},
        {Language::Arabic, &UiTexts::start_button, "▶ Bad'"},
        {Language::Arabic, &UiTexts::theme_system, "Al-nizam"},
        {Language::German, &UiTexts::profile_name_label, "Profil-Name:"},
        {Language::German, &UiTexts::status_running, "🟢 Backup läuft..."},
        {Language::German, &UiTexts::save_all_button, "ALLE Konfigurationen speichern"},
        {Language::German, &UiTexts::about_title, "Über Ostrivo"},
        {Language::English, &UiTexts::alt_destination_label, "Alt. Destination"},
        {Language::English, &UiTexts::autostart_checkbox, "Run at Windows startup"},
        {Language::English, &UiTexts::never_text, "Never"},
        {Language::French, &UiTexts::exceptions_label, "Exceptions (sép. virgules) :"},
        {Language::French, &UiTexts::mode_incremental, "Incrémental"},
        {Language::French, &UiTexts::about_title, "À propos de Ostrivo"},
        {Language::French, &UiTexts::theme_system, "Système"},
        {Language::Italian, &UiTexts::backup_mode_label, "Modalità backup:"},
        {Language::Italian, &UiTexts::unit_hours, "Ore"},
        {Language::Italian, &UiTexts::status_stopped, "🔴 Backup fermo"},
        {Language::Russian, &UiTexts::exceptions_label, "Исключения (через запятую):"},
        {Language::Russian, &UiTexts::theme_dark, "Темная"},
        {Language::Russian, &UiTexts::about_title, "О Ostrivo"},
        {Language::Spanish, &UiTexts::profile_name_label, "Nombre del Perfil"},
        {Language::Spanish, &UiTexts::stop_button, "Detener Copia"},
        {Language::Spanish, &UiTexts::last_backup_label, "Última Copia:"},
        {Language::Spanish, &UiTexts::autostart_label, "Inicio Automático"},
        {Language::Turkish, &UiTexts::exceptions_label, "İstisnalar (virgülle ayır):"},
        {Language::Turkish, &UiTexts::mode_incremental, "Artımlı"},
        {Language::Turkish, &UiTexts::manual_title, "Kılavuz"},
        {Language::Turkish, &UiTexts::never_text, "Hiç"},
    };
    for (const Cell& c : cells) EXPECT_EQ(std::string_view(ui_texts(c.lang).*c.member), c.expected);

    // Indexes count from 0, so [8] is the third line under the guide heading at [5], and [6] in
    // the Russian feature list is the last of its seven lines.
    EXPECT_EQ(split_lines(ui_texts(Language::Turkish).quick_guide_text)[8],
              "• Alternatif Hedef: İsteğe bağlı yedek yol.");
    EXPECT_EQ(split_lines(ui_texts(Language::Russian).features_text)[6], "• Альтернативный путь");
    EXPECT_EQ(split_lines(ui_texts(Language::Spanish).quick_guide_text)[6], "• Ruta de Origen: ¿Qué respaldar?");
}

TEST(UiTexts, RecordAndTableAgree) {
    // The record's members and the keys are declared in the same order; the texts of later
    // features follow them, filled in every language.
    constexpr std::size_t kMembers = sizeof(UiTexts) / sizeof(const char*);
    for (const Language lang : kAll) {
        // bit_cast lets the members be read by index, and compiles only while the sizes are equal
        // and the record is trivially copyable. A member inserted without a key at the same place
        // shifts those after it, and the comparison fails.
        const auto members = std::bit_cast<std::array<const char*, kMembers>>(ui_texts(lang));
        for (int k = 0; k < kTextKeyCount; ++k)
            EXPECT_EQ(std::string_view(members[static_cast<std::size_t>(k)]), text(lang, static_cast<TextKey>(k))) << k;
        // These members lie beyond the last key, so they can be read only through the record and
        // the comparison above does not cover them.
        for (std::size_t k = kTextKeyCount; k < kMembers; ++k) {
            // Fatal, since building a string_view from a null pointer is undefined.
            ASSERT_NE(members[k], nullptr) << k;
            EXPECT_NE(std::string_view(members[k]), "") << k;
        }
    }
}

// The two lists differ in one place: German is Deutsch in the open list and German in the closed
// selector.
TEST(LanguageNames, ListAndClosedSelector) {
    const char* list[] = {"Arabic", "Deutsch", "English", "French", "Italian", "Russian", "Spanish", "Turkish"};
    const char* closed[] = {"Arabic", "German", "English", "French", "Italian", "Russian", "Spanish", "Turkish"};
    for (int i = 0; i < kLanguageCount; ++i) {
        EXPECT_EQ(language_list_name(kAll[i]), list[i]);
        EXPECT_EQ(language_closed_name(kAll[i]), closed[i]);
    }
}

}  // namespace

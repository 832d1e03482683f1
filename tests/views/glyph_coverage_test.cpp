// Every character the window can show from its own texts has a glyph in the atlas that
// install_fonts builds, so nothing is drawn as a '?' box.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui_texts.h"
#include "app/views/fonts.h"
#include "imgui.h"
#include "text_checks.h"

namespace {

// The texts that are the same in every language: header and page buttons, the restore
// dialog, the About window's fixed lines and the language selector's names.
const std::vector<std::string> kFixedTexts = {
    "Ostrivo", "?", "📖", "⚙", "↩ Wiederherstellen", "+", "🗑", "📂", "Backup 1234567890",
    "Backup Wiederherstellen", "Backup-Quelle auswählen", "Backup-Ordner:", "Zielordner:", "Gefundene Backups:",
    "Fehler beim Lesen des Ordners", "🔄 Wiederherstellung läuft...", "Schließen", "Log:", "Version: 0.6.0",
    "Freiwillige Spenden / Donations:", "PayPal", "Haftungsausschluss / Disclaimer:",
    "As-is software. Use at your own risk.", "OK", "0% 100%", "[12:34:56] ",
    "Überprüfen", "🔄 Überprüfung läuft...",
};

class GlyphCoverage : public testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        install_fonts();
        if (const auto why = missing_system_fonts(); !why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // The characters of text that the atlas lacks, as "U+XXXX" words.
    static std::string missing(const std::string& text) {
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        std::string out;
        for (char32_t c : decode_utf8(text)) {
            if (c == '\n') continue;  // multi-line texts break their lines, they draw no glyph
            if (font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
                char word[16];
                std::snprintf(word, sizeof word, "U+%04X ", static_cast<unsigned>(c));
                out += word;
            }
        }
        return out;
    }
};

TEST_F(GlyphCoverage, EveryTextOfEveryLanguage) {
    ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    for (int l = 0; l < kLanguageCount; ++l) {
        const auto language = static_cast<Language>(l);
        SCOPED_TRACE(config_text(language));
        for (int k = 0; k < kTextKeyCount; ++k) {
            const std::string text(ui_text(language, static_cast<TextKey>(k)));
            ASSERT_FALSE(text.empty()) << "key " << k;
            EXPECT_EQ(missing(text), "") << "key " << k << ": " << text;
        }
        EXPECT_EQ(missing(std::string(language_list_name(language))), "");
        EXPECT_EQ(missing(std::string(language_closed_name(language))), "");
    }
}

TEST_F(GlyphCoverage, FixedTexts) {
    for (const std::string& text : kFixedTexts) EXPECT_EQ(missing(text), "") << text;
}

}  // namespace

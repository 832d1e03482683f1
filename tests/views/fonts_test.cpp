#include "app/views/fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/views/display_scale.h"
#include "imgui.h"
#include "text_checks.h"

namespace {

// Every special character of the interface texts, in the languages that use them.
const std::vector<std::string> kSamples = {
    "اسم الملف الشخصي:",                                        // Arabic
    "Имя профиля: Конфигурация Остановить Запускать Темная ЁёЪъ",  // Russian
    "İstisnalar (virgülle ayır): Çalışıyor Görünüm Kontrolü Hızlı Kılavuz Şğ",  // Turkish
    "Paramètres À propos Démarrage Système Contrôle Créez Où",     // French
    "Vollständig Über Diesen Reiter löschen ausschließen Änderungsinfo",  // German
    "Guía Rápida ¿Qué respaldar? Ejecución Pestañas Botón",        // Spanish
    "Modalità Funzionalità",                                       // Italian
    "⏹ ▶ 🟢 🔴 ↩ • 📂 🗑 ⚙ 📖 🔄 ? + …",                             // symbols and emoji
};

class Fonts : public testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        install_fonts();
        if (const auto why = missing_system_fonts(); !why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override { ImGui::DestroyContext(); }

    ImFont* font() { return ImGui::GetIO().Fonts->Fonts[0]; }
    const ImFontGlyph* glyph(char32_t c) { return font()->FindGlyphNoFallback(static_cast<ImWchar>(c)); }

    // Alpha-weighted mean colour of a glyph's pixels in the atlas.
    std::array<double, 3> mean_color(const ImFontGlyph* g) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        std::array<double, 3> sum{0, 0, 0};
        double alpha = 0;
        for (int y = static_cast<int>(g->V0 * h); y < static_cast<int>(g->V1 * h); ++y)
            for (int x = static_cast<int>(g->U0 * w); x < static_cast<int>(g->U1 * w); ++x) {
                const unsigned char* p = pixels + (static_cast<std::size_t>(y) * w + x) * 4;
                for (int k = 0; k < 3; ++k) sum[k] += p[k] * p[3];
                alpha += p[3];
            }
        if (alpha > 0)
            for (double& v : sum) v /= alpha;
        return sum;
    }
};

TEST_F(Fonts, EveryCharacterOfTheTextsHasAGlyph) {
    ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    for (const std::string& sample : kSamples) {
        for (char32_t c : decode_utf8(sample)) {
            EXPECT_NE(glyph(c), nullptr) << "U+" << std::hex << static_cast<unsigned>(c) << " in " << sample;
        }
    }
    EXPECT_NE(glyph(0xFFFD), nullptr);  // stands for what a path cannot show
    // A variation selector after an emoji takes no room instead of showing '?'.
    ASSERT_NE(glyph(0xFE0F), nullptr);
    EXPECT_EQ(glyph(0xFE0F)->AdvanceX, 0.0f);
}

TEST_F(Fonts, StatusCirclesAreGreenAndRed) {
    const ImFontGlyph* green = glyph(0x1F7E2);
    const ImFontGlyph* red = glyph(0x1F534);
    ASSERT_NE(green, nullptr);
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(green->Colored);
    EXPECT_TRUE(red->Colored);
    EXPECT_FALSE(glyph('A')->Colored);
    // About as tall as a line of text.
    EXPECT_NEAR(green->Y1 - green->Y0, font()->FontSize, 2.0f);

    const auto g = mean_color(green);
    EXPECT_GT(g[1], g[0] + 30) << g[0] << " " << g[1] << " " << g[2];
    EXPECT_GT(g[1], g[2] + 30);
    const auto r = mean_color(red);
    EXPECT_GT(r[0], r[1] + 60) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_GT(r[0], r[2] + 60);
}

// Text and headings are rasterised at their own sizes in pixels, at whatever display scale.
TEST_F(Fonts, BodyAndHeadingFacesAtTheDisplayScale) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        set_display_scale(scale);
        EXPECT_TRUE(rebuild_fonts_if_needed());
        ASSERT_NE(heading_font(), nullptr);
        EXPECT_EQ(font()->FontSize, std::round(16 * scale)) << scale;
        EXPECT_EQ(heading_font()->FontSize, std::round(21 * scale)) << scale;
        // The colour glyphs are made at each size, not stretched.
        const ImFontGlyph* green = heading_font()->FindGlyphNoFallback(0x1F7E2);
        ASSERT_NE(green, nullptr);
        EXPECT_NEAR(green->X1 - green->X0, std::round(21 * scale), 1.0f);
    }
    set_display_scale(1.0f);
    rebuild_fonts_if_needed();
}

TEST_F(Fonts, NewCharactersAreAddedBetweenFrames) {
    const std::string path = "/home/写真/日本語 ✓";
    EXPECT_EQ(glyph(0x5199), nullptr);
    EXPECT_FALSE(rebuild_fonts_if_needed());

    request_glyphs(path);
    EXPECT_TRUE(rebuild_fonts_if_needed());
    for (char32_t c : decode_utf8(path)) EXPECT_NE(glyph(c), nullptr) << std::hex << static_cast<unsigned>(c);
    // Earlier glyphs survive the rebuild, the colour ones included.
    EXPECT_NE(glyph(0x0627), nullptr);
    ASSERT_NE(glyph(0x1F7E2), nullptr);
    EXPECT_TRUE(glyph(0x1F7E2)->Colored);

    // Known characters, and characters no font has, ask for one rebuild at most.
    request_glyphs(path);
    EXPECT_FALSE(rebuild_fonts_if_needed());
    request_glyphs("\xF4\x8F\xBF\xBD");  // U+10FFFD, private use
    EXPECT_TRUE(rebuild_fonts_if_needed());
    request_glyphs("\xF4\x8F\xBF\xBD");
    EXPECT_FALSE(rebuild_fonts_if_needed());
    // Broken UTF-8 asks for nothing new: it is drawn as U+FFFD.
    request_glyphs("a\xFF\xC3");
    EXPECT_FALSE(rebuild_fonts_if_needed());
}

#ifndef _WIN32
// The font lookup of Linux, pointed at an empty configuration: the toolkit's font for text,
// and the carried fonts for the symbols, which therefore draw on any system.
TEST(FontsWithoutSystemFonts, KeepTheToolkitFontAndTheCarriedSymbols) {
    // A fontconfig setup that knows no font folder.
    const std::string conf = testing::TempDir() + "ostrivo-empty-fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    ImGui::CreateContext();
    install_fonts();
    ::unsetenv("FONTCONFIG_FILE");
    ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    for (const ImFont* font : {ImGui::GetIO().Fonts->Fonts[0], heading_font()}) {
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->FindGlyphNoFallback('A'), nullptr);
        // Start, stop and restore; the status circles, folder, settings, manual, delete and
        // running symbols in colour.
        for (char32_t c : {0x25B6, 0x23F9, 0x21A9}) {
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << std::hex << unsigned(c);
        }
        for (char32_t c : {0x1F7E2, 0x1F534, 0x1F4C2, 0x1F5D1, 0x2699, 0x1F4D6, 0x1F504}) {
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
            ASSERT_NE(glyph, nullptr) << std::hex << unsigned(c);
            EXPECT_TRUE(glyph->Colored) << std::hex << unsigned(c);
        }
    }
    // Start and stop are told apart.
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph* start = font->FindGlyphNoFallback(0x25B6);
    const ImFontGlyph* stop = font->FindGlyphNoFallback(0x23F9);
    ASSERT_TRUE(start && stop);
    EXPECT_NE(start->U0, stop->U0);
    ImGui::DestroyContext();
}
#endif

}  // namespace

// Font lookup through fontconfig, with a configuration of our own that is released after
// each lookup (lookups are rare: once at start and when new characters turn up).
#include "platform/font_files.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>

namespace {

struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;
using CharSet = std::unique_ptr<FcCharSet, CharSetDeleter>;

// The string belongs to the pattern, so it is copied into the path and the result outlives the
// lookup. The index selects a face within a collection file and stays 0 if the pattern has none.
std::optional<FontFile> file_of(FcPattern* font) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return std::nullopt;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return FontFile{std::filesystem::path(reinterpret_cast<const char*>(file)), index};
}

// A property the font does not state counts as false.
bool is_true(FcPattern* font, const char* property) {
    FcBool value = FcFalse;
    return FcPatternGetBool(font, property, 0, &value) == FcResultMatch && value;
}

// The atlas builder needs outline fonts; colour (bitmap) emoji fonts are handled apart.
bool usable_text_font(FcPattern* font) {
    if (is_true(font, FC_COLOR) || !is_true(font, FC_SCALABLE)) return false;
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
    const char* f = reinterpret_cast<const char*>(format);
    return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0;
}

// Matching and sorting expect a pattern completed in this order: the configuration's rules first,
// then defaults for whatever is still unset.
Pattern prepared_pattern(FcConfig* config, const char* name) {
    Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(name)));
    if (!pattern) return nullptr;
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

}  // namespace

// Walks the fonts from best to worst match and keeps those that supply characters still missing.
// Asked for A and 中, it takes the first usable face, say one with only A, skips faces without 中,
// and ends after the first that has it. Characters found in no font are left out without an error,
// and a failed setup gives an empty list.
std::vector<FontFile> text_font_files(std::span<const char32_t> code_points) {
    std::vector<FontFile> files;
    Config config(FcInitLoadConfigAndFonts());
    if (!config) return files;
    Pattern pattern = prepared_pattern(config.get(), "sans-serif");
    if (!pattern) return files;
    FcResult result = FcResultNoMatch;
    // Trimming is off, since it could drop a usable face in favour of one that usable_text_font
    // rejects.
    FontSet sorted(FcFontSort(config.get(), pattern.get(), FcFalse, nullptr, &result));
    if (!sorted) return files;

    CharSet missing(FcCharSetCreate());
    for (char32_t c : code_points) FcCharSetAddChar(missing.get(), c);

    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        if (!usable_text_font(font)) continue;
        FcCharSet* covers = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &covers) != FcResultMatch) continue;
        // The best sans-serif face always leads; later faces only when they add glyphs.
        if (!files.empty() && FcCharSetIntersectCount(covers, missing.get()) == 0) continue;
        auto file = file_of(font);
        if (!file) continue;
        files.push_back(*file);
        // The subtraction builds a new set before reset frees the old one.
        missing.reset(FcCharSetSubtract(missing.get(), covers));
        // With no code points requested the set is empty from the start, so the list ends after
        // the leading face.
        if (!missing || FcCharSetCount(missing.get()) == 0) break;
    }
    return files;
}

std::optional<FontFile> color_emoji_font_file() {
    Config config(FcInitLoadConfigAndFonts());
    if (!config) return std::nullopt;
    Pattern pattern = prepared_pattern(config.get(), "emoji:color=true");
    if (!pattern) return std::nullopt;
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config.get(), pattern.get(), &result));
    // The matcher returns the closest font it has, which may be an ordinary one, so colour is
    // checked again here.
    if (!match || !is_true(match.get(), FC_COLOR)) return std::nullopt;
    return file_of(match.get());
}

#include "app/views/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/views/display_scale.h"
#include "app/views/rgba_image.h"
#include "common/utf8.h"
#include "imgui.h"
#include "platform/font_files.h"

// Made by the build from subsets of Debian's Noto fonts (cmake/symbol_font.cmake): the text
// symbols of the buttons as a font, and the colour emoji of the interface texts as their
// pictures (per glyph: code point and PNG length, 4 bytes little-endian each, then the PNG).
extern const unsigned char symbol_font_ttf[];
extern const std::size_t symbol_font_ttf_size;
extern const unsigned char emoji_images[];
extern const std::size_t emoji_images_size;

namespace {

// The system fonts first, as the program has always tried them.
constexpr std::array<const char*, 3> kSystemFontFiles = {
    "C:\\Windows\\Fonts\\arial.ttf", "C:\\Windows\\Fonts\\segoeui.ttf", "C:\\Windows\\Fonts\\tahoma.ttf"};

// Blocks built from the start: the scripts of the eight interface languages, the punctuation
// and symbols of the texts, and U+FFFD, which stands for whatever a path cannot show.
constexpr std::array<std::pair<char32_t, char32_t>, 15> kBaseBlocks = {{
    {0x0020, 0x00FF},  // Basic Latin, Latin-1
    {0x0100, 0x024F},  // Latin Extended-A and -B (Turkish)
    {0x0370, 0x03FF},  // Greek
    {0x0400, 0x052F},  // Cyrillic
    {0x0600, 0x06FF},  // Arabic
    {0x1E00, 0x1EFF},  // Latin Extended Additional
    {0x2000, 0x206F},  // General Punctuation (•)
    {0x20A0, 0x20CF},  // Currency
    {0x2100, 0x214F},  // Letterlike
    {0x2190, 0x21FF},  // Arrows (↩)
    {0x2300, 0x23FF},  // Miscellaneous Technical (⏹)
    {0x25A0, 0x25FF},  // Geometric Shapes (▶)
    {0x2600, 0x26FF},  // Miscellaneous Symbols (⚙)
    {0x2700, 0x27BF},  // Dingbats
    {0xFFFD, 0xFFFD},
}};

// Drawn in colour where the system has a colour emoji font: the status circles, the header
// and folder buttons, the delete button and the restore label.
constexpr std::array<char32_t, 7> kColorEmoji = {0x1F7E2, 0x1F534, 0x1F4C2, 0x1F5D1, 0x2699, 0x1F4D6, 0x1F504};

// Drawn in the text colour from the carried symbol font, ahead of the system's fonts: start,
// stop and restore. Older systems lack some of them or draw them too alike to tell apart.
constexpr std::array<char32_t, 3> kCarriedSymbols = {0x25B6, 0x23F9, 0x21A9};
constexpr float kSymbolScale = 1.35f;

// Joiners and variation selectors (as in "⚙️") take no room; fonts rarely carry them, and
// without a glyph they would show as '?'.
constexpr std::array<char32_t, 5> kZeroWidth = {0x200B, 0x200C, 0x200D, 0xFE0E, 0xFE0F};

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool is_emoji_candidate(char32_t c) {
    return c >= 0x1F000 || std::find(kColorEmoji.begin(), kColorEmoji.end(), c) != kColorEmoji.end();
}

struct FontState {
    bool installed = false;
    ImFont* heading = nullptr;
    std::vector<bool> known;          // code points built or already asked for
    std::vector<char32_t> requested;  // beyond the base blocks, in order of arrival
    bool pending = false;
    ImVector<ImWchar> ranges;         // must live as long as the atlas refers to them
    ImVector<ImWchar> symbol_ranges;
};

FontState& state() {
    static FontState s;
    return s;
}

std::optional<std::vector<unsigned char>> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size <= 0) return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

struct FreeType {
    FT_Library library = nullptr;
    FreeType() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~FreeType() {
        if (library) FT_Done_FreeType(library);
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
};

struct Face {
    FT_Face face = nullptr;
    Face(FT_Library library, const unsigned char* bytes, std::size_t size, int index) {
        if (!library || FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), index, &face) != 0) face = nullptr;
    }
    Face(FT_Library library, const std::vector<unsigned char>& bytes, int index)
        : Face(library, bytes.data(), bytes.size(), index) {}
    // Straight from the file: FreeType reads only the parts it needs.
    Face(FT_Library library, const std::filesystem::path& path, int index) {
        if (!library || FT_New_Face(library, path.string().c_str(), index, &face) != 0) face = nullptr;
    }
    ~Face() {
        if (face) FT_Done_Face(face);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
};

// The atlas builder stops at the first font it cannot size, so each candidate is tried first.
bool is_usable_outline_font(FT_Library library, const std::vector<unsigned char>& bytes, int index) {
    Face f(library, bytes, index);
    return f.face != nullptr && FT_IS_SCALABLE(f.face) && FT_Set_Pixel_Sizes(f.face, 0, 16) == 0;
}

// One colour glyph, straight-alpha RGBA, ready to copy into the atlas.
struct ColorGlyph {
    char32_t code_point;
    int width;
    int height;
    std::vector<unsigned char> rgba;
    int rect_id = -1;
};

// Picks the strike nearest above the wanted size (colour bitmap fonts come in fixed sizes).
bool size_emoji_face(FT_Face face, int side) {
    if (FT_IS_SCALABLE(face)) return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(side)) == 0;
    if (face->num_fixed_sizes <= 0) return false;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        const int h = face->available_sizes[i].height, best_h = face->available_sizes[best].height;
        const bool fits = h >= side, best_fits = best_h >= side;
        if ((fits && (!best_fits || h < best_h)) || (!fits && !best_fits && h > best_h)) best = i;
    }
    return FT_Select_Size(face, best) == 0;
}

// Area-averages a premultiplied BGRA bitmap into a side x side box (aspect kept, centred)
// and returns straight-alpha RGBA.
std::optional<ColorGlyph> scale_bitmap(char32_t code_point, const FT_Bitmap& bitmap, int side) {
    const int sw = static_cast<int>(bitmap.width), sh = static_cast<int>(bitmap.rows);
    if (sw <= 0 || sh <= 0) return std::nullopt;
    const double scale = static_cast<double>(side) / std::max(sw, sh);
    const int dw = std::max(1, static_cast<int>(std::lround(sw * scale)));
    const int dh = std::max(1, static_cast<int>(std::lround(sh * scale)));
    ColorGlyph glyph{code_point, side, side, std::vector<unsigned char>(static_cast<std::size_t>(side) * side * 4, 0)};
    const int ox = (side - dw) / 2, oy = (side - dh) / 2;
    const double inv_x = static_cast<double>(sw) / dw, inv_y = static_cast<double>(sh) / dh;
    for (int dy = 0; dy < dh; ++dy) {
        const double y0 = dy * inv_y, y1 = (dy + 1) * inv_y;
        for (int dx = 0; dx < dw; ++dx) {
            const double x0 = dx * inv_x, x1 = (dx + 1) * inv_x;
            double acc[4] = {0, 0, 0, 0}, weight = 0;
            for (int sy = static_cast<int>(y0); sy < std::min(sh, static_cast<int>(std::ceil(y1))); ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(sy) * bitmap.pitch;
                for (int sx = static_cast<int>(x0); sx < std::min(sw, static_cast<int>(std::ceil(x1))); ++sx) {
                    const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    for (int k = 0; k < 4; ++k) acc[k] += w * row[sx * 4 + k];
                    weight += w;
                }
            }
            if (weight <= 0) continue;
            const double b = acc[0] / weight, g = acc[1] / weight, r = acc[2] / weight, a = acc[3] / weight;
            unsigned char* out = &glyph.rgba[(static_cast<std::size_t>(oy + dy) * side + ox + dx) * 4];
            auto straight = [a](double c) {
                return static_cast<unsigned char>(std::clamp(std::lround(c * 255.0 / a), 0L, 255L));
            };
            if (a > 0) {
                out[0] = straight(r);
                out[1] = straight(g);
                out[2] = straight(b);
                out[3] = static_cast<unsigned char>(std::clamp(std::lround(a), 0L, 255L));
            }
        }
    }
    return glyph;
}

// The colour glyphs of face for the code points it has; those are taken out of code_points.
void rasterize_color_glyphs(FT_Face face, std::vector<char32_t>& code_points, int side, std::vector<ColorGlyph>& out) {
    if (!face || !size_emoji_face(face, side)) return;
    std::erase_if(code_points, [&](char32_t c) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_COLOR) != 0) return false;
        if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return false;
        }
        if (face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) return false;  // no colour: text fonts draw it
        auto glyph = scale_bitmap(c, face->glyph->bitmap, side);
        if (!glyph) return false;
        out.push_back(std::move(*glyph));
        return true;
    });
}

std::uint32_t read_le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The carried pictures of the code points they have; those are taken out of code_points.
void carried_color_glyphs(std::vector<char32_t>& code_points, int side, std::vector<ColorGlyph>& out) {
    std::size_t at = 0;
    while (at + 8 <= emoji_images_size) {
        const char32_t code_point = read_le32(emoji_images + at);
        const std::uint32_t length = read_le32(emoji_images + at + 4);
        const unsigned char* png = emoji_images + at + 8;
        at += 8 + static_cast<std::size_t>(length);
        if (at > emoji_images_size) break;
        const auto wanted = std::find(code_points.begin(), code_points.end(), code_point);
        if (wanted == code_points.end()) continue;
        const auto image = decode_rgba({png, length});
        if (!image) continue;
        const int width = image->width, height = image->height;
        const unsigned char* rgba = image->rgba.data();
        // As FreeType hands colour glyphs over: premultiplied BGRA.
        std::vector<unsigned char> bgra(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < bgra.size(); i += 4) {
            const unsigned a = rgba[i + 3];
            bgra[i] = static_cast<unsigned char>(rgba[i + 2] * a / 255);
            bgra[i + 1] = static_cast<unsigned char>(rgba[i + 1] * a / 255);
            bgra[i + 2] = static_cast<unsigned char>(rgba[i] * a / 255);
            bgra[i + 3] = static_cast<unsigned char>(a);
        }
        FT_Bitmap bitmap{};
        bitmap.width = static_cast<unsigned>(width);
        bitmap.rows = static_cast<unsigned>(height);
        bitmap.pitch = width * 4;
        bitmap.buffer = bgra.data();
        bitmap.pixel_mode = FT_PIXEL_MODE_BGRA;
        if (auto glyph = scale_bitmap(code_point, bitmap, side)) {
            out.push_back(std::move(*glyph));
            code_points.erase(wanted);
        }
    }
}

// The carried emoji first; what they lack (emoji in a path, say) from the system's font.
std::vector<ColorGlyph> rasterize_color_emoji(FT_Library library, std::vector<char32_t> code_points, int side) {
    std::vector<ColorGlyph> glyphs;
    carried_color_glyphs(code_points, side, glyphs);
    if (code_points.empty() || !library) return glyphs;
    if (const auto file = color_emoji_font_file()) {
        // The system's emoji font is large and only a few of its glyphs are needed.
        Face system(library, file->path, file->index);
        rasterize_color_glyphs(system.face, code_points, side, glyphs);
    }
    return glyphs;
}

void mark_known(FontState& s, char32_t c) {
    if (c <= kMaxCodePoint) s.known[c] = true;
}

// Adds a font file's bytes to the atlas, which takes ownership of its own copy.
void add_font(ImFontAtlas* atlas, const std::vector<unsigned char>& bytes, int index, float size, bool merge,
              const ImWchar* ranges, float lower_by = 0.0f) {
    ImFontConfig config;
    config.GlyphOffset.y = lower_by;
    config.FontNo = index;
    config.MergeMode = merge;
    config.FontDataOwnedByAtlas = true;
    void* data = IM_ALLOC(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    atlas->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), size, &config, ranges);
}

bool is_carried_symbol(char32_t c) {
    return std::find(kCarriedSymbols.begin(), kCarriedSymbols.end(), c) != kCarriedSymbols.end();
}

// The font files the faces are made of, read once per build of the atlas.
struct Sources {
    std::vector<std::pair<std::vector<unsigned char>, int>> text;  // bytes and face index, best first
    std::vector<unsigned char> symbols;
};

Sources read_sources(FT_Library library, const std::vector<char32_t>& text) {
    Sources sources;
    for (const char* name : kSystemFontFiles) {
        auto bytes = read_whole(std::filesystem::path(name));
        if (bytes && is_usable_outline_font(library, *bytes, 0)) {
            sources.text.emplace_back(std::move(*bytes), 0);
            break;
        }
    }
    for (const FontFile& file : text_font_files(text)) {
        auto bytes = read_whole(file.path);
        if (!bytes || !is_usable_outline_font(library, *bytes, file.index)) continue;
        sources.text.emplace_back(std::move(*bytes), file.index);
    }
    sources.symbols.assign(symbol_font_ttf, symbol_font_ttf + symbol_font_ttf_size);
    if (!is_usable_outline_font(library, sources.symbols, 0)) sources.symbols.clear();
    return sources;
}

// One face of the atlas at a pixel size: the system's text fonts (or the toolkit's own),
// the carried symbols merged behind them, and room for the colour glyphs.
ImFont* add_face(ImFontAtlas* atlas, const Sources& sources, float size, const FontState& s,
                 std::vector<ColorGlyph>& colored) {
    ImFont* font = nullptr;
    for (const auto& [bytes, index] : sources.text) {
        add_font(atlas, bytes, index, size, font != nullptr, s.ranges.Data);
        if (font == nullptr) font = atlas->Fonts.back();
    }
    if (font == nullptr) {
        ImFontConfig config;
        config.SizePixels = size;
        font = atlas->AddFontDefault(&config);
    }
    if (!sources.symbols.empty() && !s.symbol_ranges.empty()) {
        // Drawn a third larger than the text and lowered to sit on its middle: at the text's
        // size these faces draw them smaller than the letters beside them.
        add_font(atlas, sources.symbols, 0, std::round(size * kSymbolScale), true, s.symbol_ranges.Data,
                 std::round(size * (kSymbolScale - 1.0f) * 0.45f));
    }
    for (ColorGlyph& g : colored) {
        g.rect_id = atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(g.code_point), g.width, g.height,
                                                  static_cast<float>(g.width + 1), ImVec2(0.5f, 0.0f));
    }
    for (char32_t c : kZeroWidth) atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(c), 1, 1, 0.0f);
    return font;
}

void copy_color_glyphs(ImFontAtlas* atlas, ImFont* font, const std::vector<ColorGlyph>& colored) {
    unsigned char* pixels = nullptr;
    int tex_width = 0, tex_height = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &tex_width, &tex_height);
    for (const ColorGlyph& g : colored) {
        const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(g.rect_id);
        if (rect == nullptr || !rect->IsPacked()) continue;
        for (int y = 0; y < g.height; ++y) {
            std::memcpy(pixels + (static_cast<std::size_t>(rect->Y + y) * tex_width + rect->X) * 4,
                        g.rgba.data() + static_cast<std::size_t>(y) * g.width * 4, static_cast<std::size_t>(g.width) * 4);
        }
        // Colour glyphs keep their own colours instead of taking the text colour.
        if (auto* glyph = const_cast<ImFontGlyph*>(font->FindGlyphNoFallback(static_cast<ImWchar>(g.code_point)))) {
            glyph->Colored = 1;
        }
    }
    atlas->TexPixelsUseColors = true;
}

void build_atlas(FontState& s) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    s.heading = nullptr;
    FreeType freetype;

    // Every code point the atlas is to hold.
    std::vector<char32_t> wanted;
    for (auto [first, last] : kBaseBlocks)
        for (char32_t c = first; c <= last; ++c) wanted.push_back(c);
    wanted.insert(wanted.end(), kColorEmoji.begin(), kColorEmoji.end());
    wanted.insert(wanted.end(), s.requested.begin(), s.requested.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    // Pixel sizes are whole numbers, so that glyphs sit on the pixel grid.
    const float body_size = std::max(1.0f, std::round(pt(kFontPoints)));
    const float heading_size = std::max(1.0f, std::round(pt(kHeadingPoints)));
    std::vector<char32_t> emoji;
    std::copy_if(wanted.begin(), wanted.end(), std::back_inserter(emoji), is_emoji_candidate);
    std::vector<ColorGlyph> body_colored =
        rasterize_color_emoji(freetype.library, emoji, static_cast<int>(body_size));
    std::vector<ColorGlyph> heading_colored =
        rasterize_color_emoji(freetype.library, emoji, static_cast<int>(heading_size));

    // Text fonts cover the rest; code points drawn in colour stay out of their ranges, and the
    // carried symbols come from their own font.
    std::vector<char32_t> text;
    std::copy_if(wanted.begin(), wanted.end(), std::back_inserter(text), [&](char32_t c) {
        return std::find(kZeroWidth.begin(), kZeroWidth.end(), c) == kZeroWidth.end() &&
               std::none_of(body_colored.begin(), body_colored.end(),
                            [c](const ColorGlyph& g) { return g.code_point == c; });
    });
    const Sources sources = read_sources(freetype.library, text);
    ImFontGlyphRangesBuilder builder;
    ImFontGlyphRangesBuilder symbol_builder;
    for (char32_t c : text) {
        if (!sources.symbols.empty() && is_carried_symbol(c)) {
            symbol_builder.AddChar(static_cast<ImWchar>(c));
        } else {
            builder.AddChar(static_cast<ImWchar>(c));
        }
    }
    s.ranges.clear();
    builder.BuildRanges(&s.ranges);
    s.symbol_ranges.clear();
    symbol_builder.BuildRanges(&s.symbol_ranges);

    ImFont* body = add_face(atlas, sources, body_size, s, body_colored);
    ImFont* heading = add_face(atlas, sources, heading_size, s, heading_colored);
    if (!atlas->Build()) {
        // A font that FreeType rejects late: fall back to the toolkit's own font.
        atlas->Clear();
        ImFontConfig config;
        config.SizePixels = body_size;
        atlas->AddFontDefault(&config);
        atlas->Build();
        return;
    }
    s.heading = heading;
    if (!body_colored.empty()) copy_color_glyphs(atlas, body, body_colored);
    if (!heading_colored.empty()) copy_color_glyphs(atlas, heading, heading_colored);
}

}  // namespace

void install_fonts() {
    FontState& s = state();
    // Field by field: ImVector's copy would hand memcpy a null pointer when empty.
    s.installed = true;
    s.requested.clear();
    s.pending = false;
    s.ranges.clear();
    s.symbol_ranges.clear();
    s.known.assign(kMaxCodePoint + 1, false);
    for (auto [first, last] : kBaseBlocks)
        for (char32_t c = first; c <= last; ++c) mark_known(s, c);
    for (char32_t c : kColorEmoji) mark_known(s, c);
    for (char32_t c : kZeroWidth) mark_known(s, c);
    build_atlas(s);
}

void request_glyphs(std::string_view utf8) {
    FontState& s = state();
    if (!s.installed) return;
    for_each_code_point(utf8, [&s](char32_t c) {
        if (c < 0x80 || s.known[c]) return;
        s.known[c] = true;
        s.requested.push_back(c);
        s.pending = true;
    });
}

bool rebuild_fonts_if_needed() {
    FontState& s = state();
    if (!s.installed || !s.pending) return false;
    s.pending = false;
    build_atlas(s);
    return true;
}

ImFont* heading_font() {
    const FontState& s = state();
    // The atlas may belong to another context than the one the fonts were built for.
    if (!s.installed || s.heading == nullptr) return nullptr;
    const ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
    return fonts.contains(s.heading) ? s.heading : nullptr;
}

void rescale_fonts() {
    FontState& s = state();
    if (s.installed) s.pending = true;
}

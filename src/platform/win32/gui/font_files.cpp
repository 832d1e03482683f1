// Font files from the system's fonts folder: the three text faces the program has always
// used, then faces for symbols, emoji and East Asian scripts, each only where it exists and
// adds glyphs that the faces before it lack.
#include "platform/font_files.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <string>

namespace {

// Best first. Face index 0 of a collection is its regular face.
constexpr std::array<const wchar_t*, 8> kTextFonts = {
    L"arial.ttf",    L"segoeui.ttf", L"tahoma.ttf",
    L"seguisym.ttf",  // Segoe UI Symbol
    L"seguiemj.ttf",  // Segoe UI Emoji (its outlines; the colour layers are drawn apart)
    L"msyh.ttc",      // Microsoft YaHei: Chinese
    L"YuGothM.ttc",   // Yu Gothic: Japanese
    L"malgun.ttf",    // Malgun Gothic: Korean
};
constexpr const wchar_t* kColorEmojiFont = L"seguiemj.ttf";

std::filesystem::path fonts_folder() {
    PWSTR known = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &known)) && known != nullptr) {
        std::filesystem::path folder(std::wstring{known});
        ::CoTaskMemFree(known);
        return folder;
    }
    ::CoTaskMemFree(known);
    std::wstring windows(MAX_PATH, L'\0');
    const UINT length = ::GetWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
    if (length == 0 || length >= windows.size()) return "C:\\Windows\\Fonts";
    windows.resize(length);
    return std::filesystem::path(windows) / "Fonts";
}

bool is_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

class FreeTypeLibrary {
public:
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
    ~FreeTypeLibrary() {
        if (library_) FT_Done_FreeType(library_);
    }
    FT_Library get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

// Removes from `missing` what the face has; true when it had any of them. A face that
// cannot be opened covers nothing.
bool take_covered(FT_Library library, const std::filesystem::path& path, std::vector<char32_t>& missing) {
    // FreeType opens files by narrow name, which the C runtime reads in the ANSI code page.
    FT_Face face = nullptr;
    const std::string name = path.string();
    if (library == nullptr || FT_New_Face(library, name.c_str(), 0, &face) != 0) return false;
    const auto before = missing.size();
    std::erase_if(missing, [face](char32_t c) { return FT_Get_Char_Index(face, c) != 0; });
    FT_Done_Face(face);
    return missing.size() != before;
}

}  // namespace

std::vector<FontFile> text_font_files(std::span<const char32_t> code_points) {
    std::vector<FontFile> files;
    const std::filesystem::path folder = fonts_folder();
    FreeTypeLibrary freetype;
    std::vector<char32_t> missing(code_points.begin(), code_points.end());
    for (const wchar_t* name : kTextFonts) {
        const auto path = folder / name;
        if (!is_file(path)) continue;
        // The first face leads whatever it covers; the others only when they add glyphs.
        const bool adds = take_covered(freetype.get(), path, missing);
        if (files.empty() || adds) files.push_back(FontFile{path, 0});
        if (missing.empty()) break;
    }
    return files;
}

std::optional<FontFile> color_emoji_font_file() {
    const auto path = fonts_folder() / kColorEmojiFont;
    if (!is_file(path)) return std::nullopt;
    return FontFile{path, 0};
}

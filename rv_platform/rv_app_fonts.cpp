// RV_App's interface fonts: the six font statics, opening font files from the font folders, and the
// choice of the vector fonts that replace the embedded bitmap fonts.
#include "rv_platform/rv_app_fonts.h"

#include "rv_platform/rv_app.h"

RV_Font* RV_App::gRegularSmallFont = nullptr;
RV_Font* RV_App::gBoldSmallFont = nullptr;
RV_Font* RV_App::gItalicSmallFont = nullptr;
RV_Font* RV_App::gRegularLargeFont = nullptr;
RV_Font* RV_App::gBoldLargeFont = nullptr;
RV_Font* RV_App::gItalicLargeFont = nullptr;
RV_Font* RV_App::gRegularFont = nullptr;
RV_Font* RV_App::gBoldFont = nullptr;
RV_Font* RV_App::gItalicFont = nullptr;

namespace {

constexpr int kDotsPerInch = 96;

void UseLargeSet()
{
    RV_App::gRegularFont = RV_App::gRegularLargeFont;
    RV_App::gBoldFont = RV_App::gBoldLargeFont;
    RV_App::gItalicFont = RV_App::gItalicLargeFont;
}

// Face face of the font file at path (as RV_App::GetFont opens it); null when there is none.
RV_Font* OpenFace(const RV_Path& path, int face)
{
    return path.IsEmpty() ? nullptr : RVi_OpenFontFile(path, face);
}

// Replaces fonts (first) with face face of the font at path at its small size; then large (when
// that face opens a second time) at its large size. Returns whether the small font was replaced.
bool ReplacePair(const RV_Path& path, int face, int smallSize, int largeSize, RV_Font*& smallFont,
                 RV_Font*& largeFont)
{
    RV_Font* font = OpenFace(path, face);
    if (!font)
        return false;
    RVi_SetFontPointSize(font, smallSize, kDotsPerInch);
    if (smallFont)
        RVi_DeleteFont(smallFont);
    smallFont = font;
    font = OpenFace(path, face);
    if (font) {
        RVi_SetFontPointSize(font, largeSize, kDotsPerInch);
        if (largeFont)
            RVi_DeleteFont(largeFont);
        largeFont = font;
    }
    return true;
}

}  // namespace

RV_Font* RVi_EmbeddedBitmapFont(int number)
{
    return RV_Font::GetBitmapFontEmbedded(number);
}

RV_Font* RVi_OpenFontFile(const char* path, int face)
{
    return RV_Font::GetFreeTypeFontFile(path, face);
}

void RVi_SetFontPointSize(RV_Font* font, int points, int dotsPerInch)
{
    if (font)
        font->SetPointSize(points, dotsPerInch);
}

void RVi_DeleteFont(RV_Font* font)
{
    delete font;
}

RV_Font* RV_App::GetFont(const char* fileName, int face)
{
    const RV_Path file = RVi_FindFontFile(fileName);
    return file.IsEmpty() ? nullptr : RVi_OpenFontFile(file, face);
}

void RV_App::LoadCustomFonts()
{
    const RV_String locale(AppString("/Strings/Locale=EN"));
    bool large = false;
    fPrefs.Get("UseLargeFonts", &large);
    if (large)
        UseLargeSet();

    // The font files listed once for every name below (as GetFont finds them).
    const std::vector<RV_Path> files = RVi_FontFiles();
    auto find = [&files](const char* file) { return RVi_FindFontFileIn(files, file); };
    // A font opened only to see whether the file exists is closed again.
    auto exists = [&find](const char* file) {
        RV_Font* font = OpenFace(find(file), 0);
        if (font)
            RVi_DeleteFont(font);
        return font != nullptr;
    };
    const char* file = "Arial.ttf";
    int smallSize = 9;
    int largeSize = 11;
    if (locale == "JA") {
        file = exists("Osaka.dfont") ? "Osaka.dfont" : "Osaka.ttf";
        smallSize = 8;
        largeSize = 10;
    } else if (locale == "ZH-T") {
        file = "Osaka.dfont";
        smallSize = 8;
        largeSize = 10;
    } else if (exists("LucidaGrande.ttc")) {
        file = "LucidaGrande.ttc";
        smallSize = 8;
        largeSize = 10;
    } else if (exists("LucidaGrande.dfont")) {
        file = "LucidaGrande.dfont";
        smallSize = 8;
        largeSize = 10;
    }

    const RV_Path path = find(file);
    if (ReplacePair(path, 0, smallSize, largeSize, gRegularSmallFont, gRegularLargeFont))
        gRegularFont = gRegularSmallFont;
    if (ReplacePair(path, 0, smallSize + 2, largeSize + 2, gBoldSmallFont, gBoldLargeFont))
        gBoldFont = gBoldSmallFont;
    // The italic face is face 2 of the file when it has one, else its regular face.
    RV_Font* italic = OpenFace(path, 2);
    const int italicFace = italic ? 2 : 0;
    if (italic)
        RVi_DeleteFont(italic);
    if (ReplacePair(path, italicFace, smallSize, largeSize, gItalicSmallFont, gItalicLargeFont))
        gItalicFont = gItalicSmallFont;

    if (large)
        UseLargeSet();
}

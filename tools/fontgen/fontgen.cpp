// fontgen: makes rv_base/rv_font_embedded.cpp, the six compiled bitmap fonts of RV_Font, from
// DejaVu Sans (Debian package fonts-dejavu-core) through RV_Font::RasterizeFreeType and
// RV_Font::DumpBitmapFont.
//
// Usage, from the repository root:
//   cmake -S tools/fontgen -B build-fontgen -G Ninja && cmake --build build-fontgen --target fontgen
//   build-fontgen/fontgen rv_base/rv_font_embedded.cpp [font folder]
// The font folder defaults to /usr/share/fonts/truetype/dejavu. The output is complete source;
// regenerate it rather than editing it.
//
// Each font is rasterised at the largest pixel size whose ascent and line height fit the font's
// required ones; the face's vertical metrics are then raised to exactly those (extra rows go below
// the descenders), because the interface lays out text by them. The italics are the regular face
// slanted by a shear of 0.2 (about 11 degrees) at load time.
#include "rv_base/rv_font.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct FontJob {
    const char* prefix;  // table name prefix
    const char* file;    // in the font folder
    bool slanted;
    int lineHeight;  // required strip height
    int ascent;      // required rows above the baseline
};

// In the order of RV_Font::GetBitmapFontEmbedded's numbers.
const FontJob kJobs[6] = {
    {"RG", "DejaVuSans.ttf", false, 15, 11},        {"BD", "DejaVuSans-Bold.ttf", false, 15, 11},
    {"IT", "DejaVuSans.ttf", true, 15, 11},         {"RGLG", "DejaVuSans.ttf", false, 18, 13},
    {"BDLG", "DejaVuSans-Bold.ttf", false, 18, 13}, {"ITLG", "DejaVuSans.ttf", true, 18, 13},
};

// The smallest font-unit value that scales to exactly `pixels` whole pixels at the face's size.
FT_Short UnitsForPixels(FT_Face face, int pixels)
{
    for (long units = 0; units < 0x7fff; ++units) {
        if ((FT_MulFix(units, face->size->metrics.y_scale) >> 6) == pixels)
            return static_cast<FT_Short>(units);
    }
    return 0x7fff;
}

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "fontgen: %s\n", what.c_str());
    return false;
}

// Appends the tables of one job to out.
bool MakeFont(const FontJob& job, const std::string& folder, FILE* out)
{
    const std::string path = folder + "/" + job.file;
    RV_Font* outline = RV_Font::GetFreeTypeFontFile(path.c_str(), 0);
    if (!outline)
        return Fail("cannot open " + path);
    FT_Face face = outline->FreeTypeFace();

    int pixels = 0;
    for (int p = 6; p <= 64; ++p) {
        outline->SetPixelSize(p);
        if (outline->FontHeight() > job.ascent || outline->LineToLineHeight() > job.lineHeight)
            break;
        pixels = p;
    }
    if (pixels == 0) {
        delete outline;
        return Fail(std::string("no size fits ") + job.prefix);
    }
    outline->SetPixelSize(pixels);
    face->ascender = UnitsForPixels(face, job.ascent);
    face->height = UnitsForPixels(face, job.lineHeight);
    if (job.slanted) {
        FT_Matrix shear = {0x10000, 0x3333, 0, 0x10000};  // x' = x + 0.2 y
        FT_Set_Transform(face, &shear, nullptr);
    }

    RV_Font* bitmap = outline->RasterizeFreeType();
    delete outline;
    if (!bitmap)
        return Fail(std::string("cannot rasterise ") + job.prefix);
    if (bitmap->LineToLineHeight() != job.lineHeight || bitmap->FontHeight() != job.ascent) {
        delete bitmap;
        return Fail(std::string("wrong metrics for ") + job.prefix);
    }

    char temp[] = "/tmp/fontgenXXXXXX";
    const int fd = mkstemp(temp);
    if (fd < 0) {
        delete bitmap;
        return Fail("cannot make a temporary file");
    }
    close(fd);
    const bool dumped = bitmap->DumpBitmapFont(temp, job.prefix);
    delete bitmap;
    FILE* in = dumped ? std::fopen(temp, "r") : nullptr;
    if (!in) {
        unlink(temp);
        return Fail(std::string("cannot dump ") + job.prefix);
    }
    std::fprintf(out, "// %s: %s%s at %d pixels\n", job.prefix, job.file, job.slanted ? ", slanted" : "",
                 pixels);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        std::fwrite(buffer, 1, n, out);
    std::fputs("\n", out);
    std::fclose(in);
    unlink(temp);
    return true;
}

const char kPrologue[] =
    "// The six compiled bitmap fonts of RV_Font (GetBitmapFontEmbedded 0..5), DejaVu Sans rasterised\n"
    "// by tools/fontgen: regular, bold and slanted regular with 15-pixel lines (ascent 11) and 18-pixel\n"
    "// lines (ascent 13). Generated; regenerate with tools/fontgen instead of editing.\n"
    "#include \"rv_base/rv_font.h\"\n"
    "\n"
    "// Glyph rows as written, many to a line; clang-format would put each on a line of its own.\n"
    "// clang-format off\n"
    "namespace {\n"
    "\n"
    "typedef int32_t int32;\n"
    "typedef uint8_t uint8;\n"
    "\n";

const char kEpilogue[] =
    "}  // namespace\n"
    "\n"
    "const RV_Font::CompiledTables& RV_Font::Compiled(int number)\n"
    "{\n"
    "    static const CompiledTables kFonts[6] = {\n"
    "%s"
    "    };\n"
    "    return kFonts[number];\n"
    "}\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fontgen <output.cpp> [font folder]\n");
        return 2;
    }
    const std::string folder = argc == 3 ? argv[2] : "/usr/share/fonts/truetype/dejavu";
    if (FT_Init_FreeType(&gFTLibrary) != 0) {
        std::fprintf(stderr, "fontgen: FreeType does not start\n");
        return 1;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[1]);
        FT_Done_FreeType(gFTLibrary);
        return 1;
    }
    std::fputs(kPrologue, out);
    bool ok = true;
    std::string rows;
    for (const FontJob& job : kJobs) {
        ok = ok && MakeFont(job, folder, out);
        const std::string k = std::string("k") + job.prefix;
        rows += "        {&" + k + "fontWidth, &" + k + "fontHeight, &" + k + "fontBaseHeight, " + k +
                "charOffset, " + k + "charWidth,\n         " + k + "charAdvance, " + k + "charDelta, " + k +
                "fontBmp},\n";
    }
    std::fprintf(out, kEpilogue, rows.c_str());
    ok = std::fclose(out) == 0 && ok;
    FT_Done_FreeType(gFTLibrary);
    gFTLibrary = nullptr;
    if (!ok) {
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}

#include "lib_quro/m_brush.h"

#include "lib_quro/quroglobals.h"
#include "rv_base/rv_clocale.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_path.h"
#include "rv_imageio/rv_imageio.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kFullTurn = 2.0f * RV_Math::kPi;

// Fills the suggestions from "Base_A_J_S.ext": the text between the first "_" and the last "." with
// every "_" read as a space, scanned as an integer and two floats in the "C" number format.
void SuggestionsFromName(const RV_String& name, M_Brush* brush)
{
    const int underscore = name.Find('_');
    if (underscore < 0)
        return;
    int dot = name.ReverseFind('.');
    if (dot < 0)
        dot = name.Length();
    RV_String encoded = name.Slice(underscore + 1, dot);
    if (encoded.IsEmpty())
        return;
    for (int i = 0; i < encoded.Length(); i++) {
        if (encoded.GetAt(i) == '_')
            encoded.SetAt(i, ' ');
    }
    long align = 0;
    float jitter = 0.0f;
    float spacing = 0.0f;
    int scanned;
    {
        RV_CNumbers cNumbers;
        scanned = std::sscanf(encoded, "%ld %f %f", &align, &jitter, &spacing);
    }
    if (scanned != 3)
        return;
    brush->fDefaultAlign = align != 0;
    brush->fDefaultJitter = jitter * RV_Math::kPi / 180.0f;
    brush->fDefaultSpacing = spacing / 100.0f;
}

}  // namespace

M_Brush::M_Brush() : fIsColor(false), fDefaultAlign(false), fDefaultJitter(kFullTurn), fDefaultSpacing(0.25f)
{}

M_Brush::~M_Brush() {}

M_Brush* M_Brush::FindBrush(const char* name)
{
    const RV_ArrayList& list = QuroGlobals::Brushes();
    for (int i = 0; i < list.Count(); i++) {
        auto* brush = static_cast<M_Brush*>(list[i]);
        if (brush && name && brush->fName == name)
            return brush;
    }
    return nullptr;
}

bool M_Brush::Load(const char* path)
{
    RV_Path file(path);
    fName = file.Find('/') >= 0 ? RV_String(file.Name()) : RV_String(file);
    fIsColor = false;
    fDefaultAlign = false;
    fDefaultJitter = kFullTurn;
    fDefaultSpacing = 0.25f;
    SuggestionsFromName(fName, this);

    fImage.Free();
    fStamp.Free();
    fStampCopy.Free();
    if (!path || RV_ImageIo::LoadImage(path, &fImage, 0, true) != 0 || fImage.PixelBits() != 32) {
        fImage.Free();
        return false;
    }
    const int width = fImage.Width();
    const int height = fImage.Height();
    if (fStamp.Initialize(width, height, 32) != 0)
        return false;
    RV_ImageOps::Blit(fImage, fStamp, 0, 0);

    // 32-bit pixels are the bytes alpha, red, green, blue: alpha is byte 0 of every pixel.
    for (int y = 0; y < height && !fIsColor; y++) {
        const uint8_t* row = fStamp.RowPtr(y);
        for (int x = 0; x < width; x++) {
            if (row[4 * x] != 255) {
                fIsColor = true;
                break;
            }
        }
    }
    if (fIsColor) {
        RV_ImageOps::Clear(fStamp, rgb_color{255, 255, 255, 255});
        RV_ImageOps::BlitAlpha(fImage, fStamp, 0, 0, false);
    }
    RV_ImageOps::Desaturate(fStamp);

    // White with alpha 255 - red: dark parts cover, light parts are clear. As a little-endian word
    // (alpha in the low byte): ((old >> 8) | 0xFFFFFF00) ^ 0xFF.
    for (int y = 0; y < height; y++) {
        auto* row = reinterpret_cast<uint32_t*>(fStamp.RowPtr(y));
        for (int x = 0; x < width; x++)
            row[x] = ((row[x] >> 8) | 0xFFFFFF00u) ^ 0xFFu;
    }

    if (fStampCopy.Initialize(width, height, 32) != 0)
        return false;
    RV_ImageOps::Blit(fStamp, fStampCopy, 0, 0);
    return true;
}

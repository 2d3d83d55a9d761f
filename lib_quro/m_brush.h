// M_Brush: one brush of the application's brush list: an image read from the brushes folder, turned
// into a white stamp whose alpha is the coverage, with suggested stroke settings taken from its file
// name. Owns its name and three images. The list (QuroGlobals::BrushList) borrows the brushes.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_string.h"

class M_Brush {
public:
    M_Brush();  // empty name and images, default suggestions
    ~M_Brush();
    M_Brush(const M_Brush&) = delete;
    M_Brush& operator=(const M_Brush&) = delete;

    // The first brush of QuroGlobals::BrushList named exactly `name`, or null.
    static M_Brush* FindBrush(const char* name);

    // Reads the image file into fImage and builds the stamps. A name "Base_A_J_S.ext" suggests
    // align A (non-zero: aligned), jitter J degrees and spacing S percent when all three scan;
    // otherwise the defaults. False when the image cannot be read.
    bool Load(const char* path);

    RV_String fName;          // file name of the image, extension included
    bool fIsColor;            // some pixel's alpha is not 255: the brush paints its own colours
    bool fDefaultAlign;       // suggested: stamps aligned with the curve
    float fDefaultJitter;     // suggested angle jitter, radians
    float fDefaultSpacing;    // suggested spacing, fraction of the stamp size
    RV_BaseImage fImage;      // as read, 32-bit
    RV_BaseImage fStamp;      // 32-bit, white, coverage in alpha
    RV_BaseImage fStampCopy;  // second copy of the stamp for the stroke renderer
};

// The Timeline palette's drawn pictures: one glyph per key interpolation kind (normal and selected)
// and the faces of the zoom buttons. Each function fills an image it is given; nothing is kept.
#pragma once

class RV_BaseImage;

// Key glyph kinds, in the order of the palette's image table.
enum TimelineKeyKind {
    kKeySmooth = 0,
    kKeyLinear,
    kKeyEase,
    kKeyStep,
    kKeyNoisy,
    kKeyCycle,
    kKeyReference,
    kKeyEaseIn,
    kKeyEaseOut,
    kKeyKindCount
};

// 8 x 8 pixels (cycle and reference glyphs 8 x 9), 32 bits, transparent around the glyph; the glyph's
// centre column is x = 3, its centre row y = 3 (y = 4 for cycle and reference).
// Returns 0, or the image's negative code when it could not be allocated.
int DrawTimelineKeyImage(RV_BaseImage* image, int kind, bool selected);
// 13 x 13 pixels: a magnifier with "+" (zoomIn) or "-".
int DrawTimelineZoomImage(RV_BaseImage* image, bool zoomIn);

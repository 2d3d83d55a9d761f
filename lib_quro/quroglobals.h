// QuroGlobals: the application-wide settings the model reads (class-wide members only; constructing
// one does nothing), and the document format version. BrushList borrows the brushes, which the
// application owns; NewShapeProperties borrows its shape.
#pragma once

#include <cstdint>

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_colorvector.h"

class M_Brush;
class M_Shape;

// The current document format version; memory streams that copy model data are given it.
inline constexpr int gProjFileVersion = 31;

class QuroGlobals {
public:
    QuroGlobals() {}

    // Interpolation mode (0 ... 8, see InterpSetting) of keys created by setting a value, and the mode
    // the interpolation queries report for a frame without a key. 1 (smooth) until the preferences
    // replace it.
    static int32_t DefaultInterp;
    // Curve interpretation of new meshes: 0 legacy, 1 newer.
    static int32_t CurveInterpretation;
    // Names shapes and bones added without a name by their number.
    static bool AutoNaming;
    // The shape whose own style gives new shapes their properties, or null; borrowed.
    static M_Shape* NewShapeProperties;
    // Default fill (white) and line (black) colours of new shapes, opaque.
    static rgb_color FillCol;
    static rgb_color LineCol;
    // The loaded brushes (M_Brush*), filled at start-up from the brushes folder; borrowed.
    static RV_ArrayList BrushList;
    // Display-quality bits of the editing view (0x002 paths ... 0x400 shape effects; see QuroLayer).
    static int32_t QualityFlags;
};

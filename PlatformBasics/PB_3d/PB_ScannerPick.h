// CPB_ScannerPick: the polygon scanner that draws no colour. In identifier mode it records hits
// (pick identifier, depth, pixel) of the polygons that reach its clip rectangle, one per span call
// or, with mPickXY and a depth buffer, one per pixel that wins the depth test; in shadow mode it
// keeps the two nearest depths of every texel of a shadow buffer. Owns its hit arrays; borrows the
// depth buffer and the shadow bucket (the context's).
//
// Columns follow the half-open rule: a row covers the pixel centres in (xLeft, xRight].
// In single-hit mode a span call ends at its first reached row without advancing the edges, so a
// later span call of the same polygon starts from unadvanced edges (its hit column and depth may
// lie off the polygon).
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"
#include "PlatformBasics/PB_3d/PB_ScanLog.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include <cstdint>

class CPB_ScannerPick : public CPB_Scanner {
public:
    // A 64-bit pick identifier as two words, low first, so hit records carry no padding.
    struct SPickID {
        uint32_t low;
        uint32_t high;
        static SPickID Of(uint64_t id)
        {
            return SPickID{static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32)};
        }
        uint64_t Value() const { return static_cast<uint64_t>(high) << 32 | low; }
    };
    // A hit: identifier, depth (27 fraction bits, larger nearer), pixel column and row.
    struct sZID {
        SPickID id;
        int32_t depth;
        int32_t x;
        int32_t y;
    };
    struct sZIDXY {
        SPickID id;
        int32_t depth;
        int32_t x;
        int32_t y;
    };
    enum : uint8_t { kModeID = 1, kModeShadow = 2 };

    CPB_ScannerPick();
    ~CPB_ScannerPick() override;

    // mScanProc = ShadowScanProc in shadow mode, FlatScanProcID otherwise (after the update hook).
    int UpdateScanner() override;
    // As the base; in identifier mode a polygon that reaches no span (all left or right of the
    // clip columns, or within one row) still records one hit at its first vertex's pixel with the
    // vertex depth (no mZOffset), when that pixel lies inside the clip rectangle.
    void ScanPlane(CPB_Point3d* points, const unsigned int* indices, unsigned int n,
                   unsigned int value) override;

    // Appends a hit to the array of the current mode; a hit that finds no memory is dropped.
    void AddHit(int32_t depth, int32_t x, int32_t y);

    uint8_t mPickMode{kModeID};
    uint8_t mPickXY{0};  // hits carry their pixels (render hint 16)
    SPickID mPickID{};
    CPB_Array<sZID> mZIDs;      // hits of the plain mode
    CPB_Array<sZIDXY> mZIDXYs;  // hits of the per-pixel mode
    // Borrows the context's: width x height texels of two int32 depths (nearest, second), rows
    // reached through row0 and rowStride; null when none is allocated (shadow spans draw nothing).
    CPB_PixelBucket* mShadowBucket{};
    CPB_ScanLog* mLog{};  // borrows: observes the plane calls when set
};

// Identifier spans: per-pixel hits with mPickXY and a depth buffer, else one hit at the first
// reached row's first column, returning at once.
int FlatScanProcID(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);
// Shadow spans: per texel, a nearer depth pushes the nearest to second; one between them replaces
// the second; equal depths change nothing.
int ShadowScanProc(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);

// PB_SpanReference: a slow per-pixel filler written from the scanners' formulas, the reference the
// span procedures and the polygon set-up are tested against. It reads only the scanner record
// (bucket, clip, depth buffer, planes, edges, opacity, colour) and writes the record's bucket and
// depth buffer; it shares no code with the scanners. 16-bit blending assumes the 5-5-5 layout.
#pragma once

#include "PlatformBasics/PB_3d/PB_PixelClasses.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"

class CPB_ScannerEnv;
class CPB_ScannerGouraud;

#include <cstdint>
#include <string>
#include <vector>

// What one span procedure does to a pixel its columns cover.
struct PB_RefOp {
    enum EDepthWrite { kNoDepthWrite, kDepthWriteAll, kDepthWritePassed };
    enum EColour { kNoColour, kColourStore, kColourBlend, kColourDoor };
    const char* name;
    bool depthTest;  // stored < new, else the pixel is left alone
    EDepthWrite depthWrite;
    EColour colour;
};

// The 38 depth-only and flat procedures by name with their reference operation, per pixel depth
// (8, 16, 32).
struct PB_RefProc {
    PB_ScanProc proc;
    PB_RefOp op;
    int bits;
};
std::vector<PB_RefProc> PB_AllFlatProcs();

// Fills rows y0..y1-1 between the record's edges a and b, writes back both edges' x for row y1
// and returns y1, as a span procedure must.
int PB_RefSpan(CPB_Scanner& record, const PB_RefOp& op, unsigned a, unsigned b, int y0, int y1);

// Draws the polygon from its own edge set-up (1/32-pixel heights, slopes by division, x at each
// edge's first visible row, then stepped), pairing the two edges that cover each row; depths come
// from the record's plane fields. coverage (width * height, may be null) gets 255 where a pixel is
// covered. Returns false when a row is covered by other than zero or two edges (not convex).
bool PB_RefPolygon(CPB_Scanner& record, const PB_RefOp& op, const CPB_Point3d* points, unsigned n,
                   std::vector<uint8_t>* coverage);

// The edge-scanner member of `mask` (0x3 Gouraud colour, 0x4 depth write, 0x8 depth test, 0x20
// blend, 0x40 screen door, 0x80 16-bit destination), its bits tested per pixel: one span as
// PB_RefSpan, and a whole polygon as PB_RefPolygon (planes, colour planes included, from the
// record). Equal depths pass; 16-bit fields that would reach 32 saturate at 31.
int PB_RefEdgeSpan(CPB_Scanner& record, uint32_t mask, unsigned a, unsigned b, int y0, int y1);
bool PB_RefEdgePolygon(CPB_Scanner& record, uint32_t mask, const CPB_Point3d* points, unsigned n);

// A textured member of `mask` (the bits of the texture scanners: 0x100 texture, 0x200 8-bit
// coverage over the background, 0x1000 unlit, 0x4000 lit by the colour planes, 0x8000
// perspective runs, 0x10000 colour written, 0x200000 texel alpha; with 0x4, 0x8, 0x20, 0x40 and
// 0x80 as above), sampled from the record's texture by `filter` (the filtered ones half a
// level-0 texel lower): one span as PB_RefSpan.
int PB_RefTexSpan(CPB_ScannerGouraud& record, uint32_t mask, unsigned a, unsigned b, int y0, int y1,
                  EPB_Filter filter = EPB_Filter::kPoint);
// An environment member of `mask` (0x400000 environment light, 0x20000 pushed by the second
// texture, 0x40000 that texture filtered, 0x1000000 weighted by the map's alpha; environment only
// without 0x100), sampled by `filter`: one span as PB_RefSpan.
int PB_RefEnvSpan(CPB_ScannerEnv& record, uint32_t mask, unsigned a, unsigned b, int y0, int y1,
                  EPB_Filter filter = EPB_Filter::kPoint);

// A texture row of the colour-modulated or the texture scanner (`pixelClass` an EPB_PixelClassId,
// `mask` its member mask), restated per byte and per field from the rows' own formulas: the frame
// (edge order, column rounding and clipping, affine planes or perspective runs), the wrapped
// quarter filter over t00, t01, t10, t11, the clamped pair, the fine filter, the product values
// computed from their formulas (columns clamped to the table), the 8-bit texel's jittered sample
// over the blend source, the colour and factor dithers of the 16-bit pixels (5-5-5 layout). One
// span as PB_RefSpan.
int PB_RefTextureRowSpan(CPB_ScannerGouraud& record, uint8_t pixelClass, uint32_t mask, unsigned a,
                         unsigned b, int y0, int y1);
// The same for a row of the environment scanner. Its map-lit rows (0x400000) multiply the texel
// (nearest, quarter- or fine-filtered, tinted when the tint is on) or, without 0x100, the constant
// colour's table rows with the map texel at the jittered map position (the red and green planes;
// the jitter at amount 0), moved by the bump texel's nibble offsets (0x20000); the pixel is weighed by the map texel's coverage (0x1000000), by the
// texel's alpha or the alpha table's first entry (0x200000), or by the opacity (0x20).
int PB_RefTextureRowSpan(CPB_ScannerEnv& record, uint8_t pixelClass, uint32_t mask, unsigned a, unsigned b,
                         int y0, int y1);

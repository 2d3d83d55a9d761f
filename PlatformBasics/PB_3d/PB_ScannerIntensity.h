// CPB_ScannerIntensity and CPB_ScannerSketch: polygons shaded by one light intensity per vertex,
// interpolated across the polygon (1.0 = 2^25) and turned into colour through a material's 512-entry
// colour table (index = intensity * 512), or by the sketch scanner into three flat tones and white.
// Both draw through the virtual ScanTwoEdges of the base's edge walk. They borrow the colour
// tables (the context's material list owns them) and the depth buffer.
//
// Columns follow the half-open rule: a row covers the pixel centres in (xLeft, xRight]. A pixel is
// drawn where the stored depth is strictly smaller (and then stored), or everywhere without a
// depth buffer; the sketch scanner draws only with one.
#pragma once

#include "PlatformBasics/PB_3d/PB_ScanLog.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include <cstdint>

class CPB_ScannerIntensity : public CPB_Scanner {
public:
    CPB_ScannerIntensity();
    ~CPB_ScannerIntensity() override;

    using CPB_Scanner::ScanPlane;
    // One polygon of n (3..512) vertices points[indices[i]] with intensity
    // intensities[intensityIndices[i]] (intensityIndices null: intensities[indices[i]]), in [0, 1).
    virtual void ScanPlane(CPB_Point3d* points, float* intensities, const unsigned int* indices,
                           const unsigned int* intensityIndices, unsigned int n);
    // The fan (0, 1, 2), (0, 2, 3), ... through ScanPlane, each triangle with its own planes.
    virtual void ScanPlane_NP(CPB_Point3d* points, float* intensities, const unsigned int* indices,
                              const unsigned int* intensityIndices, unsigned int n);
    // mScanProc (for the value-form ScanPlane): IntensityScanProc16/32, _Z with a depth buffer,
    // ScanTwoEdgesNULL for other depths; and the span of ScanTwoEdges for this class.
    int UpdateScanner() override;
    // The intensity span chosen by UpdateScanner; before any choice it only advances the edges.
    int ScanTwoEdges(unsigned int edgeA, unsigned int edgeB, int firstRow, int endRow) override;

    const uint32_t* mColorTable32{};  // borrows 512 pixels 0x00RRGGBB
    const uint16_t* mColorTable16{};  // borrows 512 pixels 1-5-5-5
    float mDIDX{}, mDIDY{};           // intensity gradient per pixel, per row
    int32_t mIStepX{}, mIStepY{};     // the same, 25 fraction bits
    int32_t mRefI{};                  // intensity at the reference pixel centre, 25 fraction bits
    CPB_ScanLog* mLog{};              // borrows: observes the plane calls when set

protected:
    PB_ScanProc mTwoEdgesProc;  // the span of ScanTwoEdges, chosen with mScanProc
};

class CPB_ScannerSketch : public CPB_ScannerIntensity {
public:
    CPB_ScannerSketch();
    ~CPB_ScannerSketch() override;

    // mScanProc as the intensity scanner's; the span of ScanTwoEdges draws tones at 16 and 32
    // bits with a depth buffer and only advances the edges otherwise.
    int UpdateScanner() override;

    // Tones in the target's pixel format (16-bit targets store the low 16 bits).
    uint32_t mSketchColorLow{};   // intensity 0 up to 0.25
    uint32_t mSketchColorMid{};   // 0.25 up to 0.5
    uint32_t mSketchColorHigh{};  // 0.5 up to 400/512, and negative intensities; above: white
};

// Intensity spans into 16- and 32-bit targets, without and with the depth buffer.
int IntensityScanProc16(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);
int IntensityScanProc16_Z(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);
int IntensityScanProc32(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);
int IntensityScanProc32_Z(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);

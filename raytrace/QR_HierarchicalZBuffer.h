// QR_HierarchicalZBuffer: a world's occlusion buffer over the sample cells of one bucket, a pyramid
// of depth levels (level 0 the finest, the last 1 x 1) whose coarse cells are never nearer than
// the cells below them. It owns its levels; a level owns its cells.
#pragma once

#include <cstdint>

// One level: width x height depths, row-major (cell (x, y) at x + width * y).
struct QR_ZBuffer {
    float* depths = nullptr;  // owned
    int32_t width = 0, height = 0;

    QR_ZBuffer() = default;
    QR_ZBuffer(const QR_ZBuffer&) = delete;
    QR_ZBuffer& operator=(const QR_ZBuffer&) = delete;
    ~QR_ZBuffer();
    // width x height cells, all far: 1, or 0 when the cells cannot be had (the level then empty).
    int Init(int width, int height);
};

// A rectangle of cells, all four edges inclusive.
struct PixelRect {
    int32_t x0, y0, x1, y1;
};

class QR_HierarchicalZBuffer {
public:
    static constexpr float kFar = 1e38f;

    QR_HierarchicalZBuffer() = default;
    QR_HierarchicalZBuffer(const QR_HierarchicalZBuffer&) = delete;
    QR_HierarchicalZBuffer& operator=(const QR_HierarchicalZBuffer&) = delete;
    virtual ~QR_HierarchicalZBuffer();

    // Levels from the smallest power of two covering width x height down to 1 x 1, all far; level-0
    // cells beyond width or height hold 0 so the margin never fails a test. 0, or 2 when memory
    // runs out or a side is not positive (no levels then).
    int Init(int width, int height);
    // Every cell far again, the margin 0.
    void Clear();
    // 1 when depth is nearer than the stored value and was entered, else 0 (also for negative
    // cells, which touch nothing). The coarse levels follow in column order from their cell
    // (0, 0) while the visited cells get strictly nearer.
    int SetZDepth(const int& x, const int& y, const float& depth);
    // Rows and columns inclusive, clamped to the covered area: true when everything there is nearer
    // than depth (strictly), so a surface at that depth is hidden. An empty rectangle is not.
    bool IsOccluded(const int& yMin, const int& yMax, const int& xMin, const int& xMax,
                    const float& depth) const;
    // The same test for a rectangle within one cell of `level`, descending from that level.
    bool IsOccluded(const PixelRect& rect, const float& depth, const int& level) const;

    QR_ZBuffer* levels = nullptr;  // owned; level 0 is the finest
    int32_t levelCount = 0;
    int32_t width = 0, height = 0;  // the covered area in cells

private:
    void Release();
    // The stored depth of a level's cell; kFar outside the level.
    float At(int level, int x, int y) const;
    // Tests the parts of rect in the four quadrants of its cell of `level` at the level below.
    bool Quadrants(const PixelRect& rect, float depth, int level) const;
};

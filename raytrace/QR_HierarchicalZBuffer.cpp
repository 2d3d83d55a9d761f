/*
 * Keeps a pyramid of depths and answers whether a rectangle lies wholly behind what has been
 * entered. SetZDepth writes the finest level and carries farthest-of-four values upwards;
 * IsOccluded starts at the single top cell and goes down through Quadrants only where a coarse
 * cell can't decide. Init must succeed before depths are kept: without levels, SetZDepth and
 * IsOccluded return 0 and false.
 */
#include "raytrace/QR_HierarchicalZBuffer.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Sides up to 2^15 cells: far beyond any bucket's sample grid, and the cell count stays in range.
constexpr int kMaxLevel = 15;

}  // namespace

QR_ZBuffer::~QR_ZBuffer()
{
    delete[] depths;
}

int QR_ZBuffer::Init(int w, int h)
{
    delete[] depths;
    depths = nullptr;
    // The sizes stay 0 until the new cells exist, so a failed call leaves an empty level and no
    // stale dimensions.
    width = height = 0;
    if (w <= 0 || h <= 0) {
        return 0;
    }
    const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
    depths = new (std::nothrow) float[cells];
    if (depths == nullptr) {
        return 0;
    }
    std::fill(depths, depths + cells, QR_HierarchicalZBuffer::kFar);
    width = w;
    height = h;
    return 1;
}

QR_HierarchicalZBuffer::~QR_HierarchicalZBuffer()
{
    Release();
}

void QR_HierarchicalZBuffer::Release()
{
    delete[] levels;  // elements go last first
    levels = nullptr;
    levelCount = 0;
}

int QR_HierarchicalZBuffer::Init(int w, int h)
{
    // Dropping the old levels first lets Init be called again, and leaves no levels on the failure
    // returns that follow.
    Release();
    width = w;
    height = h;
    if (w <= 0 || h <= 0) {
        return 2;
    }
    const double log = std::log2(static_cast<double>(std::max(w, h)));
    int g = static_cast<int>(log);
    // Rounds up to the next power of two: for 5 x 3, log2 5 = 2.32 gives g = 3, so the sides are
    // 8, 4, 2 and 1. A 1 x 1 area keeps g = 0 and a single level.
    if (log > 0 && g != log) {
        ++g;
    }
    if (g > kMaxLevel) {
        return 2;
    }
    levels = new (std::nothrow) QR_ZBuffer[g + 1];
    if (levels == nullptr) {
        return 2;
    }
    levelCount = g + 1;
    for (int i = 0, side = 1 << g; i <= g; ++i, side >>= 1) {
        if (levels[i].Init(side, side) == 0) {
            Release();
            return 2;
        }
    }
    Clear();
    return 0;
}

void QR_HierarchicalZBuffer::Clear()
{
    for (int i = 0; i < levelCount; ++i) {
        QR_ZBuffer& level = levels[i];
        std::fill(level.depths, level.depths + static_cast<size_t>(level.width) * level.height, kFar);
    }
    if (levelCount == 0) {
        return;
    }
    QR_ZBuffer& finest = levels[0];
    for (int y = 0; y < finest.height; ++y) {
        float* row = finest.depths + static_cast<size_t>(y) * finest.width;
        // For 5 x 3 cells in an 8 x 8 level, rows 0 to 2 are zeroed from column 5 and rows 3 to 7
        // entirely. Zero can't raise the maximum of a coarse cell, so the margin doesn't hold one
        // far.
        const int from = y < height ? std::min(width, finest.width) : 0;
        std::fill(row + from, row + finest.width, 0.0f);
    }
}

float QR_HierarchicalZBuffer::At(int level, int x, int y) const
{
    const QR_ZBuffer& l = levels[level];
    if (x < 0 || y < 0 || x >= l.width || y >= l.height) {
        return kFar;
    }
    return l.depths[x + static_cast<size_t>(l.width) * y];
}

int QR_HierarchicalZBuffer::SetZDepth(const int& x, const int& y, const float& depth)
{
    if (x < 0 || y < 0 || levelCount == 0) {
        return 0;
    }
    // Written as a negation so that a NaN depth is refused too, along with equal ones.
    if (!(At(0, x, y) > depth)) {
        return 0;
    }
    QR_ZBuffer& finest = levels[0];
    // At answers kFar beyond the right and bottom edges, so such a cell passes the test above;
    // this check keeps the write in bounds.
    if (x < finest.width && y < finest.height) {
        finest.depths[x + static_cast<size_t>(finest.width) * y] = depth;
    }
    for (int i = 1; i < levelCount; ++i) {
        QR_ZBuffer& level = levels[i];
        for (int j = 0; j < level.width; ++j) {
            for (int k = 0; k < level.height; ++k) {
                // The farthest of the four cells below: a surface behind it is behind all four.
                const float value =
                    std::max(std::max(At(i - 1, 2 * j, 2 * k), At(i - 1, 2 * j + 1, 2 * k)),
                             std::max(At(i - 1, 2 * j, 2 * k + 1), At(i - 1, 2 * j + 1, 2 * k + 1)));
                float& cell = level.depths[j + static_cast<size_t>(level.width) * k];
                // Stops the coarser levels as well. Cells left unvisited may be too far but not
                // too near, since depths only shrink between clears, and a cell that is too far
                // merely makes IsOccluded descend further.
                if (!(cell > value)) {
                    return 1;
                }
                cell = value;
            }
        }
    }
    return 1;
}

bool QR_HierarchicalZBuffer::IsOccluded(const int& yMin, const int& yMax, const int& xMin, const int& xMax,
                                        const float& depth) const
{
    // The inner max keeps clamp's bounds in order when a rejected Init has stored a negative side.
    const int y0 = std::clamp(yMin, 0, std::max(height, 0)), y1 = std::clamp(yMax, 0, std::max(height, 0));
    const int x0 = std::clamp(xMin, 0, std::max(width, 0)), x1 = std::clamp(xMax, 0, std::max(width, 0));
    // The product is 0 when either span is 0 after clamping: a rectangle off one side, and also
    // one a single row or column thick. Both are reported as not occluded. The wide type prevents
    // overflow.
    if (static_cast<long long>(y1 - y0) * (x1 - x0) == 0 || levelCount == 0) {
        return false;
    }
    const int top = levelCount - 1;
    if (depth > At(top, x0 >> top, y0 >> top)) {
        return true;
    }
    if (levelCount == 1) {
        return false;
    }
    // The top cell did not decide: descend into the quadrants the rectangle overlaps.
    return Quadrants({x0, y0, x1, y1}, depth, top);
}

bool QR_HierarchicalZBuffer::IsOccluded(const PixelRect& rect, const float& depth, const int& level) const
{
    if (level < 0 || level > levelCount - 1) {
        return false;
    }
    // The rectangle lies within one cell of this level, so its first corner is enough to find that
    // cell.
    if (depth > At(level, rect.x0 >> level, rect.y0 >> level)) {
        return true;
    }
    if (level == 0) {
        return false;
    }
    return Quadrants(rect, depth, level);
}

bool QR_HierarchicalZBuffer::Quadrants(const PixelRect& rect, float depth, int level) const
{
    const int below = level - 1;
    const int half = 1 << below;
    // First column and row of the cell's second half: at level 2 with x0 = 5 the cell starts at 4
    // and midX is 6, so the halves are columns 4 to 5 and 6 to 7.
    const int midX = ((rect.x0 >> level) << level) + half, midY = ((rect.y0 >> level) << level) + half;
    auto hidden = [&](int x0, int y0, int x1, int y1) {
        return IsOccluded(PixelRect{x0, y0, x1, y1}, depth, below);
    };
    if (midY - 1 >= rect.y0) {
        const int y1 = std::min(rect.y1, midY - 1);
        // One quadrant that isn't hidden settles the answer, so each failure returns at once.
        if (midX - 1 >= rect.x0 && !hidden(rect.x0, rect.y0, std::min(rect.x1, midX - 1), y1)) {
            return false;
        }
        if (midX - 1 < rect.x1 && !hidden(std::max(rect.x0, midX), rect.y0, rect.x1, y1)) {
            return false;
        }
        // The rectangle ends in the upper half, and both of its parts there were hidden.
        if (rect.y1 <= midY - 1) {
            return true;
        }
    }
    const int y0 = std::max(rect.y0, midY);
    if (midX - 1 >= rect.x0 && !hidden(rect.x0, y0, std::min(rect.x1, midX - 1), rect.y1)) {
        return false;
    }
    if (rect.x1 <= midX - 1) {
        return true;
    }
    // Only the lower right quadrant is left, so its answer is the whole rectangle's.
    return hidden(std::max(rect.x0, midX), y0, rect.x1, rect.y1);
}

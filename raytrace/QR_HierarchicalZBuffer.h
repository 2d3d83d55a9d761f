// QR_HierarchicalZBuffer: a world's occlusion buffer over the sample cells of one bucket. It owns
// its depth levels. For now only the finest level exists; tests walk it cell by cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

struct QR_ZBuffer {
    float* depths;  // width x height, row-major
    int32_t width, height;
};

class QR_HierarchicalZBuffer {
public:
    static constexpr float kFar = 1e38f;

    QR_HierarchicalZBuffer() = default;
    QR_HierarchicalZBuffer(const QR_HierarchicalZBuffer&) = delete;
    QR_HierarchicalZBuffer& operator=(const QR_HierarchicalZBuffer&) = delete;
    virtual ~QR_HierarchicalZBuffer() { Release(); }

    // Sizes the buffer to width x height sample cells, all far; 0, or 2 when memory runs out.
    int Init(int width, int height)
    {
        Release();
        if (width <= 0 || height <= 0) {
            return 2;
        }
        levels = new (std::nothrow) QR_ZBuffer[1];
        float* depths = new (std::nothrow) float[static_cast<size_t>(width) * static_cast<size_t>(height)];
        if (levels == nullptr || depths == nullptr) {
            delete[] depths;
            Release();
            return 2;
        }
        levels[0] = {depths, width, height};
        levelCount = 1;
        this->width = width;
        this->height = height;
        Clear();
        return 0;
    }

    void Clear()
    {
        if (levelCount > 0) {
            size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
            for (size_t i = 0; i < cells; ++i) {
                levels[0].depths[i] = kFar;
            }
        }
    }

    // Rows and columns inclusive; true when every cell is already nearer than z.
    bool IsOccluded(const int& row0, const int& row1, const int& col0, const int& col1, const float& z) const
    {
        if (levelCount == 0) {
            return false;
        }
        int r0 = row0 < 0 ? 0 : row0, r1 = row1 >= height ? height - 1 : row1;
        int c0 = col0 < 0 ? 0 : col0, c1 = col1 >= width ? width - 1 : col1;
        if (r0 > r1 || c0 > c1) {
            return false;
        }
        for (int y = r0; y <= r1; ++y) {
            const float* row = levels[0].depths + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = c0; x <= c1; ++x) {
                if (!(row[x] < z)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Stores z when it is nearer than the depth at (x, y); true when it was stored.
    bool SetZDepth(const int& x, const int& y, const float& z)
    {
        if (levelCount == 0 || x < 0 || y < 0 || x >= width || y >= height) {
            return false;
        }
        float& cell =
            levels[0].depths[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        if (!(z < cell)) {
            return false;
        }
        cell = z;
        return true;
    }

    QR_ZBuffer* levels = nullptr;  // owned; level 0 is the finest
    int32_t levelCount = 0;
    int32_t width = 0, height = 0;

private:
    void Release()
    {
        for (int i = levelCount - 1; i >= 0; --i) {
            delete[] levels[i].depths;
        }
        delete[] levels;
        levels = nullptr;
        levelCount = 0;
        width = height = 0;
    }
};

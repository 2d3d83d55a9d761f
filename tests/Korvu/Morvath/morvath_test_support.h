// Test pictures for the tracer: grey bitmaps drawn from rows of characters, and owned bitmaps,
// outline lists and spline arrays that free themselves.
#pragma once

#include "Korvu/Morvath/morvath_fit.h"
#include "Korvu/Morvath/morvath_outline.h"

#include <cstring>
#include <string>
#include <vector>

// A bitmap of bytesPerPixel bytes, owning its data.
struct TestBitmap {
    TestBitmap(uint32_t width, uint32_t height, uint32_t bytesPerPixel = 1)
        : pixels(size_t(width) * height * bytesPerPixel)
    {
        bitmap = bitmap_type{height, width, pixels.data(), bytesPerPixel};
    }
    // Rows of characters: '#' 0 (black), '.' 255 (white), any other its code as grey.
    static TestBitmap FromRows(const std::vector<std::string>& rows)
    {
        TestBitmap b(uint32_t(rows.empty() ? 0 : rows[0].size()), uint32_t(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const char ch = rows[r][c];
                b.pixels[r * rows[r].size() + c] = ch == '#' ? 0 : ch == '.' ? 255 : uint8_t(ch);
            }
        }
        b.bitmap.data = b.pixels.data();
        return b;
    }
    std::vector<uint8_t> pixels;
    bitmap_type bitmap;
};

struct Outlines {
    explicit Outlines(const bitmap_type& b, bool skipWhite = false)
    {
        list = find_outline_pixels(b, skipWhite, &status);
    }
    ~Outlines() { free_pixel_outline_list(&list); }
    std::vector<std::pair<int, int>> Points(uint32_t i) const
    {
        std::vector<std::pair<int, int>> points;
        for (uint32_t k = 0; k < list.data[i].length; ++k)
            points.emplace_back(list.data[i].data[k].x, list.data[i].data[k].y);
        return points;
    }
    pixel_outline_list_type list;
    int status = -1;
};

struct Splines {
    Splines(const pixel_outline_list_type& outlines, fitting_opts_type options)
    {
        array = fitted_splines(outlines, &options, &status);
    }
    ~Splines() { free_spline_list_array(&array); }
    spline_list_array_type array;
    int status = -1;
};

// The options the trace dialog uses.
inline fitting_opts_type DialogOptions()
{
    fitting_opts_type o = new_fitting_opts();
    o.corner_always_threshold = 5.0f;
    o.corner_surround = 1;
    o.corner_threshold = 60.0f;
    o.error_threshold = 0.5f;
    o.line_threshold = 0.1f;
    return o;
}

// Pictures and movies the image layer tests make themselves: PNGs of a pixel function, layered
// PSDs of flat layers, flat-colour movies, and a direct render of one layer into a small frame.
#pragma once

#include "lib_quro/imagelayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/lib_quro/render_test_util.h"
#include "tests/rv_imageio/imageio_test_support.h"
#include "tests/rv_imageio/psd_test_support.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace imagetest {

using rendertest::Argb;
using rendertest::PixelAt;

// A w x h PNG whose pixel (x, y) is colour(x, y) (A, R, G, B word).
inline bool WritePng(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& colour)
{
    RV_BaseImage image;
    if (image.Initialize(w, h, 32) != 0)
        return false;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            *reinterpret_cast<uint32_t*>(image.PixelPtr(x, y)) = colour(x, y);
    return RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 100) == 0;
}

struct FlatLayer {
    int left, top, right, bottom;  // the file's bounds (right and bottom exclusive)
    uint8_t r, g, b;
};

// A layered PSD of flat opaque layers over a document of w x h.
inline bool WritePsd(const std::string& path, int w, int h, const std::vector<FlatLayer>& layers)
{
    psd_test::File file;
    file.width = w;
    file.height = h;
    for (const FlatLayer& flat : layers) {
        psd_test::Layer layer;
        layer.left = flat.left;
        layer.top = flat.top;
        layer.right = flat.right;
        layer.bottom = flat.bottom;
        const size_t size = size_t(flat.right - flat.left) * size_t(flat.bottom - flat.top);
        layer.channels = {{-1, 0, std::vector<uint8_t>(size, 255), {}},
                          {0, 0, std::vector<uint8_t>(size, flat.r), {}},
                          {1, 0, std::vector<uint8_t>(size, flat.g), {}},
                          {2, 0, std::vector<uint8_t>(size, flat.b), {}}};
        file.layers.push_back(layer);
    }
    return imageio_test::WriteFileBytes(path, psd_test::Build(file));
}

// A frame of w x h pixels cleared to transparent black, drawn through a centred-view surface.
struct Frame {
    RV_BaseImage image, image2, scratch;
    XGraphics g;
    QuroRenderOptions options;

    Frame(int w, int h)
    {
        image.Initialize(w, h, 32);
        image2.Initialize(w, h, 32);
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        g.AttachToImage(image.Image());
        g.SetViewMode(RV_viewMode::kCentred);
        g.BeginDraw();
        options.fAntialias = false;
        options.fScratchImage = &scratch;
    }
    void Render(ImageLayer& layer, QuroDoc* doc)
    {
        layer.RenderMe(doc, &g, image.Image(), image2.Image(), 0, &options);
    }
    uint32_t At(int x, int y) const { return PixelAt(image.Image(), x, y); }
    int CountOpaque() const
    {
        int n = 0;
        for (int y = 0; y < image.Height(); y++)
            for (int x = 0; x < image.Width(); x++)
                n += (At(x, y) & 0xFF) != 0;
        return n;
    }
};

}  // namespace imagetest

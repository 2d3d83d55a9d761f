// What the effect tests share: a document of one square filled with a colour and carrying one fill
// effect, small 32-bit images built from formulas, and pixel access in the byte order A, R, G, B.
#pragma once

#include "lib_quro/m_shapestyles.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_memstream.h"
#include "tests/lib_quro/mesh_test_util.h"
#include "tests/src/scene_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stylestest {

// One channel text block with a single key at frame 0.
inline std::string Block(const std::string& value)
{
    return "[\n\tkeys 1\n\t\t0 1 0.1 0.5 " + value + "\n]\n";
}

// The effect's tokens as its Save writes them at the current document version.
inline std::string Tokens(M_ShapeStyle& effect)
{
    return meshtest::Written([&](RV_IoStream* s) { effect.Save(s); });
}

// A width x height document, frame 1 only, transparent background: one square of half the frame's
// height centred in it (layer units -0.5 ... 0.5), filled with the colour (0 ... 1 components), no
// outline, its first fill effect `id` with `tokens` (id < 0: no effect). The effect handles: scale,
// rotation (radians) and offset of the first handle from the square's centre (layer units).
struct Handles {
    std::string scale = "1", rotation = "0", offset = "0 0";
};
inline std::string EffectScene(int width, int height, const std::string& fill, int id,
                               const std::string& tokens, const Handles& handles = Handles())
{
    const velmoratest::SquareText square = velmoratest::SquareMeshText();
    const std::string& point = square.point;
    const std::string& curve = square.curve;
    const std::string anim1 = "\t\t\t[\n\t\t\t\tkeys 1\n\t\t\t\t\t0 1 0.1 0.5 ";
    const std::string end = "\n\t\t\t]\n";
    std::string shape = "\t\t\t\"Square\" false true false true\n";
    shape += anim1 + handles.scale + end + anim1 + handles.rotation + end + anim1 + handles.offset + end +
             anim1 + "0.125" + end;
    shape += "\t\t\t\t4\n\t\t\t\t\t0 0 0\n\t\t\t\t\t0 1 0\n\t\t\t\t\t0 2 0\n\t\t\t\t\t0 3 0\n";
    const std::string effect =
        id < 0 ? "\t\t\t\t\t-1\n" : "\t\t\t\t\t" + std::to_string(id) + "\n\t\t\t\t\t\t" + tokens + "\n";
    shape +=
        "\t\t\t\t\"\"\n\t\t\t\t\ttrue\n\t\t\t\t\t[\n\t\t\t\t\t\tkeys 1\n"
        "\t\t\t\t\t\t\t0 1 0.1 0.5 " +
        fill +
        " 1\n\t\t\t\t\t]\n"
        "\t\t\t\t\tfalse 0.01\n\t\t\t\t\tfalse\n\t\t\t\t\t[\n\t\t\t\t\t\tkeys 1\n"
        "\t\t\t\t\t\t\t0 1 0.1 0.5 0 0 0 1\n\t\t\t\t\t]\n"
        "\t\t\t\t\t1\n\t\t\t\t\t\"\"\n\t\t\t\t\tfalse\n\t\t\t\t\t6.283185\n\t\t\t\t\t0.25\n"
        "\t\t\t\t\ttrue\n\t\t\t\t\ttrue\n" +
        effect +
        "\t\t\t\t\t-1\n\t\t\t\t\t-1\n"
        "\t\t\t\t\"\"\n\t\t\t\t\"\"\n";
    return "application/x-vnd.rv_qurodoc\nversion 31\n"
           "dimensions " +
           std::to_string(width) + " " + std::to_string(height) +
           "\n"
           "frame_range 1 1\n"
           "back_color 255 255 255 255\n"
           "### layers\n"
           "layer_type 1\n{\n\tname \"Box\"\n"
           "\tmesh\n\t[\n\t\tcurve_interpretation 1\n"
           "\t\tpoints 4\n" +
           point + "\t\tcurves 1\n" + curve + "\t\tshapes 1\n" + shape + "\t\tgroups 0\n\t]\n}\n";
}

// A 32-bit image of w x h, every pixel from f(x, y) as a word b << 24 | g << 16 | r << 8 | a.
template <class F>
void Fill(RV_BaseImage& image, int w, int h, F f)
{
    image.Initialize(w, h, 32);
    for (int y = 0; y < h; y++) {
        auto* row = reinterpret_cast<uint32_t*>(image.RowPtr(y));
        for (int x = 0; x < w; x++)
            row[x] = f(x, y);
    }
}

inline uint32_t Word(int r, int g, int b, int a)
{
    return (uint32_t(b) << 24) | (uint32_t(g) << 16) | (uint32_t(r) << 8) | uint32_t(a);
}

struct Pixel {
    int r, g, b, a;
};

inline Pixel At(const RV_image* image, int x, int y)
{
    const uint8_t* p = image->pixels + image->rowBytes * y + 4 * x;
    return Pixel{p[1], p[2], p[3], p[0]};
}

}  // namespace stylestest

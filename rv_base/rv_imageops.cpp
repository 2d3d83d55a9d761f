#include "rv_base/rv_imageops.h"

#include "rv_base/rv_math.h"

#include <mutex>

uint8_t RV_ImageOps::gAlphaMask[256][256];
uint8_t RV_ImageOps::gAlphaBlack[256][256];
std::atomic<bool> RV_ImageOps::gAlphaInit{false};

int32_t RV_ImageOps::gDither16[RV_ImageOps::kNumDither];
std::atomic<bool> RV_ImageOps::gNumDither{false};

namespace {

std::once_flag gAlphaOnce;
std::once_flag gDitherOnce;

// Single precision on purpose: v · (255 / a) in float gives 34 entries one below floor(255 · v / a)
// (for example [7][7] = 254), and those are the values every stored image was composited with.
uint8_t TableByte(float v)
{
    const int i = static_cast<int>(v);  // truncation toward zero; v is never negative here
    return static_cast<uint8_t>(i > 255 ? 255 : i);
}

void BuildAlphaTables()
{
    for (int a = 0; a < 256; ++a) {
        const float mask = static_cast<float>(a) / 255.0f;
        const float black = a == 0 ? 1.0f : 255.0f / static_cast<float>(a);
        for (int v = 0; v < 256; ++v) {
            RV_ImageOps::gAlphaMask[a][v] = TableByte(static_cast<float>(v) * mask);
            RV_ImageOps::gAlphaBlack[a][v] =
                a == 0 ? static_cast<uint8_t>(v) : TableByte(static_cast<float>(v) * black);
        }
    }
    RV_ImageOps::gAlphaInit.store(true, std::memory_order_release);
}

// Start-up build: the tables exist before main() and so before any render thread.
struct AlphaTablesAtStartUp {
    AlphaTablesAtStartUp() { RV_ImageOps::InitAlphaTables(); }
} gAlphaTablesAtStartUp;

}  // namespace

void RV_ImageOps::InitAlphaTables()
{
    std::call_once(gAlphaOnce, BuildAlphaTables);
}

void RVi_NeedDitherTable()
{
    if (RV_ImageOps::gNumDither.load(std::memory_order_acquire))
        return;
    std::call_once(gDitherOnce, [] {
        // A constant table: a local generator with the fixed seed 1 (the lagged-sum sequence the
        // table was first drawn from), so every run and thread gets the same values and no shared
        // generator is read or advanced. Each draw is 0 … 2^31 - 1; its top three bits give 0 … 7.
        RVi_PosixRandom sequence(1);
        for (int i = 0; i < RV_ImageOps::kNumDither; ++i)
            RV_ImageOps::gDither16[i] = static_cast<int32_t>(sequence.Next() >> 28);
        RV_ImageOps::gNumDither.store(true, std::memory_order_release);
    });
}

RV_image* RV_ImageOps::CorrectBuiltin(RV_image* image)
{
    if (image && image->rowBytes == 0)
        image->rowBytes = image->width * image->pixelBytes;
    return image;
}

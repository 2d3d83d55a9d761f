// The scene wrapper's access to the texture handler's image maps: file names by index, the
// current texture's size and name, and its pixels as packed R, G, B rows.
#include "Plugin/KorvuSdk/KvrScene.h"

#include "Base/BPixMap.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QETextureHandler.h"

#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are read as 0xAARRGGBB");

void KvrScene::ReleaseCurrentTexture()
{
    if (mCurrentTexture && mCurrentTexture->mPreviewPixMap)
        mCurrentTexture->mPreviewPixMap->EndReading();
    mCurrentTexture = nullptr;
    mCurrentBucket = nullptr;
}

long KvrScene::MapFile(int index, BKorvuPath* out, bool bump)
{
    ActivateScene();
    if (!out)
        return -1;
    if (index == 1) {
        out->SetPath("NO_MAP");
        return 1;
    }
    const long count = bump ? mBumpMapCount : mTextureMapCount;
    if (index < 1 || index > count + 2)
        return -1;
    QETextureHandler* handler = gTextureHandler;
    QEMapInfo* map = nullptr;
    if (handler)
        map = bump ? handler->GetBumpByIndex(index) : handler->GetTextureByIndex(index);
    if (!map)
        return -3;
    *out = BKorvuPath(map->mPath);
    return 0;
}

long KvrScene::TextureMapFile(int index, BKorvuPath* out)
{
    return MapFile(index, out, false);
}

long KvrScene::BumpMapFile(int index, BKorvuPath* out)
{
    return MapFile(index, out, true);
}

long KvrScene::ImageMapFile(E_MAPTYPE type, long index, BKorvuPath* out)
{
    ActivateScene();
    switch (type) {
        case kMapTexture:
        case kMapTexture2:
        case kMapTexture3:
            return TextureMapFile(static_cast<int>(index), out);
        case kMapBump:
            return BumpMapFile(static_cast<int>(index), out);
    }
    return -1;
}

long KvrScene::SetTextureResolution(int resolution)
{
    ActivateScene();
    if (!gTextureHandler)
        return -1;
    gTextureHandler->SetForceRes(resolution);
    return 0;
}

long KvrScene::ClearTextures()
{
    ActivateScene();
    if (!gTextureHandler)
        return -1;
    gTextureHandler->FreeTextures();
    return 0;
}

long KvrScene::LoadTextures(MEMaterial* material)
{
    ActivateScene();
    if (!gTextureHandler)
        return -1;
    gTextureHandler->LoadMaterialTexture(material, true, false, nullptr);
    return 0;
}

long KvrScene::SetCurrentTextureFile(int index, int& width, int& height)
{
    ActivateScene();
    QETextureHandler* handler = gTextureHandler;
    if (!handler)
        return -1;
    ReleaseCurrentTexture();
    mCurrentTexture = handler->GetTextureByIndex(index);
    if (!mCurrentTexture)
        return -1;
    BPixMap* pixels = mCurrentTexture->mPreviewPixMap;
    mCurrentBucket = pixels ? pixels->BeginReading() : nullptr;
    if (!mCurrentBucket || !mCurrentBucket->valid || mCurrentBucket->depth != 32) {
        mCurrentBucket = nullptr;
        width = 1;
        height = 1;
        return 0;
    }
    width = mCurrentBucket->width;
    height = mCurrentBucket->height;
    return 0;
}

long KvrScene::GetCurrentTextureName(char* out)
{
    if (!mCurrentTexture || !out)
        return -1;
    std::memcpy(out, mCurrentTexture->mName,
                strnlen(mCurrentTexture->mName, sizeof mCurrentTexture->mName - 1));
    out[strnlen(mCurrentTexture->mName, sizeof mCurrentTexture->mName - 1)] = '\0';
    return 0;
}

long KvrScene::GetTextureRGBData(int x, int y, int w, int h, unsigned char* out)
{
    if (!mCurrentTexture)
        return -1;
    ActivateScene();
    // Largest column and row index: a texture without pixels is one white pixel.
    const int64_t lastColumn = mCurrentBucket ? mCurrentBucket->width - 1 : 0;
    const int64_t lastRow = mCurrentBucket ? mCurrentBucket->height - 1 : 0;
    if (!out || x < 0 || y < 0 || w < 0 || h < 0 || int64_t{x} + w - 1 > lastColumn ||
        int64_t{y} + h - 1 > lastRow)
        return -1;
    uint8_t* to = out;
    for (int row = y; row < y + h; ++row) {
        if (!mCurrentBucket) {
            std::memset(to, 255, static_cast<size_t>(w) * 3);
            to += static_cast<size_t>(w) * 3;
            continue;
        }
        const uint32_t* from = reinterpret_cast<const uint32_t*>(mCurrentBucket->RowAddress(row)) + x;
        for (int i = 0; i < w; ++i) {
            const uint32_t argb = from[i];
            *to++ = static_cast<uint8_t>(argb >> 16);
            *to++ = static_cast<uint8_t>(argb >> 8);
            *to++ = static_cast<uint8_t>(argb);
        }
    }
    return 0;
}

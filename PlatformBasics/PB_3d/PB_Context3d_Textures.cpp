// Textures of the render context: the colour texture (with mip maps kept by the shared texture
// manager under the caller's id), the embossed bump map and the environment map (normally the
// light map's lit sphere), the per-normal environment coordinates, and purging by age.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include "PlatformBasics/PB_3d/PB_MipMap.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_TextureManager.h"
#include "PlatformBasics/PB_Core/PB_PixelFX.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// Binds images to the context's scanners on three channels and computes the coordinates with which
// normals look up the environment map. SetTexture sends a bucket to the setter of its channel; the
// colour and bump setters look in the shared texture manager for a mip map under the caller's id,
// build one when none is found, and hand it to the scanners. The manager's records hold the mip
// maps as plain integers, so DeleteTexture unbinds and deletes the object itself before it removes
// the record, and PurgeTextures goes through it. GenerateEnvMap, FreeEnvMap and TransformEnv serve
// the environment channel.
CPB_MipMap* MipOf(CPB_TextureHandle* h)
{
    return h ? reinterpret_cast<CPB_MipMap*>(h->mUserObject) : nullptr;
}

// Depth counts as well as size: a 256 x 256 image that goes from 8 to 32 bits is a new shape, so
// its cached mip map is rebuilt, not refilled.
bool SameShape(const CPB_PixelBucket& a, const CPB_PixelBucket& b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Setting textures

bool CPB_Context3d::SetTexture(CPB_PixelBucket* bucket, unsigned long id, ETextureFlag flags,
                               EChannel channel)
{
    // An id of 0 is replaced by the address of the pixels, so the same image finds its mip map
    // again. DeleteTexture and IsTextureResident make no such replacement and need the derived id.
    if (bucket && id == 0)
        id = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bucket->pixels));
    switch (channel) {
        case kChannelColor:
            return SetColorTexture(bucket, id, flags);
        case kChannelBump:
            return SetBumpTexture(bucket, id, flags);
        case kChannelEnv:
            return SetEnvTexture(bucket);
        default:
            return false;
    }
}

bool CPB_Context3d::SetColorTexture(CPB_PixelBucket* bucket, unsigned long id, ETextureFlag flags)
{
    if (!bucket && !mTexturePtr)
        return true;
    CPB_MipMap* mip = nullptr;
    // Without the managed flag or a manager, mip stays null and the texture is bound with its base
    // image alone.
    if ((flags & kTextureManaged) && bucket && mTextureManager) {
        const unsigned key = unsigned(id);
        mip = MipOf(mTextureManager->Get(key));
        if (mip && !SameShape(mip->mBase, *bucket)) {
            DeleteTexture(id);
            mip = nullptr;
        } else if (mip && (flags & kTextureRecompute)) {
            mip->ComputeMips(bucket);
        }
        if (!mip) {
            mip = new (std::nothrow) CPB_MipMap(bucket);
            // Add returns 0 on success. After a failure no record refers to the mip map, so it is
            // deleted here, and binding goes on without one.
            if (mip && mTextureManager->Add(key, 0, reinterpret_cast<uintptr_t>(mip)) != 0) {
                delete mip;
                mip = nullptr;
            }
        }
    }
    if (bucket && mTexturePtr && bucket->pixels == mTexturePtr->pixels)
        return true;
    if (bucket) {
        // The descriptor is copied, so the caller's bucket object may go away after the call, but
        // the pixels it points to must live as long as the texture is bound.
        mTexture = *bucket;
        mTexturePtr = &mTexture;
    } else {
        mTexture.Clear();
        mTexturePtr = nullptr;
    }
    mMipMap = mip;
    CPB_ScannerGouraud* textured[] = {&mScannerT, &mScannerE, &mScannerTRGB};
    for (CPB_ScannerGouraud* s : textured) {
        s->mMipMap = mip;
        s->SetTexture(mTexturePtr, 0);
    }
    mLineScannerEnv.SetTexture(mTexturePtr, 0);
    mTextureID = id;
    SetTextureMode();
    const int32_t depth = mTexturePtr ? mTexturePtr->depth : -1;
    // Having no texture counts as depth -1, so binding the first texture or clearing the last one
    // also updates the scanners, while a swap between two images of equal depth does not.
    if (depth != mTextureDepth) {
        mTextureDepth = depth;
        UpdateScanners(3);
    }
    return true;
}

// The bump map uses the manager whatever the managed flag says, and without a manager the channel
// is cleared. A mip map found under the id is reused as it stands unless kTextureRecompute is
// given, so changed pixels under an old id need that flag.
bool CPB_Context3d::SetBumpTexture(CPB_PixelBucket* bucket, unsigned long id, ETextureFlag flags)
{
    CPB_MipMap* mip = nullptr;
    if (bucket && mTextureManager) {
        const unsigned key = unsigned(id);
        mip = MipOf(mTextureManager->Get(key));
        if (mip && (flags & kTextureRecompute)) {
            if (!SameShape(mip->mBase, *bucket)) {
                DeleteTexture(id);
                mip = nullptr;
            } else {
                CPB_PixelFX fx;
                fx.BucketBlit(&mip->mBase, nullptr, bucket, nullptr, 1, 0);
                // The order matters: embossing overwrites the heights in place, so fresh heights
                // go into the base and the smaller levels are derived from them before any level
                // is embossed.
                mip->ComputeMips(nullptr);
                EmbossLevels(mip);
            }
        }
        if (!mip) {
            // The heights are blitted into an 8 bit image of the same size, because BumpEmboss
            // skips buckets of any other depth.
            CPB_Offscreen* grey =
                new (std::nothrow) CPB_Offscreen(unsigned(bucket->width), unsigned(bucket->height), 8, 0, 0);
            if (grey && grey->mAllocated) {
                CPB_PixelFX fx;
                fx.BucketBlit(&grey->mBucket, nullptr, bucket, nullptr, 1, 0);
                mip = new (std::nothrow) CPB_MipMap(grey);  // owns the image from here
                if (mip && mTextureManager->Add(key, 0, reinterpret_cast<uintptr_t>(mip)) != 0) {
                    delete mip;
                    mip = nullptr;
                }
                if (mip)
                    EmbossLevels(mip);
            } else {
                delete grey;
            }
        }
    }
    if (mip) {
        // EmbossLevels leaves the smallest level picked, so level 0 must be picked again before
        // mCurrent is handed on.
        mip->PickMip(0);
        mScannerE.mMipMap2 = mip;
        mScannerE.SetTexture(mip->mCurrent, 1);
        mBumpMap = *mip->mCurrent;
    } else {
        mScannerE.mMipMap2 = nullptr;
        mScannerE.mTexture2 = nullptr;
        mBumpMap.Clear();
    }
    if (mBucket.valid)
        mScannerE.UpdateScanner();
    return true;
}

// LevelCount is itself a valid level, hence the <=. Strength halves with each level, 256, 128, 64
// and so on, because neighbouring pixels lie twice as far apart on the base image and the same
// slope gives twice the difference. From level 9 on it is 0, which makes the level flat.
void CPB_Context3d::EmbossLevels(CPB_MipMap* mip)
{
    for (int level = 0; level <= mip->LevelCount(); ++level) {
        mip->PickMip(level);
        BumpEmboss(mip->mCurrent, 256 >> level);
    }
}

// Unlike the colour texture, mEnvMap keeps the caller's pointer, and the next call reads through
// it to compare pixels. The bucket object must therefore stay alive until another one or null is
// set.
bool CPB_Context3d::SetEnvTexture(CPB_PixelBucket* bucket)
{
    if (bucket && mEnvMap && bucket->pixels == mEnvMap->pixels)
        return true;
    mEnvMap = bucket;
    mLineScannerEnv.SetTexture(bucket, 2);
    if (bucket)
        mScannerE.mEnvBucket = *bucket;
    else
        mScannerE.mEnvBucket.Clear();
    mScannerE.mEnvShift = bucket && bucket->width >= 2 ? int32_t(LameCountBits(unsigned(bucket->width))) : 0;
    UpdateScanners(3);
    return true;
}

bool CPB_Context3d::SetTexture(unsigned long, ETextureFlag, EChannel)
{
    return false;
}

bool CPB_Context3d::IsTextureResident(unsigned long id) const
{
    return mTextureManager && mTextureManager->Exists(unsigned(id));
}

// Returns false only when there is no manager; an id without a mip map still counts as success.
bool CPB_Context3d::DeleteTexture(unsigned long id)
{
    if (!mTextureManager)
        return false;
    CPB_MipMap* mip = MipOf(mTextureManager->Get(unsigned(id)));
    if (mip) {
        // Nothing may keep drawing from a mip map that is gone.
        if (mMipMap == mip) {
            // Only the mip map is unbound. mTexturePtr stays, since it describes the caller's
            // image and not the mip map's memory.
            mMipMap = nullptr;
            mScannerT.mMipMap = mScannerE.mMipMap = mScannerTRGB.mMipMap = nullptr;
        }
        if (mScannerE.mMipMap2 == mip) {
            mScannerE.mMipMap2 = nullptr;
            mScannerE.mTexture2 = nullptr;
            mBumpMap.Clear();
        }
        delete mip;
    }
    mTextureManager->Delete(unsigned(id));
    return true;
}

bool CPB_Context3d::DeleteAllTextures()
{
    PurgeTextures(0);
    return true;
}

// A record goes when its age is greater than frames, not equal to it: at frame 10 with frames 3, a
// stamp of 7 stays and a stamp of 6 goes.
unsigned int CPB_Context3d::PurgeTextures(unsigned int frames)
{
    if (!mTextureManager)
        return 0;
    unsigned deleted = 0;
    CPB_Array<CPB_TextureHandle>& records = mTextureManager->mHandles;
    for (int i = 0; i < records.Count();) {
        if (mFrameCount - records[i].mStamp > frames) {
            const int before = records.Count();
            // When the record is removed, another one takes index i, so i is not advanced and that
            // record is tested next.
            DeleteTexture(records[i].mID);
            ++deleted;
            if (records.Count() == before)
                ++i;  // a record that stays (shared use) is not visited again
        } else {
            ++i;
        }
    }
    return deleted;
}

// The old manager is released before the new one is counted. Passing null only detaches.
bool CPB_Context3d::AttachTextureManager(CPB_TextureManager* manager)
{
    DetachTextureManager();
    mTextureManager = manager;
    if (manager)
        ++manager->mOwnerCount;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Bump emboss

void CPB_Context3d::BumpEmboss(CPB_PixelBucket* bucket, int strength)
{
    // Turns heights into packed slopes in place: the high nibble holds the vertical difference,
    // the low nibble the horizontal one, and 7 means flat. Row y of the result describes row h - 1
    // - y of the heights. The flipped copy is needed because the loop overwrites heights that
    // later pixels still read.
    if (!bucket || !bucket->valid || bucket->depth != 8 || bucket->width <= 0 || bucket->height <= 0)
        return;
    const int32_t w = bucket->width, h = bucket->height;
    // F is the image flipped vertically: row i of F is row h - 1 - i of the bucket.
    std::vector<uint8_t> f(size_t(w) * h);
    for (int32_t i = 0; i < h; ++i) {
        const uint8_t* src = bucket->row0 + int64_t(h - 1 - i) * bucket->rowStride;
        std::copy(src, src + w, f.begin() + int64_t(i) * w);
    }
    // Shifts d down by 8, adds 7 and clamps to 0..15. With strength 256, heights 120 above and 100
    // here give 20 >> 2 = 5, then 1280, then 5 + 7 = 12; with an equal left neighbour the byte is
    // 0xC7.
    auto nibble = [](int32_t d) -> uint32_t {
        return d < -1536 ? 0u : d >= 2048 ? 15u : uint32_t((d >> 8) + 7);
    };
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bucket->row0 + int64_t(y) * bucket->rowStride;
        for (int32_t x = 0; x < w; ++x) {
            // The first row and column have no neighbour to compare with, so they are written as
            // flat.
            if (y == 0 || x == 0) {
                row[x] = 0x77;
                continue;
            }
            const int32_t c = f[size_t(y) * w + x], a = f[size_t(y - 1) * w + x],
                          l = f[size_t(y) * w + x - 1];
            const int32_t dv = ((a - c) >> 2) * strength, dh = ((l - c) >> 2) * strength;
            row[x] = uint8_t(nibble(dv) << 4 | nibble(dh));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Environment map and coordinates

bool CPB_Context3d::GenerateEnvMap()
{
    // An image object whose pixels could not be allocated is dropped, so that each call tries the
    // allocation again.
    if (mEnvOffscreen && !mEnvOffscreen->mAllocated) {
        delete mEnvOffscreen;
        mEnvOffscreen = nullptr;
    }
    if (!mEnvOffscreen) {
        mEnvOffscreen = new (std::nothrow) CPB_Offscreen(256, 256, 32, 0, 0);
        if (!mEnvOffscreen) {
            SetTexture(nullptr, 0, ETextureFlag(0), kChannelEnv);
            return false;
        }
    }
    if (!mEnvOffscreen->mAllocated) {
        delete mEnvOffscreen;
        mEnvOffscreen = nullptr;
        SetTexture(nullptr, 0, ETextureFlag(0), kChannelEnv);
        return false;
    }
    CPB_PixelBucket* b = &mEnvOffscreen->mBucket;
    mLightMap.SetSize(b->width + 2);
    mLightMap.DrawTrackBall(b, b->width / 2, b->height / 2);
    // A repeated call redraws the same pixels. If they are still bound, SetEnvTexture returns
    // early, and the scanners see the new sphere through the pointers they hold.
    return SetTexture(b, 0, ETextureFlag(0), kChannelEnv);
}

void CPB_Context3d::FreeEnvMap()
{
    // The image must be unbound before it is deleted, since mEnvMap points into it. A map that the
    // caller bound through SetTexture is left alone.
    if (mEnvOffscreen && mEnvMap == &mEnvOffscreen->mBucket)
        SetTexture(nullptr, 0, ETextureFlag(0), kChannelEnv);
    delete mEnvOffscreen;
    mEnvOffscreen = nullptr;
}

unsigned char CPB_Context3d::HasEnvMap()
{
    // Tells whether the context has its own generated image, not whether a caller's map is bound.
    return mEnvOffscreen != nullptr;
}

CPB_PixelBucket* CPB_Context3d::GetEnvMap()
{
    return mEnvOffscreen ? &mEnvOffscreen->mBucket : nullptr;
}

// Scales each column of the 3 x 3 part to length 1 and leaves the translation in entries 9 to 11
// alone. A column of zero length is skipped.
void CPB_Context3d::PB_NormalizeMatrix(CPB_Matrix3d& m)
{
    for (int c = 0; c < 3; ++c) {
        const float l2 = m.m[c] * m.m[c] + m.m[3 + c] * m.m[3 + c] + m.m[6 + c] * m.m[6 + c];
        if (!(l2 > 0.0f))
            continue;
        const float k = PB_RSqrt(l2);
        m.m[c] *= k;
        m.m[3 + c] *= k;
        m.m[6 + c] *= k;
    }
}

bool CPB_Context3d::TransformEnv(CPB_Matrix3d* matrix)
{
    if (!matrix || !SetArraySpace(mVertexCount, mNormalCount, mColorCount, mTextureCount))
        return false;
    if (mEnvLightStrength != 0.0f) {
        // The decoders make the coordinates from the eye's position.
        ComputeOrigin();
        // ComputeOrigin must run first: scaling the columns but not the translation would move the
        // solved eye position.
        PB_NormalizeMatrix(mObjectToEye);
        return true;
    }
    const float* m = matrix->m;
    float len[3];
    for (int r = 0; r < 3; ++r)
        len[r] = std::sqrt(m[3 * r] * m[3 * r] + m[3 * r + 1] * m[3 * r + 1] + m[3 * r + 2] * m[3 * r + 2]);
    // With rows of equal length, one division per row removes the scale, and unit normals stay
    // unit length. Otherwise each transformed normal is normalised by itself in the loop.
    const bool uniform = std::fabs(len[1] - len[0]) <= 0.001f && std::fabs(len[2] - len[0]) <= 0.001f;
    float r[9];
    for (int i = 0; i < 9; ++i)
        r[i] = uniform && len[i / 3] != 0.0f ? m[i] / len[i / 3] : m[i];
    const float* src = reinterpret_cast<const float*>(mNormals);
    const uint32_t limit = mCache->mY2 ? uint32_t(mCache->mY2->Count()) : 0;
    for (uint32_t i = 0; i < mNormalCount && src && i < limit; ++i, src += mNormalStride) {
        const float nx = src[0], ny = src[1], nz = src[2];
        // Column j of the 3 x 3 part: (r[j], r[3 + j], r[6 + j]).
        const float e = nx * r[0] + ny * r[3] + nz * r[6];
        const float f = nx * r[1] + ny * r[4] + nz * r[7];
        if (uniform) {
            // Maps -1..1 to 0..1 with the second axis flipped. Under the identity matrix, normal
            // (0, 0, 1) gives (0.5, 0.5) and (0, 1, 0) gives (0.5, 0).
            mEnvCoords[i] = {0.5f + 0.5f * e, 0.5f - 0.5f * f};
        } else {
            const float g = nx * r[2] + ny * r[5] + nz * r[8];
            const float len2 = e * e + f * f + g * g;
            // A normal that transforms to zero length lands on the centre of the map, (0.5, 0.5).
            const float k = len2 > 0.0f ? 0.5f * PB_RSqrt(len2) : 0.0f;
            mEnvCoords[i] = {0.5f + e * k, 0.5f - f * k};
        }
    }
    UpdateDecoders(CPB_Point3d{}, 2);
    return true;
}

bool CPB_Context3d::TransformEnv(float* m)
{
    if (!m)
        return false;
    // Affine: the rows' first three entries; projective: entries 0, 1 and 3, as for vertices.
    const bool projective = m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f;
    const int c2 = projective ? 3 : 2;
    CPB_Matrix3d a{};
    for (int r = 0; r < 4; ++r) {
        a.m[3 * r] = m[4 * r];
        a.m[3 * r + 1] = m[4 * r + 1];
        a.m[3 * r + 2] = m[4 * r + c2];
    }
    return TransformEnv(&a);
}

// QEMapInfo: one texture or bump map image of the materials: its file name and path, how the path
// was resolved against the content folders, its gamma, the reduced preview image of the display
// and the mip-mapped cache file of the renderer's large textures. Owns the preview pixmap; the
// texture handler owns the records. Also the identifier maker of the same unit.
#pragma once

#include "Base/BPath.h"
#include "Base/BString.h"

#include <cstdint>
#include <memory>
#include <string>

class BPixMap;
class QFIMipMap;
struct QR_pixMap;

class QEMapInfo {
public:
    enum ResolveState { kUnresolved = 0, kMissing = 1, kFound = 2, kNotAtPath = 3 };

    QEMapInfo();
    virtual ~QEMapInfo();
    QEMapInfo(const QEMapInfo&) = delete;
    QEMapInfo& operator=(const QEMapInfo&) = delete;

    // Sets the map up for path under root (the current content folder when null); the no-map
    // marker text gives an empty path and spec valid false. The resolve state stays.
    void Init(int resolution, const char* path, const char* root);
    // The path text as handed over; gamma 1.0 for ".exr"/".hdr" (any case), 2.2 otherwise.
    void SetOrigPathStr(const char* path);
    bool IsLinearFile() const;
    bool SpecValid() const { return mSpecValid && mResolveState != kMissing; }
    // Whether the file is there: found earlier, at its path, or (unless noSearch) by the image
    // search, then made relative to the content root it lies under.
    bool ResolvePath(bool noSearch, bool* foundBySearch);
    // KorvuFullPathIsRuntimeRelative (QEUniverse) on the same arguments.
    static bool FullPathIsRuntimeRelative(const BString& fullPath, BString* root);
    // The path as scene files store it: full (smForceFullPaths; a content-root name in the colon
    // form and a file found nowhere as given),
    // the text as given when never resolved or missing, the colon form relative to its root, else
    // the full path.
    BString FilePathForWrite();
    void SetRes(int width, int height);
    // Shrinks the preview to maxSize a side (4,096 when maxSize <= 0), to powers of two when
    // asked: 0 done, -1 no memory, -2 no preview.
    int CompDownTexMap(int maxSize, bool powerOfTwo);
    // Readies the map for the renderer: the image's pixels copied into the renderer pixmap (a
    // summed-area table for the production renderer at resolutions other than 256); 0 loaded or
    // nothing to do, -1 failure (the map's spec turns invalid).
    int LoadTexture(int resolution, bool previewA, bool previewDisplay, bool previewB, bool forceReload);
    // The map's mip-mapped cache file, "<file name>.exr" in "KorvuTextureCache" of the engine's
    // temporary folder, opened when its stored gamma matches, else (or when stale or forced)
    // rebuilt from the image; null on failure, and an interrupted build leaves no file.
    std::unique_ptr<QFIMipMap> CachedMipMap(float gamma, bool zip, bool forceReload);
    // The cache file's path (the folder is made when missing).
    BString TextureCachePath() const;
    // Releases the preview and the renderer texture.
    void FreeTexture();
    // Whether a map loaded at this resolution becomes a summed-area table: for the production
    // renderer away from 256, when the current scene's render settings use such tables.
    static bool WantsSummedAreaTable(int resolution);

    static bool smForceFullPaths;

    char mName[256];  // file name with its extension
    BPath mPath;
    int32_t mSpecValid;                    // false: no file named, or it failed to load
    BPixMap* mPreviewPixMap;               // owns; null when not loaded
    QR_pixMap* mRendererPixMap = nullptr;  // owns (record and pixels); null when not loaded
    float mMaxU, mMaxV;                    // width - 1, height - 1 of the loaded image
    int32_t mNeeded;
    int32_t mRendererTextureIndex;  // -1 when none; the renderer's texture comes with the render bridge
    int32_t mBumpMap;
    int32_t mResolution;
    uint32_t mHandlerFlags;
    int32_t mResolveState;
    BString mPathText;
    float mGamma;
    bool mUseSceneGamma;
};

// Frees the renderer pixmap kept by the map record.
void ClearQuenfelPixMap(QEMapInfo* map);

// A new identifier: 36 characters, upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12.
BString MakeUuidString();

// The "KorvuTextureCache" folder of the engine's temporary folder, made when missing.
BString QETextureCacheFolder();
// The mip-mapped cache file of an image: opened when it is newer than the image (by whole seconds)
// and was made with the gamma (within 0.0001), else rebuilt from the image; null when the image
// cannot be read or the file not written, which then leaves no file. *why (when given) says why
// the file could not be written; it stays as it was for an image the image library could not read,
// which that library reports itself.
std::unique_ptr<QFIMipMap> QECachedMipMap(const char* image, const char* cache, float gamma, bool zip,
                                          bool forceReload, std::string* why = nullptr);

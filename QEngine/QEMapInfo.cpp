/*
 * Finds, loads and releases the image behind one material map. Init records the path, ResolvePath
 * settles where the file is and remembers the answer in mResolveState, and LoadTexture turns the
 * file into the renderer pixmap. That pixmap holds either a mip-mapped cache file, opened or
 * rebuilt by QECachedMipMap, or the image's pixels, possibly converted to a summed-area table.
 * LoadTexture depends on shared state: the current scene's render options, gHidLineResolver,
 * gCustomRendered and gMemAllocFailed. A failed load clears mSpecValid, which blocks further
 * attempts until Init sets it again.
 */
#include "QEngine/QEMapInfo.h"

#include "Base/BError.h"
#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "Base/BMemory.h"
#include "Base/BPixMap.h"
#include "PlatformBasics/PB_Core/PB_PixelFX.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "QFImage/QFIMipMap.h"
#include "QFImage/QFImage.h"
#include "QFImage/QFImageWorld.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "rv_base/rv_lazylibrary.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <uuid/uuid.h>

// Read by FilePathForWrite, where it applies to every map at once.
bool QEMapInfo::smForceFullPaths = false;

namespace {

// libuuid, loaded when the first map gets its identifier.
// One entry to a line; clang-format would run them together.
// clang-format off
#define QE_UUID_FUNCTIONS(X) \
    X(uuid_generate)         \
    X(uuid_unparse_upper)
// clang-format on
RV_LAZY_LIBRARY(UuidLibrary, Uuid, QE_UUID_FUNCTIONS, "libuuid", VELMORA_UUID_SONAME)

const int kMessageTable = 1031;
// Also shown when memory runs out during a load.
const int kMessageCannotLoad = 6;
// For a file that opens but reports no size, or a width or height of zero.
const int kMessageBadImage = 68;

bool EndsLinear(const BString& text)
{
    // Compares the last three characters without asking for a dot: "sky.Exr" gives "EXR" and
    // counts as linear, a text shorter than three does not.
    const size_t n = text.Length();
    if (n < 3)
        return false;
    char tail[4] = {0, 0, 0, 0};
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be.
    for (int i = 0; i < 3; ++i)
        tail[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text.c_str()[n - 3 + i])));
    return std::strcmp(tail, "EXR") == 0 || std::strcmp(tail, "HDR") == 0;
}

// The no-map marker text of the string tables (read into the global names at start).
const char* NoMapMarker()
{
    return gStrArray[58];
}

int LargestPowerOfTwoNotAbove(int n)
{
    // For 1000 the loop stops at 512, since 512 > 500. Comparing with n / 2 keeps the doubling
    // from overflowing, and n below 2 gives 1.
    int p = 1;
    while (p <= n / 2)
        p *= 2;
    return p;
}

// The file's modification time in whole seconds; false when it cannot be examined.
bool ModifiedSeconds(const char* path, time_t* out)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0)
        return false;
    *out = st.st_mtime;
    return true;
}

}  // namespace

QEMapInfo::QEMapInfo()
    : mName{},
      mSpecValid(0),
      mPreviewPixMap(nullptr),
      mMaxU(0.0f),
      mMaxV(0.0f),
      mNeeded(0),
      mRendererTextureIndex(-1),
      mBumpMap(0),
      mResolution(0),
      mHandlerFlags(0),
      mResolveState(kUnresolved),
      mGamma(1.0f),
      mUseSceneGamma(true)
{}

QEMapInfo::~QEMapInfo()
{
    FreeTexture();
}

void QEMapInfo::Init(int resolution, const char* path, const char* root)
{
    mRendererTextureIndex = -1;
    mResolution = resolution;
    mNeeded = 1;
    mHandlerFlags = 0;
    const BString rootText = root != nullptr ? BString(root) : KorvuContentCurrentPath();
    const char* text = path != nullptr ? path : "";
    // A marker without text is ignored, or it would match an empty path.
    if (std::strcmp(text, NoMapMarker()) == 0 && NoMapMarker()[0] != '\0') {
        mPath = BKorvuPath("");
        mSpecValid = 0;
    } else {
        mPath = BPath(text, BPath::kAutoPath, rootText.c_str());
        mSpecValid = 1;
    }
    mBumpMap = 0;
    delete mPreviewPixMap;
    mPreviewPixMap = nullptr;
    BString name;
    mPath.GetFileName(&name, true);
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand;
    // longer names are cut to 255 bytes.
    std::strncpy(mName, name.c_str(), sizeof mName - 1);
    mName[sizeof mName - 1] = '\0';
    // Keeps the text as given, the marker included, because FilePathForWrite may have to return it
    // unchanged; it also sets mGamma.
    SetOrigPathStr(text);
}

void QEMapInfo::SetOrigPathStr(const char* path)
{
    mPathText = BString(path != nullptr ? path : "");
    mGamma = EndsLinear(mPathText) ? 1.0f : 2.2f;
}

bool QEMapInfo::IsLinearFile() const
{
    return EndsLinear(mPathText);
}

// Missing and found are final answers, returned without touching the disk again. Not-at-path is
// provisional: it comes from a call that was not allowed to search, and a later call tests the
// path again and may then search.
bool QEMapInfo::ResolvePath(bool noSearch, bool* foundBySearch)
{
    if (foundBySearch != nullptr)
        *foundBySearch = false;
    if (mResolveState == kMissing)
        return false;
    if (mResolveState == kFound)
        return true;
    if (mPath.FileExists()) {
        mResolveState = kFound;
        return true;
    }
    if (noSearch) {
        mResolveState = kNotAtPath;
        return false;
    }
    // The search starts from the current path and overwrites this copy with the place it found;
    // mPath changes only on success.
    BString found = mPath.GetPath();
    if (!BFileSearch::FindFile(found, kFileTypeImage, true, true, false)) {
        mResolveState = kMissing;
        return false;
    }
    if (foundBySearch != nullptr)
        *foundBySearch = true;
    mPath = BPath(found.c_str(), BPath::kPosixPath);
    BString root;
    // A file under a content root is stored relative to it, so that FilePathForWrite can give the
    // short colon form.
    if (KorvuFullPathIsRuntimeRelative(found, &root)) {
        mPath.SetRootPath(root.c_str());
        mPath.MakeRelative();
    }
    mResolveState = kFound;
    return true;
}

bool QEMapInfo::FullPathIsRuntimeRelative(const BString& fullPath, BString* root)
{
    return KorvuFullPathIsRuntimeRelative(fullPath, root);
}

BString QEMapInfo::FilePathForWrite()
{
    // A file found nowhere keeps the name it was given: a full path made up for it would name a
    // file that never was. A content-root name (the colon form) resolves on every install and is
    // kept too.
    if (smForceFullPaths) {
        // "Runtime:maps:wood.jpg" counts as a content-root name: it has a colon and no leading
        // slash. For other names ResolvePath may search and change mPath before the full path is
        // taken.
        const std::string given = mPathText.c_str();
        const bool contentRoot = !given.empty() && given[0] != '/' && given.find(':') != std::string::npos;
        return !contentRoot && ResolvePath(false, nullptr) ? mPath.GetFullPath() : mPathText;
    }
    if (mResolveState == kUnresolved || mResolveState == kMissing)
        return mPathText;
    // MakeRelative works on a copy, so writing a scene does not alter the map's own path.
    BPath relative(mPath);
    if (relative.IsRelative() || relative.MakeRelative())
        return relative.GetMacPath();
    return mPath.GetFullPath();
}

void QEMapInfo::SetRes(int width, int height)
{
    // Highest pixel index rather than size: a width of 1024 gives 1023.
    mMaxU = static_cast<float>(width - 1);
    mMaxV = static_cast<float>(height - 1);
}

int QEMapInfo::CompDownTexMap(int maxSize, bool powerOfTwo)
{
    if (mPreviewPixMap == nullptr || !mPreviewPixMap->Valid())
        return -2;
    CPB_Rect bounds;
    mPreviewPixMap->GetBounds(&bounds);
    const int limit = maxSize <= 0 ? 4096 : maxSize;
    int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    // Each side is capped on its own, so proportions can change: 6000 x 3000 under a limit of 4096
    // becomes 4096 x 3000, and 4096 x 2048 with powers of two.
    width = width < limit ? width : limit;
    height = height < limit ? height : limit;
    if (powerOfTwo) {
        width = LargestPowerOfTwoNotAbove(width);
        height = LargestPowerOfTwoNotAbove(height);
    }
    // Our pixel maps are always 32 bits a pixel; there is no 16-bit fallback to try.
    std::unique_ptr<BPixMap> smaller(new (std::nothrow) BPixMap());
    // The old preview is replaced only after the new one is filled, so a return of -1 leaves it as
    // it was.
    if (!smaller || smaller->IPixMap(static_cast<short>(width), static_cast<short>(height), false, 32) != 0 ||
        !smaller->Valid())
        return -1;
    CPB_Rect to;
    smaller->GetBounds(&to);
    CPB_PixelBucket* source = mPreviewPixMap->BeginReading();
    CPB_PixelBucket* destination = smaller->BeginReading();
    CPB_PixelFX effects;
    effects.BucketBlit(destination, &to, source, &bounds, 1, 0);
    smaller->EndReading();
    mPreviewPixMap->EndReading();
    delete mPreviewPixMap;
    mPreviewPixMap = smaller.release();
    return 0;
}

int QEMapInfo::LoadTexture(int resolution, bool previewA, bool, bool previewB, bool forceReload)
{
    // Once an allocation has failed anywhere that sets this flag, no map is loaded while it stays
    // set.
    if (gMemAllocFailed)
        return -1;
    if (gCustomRendered && !mNeeded)
        return 0;
    // A change of resolution always reloads, because the choice between cache, plain pixels and
    // summed-area table depends on it.
    if (resolution != mResolution) {
        mResolution = resolution;
        forceReload = true;
    }
    QEQuenfelInterface* bridge =
        QEScene::msCurrentScene != nullptr ? QEScene::msCurrentScene->mQuenfelInterface : nullptr;
    const QEQuenfelOptions* options = bridge != nullptr ? bridge->QuenfelOptionsPtr() : nullptr;
    const bool summedWish = options != nullptr && options->EffectiveValues().useSumAreaTables;
    // A map moved away from its path is searched for only when a renderer is to use it: never
    // for a preview.
    const bool searchAllowed =
        !previewA && !previewB &&
        ((gCustomRendered && bridge != nullptr && gHidLineResolver.productionRenderer) ||
         gHidLineResolver.rendererTextures);
    // Decides whether the pixmap already held suits the present renderer. A plain pixmap is
    // dropped when a summed-area table is now wanted, and a table is dropped when plain pixels
    // are.
    if (mRendererPixMap != nullptr && !forceReload) {
        const bool noSwitches =
            gCustomRendered && !gHidLineResolver.rayRenderer && !gHidLineResolver.mUseTexture;
        const bool summed = (mRendererPixMap->flags & QR_PIXMAP_SUMMED_AREA) != 0;
        const bool wantSummed = (!gCustomRendered || gHidLineResolver.rayRenderer) && options != nullptr &&
                                summedWish && resolution != 256;
        const bool mipMapped = (mRendererPixMap->flags & QR_PIXMAP_MIPMAP) != 0;
        // A mip-mapped cache is never a summed-area table: it fits as it is.
        const bool fits = mipMapped || (wantSummed ? summed : !summed);
        forceReload = noSwitches || previewB || !fits;
    }
    // Both the preview and the renderer pixmap go, so the early returns below cannot answer with
    // old data.
    if (forceReload || previewB) {
        delete mPreviewPixMap;
        mPreviewPixMap = nullptr;
        mRendererTextureIndex = -1;
        ClearQuenfelPixMap(this);
    }
    if (mPreviewPixMap != nullptr)
        return 0;
    if (mResolveState == kMissing || !mSpecValid)
        return -1;
    if (mRendererPixMap != nullptr)
        return 0;
    // No message is shown here and mSpecValid stays set. A file not at its path during a preview
    // can therefore still be searched for by a later render.
    if (!ResolvePath(!searchAllowed, nullptr))
        return -1;

    // Clearing mSpecValid makes later calls return -1 before they reach the file, so the same
    // message is not shown again for each attempt.
    auto fail = [this](int message) {
        delete mPreviewPixMap;
        mPreviewPixMap = nullptr;
        mSpecValid = 0;
        BError::Show(BError::kError, 128, kMessageTable, message);
        return -1;
    };
    std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(mPath.GetFullPath().c_str()));
    if (!source)
        return fail(kMessageCannotLoad);
    uint32_t width = 0, height = 0, bits = 0;
    if (source->ImageSize(0, width, height, bits) != 0 || width == 0 || height == 0)
        return fail(kMessageBadImage);
    // The tiled mip-mapped cache: large, non-bump maps of a ray render that asks for it. Not for
    // render jobs, whose renderer reads the maps itself.
    const bool cacheWanted = mBumpMap == 0 && searchAllowed && gCustomRendered && options != nullptr &&
                             resolution > 256 && options->useTextureCache && bridge->XMLFolder() == nullptr;
    QR_pixMap* made = nullptr;
    if (cacheWanted) {
        // The gamma goes into the cache file. With scene gamma 2.2 an ordinary image gets 1 / 2.2,
        // about 0.4545, while EXR and HDR files keep 1.0; without scene gamma the map's own mGamma
        // is inverted.
        float gamma = 1.0f;
        if (options->useGamma) {
            BString extension;
            mPath.GetExtension(&extension);
            const bool linear =
                strcasecmp(extension.c_str(), "exr") == 0 || strcasecmp(extension.c_str(), "hdr") == 0;
            gamma = mUseSceneGamma ? (linear ? 1.0f : 1.0f / options->gamma) : 1.0f / mGamma;
        }
        std::unique_ptr<QFIMipMap> mip =
            QECachedMipMap(mPath.GetFullPath().c_str(), TextureCachePath().c_str(), gamma,
                           options->zipTextureCache, forceReload);
        if (mip == nullptr)
            return fail(kMessageCannotLoad);
        made = static_cast<QR_pixMap*>(QR_platform_calloc(nullptr, 1, sizeof(QR_pixMap)));
        if (made == nullptr) {
            MEM_Alert(1);
            gMemAllocFailed = 1;
            return fail(kMessageCannotLoad);
        }
        std::memcpy(made->worldToLocal, QR_IdentityMatrix, sizeof made->worldToLocal);
        std::memcpy(made->localToParam, QR_IdentityMatrix, sizeof made->localToParam);
        // LoadTexture looks for this flag on later calls and then keeps the pixmap whatever the
        // summed-area setting is.
        made->flags = QR_PIXMAP_MIPMAP;
        made->sourceGamma = gamma;
        width = mip->Width();
        height = mip->Height();
        made->bounds.xmax = static_cast<float>(width);
        made->bounds.ymax = static_cast<float>(height);
        // The record takes over the mip map here; from now on ClearQuenfelPixMap is the way to
        // release both.
        made->pixelData = mip.release();
        SetRes(static_cast<int>(width), static_cast<int>(height));
        mRendererPixMap = made;
        return 0;
    }
    std::unique_ptr<QFImage> image(source->Image(0));
    if (!image)
        return fail(kMessageCannotLoad);
    made = QR_pixMap_createFromImage(nullptr, image.get(), width, height);
    if (made == nullptr) {
        MEM_Alert(1);
        gMemAllocFailed = 1;
        return fail(kMessageCannotLoad);
    }
    std::memcpy(made->worldToLocal, QR_IdentityMatrix, sizeof made->worldToLocal);
    std::memcpy(made->localToParam, QR_IdentityMatrix, sizeof made->localToParam);
    // The pixels have been copied, so the decoded image is freed before the table conversion asks
    // for more memory.
    image.reset();
    SetRes(static_cast<int>(width), static_cast<int>(height));
    mRendererPixMap = made;
    if (WantsSummedAreaTable(resolution) && QR_pixMap_convertToSummedAreaTable(nullptr, made) != 0)
        ClearQuenfelPixMap(this);
    return 0;
}

bool QEMapInfo::WantsSummedAreaTable(int resolution)
{
    // The production renderer samples large maps through summed-area tables.
    const QEQuenfelOptions* options =
        QEScene::msCurrentScene != nullptr && QEScene::msCurrentScene->mQuenfelInterface
            ? QEScene::msCurrentScene->mQuenfelInterface->QuenfelOptionsPtr()
            : nullptr;
    // Without a scene or options the tables count as wanted; the ray renderer and the resolution
    // still have their say.
    const bool summedArea = options == nullptr || options->EffectiveValues().useSumAreaTables;
    return gHidLineResolver.rayRenderer != 0 && resolution != 256 && summedArea;
}

BString QEMapInfo::TextureCachePath() const
{
    BPath folder(QETextureCacheFolder().c_str());
    // The extension is kept in front of the new one, so "wood.jpg" and "wood.png" get separate
    // files, "wood.jpg.exr" and "wood.png.exr".
    BString name(mName);
    name += ".exr";
    folder.AppendPath(name.c_str());
    return folder.GetFullPath();
}

std::unique_ptr<QFIMipMap> QEMapInfo::CachedMipMap(float gamma, bool zip, bool forceReload)
{
    const BString cache = TextureCachePath();
    return QECachedMipMap(mPath.GetFullPath().c_str(), cache.c_str(), gamma, zip, forceReload);
}

BString QETextureCacheFolder()
{
    BPath folder = QEUniverse::KorvuTempPath();
    folder.AppendPath("KorvuTextureCache");
    if (!folder.DirExists())
        folder.CreateDir(0777);
    return folder.GetFullPath();
}

std::unique_ptr<QFIMipMap> QECachedMipMap(const char* image, const char* cache, float gamma, bool zip,
                                          bool forceReload, std::string* why)
{
    if (image == nullptr || cache == nullptr)
        return nullptr;
    // With the image at second 100, a cache of second 100 is rebuilt and one of second 101 is
    // opened. A cache that does not exist counts as stale too.
    time_t imageTime = 0, cacheTime = 0;
    // A cache of the image's own second may predate a change made in that second: rebuilt.
    const bool stale = forceReload || !ModifiedSeconds(image, &imageTime) ||
                       !ModifiedSeconds(cache, &cacheTime) || imageTime >= cacheTime;
    if (!stale) {
        try {
            std::unique_ptr<QFIMipMap> kept(new QFIMipMap(cache));
            // A cache holds pixels made for one gamma: one built with 0.4545 is refused when 1.0
            // is asked for, while a rounding difference of 0.00005 passes.
            const float difference = kept->Gamma() - gamma;
            if (difference < 1e-4f && difference > -1e-4f)
                return kept;
        } catch (const std::exception&) {
            // The image library's refusal of a damaged or foreign cache: rebuilt below.
        }
    }
    std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(image));
    QFImage* picture = source ? source->Image(0) : nullptr;
    if (picture == nullptr)
        return nullptr;  // the image library has said why
    try {
        // The picture is passed by address, so the delete that follows acts on whatever pointer
        // the conversion left there.
        std::unique_ptr<QFIMipMap> made(QFIMipMap::ConvertFromQFImage(&picture, cache, zip, gamma));
        delete picture;
        if (made == nullptr) {
            std::remove(cache);
            if (why != nullptr)
                *why = "no memory for the cache";
        }
        return made;
    } catch (const std::exception& error) {
        // The image library throws when the file cannot be written (or memory runs out).
        delete picture;
        // A half-written file would be newer than the image and look current to the next call, so
        // it is removed.
        std::remove(cache);
        if (why != nullptr)
            *why = std::string("the cache cannot be written: ") + error.what();
        return nullptr;
    }
}

void QEMapInfo::FreeTexture()
{
    // The resolve state and mSpecValid are left alone, so the map can be loaded again without
    // another Init.
    if (mPreviewPixMap != nullptr) {
        mPreviewPixMap->EndReading();
        delete mPreviewPixMap;
        mPreviewPixMap = nullptr;
    }
    mRendererTextureIndex = -1;
    ClearQuenfelPixMap(this);
}

void ClearQuenfelPixMap(QEMapInfo* map)
{
    if (map == nullptr || map->mRendererPixMap == nullptr)
        return;
    // Two steps: first what the record holds, then the record itself. Setting the pointer to null
    // makes a repeated call do nothing, as when the destructor follows FreeTexture.
    QR_pixMap_destroyPixMap(map->mRendererPixMap);
    QR_platform_free(nullptr, map->mRendererPixMap);
    map->mRendererPixMap = nullptr;
}

BString MakeUuidString()
{
    uuid_t id;
    Uuid().uuid_generate(id);
    // The text needs 37 bytes, 36 characters and the terminator.
    char text[100];
    Uuid().uuid_unparse_upper(id, text);
    return BString(text);
}

/*
 * Keeps the scene's image maps in a list of entries that materials refer to by 1-based index, with
 * 0 for no reference and entry 1 standing for "no map". Loading walks actors and figures, filters
 * them by visibility and display style, and hands their material chains to the handler, which
 * loads each map through its entry. While tallying is on, the same requests only record image
 * sizes, and LoadTalliedTextures later loads the records from the largest down. Marking is a
 * separate walk that sets the mNeeded flag, which decides what a render counts and what gets
 * freed, so it has to run before either. The walkers also read the globals DoTexture and DoBump,
 * and the forced resolution is shared by loads and tallies.
 */
#include "QEngine/QETextureHandler.h"

#include "Base/BError.h"
#include "Base/BMemory.h"
#include "Base/BMemoryLog.h"
#include "Base/BPath.h"
#include "Base/BPixMap.h"
#include "Base/BString.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureInfoBlock.h"
#include "QEngine/QEUniverse.h"
#include "QFImage/QFImageWorld.h"
#include "raytrace/QR_PixMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

constexpr int32_t kDefaultRes = 256;

// The engine preferences' preview texture size; the preference block starts zeroed, which means
// the default.
int32_t PreferredPreviewRes()
{
    return gKorvuPrefs.previewTextureSize > 0 ? gKorvuPrefs.previewTextureSize : kDefaultRes;
}

// Relative to the content root, which the constructor passes as their root folder.
const char* const kToonRamps[] = {
    "Runtime\\textures\\toon\\toon1.png", "Runtime\\textures\\toon\\toon2.png",
    "Runtime\\textures\\toon\\toon3.png", "Runtime\\textures\\toon\\toon4.png",
    "Runtime\\textures\\toon\\toon5.png",
};

BString FileNameOf(const char* text)
{
    BString name;
    BPath(text, BPath::kAutoPath).GetFileName(&name, true);
    return name;
}

}  // namespace

// The no-map entry has to be added first, because index 1 is treated as "no map" elsewhere, for
// example in FullPathFromName. The toon ramps follow it.
QETextureHandler::QETextureHandler(QEScene* scene)
    : mTallying(false),
      mScene(scene),
      mForceRes(kDefaultRes),
      mPreviewRes(PreferredPreviewRes()),
      mLoadOption(false),
      mPreviewReload(false)
{
    // The no-map name is string 4 of list 1029 (slot 58 of the global names).
    const char* noMap = gStrArray[58][0] != '\0' ? gStrArray[58] : "NO_MAP";
    AddTextureMap(noMap, nullptr, false);
    // The entry has no file; it is found by the no-map name itself (also when the string tables
    // were not read).
    QEMapInfo* none = mMaps.front();
    none->mSpecValid = 0;
    std::snprintf(none->mName, sizeof none->mName, "%s", noMap);
    const BString root = KorvuContentRootPath();
    for (const char* ramp : kToonRamps)
        AddTextureMap(ramp, root.c_str(), false);
}

// The handler owns its entries. Resetting the global pointer keeps QECurrentTextureHandler from
// returning a deleted handler; its next call makes a new one.
QETextureHandler::~QETextureHandler()
{
    for (QEMapInfo* entry : mMaps)
        delete entry;
    if (gTextureHandler == this)
        gTextureHandler = nullptr;
}

void QETextureHandler::InitMapInfo(QEMapInfo* entry, int resolution, const char* path, const char* root)
{
    if (entry != nullptr)
        entry->Init(resolution, path, root);
}

// Returns the 1-based index of the entry for the path. A name already held gives the existing
// entry's index and leaves that entry's resolution and root as they were, so adding a map twice
// makes no duplicate. A null path gives 0. The last parameter is not used.
int QETextureHandler::AddTextureMap(const char* path, const char* root, bool)
{
    if (path == nullptr)
        return 0;
    if (QEMapInfo** found = GetTextureByName(path))
        return GetIndexByMapInfo(found);
    QEMapInfo* entry = new QEMapInfo();
    InitMapInfo(entry, mForceRes, path, root);
    // Growing the vector can move its elements, so a holder obtained earlier from GetTextureByName
    // or GetBumpByName must not be used after an add. The entries themselves stay where they are.
    mMaps.push_back(entry);
    // The new entry is the last one, so the count is also its 1-based index.
    return NumImageMaps();
}

QEMapInfo* QETextureHandler::GetTextureByIndex(int index)
{
    // 0, negative and too large indexes give null, which lets callers pass a material's map index
    // without checking it first.
    return index >= 1 && index <= NumImageMaps() ? mMaps[static_cast<size_t>(index - 1)] : nullptr;
}

QEMapInfo* QETextureHandler::GetBumpByIndex(int index)
{
    return GetTextureByIndex(index);
}

// Gives the address of the list slot rather than the entry, since GetIndexByMapInfo works out the
// index from that address. Both the text as given and its bare file name are compared with the
// entry's name, ignoring case, and the first match in list order wins.
QEMapInfo** QETextureHandler::HolderByName(const char* text, bool bump)
{
    if (text == nullptr)
        return nullptr;
    const BString fileName = FileNameOf(text);
    for (QEMapInfo*& entry : mMaps) {
        // Texture look-ups pass over entries marked 1 only; bump look-ups take any non-zero mark.
        const bool considered = bump ? entry->mBumpMap != 0 : entry->mBumpMap != 1;
        if (considered &&
            (strcasecmp(entry->mName, text) == 0 || strcasecmp(entry->mName, fileName.c_str()) == 0))
            return &entry;
    }
    return nullptr;
}

QEMapInfo** QETextureHandler::GetTextureByName(const char* text)
{
    return HolderByName(text, false);
}

QEMapInfo** QETextureHandler::GetBumpByName(const char* text)
{
    return HolderByName(text, true);
}

// Stricter than HolderByName: a texture search takes only entries marked 0 and respects case,
// while a bump search takes non-zero marks and ignores case. The text may match the entry's name,
// its path's file name or its full path. Returns a 1-based index, or 0 when nothing matches, so a
// name that GetTextureByName finds in another case can still give 0 here.
int QETextureHandler::FindIndex(const char* text, bool bump)
{
    if (text == nullptr)
        return 0;
    auto same = [bump, text](const char* s) {
        return (bump ? strcasecmp(s, text) : std::strcmp(s, text)) == 0;
    };
    for (size_t i = 0; i < mMaps.size(); ++i) {
        const QEMapInfo* entry = mMaps[i];
        if (bump ? entry->mBumpMap == 0 : entry->mBumpMap != 0)
            continue;
        BString fileName;
        entry->mPath.GetFileName(&fileName, true);
        if (same(entry->mName) || same(fileName.c_str()) || same(entry->mPath.GetFullPath().c_str()))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

int QETextureHandler::FindTextureIndex(const char* text)
{
    return FindIndex(text, false);
}

int QETextureHandler::FindBumpIndex(const char* text)
{
    return FindIndex(text, true);
}

// Compares addresses, not names: the holder must point into the current list, and a pointer to a
// copy of the entry pointer gives 0.
int QETextureHandler::GetIndexByMapInfo(QEMapInfo** holder) const
{
    for (size_t i = 0; holder != nullptr && i < mMaps.size(); ++i)
        if (&mMaps[i] == holder)
            return static_cast<int>(i) + 1;
    return 0;
}

// Returns 0 when the name is known, -1 when it is not and -2 when the index has no entry. The
// destination may be null to test the name only; otherwise it needs room for 1024 bytes, and a
// longer path is cut.
int QETextureHandler::FullPathFromName(const char* name, char* destination)
{
    if (destination != nullptr)
        destination[0] = '\0';
    const int index = FindTextureIndex(name);
    if (index == 0)
        return -1;
    // The no-map entry has no file, so the call succeeds with an empty path.
    if (index == 1)
        return 0;
    const QEMapInfo* entry = GetTextureByIndex(index);
    if (entry == nullptr)
        return -2;
    if (destination != nullptr)
        std::snprintf(destination, 1024, "%s", entry->mPath.GetFullPath().c_str());
    return 0;
}

// Loaded maps survive a return to the preview resolution. With a preview of 512 and a forced 1024,
// asking for 512 frees nothing, while asking for 2048 frees the maps. Nothing is loaded here; the
// new value takes effect at the next load or tally.
void QETextureHandler::SetForceRes(int resolution)
{
    if (resolution != mForceRes && resolution != mPreviewRes)
        FreeTextures();
    mForceRes = resolution;
}

// Sets both resolutions and loads the scene's textures at once, without bumps. mPreviewReload is
// up only during that load, where LoadTextureByIndex passes it on to the entries.
void QETextureHandler::SetGLPreviewRes(int resolution)
{
    if (resolution != mPreviewRes)
        FreeTextures();
    mPreviewRes = mForceRes = resolution;
    mPreviewReload = true;
    LoadTextures(true, false, true);
    mPreviewReload = false;
}

void QETextureHandler::SetRes(int index, int width, int height)
{
    if (QEMapInfo* entry = GetTextureByIndex(index))
        entry->SetRes(width, height);
}

void QETextureHandler::SetBumpRes(int index, int width, int height)
{
    SetRes(index, width, height);
}

// foundBySearch becomes true if at least one entry was located by a search. It is cleared first,
// so its value holds even when no entry was pending.
void QETextureHandler::ResolvePendingTextures(bool includeUnresolved, bool* foundBySearch)
{
    if (foundBySearch != nullptr)
        *foundBySearch = false;
    for (QEMapInfo* entry : mMaps) {
        const bool pending = entry->mResolveState == QEMapInfo::kNotAtPath ||
                             (includeUnresolved && entry->mResolveState == QEMapInfo::kUnresolved);
        if (!pending)
            continue;
        // The deferred state is left first so that the search runs.
        entry->mResolveState = QEMapInfo::kUnresolved;
        bool searched = false;
        entry->ResolvePath(false, &searched);
        if (searched && foundBySearch != nullptr)
            *foundBySearch = true;
    }
}

BPixMap* QETextureHandler::GetMapPixMap(int index)
{
    const QEMapInfo* entry = GetTextureByIndex(index);
    return entry != nullptr ? entry->mPreviewPixMap : nullptr;
}

void QETextureHandler::FreeTexture(int index)
{
    if (QEMapInfo* entry = GetTextureByIndex(index))
        entry->FreeTexture();
}

void QETextureHandler::FreeTextures()
{
    // The test comes before the decrement, so the unsigned index runs from the last entry down to
    // 0 and an empty list is left at once.
    for (size_t i = mMaps.size(); i-- > 0;)
        mMaps[i]->FreeTexture();
}

// Marks, then sweeps. The flags are cleared first because marking only visits maps in use and
// would leave old marks standing on the others. Without a scene nothing gets marked, so the
// textures of all entries are freed.
void QETextureHandler::FreeUnusedTextures()
{
    for (QEMapInfo* entry : mMaps)
        entry->mNeeded = 0;
    MarkScene();
    for (QEMapInfo* entry : mMaps)
        if (entry->mNeeded == 0)
            entry->FreeTexture();
}

// Sets marks but never clears them; callers reset mNeeded beforehand. The scene's lists count from
// 1.
void QETextureHandler::MarkScene()
{
    if (mScene == nullptr)
        return;
    for (int32_t i = 1; i <= mScene->mLightList.Count(); ++i)
        markUsedActorTextures(mScene->mLightList.NthItem(i), this);
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i)
        markUsedActorTextures(mScene->mActorList.NthItem(i), this);
    for (int32_t i = 1; i <= mScene->mFigureList.Count(); ++i)
        markUsedFigureTextures(mScene->mFigureList.NthItem(i), this);
}

// Publishes the wanted kinds in the globals that the walkers read, then visits the actors and
// figures. loadOption can only switch mLoadOption on, and the reset at the end confines it to this
// one walk.
void QETextureHandler::LoadTextures(bool texture, bool bump, bool loadOption)
{
    DoTexture = texture ? 1 : 0;
    DoBump = bump ? 1 : 0;
    if (loadOption)
        mLoadOption = true;
    // A render needs fresh marks before the walk, because a tally skips entries whose mNeeded is 0
    // while a render is on.
    if (gCustomRendered != 0) {
        for (QEMapInfo* entry : mMaps)
            entry->mNeeded = 0;
        MarkScene();
    }
    if (mScene != nullptr) {
        for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i)
            loadActorTextures(mScene->mActorList.NthItem(i), this);
        for (int32_t i = 1; i <= mScene->mFigureList.Count(); ++i)
            loadFigureTextures(mScene->mFigureList.NthItem(i), this);
    }
    mLoadOption = false;
}

// Follows the material chain through mNext. Figure materials come with a null actor, which goes on
// to the render bridge as it is.
void QETextureHandler::LoadMaterialTexture(MEMaterial* first, bool texture, bool, QEActor3D* actor)
{
    // Relative map paths resolve against their root folders, so the working folder stays.
    if (gMemAllocFailed || mScene == nullptr)
        return;
    // Materials rendered from their node graphs load their maps through the render bridge; otherwise
    // every material loads its own. A bump map loads only for an entry marked bump, which
    // registration never makes.
    for (MEMaterial* m = first; m != nullptr; m = m->mNext) {
        if (NodeMaterialRendering()) {
            RenderBridgeOfCurrentScene()->UpdateMaterial(m, true, actor);
            continue;
        }
        if (!texture)
            continue;
        // A transparency map that is the same as the texture map is replaced by 0, which the loop
        // skips, so one image is not requested twice. With texture 5, reflection 0 and
        // transparency 5, only map 5 is loaded.
        const int32_t maps[] = {m->mTextureMap, m->mReflectionMap,
                                m->mTransparencyMap != m->mTextureMap ? m->mTransparencyMap : 0};
        for (int32_t index : maps) {
            const QEMapInfo* entry = index > 0 ? GetTextureByIndex(index) : nullptr;
            if (entry != nullptr && entry->mBumpMap == 0)
                LoadTextureByIndex(index, false, mLoadOption, false);
        }
    }
}

void QETextureHandler::LoadTextureByIndex(int index, bool first, bool second, bool)
{
    if (gMemAllocFailed || mScene == nullptr)
        return;
    // This switch lets one load walk serve as a counting walk: while tallying is on, a request
    // made here is recorded and nothing is loaded.
    if (mTallying) {
        TallyTextureByIndex(index, false, false);
        return;
    }
    if (index == 0)
        return;
    if (QEMapInfo* entry = GetTextureByIndex(index))
        entry->LoadTexture(mForceRes, mLoadOption, mPreviewReload, second, first);
}

// ==== tally ======================================================================================

int compareTextureSizes(const QETextureTallyInfo& a, const QETextureTallyInfo& b)
{
    return a.size < b.size ? 1 : a.size > b.size ? -1 : 0;
}

// The resolution a map will be reduced to, or 0 when it keeps its own size. At a forced 1024, a
// 3000 by 2000 image gives 1024 and an 800 by 600 one gives 0. At 256 the small-image exemption is
// off, so a 100 by 100 image still gives 256. Beyond 4096 on either side the forced value is
// returned as it stands.
int32_t TallyTargetRes(int32_t width, int32_t height, int32_t forcedRes)
{
    if (width > 4096 || height > 4096)
        return forcedRes;
    bool reduced = forcedRes > 0;
    if (width <= forcedRes && height <= forcedRes && forcedRes != 256)
        reduced = false;
    if (forcedRes >= 1000 && width < 1000 && height < 1000)
        reduced = false;
    if (forcedRes >= 512 && width < 512 && height < 512)
        reduced = false;
    return reduced ? forcedRes : 0;
}

// Switching on starts an empty tally; switching off keeps the records, so that LoadTalliedTextures
// can still use them.
void QETextureHandler::SetTallyingOn(bool on)
{
    if (on)
        ClearTally();
    mTallying = on;
}

void QETextureHandler::ClearTally()
{
    // Bit 0 of the handler flags means "already in the tally". It has to be cleared together with
    // the list, or a map counted last time would be left out of the next tally.
    for (QEMapInfo* entry : mMaps)
        entry->mHandlerFlags &= ~1u;
    mTally.clear();
}

// Stores a copy of the record, so the caller may pass a local one. It does not test for duplicates
// itself; TallyTextureByIndex does that through the flag set here.
int QETextureHandler::AddTallyInfo(const QETextureTallyInfo* record)
{
    if (record == nullptr)
        return 0;
    mTally.push_back(*record);
    if (QEMapInfo* entry = GetTextureByIndex(record->index))
        entry->mHandlerFlags |= 1u;
    return 1;
}

// Records what a load of this map would need without decoding it: only the image's dimensions are
// asked for. A map is counted once per tally, and a map that is still held after the checks below
// is not counted, since it needs no load.
void QETextureHandler::TallyTextureByIndex(int index, bool reload, bool reloadKind)
{
    // Map paths resolve against their root folders, so the working folder stays.
    if (gMemAllocFailed || mScene == nullptr || index == 0)
        return;
    QEMapInfo* entry = GetTextureByIndex(index);
    // During a render an unmarked map is skipped, so marking has to come before the tally walk.
    if (entry == nullptr || (entry->mHandlerFlags & 1u) != 0 || (gCustomRendered != 0 && entry->mNeeded == 0))
        return;
    if (!entry->ResolvePath(false, nullptr))
        return;
    // A changed resolution makes what is loaded stale, so it turns into a reload, which frees the
    // old maps below and lets the entry be counted.
    if (entry->mResolution != mForceRes) {
        entry->mResolution = mForceRes;
        reload = true;
    }
    // A loaded map is counted again only when it has to be rebuilt: at another resolution, asked
    // to, for another renderer, or as the other kind (summed-area table or plain) than a load
    // would now make.
    if (entry->mRendererPixMap == nullptr) {
        // Without a renderer map there may still be a preview map, and that alone would stop the
        // count below. Freeing it makes a forced reload count.
        if (reload)
            entry->FreeTexture();
    } else if (gCustomRendered != 0 && gHidLineResolver.rayRenderer == 0) {
        entry->FreeTexture();
    } else {
        const bool summed = (entry->mRendererPixMap->flags & QR_PIXMAP_SUMMED_AREA) != 0;
        if (reload || reloadKind || summed != QEMapInfo::WantsSummedAreaTable(mForceRes))
            entry->FreeTexture();
    }
    // Runs after the frees above, so a map found here is one that can be kept.
    if (entry->mPreviewPixMap != nullptr || !entry->SpecValid() || entry->mRendererPixMap != nullptr)
        return;
    uint32_t width = 0, height = 0, bits = 0;
    std::unique_ptr<QFImageSource> source(
        QFImageWorld::World().SourceFromFile(entry->mPath.GetFullPath().c_str()));
    // An unreadable or empty image is reported and left out of the tally. Its flag stays clear, so
    // a later request in the same tally tries again and reports again.
    if (!source || source->ImageSize(0, width, height, bits) != 0 || width == 0 || height == 0) {
        BError::Show(BError::kError, 128, 1031, 6);
        return;
    }
    QETextureTallyInfo record;
    record.width = static_cast<int32_t>(width);
    record.height = static_cast<int32_t>(height);
    // Four bytes per pixel plus four more per row: 1024 by 1024 gives 4100 * 1024 = 4198400 bytes.
    // This is the original size, before any reduction to targetRes.
    record.size = (4u * width + 4u) * height;
    record.index = index;
    record.targetRes = TallyTargetRes(record.width, record.height, mForceRes);
    record.bump = entry->mBumpMap;
    AddTallyInfo(&record);
}

// Unlike LoadMaterialTexture it does not drop a transparency map equal to the texture map, as the
// tally flag already stops the second count.
void QETextureHandler::TallyMaterialTexture(MEMaterial* first, bool texture, bool, QEActor3D* actor)
{
    if (gMemAllocFailed || mScene == nullptr)
        return;
    // Materials rendered from their node graphs have the bridge ask for their maps, which this
    // handler then counts.
    for (MEMaterial* m = first; m != nullptr; m = m->mNext) {
        if (NodeMaterialRendering()) {
            RenderBridgeOfCurrentScene()->UpdateMaterial(m, true, actor);
            continue;
        }
        if (!texture)
            continue;
        for (int32_t index : {m->mTextureMap, m->mReflectionMap, m->mTransparencyMap}) {
            const QEMapInfo* entry = index > 0 ? GetTextureByIndex(index) : nullptr;
            if (entry != nullptr && entry->mBumpMap == 0)
                TallyTextureByIndex(index, false, false);
        }
    }
}

// Tallying has to be switched off before this call, because LoadTextureByIndex would otherwise
// count the maps again instead of loading them. An empty tally returns before anything is freed or
// logged.
void QETextureHandler::LoadTalliedTextures()
{
    if (mTally.empty())
        return;
    // Maps of one size load in handler index order, whatever order the walk counted them in.
    std::stable_sort(mTally.begin(), mTally.end(),
                     [](const QETextureTallyInfo& a, const QETextureTallyInfo& b) {
                         // Yields true only when a must come strictly before b, as the sort
                         // requires; two records of equal size and index are not ordered either
                         // way.
                         const int bySize = compareTextureSizes(a, b);
                         return bySize != 0 ? bySize < 0 : a.index < b.index;
                     });
    // Maps the render does not need give their memory back before the new ones are loaded.
    for (QEMapInfo* entry : mMaps)
        if (entry->mNeeded == 0)
            entry->FreeTexture();
    // The running total and the per-map figure go only into the log messages; they neither limit
    // nor order the loads.
    float total = 0.0f;
    char message[1400];
    for (const QETextureTallyInfo& record : mTally) {
        float bytes = static_cast<float>(record.size);
        const int32_t larger = std::max(record.width, record.height);
        if (record.targetRes > 0 && larger > record.targetRes)
            bytes *= static_cast<float>(record.targetRes) / static_cast<float>(larger);
        total += bytes;
        BPath log = QEUniverse::KorvuTempPath();
        log.AppendPath("debugMemory.log");
        MEM_SetLogMemoryPath(log.GetFullPath().c_str());
        MEM_LogMemory(gKorvuPrefs.logMemory != 0);
        const QEMapInfo* entry = GetTextureByIndex(record.index);
        if (entry != nullptr) {
            std::snprintf(message, sizeof message, "Loading Texture %s. unfiltered would need %.2f meg...\n",
                          entry->mName, static_cast<double>(bytes / 1048576.0f));
            MEM_MemoryLogMessage(message, true);
        }
        LoadTextureByIndex(record.index, false, false, false);
        if (entry != nullptr) {
            std::snprintf(message, sizeof message, "....done loading texture %s.\n", entry->mName);
            MEM_MemoryLogMessage(message, true);
        }
    }
    std::snprintf(message, sizeof message, "TOTAL TEXTURE MEMORY FOR RENDER:  %.2f  meg.\n",
                  static_cast<double>(total / 1048576.0f));
    MEM_MemoryLogMessage(message, false);
    MEM_MemoryLogMessage("\nRENDER  END \n", false);
}

void QETextureHandler::ClearQuenfelIndexes()
{
    for (QEMapInfo* entry : mMaps)
        entry->mRendererTextureIndex = -1;
}

// Turns a colour picture into slopes in place: red holds the change in height along x, green the
// change along y, and the other two bytes become 0. BeginReading is matched by EndReading on the
// early return as well.
void QETextureHandler::ConvertPixmapToBumpMap(BPixMap* map)
{
    if (map == nullptr || !map->Valid())
        return;
    CPB_PixelBucket* view = map->BeginReading();
    // The slopes need a following row, and a pixel is handled as one 32-bit word, hence at least
    // two rows and exactly four components.
    if (view == nullptr || view->height < 2 || view->width < 1 || view->components != 4) {
        map->EndReading();
        return;
    }
    const int w = view->width, h = view->height;
    auto word = [view](int x, int y) { return reinterpret_cast<uint32_t*>(view->RowAddress(y)) + x; };
    // Heights are taken before any pixel is rewritten.
    std::vector<int> height(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = *word(x, y);
            const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                      b = static_cast<int>(p & 0xFF);
            // The height is the brightest of the three colour channels: (10, 200, 50) gives 200.
            // The top byte is ignored.
            height[static_cast<size_t>(y * w + x)] = r > g ? (r > b ? r : b) : (g > b ? g : b);
        }
    auto at = [&height, w](int x, int y) { return height[static_cast<size_t>(y * w + x)]; };
    for (int y = 0; y + 1 < h; ++y) {
        for (int x = 0; x + 1 < w; ++x) {
            // Averages the slope of this row and the next and centres it on 127. A flat area gives
            // 127; a rise of 100 to the right in both rows gives 200 * 0.25 + 127 = 177. The
            // extremes are -0.5 and 254.5, which truncate to 0 and 254, so the value fits its byte
            // without clamping.
            const int red = static_cast<int>(
                ((at(x + 1, y) - at(x, y)) + (at(x + 1, y + 1) - at(x, y + 1))) * 0.25 + 127);
            const int green = static_cast<int>(
                ((at(x, y) - at(x, y + 1)) + (at(x + 1, y) - at(x + 1, y + 1))) * 0.25 + 127);
            *word(x, y) = (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8);
        }
        // The last column has no right-hand neighbour to compare with, so it repeats the slope of
        // the column before it.
        if (w >= 2)
            *word(w - 1, y) = *word(w - 2, y);
    }
    map->EndReading();
}

// ==== walkers ====================================================================================

QEQuenfelInterface* RenderBridgeOfCurrentScene()
{
    return QEScene::msCurrentScene != nullptr ? QEScene::msCurrentScene->mQuenfelInterface : nullptr;
}

// Callers use the bridge without a null check once this returns true, so the test for a bridge
// must stay part of it.
bool NodeMaterialRendering()
{
    // The resolver has one renderer byte (the ray renderer's); it alone decides.
    return gCustomRendered != 0 && RenderBridgeOfCurrentScene() != nullptr &&
           gHidLineResolver.rayRenderer != 0;
}

// True for a render without the ray renderer that has both textures and bumps turned off.
// markTextureUsed then reports success without marking anything.
bool MapFreeRendering()
{
    return gCustomRendered != 0 && gHidLineResolver.rayRenderer == 0 && gHidLineResolver.mUseTexture == 0 &&
           gHidLineResolver.mUseBump == 0;
}

namespace {

constexpr int32_t kSmoothTextured = 10;

// A body part, a light, or an actor with its own materials, switched on.
bool TakesPart(QEActor3D* actor)
{
    if (actor == nullptr || !actor->GetOnOff())
        return false;
    const QESceneObject::ID type = actor->GetType();
    return (type & QESceneObject::kBodyPartID) == QESceneObject::kBodyPartID ||
           type == QESceneObject::kLightID || (actor->mFlags & kActorCustomMaterial) != 0;
}

// Any render shows maps; on screen only the smooth textured style does.
bool ShowsMaps(QEActor3D* actor)
{
    return gCustomRendered != 0 || actor->DisplayStyle(false) == kSmoothTextured;
}

// A figure whose own style is 9 also counts as textured when the scene's style is smooth textured.
bool FigureShowsMaps(QEFigure* figure)
{
    const QEScene* scene = figure->mScene;
    return gCustomRendered != 0 || figure->DisplayStyle() == kSmoothTextured ||
           (figure->mDisplayStyle == 9 && scene != nullptr && scene->mDisplayStyle == kSmoothTextured);
}

// Runs `visit` on each bendable actor of the figure, shown smooth textured for the call.
template <typename Visit>
void ForEachBendable(QEFigure* figure, Visit visit)
{
    if (figure->mBendables == nullptr)
        return;
    for (int32_t i = 1; i <= figure->mBendables->Count(); ++i) {
        QEBendableData* bendable = figure->mBendables->NthItem(i);
        QEActor3D* actor = bendable != nullptr ? bendable->mActor : nullptr;
        if (actor == nullptr)
            continue;
        // The actor's own style is put back after the call. The visitor must therefore leave the
        // actor alive, and a change it makes to mDisplayStyle is lost.
        const int32_t style = actor->mDisplayStyle;
        actor->mDisplayStyle = kSmoothTextured;
        visit(actor);
        actor->mDisplayStyle = style;
    }
}

// The material's graph's inputs named "Image_Source" with a usable file, of nodes that are the root or
// feed it, marked used; with `byFileName` a text naming no map is tried once more by its file name
// read as a POSIX path.
void MarkGraphMaps(MEMaterial* material, QETextureHandler* handler, bool byFileName)
{
    auto* graph = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
    QEQuenfelShaderNode* root = graph != nullptr && graph->NumNodes() > 0 ? graph->Node(0) : nullptr;
    if (root == nullptr)
        return;
    // Nodes that do not feed the root cannot affect the result, so their images are not kept for
    // the render.
    for (int n = 0; n < graph->NumNodes(); ++n) {
        QEQuenfelShaderNode* node = graph->Node(n);
        if (node == nullptr || (node != root && !graph->NodeDependsOnNode(root, node)))
            continue;
        for (int i = 0; i < node->NumInputs(); ++i) {
            const QEQuenfelInput* input = node->Input(i);
            if (input == nullptr || !input->mTextUsable || input->mText.IsEmpty() ||
                std::strcmp(input->GetInternalName(), "Image_Source") != 0)
                continue;
            // Only -1, meaning no such map, leads to the second try by file name.
            if (markTextureUsed(input->mText.c_str(), handler, 1) == -1 && byFileName) {
                BString file;
                BPath(input->mText.c_str(), BPath::kPosixPath).GetFileName(&file, true);
                char name[1024];
                std::snprintf(name, sizeof name, "%s", file.c_str());
                markTextureUsed(name, handler, 1);
            }
        }
    }
}

// Index 0 and stale indexes are skipped. The bump mark is not looked at, so whatever entry the
// material refers to is marked.
void MarkMaps(MEMaterial* material, QETextureHandler* handler)
{
    for (int32_t index : {material->mTextureMap, material->mReflectionMap, material->mTransparencyMap})
        if (QEMapInfo* entry = index > 0 ? handler->GetTextureByIndex(index) : nullptr)
            entry->mNeeded = 1;
}

}  // namespace

// Looks up registered maps only; a name that matches none gives -1 and adds no entry. On a match
// the entry's mNeeded takes the value of `used`, and the result is 0.
int markTextureUsed(const char* name, QETextureHandler* handler, int used)
{
    if (name == nullptr || name[0] == '\0' || handler == nullptr)
        return -1;
    if (MapFreeRendering())
        return 0;
    // A name ending in "bum" or "BUM" is searched among the bumps only at first. Other names try
    // the textures and then the bumps, so a bump stored under an ordinary extension is still
    // found.
    const char* dot = std::strrchr(name, '.');
    const bool bump =
        dot != nullptr && (std::strcmp(dot + 1, "bum") == 0 || std::strcmp(dot + 1, "BUM") == 0);
    QEMapInfo** found = bump ? handler->GetBumpByName(name) : handler->GetTextureByName(name);
    if (found == nullptr && !bump)
        found = handler->GetBumpByName(name);
    char path[1024];
    // Last resort: the file is searched for on disk, and the path found is looked up among the
    // textures, where its file name can match too.
    if (found == nullptr && FindAnyTextureFile(name, path))
        found = handler->GetTextureByName(path);
    if (found == nullptr)
        return -1;
    (*found)->mNeeded = used;
    return 0;
}

// All three arguments are required. Figure materials have no actor, so markUsedFigureTextures
// marks them in a loop of its own.
void markUsedMaterialTextures(MEMaterial* material, QETextureHandler* handler, QEActor3D* actor)
{
    if (material == nullptr || handler == nullptr || actor == nullptr)
        return;
    if (NodeMaterialRendering()) {
        // Brought up to date without loading: the graph names the maps the render will read.
        RenderBridgeOfCurrentScene()->UpdateMaterial(material, false, actor);
        MarkGraphMaps(material, handler, false);
        return;
    }
    MarkMaps(material, handler);
}

// Takes untyped pointers, as do the load and tally walkers. The handler and the actor are checked
// before use, so null list items are passed over.
void markUsedActorTextures(void* item, void* handlerItem)
{
    QEActor3D* actor = static_cast<QEActor3D*>(item);
    QETextureHandler* handler = static_cast<QETextureHandler*>(handlerItem);
    if (handler == nullptr || !TakesPart(actor) || !ShowsMaps(actor))
        return;
    for (MEMaterial* m = actor->mMaterials; m != nullptr; m = m->mNext)
        markUsedMaterialTextures(m, handler, actor);
}

// Covers the figure's actors, then its bendable actors, then the materials held by the figure
// itself. Display style is judged separately for each group, so a figure that shows no maps can
// still have marked actors.
void markUsedFigureTextures(void* item, void* handlerItem)
{
    QEFigure* figure = static_cast<QEFigure*>(item);
    QETextureHandler* handler = static_cast<QETextureHandler*>(handlerItem);
    if (figure == nullptr || handler == nullptr || !figure->DisplayOn())
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        markUsedActorTextures(figure->mActorList.NthItem(i), handler);
    ForEachBendable(figure, [handler](QEActor3D* actor) { markUsedActorTextures(actor, handler); });
    if (!FigureShowsMaps(figure))
        return;
    for (MEMaterial* m = figure->mMaterials; m != nullptr; m = m->mNext) {
        if (NodeMaterialRendering()) {
            RenderBridgeOfCurrentScene()->UpdateMaterial(m, false, nullptr);
            MarkGraphMaps(m, handler, true);
        } else {
            MarkMaps(m, handler);
        }
    }
}

namespace {

// The load and tally walkers differ only in what they do with a visible material chain.
using ChainOp = void (QETextureHandler::*)(MEMaterial* first, bool texture, bool bump, QEActor3D* actor);

// DoTexture and DoBump are globals that must hold the wanted kinds before the walk starts;
// LoadTextures sets them for its own walks.
void WalkActor(void* item, void* handlerItem, ChainOp op)
{
    QEActor3D* actor = static_cast<QEActor3D*>(item);
    QETextureHandler* handler = static_cast<QETextureHandler*>(handlerItem);
    if (handler != nullptr && TakesPart(actor) && ShowsMaps(actor))
        (handler->*op)(actor->mMaterials, DoTexture != 0, DoBump != 0, actor);
}

// Uses the same order and the same visibility tests as markUsedFigureTextures. The two must stay
// in step, or a render could ask for maps that were never marked.
void WalkFigure(void* item, void* handlerItem, ChainOp op)
{
    QEFigure* figure = static_cast<QEFigure*>(item);
    QETextureHandler* handler = static_cast<QETextureHandler*>(handlerItem);
    if (figure == nullptr || handler == nullptr || !figure->DisplayOn())
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        WalkActor(figure->mActorList.NthItem(i), handler, op);
    ForEachBendable(figure, [handler, op](QEActor3D* actor) { WalkActor(actor, handler, op); });
    // The figure's own materials belong to no single actor, so the operation receives null for it.
    if (FigureShowsMaps(figure))
        (handler->*op)(figure->mMaterials, DoTexture != 0, DoBump != 0, nullptr);
}

}  // namespace

void loadActorTextures(void* actor, void* handler)
{
    WalkActor(actor, handler, &QETextureHandler::LoadMaterialTexture);
}

void loadFigureTextures(void* figure, void* handler)
{
    WalkFigure(figure, handler, &QETextureHandler::LoadMaterialTexture);
}

void tallyActorTextures(void* actor, void* handler)
{
    WalkActor(actor, handler, &QETextureHandler::TallyMaterialTexture);
}

void tallyFigureTextures(void* figure, void* handler)
{
    WalkFigure(figure, handler, &QETextureHandler::TallyMaterialTexture);
}

// Forwards to the entry and returns its result; a null entry gives -2.
int CompDownTexMap(int resolution, bool powerOfTwo, QEMapInfo* entry)
{
    return entry != nullptr ? entry->CompDownTexMap(resolution, powerOfTwo) : -2;
}

// Creates the handler on first use, without a scene. Until it has one, it can register and look up
// maps, but its load and tally methods return without doing anything.
QETextureHandler* QECurrentTextureHandler()
{
    if (gTextureHandler == nullptr)
        gTextureHandler = new QETextureHandler(nullptr);
    return gTextureHandler;
}

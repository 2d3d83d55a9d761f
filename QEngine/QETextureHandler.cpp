#include "QEngine/QETextureHandler.h"

#include "Base/BPath.h"
#include "Base/BPixMap.h"
#include "Base/BString.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEUniverse.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// No preview-size preference exists yet: the display asks for the forced resolution's default.
constexpr int32_t kDefaultRes = 256;

const char* const kToonRamps[] = {
    "Runtime\\textures\\toon\\toon1.png", "Runtime\\textures\\toon\\toon2.png", "Runtime\\textures\\toon\\toon3.png",
    "Runtime\\textures\\toon\\toon4.png", "Runtime\\textures\\toon\\toon5.png",
};

BString FileNameOf(const char* text)
{
    BString name;
    BPath(text, BPath::kAutoPath).GetFileName(&name, true);
    return name;
}

}  // namespace

QETextureHandler::QETextureHandler(QEScene* scene) : mScene(scene), mForceRes(kDefaultRes), mPreviewRes(kDefaultRes)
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

int QETextureHandler::AddTextureMap(const char* path, const char* root, bool)
{
    if (path == nullptr)
        return 0;
    if (QEMapInfo** found = GetTextureByName(path))
        return GetIndexByMapInfo(found);
    QEMapInfo* entry = new QEMapInfo();
    InitMapInfo(entry, mForceRes, path, root);
    mMaps.push_back(entry);
    return NumImageMaps();
}

QEMapInfo* QETextureHandler::GetTextureByIndex(int index)
{
    return index >= 1 && index <= NumImageMaps() ? mMaps[static_cast<size_t>(index - 1)] : nullptr;
}

QEMapInfo* QETextureHandler::GetBumpByIndex(int index)
{
    return GetTextureByIndex(index);
}

bool QETextureHandler::MatchesByName(const QEMapInfo* entry, const char* text) const
{
    return strcasecmp(entry->mName, text) == 0 || strcasecmp(entry->mName, FileNameOf(text).c_str()) == 0;
}

QEMapInfo** QETextureHandler::GetTextureByName(const char* text)
{
    if (text == nullptr)
        return nullptr;
    for (QEMapInfo*& entry : mMaps)
        if (entry->mBumpMap != 1 && MatchesByName(entry, text))
            return &entry;
    return nullptr;
}

QEMapInfo** QETextureHandler::GetBumpByName(const char* text)
{
    if (text == nullptr)
        return nullptr;
    for (QEMapInfo*& entry : mMaps)
        if (entry->mBumpMap != 0 && MatchesByName(entry, text))
            return &entry;
    return nullptr;
}

int QETextureHandler::FindIndex(const char* text, bool bump)
{
    if (text == nullptr)
        return 0;
    auto same = [bump, text](const char* s) { return (bump ? strcasecmp(s, text) : std::strcmp(s, text)) == 0; };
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

int QETextureHandler::GetIndexByMapInfo(QEMapInfo** holder) const
{
    for (size_t i = 0; holder != nullptr && i < mMaps.size(); ++i)
        if (&mMaps[i] == holder)
            return static_cast<int>(i) + 1;
    return 0;
}

int QETextureHandler::FullPathFromName(const char* name, char* destination)
{
    if (destination != nullptr)
        destination[0] = '\0';
    const int index = FindTextureIndex(name);
    if (index == 0)
        return -1;
    if (index == 1)
        return 0;
    const QEMapInfo* entry = GetTextureByIndex(index);
    if (entry == nullptr)
        return -2;
    if (destination != nullptr)
        std::snprintf(destination, 1024, "%s", entry->mPath.GetFullPath().c_str());
    return 0;
}

void QETextureHandler::SetForceRes(int resolution)
{
    if (resolution != mForceRes && resolution != mPreviewRes)
        FreeTextures();
    mForceRes = resolution;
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
    for (size_t i = mMaps.size(); i-- > 0;)
        mMaps[i]->FreeTexture();
}

void QETextureHandler::ClearQuenfelIndexes()
{
    for (QEMapInfo* entry : mMaps)
        entry->mRendererTextureIndex = -1;
}

void QETextureHandler::ConvertPixmapToBumpMap(BPixMap* map)
{
    if (map == nullptr || !map->Valid())
        return;
    CPB_PixelBucket* view = map->BeginReading();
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
            height[static_cast<size_t>(y * w + x)] = r > g ? (r > b ? r : b) : (g > b ? g : b);
        }
    auto at = [&height, w](int x, int y) { return height[static_cast<size_t>(y * w + x)]; };
    for (int y = 0; y + 1 < h; ++y) {
        for (int x = 0; x + 1 < w; ++x) {
            const int red = static_cast<int>(((at(x + 1, y) - at(x, y)) + (at(x + 1, y + 1) - at(x, y + 1))) * 0.25 + 127);
            const int green =
                static_cast<int>(((at(x, y) - at(x, y + 1)) + (at(x + 1, y) - at(x + 1, y + 1))) * 0.25 + 127);
            *word(x, y) = (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8);
        }
        if (w >= 2)
            *word(w - 1, y) = *word(w - 2, y);
    }
    map->EndReading();
}

QETextureHandler* QECurrentTextureHandler()
{
    if (gTextureHandler == nullptr)
        gTextureHandler = new QETextureHandler(nullptr);
    return gTextureHandler;
}

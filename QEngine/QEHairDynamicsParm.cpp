#include "QEngine/QEHairDynamicsParm.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicsSolver.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairPlayback.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

constexpr int32_t kVertexBytes = 12;
constexpr long kNotifyChannelChanged = 1094;

// The saved name with everything from its last '.' replaced by ".tmp".
std::string WorkingNameOf(const std::string& saved)
{
    const size_t dot = saved.rfind('.');
    return (dot == std::string::npos ? saved : saved.substr(0, dot)) + ".tmp";
}

bool FileSize(const char* path, int64_t* size)
{
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = static_cast<int64_t>(st.st_size);
    return true;
}

bool FileOpensForUpdate(const std::string& path)
{
    if (path.empty())
        return false;
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

void RemoveFile(const std::string& path)
{
    if (!path.empty())
        std::remove(path.c_str());
}

bool Seek(FILE* f, int64_t offset)
{
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t SlotOffset(int32_t headerSize, int64_t slot, int n)
{
    return headerSize + slot * static_cast<int64_t>(n) * kVertexBytes;
}

}  // namespace

// ==== construction ==============================================================================

QEHairDynamicsParm::QEHairDynamicsParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEParm(id, scene, handler), mSolver(new QEDynamicsSolver())
{
    SetInitValue(0.0f);
}

QEHairDynamicsParm::~QEHairDynamicsParm()
{
    CloseVertCacheFile();
    RemoveFile(mWorkingName);
}

BString QEHairDynamicsParm::DefaultGroupName()
{
    return QEParmGroupName(53);
}

void RegisterHairDynamicsParmObjects()
{
    QERegisterObjectCreator(QEHairDynamicsParm::kID, QECreateObjectOf<QEHairDynamicsParm>);
}

// ==== small operations ==========================================================================

void QEHairDynamicsParm::ResetHeader()
{
    mHeader[0] = kCacheMagic;
    mHeader[1] = 1;
    mHeader[2] = 0;
    mHeader[3] = -1;
    mHeader[4] = -1;
}

int QEHairDynamicsParm::ClearCachedVerts()
{
    mFrameStates.clear();
    mHeader[2] = 0;
    mHeader[3] = -1;
    mHeader[4] = -1;
    return 0;
}

int QEHairDynamicsParm::DeleteCacheFile()
{
    mFrameStates.clear();
    ResetHeader();
    mCacheOn = false;
    if (mFile) {
        CloseVertCacheFile();
        RemoveFile(mFinalPath);
        RemoveFile(mWorkingName);
    }
    return 0;
}

int QEHairDynamicsParm::ClearDynamics()
{
    DeleteCacheFile();
    mInitialized = false;
    mFrameStates.clear();
    SetValueAllKeys(0.0f);
    SetInitValue(0.0f);
    return 0;
}

void QEHairDynamicsParm::SetInitialized(bool flag)
{
    mInitialized = flag;
    if (!flag) {
        mFrameStates.clear();
        ResetHeader();
    }
}

bool QEHairDynamicsParm::Calculated(int frame) const
{
    return mCacheOn && frame >= 0 && static_cast<size_t>(frame) < mFrameStates.size() &&
           mFrameStates[static_cast<size_t>(frame)] > 1;
}

int QEHairDynamicsParm::SceneFrameCount() const
{
    const QEMovie* movie = mScene ? mScene->mMovie : nullptr;
    return movie ? std::max(1, movie->GetNumbFrames()) : 1;
}

// ==== cache names ===============================================================================

std::string QEHairDynamicsParm::GetDesiredCacheFileName(const char* scenePath) const
{
    if (!mActor)
        return std::string();
    std::string path = scenePath ? scenePath : "";
    if (path.find('/') == std::string::npos) {
        std::string temp = QEUniverse::KorvuTempPath().GetFullPath().c_str();
        while (!temp.empty() && temp.back() == '/')
            temp.pop_back();
        path = temp + "/" + path;
    }
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        path.resize(dot);
    std::string owner = mActor->GetInternalName();
    std::replace(owner.begin(), owner.end(), ':', '_');
    return path + "_" + owner + ".dyn";
}

void QEHairDynamicsParm::CreateCacheFileName()
{
    if (!mActor)
        return;
    mFinalPath = GetDesiredCacheFileName(gCurrentScenePath);
    if (mWorkingName.empty())
        mWorkingName = WorkingNameOf(mFinalPath);
}

void QEHairDynamicsParm::SetCacheFileName(const char* scenePath)
{
    if (scenePath && scenePath != gCurrentScenePath) {
        std::strncpy(gCurrentScenePath, scenePath, sizeof gCurrentScenePath - 1);
        gCurrentScenePath[sizeof gCurrentScenePath - 1] = '\0';
    }
    RemoveFile(mWorkingName);
    mCopiedToWorking = false;
    CreateCacheFileName();
}

// ==== cache file ================================================================================

int QEHairDynamicsParm::CloseVertCacheFile()
{
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    return 0;
}

int QEHairDynamicsParm::OpenVertCacheFile(const char* path, const VERTEX* positions, int n, int frameCount)
{
    if (!path || !*path)
        return -1;
    CloseVertCacheFile();
    mFile = std::fopen(path, "r+b");
    if (!mFile && FileOpensForUpdate(mFinalPath)) {
        if (!mCopiedToWorking)
            MacCopyFile(mFinalPath.c_str(), path);
        mCopiedToWorking = true;
        mFile = std::fopen(path, "r+b");
    }
    if (mFile)
        return 0;
    mFile = std::fopen(path, "w+b");
    if (!mFile)
        return -1;
    mHeader[2] = std::max(0, frameCount);
    mHeader[3] = -1;
    mHeader[4] = -1;
    std::fwrite(mHeader, sizeof mHeader, 1, mFile);
    for (int k = 0; k < frameCount && n > 0 && positions; ++k) {
        if (!Seek(mFile, SlotOffset(kHeaderSize, k, n)))
            fseeko(mFile, 0, SEEK_END);
        std::fwrite(positions, kVertexBytes, static_cast<size_t>(n), mFile);
    }
    std::fflush(mFile);
    return 0;
}

int32_t QEHairDynamicsParm::ReadHeader()
{
    Seek(mFile, 0);
    if (std::fread(mHeader, 1, sizeof mHeader, mFile) == sizeof mHeader && mHeader[0] == kCacheMagic)
        return kHeaderSize;
    // The older form: a 12-byte header; a short read keeps what was read.
    mReadingOldForm = true;
    Seek(mFile, 0);
    mOldHeader[0] = 0;
    mOldHeader[1] = -1;
    mOldHeader[2] = -1;
    const size_t got = std::fread(mOldHeader, 1, sizeof mOldHeader, mFile);
    mHeader[0] = kCacheMagic;
    mHeader[1] = 1;
    mHeader[2] = mOldHeader[0];
    mHeader[3] = mOldHeader[1];
    mHeader[4] = mOldHeader[2];
    mReadingOldForm = false;
    return got == sizeof mOldHeader ? kOldHeaderSize : -1;
}

int64_t QEHairDynamicsParm::SlotsInFile(int32_t headerSize, int n) const
{
    if (!mFile || n <= 0)
        return 0;
    struct stat st;
    if (fstat(fileno(mFile), &st) != 0 || st.st_size < headerSize)
        return 0;
    return (static_cast<int64_t>(st.st_size) - headerSize) / (static_cast<int64_t>(n) * kVertexBytes);
}

int QEHairDynamicsParm::LoadCachedVerts(VERTEX* positions, int n, int frame)
{
    if (!mCacheOn || n <= 0 || !positions || mFrameStates.empty())
        return -1;
    if (frame < 0 || static_cast<size_t>(frame) >= mFrameStates.size() ||
        mFrameStates[static_cast<size_t>(frame)] <= 1)
        return -1;
    bool openedHere = false;
    if (!mFile) {
        CreateCacheFileName();
        OpenVertCacheFile(mWorkingName.c_str(), positions, n, 0);
        if (!mFile)
            return -1;
        openedHere = true;
    }
    int result = -1;
    const int32_t headerSize = ReadHeader();
    // The header's counts are checked against the file's size before a slot is read.
    if (headerSize > 0 && frame <= mHeader[4] && frame < SlotsInFile(headerSize, n) &&
        Seek(mFile, SlotOffset(headerSize, frame, n)) &&
        std::fread(positions, kVertexBytes, static_cast<size_t>(n), mFile) == static_cast<size_t>(n))
        result = 0;
    if (openedHere)
        CloseVertCacheFile();
    return result;
}

int QEHairDynamicsParm::SaveCachedVerts(const VERTEX* worldPositions, int n, int frame)
{
    if (!mCacheOn)
        return 0;
    QEActor3D* owner = mActor;
    GEOM* geom = owner ? owner->mGeom : nullptr;
    QEScene* scene = owner ? owner->mScene : nullptr;
    if (!geom || !scene || !scene->mMovie || geom->numbVerts <= 0 || n > geom->numbVerts)
        return -1;
    if (n <= 0 || Calculated(frame))
        return 0;
    const int frameCount = SceneFrameCount();
    if (!worldPositions || frame < 0 || frame >= frameCount)
        return -1;
    bool openedHere = false;
    if (!mFile) {
        CreateCacheFileName();
        if (OpenVertCacheFile(mWorkingName.c_str(), worldPositions, n, frameCount) != 0)
            return -1;
        openedHere = true;
    }
    try {
        if (mFrameStates.size() < static_cast<size_t>(frameCount))
            mFrameStates.resize(static_cast<size_t>(frameCount), 0);
        mBlendPositions.assign(worldPositions, worldPositions + n);
    } catch (const std::bad_alloc&) {
        if (openedHere)
            CloseVertCacheFile();
        return -1;
    }
    mHeader[4] = frame;
    if (mHeader[3] == -1)
        mHeader[3] = frame;
    Seek(mFile, 0);
    std::fwrite(mHeader, sizeof mHeader, 1, mFile);
    if (!Seek(mFile, SlotOffset(kHeaderSize, frame, n)))
        fseeko(mFile, 0, SEEK_END);
    float ownerFromWorld[4][4];
    MAT_Inverse(4, owner->mFullWorldMatrix, ownerFromWorld);
    MAT_VertTransform(mBlendPositions.data(), mBlendPositions.data(), n, ownerFromWorld);
    const bool written = std::fwrite(mBlendPositions.data(), kVertexBytes, static_cast<size_t>(n), mFile) ==
                             static_cast<size_t>(n) &&
                         std::fflush(mFile) == 0;
    if (openedHere)
        CloseVertCacheFile();
    if (!written)
        return -1;
    int32_t& state = mFrameStates[static_cast<size_t>(frame)];
    state = gLoopInterp ? state + 1 : 2;
    scene->NotifyHandler(kNotifyChannelChanged);
    return 0;
}

// ==== playback ==================================================================================

void QEHairDynamicsParm::LoadPreviouslyCachedVertFile()
{
    if (!mFrameStates.empty() || mCalculating || mFile || !mActor)
        return;
    if (mFinalPath.empty())
        CreateCacheFileName();
    else
        mWorkingName = WorkingNameOf(mFinalPath);
    bool saved = FileOpensForUpdate(mFinalPath);
    if (!saved) {
        CreateCacheFileName();
        saved = FileOpensForUpdate(mFinalPath);
    }
    if (saved) {
        if (!mCopiedToWorking)
            MacCopyFile(mFinalPath.c_str(), mWorkingName.c_str());
        mCopiedToWorking = true;
    }
    if (mWorkingName.empty() || !(mFile = std::fopen(mWorkingName.c_str(), "r+b")))
        return;
    ReadHeader();
    const int frameCount = SceneFrameCount();
    try {
        mFrameStates.assign(static_cast<size_t>(frameCount), 0);
    } catch (const std::bad_alloc&) {
        CloseVertCacheFile();
        return;
    }
    const int last = std::min(mHeader[4], frameCount - 1);
    for (int f = 0; f <= last; ++f)
        mFrameStates[static_cast<size_t>(f)] = 2;
    mCacheOn = true;
}

void QEHairDynamicsParm::DoVertMunge(VERTEX* positions, int n, VERTEX*)
{
    if (!mActor || !positions)
        return;
    const QEMovie* movie = mScene ? mScene->mMovie : nullptr;
    const int frame = movie ? static_cast<int>(movie->GetCurrentFrame()) : 0;
    QEHairPlayback* hair = dynamic_cast<QEHairPlayback*>(mActor);
    if (mNumVerts == 0)
        mNumVerts = hair ? hair->GuideVertCount() : n;
    const auto align = [hair] {
        if (hair)
            hair->AlignToBaseActor();
    };
    const auto reshape = [hair, positions] {
        if (hair)
            hair->ReshapeHairs(positions);
    };
    if (hair)
        hair->DropPopulated();
    LoadPreviouslyCachedVertFile();
    if (!mCacheOn) {
        align();
        if (!mCalculating)
            reshape();
        return;
    }
    if (mCalculating) {
        align();
        return;
    }
    const float v = GetValue();
    const int count = std::min(mNumVerts, n);
    if (v == 0.0f || !Calculated(frame) || count <= 0) {
        align();
        reshape();
        return;
    }
    if (v == 1.0f) {
        LoadCachedVerts(positions, count, frame);
    } else {
        try {
            mBlendPositions.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            align();
            reshape();
            return;
        }
        align();
        if (LoadCachedVerts(mBlendPositions.data(), count, frame) == 0) {
            for (int i = 0; i < count; ++i) {
                VERTEX& p = positions[i];
                const VERTEX& c = mBlendPositions[static_cast<size_t>(i)];
                p.x += (c.x - p.x) * v;
                p.y += (c.y - p.y) * v;
                p.z += (c.z - p.z) * v;
            }
        }
    }
    reshape();
    if (QEVertDynamicsData* data = mSolver->Data()) {
        data->geometry = mActor->mGeom;
        data->edgeList = mActor->mEdgeList;
    }
}

// ==== file helpers ==============================================================================

int MacCopyFile(const char* source, const char* destination)
{
    int64_t size = 0;
    if (!FileSize(source, &size) || !destination)
        return -1;
    FILE* out = std::fopen(destination, "w+b");
    if (!out)
        return -1;
    FILE* in = std::fopen(source, "r+b");
    if (!in) {
        std::fclose(out);
        return -1;
    }
    // 64 KiB chunks rather than one buffer of the whole file.
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[64 * 1024]);
    int result = chunk ? 0 : -1;
    for (int64_t left = size; chunk && left > 0;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(left, 64 * 1024));
        const size_t got = std::fread(chunk.get(), 1, want, in);
        if (got == 0 || std::fwrite(chunk.get(), 1, got, out) != got) {
            result = -1;
            break;
        }
        left -= static_cast<int64_t>(got);
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
        result = -1;
    return result;
}

void ByteSwapInt(int32_t* value)
{
    if (!value)
        return;
    auto* b = reinterpret_cast<unsigned char*>(value);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void ByteSwapFloats(void* values, int32_t count, bool shortCount)
{
    if (!values)
        return;
    const int32_t n = shortCount ? static_cast<int32_t>(static_cast<uint16_t>(count)) : count;
    auto* words = static_cast<int32_t*>(values);
    for (int32_t i = 0; i < n; ++i)
        ByteSwapInt(&words[i]);
}

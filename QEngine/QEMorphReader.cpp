/*
 * Loads morph deltas from "KVMD" files in two steps. OpenFile checks the header, takes the naming
 * mode from it, reads the table of morphs into an index and closes the file. ReadMorphParmData
 * later reopens it through mPath, finds a channel's record by keys built from the channel's and
 * actor's names, and reads the deltas. Outside injecting mode the record keeps the arrays and
 * further channels borrow them, so records must outlive those channels' use of them. The Create
 * and Delete functions work from the table alone and read no deltas.
 */
#include "QEngine/QEMorphReader.h"

#include "Base/BError.h"
#include "Base/BFileSearch.h"
#include "Base/BGeom.h"
#include "Base/BKorvuPath.h"
#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMorphReaderManager.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kQEMorphReaderFile[] = "QEngine/QEMorphReader";
const int kBuckets = 113;
const size_t kNameCut = 126;
const long kRecordMin = 10;  // two empty strings and two numbers
// A four-byte vertex index followed by three four-byte floats.
const long kDeltaSize = 16;

KvrLocateMissingFileProc sLocateProc = nullptr;

bool Digits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789:") == std::string::npos;
}

// The separators are tried in the order given, and the last occurrence of the first one present
// decides; the others are then not looked at. With "_ :", "arm_left:2" is split at the underscore,
// the tail "left:2" is no number and the name stays whole, while "Body 3:1" loses its " 3:1" at
// the space.
void TrimAt(BString& name, const char* separators)
{
    std::string text = name.c_str();
    size_t at = std::string::npos;
    for (const char* s = separators; *s != '\0' && at == std::string::npos; ++s)
        at = text.rfind(*s);
    if (at == std::string::npos)
        return;
    const std::string tail = text.substr(at + 1);
    if (tail.empty() || BString(tail.c_str()).IsNumber() || Digits(tail))
        name = BString(text.substr(0, at).c_str());
}

std::string Cut(BString name, void (*trim)(BString&))
{
    trim(name);
    std::string s = name.c_str();
    if (s.size() > kNameCut)
        s.resize(kNameCut);
    return s;
}

bool HasAltGeoms(const QEActor3D* actor)
{
    return actor != nullptr && !actor->mAltGeoms.empty();
}

void RefuseAlert()
{
    BError::Show(BError::kError, 128, 81, 131);
}

bool OwnerMatches(const QEMorphReader::MorphInfo* info, QEActor3D* actor)
{
    return actorInternalNameMatch(actor, const_cast<char*>(info->owner.c_str())) != 0;
}

// The two keys a morph may be filed under in the file's naming mode: the channel's name, the
// owner's two trimmed names and, by mode, the figure's or the prop's id attribute. False when the
// mode refuses the channel's actor.
bool MorphKeys(QETargetParm* channel, int32_t mode, bool injecting, std::string& k1, std::string& k2)
{
    QEActor3D* actor = channel->GetActor();
    // The keys are joined without a separator in the order ReadInfoSection uses, channel name then
    // owner. For channel "Smile" on actor "head_1" the plain mode gives "Smilehead_1" and
    // "Smilehead", because TrimInternalName leaves an underscore ending alone and
    // TrimInternalName2 drops it.
    const std::string n = channel->GetInternalName();
    const BString own(actor != nullptr ? actor->GetInternalName() : "");
    const std::string a = Cut(own, TrimInternalName2);
    const std::string b = Cut(own, TrimInternalName);
    const bool bodyPart = actor != nullptr && actor->GetType() == QESceneObject::kBodyPartID;
    const bool prop = actor != nullptr && actor->IsKindOf(QESceneObject::kPropKind);
    if (injecting || mode == 0 || mode > 3) {
        k1 = n + b;
        k2 = n + a;
    } else if (mode == 1) {
        if (actor != nullptr && actor->GetType() == QESceneObject::kControlPropID)
            return false;
        std::string attr;
        if (bodyPart && actor->mFigure != nullptr)
            attr = QEAttributeContaining(actor->mFigure->mAttributes, "wvd_");
        else if (prop)
            attr = QEAttributeContaining(actor->mAttributes, "wvd_");
        // Without an id attribute both keys stay empty, and ReadMorphParmData goes straight to the
        // match by trimmed names.
        if (!attr.empty()) {
            k1 = n + b + attr;
            k2 = n + a + attr;
        }
    } else if (mode == 2) {
        if ((bodyPart || prop) && actor->mFigure != nullptr) {
            const std::string attr = QEAttributeContaining(actor->mFigure->mAttributes, "wvdFigUUID");
            if (!attr.empty())
                k1 = n + b + attr;
        }
        // The key without the figure's id is also what ReadInfoSection files in mIdIndex, so a
        // record stored with another figure's id can still be found.
        k2 = n + b;
    } else {
        const std::string attr =
            actor != nullptr ? QEAttributeContaining(actor->mAttributes, "wvdPropUUID") : std::string();
        // Here the fallback key keeps the prop's id and leaves out the owner's name, so a renamed
        // prop can still find its record through mIdIndex.
        if (!attr.empty()) {
            k1 = n + b + attr;
            k2 = n + attr;
        }
    }
    return true;
}

// The record already holds the morph's arrays: the channel's own go and it borrows the record's.
void BorrowRecordArrays(QETargetParm* channel, const QEMorphReader::MorphInfo* record)
{
    // The channel's arrays are freed if they are its own; borrowed ones belong to some record.
    // Setting mShared at the end marks the new arrays as the record's, to be freed by FreeRecords.
    if (!channel->mShared) {
        if (channel->mDeltas != nullptr)
            MEM_Free(channel->mDeltas);
        if (channel->mIndices != nullptr)
            MEM_Free(channel->mIndices);
    }
    channel->mDeltas = record->deltas;
    channel->mIndices = record->indices;
    channel->mDeltaCount = record->count;
    channel->mShared = true;
    channel->mTargetVertCount = static_cast<int32_t>(record->vertexCount);
}

// Arrays of n32 entries for the channel's deltas and indices, null where one cannot be had.
void SizeDeltaArrays(QETargetParm* channel, int32_t n32, bool injecting)
{
    // Arrays borrowed from another record are left to it.
    if (channel->mShared) {
        channel->mDeltas = nullptr;
        channel->mIndices = nullptr;
        channel->mShared = false;
    }
    // The first injection into a channel gets fresh arrays; after that, and outside injecting,
    // existing arrays are resized. The results are not checked here: ReadMorphParmData tests for
    // null and for fewer blocks than it needs.
    if (injecting && !channel->mOwnArrays) {
        if (channel->mDeltas != nullptr)
            MEM_Free(channel->mDeltas);
        if (channel->mIndices != nullptr)
            MEM_Free(channel->mIndices);
        channel->mDeltas = static_cast<VERTEX*>(MEM_Alloc(n32, sizeof(VERTEX), 0));
        channel->mIndices = static_cast<int32_t*>(MEM_Alloc(n32, sizeof(int32_t), 0));
        channel->mOwnArrays = true;
    } else {
        channel->mDeltas =
            static_cast<VERTEX*>(channel->mDeltas != nullptr ? MEM_TotalSize(channel->mDeltas, n32)
                                                             : MEM_Alloc(n32, sizeof(VERTEX), 0));
        channel->mIndices =
            static_cast<int32_t*>(channel->mIndices != nullptr ? MEM_TotalSize(channel->mIndices, n32)
                                                               : MEM_Alloc(n32, sizeof(int32_t), 0));
    }
}

}  // namespace

QEMorphReader::FindFileProc QEMorphReader::msFindFileProc = nullptr;

QEMorphReader::QEMorphReader()
    : mFile(nullptr),
      mSwap(true),
      mMode(0),
      mInjecting(false),
      mNumberedOwners(false),
      mBad(false),
      mMorphIndex(10),
      mIdIndex(10),
      mMissing(false)
{
    mMorphIndex.InitHashTable(kBuckets, true);
    mIdIndex.InitHashTable(kBuckets, true);
}

QEMorphReader::~QEMorphReader()
{
    CloseFile();
    FreeRecords();
    QEMorphReaderManager::Inst().RemoveReader(this);
}

// ---- files ----------------------------------------------------------------------------------------

bool QEMorphReader::OpenForRead(const char* path)
{
    CloseFile();
    if (path == nullptr || *path == '\0')
        return false;
    mFile = std::fopen(path, "rb");
    if (mFile == nullptr)
        return false;
    // BytesLeft measures against this size, and the checks on the table and on delta counts rest
    // on it. If the size cannot be had it becomes 0, so no table entry and no delta passes them.
    mFileSize = 0;
    if (std::fseek(mFile, 0, SEEK_END) == 0)
        mFileSize = std::ftell(mFile);
    std::fseek(mFile, 0, SEEK_SET);
    if (mFileSize < 0)
        mFileSize = 0;
    return true;
}

void QEMorphReader::CloseFile()
{
    if (mFile != nullptr)
        std::fclose(mFile);
    mFile = nullptr;
}

long QEMorphReader::BytesLeft()
{
    if (mFile == nullptr)
        return 0;
    const long at = std::ftell(mFile);
    return at < 0 || at > mFileSize ? 0 : mFileSize - at;
}

// Returns 0 on success, -1 for a file without the "KVMD" mark and -2 when nothing could be opened.
// The tries run from the given path to a search by name, which mode 1 leaves out, and finally, if
// useFindProc allows, to the callback.
int QEMorphReader::OpenFile(const char* path, bool useFindProc)
{
    if (msFindFileProc == nullptr)
        msFindFileProc = KvrFindMorphFileCallback;
    std::string given = path != nullptr ? path : "";
    if (given.size() > 1023)
        given.resize(1023);
    std::string opened;
    if (mMode == 1) {
        if (OpenForRead(given.c_str()))
            opened = given;
    } else if (!given.empty()) {
        const BString full = BKorvuPath(given.c_str(), BPath::kAutoPath).GetFullPath();
        if (OpenForRead(full.c_str())) {
            opened = full.c_str();
        } else {
            // The search uses the part from "Runtime" on, so "/old/Runtime/Geometries/a.wvd" is
            // looked for as "Runtime/Geometries/a.wvd", free of the folders before it. A path
            // without that word is searched whole.
            size_t at = given.find("Runtime");
            if (at == std::string::npos)
                at = given.find("runtime");
            BString searched(at == std::string::npos ? given.c_str() : given.c_str() + at);
            BString found;
            if (BFileSearch::FindFile(searched, kFileTypeAll, true, false, false) &&
                OpenForRead(searched.c_str()))
                opened = searched.c_str();
            else if (BFileSearch::CheckFileFound(searched, found) && OpenForRead(found.c_str()))
                opened = searched.c_str();
        }
    }
    if (mFile == nullptr && useFindProc && msFindFileProc != nullptr) {
        BString found;
        if (msFindFileProc(given.c_str(), "*.wvd", found) && OpenForRead(found.c_str()))
            opened = found.c_str();
    }
    if (mFile == nullptr)
        return -2;
    // Remembered for ReadMorphParmData, which reopens the file by this path when it needs deltas.
    mPath = BString(opened.c_str());
    char magic[4] = {};
    if (!ReadBuffer(magic, 4, "magic") || std::memcmp(magic, "KVMD", 4) != 0) {
        CloseFile();
        return -1;
    }
    uint32_t version = 0;
    uint32_t kind = 0;
    ReadUInt32(version, "version");
    ReadUInt32(kind, "kind");
    PB_ASSERT(version == 1 && kind <= 3, kQEMorphReaderFile);
    if (kind == 1) {
        mNumberedOwners = true;
        mMode = 1;
    } else if (kind == 2 || kind == 3) {
        mMode = static_cast<int32_t>(kind);
    }
    ReadInfoSection();
    CloseFile();
    return 0;
}

// ---- low-level readers ----------------------------------------------------------------------------

bool QEMorphReader::ReadBuffer(void* buffer, size_t length, const char*)
{
    const bool whole = mFile != nullptr && std::fread(buffer, 1, length, mFile) == length;
    PB_ASSERT(whole, kQEMorphReaderFile);
    return whole;
}

bool QEMorphReader::ReadChar(uint8_t& byte, const char* label)
{
    return ReadBuffer(&byte, 1, label);
}

bool QEMorphReader::ReadUInt32(uint32_t& value, const char* label)
{
    uint8_t b[4];
    if (!ReadBuffer(b, 4, label))
        return false;
    std::memcpy(&value, b, 4);
    EnsureRightEndian(value);
    return true;
}

bool QEMorphReader::ReadFlt32(float& value, const char* label)
{
    uint32_t bits = 0;
    if (!ReadUInt32(bits, label))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

void QEMorphReader::EnsureRightEndian(uint32_t& value) const
{
    if (!mSwap)
        return;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
    // Putting the bytes together by shifts reads the file's big-endian numbers on any host: 00 00
    // 01 02 gives 258.
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void QEMorphReader::EnsureRightEndian(float& value) const
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    EnsureRightEndian(bits);
    std::memcpy(&value, &bits, 4);
}

// The length byte allows 255 characters at most, so buffer needs 256 bytes with the terminator. An
// empty string asserts but still succeeds. After a false return the text may be partly read and
// unterminated, so callers must not use it.
bool QEMorphReader::ReadPascalString(char* buffer, const char* label, int)
{
    buffer[0] = '\0';
    uint8_t length = 0;
    if (!ReadChar(length, label))
        return false;
    PB_ASSERT(length > 0, kQEMorphReaderFile);
    if (length > 0 && !ReadBuffer(buffer, length, label))
        return false;
    buffer[length] = '\0';
    return true;
}

// ---- the table ------------------------------------------------------------------------------------

void QEMorphReader::Store(BMapStringToPtr& index, const char* key, MorphInfo* record)
{
    index[key] = record;
}

QEMorphReader::MorphInfo* QEMorphReader::Lookup(const char* key) const
{
    void* value = nullptr;
    return mMorphIndex.Lookup(key, value) ? static_cast<MorphInfo*>(value) : nullptr;
}

void QEMorphReader::ReadInfoSection()
{
    uint32_t infoLength = 0;
    uint32_t count = 0;
    if (!ReadUInt32(infoLength, "info length") || !ReadUInt32(count, "morph count"))
        return;
    // A count the remaining bytes cannot hold is not trusted.
    const uint32_t room = static_cast<uint32_t>(BytesLeft() / kRecordMin);
    // Each record takes at least kRecordMin bytes, so with 95 bytes left at most 9 can follow and
    // a larger count is cut to that.
    PB_ASSERT(count <= room, kQEMorphReaderFile);
    count = std::min(count, room);
    char name[1024];
    char owner[1024];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t vertexCount = 0;
        uint32_t offset = 0;
        // A short read ends the table here; the records stored so far stay usable.
        if (!ReadPascalString(name, "morph internal name", 0) ||
            !ReadPascalString(owner, "actor internal name", 0) || !ReadUInt32(vertexCount, "vertex count") ||
            !ReadUInt32(offset, "data offset"))
            return;
        auto* record = new MorphInfo();
        record->name = BString(name);
        record->owner = BString(owner);
        record->vertexCount = vertexCount;
        record->dataOffset = offset;
        std::string key = std::string(name) + owner;
        if (mInjecting && !mNumberedOwners && key.find("wvd_") != std::string::npos)
            mNumberedOwners = true;
        // Matches the plain keys MorphKeys builds when injecting: "Smileheadwvd_7" is filed as
        // "Smilehead" and its owner "headwvd_7" becomes "head".
        if (mInjecting && mNumberedOwners) {
            const size_t at = key.find("wvd_");
            if (at != std::string::npos)
                key.resize(at);
            std::string o = owner;
            const size_t oat = o.find("wvd_");
            if (oat != std::string::npos)
                record->owner = BString(o.substr(0, oat).c_str());
        }
        // A record replaced under its key stays owned: it is kept out of every index then.
        if (MorphInfo* earlier = Lookup(key.c_str()); earlier != nullptr) {
            // When a key repeats, the later record takes its place and the earlier one moves to
            // mReplaced, from which FreeRecords releases it.
            mMorphIndex.RemoveKey(key.c_str());
            mReplaced.push_back(earlier);
        }
        Store(mMorphIndex, key.c_str(), record);
        // Modes 2 and 3 file a second, looser key that MorphKeys produces as k2. In mode 2
        // "SmileheadwvdFigUUID9" also goes under "Smilehead"; in mode 3 "SmilehatwvdPropUUID9"
        // goes under "SmilewvdPropUUID9". Where several records share such a key, the last one
        // read wins.
        if (mMode == 2) {
            const size_t at = key.find("wvdFigUUID");
            if (at != std::string::npos)
                Store(mIdIndex, key.substr(0, at).c_str(), record);
        } else if (mMode == 3) {
            const size_t at = key.find("wvdPropUUID");
            if (at != std::string::npos)
                Store(mIdIndex, (std::string(name) + key.substr(at)).c_str(), record);
        }
    }
}

std::vector<QEMorphReader::MorphInfo*> QEMorphReader::Records() const
{
    // The order is that of the hash table, not of the file, and records in mReplaced are left out.
    std::vector<MorphInfo*> out;
    __POSITION* pos = mMorphIndex.GetStartPosition();
    while (pos != nullptr) {
        BString key;
        void* value = nullptr;
        mMorphIndex.GetNextAssoc(pos, key, value);
        out.push_back(static_cast<MorphInfo*>(value));
    }
    return out;
}

void QEMorphReader::FreeRecords()
{
    auto free = [](MorphInfo* r) {
        if (r->deltas != nullptr)
            MEM_Free(r->deltas);
        if (r->indices != nullptr)
            MEM_Free(r->indices);
        delete r;
    };
    // The records are freed before the indexes are emptied, since Records walks mMorphIndex.
    // mIdIndex holds the same pointers and is merely cleared; freeing through it as well would
    // release a record twice.
    for (MorphInfo* r : Records())
        free(r);
    for (MorphInfo* r : mReplaced)
        free(r);
    mReplaced.clear();
    mMorphIndex.RemoveAll();
    mIdIndex.RemoveAll();
}

void QEMorphReader::ClearInfoSect()
{
    FreeRecords();
    mInjecting = false;
    mMorphIndex.InitHashTable(kBuckets, true);
    mIdIndex.InitHashTable(kBuckets, true);
}

// ---- one morph ------------------------------------------------------------------------------------

QEMorphReader::MorphInfo* QEMorphReader::FindMorphByInternalNameMatch(QETargetParm* channel)
{
    QEActor3D* actor = channel->GetActor();
    if (actor == nullptr)
        return nullptr;
    BString own(actor->GetInternalName());
    TrimInternalName2(own);
    // Both owners are trimmed, so "head_1" and "head_2" match as "head". With several candidates
    // the first in table order is taken.
    for (MorphInfo* r : Records()) {
        BString owner = r->owner;
        TrimInternalName2(owner);
        if (std::strcmp(r->name.c_str(), channel->GetInternalName()) == 0 &&
            std::strcmp(owner.c_str(), own.c_str()) == 0)
            return r;
    }
    return nullptr;
}

int QEMorphReader::ReadMorphParmData(QETargetParm* channel)
{
    if (mMissing)
        return 0;
    if (channel == nullptr)
        return -1;
    // A channel that expects no vertices has nothing to load, so CreateMorphParmsFromWVD must copy
    // the record's vertex count into the channels it makes.
    if (channel->mTargetVertCount == 0)
        return 0;
    // One damaged morph condemns the reader: later calls that get this far are refused, including
    // those whose record already holds its arrays.
    if (mBad)
        return -1;
    if (mFile == nullptr) {
        bool open = !mPath.IsEmpty() && OpenForRead(mPath.c_str());
        if (!open && !mPath.IsEmpty())
            open = OpenForRead(BKorvuPath(mPath.c_str(), BPath::kAutoPath).GetFullPath().c_str());
        if (!open)
            return -1;
    }
    QEActor3D* actor = channel->GetActor();
    std::string k1;
    std::string k2;
    if (!MorphKeys(channel, mMode, mInjecting, k1, k2)) {
        CloseFile();
        return -1;
    }
    // The more specific key is tried first. In modes 2 and 3 the last chance is the id index; in
    // the others it is a scan of all records by trimmed owner name.
    MorphInfo* record = k1.empty() ? nullptr : Lookup(k1.c_str());
    if (record == nullptr && !k2.empty())
        record = Lookup(k2.c_str());
    if (record == nullptr) {
        if (mMode == 2 || mMode == 3) {
            void* value = nullptr;
            if (!k2.empty() && mIdIndex.Lookup(k2.c_str(), value))
                record = static_cast<MorphInfo*>(value);
        } else {
            record = FindMorphByInternalNameMatch(channel);
        }
    }
    if (record == nullptr) {
        CloseFile();
        return -1;
    }
    if (record->deltas != nullptr && record->indices != nullptr) {
        BorrowRecordArrays(channel, record);
        CloseFile();
        return 0;
    }
    // Actors with alternate geometries are let off both range checks below, on the count and on
    // each index.
    const bool alt = HasAltGeoms(actor);
    uint32_t count = 0;
    // The offset is compared with the file size before it is cast to long. The count is multiplied
    // in 64 bits because in 32 bits 268435456 entries of 16 bytes would wrap to 0 and pass.
    const bool placed = record->dataOffset <= static_cast<uint32_t>(mFileSize) &&
                        std::fseek(mFile, static_cast<long>(record->dataOffset), SEEK_SET) == 0;
    if (!placed || !ReadUInt32(count, "delta count") ||
        static_cast<uint64_t>(count) * kDeltaSize > uint64_t(BytesLeft())) {
        // A delta record the file cannot hold is damage: the morph is refused.
        mBad = true;
        channel->mDeltaCount = 0;
        CloseFile();
        return -2;
    }
    if (count > static_cast<uint32_t>(channel->mTargetVertCount) && !alt) {
        mBad = true;
        RefuseAlert();
        channel->mDeltaCount = 0;
        return 0;
    }
    const int32_t n32 = static_cast<int32_t>(count);
    channel->mDeltaCount = n32;
    // From here the record's vertex count replaces the channel's, and the index check in the loop
    // uses it.
    channel->mTargetVertCount = static_cast<int32_t>(record->vertexCount);
    SizeDeltaArrays(channel, n32, mInjecting);
    // Undoes the half-made state. The arrays can be freed here because SizeDeltaArrays detached
    // borrowed ones and the record does not get the pointers until the loop has succeeded.
    auto drop = [&]() {
        channel->mDeltaCount = 0;
        if (channel->mDeltas != nullptr)
            MEM_Free(channel->mDeltas);
        if (channel->mIndices != nullptr)
            MEM_Free(channel->mIndices);
        channel->mDeltas = nullptr;
        channel->mIndices = nullptr;
        CloseFile();
    };
    if (channel->mDeltas == nullptr || channel->mIndices == nullptr ||
        (n32 > 0 && (MEM_NumbBlocks(channel->mDeltas) < n32 || MEM_NumbBlocks(channel->mIndices) < n32))) {
        drop();
        return -2;
    }
    // The entries are read in one piece and converted in memory.
    std::vector<uint8_t> raw(static_cast<size_t>(n32) * kDeltaSize);
    if (n32 > 0 && !ReadBuffer(raw.data(), raw.size(), "deltas")) {
        mBad = true;
        drop();
        return -2;
    }
    float largest = 0.0f;
    for (int32_t i = 0; i < n32; ++i) {
        uint32_t field[4];
        std::memcpy(field, raw.data() + static_cast<size_t>(i) * kDeltaSize, sizeof field);
        for (uint32_t& f : field)
            EnsureRightEndian(f);
        const int32_t v = static_cast<int32_t>(field[0]);
        // An index of 2147483648 or more turns negative in the cast and is refused by the same
        // test.
        if ((v < 0 || v >= channel->mTargetVertCount) && !alt) {
            mBad = true;
            RefuseAlert();
            drop();
            return -2;
        }
        channel->mIndices[i] = v;
        VERTEX& d = channel->mDeltas[i];
        std::memcpy(&d.x, &field[1], 4);
        std::memcpy(&d.y, &field[2], 4);
        std::memcpy(&d.z, &field[3], 4);
        largest = std::max({largest, std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    }
    // While injecting, the channel owns its arrays and the record stays empty, so each channel
    // reads its own copy. Otherwise ownership goes to the record, and the channel that did the
    // reading is marked as a borrower like the rest; the arrays are then freed once, with the
    // record.
    if (mInjecting) {
        channel->mShared = false;
    } else {
        channel->mShared = true;
        record->deltas = channel->mDeltas;
        record->indices = channel->mIndices;
        record->count = n32;
    }
    float scale = 0.0f;
    float initial = 0.0f;
    channel->GetTrackingScale(&scale);
    channel->GetInitTrackingScale(&initial);
    // The scale is changed if it still equals the initial one, so a value set elsewhere survives.
    // It is a fiftieth of the largest delta component: 5 gives 0.1, and anything below 1, or no
    // deltas, gives 0.02.
    if (std::fabs(scale - initial) <= 1e-6f)
        channel->SetTrackingScale(n32 > 0 && largest >= 1.0f ? largest * 0.02f : 0.02f);
    CloseFile();
    return 0;
}

// ---- channels from the table ------------------------------------------------------------------------

void QEMorphReader::CreateMorphParmsFromWVD(QEActor3D* actor, bool ownerMatch)
{
    if (actor == nullptr || actor->mGeom == nullptr)
        return;
    for (MorphInfo* r : Records()) {
        // Without ownerMatch the table's records are taken whoever their owner is; a name the
        // actor already has is passed over.
        if (ownerMatch && !OwnerMatches(r, actor))
            continue;
        if (actor->FindParmByInternalName(r->name.c_str()) != nullptr)
            continue;
        auto* channel =
            dynamic_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, actor->mScene, nullptr));
        if (channel == nullptr)
            continue;
        channel->ITargetParm(r->name.c_str(), 1, 42, actor, 0, nullptr);
        channel->mTargetVertCount = static_cast<int32_t>(r->vertexCount);
        actor->AddParm(channel, false);
    }
}

void QEMorphReader::CreateMorphParmsFromWVD(QEFigure* figure)
{
    if (figure == nullptr)
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        CreateMorphParmsFromWVD(figure->mActorList.NthItem(i), true);
}

void QEMorphReader::DeleteMorphParmsFromWVD(QEActor3D* actor, bool ownerMatch)
{
    if (actor == nullptr)
        return;
    for (MorphInfo* r : Records()) {
        if (ownerMatch && !OwnerMatches(r, actor))
            continue;
        // Several channels can share the name, so the search repeats until none is left;
        // DeleteParm has to take the channel off the actor, or the loop would not end.
        while (QEParm* channel = actor->FindParmByInternalName(r->name.c_str()))
            actor->DeleteParm(channel);
    }
}

void QEMorphReader::DeleteMorphParmsFromWVD(QEFigure* figure)
{
    if (figure == nullptr)
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        DeleteMorphParmsFromWVD(figure->mActorList.NthItem(i), true);
}

// ---- free functions -------------------------------------------------------------------------------

void TrimInternalName(BString& name)
{
    TrimAt(name, " :");
}

void TrimInternalName2(BString& name)
{
    TrimAt(name, "_ :");
}

void SetKvrLocateMissingFileProc(KvrLocateMissingFileProc proc)
{
    sLocateProc = proc;
}

bool KvrFindMorphFileCallback(const char* missing, const char*, BString& found)
{
    if (sLocateProc == nullptr || missing == nullptr)
        return false;
    BString location;
    if (sLocateProc(missing, location) == -1)
        return false;
    // The located path is checked for existence, and found is written on success alone.
    BKorvuPath path(location.c_str(), BPath::kAutoPath);
    if (!path.FileExists())
        return false;
    found = path.GetFullPath();
    return true;
}

void DumpMarphTarget(QEFigure* figure, const char* morphName)
{
    if (figure == nullptr || morphName == nullptr || figure->mRootActor == nullptr)
        return;
    BPath folder = QEUniverse::KorvuTempPath();
    std::string path = folder.GetFullPath().c_str();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += "MorphDataDump.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* actor = figure->mActorList.NthItem(i);
        auto* list = actor->GetParmList();
        for (int32_t p = 1; list != nullptr && p <= list->Count(); ++p) {
            auto* t = dynamic_cast<QETargetParm*>(list->NthItem(p));
            if (t == nullptr || t->GetType() != QETargetParm::kID ||
                !strInternalNameMatch(t->GetInternalName(), morphName))
                continue;
            std::fprintf(out, "\n##########Actor Name  %s\n", actor->GetName());
            std::fprintf(out, "number of deltas   %ld\n", static_cast<long>(t->mDeltaCount));
            for (int32_t d = 0; t->mDeltas != nullptr && d < t->mDeltaCount; ++d)
                std::fprintf(out, "index %d %f %f %f\n", d, double(t->mDeltas[d].x), double(t->mDeltas[d].y),
                             double(t->mDeltas[d].z));
        }
    }
    std::fclose(out);
}

std::string QEAttributeContaining(const std::vector<std::string>& list, const char* text)
{
    // The whole attribute is returned, not the matching part, because MorphKeys appends it to the
    // key; an empty result means there is none.
    for (const std::string& a : list)
        if (a.find(text) != std::string::npos)
            return a;
    return std::string();
}

std::vector<QETargetParm*> QEMorphTargetsOf(QEActor3D* actor)
{
    std::vector<QETargetParm*> out;
    auto* list = actor != nullptr ? actor->GetParmList() : nullptr;
    // The type id is compared as well as the class, so channels of derived classes with an id of
    // their own are left out.
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i)
        if (auto* t = dynamic_cast<QETargetParm*>(list->NthItem(i));
            t != nullptr && t->GetType() == QETargetParm::kID)
            out.push_back(t);
    return out;
}

/*
 * Collects the morph channels of a scene, figure, prop or actor list and writes them as one binary
 * file: a header, an info section with a record per morph, then the vertex deltas. A SaveFile
 * overload calls Begin, sets a mode flag where it needs one, lets the Iterate methods fill mMorphs
 * and stamp attributes, and hands over to WriteAll. The attributes must be in place by then,
 * because OwnerOf reads them back while the records are written. Lengths and offsets not yet known
 * go out as zero and are patched later. A write error doesn't stop the pass; it sets mFailed,
 * which WriteAll tests before renaming.
 */
#include "QEngine/QEMorphWriter.h"

#include "Base/BString.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "rv_base/rv_replacingfile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kQEMorphWriterFile[] = "QEngine/QEMorphWriter";
// Limits the actor name alone; OwnerOf adds the id suffix after the cut, so a long name can't push
// the suffix out.
const size_t kQEMorphWriterNameCut = 126;

// Replaces the entry containing the text (if any) by the new entry at the end.
void ReplaceAttribute(std::vector<std::string>& list, const char* text, const std::string& entry)
{
    // The match is by substring, so a search for "wvd_" finds the old entry whatever its number.
    // Only the first match is removed, and the new entry moves to the end of the list.
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const std::string& a) { return a.find(text) != std::string::npos; });
    if (at != list.end())
        list.erase(at);
    list.push_back(entry);
}

std::string Numbered(int32_t n)
{
    return "wvd_" + std::to_string(n);
}

// The figure a figure hangs from: up the parents of its root actor to the first actor of
// another figure, and on from there.
QEFigure* RootFigure(QEFigure* figure)
{
    // The guard bounds the climb from figure to figure at 1000 steps, so figures parented in a
    // ring can't loop here forever. A figure with no foreign figure above it is its own root.
    for (int guard = 0; figure != nullptr && guard < 1000; ++guard) {
        QEActor3D* up = figure->mRootActor != nullptr ? figure->mRootActor->mParent : nullptr;
        // Skips free actors and the figure's own actors, so a figure parented to a prop that sits
        // in another figure's hand still reaches that figure.
        while (up != nullptr && (up->mFigure == nullptr || up->mFigure == figure))
            up = up->mParent;
        if (up == nullptr)
            break;
        figure = up->mFigure;
    }
    return figure;
}

}  // namespace

bool QEMorphWriter::msForceAllMorphsText = false;
bool QEMorphWriter::msForceAllMorphsBuiltin = false;
bool QEMorphWriter::msSaveFigForUndo = false;
BString QEMorphWriter::msBuiltInMorphResFileName;

// mSwap starts true, so numbers are written big-endian unless it is changed.
QEMorphWriter::QEMorphWriter()
    : mSwap(true), mSceneMode(false), mFigureGroup(false), mActorList(false), mCounter(0), mFile(nullptr)
{}

QEMorphWriter::~QEMorphWriter()
{
    if (mFile != nullptr)
        std::fclose(mFile);
}

// Resets the mode flags too, so a SaveFile must set its own flag after this call. mCounter is not
// touched here; the scene save resets it itself.
void QEMorphWriter::Begin()
{
    mOffsets.clear();
    mMorphs.clear();
    mSceneMode = false;
    mFigureGroup = false;
    mActorList = false;
}

// ---- collecting -----------------------------------------------------------------------------------

bool QEMorphWriter::IterateActorParms(QEActor3D* actor)
{
    // Returns whether the actor has morphs that count, which isn't the same as whether a channel
    // was added to mMorphs.
    if (actor == nullptr || actor->GetType() == QESceneObject::kControlPropID)
        return false;
    bool counts = false;
    for (QETargetParm* t : QEMorphTargetsOf(actor)) {
        if (t->mDeltaCount < 1 && t->mBinarySource == 0)
            continue;
        // Set before the scene-mode filter below: an actor whose channels are all filtered out
        // still counts and still gets its "wvd_" number, though it adds no record.
        counts = true;
        if (mSceneMode && t->mBinarySource != 0 && t->mBinarySource != 2)
            continue;
        // Deltas may still be unread in the channel's source file. They are loaded now because
        // WriteDataSection takes them straight from the channel's arrays.
        if (t->mIndices == nullptr && t->mMorphReader)
            t->mMorphReader->ReadMorphParmData(t);
        mMorphs.push_back(t);
    }
    if (mActorList && counts)
        ReplaceAttribute(actor->mAttributes, "wvdPropUUID",
                         std::string("wvdPropUUID") + MakeUuidString().c_str());
    return counts;
}

bool QEMorphWriter::IterateFigureParms(QEFigure* figure)
{
    if (figure == nullptr)
        return false;
    bool counts = false;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* actor = figure->mActorList.NthItem(i);
        if (!IterateActorParms(actor))
            continue;
        counts = true;
        // Props and hair inside a figure take their own numbers, ahead of the figure's. With two
        // such props in the first figure, they get wvd_0 and wvd_1 and the figure gets wvd_2.
        if (mSceneMode &&
            (actor->GetType() == QESceneObject::kPropID || actor->GetType() == QESceneObject::kHairPropID))
            ReplaceAttribute(actor->mAttributes, "wvd_", Numbered(mCounter++));
    }
    // A new id is made on each save, replacing the one left by an earlier save.
    if (mFigureGroup && counts)
        ReplaceAttribute(figure->mAttributes, "wvdFigUUID",
                         std::string("wvdFigUUID") + MakeUuidString().c_str());
    return counts;
}

// ---- saving ---------------------------------------------------------------------------------------

int QEMorphWriter::SaveFile(QEScene* scene, const char* path)
{
    Begin();
    mSceneMode = true;
    // Numbering restarts for each scene save, and the one counter serves both figures and props,
    // so no two owners in a save share a number.
    mCounter = 0;
    if (scene == nullptr)
        return 0;
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i) {
        QEFigure* figure = scene->mFigureList.NthItem(i);
        // The number is set after the figure's channels were collected. That is early enough,
        // since OwnerOf looks it up only during WriteAll.
        if (IterateFigureParms(figure))
            ReplaceAttribute(figure->mAttributes, "wvd_", Numbered(mCounter++));
    }
    for (int32_t i = 1; i <= scene->mActorList.Count(); ++i) {
        QEActor3D* actor = scene->mActorList.NthItem(i);
        // Actors that belong to a figure are left out here, so a channel already collected through
        // its figure isn't written twice.
        if (actor->mFigure == nullptr && IterateActorParms(actor))
            ReplaceAttribute(actor->mAttributes, "wvd_", Numbered(mCounter++));
    }
    return WriteAll(path);
}

int QEMorphWriter::SaveFile(const BDynamicArray<QEActor3D*>& actors, const char* path)
{
    Begin();
    mActorList = true;
    for (int32_t i = 1; i <= actors.Count(); ++i)
        IterateActorParms(actors.NthItem(i));
    return WriteAll(path);
}

int QEMorphWriter::SaveFile(QEActor3D* prop, const char* path)
{
    Begin();
    IterateActorParms(prop);
    return WriteAll(path);
}

int QEMorphWriter::SaveFile(QEFigure* figure, const char* path, bool withAttached)
{
    Begin();
    // Must be set before the figures are iterated, because IterateFigureParms checks it to decide
    // on the "wvdFigUUID" attribute.
    mFigureGroup = withAttached;
    if (figure == nullptr)
        return 0;
    if (withAttached) {
        QEFigure* root = RootFigure(figure);
        QEScene* scene = figure->mScene;
        bool rootListed = false;
        for (int32_t i = 1; scene != nullptr && i <= scene->mFigureList.Count(); ++i) {
            QEFigure* f = scene->mFigureList.NthItem(i);
            // Takes the root and each figure whose climb ends at the same root, so saving any
            // member of the group collects the whole group, not just what hangs below the given
            // figure.
            if (f == root || RootFigure(f) == root) {
                rootListed = rootListed || f == root;
                IterateFigureParms(f);
            }
        }
        // Covers a root that isn't in the scene's list, or a figure without a scene; the loop
        // above can't have collected it then.
        if (!rootListed && (scene == nullptr || scene->mFigureList.FindIndex(root) < 1))
            IterateFigureParms(root);
    } else {
        IterateFigureParms(figure);
    }
    return WriteAll(path);
}

int QEMorphWriter::WriteAll(const char* path)
{
    // This test comes before the path test: with nothing to write the result is 0 even for an
    // empty path, and an existing file stays as it is.
    if (mMorphs.empty())
        return 0;
    if (path == nullptr || *path == '\0')
        return -2;
    // A link stays a link: the file it leads to is replaced.
    const std::string target = RV_ReplacedPath(path);
    if (target.empty())
        return -2;
    // mkostemp needs the six X characters at the end and overwrites them in place, so temp holds
    // the real file name afterwards.
    std::string temp = RV_HiddenPrefix(target, "tmp") + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return -2;
    mFile = fdopen(fd, "wb");
    if (mFile == nullptr) {
        // When fdopen fails the descriptor still belongs to this function. Once it succeeds,
        // fclose closes both.
        close(fd);
        unlink(temp.c_str());
        return -2;
    }
    // The file gets the permissions an ordinary new file would have; one that replaces an older
    // file alone takes that file's owner and attributes (a set gives them to its files itself).
    fchmod(fd, 0666 & ~RV_CurrentUmask());
    if (mKeptTemporary == nullptr)
        RV_KeepAttributesOf(target, fd);
    // The flag is sticky within a save, so it is cleared here to let a writer be used again after
    // a failed one.
    mFailed = false;
    WriteHeader();
    WriteInfoSection();
    WriteDataSection();
    // The data is forced to disk before the rename below; otherwise a crash could leave the final
    // name on an incomplete file.
    const bool flushed = std::fflush(mFile) == 0 && fsync(fileno(mFile)) == 0;
    const bool closed = std::fclose(mFile) == 0;
    mFile = nullptr;
    // The order of the tests matters: rename runs only if all writes, the flush and the close
    // succeeded, and not at all when the caller keeps the temporary file.
    if (mFailed || !flushed || !closed ||
        (mKeptTemporary == nullptr && std::rename(temp.c_str(), target.c_str()) != 0)) {
        unlink(temp.c_str());
        return -2;
    }
    if (mKeptTemporary != nullptr)
        *mKeptTemporary = temp;
    return static_cast<int>(mMorphs.size());
}

// ---- the file parts -------------------------------------------------------------------------------

int QEMorphWriter::WriteHeader()
{
    WriteBuffer("KVMD", 4, "magic");
    WriteUInt32(1, "version");
    const uint32_t kind = mSceneMode ? 1 : mFigureGroup ? 2 : mActorList ? 3 : 0;
    WriteUInt32(kind, "kind");
    return 1;
}

void QEMorphWriter::WriteInfoSection()
{
    // The header takes 12 bytes, so the length field sits at offset 12.
    const long lengthAt = std::ftell(mFile);
    WriteUInt32(0, "info length");
    WriteUInt32(static_cast<uint32_t>(mMorphs.size()), "morph count");
    mOffsets.clear();
    for (QETargetParm* t : mMorphs)
        WriteMorphParmInfo(t);
    const long end = std::ftell(mFile);
    if (lengthAt < 0 || end < 0 || std::fseek(mFile, lengthAt, SEEK_SET) != 0)
        mFailed = true;
    // The length leaves out its own four bytes. One morph "A" owned by "B" takes 2 + 2 + 4 + 4 =
    // 12 bytes, plus 4 for the count; the end is at 32, and 32 - 12 - 4 = 16 is stored.
    WriteUInt32(static_cast<uint32_t>(end - lengthAt - 4), "info length");
    // Back to the end, or the data section would overwrite the morph count and the records.
    if (std::fseek(mFile, end, SEEK_SET) != 0)
        mFailed = true;
}

std::string QEMorphWriter::OwnerOf(QETargetParm* channel) const
{
    QEActor3D* actor = channel->GetActor();
    if (actor == nullptr)
        return std::string();
    BString trimmed(actor->GetInternalName());
    TrimInternalName(trimmed);
    std::string owner = trimmed.c_str();
    if (owner.size() > kQEMorphWriterNameCut)
        owner.resize(kQEMorphWriterNameCut);
    const bool bodyPart = actor->GetType() == QESceneObject::kBodyPartID;
    const bool prop = actor->IsKindOf(QESceneObject::kPropKind);
    // The suffix tells apart owners with equal actor names. In a scene, a body part carries its
    // figure's number and a prop its own, matching where the collecting step put them; in a figure
    // group both use the figure's id. A plain figure or prop save adds none.
    if (mSceneMode) {
        if (bodyPart && actor->mFigure != nullptr)
            owner += QEAttributeContaining(actor->mFigure->mAttributes, "wvd_");
        else if (prop)
            owner += QEAttributeContaining(actor->mAttributes, "wvd_");
    } else if (mFigureGroup) {
        if ((bodyPart || prop) && actor->mFigure != nullptr)
            owner += QEAttributeContaining(actor->mFigure->mAttributes, "wvdFigUUID");
    } else if (mActorList) {
        owner += QEAttributeContaining(actor->mAttributes, "wvdPropUUID");
    }
    return owner;
}

void QEMorphWriter::WriteMorphParmInfo(QETargetParm* channel)
{
    WritePascalString(channel->GetInternalName(), "morph name", 0);
    WritePascalString(OwnerOf(channel).c_str(), "actor internal name", 0);
    WriteUInt32(static_cast<uint32_t>(channel->mTargetVertCount), "vertex count");
    // Remembers where the placeholder goes. Entries are added in mMorphs order, so index m in
    // WriteDataSection means the same morph in both lists.
    mOffsets.push_back(std::ftell(mFile));
    WriteUInt32(0, "data offset");
}

void QEMorphWriter::WriteDataSection()
{
    for (size_t m = 0; m < mMorphs.size(); ++m) {
        QETargetParm* t = mMorphs[m];
        // The offset stored in the record counts from the start of the file. A failed ftell in
        // either section surfaces as a failed seek or a negative position and fails the save.
        const long at = std::ftell(mFile);
        if (at < 0 || std::fseek(mFile, mOffsets[m], SEEK_SET) != 0)
            mFailed = true;
        WriteUInt32(static_cast<uint32_t>(at), "data offset");
        if (std::fseek(mFile, at, SEEK_SET) != 0)
            mFailed = true;
        // Without both arrays the loop below would read through null. The count is zeroed on the
        // channel itself, and the morph keeps its record with an empty delta list.
        if (t->mDeltas == nullptr || t->mIndices == nullptr)
            t->mDeltaCount = 0;
        // A block takes 4 bytes plus 16 for each delta, so three deltas take 52.
        WriteUInt32(static_cast<uint32_t>(t->mDeltaCount), "delta count");
        for (int32_t i = 0; i < t->mDeltaCount; ++i) {
            WriteUInt32(static_cast<uint32_t>(t->mIndices[i]), "vertex index");
            WriteFlt32(t->mDeltas[i].x, "dx");
            WriteFlt32(t->mDeltas[i].y, "dy");
            WriteFlt32(t->mDeltas[i].z, "dz");
        }
    }
}

// ---- low-level writers ----------------------------------------------------------------------------

void QEMorphWriter::WriteBuffer(const void* data, size_t length, const char*)
{
    // A write of zero bytes succeeds. After a failure the later writes are still attempted, so
    // callers needn't check each one.
    const bool ok = mFile != nullptr && (length == 0 || std::fwrite(data, 1, length, mFile) == length);
    PB_ASSERT(ok, kQEMorphWriterFile);
    if (!ok)
        mFailed = true;
}

void QEMorphWriter::WriteChar(uint8_t byte, const char* label)
{
    WriteBuffer(&byte, 1, label);
}

void QEMorphWriter::EnsureBigEndian(uint32_t& value) const
{
    if (!mSwap)
        return;
    // Shifting picks the bytes by value, so the result doesn't depend on the host's byte order: 1
    // is always laid out as 00 00 00 01.
    uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    std::memcpy(&value, b, 4);
}

void QEMorphWriter::EnsureBigEndian(int32_t& value) const
{
    uint32_t u = static_cast<uint32_t>(value);
    EnsureBigEndian(u);
    std::memcpy(&value, &u, 4);
}

void QEMorphWriter::EnsureBigEndian(float& value) const
{
    // Moves the bit pattern without converting the number: 1.0f, which is 0x3F800000, becomes the
    // bytes 3F 80 00 00. Afterwards the float only carries bytes and must not be used in
    // arithmetic.
    uint32_t u;
    std::memcpy(&u, &value, 4);
    EnsureBigEndian(u);
    std::memcpy(&value, &u, 4);
}

void QEMorphWriter::WriteUInt32(uint32_t value, const char* label)
{
    EnsureBigEndian(value);
    WriteBuffer(&value, 4, label);
}

void QEMorphWriter::WriteFlt32(float value, const char* label)
{
    EnsureBigEndian(value);
    WriteBuffer(&value, 4, label);
}

void QEMorphWriter::WritePascalString(const char* text, const char* label, int alignment)
{
    // The length must fit its single byte, so longer text is cut at 255. Null and empty text both
    // give one zero byte and no padding.
    const size_t length = text != nullptr ? std::min<size_t>(std::strlen(text), 255) : 0;
    WriteChar(static_cast<uint8_t>(length), label);
    if (length == 0)
        return;
    WriteBuffer(text, length, label);
    if (alignment != 0) {
        // The length byte counts towards the alignment: four characters with alignment 4 make 5
        // bytes, and three zeros bring them to 8.
        for (size_t n = length + 1; n % static_cast<size_t>(alignment) != 0; ++n)
            WriteChar(0, label);
    }
}

// ---- built-in file paths --------------------------------------------------------------------------

const char* GetWVDFilePath(QEActor3D* prop)
{
    // Only channels with mBinarySource 1 are considered. The pointer belongs to the reader's
    // mPath, so it must not be kept across a change of that path, such as ResetBuiltInWVDFilePath
    // makes.
    for (QETargetParm* t : QEMorphTargetsOf(prop))
        if (t->mBinarySource == 1 && t->mMorphReader)
            return t->mMorphReader->mPath.c_str();
    return nullptr;
}

const char* GetWVDFilePath(QEFigure* figure)
{
    for (int32_t i = 1; figure != nullptr && i <= figure->mActorList.Count(); ++i)
        if (const char* path = GetWVDFilePath(figure->mActorList.NthItem(i)))
            return path;
    return nullptr;
}

int ResetBuiltInWVDFilePath(QEActor3D* prop, const char* path)
{
    if (prop == nullptr)
        return 0;
    // mBinarySource isn't tested here, unlike in GetWVDFilePath. A null path is stored as an empty
    // one, and the result is 1 even if no channel has a reader.
    for (QETargetParm* t : QEMorphTargetsOf(prop))
        if (t->mMorphReader)
            t->mMorphReader->mPath = BString(path != nullptr ? path : "");
    return 1;
}

int ResetBuiltInWVDFilePath(QEFigure* figure, const char* path)
{
    if (figure == nullptr)
        return 0;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        ResetBuiltInWVDFilePath(figure->mActorList.NthItem(i), path);
    return 1;
}

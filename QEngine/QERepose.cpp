// The repose tool's state: the instance, the figures and their data maps, the position lookups,
// the default reference figure and the repose properties. The transfer is QEReposeTransfer.cpp.
#include "QEngine/QERepose.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "Base/BPath.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

const char kQEReposeSrc[] = "QEngine/QERepose";
const char kDataFolder[] = ":Runtime:figures:Repose:";
const char kDefaultFigureFile[] = ":Runtime:figures:reposeReferenceFigure";
const char kDefaultFigureName[] = "__refRepose__";
const long kDefaultFigureType = 8888;
// Data lines hold at most 1,023 characters; longer ones are skipped whole.
const size_t kMaxLine = 1023;

// The map stores bare void pointers and does not know their type, so the records it owns are
// deleted here before the entries go. RemoveAll alone would leak them.
void ClearMap(BMapStringToPtr& map)
{
    for (__POSITION* pos = map.GetStartPosition(); pos != nullptr;) {
        BString key;
        void* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        delete static_cast<QEReposeRecord*>(value);
    }
    map.RemoveAll();
}

// Replaces the map's contents with the records of the figure's data file. False means a null
// figure, no file name or a file that did not open; in the last two cases the map has already been
// emptied, so no records of the previous figure remain in it.
bool LoadMap(BMapStringToPtr& map, const QEFigure* figure)
{
    if (figure == nullptr)
        return false;
    ClearMap(map);
    map.InitHashTable(139, true);
    const std::string name = QERepose::DataFileName(figure);
    if (name.empty())
        return false;
    return ReadReposeDataFile(ReposeDataPath(name).c_str(),
                              [&map](const std::string& part, const QEReposeRecord& r) {
                                  // The slot is held by reference so that a part named on two
                                  // lines keeps the last record and the earlier one is freed. On
                                  // first use there is nothing to free, and deleting null does
                                  // nothing.
                                  void*& slot = map[part.c_str()];
                                  delete static_cast<QEReposeRecord*>(slot);
                                  slot = new QEReposeRecord(r);
                              });
}

bool HasButtocks(const QEFigure* figure)
{
    return figure != nullptr && figure->FindBodyPartByInternalName("lButtock") != nullptr;
}

BString Trimmed(const char* internalName)
{
    BString name(internalName != nullptr ? internalName : "");
    TrimInternalName(name);
    return name;
}

int QEReposeCurrentFrame(const QEScene* scene)
{
    // The cast drops a fraction, so frame 12.7 is reported as 12; a scene without a movie counts
    // as frame 0.
    return scene->mMovie != nullptr ? static_cast<int>(scene->mMovie->GetCurrentFrame()) : 0;
}

void QEReposeGoToFrame(QEScene* scene, int frame)
{
    if (scene->mMovie != nullptr)
        scene->mMovie->SetCurrentFrame(static_cast<float>(frame), kFrameUnchanged, kFrameNoInterpolation,
                                       kFrameKeepMaterials);
}

void DeleteFigureWithActors(QEFigure* figure, BDynamicArray<QEFigure*>* list)
{
    // The caller's list lets go of the figure before it is deleted, so the list does not keep a
    // dangling pointer. Null means there is no such list to update.
    if (list != nullptr)
        list->Remove(figure);
    QEDeleteFigureWithActors(figure);
}

}  // namespace

// ==== data files =================================================================================

bool ParseReposeDataLine(const char* line, std::string* name, QEReposeRecord* record)
{
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    const char* p = line;
    const char* end = line + std::strlen(line);
    while (p < end && blank(*p))
        ++p;
    const char* word = p;
    while (p < end && !blank(*p))
        ++p;
    const size_t wordLength = static_cast<size_t>(p - word);
    if (wordLength == 0)
        return false;
    QEReposeRecord r{};
    for (float& v : r.v) {
        // std::from_chars skips neither white space nor a leading plus sign, so both are stepped
        // over by hand; without this "+0.25" would be rejected. In return the decimal point does
        // not depend on the locale.
        while (p < end && blank(*p))
            ++p;
        if (p < end && *p == '+')
            ++p;
        const std::from_chars_result got = std::from_chars(p, end, v);
        // A missing number, a word in its place or a value too large for a float all fail the
        // whole line.
        if (got.ec != std::errc())
            return false;
        p = got.ptr;
    }
    // Names are cut to 255 characters, the same limit MatchReferenceActor applies to the name it
    // looks up.
    name->assign(word, std::min<size_t>(wordLength, 255));
    *record = r;
    return true;
}

// Hands each well-formed line of the file to the callback, in file order. True means only that the
// file was opened: malformed lines are reported and passed over, and an empty file also gives
// true.
bool ReadReposeDataFile(
    const char* path, const std::function<void(const std::string& name, const QEReposeRecord& record)>& take)
{
    BFile* file = path != nullptr ? BFile::OpenFile(path, BFile::kBFileRead, false) : nullptr;
    if (file == nullptr)
        return false;
    // Lines end at a line feed only: a carriage return is a character of the line.
    std::string line;
    for (int c = file->getc(); c != -1; c = file->getc()) {
        bool tooLong = false;
        line.clear();
        // The first character was already read by the outer loop, so the body runs before the next
        // getc. An overlong line is still consumed up to its line feed, otherwise its tail would
        // be taken for a line of its own.
        for (; c != -1 && c != '\n'; c = file->getc()) {
            if (line.size() < kMaxLine)
                line.push_back(static_cast<char>(c));
            else
                tooLong = true;
        }
        // A leading carriage return marks a blank line of a file with CR LF endings, and '#' or
        // '/' in the first column marks a comment. The size test comes first, so line[0] exists
        // when it is read.
        if (tooLong || line.size() < 2 || line[0] == '\r' || line[0] == '#' || line[0] == '/')
            continue;
        std::string name;
        QEReposeRecord record;
        if (!ParseReposeDataLine(line.c_str(), &name, &record)) {
            PB_ASSERT(false, kQEReposeSrc);
            continue;
        }
        take(name, record);
    }
    file->Close();
    delete file;
    return true;
}

std::string ReposeDataPath(const std::string& fileName)
{
    // The folder is a colon-separated path relative to the content root; BPath turns it into a
    // full path of the platform.
    const std::string colon = std::string(kDataFolder) + fileName;
    const BPath path(colon.c_str(), BPath::kMacPath, KorvuContentRootPath().c_str());
    return path.GetFullPath().c_str();
}

std::string QERepose::GeometryBaseName(const QEFigure* figure)
{
    if (figure == nullptr)
        return std::string();
    // The resource path is a fixed array, so strnlen bounds the read even when the text fills it
    // with no terminator.
    std::string name(figure->mFigureResFile, strnlen(figure->mFigureResFile, sizeof figure->mFigureResFile));
    // The folders are cut before the extension, so a dot in a folder name cannot shorten the
    // result. For example ":Runtime:figures:v1.0:body.obj" becomes "body.obj" and then "body";
    // only the last dot counts, so "body.v2.obj" gives "body.v2".
    for (char separator : {'/', ':', '\\'})
        if (const size_t at = name.rfind(separator); at != std::string::npos)
            name.erase(0, at + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string QERepose::DataFileName(const QEFigure* figure)
{
    if (figure == nullptr || figure->mFigureResFile[0] == '\0')
        return std::string();
    return GeometryBaseName(figure) + ".dat";
}

// ==== the instance and its figures ================================================================

QERepose& QERepose::Inst()
{
    static QERepose instance;
    return instance;
}

QERepose::QERepose() : mRefData(10), mTargetData(10), mEnabled(gKorvuPrefs.repose != 0 ? 1 : 0)
{
    // Builds 24 names, two sides by four fingers by three joints, from "rIndex1" to "lPinky3".
    // Thumbs are not among them; their third joints have a list of their own.
    for (const char* side : {"r", "l"})
        for (const char* finger : {"Index", "Mid", "Ring", "Pinky"})
            for (const char* joint : {"1", "2", "3"})
                mFingerList.Add(BString((std::string(side) + finger + joint).c_str()));
    for (const char* name : {"rThumb3", "lThumb3"})
        mThumbList.Add(BString(name));
    for (const char* name : {"lForeArm", "rForeArm"})
        mForeArmList.Add(BString(name));
    for (const char* name : {"lCollar", "rCollar", "leftEye", "rightEye", "lEye", "rEye"})
        mRotOnlyList.Add(BString(name));
}

QERepose::~QERepose()
{
    ClearMap(mRefData);
    ClearMap(mTargetData);
}

void QERepose::InitRefFigHelperData()
{
    mRefHip = mRefLeftFoot = mRefRightFoot = nullptr;
    for (QEParm*& p : mRefFootParms)
        p = nullptr;
}

void QERepose::InitTargetFigHelperData()
{
    mTargetHip = mTargetLeftFoot = mTargetRightFoot = nullptr;
    for (QEParm*& p : mTargetFootParms)
        p = nullptr;
}

// Makes the figure the reference. The cached hip, foot and parameter pointers are dropped first
// because they belong to the previous figure, and mRefFig is set before the load because
// LoadRefAdjustedOriginEnds reads it. A figure without a data file is still accepted, since the
// load result is not checked. SetTargetFig follows the same steps for the target.
void QERepose::SetRefFig(QEFigure* figure)
{
    InitRefFigHelperData();
    mRefFig = figure;
    if (figure == nullptr)
        return;
    LoadRefAdjustedOriginEnds();
    // For the default figure the answer LoadDefaultFig stored is reused; for others the left
    // buttock part is looked up.
    mRefHasButtocks = figure == mDefaultFig ? mDefaultHasButtocks : HasButtocks(figure) ? 1 : 0;
}

void QERepose::SetTargetFig(QEFigure* figure)
{
    InitTargetFigHelperData();
    mTargetFig = figure;
    if (figure == nullptr)
        return;
    LoadTargetAdjustedOriginEnds();
    mTargetHasButtocks = figure == mDefaultFig ? mDefaultHasButtocks : HasButtocks(figure) ? 1 : 0;
}

bool QERepose::LoadRefAdjustedOriginEnds()
{
    return LoadMap(mRefData, mRefFig);
}

bool QERepose::LoadTargetAdjustedOriginEnds()
{
    return LoadMap(mTargetData, mTargetFig);
}

// ==== position lookups ============================================================================

bool QERepose::Lookup(const BMapStringToPtr& map, const BString& name, QEActor3D* actor, int first,
                      VERTEX* out, bool disp) const
{
    PB_ASSERT(actor != nullptr, kQEReposeSrc);
    void* value = nullptr;
    if (actor == nullptr || out == nullptr || !map.Lookup(name.c_str(), value) || value == nullptr)
        return false;
    // A record holds the origin in floats 0 to 2 and the end in floats 3 to 5, so callers pass 0
    // or 3 as first.
    const float* v = static_cast<const QEReposeRecord*>(value)->v + first;
    const VERTEX stored = {v[0], v[1], v[2]};
    VERTEX world;
    // Yields either the stored point moved by the actor's current world matrix, or the
    // displacement from that moved point back to the stored one. If the matrix only shifts by (0,
    // 1, 0), a stored (0, 5, 0) gives world (0, 6, 0) and displacement (0, -1, 0).
    MAT_VertTransform(&stored, &world, 1, actor->mFullWorldMatrix);
    *out = disp ? VERTEX{stored.x - world.x, stored.y - world.y, stored.z - world.z} : world;
    return true;
}

// The name looked up is mRefActorName, not one taken from the actor, so it has to be set for this
// actor before the call.
bool QERepose::RefOriginWDisp(QEActor3D* actor, VERTEX* out, bool disp)
{
    BString name = mRefActorName;
    // A thigh of a figure with buttocks starts where its buttock starts on one without.
    if (mRefHasButtocks && !mTargetHasButtocks && mRefFig != nullptr && actor != nullptr) {
        const char* buttock = strInternalNameMatch(name.c_str(), "lThigh")   ? "lButtock"
                              : strInternalNameMatch(name.c_str(), "rThigh") ? "rButtock"
                                                                             : nullptr;
        if (QEActor3D* part = buttock != nullptr ? mRefFig->FindBodyPartByInternalName(buttock) : nullptr) {
            // Name and actor change together, because the buttock's stored origin has to go
            // through the buttock's own world matrix. If the part is not found, both stay with the
            // thigh.
            name = Trimmed(part->GetInternalName());
            actor = part;
        }
    }
    return Lookup(mRefData, name, actor, 0, out, disp);
}

bool QERepose::RefEndWDisp(QEActor3D* actor, VERTEX* out, bool disp)
{
    // A missing end record raises the internal check, whereas the origin lookups report a missing
    // one only through their return value.
    const bool found = Lookup(mRefData, mRefActorName, actor, 3, out, disp);
    PB_ASSERT(found, kQEReposeSrc);
    return found;
}

bool QERepose::TargetOriginWDisp(QEActor3D* actor, VERTEX* out, bool disp)
{
    return Lookup(mTargetData, mTargetActorName, actor, 0, out, disp);
}

bool QERepose::TargetEndWDisp(QEActor3D* actor, VERTEX* out, bool disp)
{
    const bool found = Lookup(mTargetData, mTargetActorName, actor, 3, out, disp);
    PB_ASSERT(found, kQEReposeSrc);
    return found;
}

// ==== the default reference figure ================================================================

QEFigure* QERepose::LoadDefaultFig()
{
    QEScene* scene = QEScene::msCurrentScene;
    if (scene == nullptr)
        return nullptr;
    if (mDefaultFig != nullptr) {
        scene->NotifyHandler(kEventWorkEnds);
        return mDefaultFig;
    }
    QEAnimationLayer* layer = scene->CurrentLayer();
    if (scene->mLayerManager != nullptr)
        scene->mLayerManager->SetCurrentLayer(static_cast<QEAnimationLayer*>(nullptr));
    mDefaultHasButtocks = mRefHasButtocks = mTargetHasButtocks = 0;
    scene->NotifyHandler(kEventWorkBegins);
    const unsigned char redraw = reDrawOff;
    reDrawOff = 1;
    QEActor3D* selected = gSelectedActor;
    QEFigure* current = scene->mCurrentFigure;
    // The frame has to be noted before the jump to frame 0, since restore returns to it.
    const int frame = QEReposeCurrentFrame(scene);
    QEReposeGoToFrame(scene, 0);
    // The figures present before the read are remembered, so that whatever the file adds can be
    // told apart from them later.
    std::vector<QEFigure*> before;
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i)
        before.push_back(scene->mFigureList.NthItem(i));

    const BPath path(kDefaultFigureFile, BPath::kMacPath, KorvuContentRootPath().c_str());
    // The I/O flags are globals that steer the reader, so they are set just before ReadScript and
    // reset right after it, ahead of any exit.
    gIOFlags2 = kIO2Repose;
    gIOFlags = kIOSkipGeometry | kIOStandard;
    const int read = scene->ReadScript(path.GetFullPath().c_str(), 0, nullptr, 0, 0, 1);
    gIOFlags = kIOIdle;
    gIOFlags2 = 0;

    // The figure read is the scene's current one; a file without a figure leaves the old one current.
    QEFigure* figure = scene->mCurrentFigure;
    // With figures A and B in the scene and a file that adds none, the current figure is still A
    // or B, is found in the list and counts as not new.
    const bool isNew = figure != nullptr && std::find(before.begin(), before.end(), figure) == before.end();
    auto restore = [&]() {
        if (scene->mLayerManager != nullptr)
            scene->mLayerManager->SetCurrentLayer(layer);
        QEReposeGoToFrame(scene, frame);
        reDrawOff = redraw;
        gSelectedActor = selected;
        scene->mCurrentFigure = current;
    };
    // A read that reports success is not enough: the file must also have delivered a new figure,
    // or an existing one would be adopted as the default and later deleted by NullDefaultFig.
    if (mRefFileMissing || read != 0 || !isNew) {
        mEnabled = 0;
        // What a damaged file left of a figure goes again.
        for (int32_t i = scene->mFigureList.Count(); i >= 1; --i) {
            QEFigure* made = scene->mFigureList.NthItem(i);
            if (std::find(before.begin(), before.end(), made) == before.end())
                DeleteFigureWithActors(made, nullptr);
        }
        restore();
        return nullptr;
    }
    mDefaultFig = figure;
    // Chains are looked up under both capitalisations, and each one found is switched off on the
    // new figure.
    for (const char* chain : {"leftLeg", "rightLeg", "LeftLeg", "RightLeg"})
        if (QEInkyChain* c = figure->GetInkyChainByInternalName(chain))
            figure->ActivateInkyChain(c, 0);
    restore();
    // Worked out once here, so that SetRefFig and SetTargetFig can use the stored value when given
    // this figure.
    mDefaultHasButtocks = HasButtocks(figure) ? 1 : 0;
    figure->SetType(kDefaultFigureType);
    // The qualified calls go straight to the QESceneObject versions and bypass any override in the
    // figure's class.
    figure->QESceneObject::SetName(kDefaultFigureName);
    figure->QESceneObject::SetInternalName(kDefaultFigureName);
    scene->NotifyHandler(kEventWorkEnds);
    return figure;
}

void QERepose::NullDefaultFig(void* figureList)
{
    if (mDefaultFig == nullptr)
        return;
    QEFigure* figure = mDefaultFig;
    // The member is cleared before the deletion, so the next LoadDefaultFig reads the figure
    // afresh. Reference and target are reset while the figure still exists, if they point to it,
    // which also drops their cached part pointers.
    mDefaultFig = nullptr;
    if (mRefFig == figure)
        SetRefFig(nullptr);
    if (mTargetFig == figure)
        SetTargetFig(nullptr);
    // The list arrives as a void pointer and must really be a BDynamicArray of QEFigure pointers,
    // or null.
    DeleteFigureWithActors(figure, static_cast<BDynamicArray<QEFigure*>*>(figureList));
}

QEActor3D* QERepose::MatchReferenceActor(const char* name)
{
    if (name == nullptr || mRefFig == nullptr)
        return nullptr;
    const std::string cut(name, strnlen(name, 255));
    return mRefFig->FindBodyPartByInternalName(cut.c_str());
}

void QERepose::MacthSelection(QEFigure* figure)
{
    // The call loads the default figure when it is not there yet, so mDefaultFig is valid below
    // this line.
    if (figure == nullptr || LoadDefaultFig() == nullptr)
        return;
    // The old selection is cleared first, so the default figure ends up with only the parts
    // selected in the given figure that it also has. List indices run from 1 to Count.
    for (int32_t i = 1; i <= mDefaultFig->mActorList.Count(); ++i)
        if (QEActor3D* a = mDefaultFig->mActorList.NthItem(i))
            a->IncludeInSelection(false);
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* a = figure->mActorList.NthItem(i);
        if (a == nullptr || (a->mFlags & kActorInSelection) == 0)
            continue;
        QEActor3D* match = mDefaultFig->FindBodyPartByInternalName(a->GetInternalName());
        if (match == nullptr)
            continue;
        match->IncludeInSelection(true);
        // Selecting the actor is not enough here; the channels carry a selection flag of their
        // own, which is set on each one.
        QEForEachChannel<void (*)(QEParm*), QEParm>(match, [](QEParm* p) { p->mFlags |= kParmInSelection; });
    }
}

// ==== repose properties ===========================================================================

QERepoProperty::~QERepoProperty() = default;

// Attaches the figure's repose records to its actors as properties, one for each line of the data
// file. It does not use the maps of QERepose, so it works for a figure that is neither reference
// nor target.
void FigureSetupReposeProperty(QEFigure* figure)
{
    if (figure == nullptr)
        return;
    const std::string name = QERepose::DataFileName(figure);
    if (name.empty())
        return;
    ReadReposeDataFile(ReposeDataPath(name).c_str(),
                       [figure](const std::string& part, const QEReposeRecord& r) {
                           QEActor3D* actor = figure->FindBodyPartByInternalName(part.c_str());
                           // The internal name takes precedence; the external name is tried only
                           // when no part has that internal name.
                           if (actor == nullptr)
                               actor = figure->FindBodyPartByExternalName(part.c_str());
                           if (actor == nullptr) {
                               PB_ASSERT(false, kQEReposeSrc);
                               return;
                           }
                           if (actor->mProperties == nullptr)
                               actor->mProperties = new BPropertyRegistery(actor);
                           QERepoProperty* property = new QERepoProperty(r);
                           // A false result alone does not prove that the property was refused, so
                           // the registry is asked whether it holds this very object. Only if it
                           // does not is the property still ours to delete; deleting it otherwise
                           // would leave the registry with a dangling pointer.
                           if (!actor->mProperties->AttachProperty(property, true) &&
                               actor->mProperties->GetProperty(QERepoProperty::kID) != property)
                               delete property;  // not taken
                       });
}

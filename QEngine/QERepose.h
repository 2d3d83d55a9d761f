// QERepose: the one repose tool of the process, which carries a pose made on one figure (the
// reference) over to another (the target): the default reference figure, the per-figure repose
// data files, the position lookups built on them and the transfer itself (QEReposeTransfer.cpp).
// Owns its two data maps' records; borrows both figures, the hips, the feet and their channels.
// The default reference figure belongs to its scene while it is in the scene's figure list and to
// the tool otherwise (NullDefaultFig deletes it with its actors).
//
// Apply()                                       the target's scene, frames first .. last
//   MatchFigs() at frame 0                      height ratio, feet
//   IK chains of the target off                 FigureTempSetNonInkyParents
//   per frame: MatchHip(), ReposeActor(part)    each target body part, depth first
//   IK chains back on, SyncKeys()               hip and feet keys follow the reference's
#pragma once

#include "Base/BArrayString.h"
#include "Base/BMapStringToPtr.h"
#include "Base/BPropertyRegistery.h"
#include "Base/BString.h"

#include <cstdint>
#include <functional>
#include <string>

class QEActor3D;
class QEFigure;
class QEParm;
struct VERTEX;

// An adjusted origin (x, y, z) and adjusted end point (x, y, z) of a body part, in the part's
// rest coordinates (world units, y up, before any channel turns it).
struct QEReposeRecord {
    float v[6];
};

class QERepose {
public:
    // The one instance, made on the first call; it lives until the process ends. Engine thread only.
    static QERepose& Inst();
    ~QERepose();
    QERepose(const QERepose&) = delete;
    QERepose& operator=(const QERepose&) = delete;

    // The figures: links of the side cleared, the figure stored and, when it is not null, its data
    // map read and its buttocks flag set (the default figure's flag for the default figure).
    void SetRefFig(QEFigure* figure);
    void SetTargetFig(QEFigure* figure);
    void InitRefFigHelperData();
    void InitTargetFigHelperData();
    // The side's map from its figure's data file; false without figure or when the file does not
    // open (the map is left empty).
    bool LoadRefAdjustedOriginEnds();
    bool LoadTargetAdjustedOriginEnds();

    // The record of the side's current actor name (mRefActorName, mTargetActorName) transformed as
    // a row vector by the actor's world matrix: the world point, or with disp the stored point
    // minus it. False without record (or actor). The reference origin takes the reference
    // figure's buttock for a thigh while only the reference has buttocks.
    bool RefOriginWDisp(QEActor3D* actor, VERTEX* out, bool disp);
    bool RefEndWDisp(QEActor3D* actor, VERTEX* out, bool disp);
    bool TargetOriginWDisp(QEActor3D* actor, VERTEX* out, bool disp);
    bool TargetEndWDisp(QEActor3D* actor, VERTEX* out, bool disp);

    // The default reference figure, read into the current scene on first use (its type 8888, both
    // names "__refRepose__"); null without current scene or when it cannot be read, which also
    // switches reposing off. The scene's frame, layer, selection and current figure come back.
    QEFigure* LoadDefaultFig();
    // Deletes the default reference figure with its actors, out of the figure list (a
    // BDynamicArray<QEFigure*> of its scene, may be null) first; nothing without one.
    void NullDefaultFig(void* figureList);
    // The reference figure's body part of that internal name (cut to 255 characters); null.
    QEActor3D* MatchReferenceActor(const char* name);
    // The figure's selected actors become the selection of the default figure, their channels
    // marked selected.
    void MacthSelection(QEFigure* figure);

    // ---- the transfer (QEReposeTransfer.cpp) ----
    // Corrects the target over [mFirstFrame, mLastFrame] after both figures took the pose.
    void Apply();
    void MatchFigs();
    // Both feet of the figure and their translation channels on the reference or the target side:
    // false, nothing stored, when one is missing. size is not used.
    bool FindFeetSize(QEFigure* figure, float* size, bool isReference);
    void MatchHip();
    void ReposeActor(QEActor3D* target);
    // Adjusts the three copied angles (rotation-order positions) for figures whose parts differ;
    // true when it changed them.
    bool SpecialCases(QEActor3D* target, QEActor3D* reference, float* angles);
    void SyncKeys();
    void MatchBody();
    void MatchFeet();

    // The figure's geometry file name (as its "figureResFile" line gave it) cut after the last
    // '/', ':' and backslash in turn and before its last '.': "a:b.c.obj" gives "b.c".
    static std::string GeometryBaseName(const QEFigure* figure);
    // The file name of a figure's repose data: its geometry base name and ".dat"; "" without a
    // geometry file.
    static std::string DataFileName(const QEFigure* figure);

    QEFigure* mRefFig = nullptr;      // borrows
    QEFigure* mTargetFig = nullptr;   // borrows
    QEFigure* mDefaultFig = nullptr;  // see the header's first lines
    QEActor3D* mRefHip = nullptr;     // borrows, as the transfer found them
    QEActor3D* mTargetHip = nullptr;
    QEActor3D* mRefLeftFoot = nullptr;
    QEActor3D* mRefRightFoot = nullptr;
    QEActor3D* mTargetLeftFoot = nullptr;
    QEActor3D* mTargetRightFoot = nullptr;
    QEParm* mRefFootParms[6] = {};  // x, y, z translation of the left foot, then of the right foot
    QEParm* mTargetFootParms[6] = {};
    BMapStringToPtr mRefData;     // trimmed internal name -> QEReposeRecord (owned)
    BMapStringToPtr mTargetData;  // the same for the target
    BArrayString mFingerList;
    BArrayString mThumbList;
    BArrayString mForeArmList;
    BArrayString mRotOnlyList;  // parts that get the reference's angles and no alignment
    BString mRefActorName;      // the pair being reposed, without copy suffix
    BString mTargetActorName;
    float mHeightRatio = 1.0f;  // target hip height / reference hip height
    int32_t mFirstFrame = 0;    // the transfer's frames, set by the caller
    int32_t mLastFrame = 0;
    uint8_t mEnabled;  // from the preferences; only ever cleared
    uint8_t mFeetMatched = 0;
    uint8_t mDefaultHasButtocks = 0;
    uint8_t mRefHasButtocks = 0;
    uint8_t mTargetHasButtocks = 0;
    // Set by the scene parser when a "readScript" file does not open during a repose read; never
    // cleared.
    uint8_t mRefFileMissing = 0;

private:
    QERepose();
    bool Lookup(const BMapStringToPtr& map, const BString& name, QEActor3D* actor, int first, VERTEX* out,
                bool disp) const;
};

// The repose data of one body part as a property of the actor ('repo').
class QERepoProperty : public BDynamicProperty {
public:
    static constexpr uint32_t kID = 0x7265706F;  // 'repo'
    explicit QERepoProperty(const QEReposeRecord& record) : BDynamicProperty(kID), mRecord(record) {}
    ~QERepoProperty() override;

    QEReposeRecord mRecord;
};

// Gives each body part named in the figure's data file a QERepoProperty with its record.
void FigureSetupReposeProperty(QEFigure* figure);

// One line of a repose data file: the name and six numbers ("%s %f %f %f  %f %f %f", more items
// allowed). False for a line with fewer items or words where numbers stand.
bool ParseReposeDataLine(const char* line, std::string* name, QEReposeRecord* record);
// Calls take(name, record) for each accepted line of the data file at the full path, in file
// order (lines over 1,023 characters, comments, blank and malformed lines skipped); false when
// the file does not open.
bool ReadReposeDataFile(
    const char* path, const std::function<void(const std::string& name, const QEReposeRecord& record)>& take);
// The full path of a data file name in the repose data folder of the content root.
std::string ReposeDataPath(const std::string& fileName);

// The three angles ReposeActor keeps after the alignment: the copied ones when any aligned angle
// moved more than 50 degrees from its copy, else the aligned ones with the first one copied.
void ReposeKeptAngles(const float copied[3], const float aligned[3], float out[3]);

// A figure's IK chains taken out of play and brought back, the switches recorded in the caller's
// bytes (*record: one per chain of the figure).
void FigureTempSetNonInkyParents(QEFigure* figure, unsigned char** record);
void FigureTempRestoreInkyParents(QEFigure* figure, unsigned char* record);
// For a body part: its channels with codes 1 to 6 to 0; anything else (or null) is left alone.
void InitRotsTrans(void* object, long unused);

// BVH motion onto a figure: each joint finds its body part by the joint names that common capture
// skeletons use, then every frame of the take becomes keys of those body parts' channels.
#include "Base/BError.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEBVHData.h"
#include "QEngine/QEBVHWriter.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniversalNames.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// String table of the localised body-part names; the item numbers in kGroups and kChestTargets
// point into it.
const int kBodyPartTable = 1024;
// Entry of kMessageTable whose text has a %s for the joint name, filled in by SetNodeTargets.
const int kWarnUnknownJoint = 63;

struct JointGroup {
    const char* bodyPart;   // the second lookup
    int item;               // body-part name item of the name table; 0: `localName` instead
    const char* localName;  // the first lookup when item is 0
    // Room for eight names: the forearm rows use all eight, and a ninth would still compile but
    // leave no null for InList to stop at. Shorter rows get their null from the zero fill of the
    // unused entries.
    const char* joints[9];  // null-terminated
};

// The first row that lists the joint's name decides. Names are compared exactly, so spellings that
// differ only in case, a blank or an underscore need entries of their own.
const JointGroup kGroups[] = {
    {"hip", 6, nullptr, {"Hips", "pelvis", "Hip", "root"}},
    {"lThigh",
     7,
     nullptr,
     {"LeftHip", "Left Thigh", "Left_Thigh", "LeftUpLeg", "left_hip", "left hip", "lfemur"}},
    {"lShin",
     8,
     nullptr,
     {"LeftKnee", "Left Shin", "Left_Shin", "LeftLowLeg", "left_knee", "left knee", "ltibia"}},
    {"lFoot",
     9,
     nullptr,
     {"LeftAnkle", "Left Foot", "LeftFoot", "Left_Foot", "left_ankle", "left ankle", "lfoot"}},
    {"lToe", 0, "Left Toe", {"ltoes", "Left Toe", "Left Toes", "left_toes", "left toes"}},
    {"rThigh",
     10,
     nullptr,
     {"RightHip", "Right Thigh", "RightUpLeg", "Right_Thigh", "right_hip", "right hip", "rfemur"}},
    {"rShin",
     11,
     nullptr,
     {"RightKnee", "Right Shin", "Right_Shin", "RightLowLeg", "right_knee", "right knee", "rtibia"}},
    {"rFoot",
     12,
     nullptr,
     {"RightAnkle", "Right Foot", "Right_Foot", "RightFoot", "right_ankle", "right ankle", "rfoot"}},
    {"rToe", 0, "Right Toe", {"rtoes", "Right Toe", "Right Toes", "right_toes", "right toes"}},
    {"abdomen", 5, nullptr, {"Abdomen", "lumbar_5", "lumbar 5", "upperback"}},
    {"lCollar",
     19,
     nullptr,
     {"LeftCollar", "Left Collar", "Left_Collar", "left_sternum", "lcollar", "left sternum",
      "lshoulderjoint"}},
    {"lShldr",
     13,
     nullptr,
     {"LeftShoulder", "left_shoulder", "Left Shoulder", "Left_Shoulder", "left shoulder", "lhumerus",
      "LeftUpArm"}},
    {"lForeArm",
     14,
     nullptr,
     {"LeftElbow", "Left_Forearm", "Left Forearm", "left_elbow", "left elbow", "lradius", "lwrist",
      "LeftLowArm"}},
    {"lHand",
     15,
     nullptr,
     {"LeftWrist", "Left_Hand", "Left Hand", "left_wrist", "left wrist", "lhand", "LeftHand"}},
    {"rCollar",
     20,
     nullptr,
     {"RightCollar", "Right_Collar", "Right Collar", "right_sternum", "rcollar", "right sternum",
      "rshoulderjoint"}},
    {"rShldr",
     16,
     nullptr,
     {"RightShoulder", "Right_Shoulder", "Right Shoulder", "right_shoulder", "right shoulder", "rhumerus",
      "RightUpArm"}},
    {"rForeArm",
     17,
     nullptr,
     {"RightElbow", "Right_Forearm", "Right Forearm", "right_elbow", "right elbow", "rradius", "rwrist",
      "RightLowArm"}},
    {"rHand",
     18,
     nullptr,
     {"RightWrist", "Right_Hand", "Right Hand", "right_wrist", "right wrist", "rhand", "RightHand"}},
    {"neck", 3, nullptr, {"Neck", "cervical_6", "cervical 6", "neck"}},
    {"head", 2, nullptr, {"Head", "atlantal", "head"}},
    {"lThumb1", 0, "Left Thumb 1", {"lThumb", "lThumb1", "Left Thumb 1"}},
    {"rThumb1", 0, "Right Thumb 1", {"rThumb", "rThumb1", "Right Thumb 1"}},
};

// The chest group's joints go, in file order, to the chest and the left and right collars.
const char* const kChestJoints[] = {"Chest", "thorax_12", "thorax 12", "thorax", nullptr};
// Indexed by the number of chest joints met before. The joint lists are empty because kChestJoints
// does the matching.
const JointGroup kChestTargets[3] = {{"chest", 4, nullptr, {nullptr}},
                                     {"lCollar", 19, nullptr, {nullptr}},
                                     {"rCollar", 20, nullptr, {nullptr}}};

// Joints whose motion is taken as it stands, by joint name and by target name.
const char* const kUnalignedJoints[] = {
    "LeftAnkle", "LeftFoot", "Left Foot",  "lfoot",      "Left_Foot",  "left_ankle",  "left ankle",
    "RightFoot", "rfoot",    "Right_Foot", "Right Foot", "RightAnkle", "right_ankle", "right ankle",
    "root",      "pelvis",   "Hip",        "Hips",       "Chest",      "thorax_12",   "thorax 12",
    "thorax",    "Head",     "atlantal",   "head",       "lToe",       "rToe",        nullptr};
// Compared with the target's internal base name, so these body parts stay unaligned whatever the
// joint is called.
const char* const kUnalignedTargets[] = {"head", "hip", "lFoot", "rFoot", "chest", "lToe", "rToe", nullptr};

// Exact, case-sensitive search. The list must end in null, the only thing that stops the loop when
// nothing matches.
bool InList(const char* name, const char* const* list)
{
    for (; *list; ++list)
        if (std::strcmp(name, *list) == 0)
            return true;
    return false;
}

}  // namespace

// Tries the display name by exact comparison, then leaves the internal name to
// strInternalNameMatch. A null actor or name counts as no match.
unsigned char figureActorAnyNameMatch(void* actorPtr, void* namePtr)
{
    const QEActor3D* actor = static_cast<const QEActor3D*>(actorPtr);
    const char* name = static_cast<const char*>(namePtr);
    if (!actor || !name)
        return 0;
    if (std::strcmp(actor->GetName(), name) == 0)
        return 1;
    return strInternalNameMatch(actor->GetInternalName(), name) ? 1 : 0;
}

namespace {

QEActor3D* FindActor(QEFigure* figure, const char* name)
{
    // The list counts from 1, and when several actors match, the first in list order wins.
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* actor = figure->mActorList.NthItem(i);
        if (figureActorAnyNameMatch(actor, const_cast<char*>(name)))
            return actor;
    }
    return nullptr;
}

// Looks for the localised name first and the fixed one second: for "LeftHip" that is the text of
// item 7, then "lThigh". With item 0, as for the toes and thumbs, localName takes the place of the
// table text.
QEActor3D* FindGroupActor(QEFigure* figure, const JointGroup& group)
{
    const std::string local =
        group.item != 0
            ? std::string(XMLStringResGetLocStr(kBodyPartTable, group.item, group.bodyPart).c_str())
            : std::string(group.localName);
    if (QEActor3D* actor = FindActor(figure, local.c_str()))
        return actor;
    return FindActor(figure, group.bodyPart);
}

void Normalise(float v[3])
{
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // A zero vector stays as it is, which avoids a division by zero.
    if (squared <= 0.0f)
        return;
    const float inverse = 1.0f / std::sqrt(squared);
    for (int i = 0; i < 3; ++i)
        v[i] *= inverse;
}

}  // namespace

// Tries the chest list, then kGroups, and looks a joint up by its own name only when neither lists
// it. Both alignment matrices are reset for each joint, so UseBVHData can multiply by a parent's
// inverse alignment even when that parent has no target.
void QEBVHData::SetNodeTargets(QEFigure* figure, uint8_t quiet)
{
    if (!figure)
        return;
    int chestCount = 0;
    for (BVHNOD* node = mFirstNode; node; node = node->next) {
        const char* name = node->name ? node->name : "";
        QEActor3D* target = nullptr;
        bool grouped = false;
        if (InList(name, kChestJoints)) {
            grouped = true;
            // The first chest joint drives the chest, the second the left collar, the third the
            // right collar. A fourth gets no target, yet counts as grouped and is not looked up by
            // name.
            if (chestCount < 3)
                target = FindGroupActor(figure, kChestTargets[chestCount]);
            ++chestCount;
        }
        for (const JointGroup& group : kGroups) {
            // Tested at the top so that a chest joint skips the table and a match ends the search.
            if (grouped)
                break;
            if (InList(name, group.joints)) {
                grouped = true;
                target = FindGroupActor(figure, group);
            }
        }
        // A joint listed in a group whose body part the figure lacks does not come here; it stays
        // without a target.
        if (!grouped) {
            target = FindActor(figure, name);
            if (!target) {
                std::string universal(name);
                // The added 256 characters are zeros and give MakeUniversalName room to write a
                // longer name in place; c_str() below reads up to the first null.
                universal.resize(universal.size() + 256);
                MakeUniversalName(&universal[0], universal.size());
                target = FindActor(figure, universal.c_str());
            }
        }
        // Stored even when null, so that no target from an earlier figure remains.
        node->target = target;
        MAT_Identity(node->alignMatrix);
        MAT_Identity(node->alignInverseMatrix);
        if (!target) {
            // WORLD_ROOT goes unmatched without a warning.
            if (!quiet && std::strcmp(name, "WORLD_ROOT") != 0) {
                const BString format =
                    XMLStringResGetLocStr(kMessageTable, kWarnUnknownJoint,
                                          "BVH file: the joint %s is not known; its channels were skipped.");
                // The format is the engine's own text; the joint name goes in as data only.
                std::string text = format.c_str();
                const size_t at = text.find("%s");
                // A localised text without %s is shown unchanged.
                if (at != std::string::npos)
                    text.replace(at, 2, name);
                bWarning(text.c_str());
            }
            continue;
        }
        char baseName[QESceneObject::kNameSize];
        strInternalNameBase(target->GetInternalName(), baseName);
        // These joints keep the identity set above, so no correction for a differing rest pose is
        // applied to them.
        if (InList(name, kUnalignedJoints) || InList(baseName, kUnalignedTargets))
            continue;
        float b[3] = {node->endOffset[0], node->endOffset[1], node->endOffset[2]};
        float a[3] = {target->mEndPoint.x - target->mOrigin.x, target->mEndPoint.y - target->mOrigin.y,
                      target->mEndPoint.z - target->mOrigin.z};
        Normalise(a);
        Normalise(b);
        const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        // Above 0.999 the bones are less than 3 degrees apart and need no correction. Below -0.9
        // they point nearly opposite ways, where the axis of the turn is poorly defined. Both
        // cases keep the identity.
        if (d < -0.9f || d > 0.999f)
            continue;
        VERTEX va = {a[0], a[1], a[2]};
        VERTEX vb = {b[0], b[1], b[2]};
        MAT_AlignVectors(&va, &vb, node->alignMatrix);
        MAT_Inverse(4, node->alignMatrix, node->alignInverseMatrix);
    }
}

namespace {

bool NearIdentity(const float m[4][4])
{
    // A matrix left at MAT_Identity passes; the tolerance of 1e-6 allows for rounding in computed
    // ones.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(m[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-6f)
                return false;
    return true;
}

// When the joint's rest alignment is the identity, it absorbs no untargeted joint, the actor has no
// orientation frame and the file lists the actor's three rotations in its own order (last applied
// first), the actor's angles are the file's as they stand: taken without the matrix round trip, a
// take written and read again keeps every digit.
bool FileAnglesAsTheyStand(const QEBVHData& take, const BVHNOD& node, const QEActor3D& actor,
                           const int32_t gimbal[3], float angles[3])
{
    // Raw import always goes through the matrix. The other conditions stand for steps that would
    // change the angles: axis swap, the actor's own frame, the joint's alignment, an absorbed
    // parent and the parent's inverse alignment. A new step of that kind in UseBVHData needs its
    // condition here.
    if (take.mImportMode == 2 || take.mSwapXZ != 0 || (actor.mFlags & kActorOwnOrientation) != 0 ||
        !NearIdentity(node.alignMatrix) ||
        (node.parent != nullptr &&
         (node.parent->target == nullptr || !NearIdentity(node.parent->alignInverseMatrix))))
        return false;
    const BVHCHAN* rotations[3] = {nullptr, nullptr, nullptr};
    int found = 0;
    for (const BVHCHAN& channel : node.channels) {
        if (channel.code < 4 || channel.code > 6)
            continue;
        // The file order is compared with the gimbal read backwards: gimbal 1, 0, 2 wants codes 6,
        // 4, 5, that is Zrotation, Xrotation, Yrotation. Testing found first turns away a fourth
        // rotation before 2 - found becomes negative.
        if (found == 3 || channel.code != 4 + gimbal[2 - found])
            return false;
        rotations[found++] = &channel;
    }
    if (found != 3)
        return false;
    const int frame = take.mCurFrame;
    for (int k = 0; k < 3; ++k) {
        // Reversed again so that angles[k] belongs to axis gimbal[k], as the caller expects. With
        // gimbal 1, 0, 2, angles[0] is the Yrotation value.
        const BVHCHAN& channel = *rotations[2 - k];
        if (frame < 0 || frame >= channel.numValues)
            return false;
        angles[k] = channel.values[static_cast<size_t>(frame)];
    }
    return true;
}

}  // namespace

// Turns the take into keys from the movie's current frame on. The checks that can end the call
// come before the timeline is touched. Between TempSetNonInkyParents and TempRestoreInkyParents
// there must be no early return, or the temporary parents would stay.
void QEFigure::UseBVHData(QEBVHData* take, unsigned char smooth, unsigned char quiet)
{
    QEActor3D* root = mRootActor;
    if (!take || !root || take->mRefused)
        return;
    BVHWRITECTX bounds;
    for (int32_t i = 1; root->mChildList != nullptr && i <= root->mChildList->Count(); ++i)
        bvhCalcBVHBounds(root->mChildList->NthItem(i), &bounds);
    float scale = 1.0f;
    // Fits the take's height to the figure's: a figure 0.7 high and a take spanning 70 give 0.01.
    // Raw import keeps 1, and so does a span of 0, which cannot be divided by.
    if (take->mImportMode != 2 && take->mMaxEndY - take->mMinEndY != 0.0f)
        scale = (bounds.maxY - bounds.minY) / (take->mMaxEndY - take->mMinEndY);
    take->SetNodeTargets(this, quiet);
    bool matched = false;
    for (BVHNOD* node = take->mFirstNode; node && !matched; node = node->next)
        matched = node->target != nullptr;
    if (!matched) {
        // A take for another skeleton keys nothing and leaves the timeline as it was.
        bWarning(
            XMLStringResGetLocStr(QEBVHData::kMessageTable, QEBVHData::kWarnNoJointMatched,
                                  "BVH file: no joint matches a body part of the figure; nothing was keyed.")
                .c_str());
        return;
    }

    QEScene* scene = mScene;
    QEMovie* movie = scene ? scene->mMovie : nullptr;
    if (!movie || take->mNumFrames < 1)
        return;
    const int start = static_cast<int>(movie->GetCurrentFrame());
    // The movie is lengthened when needed but not shortened. From frame 10, a take of 100 frames
    // fills 10 to 109 and needs a length of 110.
    if (start + take->mNumFrames > movie->GetNumbFrames())
        movie->SetNumbFrames(start + take->mNumFrames, kFrameCountQuiet);
    scene->NotifyHandler(kEventWorkBegins);
    // The chains' actors take the take's rotations on their ordinary parents.
    const int last = movie->GetNumbFrames() - 1;
    TempSetNonInkyParents(start, last, 0, 0, 0);

    for (int32_t i = 1; i <= take->mNumFrames; ++i) {
        take->SetFrame(i);
        take->CalcTransforms();
        take->AbsorbUntargettedNodes();
        // The take counts from 1 and the movie from 0, so i = 1 lands on start. AddKey below is
        // given no frame number, so the movie must already stand on the right one.
        movie->SetCurrentFrame(static_cast<float>(start + i - 1), kFrameUnchanged, kFrameNoInterpolation,
                               kFrameKeepMaterials);
        for (BVHNOD* node = take->mFirstNode; node; node = node->next) {
            QEActor3D* actor = node->target;
            if (!actor)
                continue;
            long order[3] = {0, 1, 2};
            QEParm* axes[3] = {nullptr, nullptr, nullptr};
            actor->GetGimbal(order, &axes[0], &axes[1], &axes[2]);
            int32_t gimbal[3];
            // gimbal[k] serves as an index into axes and rotation below, so a value outside 0 to 2
            // is replaced by k.
            for (int k = 0; k < 3; ++k)
                gimbal[k] = static_cast<int32_t>(order[k] >= 0 && order[k] <= 2 ? order[k] : k);
            float m[4][4];
            MAT_Copy(node->absorbedMatrix, m);
            if (take->mImportMode != 2) {
                // Set aside because the alignment is meant for the rotation only; the parent's
                // inverse would otherwise swing the position as well.
                const float t[3] = {m[3][0], m[3][1], m[3][2]};
                m[3][0] = m[3][1] = m[3][2] = 0.0f;
                // With row vectors the product reads from left to right: the actor's rest
                // direction onto the joint's, then the take's motion, then the parent's alignment
                // undone.
                MAT_Concat4x4(node->alignMatrix, m, m);
                if (node->parent)
                    MAT_Concat4x4(m, node->parent->alignInverseMatrix, m);
                m[3][0] = t[0];
                m[3][1] = t[1];
                m[3][2] = t[2];
            }
            // Only body parts directly under the root are moved; for the others the channel
            // translations are not used.
            if (actor->mParent == root) {
                float t[3] = {m[3][0], m[3][1], m[3][2]};
                if (take->mImportMode != 2) {
                    t[0] = scale * t[0] - actor->mOrigin.x;
                    // Height relative to the rest pose: with the root joint at 0 and the lowest
                    // rest point at -90, a channel value of 92 and a scale of 0.01 give 0.02. x
                    // and z are taken relative to the actor's origin instead.
                    t[1] = (t[1] + take->mMinEndY) * scale;
                    t[2] = scale * t[2] - actor->mOrigin.z;
                }
                static const char* const kTranslations[3] = {"xtran", "ytran", "ztran"};
                for (int k = 0; k < 3; ++k) {
                    // When the named parameter is absent, codes 4, 5 and 6 are tried for x, y and
                    // z.
                    QEParm* parm = actor->FindParmByInternalName(kTranslations[k]);
                    if (!parm)
                        parm = actor->FindParmByCode(4 + k);
                    if (parm)
                        parm->SetValue(t[k]);
                }
            }
            // Expresses the motion in the actor's own axes before angles are taken from it. The
            // translation has been written by now and is not affected.
            if (actor->mFlags & kActorOwnOrientation) {
                MAT_Concat4x4(actor->mInvOrientationMatrix, m, m);
                MAT_Concat4x4(m, actor->mOrientationMatrix, m);
            }
            // Scales are set by raw import only; the fitted import leaves them out.
            if (take->mImportMode == 2) {
                float s[3];
                MAT_ExtractScales(m, &s[0], &s[1], &s[2]);
                for (int k = 0; k < 3; ++k)
                    if (QEParm* parm = actor->FindParmByCode(7 + k))
                        parm->SetValue(s[k]);
            }
            // The take's first frame has no earlier angles of its own to follow, so it is handled
            // as without smoothing.
            const bool hinted = smooth && i > 1;
            float angles[3] = {0.0f, 0.0f, 0.0f};
            // A smoothed take picks each frame's angles near the last ones: the matrix way.
            if (hinted || !FileAnglesAsTheyStand(*take, *node, *actor, gimbal, angles))
                MAT_FindGimbalRotsSmart(m, angles, gimbal, hinted ? actor->mRotation.x : 0.0f,
                                        hinted ? actor->mRotation.y : 0.0f,
                                        hinted ? actor->mRotation.z : 0.0f);
            float* rotation[3] = {&actor->mRotation.x, &actor->mRotation.y, &actor->mRotation.z};
            for (int k = 0; k < 3; ++k) {
                // Clears rounding noise: an angle of 0.000003 is keyed as 0.
                if (std::fabs(angles[k]) < 0.00001f)
                    angles[k] = 0.0f;
                // angles runs in gimbal order, axes and rotation in x, y, z order, hence the
                // double index. mRotation is written even when the axis has no parameter, as the
                // hints above are read from it.
                if (axes[gimbal[k]])
                    axes[gimbal[k]]->SetValue(angles[k]);
                *rotation[gimbal[k]] = angles[k];
            }
            // Comes after the actor's values are set. If two joints share an actor, such as a
            // second chest joint and "LeftCollar", the one later in the list sets its values last.
            actor->AddKey(false);
        }
    }
    // Takes the same range as the call before the loop.
    TempRestoreInkyParents(start, last, 0, 0);
    scene->NotifyHandler(kEventFigureChanged);
    // The loop has left the movie on the take's last frame; this returns it to the frame where the
    // keys begin.
    movie->SetCurrentFrame(static_cast<float>(start), kFrameUnchanged, kFrameNoInterpolation,
                           kFrameKeepMaterials);
    scene->NotifyHandler(kEventSceneChanged);
    scene->InvalidateView(2, 1);
}

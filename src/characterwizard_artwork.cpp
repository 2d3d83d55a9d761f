/*
 * Builds the stack of layers for one character view: mesh layers for the torso, pelvis and limbs,
 * a group with the head and face parts, and patch layers over the joints. A view method first
 * calls BeginArtwork, then adds layers in the order they have to stack, storing new meshes in
 * member slots such as fTorsoLayer. Later steps read those slots as patch targets, and the body
 * drawing fills the meshes, so a slot has to be set before its use. Where a part document is
 * given, PartCopy places a duplicate of one of its layers instead of an empty mesh.
 */
#include "src/characterwizard.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_memstream.h"
#include "rv_scripting/rv_lua.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// ---------------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------------

const char* const kPelvis = "/CharacterWizard/Pelvis=Pelvis";
const char* const kTorso = "/CharacterWizard/Torso=Torso";
const char* const kBelt = "/CharacterWizard/Belt=Belt";
const char* const kHead = "/CharacterWizard/Head=Head";
const char* const kMouth = "/CharacterWizard/Mouth=Mouth";
const char* const kNose = "/CharacterWizard/Nose=Nose";
const char* const kEyeL = "/CharacterWizard/EyeL=Eye L";
const char* const kEyeR = "/CharacterWizard/EyeR=Eye R";
const char* const kHair = "/CharacterWizard/Hair=Hair";
const char* const kHeadProp = "/CharacterWizard/HeadProp=Head Prop";

// Fallback chains of part-document layer names, per view (index view - 1: front, front 3/4, side,
// back 3/4, back); each chain ends with null.
using Chain = const char* const[5];
// These names serve the feet as well as the hands: AddFoot looks up the same chains in FeetDoc.
// PartCopy walks a chain from left to right, so a front 3/4 view tries "Left Side" before "Left
// Front". The plain front and back entries have no fallback, and a document without that layer
// gives no part.
const Chain kHandL[5] = {{"Left Front", nullptr},
                         {"Left Front 3/4", "Left Side", "Left Front", nullptr},
                         {"Left Side", "Left Front", nullptr},
                         {"Left Back 3/4", "Left Side", "Left Front", nullptr},
                         {"Left Back", nullptr}};
const Chain kHandR[5] = {{"Right Front", nullptr},
                         {"Right Front 3/4", "Right Side", "Right Front", nullptr},
                         {"Right Side", "Right Front", nullptr},
                         {"Right Back 3/4", "Right Side", "Right Front", nullptr},
                         {"Right Back", nullptr}};
const Chain kHeadNames[5] = {{"Front", "Side", nullptr},
                             {"Front 3/4", "Side", "Front", nullptr},
                             {"Side", "Front", nullptr},
                             {"Back 3/4", "Side", "Front", nullptr},
                             {"Back", "Front", "Side", nullptr}};
// Hair has no fallbacks: a head document that lacks the layer for a view gives no hair in that
// view.
const Chain kHairNames[5] = {{"Hair Front", nullptr},
                             {"Hair Front 3/4", nullptr},
                             {"Hair Side", nullptr},
                             {"Hair Back 3/4", nullptr},
                             {"Hair Back", nullptr}};
const Chain kMouthNames[5] = {{"Front", nullptr},
                              {"Front 3/4", "Side", "Front", nullptr},
                              {"Side", "Front", nullptr},
                              {"Back 3/4", "Back", "Side", "Front", nullptr},
                              {"Back", nullptr}};
const Chain kNoseNames[5] = {{"Front", nullptr},
                             {"Front 3/4", "Side", "Front", nullptr},
                             {"Side", "Front", nullptr},
                             {"Back 3/4", "Side", "Front", nullptr},
                             {"Back", nullptr}};
// The side entry holds just the ending null because the left eye is not shown from the side;
// addEye returns early for that case too.
const Chain kEyeLNames[5] = {{"Left Front", nullptr},
                             {"Left Front 3/4", "Left Side", "Left Front", nullptr},
                             {nullptr},
                             {"Left Back 3/4", "Left Back", "Left Side", "Left Front", nullptr},
                             {"Left Back", nullptr}};
const Chain kEyeRNames[5] = {{"Right Front", nullptr},
                             {"Right Front 3/4", "Right Side", "Right Front", nullptr},
                             {"Right Side", "Right Front", nullptr},
                             {"Right Back 3/4", "Right Back", "Right Side", "Right Front", nullptr},
                             {"Right Back", nullptr}};
const Chain kPropNames[5] = {{"Front", nullptr},
                             {"Front 3/4", "Side", "Front", nullptr},
                             {"Side", "Front", nullptr},
                             {"Back 3/4", "Side", "Front", nullptr},
                             {"Back", "Front", nullptr}};

// Null text and blank text both give an empty string. For "  Left Side " the first kept index is 2
// and the last is 10, so 10 - 2 + 1 = 9 characters remain.
std::string Trimmed(const char* text)
{
    std::string s = text ? text : "";
    const char* space = " \t\r\n\f\v";
    const size_t first = s.find_first_not_of(space);
    // Blank text has to leave here, since substr throws std::out_of_range when its start is npos.
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// Gives the point at distance x along the bone in its rest pose, in bone layer coordinates; x = 0
// is the base. Without a bone the point (x, 0, 0) comes back untransformed.
RV_Vector3 Rest3(M_Bone* bone, float x)
{
    RV_Vector3 p(x, 0, 0);
    if (bone)
        bone->fRestMatrix.Transform(p);
    return p;
}

// Clears gFileSaveDoc on every path out of the copy.
class FileSaveDocScope {
public:
    // The global is touched on the interface thread only. fSet keeps that decision, so the
    // destructor clears the global just when this object has set it.
    explicit FileSaveDocScope(QuroDoc* doc) : fSet(RV_Lua::OnInterfaceThread())
    {
        if (fSet)
            gFileSaveDoc = doc;
    }
    // This resets to null and does not restore an earlier value, so scopes must not be nested: the
    // inner one would clear the document of the outer one.
    ~FileSaveDocScope()
    {
        if (fSet)
            gFileSaveDoc = nullptr;
    }
    // A copied scope would run the destructor twice and clear the global while the other object
    // still needs it.
    FileSaveDocScope(const FileSaveDocScope&) = delete;
    FileSaveDocScope& operator=(const FileSaveDocScope&) = delete;

private:
    bool fSet;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Copies of part-document layers
// ---------------------------------------------------------------------------------------------------

QuroLayer* CharacterWizard::DuplicateLayer(QuroDoc* doc, const char* name)
{
    if (!doc || !name)
        return nullptr;
    // The duplicate is made by saving the layer to memory and loading it into a fresh layer of the
    // same type. The first layer whose trimmed name matches wins. The caller owns the result until
    // it is added to a group; null means that no layer matched or that a stream step failed.
    QuroLayer* source = nullptr;
    for (int i = 0; i < doc->CountLayers() && !source; i++) {
        QuroLayer* layer = doc->Layer(i);
        if (layer && Trimmed(layer->Name()) == name)
            source = layer;
    }
    if (!source)
        return nullptr;
    RV_MemStream stream;
    if (stream.OpenWrite() != 0)
        return nullptr;
    // The version is set before saving, and the same stream is read back, so both passes work
    // under one version number.
    stream.SetVersion(gProjFileVersion);
    {
        // The inner braces end the scope right after Save, so gFileSaveDoc is cleared again before
        // Load runs.
        FileSaveDocScope scope(doc);
        source->Save(&stream);
    }
    stream.Rewind();
    QuroLayer* copy = QuroLayer::CreateLayer(source->LayerType());
    // No group owns the copy yet, so a failed load has to delete it here.
    if (!copy->Load(&stream)) {
        delete copy;
        return nullptr;
    }
    // The content came from a part document, so the copy has to be tied to the character's own
    // document.
    copy->SetDoc(fDoc);
    return copy;
}

// Adds an empty mesh to parent and returns it for the caller to keep in a slot. A negative bone
// leaves the layer unbound, and fBoneId is not indexed with it.
MeshLayer* CharacterWizard::NewPartLayer(GroupLayer* parent, int bone, const char* nameKey)
{
    auto* layer = new MeshLayer();
    layer->SetScaleCompensation(ScaleCompensation);
    if (bone >= 0)
        layer->SetLayerParentBone(fBoneId[bone]);
    layer->SetName(QuroAppString(nameKey));
    parent->AddLayer(layer, true);
    return layer;
}

// Duplicates the first layer found along names, then turns, moves and scales it so that its origin
// lands on anchor. When it returns null, nothing has been added to parent. The names list must end
// in null, because that is what stops the search when no name matches.
QuroLayer* CharacterWizard::PartCopy(GroupLayer* parent, QuroDoc* doc, const char* const* names,
                                     const RV_Vector3& anchor, float factor, int limbBone, bool isHand,
                                     const char* nameKey)
{
    if (!doc || !parent)
        return nullptr;
    QuroLayer* copy = nullptr;
    for (int i = 0; names[i] && !copy; i++)
        copy = DuplicateLayer(doc, names[i]);
    if (!copy)
        return nullptr;
    // isHand is tested first, so the -1 passed for head parts never indexes fBone.
    if (isHand && fBone[limbBone]) {
        M_Bone* hand = fBone[limbBone];
        const RV_Vector2 d = hand->fRestTip - hand->fRestBase;
        // The angle is measured from the +y axis and added to the part's own rotation. A hand bone
        // pointing along +y adds 0, one pointing along +x adds atan2(-1, 0), a quarter turn
        // clockwise.
        copy->fRotationZ.SetValue(0, copy->fRotationZ.GetValue(0) + std::atan2(-d.x, d.y));
    }
    const RV_Vector2 origin = copy->Origin();
    copy->fTranslation.Clear(0);
    // Taking off the origin puts the part's pivot on the anchor: anchor x 0.5 with origin x 0.2
    // gives a translation of 0.3.
    copy->fTranslation.SetValue(0, RV_Vector3(anchor.x - origin.x, anchor.y - origin.y, anchor.z));
    const RV_Vector3 scale = copy->fScale.GetValue(0);
    // The part's own scale is multiplied, not replaced, so proportions set in its document
    // survive: 2 with a factor of 0.15 becomes 0.3.
    copy->fScale.SetValue(0, RV_Vector3(scale.x * factor, scale.y * factor, scale.z * factor));
    // Head parts pass -1 because they sit in the head group, and that group is already bound to a
    // bone.
    if (limbBone >= 0)
        copy->SetLayerParentBone(fBoneId[limbBone]);
    copy->SetName(QuroAppString(nameKey));
    parent->AddLayer(copy, true);
    ApplyStyle(copy);
    return copy;
}

// ---------------------------------------------------------------------------------------------------
// Limbs and the head group
// ---------------------------------------------------------------------------------------------------

QuroLayer* CharacterWizard::AddHand(GroupLayer* parent, int hand, CharacterDirection view)
{
    const char* nameKey =
        hand == B_HAND_L ? "/CharacterWizard/HandL=Hand L" : "/CharacterWizard/HandR=Hand R";
    // The slot stays null when the hand comes from HandDoc. DrawLimbs and CreateMannequinBody test
    // HandDoc before they draw a generic hand into it.
    MeshLayer*& slot = hand == B_HAND_L ? fHandLLayer : fHandRLayer;
    slot = nullptr;
    if (HandDoc) {
        const Chain& chain = (hand == B_HAND_L ? kHandL : kHandR)[view - 1];
        return PartCopy(parent, HandDoc, chain, Rest3(fBone[hand], 0), HandLength.value * 0.5f, hand, true,
                        nameKey);
    }
    // A drawn hand is one empty mesh inside a switch layer. The switch carries the bone, while the
    // slot holds the inner mesh, since that is what gets drawn into.
    auto* group = new SwitchLayer();
    group->SetName(QuroAppString(nameKey));
    group->SetLayerParentBone(fBoneId[hand]);
    auto* layer = new MeshLayer();
    layer->SetScaleCompensation(true);
    layer->SetName(QuroAppString(nameKey));
    group->AddLayer(layer, true);
    // The switch picks its child by name, so this has to come after the child was named.
    group->SetValue(0, layer->Name());
    parent->AddLayer(group, true);
    slot = layer;
    return group;
}

QuroLayer* CharacterWizard::AddFoot(GroupLayer* parent, int foot, CharacterDirection view)
{
    const char* nameKey =
        foot == B_FOOT_L ? "/CharacterWizard/FootL=Foot L" : "/CharacterWizard/FootR=Foot R";
    MeshLayer*& slot = foot == B_FOOT_L ? fFootLLayer : fFootRLayer;
    slot = nullptr;
    if (FeetDoc) {
        const Chain& chain = (foot == B_FOOT_L ? kHandL : kHandR)[view - 1];
        QuroLayer* copy = PartCopy(parent, FeetDoc, chain, Rest3(fBone[foot], 0), FootLength.value * 0.5f,
                                   foot, false, nameKey);
        // The back view patches the ankle with the foot layer, so a copied foot is recorded for
        // that view alone. The type test is what makes the cast valid; a copy of another type
        // leaves the slot null and gets no ankle patch.
        if (view == DIR_BACK && copy && copy->LayerType() == QuroLayer::LT_VECTOR)
            slot = static_cast<MeshLayer*>(copy);
        return copy;
    }
    slot = NewPartLayer(parent, foot, nameKey);
    return slot;
}

// Gathers head, face, hair and prop in one group so that they follow one bone. Heights are
// fractions of the way from P0 to P1, while Sx and Sy scale the sideways and vertical offsets. A
// part without a document is skipped, because PartCopy returns early on a null one.
GroupLayer* CharacterWizard::BuildHeadGroup(BoneLayer* boneLayer, CharacterDirection view)
{
    const bool creature = CharacterType == CHAR_CREATURE;
    auto* group = new GroupLayer();
    group->SetName(QuroAppString(kHead));
    group->SetScaleCompensation(ScaleCompensation);
    M_Bone* torso = fBone[B_TORSO];
    const float Lh = fHeadFraction;
    const float Lt = torso ? torso->fLength : 0.0f;
    // The Creature's face sits on its torso, so the group is bound there and raised: with Lh 0.3
    // and Lt 0.4 the shift is 0.3 - 0.1 = 0.2.
    if (creature) {
        group->SetLayerParentBone(fBoneId[B_TORSO]);
        group->fTranslation.SetValue(0, RV_Vector3(0, Lh - 0.25f * Lt, 0));
    } else {
        group->SetLayerParentBone(fBoneId[B_HEAD]);
    }
    boneLayer->AddLayer(group, true);

    // Anchors along the head (or, for the Creature, along the torso up to the head's height).
    RV_Vector3 P0, P1;
    float Sx, Sy;
    const float m = std::max(ShoulderWidth.value / 2 + ArmWidth.value, BellyWidth.value / 2);
    if (creature) {
        P0 = Rest3(torso, 0);
        P1 = Rest3(torso, Lt + Lh);
        Sy = Lt + Lh;
        Sx = view == DIR_FRONT ? Lt + Lh : 1.5f * m;
    } else {
        P0 = Rest3(fBone[B_HEAD], 0);
        P1 = Rest3(fBone[B_HEAD], Lh);
        Sx = Sy = Lh;
    }
    // The fraction is not clamped: 0 gives a, 1 gives b, and a larger value runs past b.
    const auto along = [&](const RV_Vector3& a, const RV_Vector3& b, float f) {
        return RV_Vector3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
    };
    const auto offset = [](RV_Vector3 p, double dx, double dy) {
        return RV_Vector3(static_cast<float>(p.x + dx), static_cast<float>(p.y + dy), p.z);
    };
    const double ES = EyeSpacing.value, FHC = FacialHorizontalCorrection.value;
    // This shift is added to the height of mouth, nose and eyes alike, so the face moves as a
    // whole.
    const double fvc = FacialVerticalCorrection.value * Sy;
    double mouthX = 0, noseX = 0, eyeLX = 0, eyeRX = 0, eyeLY = 0, eyeRY = 0;
    switch (view) {
        case DIR_FRONT:
            // Seen from the front the left eye lies on +x, from behind on -x. With ES 0.4 and Sx 1
            // the eyes are at 0.2 and -0.2. Mouth and nose stay on the axis, and FHC has no effect
            // in these two views.
            eyeLX = 0.5 * ES * Sx;
            eyeRX = -0.5 * ES * Sx;
            break;
        case DIR_BACK:
            eyeLX = -0.5 * ES * Sx;
            eyeRX = 0.5 * ES * Sx;
            break;
        case DIR_FRONT_34:
        case DIR_BACK_34: {
            // The face slides towards +x in the 3/4 views. With Sx 1, ES 0.4 and FHC 0, mouth and
            // nose land at 0.19 and the eyes at 0.37 and -0.03.
            const float base = 0.19f * Sx;
            mouthX = noseX = base + 0.475 * FHC * Sx;
            eyeLX = 0.17f * Sx + 0.5f * ES * Sx + 0.475 * FHC * Sx;
            eyeRX = 0.17f * Sx - 0.5f * ES * Sx + 0.475 * FHC * Sx;
            // The line of the eyes is tilted: with ES 0.4 and Sy 1 the left eye rises by 0.012 and
            // the right one drops by as much, and the back 3/4 view swaps them.
            const double tilt = (view == DIR_FRONT_34 ? 0.03 : -0.03) * ES * Sy;
            eyeLY = tilt;
            eyeRY = -tilt;
            break;
        }
        default:
            // In the side view, with Sx 1, ES 0.4 and FHC 0, the right eye lands at 0.475 - 0.2 =
            // 0.275. eyeLX stays 0 because the left eye is not added.
            mouthX = 0.4f * Sx + FHC * Sx;
            noseX = 0.45f * Sx + FHC * Sx;
            eyeRX = 0.475f * Sx + FHC * Sx - 0.5f * ES * Sx;
            break;
    }
    const float faceUnit = creature ? fTorsoFraction : Lh;
    const int v = view - 1;
    const bool faceShown = !(creature && (view == DIR_BACK || view == DIR_BACK_34));

    const auto addHead = [&] {
        if (creature)
            return;
        if (HeadDoc) {
            PartCopy(group, HeadDoc, kHeadNames[v], P0, Lh * 0.5f, -1, false, kHead);
        } else {
            auto* layer = new MeshLayer();
            layer->SetScaleCompensation(true);
            layer->SetName(QuroAppString(kHead));
            group->AddLayer(layer, true);
            // This slot is set under the same condition, no HeadDoc, under which the body methods
            // call CreateMannequinHead.
            fHeadLayer = layer;
        }
    };
    const auto addMouth = [&] {
        if (faceShown)
            PartCopy(group, MouthDoc, kMouthNames[v], offset(along(P0, P1, MouthHeight.value), mouthX, fvc),
                     faceUnit * MouthSize.value, -1, false, kMouth);
    };
    const auto addNose = [&] {
        if (faceShown)
            PartCopy(group, NoseDoc, kNoseNames[v], offset(along(P0, P1, NoseHeight.value), noseX, fvc),
                     faceUnit * NoseSize.value, -1, false, kNose);
    };
    const auto addEye = [&](bool left) {
        if (!faceShown || (left && view == DIR_SIDE))
            return;
        PartCopy(group, EyesDoc, left ? kEyeLNames[v] : kEyeRNames[v],
                 offset(along(P0, P1, EyeHeight.value), left ? eyeLX : eyeRX, (left ? eyeLY : eyeRY) + fvc),
                 faceUnit * EyeSize.value, -1, false, left ? kEyeL : kEyeR);
    };
    const auto addHairAndProp = [&] {
        // Hair comes out of the head document and uses the head's anchor and factor, so the two
        // line up.
        if (!creature && HeadDoc)
            PartCopy(group, HeadDoc, kHairNames[v], P0, Lh * 0.5f, -1, false, kHair);
        if (creature) {
            // top + m is the tip of the torso outline in CreateCreatureBody, so both formulas have
            // to stay the same. With Lt 0.6, Lh 0.2 and m 0.15, top is 0.45 and the tip 0.6; with
            // Lt 0.3, top is Lh and the tip 0.35.
            const float top = Lt > Lh + m ? Lt - m : Lh;
            const float g = group->fTranslation.GetValue(0).y;
            // The group has already been raised by g, so g is taken off here; otherwise the prop
            // would be shifted twice.
            const RV_Vector3 P1p = Rest3(torso, top + m - g);
            PartCopy(group, HeadPropDoc, kPropNames[v], along(P0, P1p, HeadPropHeight.value),
                     (top + m) * HeadPropSize.value, -1, false, kHeadProp);
        } else {
            PartCopy(group, HeadPropDoc, kPropNames[v], along(P0, P1, HeadPropHeight.value),
                     Lh * HeadPropSize.value, -1, false, kHeadProp);
        }
    };

    // From behind, the face parts go in before the head, and in the other views after it, which
    // puts them on opposite sides of the head in the stack.
    if (view == DIR_BACK || view == DIR_BACK_34) {
        addMouth();
        addEye(true);
        addNose();
        addEye(false);
        addHead();
    } else {
        addHead();
        addMouth();
        addEye(true);
        addNose();
        addEye(false);
    }
    addHairAndProp();
    return group;
}

// ---------------------------------------------------------------------------------------------------
// The view stacks
// ---------------------------------------------------------------------------------------------------

void CharacterWizard::BeginArtwork(BoneLayer* boneLayer)
{
    // The slots may still point at layers of a view built earlier, and later steps test them or
    // use them as patch targets, so they are emptied first. Bone matrices are updated before any
    // part is placed because Rest3 reads them.
    ClearSlots();
    boneLayer->Skeleton()->UpdateBoneMatrix(-1);
}

float CharacterWizard::PelvisPatchRadius() const
{
    if (CharacterType != CHAR_CREATURE)
        return 0.25f;
    // The largest of body half-width, pelvis length and torso length wins: 0.2, 0.3 and 0.4 give
    // 0.4. For the Creature both bones must exist.
    return std::max(
        {ShoulderWidth.value / 2 + ArmWidth.value, fBone[B_PELVIS]->fLength, fBone[B_TORSO]->fLength});
}

MeshLayer* CharacterWizard::AddBelt(GroupLayer* parent)
{
    // Without pants and shirt there is no edge to cover. fBeltLayer then stays empty, which
    // DrawClothingSplit takes as the sign to draw no belt.
    if ((PantsType == 0 && ShirtType == 0) || CharacterType == CHAR_CREATURE)
        return nullptr;
    fBeltLayer = NewPartLayer(parent, B_PELVIS, kBelt);
    return fBeltLayer;
}

void CharacterWizard::CreateFrontArtworkLayers(BoneLayer* boneLayer)
{
    if (!boneLayer)
        return;
    BeginArtwork(boneLayer);
    const CharacterDirection view = DIR_FRONT;
    // Pelvis and torso have to exist before the limbs, because AddLeg and AddArm pass them as
    // targets of the hip and shoulder patches.
    fPelvisLayer = NewPartLayer(boneLayer, B_PELVIS, kPelvis);
    fTorsoLayer = NewPartLayer(boneLayer, B_TORSO, kTorso);
    AddPatchLayer(boneLayer, fPelvisLayer, fBoneId[B_TORSO], PelvisPatchRadius());
    AddLeg(boneLayer, true, view, true);
    AddLeg(boneLayer, false, view, true);
    AddBelt(boneLayer);
    BuildHeadGroup(boneLayer, view);
    for (int side = 0; side < 2; side++)
        AddArm(boneLayer, side == 0, view, true);
}

// Works outward from shoulder to hand, following each joint with a patch that targets the section
// before it. The bone indices must run upper arm, forearm, hand without a gap, as u + 1 and u + 2
// rely on it.
void CharacterWizard::AddArm(BoneLayer* boneLayer, bool left, CharacterDirection view, bool shoulderPatch)
{
    MeshLayer*& upper = left ? fUpperArmLLayer : fUpperArmRLayer;
    MeshLayer*& fore = left ? fForearmLLayer : fForearmRLayer;
    const int u = left ? B_UPPERARM_L : B_UPPERARM_R;
    upper = NewPartLayer(
        boneLayer, u,
        left ? "/CharacterWizard/UpperArmL=Upper Arm L" : "/CharacterWizard/UpperArmR=Upper Arm R");
    if (shoulderPatch)
        AddPatchLayer(boneLayer, fTorsoLayer, fBoneId[u], 1.5f * fUpperArmWidth);
    fore = NewPartLayer(boneLayer, u + 1,
                        left ? "/CharacterWizard/ForearmL=Forearm L" : "/CharacterWizard/ForearmR=Forearm R");
    AddPatchLayer(boneLayer, upper, fBoneId[u + 1], 1.5f * fElbowWidth);
    AddHand(boneLayer, u + 2, view);
    AddPatchLayer(boneLayer, fore, fBoneId[u + 2], 1.5f * fWristWidth);
}

void CharacterWizard::AddLeg(BoneLayer* boneLayer, bool left, CharacterDirection view, bool hipPatch)
{
    MeshLayer*& thigh = left ? fThighLLayer : fThighRLayer;
    MeshLayer*& shin = left ? fShinLLayer : fShinRLayer;
    const int t = left ? B_THIGH_L : B_THIGH_R;
    thigh = NewPartLayer(boneLayer, t,
                         left ? "/CharacterWizard/ThighL=Thigh L" : "/CharacterWizard/ThighR=Thigh R");
    if (hipPatch)
        AddPatchLayer(boneLayer, fPelvisLayer, fBoneId[t], 1.5f * fThighWidth);
    // In the side and 3/4 views the right leg is added after the torso, so the belt goes in here,
    // above the right thigh. The front and back views call AddBelt themselves.
    if (!left && view != DIR_FRONT && view != DIR_BACK)
        AddBelt(boneLayer);
    shin = NewPartLayer(boneLayer, t + 1,
                        left ? "/CharacterWizard/ShinL=Shin L" : "/CharacterWizard/ShinR=Shin R");
    AddPatchLayer(boneLayer, thigh, fBoneId[t + 1], 1.5f * fKneeWidth);
    AddFoot(boneLayer, t + 2, view);
    AddPatchLayer(boneLayer, shin, fBoneId[t + 2], 1.5f * fAnkleWidth);
}

// Stacks the limbs the other way round from the front view: each starts at its outer end and works
// inward, right before left, with pelvis and torso after them. Elbow and knee patches therefore
// target the lower section, where AddArm and AddLeg target the upper one.
void CharacterWizard::CreateBackArtworkLayers(BoneLayer* boneLayer)
{
    if (!boneLayer)
        return;
    BeginArtwork(boneLayer);
    const CharacterDirection view = DIR_BACK;
    for (int side = 1; side >= 0; side--) {
        const bool left = side == 0;
        const int u = left ? B_UPPERARM_L : B_UPPERARM_R;
        MeshLayer*& fore = left ? fForearmLLayer : fForearmRLayer;
        MeshLayer*& upper = left ? fUpperArmLLayer : fUpperArmRLayer;
        fore = NewPartLayer(
            boneLayer, u + 1,
            left ? "/CharacterWizard/ForearmL=Forearm L" : "/CharacterWizard/ForearmR=Forearm R");
        AddHand(boneLayer, u + 2, view);
        AddPatchLayer(boneLayer, fore, fBoneId[u + 2], 1.5f * fWristWidth);
        upper = NewPartLayer(
            boneLayer, u,
            left ? "/CharacterWizard/UpperArmL=Upper Arm L" : "/CharacterWizard/UpperArmR=Upper Arm R");
        AddPatchLayer(boneLayer, fore, fBoneId[u + 1], 1.5f * fElbowWidth);
    }
    BuildHeadGroup(boneLayer, view);
    for (int side = 1; side >= 0; side--) {
        const bool left = side == 0;
        const int t = left ? B_THIGH_L : B_THIGH_R;
        MeshLayer*& thigh = left ? fThighLLayer : fThighRLayer;
        MeshLayer*& shin = left ? fShinLLayer : fShinRLayer;
        AddFoot(boneLayer, t + 2, view);
        shin = NewPartLayer(boneLayer, t + 1,
                            left ? "/CharacterWizard/ShinL=Shin L" : "/CharacterWizard/ShinR=Shin R");
        MeshLayer* footSlot = left ? fFootLLayer : fFootRLayer;
        // A foot copied from FeetDoc may have left no mesh in the slot, and then there is nothing
        // to patch with.
        if (footSlot)
            AddPatchLayer(boneLayer, footSlot, fBoneId[t + 2], 1.5f * fAnkleWidth);
        thigh = NewPartLayer(boneLayer, t,
                             left ? "/CharacterWizard/ThighL=Thigh L" : "/CharacterWizard/ThighR=Thigh R");
        AddPatchLayer(boneLayer, shin, fBoneId[t + 1], 1.5f * fKneeWidth);
    }
    fPelvisLayer = NewPartLayer(boneLayer, B_PELVIS, kPelvis);
    fTorsoLayer = NewPartLayer(boneLayer, B_TORSO, kTorso);
    // The order of patches differs: the Creature's wide waist patch goes below the thigh patches,
    // while for the other types the waist patch and the belt go above them.
    if (CharacterType == CHAR_CREATURE) {
        AddPatchLayer(boneLayer, fPelvisLayer, fBoneId[B_TORSO], PelvisPatchRadius());
        AddPatchLayer(boneLayer, fThighRLayer, fBoneId[B_THIGH_R], 1.5f * fThighWidth);
        AddPatchLayer(boneLayer, fThighLLayer, fBoneId[B_THIGH_L], 1.5f * fThighWidth);
    } else {
        AddPatchLayer(boneLayer, fThighRLayer, fBoneId[B_THIGH_R], 1.5f * fThighWidth);
        AddPatchLayer(boneLayer, fThighLLayer, fBoneId[B_THIGH_L], 1.5f * fThighWidth);
        AddPatchLayer(boneLayer, fPelvisLayer, fBoneId[B_TORSO], 0.25f);
        AddBelt(boneLayer);
    }
    // The torso was added after the arms, so the shoulder patches come last to bring the upper
    // arms back over it.
    AddPatchLayer(boneLayer, fUpperArmRLayer, fBoneId[B_UPPERARM_R], 1.5f * fUpperArmWidth);
    AddPatchLayer(boneLayer, fUpperArmLLayer, fBoneId[B_UPPERARM_L], 1.5f * fUpperArmWidth);
}

void CharacterWizard::CreateSideArtworkLayers(BoneLayer* boneLayer, CharacterDirection view)
{
    if (!boneLayer || (view != DIR_FRONT_34 && view != DIR_SIDE && view != DIR_BACK_34))
        return;
    BeginArtwork(boneLayer);
    const bool side = view == DIR_SIDE;
    // The side view's near shoulder and hip patches come before the torso and pelvis they show:
    // they start unlinked (the slots are still empty) and are linked once those exist.
    AddArm(boneLayer, true, view, side);
    AddLeg(boneLayer, true, view, side);
    fPelvisLayer = NewPartLayer(boneLayer, B_PELVIS, kPelvis);
    fTorsoLayer = NewPartLayer(boneLayer, B_TORSO, kTorso);
    // The order matters: AddArm ran before AddLeg, so the first unlinked patch is the shoulder,
    // which needs the torso, and the second is the hip, which needs the pelvis.
    MeshLayer* const pending[2] = {fTorsoLayer, fPelvisLayer};
    int linked = 0;
    for (int i = 0; i < boneLayer->CountLayers() && side && linked < 2; i++) {
        QuroLayer* layer = boneLayer->Layer(i);
        if (layer->LayerType() != QuroLayer::LT_PATCH)
            continue;
        auto* patch = static_cast<PatchLayer*>(layer);
        // Elbow, wrist, knee and ankle patches were given a target when they were made, so the
        // null test singles out the two that wait for one.
        if (!patch->TargetLayer())
            patch->SetTargetLayer(pending[linked++]);
    }
    if (side) {
        AddPatchLayer(boneLayer, fPelvisLayer, fBoneId[B_TORSO], PelvisPatchRadius());
    } else {
        // AddArm and AddLeg were told to leave out the left shoulder and hip patches in the 3/4
        // views, so they are added here, above pelvis and torso. The Creature gets its wide waist
        // patch first, below the thigh patch, and the 0.25 one as well.
        if (CharacterType == CHAR_CREATURE)
            AddPatchLayer(boneLayer, fPelvisLayer, fBoneId[B_TORSO], PelvisPatchRadius());
        AddPatchLayer(boneLayer, fThighLLayer, fBoneId[B_THIGH_L], 1.5f * fThighWidth);
        AddPatchLayer(boneLayer, fPelvisLayer, fBoneId[B_TORSO], 0.25f);
        AddPatchLayer(boneLayer, fUpperArmLLayer, fBoneId[B_UPPERARM_L], 1.5f * fUpperArmWidth);
    }
    BuildHeadGroup(boneLayer, view);
    AddLeg(boneLayer, false, view, true);
    AddArm(boneLayer, false, view, true);
}

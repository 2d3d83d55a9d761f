/*
 * Builds a character from the wizard's settings as one bone layer per view, gathers the views in a
 * switch layer when needed, and puts the result into a document. InsertCharacter drives the work:
 * it settles the parameters, then gives each view its bones, animation, artwork and body, in that
 * order. The skeleton and bone members always describe the view being built, so InsertAction
 * depends on the hierarchy set up just before it. The slider functions later choose among the
 * finished views and rely on the order of the switch layer's children.
 */
#include "src/characterwizard.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_arraylist.h"

#include <cmath>
#include <string>

namespace {

// Indexed by CharacterDirection, where DIR_FRONT is 1, so entry 0 is unused. These become layer
// names; kViewLabels holds the dialog's own texts under separate keys.
const char* const kViewNames[6] = {nullptr,
                                   "/CharacterWizard/Front=Front",
                                   "/CharacterWizard/Front34=Front 3/4",
                                   "/CharacterWizard/Side=Side",
                                   "/CharacterWizard/Back34=Back 3/4",
                                   "/CharacterWizard/Back=Back"};
// The layer names of action documents (never localised).
const char* const kActionViewNames[6] = {nullptr, "Front", "Front 3/4", "Side", "Back 3/4", "Back"};
const char* const kViewLabels[6] = {nullptr,
                                    "/Dialogs/CharacterWizardDialog/Front=Front",
                                    "/Dialogs/CharacterWizardDialog/Front34=Front 3/4",
                                    "/Dialogs/CharacterWizardDialog/Side=Side",
                                    "/Dialogs/CharacterWizardDialog/Back34=Back 3/4",
                                    "/Dialogs/CharacterWizardDialog/Back=Back"};

// The file name of the document's path (else its name) without its extension.
std::string BaseName(QuroDoc* doc)
{
    std::string name = doc->HasPath() ? doc->Path() : doc->Name();
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes, so "Walk.fast.vlmr" becomes "Walk.fast". A name whose only dot
    // comes first is kept whole, as it would otherwise end up empty.
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return name;
}

// Multiplies every key but the first of a position channel by (h, k).
void RescaleKeys(AnimVec2& channel, double h, double k)
{
    for (int i = 1; i < channel.CountKeys(); i++) {
        const int frame = channel.GetKeyWhen(i);
        const RV_Vector2 v = channel.GetValue(frame);
        // Writes back at the key's own frame, so no key is added while the loop counts them. With
        // h = 1.2 and k = 1, a key at (0.1, 0.5) becomes (0.12, 0.5).
        channel.SetValue(frame, RV_Vector2(static_cast<float>(v.x * h), static_cast<float>(v.y * k)));
    }
}

}  // namespace

CharacterDirection CharacterWizard::SliderDirection(int position)
{
    // The slider runs from front to back and round to the front again, so the table is symmetric
    // about position 4: positions 2 and 6 both give DIR_SIDE. Values outside 0 to 8 are clamped to
    // the ends.
    static const CharacterDirection kViews[9] = {DIR_FRONT,   DIR_FRONT_34, DIR_SIDE,
                                                 DIR_BACK_34, DIR_BACK,     DIR_BACK_34,
                                                 DIR_SIDE,    DIR_FRONT_34, DIR_FRONT};
    if (position < 0)
        position = 0;
    if (position > 8)
        position = 8;
    return kViews[position];
}

const char* CharacterWizard::UpdateCharacterRotation(SwitchLayer* layer, int position)
{
    const CharacterDirection view = SliderDirection(position);
    if (!layer)
        return QuroAppString(kViewLabels[view]);
    // Positions past the back view reuse the same drawings mirrored. Position 6 shows the side
    // view flipped, and position 8 the front view flipped.
    layer->fFlipH.SetValue(0, position > 4);
    // The index works only with all five views present, in CharacterDirection order. With fewer
    // children just the flip changes.
    if (layer->CountLayers() >= 5) {
        QuroLayer* child = layer->Layer(view - 1);
        layer->SetValue(0, child->Name());
    }
    return QuroAppString(kViewLabels[view]);
}

// Copies one view's animation from an action document onto the current skeleton, adapting it to
// this character's proportions. It does nothing if the document has no bone layer under that
// view's name. InsertCharacter calls it after the bones are placed and, for listed actions, after
// activating the pose that is to receive the keys.
void CharacterWizard::InsertAction(QuroDoc* actionDoc, CharacterDirection view)
{
    if (!actionDoc || view < DIR_FRONT || view > DIR_BACK || !fSkeleton)
        return;
    QuroLayer* layer = actionDoc->LayerByName(kActionViewNames[view]);
    if (!layer || layer->LayerType() != QuroLayer::LT_BONE)
        return;
    M_Skeleton* source = static_cast<BoneLayer*>(layer)->Skeleton();

    // The action documents' figure has a hip half-width of 0.075 and a leg fraction of 0.458.
    double h = 1.0;
    // Horizontal scale relative to the action figure: a hip width of 0.18 gives 0.09 / 0.075 =
    // 1.2. The 3/4 views use the half-width times the sine of 60 degrees, so a width of 0.15 gives
    // about 0.065 and a scale close to 1. The side view keeps 1.
    if (view == DIR_FRONT || view == DIR_BACK) {
        h = static_cast<double>(HipWidth.value * 0.5f) / 0.075;
    } else if (view != DIR_SIDE) {
        const float z = -HipWidth.value / 2;
        const float y = -std::sin(1.0471976f) * z;
        h = static_cast<double>(y) / 0.0649;
    }
    const double k = static_cast<double>(fLegFraction) / 0.458;

    static const int kOrder[kNumBones] = {B_PELVIS,     B_TORSO,     B_UPPERARM_L, B_FOREARM_L, B_HAND_L,
                                          B_UPPERARM_R, B_FOREARM_R, B_HAND_R,     B_THIGH_L,   B_SHIN_L,
                                          B_FOOT_L,     B_THIGH_R,   B_SHIN_R,     B_FOOT_R,    B_HEAD};
    for (int b : kOrder) {
        M_Bone* target = fBone[b];
        // The source bone is looked up by the id it has in the new skeleton, so action documents
        // must number their bones the same way.
        M_Bone* from = source->GetBone(fBoneId[b]);
        if (!target || !from)
            continue;
        // Other bones scale by length, so a target of 0.3 over a source of 0.25 gives 1.2; a zero
        // source length gives 1 to avoid dividing by zero. The pelvis gets -1 instead of a ratio,
        // and its position keys are rescaled below.
        const float factor =
            b == B_PELVIS ? -1.0f : (from->fLength != 0.0f ? target->fLength / from->fLength : 1.0f);
        target->CopyAnimation(from, factor);
    }
    // Must follow the copy loop, since it works on the keys copied there, and must run once per
    // copy because the factors would compound. The foot targets get the same factors as the
    // pelvis, which keeps stride and hip movement in proportion.
    RescaleKeys(fBone[B_PELVIS]->fAnimPos, h, k);
    for (int foot : {B_FOOT_L, B_FOOT_R}) {
        if (fBone[foot])
            RescaleKeys(fBone[foot]->fIKParentTarget, h, k);
    }
}

// Returns the new top layer: the switch layer if there is one, otherwise the single bone layer.
// With a null doc the layer is returned without being inserted anywhere. A direction out of range
// means all views.
QuroLayer* CharacterWizard::InsertCharacter(QuroDoc* doc, bool endOnMainTimeline,
                                            CharacterDirection direction, bool withActions,
                                            bool walkOnMainTimeline, bool forceSwitch,
                                            RV_ArrayList* actionDocs)
{
    if (direction < DIR_ALL_VIEWS || direction > DIR_BACK)
        direction = DIR_ALL_VIEWS;
    ValidateParameters();
    fDoc = doc;
    if (HeadDoc) {
        // A head that brings its own mouth, nose or eyes clears that choice.
        QuroDoc** parts[3] = {&MouthDoc, &NoseDoc, &EyesDoc};
        const char* names[3] = {"Mouth", "Nose", "Eyes"};
        for (int i = 0; i < 3; i++) {
            // The duplicate serves only as a test for a layer of that name and is deleted at once.
            // The cleared field stays null after this call, so a head with a "Nose" layer drops
            // the chosen nose for later calls too.
            if (QuroLayer* copy = DuplicateLayer(HeadDoc, names[i])) {
                delete copy;
                *parts[i] = nullptr;
            }
        }
    }
    ComputeDerivedFields(doc);
    // A null pose name stands for the main timeline.
    const char* walkName = walkOnMainTimeline ? nullptr : "Walk";
    const int numActions = actionDocs ? actionDocs->Count() : 0;
    const auto actionDoc = [actionDocs](int i) { return static_cast<QuroDoc*>((*actionDocs)[i]); };

    SwitchLayer* switcher = nullptr;
    if (forceSwitch || direction == DIR_ALL_VIEWS) {
        switcher = new SwitchLayer();
        switcher->SetName(Name);
        switcher->Expand(true);
        switcher->SetOrigin(RV_Vector2(0, -fLegFraction));
        if (walkName)
            switcher->ActivatePose(walkName, true);
        // The switch layer gets the same pose names as the bone layers below it. Null entries in
        // the list are skipped here and in the loop over the views.
        for (int i = 0; i < numActions; i++) {
            if (actionDoc(i))
                switcher->ActivatePose(BaseName(actionDoc(i)).c_str(), true);
        }
        // Back to the main timeline, so that the view and scale values set further down do not
        // land in the last action.
        switcher->ActivatePose(nullptr, true);
    }

    BoneLayer* lone = nullptr;
    CharacterDirection loneView = DIR_FRONT;
    // Views are built from back to front, while UpdateCharacterRotation expects the front view as
    // child 0 and the back view as child 4. Changing the loop direction or the insert position
    // would break that lookup.
    for (int view = DIR_BACK; view >= DIR_FRONT; view--) {
        if (direction != DIR_ALL_VIEWS && direction != view)
            continue;
        const auto dir = static_cast<CharacterDirection>(view);
        auto* bones = new BoneLayer();
        if (switcher) {
            switcher->InsertLayer(bones, nullptr, false, true);
        } else {
            lone = bones;
            loneView = dir;
        }
        bones->SetName(QuroAppString(kViewNames[view]));
        // Clears the previous view's bones, so that the null checks in later steps can't pass on a
        // pointer into another skeleton.
        for (int b = 0; b < kNumBones; b++)
            fBone[b] = nullptr;
        BuildBoneHierarchy(bones->Skeleton());
        switch (dir) {
            case DIR_FRONT:
                SetupFrontBones();
                break;
            case DIR_FRONT_34:
                Setup34Bones();
                break;
            case DIR_SIDE:
                SetupSideBones();
                break;
            case DIR_BACK_34:
                SetupBack34Bones();
                break;
            default:
                SetupBackBones();
                break;
        }
        // The bones have just been placed, so their matrices are refreshed before animation and
        // artwork build on them.
        fSkeleton->UpdateBoneMatrix(-1);

        if (withActions) {
            // A chosen action document replaces the generated walk cycle; the actions in the list
            // are added in either case.
            if (fActionDoc) {
                InsertAction(fActionDoc, dir);
            } else {
                bones->ActivatePose(walkName, true);
                CreateWalkCycle(dir);
            }
            for (int i = 0; i < numActions; i++) {
                if (!actionDoc(i))
                    continue;
                bones->ActivatePose(BaseName(actionDoc(i)).c_str(), true);
                InsertAction(actionDoc(i), dir);
            }
            if (endOnMainTimeline)
                bones->ActivatePose(nullptr, false);
        }

        if (dir == DIR_FRONT)
            CreateFrontArtworkLayers(bones);
        else if (dir == DIR_BACK)
            CreateBackArtworkLayers(bones);
        else
            CreateSideArtworkLayers(bones, dir);
        if (CharacterType == CHAR_CREATURE)
            CreateCreatureBody(bones, dir);
        else if (CharacterType == CHAR_MANNEQUIN)
            CreateMannequinBody(bones, dir);
        else
            CreateManBody(bones, dir);

        // The head bone goes only after the animation and artwork steps, which may still use it.
        // Pointer and id are reset so that nothing refers to the deleted bone.
        if (CharacterType == CHAR_CREATURE && fBone[B_HEAD]) {
            fSkeleton->DeleteBone(fBoneId[B_HEAD], 0);
            fBone[B_HEAD] = nullptr;
            fBoneId[B_HEAD] = -1;
        }
        // Comes after the artwork and body steps so that their layers are included.
        if (RandomizeLineWidth)
            RandomizeLineWidths(bones);
        if (dir == DIR_FRONT_34 && switcher)
            switcher->SetValue(0, bones->Name());
    }

    QuroLayer* top = switcher ? static_cast<QuroLayer*>(switcher) : lone;
    top->fScale.SetValue(0, RV_Vector3(Scale.value, Scale.value, Scale.value));
    // With a single view the switch has one child, which is selected here; with all views the loop
    // has already chosen Front 3/4.
    if (switcher && direction != DIR_ALL_VIEWS && switcher->CountLayers() > 0)
        switcher->SetValue(0, switcher->Layer(0)->Name());
    if (!switcher) {
        // Without a switch layer the view becomes part of the name, for example "Hero - Side".
        const std::string name = std::string(Name.Buffer()) + " - " + QuroAppString(kViewNames[loneView]);
        lone->SetName(name.c_str());
    }

    if (!doc)
        return top;
    // The character goes next to the selected layer, inside the same group if it has one. Without
    // a selection it is placed relative to the first layer, and an empty document simply receives
    // it.
    QuroLayer* selected = doc->SelLayer();
    if (selected && selected->Parent() && selected->Parent()->IsGroupType())
        static_cast<GroupLayer*>(selected->Parent())->InsertLayer(top, selected, true, true);
    else if (selected)
        doc->InsertLayer(top, selected, true, true);
    else if (doc->CountLayers() > 0)
        doc->InsertLayer(top, doc->Layer(0), false, true);
    else
        doc->AddLayer(top, true);
    // Brings the new layers to the document's current frame once they are in place.
    top->SetCurFrame(doc->CurFrame());
    return top;
}

// Operations on every actor of a figure at once: the figure's merged key list, key reduction and
// resampling, rest poses, undo over every animation layer, and full-body morphs.
#include "QEngine/QEFigure.h"

#include "Base/BError.h"
#include "Base/BGeom.h"
#include "Base/BPath.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEValueOperation.h"

#include <cstring>
#include <string>

namespace {

constexpr int kFullBodyMorphCode = 0x41;

// Walks the figure's actor list, which is numbered from 1, and passes over null entries. Count()
// is read on every pass, so an actor appended by f is visited too. The figure is dereferenced at
// once, so callers rule out null first.
template <class F>
void ForEachActor(QEFigure* figure, F f)
{
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        if (QEActor3D* actor = figure->mActorList.NthItem(i))
            f(actor);
}

// Works like ForEachActor for one actor's channels, and an actor with no list has none to visit.
// The cast to QEParm is unchecked, so it relies on the list holding nothing but channels.
template <class F>
void ForEachChannel(QEActor3D* actor, F f)
{
    BDynamicArray<QESceneObject*>* list = actor->GetParmList();
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i)
        if (QEParm* p = static_cast<QEParm*>(list->NthItem(i)))
            f(p);
}

// Zone actors, props, lights and cameras keep their rotations in rest poses.
bool HoldsRestPose(const QEActor3D* actor)
{
    // The prop test is a mask: a type counts as a prop when it carries all bits of kPropKind.
    // Lights and cameras are matched by their exact type instead.
    const QESceneObject::ID type = actor->GetType();
    return !QESceneObject::IsIdOfKind(type, QESceneObject::kZoneActorKind) &&
           (type & QESceneObject::kPropKind) != QESceneObject::kPropKind && type != QESceneObject::kLightID &&
           type != QESceneObject::kCameraID;
}

// The name up to its last ':'.
std::string Bare(const char* name)
{
    // "smile:2" gives "smile" and "a:b:3" gives "a:b", since only the last colon counts. A name
    // without a colon comes back whole, and null gives an empty string.
    std::string s = name != nullptr ? name : "";
    const size_t colon = s.rfind(':');
    return colon == std::string::npos ? s : s.substr(0, colon);
}

QEParm* FindValueParm(QEActor3D* actor, const char* name)
{
    // The first match is kept although the walk runs on to the end. The comparison is exact, and a
    // channel of another type with the same name is ignored, so name must not be null.
    QEParm* found = nullptr;
    ForEachChannel(actor, [&](QEParm* p) {
        if (found == nullptr && p->GetType() == kValueParmID && std::strcmp(p->GetInternalName(), name) == 0)
            found = p;
    });
    return found;
}

}  // namespace

// Takes untyped pointers; allKeys points to a single byte. A nonzero byte clears the rotation at
// all keys, while a null pointer or a zero byte sets only the current value.
void zeroOutRots(void* actorPtr, void* allKeys)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor == nullptr || !HoldsRestPose(actor))
        return;
    // The rotations are the channels with codes 1 to 3. An actor may lack some of them, and the
    // others are still cleared.
    for (int code = 1; code <= 3; ++code) {
        QEParm* rotation = actor->FindParmByCode(code);
        if (rotation == nullptr)
            continue;
        if (allKeys != nullptr && *static_cast<unsigned char*>(allKeys) != 0)
            rotation->SetValueAllKeys(0.0f);
        else
            rotation->SetValue(0.0f);
    }
    // The channels only hold the new numbers until they are applied to the actor.
    actor->ApplyParms();
}

void setParmIdentity(void* parm)
{
    if (parm != nullptr)
        static_cast<QEParm*>(parm)->SetToIdentity();
}

void setActorIdentityPose(void* actorPtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor == nullptr || !HoldsRestPose(actor))
        return;
    // Unlike zeroOutRots, this resets each channel of the actor, not just codes 1 to 3, and it
    // does not call ApplyParms itself.
    ForEachChannel(actor, [](QEParm* p) { setParmIdentity(p); });
}

void doApplyParmFunc(void* actorPtr)
{
    // Actors that belong to an inky chain are left alone; their channels are not applied from
    // here.
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor != nullptr && actor->mInkyChain == nullptr)
        actor->ApplyParms();
}

void figureAllLayersUndo(QEFigure* figure)
{
    // Counterpart of figureRememberAllLayersForUndo: it visits the same channels in the same
    // order, so the state must have been remembered by that function beforehand.
    if (figure != nullptr)
        ForEachActor(figure, [](QEActor3D* a) { ForEachChannel(a, [](QEParm* p) { p->AllLayersUndo(); }); });
}

void figureRememberAllLayersForUndo(QEFigure* figure)
{
    if (figure != nullptr)
        ForEachActor(figure, [](QEActor3D* a) {
            ForEachChannel(a, [](QEParm* p) { p->RememberAllLayersForUndo(); });
        });
}

void ZeroFigureRotsAllLayers(QEFigure* figure)
{
    if (figure == nullptr)
        return;
    // SetValue is given no layer, so the layer to write to is chosen through the manager's current
    // layer. The selection is shared by the whole scene and is therefore remembered here and put
    // back at the end.
    QEAnimationLayerManager* layers = figure->mScene != nullptr ? figure->mScene->mLayerManager : nullptr;
    QEAnimationLayer* remembered = layers != nullptr ? layers->GetCurrentLayer() : nullptr;
    if (layers != nullptr)
        layers->SetCurrentLayer(static_cast<QEAnimationLayer*>(nullptr));
    // A zero byte makes zeroOutRots set the current value only, in the pass with no layer selected
    // and in each layer's pass.
    unsigned char atFrame = 0;
    ForEachActor(figure, [&](QEActor3D* a) { zeroOutRots(a, &atFrame); });
    // Layers are numbered from 0, unlike the actor list. Without a scene or a layer manager this
    // loop does not run, and the single pass above is all that happens.
    for (int32_t i = 0; layers != nullptr && i < layers->NumbLayers(); ++i) {
        layers->SetCurrentLayer(layers->GetLayer(i));
        ForEachActor(figure, [&](QEActor3D* a) { zeroOutRots(a, &atFrame); });
    }
    if (layers != nullptr)
        layers->SetCurrentLayer(remembered);
}

void QEFigure::MergeActorKeys()
{
    // msIncludeFrames is static and so shared by all layers. It is switched off while the keys are
    // walked and restored at the end, so any early return added here must restore it too.
    const bool savedInclude = QEAnimationLayer::msIncludeFrames;
    QEAnimationLayer::msIncludeFrames = false;
    QEInterp* merged = mMergedKeyActor != nullptr ? mMergedKeyActor->mMergedInterp : nullptr;
    if (merged != nullptr) {
        // The merged list is rebuilt from nothing, so keys that the actors no longer have
        // disappear from it.
        merged->ClearKeys();
        ForEachActor(this, [&](QEActor3D* actor) {
            QEInterp* own = actor->mMergedInterp;
            if (own == nullptr)
                return;
            // NextKey answers the frame itself when no key follows.
            for (int frame = own->NextKey(0); frame > 0;) {
                // For keys at 0, 10 and 25 the walk starts at NextKey(0) = 10, goes on to 25, then
                // gets 25 again and stops. When several actors have a key at one frame, the last
                // of them in the list writes its flags and slack last.
                merged->AddKey(frame);
                const int mine = merged->FindKeyIndex(frame);
                const int theirs = own->FindKeyIndex(frame);
                if (mine >= 0 && theirs >= 0) {
                    merged->SetKeyFlag(mine, static_cast<int>(own->GetKeyFlags(theirs)));
                    merged->SetKeySlack(mine, own->GetFrameSlack(frame));
                }
                const int next = own->NextKey(frame);
                if (next <= frame)
                    break;
                frame = next;
            }
        });
    }
    // The flag is cleared even when there is no merged list to fill.
    mFlags &= ~kFigureKeysChanged;
    QEAnimationLayer::msIncludeFrames = savedInclude;
}

void QEFigure::AutoReduceKeys(int first, int last)
{
    ForEachActor(this, [&](QEActor3D* a) { a->AutoReduceKeys(first, last); });
}

void QEFigure::CreateIntervalKeys(int first, int last, int interval)
{
    ForEachActor(this, [&](QEActor3D* a) { a->CreateIntervalKeys(first, last, interval); });
}

void QEFigure::AddKey()
{
    ForEachActor(this, [](QEActor3D* a) { a->AddKey(false); });
}

void QEFigure::ZeroFigureRots(unsigned char allKeys)
{
    ForEachActor(this, [&](QEActor3D* a) { zeroOutRots(a, &allKeys); });
}

void QEFigure::SetIdentityPose()
{
    ForEachActor(this, [](QEActor3D* a) { setActorIdentityPose(a); });
}

int QEFigure::CreateFullBodyMorph(const char* nameIn, BArray<QEValueOpDeltaAdd*>* created)
{
    // Returns -1 without a root actor or when the dial can't be made, and 0 otherwise, even if no
    // morph was linked. Calling it again with the same name reuses the dial and links only morphs
    // that have no operation for it yet.
    if (mRootActor == nullptr)
        return -1;
    const std::string name = std::string(nameIn != nullptr ? nameIn : "").substr(0, 256);
    QEParm* dial = mRootActor->FindParmByInternalName(name.c_str());
    if (dial == nullptr) {
        dial = dynamic_cast<QEParm*>(QEScene::CreateObject(kValueParmID, nullptr, nullptr));
        if (dial == nullptr)
            return -1;
        dial->IParm(name.c_str(), 1, kFullBodyMorphCode, mRootActor, 0);
        dial->SetValueAllKeys(0.0f);
        dial->SetInitValue(0.0f);
        dial->SetTrackingScale(0.004f);
        dial->SetInitTrackingScale(0.004f);
        dial->SetInternalName(name.c_str());
        // The dial joins the root actor only once its name, values and scales are set.
        mRootActor->PrependParm(dial);
    }
    // Morphs are matched without their suffix: a dial called "smile:1" also drives the morphs
    // "smile" and "smile:2".
    const std::string bare = Bare(name.c_str());
    ForEachActor(this, [&](QEActor3D* actor) {
        ForEachChannel(actor, [&](QEParm* morph) {
            if (morph->GetType() != QETargetParm::kID || Bare(morph->GetInternalName()) != bare)
                return;
            // A morph that already has a delta-add operation for this dial is skipped, otherwise a
            // second call would add the dial's value twice. Only the first kNameSize characters
            // are compared.
            for (int32_t i = 1; i <= morph->NumValueOperations(); ++i) {
                QEValueOperation* op = morph->NthValueOperation(i);
                if (op != nullptr && op->GetType() == QEValueOperation::kDeltaAddID &&
                    std::strncmp(op->mParmName, name.c_str(), QESceneObject::kNameSize) == 0)
                    return;
            }
            auto* op = dynamic_cast<QEValueOpDeltaAdd*>(
                QEScene::CreateObject(QEValueOperation::kDeltaAddID, nullptr, nullptr));
            if (op == nullptr)
                return;
            op->SetOtherParmByName(GetInternalName(), mRootActor->GetInternalName(), name.c_str());
            op->SetOtherParm(dial);
            op->mDelta = 1.0f;
            // Whether the morph took the operation shows only in its count. An accepted operation
            // stays with the morph, and created, which may be null, merely lists it.
            const int32_t before = morph->NumValueOperations();
            morph->AddValueOperation(op);
            if (morph->NumValueOperations() == before) {
                delete op;  // refused: it would have closed a cycle or doubled an operation
                return;
            }
            if (created != nullptr)
                created->Append(op);
        });
    });
    return 0;
}

BArray<QEParm*> QEFigure::LoadMorphTargetFile(const BPath& path, const char* name, bool reorder)
{
    BArray<QEParm*> made(8, 4);
    if (mScene != nullptr)
        mScene->NotifyHandler(kEventWorkBegins);
    GEOM* mesh = GEOM_ReadWavefront(path.GetFullPath().c_str(), nullptr);
    if (mesh == nullptr) {
        char text[256];
        // The English text is in the buffer before the table look-up, so a look-up that writes
        // nothing still leaves a message to show.
        std::strcpy(text, "The morph target file could not be read.");
        GetIndStringAsCString(text, 1031, 60);
        bWarning(text);
        return made;
    }
    for (int32_t g = 0; g < mesh->groupNames.Count(); ++g) {
        const char* group = mesh->groupNames[g].c_str();
        if (group == nullptr || group[0] == '\0')
            continue;
        // A group becomes a morph only if a body part has its internal name; other groups in the
        // file are passed over without a message.
        QEActor3D* actor = FindBodyPartByInternalName(group);
        if (actor == nullptr)
            continue;
        GEOM* part = GEOM_GetGroup(mesh, group, 0);
        if (part == nullptr)
            continue;
        if (QETargetParm* morph = actor->AddMorphTargetGeom(part, name, reorder, false))
            made.Append(morph);
        // The part is freed whether or not a morph came of it, so nothing may keep a pointer to it
        // after this pass.
        GEOM_Free(part);
    }
    GEOM_Free(mesh);
    // This has to follow the loop, because CreateFullBodyMorph links only morphs that already
    // exist. A root actor that already has a value channel of this name gets no new dial, and none
    // is added to the result.
    if (mRootActor != nullptr && name != nullptr && FindValueParm(mRootActor, name) == nullptr &&
        CreateFullBodyMorph(name, nullptr) == 0) {
        if (QEParm* dial = FindValueParm(mRootActor, name))
            made.Append(dial);
    }
    return made;
}

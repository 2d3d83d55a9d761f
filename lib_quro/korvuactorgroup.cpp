/*
 * Gives one actor of a KvrScene its animation channels, with a slot for each visible parameter.
 * The actor is looked up by name, and the parameter methods run CountParameters before they use
 * fActor, because a hierarchy query may have replaced it. Parameter builds a channel from the
 * scene's keys on first request and keeps a copy of those keys; DropParameter deletes the channel
 * and writes the copy back. fChannels and fSceneKeys share the index order of VisibleParms.
 */
#include "lib_quro/korvuactorgroup.h"

#include "Plugin/KorvuSdk/KvrActor.h"
#include "Plugin/KorvuSdk/KvrParm.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "lib_quro/animval.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_messagesink.h"

#include <cmath>
#include <cstring>

namespace {

// The actor's visible parameters in its order.
std::vector<KvrParm*> VisibleParms(KvrActor* actor)
{
    std::vector<KvrParm*> out;
    if (!actor)
        return out;
    for (KvrParm* parm : actor->Parms()) {
        // Hidden parameters leave no gap: with A, a hidden B and C, C has index 1. Hiding or
        // showing one therefore shifts the indexes after it.
        if (parm && !parm->IsHidden())
            out.push_back(parm);
    }
    return out;
}

}  // namespace

KorvuActorGroup::KorvuActorGroup(Mesh3DLayer* layer, const char* figure, const char* internal,
                                 const char* external)
    : fFigureName(figure ? figure : QuroAppString("/Layers/Mesh3DLayer/UnknownFigure=Unknown Figure")),
      fInternalName(internal ? internal : ""),
      fExternalName(external ? external : QuroAppString("/Layers/Mesh3DLayer/UnknownPart=Unknown Part")),
      fLayer(layer)
{}

KorvuActorGroup::~KorvuActorGroup() = default;

void KorvuActorGroup::UpdateKorvuConnection(KvrScene* scene)
{
    fScene = scene;
    fActor = nullptr;
    if (fScene) {
        fActor = fScene->QueryActorByInternalName(fFigureName, fInternalName);
        if (!fActor) {
            // Rebuilding replaces every wrapper of the scene; other groups find theirs again on
            // their next connection.
            fScene->QuerySceneHierarchy();
            fActor = fScene->QueryActorByInternalName(fFigureName, fInternalName);
        }
    }
    CountParameters();
}

// Looks the actor up again in the scene already held. This is needed after a failed lookup, since
// CountParameters refreshes only an actor that was found before.
void KorvuActorGroup::UpdateKorvuConnection()
{
    UpdateKorvuConnection(fScene);
}

int KorvuActorGroup::CountParameters()
{
    // The wrapper may have been replaced by another group's hierarchy query since the connection.
    if (fActor && fScene)
        fActor = fScene->QueryActorByInternalName(fFigureName, fInternalName);
    if (!fActor)
        return 0;
    const int count = static_cast<int>(VisibleParms(fActor).size());
    // Slots are sized by the first count above zero and then left, so channels keep their places;
    // a later count can differ from the number of slots.
    if (fChannels.empty())
        fChannels.resize(static_cast<size_t>(count));
    return count;
}

// A missing actor gives null without a report; only a bad index is reported. Fetch the pointer
// anew rather than keep it, as the next hierarchy query may replace it.
KvrParm* KorvuActorGroup::KorvuParm(int index)
{
    const int count = CountParameters();
    if (!fActor)
        return nullptr;
    if (index < 0 || index >= count) {
        RV_ReportError("KorvuActorGroup::KorvuParm - out of range");
        return nullptr;
    }
    return VisibleParms(fActor)[static_cast<size_t>(index)];
}

const char* KorvuActorGroup::ParameterName(int index)
{
    const int count = CountParameters();
    if (!fActor)
        return "";
    if (index < 0 || index >= count) {
        RV_ReportError("KorvuActorGroup::ParameterName - out of range");
        return "";
    }
    return VisibleParms(fActor)[static_cast<size_t>(index)]->ExternalName();
}

float KorvuActorGroup::ParameterMinVal(int index)
{
    const int count = CountParameters();
    if (!fActor)
        return -1.0f;
    if (index < 0 || index >= count) {
        RV_ReportError("KorvuActorGroup::ParameterMinVal - out of range");
        return -1.0f;
    }
    return VisibleParms(fActor)[static_cast<size_t>(index)]->MinValue();
}

float KorvuActorGroup::ParameterMaxVal(int index)
{
    const int count = CountParameters();
    if (!fActor)
        return 1.0f;
    if (index < 0 || index >= count) {
        RV_ReportError("KorvuActorGroup::ParameterMaxVal - out of range");
        return 1.0f;
    }
    return VisibleParms(fActor)[static_cast<size_t>(index)]->MaxValue();
}

// Finds the first visible parameter whose external name is exactly "Bend", or -1. The bound on
// fChannels keeps the result usable as a slot index.
int KorvuActorGroup::PrimaryParameterID()
{
    CountParameters();
    if (!fActor)
        return -1;
    const std::vector<KvrParm*> parms = VisibleParms(fActor);
    for (size_t i = 0; i < parms.size() && i < fChannels.size(); ++i) {
        if (std::strcmp(parms[i]->ExternalName(), "Bend") == 0)
            return static_cast<int>(i);
    }
    return -1;
}

AnimVal* KorvuActorGroup::Parameter(int index, bool create)
{
    CountParameters();
    if (index < 0 || index >= CountSlots()) {
        RV_ReportError("KorvuActorGroup::Parameter - out of range");
        return nullptr;
    }
    if (!fActor)
        return nullptr;
    std::unique_ptr<AnimVal>& slot = fChannels[static_cast<size_t>(index)];
    // The group keeps ownership of the channel; the pointer returned is dead after DropParameter
    // for this index.
    if (slot || !create)
        return slot.get();
    const std::vector<KvrParm*> parms = VisibleParms(fActor);
    // The actor may show fewer parameters now than when the slots were sized: with 10 slots and 8
    // parameters, index 9 has a slot but nothing to build from.
    if (static_cast<size_t>(index) >= parms.size())
        return nullptr;
    KvrParm* parm = parms[static_cast<size_t>(index)];
    auto channel = std::make_unique<AnimVal>();
    std::vector<_Kvrkey> keys;
    parm->GetKeys(keys);
    float atZero = 0.0f;
    parm->GetFrameValue(0.0f, atZero);
    if (keys.empty()) {
        channel->SetValue(0, atZero);
    } else {
        QuroDoc* doc = fLayer ? fLayer->Document() : nullptr;
        const double sceneRate = fScene ? static_cast<double>(fScene->FramesPerSecond()) : 0.0;
        const double docRate = doc ? static_cast<double>(doc->Fps()) : 0.0;
        bool keyAtZero = false;
        for (const _Kvrkey& key : keys) {
            int frame = key.frame;
            // Keys move from scene rate to document rate by time: frame 15 at 30 fps becomes 15 *
            // 24 / 30 = 12 at 24 fps. Without a document or a scene rate the number is kept.
            if (doc && sceneRate > 0.0)
                frame = static_cast<int>(std::lround(key.frame * docRate / sceneRate));
            keyAtZero = keyAtZero || frame == 0;
            channel->SetValue(frame, key.value);
            const int mode = key.flags == 2 ? 0 : key.flags == 4 ? 3 : 1;
            channel->SetKeyInterp(frame, mode, 0.1f, 0.5f);
        }
        // A new channel holds a key at frame 0; without a scene key there it takes the scene's
        // frame-0 value rather than 0.
        if (!keyAtZero)
            channel->SetValue(0, atZero);
    }
    if (fLayer)
        channel->SetActivePose(fLayer->CurrentPose());
    slot = std::move(channel);
    fSceneKeys.resize(fChannels.size());
    std::vector<SceneKey>& kept = fSceneKeys[static_cast<size_t>(index)];
    kept.clear();
    // Kept in scene frames, because the rounded document frames cannot be turned back: from 30 to
    // 24 fps, scene frames 2 and 3 both become 2.
    for (const _Kvrkey& key : keys)
        kept.push_back(SceneKey{key.frame, key.flags, key.value});
    return slot.get();
}

void KorvuActorGroup::DropParameter(int index)
{
    if (index < 0 || index >= CountSlots() || !fChannels[static_cast<size_t>(index)])
        return;
    // The channel goes even when the actor is missing; the scene's keys are then left alone.
    fChannels[static_cast<size_t>(index)].reset();
    CountParameters();
    if (!fActor || static_cast<size_t>(index) >= fSceneKeys.size())
        return;
    const std::vector<KvrParm*> parms = VisibleParms(fActor);
    if (static_cast<size_t>(index) >= parms.size())
        return;
    std::vector<_Kvrkey> keys;
    for (const SceneKey& key : fSceneKeys[static_cast<size_t>(index)])
        keys.push_back(_Kvrkey{key.frame, key.flags, key.value});
    // A parameter that had no keys when its channel was built gets an empty list here.
    parms[static_cast<size_t>(index)]->SetKeys(keys);
}

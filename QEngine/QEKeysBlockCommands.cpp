/*
 * Writes a channel's keys as text lines and reads them back one line at a time. The writer puts
 * out the channel's own interpolator first and then one section per written layer; gIOFlags
 * decides whether whole animations, the current frame or a frame range go out. On reading, a "k"
 * line sets lastKeyIndex, and the value, slack, type and break lines after it change that key, so
 * their order matters. The scene's current layer decides which interpolator receives them; a
 * "layer" line switches it, and parmBlockCmd_keysBlock puts the earlier one back when the block
 * ends. Write failures are collected in gSaveDiskProblem instead of being returned.
 */
#include "QEngine/QEKeysBlockCommands.h"

#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerBlockCommands.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

// One index serves the channel's own interpolator and those of the layers, whose key counts
// differ, so the handlers fetch it through TargetKey, which fits it to the list at hand.
int lastKeyIndex = 0;

namespace {

// A failed write only raises the global flag; the writers carry on with the next line, and nothing
// here clears the flag again.
void Put(BFile* file, bool ok)
{
    (void)file;
    if (!ok)
        gSaveDiskProblem = 1;
}

// Every bit of kind must be set in id: 0b0110 is of kind 0b0010, but not of kind 0b0011.
bool OfKind(uint32_t id, uint32_t kind)
{
    return (id & kind) == kind;
}

// Whether the static line is written despite IO_NO_STATIC: props and deformer props of figures.
bool StaticForced(QEParm* channel)
{
    QEActor3D* owner = channel != nullptr ? channel->GetActor() : nullptr;
    // A channel whose actor belongs to no figure is never forced, whatever the flags say.
    if (owner == nullptr || owner->mFigure == nullptr)
        return false;
    const uint32_t id = owner->GetType();
    if ((gIOFlags & IO_STATIC_PROP) && OfKind(id, QESceneObject::kPropKind))
        return true;
    // The deformer flag covers three kinds. The base prop is matched by its own ID, but still with
    // the bit test, so derived IDs that contain those bits match too.
    return (gIOFlags & IO_STATIC_DEFORMER) &&
           (OfKind(id, QESceneObject::kDeformerPropKind) || OfKind(id, QESceneObject::kZonePropKind) ||
            OfKind(id, QEBaseProp::kID));
}

// The data argument wins over the parser's data item. The cast from void* is unchecked, so
// whichever is used must really point to a QEParm.
QEParm* ChannelOf(QEParser* parser, void* data)
{
    return static_cast<QEParm*>(data != nullptr ? data : (parser != nullptr ? parser->GetData() : nullptr));
}

const char kQEKeysBlockCommandsFile[] = "QEngine/QEKeysBlockCommands";

// The parser's scene comes first; the channel's own scene is the fallback, and null results when
// neither is there.
QEScene* SceneOf(QEParser* parser, QEParm* channel)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    return scene != nullptr ? scene : (channel != nullptr ? channel->mScene : nullptr);
}

QEAnimationLayer* CurrentLayerOf(QEScene* scene)
{
    return scene != nullptr ? scene->CurrentLayer() : nullptr;
}

// The interpolator key lines go to: with a current layer, the layer's interpolator for the
// channel (made on first use; null unless the layer is a key-frame layer, and null when static
// unless allowStatic); else the channel's own. *layered tells which.
QEInterp* TargetInterp(QEParser* parser, QEParm* channel, bool allowStatic, bool* layered)
{
    *layered = false;
    if (channel == nullptr)
        return nullptr;
    QEScene* scene = SceneOf(parser, channel);
    // Without a current layer the static state is not looked at here, so allowStatic matters for
    // layers alone.
    if (CurrentLayerOf(scene) == nullptr)
        return channel->GetInterp();
    *layered = true;
    // From here *layered stays true even when null is returned, so a caller can tell a refused
    // layer from a channel without an interpolator.
    QELayerInterp* li = LayerFindOrCreateInterp(scene, channel);
    // The "k" and "static" handlers pass allowStatic; the lines that only adjust a key do not, so
    // they leave a static layer interpolator as it is.
    if (li != nullptr && !allowStatic && li->GetStaticStatus())
        return nullptr;
    return li;
}

// The key the following lines apply to, limited to the key list; -1 when there is none.
int TargetKey(QEInterp* interp)
{
    if (interp == nullptr || interp->GetNumbKeys() == 0)
        return -1;
    // With 3 keys an index of 7 becomes 2 and a negative one becomes 0. lastKeyIndex itself is not
    // changed, so a longer list can still use the larger value.
    return std::min(std::max(lastKeyIndex, 0), interp->GetNumbKeys() - 1);
}

// Shared by the four segment type keywords, which have no argument to read. Without a usable key
// the line has no effect.
long SetType(QEParser* parser, void* data, uint32_t type)
{
    if (gIOFlags & IO_SKIP_KEYS)
        return 0;
    bool layered = false;
    QEInterp* interp = TargetInterp(parser, ChannelOf(parser, data), false, &layered);
    const int key = TargetKey(interp);
    if (key >= 0)
        interp->SetKeyFlag(key, static_cast<int>(type));
    return 0;
}

// The fraction of the movie's current frame is cut off, so 12.7 gives 12; without a movie the
// frame is 0.
int CurrentFrame()
{
    return gMovie != nullptr ? static_cast<int>(gMovie->GetCurrentFrame()) : 0;
}

}  // namespace

void WriteKeyInterpInfo(BFile* file, QEInterp* interp, int key)
{
    if (file == nullptr || interp == nullptr || key < 0 || key >= interp->GetNumbKeys())
        return;
    const INTERP_KEY* k = interp->GetKey(key);
    Put(file, file->printf("\t\t\t\tsl  %g\n", static_cast<double>(k->slack)));
    // One type line at most: when several type flags are set the first in this order wins, and a
    // key with none gets no type line.
    if (k->flags & kKeySpline)
        Put(file, file->printf("\t\t\t\tspl\n"));
    else if (k->flags & kKeyTCB)
        Put(file, file->printf("\t\t\t\ttcb\n"));
    else if (k->flags & kKeyLinear)
        Put(file, file->printf("\t\t\t\tlin\n"));
    else if (k->flags & kKeyConstant)
        Put(file, file->printf("\t\t\t\tcon\n"));
    // One of the two is written for every key, so the reader sets the break state explicitly and
    // does not depend on what a new key starts with.
    Put(file, file->printf((k->flags & kKeyBreak) ? "\t\t\t\tbr\n" : "\t\t\t\tsm\n"));
}

void WriteInterpKeys(BFile* file, QEInterp* interp, QEParm* channel, QEAnimationLayer* layer)
{
    if (file == nullptr || interp == nullptr)
        return;
    // Layer keys count from the layer's start, so key frame plus o is the scene frame; for the
    // channel's own keys o is 0 and both are the same.
    const int o = layer != nullptr ? layer->mStartFrame : 0;
    if (!(gIOFlags & IO_NO_STATIC) || StaticForced(channel))
        Put(file, file->printf("\t\t\t\tstatic  %ld\n", static_cast<long>(interp->GetStaticStatus())));
    // The frame is written as 0 because the reader adds its own current frame, which lets the pose
    // be placed at another time.
    if (gIOFlags & IO_CURRENT_FRAME) {
        const int c = CurrentFrame();
        if (layer == nullptr) {
            Put(file, file->printf("\t\t\t\tk  0  %g\n",
                                   static_cast<double>(interp->FrameValue(static_cast<float>(c)))));
        } else if (layer->IsFrameIncluded(static_cast<float>(c))) {
            // The interpolator of a layer wants a layer frame: with the layer starting at 10 and
            // the movie at 25, r is 15. A layer that does not reach the current frame writes no
            // key.
            const float r = static_cast<float>(c - o);
            Put(file, file->printf("\t\t\t\tk  0  %g\n", static_cast<double>(interp->FrameValue(r))));
            Put(file,
                file->printf("\t\t\t\tkfd %g %g\n", static_cast<double>(interp->FrameLayerValue(r, true)),
                             static_cast<double>(interp->FrameLayerValue(r, false))));
        }
        return;
    }
    if (gIOFlags & IO_FRAME_RANGE) {
        const int s = gIOStartFrame;
        const int e = gIOEndFrame;
        if (layer == nullptr) {
            // The range opens with a value sampled at s, so it starts from the right value even
            // where no key sits on that frame.
            Put(file, file->printf("\t\t\t\tk  0  %g\n",
                                   static_cast<double>(interp->FrameValue(static_cast<float>(s)))));
            // The key found for s lends its slack, type and break state to the sampled key at 0.
            // An index outside the list is ignored by WriteKeyInterpInfo.
            const int first = interp->FindValidKeyIndex(s);
            WriteKeyInterpInfo(file, interp, first);
            // Starting after first keeps that key from being written a second time. Frames count
            // from the range start: with s at 30, a key at 45 is written as 15.
            for (int i = first + 1; i <= interp->FindValidKeyIndex(e); ++i) {
                const int frame = interp->GetKey(i)->frame;
                Put(file, file->printf("\t\t\t\tk  %d  %g\n", frame - s,
                                       static_cast<double>(interp->FrameValue(static_cast<float>(frame)))));
                WriteKeyInterpInfo(file, interp, i);
            }
            return;
        }
        // mEndFrame is inclusive: a layer starting at 10 with length 20 ends at 29, and 10 + 20
        // equals 29 + 1. An empty layer is exempt.
        PB_ASSERT(layer->mLength == 0 || layer->mStartFrame + layer->mLength == layer->mEndFrame + 1,
                  kQEKeysBlockCommandsFile);
        // A layer wholly outside the range adds no keys, though its static line may already have
        // been written above.
        if (layer->mEndFrame < s || layer->mStartFrame > e)
            return;
        const int from = std::max(layer->mStartFrame, s);
        // A key lying on the first shared frame is written by the loop below, so a sampled one is
        // added only when there is none. The lookup takes a layer frame, hence the subtraction of
        // o.
        if (interp->FindKeyIndex(from - o) < 0) {
            const float r = static_cast<float>(from - o);
            Put(file, file->printf("\t\t\t\tk  0  %g\n", static_cast<double>(interp->FrameValue(r))));
            Put(file,
                file->printf("\t\t\t\tkfd %g %g\n", static_cast<double>(interp->FrameLayerValue(r, true)),
                             static_cast<double>(interp->FrameLayerValue(r, false))));
        }
        for (int i = 0; i < interp->GetNumbKeys(); ++i) {
            const INTERP_KEY* k = interp->GetKey(i);
            // The test is made in scene frames: with o at 10 and a range of 30 to 40, key frame 25
            // is scene frame 35, is kept, and is written as 5.
            if (k->frame + o < s || k->frame + o > e)
                continue;
            // Relative to the range start in scene frames, as the reader places them.
            Put(file, file->printf("\t\t\t\tk  %d  %g\n", k->frame + o - s,
                                   static_cast<double>(interp->FrameValue(static_cast<float>(k->frame)))));
            // A real key has stored full and delta values, so these are written as they are and
            // not sampled with FrameLayerValue.
            Put(file, file->printf("\t\t\t\tkfd  %g  %g\n", static_cast<double>(k->fullValue),
                                   static_cast<double>(k->deltaValue)));
            WriteKeyInterpInfo(file, interp, i);
        }
        return;
    }
    // Whole animations keep the interpolator's own frames, so a layer's keys are written relative
    // to the layer's start, with no offset added.
    for (int i = 0; i < interp->GetNumbKeys(); ++i) {
        const int frame = interp->GetKey(i)->frame;
        Put(file, file->printf("\t\t\t\tk  %d  %g\n", frame,
                               static_cast<double>(interp->FrameValue(static_cast<float>(frame)))));
        // The interpolator's own flag decides here, not the layer argument, because only layer
        // keys carry full and delta values.
        if (interp->mFlags & kInterpLayer)
            Put(file, file->printf("\t\t\t\tkfd  %g  %g\n", static_cast<double>(interp->GetKey(i)->fullValue),
                                   static_cast<double>(interp->GetKey(i)->deltaValue)));
        WriteKeyInterpInfo(file, interp, i);
    }
}

void WriteKeysBlock(BFile* file, QEParm* channel)
{
    if (file == nullptr)
        return;
    // The braces are written even when the channel has no interpolator, so the block is well
    // formed but empty.
    Put(file, file->printf("\t\t\tkeys\n\t\t\t\t{\n"));
    if (channel != nullptr && channel->GetInterp() != nullptr) {
        QEScene* scene = QEScene::msCurrentScene;
        QEAnimationLayerManager* manager = scene != nullptr ? scene->mLayerManager : nullptr;
        // The channel's own keys must come before any "layer" line, since the reader sends the
        // keys after such a line to that layer. Without a layer manager they are always written.
        if (manager == nullptr || manager->mWriteBaseKeys)
            WriteInterpKeys(file, channel->GetInterp(), channel, nullptr);
        for (int32_t i = 0; manager != nullptr && i < manager->NumbLayers(); ++i) {
            QEAnimationLayer* layer = manager->GetLayer(i);
            PB_ASSERT(layer->IsKeyFrameLayer(), kQEKeysBlockCommandsFile);
            // Checked again after the assertion, so a layer of another kind is skipped where
            // assertions do not stop the program. Weighted-add and excluded layers leave no trace
            // in the block.
            if (!layer->IsKeyFrameLayer() || layer->mEditType == QEAnimationLayer::kWeightedAdd ||
                (layer->mStateFlags & QEAnimationLayer::kLayerExcluded))
                continue;
            QELayerInterp* li = channel->FindLayerInterp(layer);
            if (li == nullptr)
                continue;
            // "kfrm" is the type word that tovelDocCmd_setAnimationLayer requires before it makes
            // a layer that does not exist yet.
            Put(file, file->printf("\t\t\t\tlayer  %s  %s\n", "kfrm", layer->GetName()));
            WriteInterpKeys(file, li, channel, layer);
        }
    }
    Put(file, file->printf("\t\t\t\t}\n"));
}

// ---- reading -------------------------------------------------------------------------------------

long keysBlockCmd_k(BFile* file, QEParser* parser, char*, char*, void* data)
{
    QEParm* channel = ChannelOf(parser, data);
    int frame = 0;
    float value = 0.0f;
    // Frame and value are taken from the file before any mode flag is tested, so a skipped line
    // still has its numbers consumed.
    if (channel == nullptr || file == nullptr || !file->getint(&frame) || !file->getfloat(&value))
        return 0;
    // A frame before 0 or past the timeline can hold no key, and its sums with layer starts could
    // leave the int range: the line is damage.
    if (frame < 0 || (gMovie != nullptr && frame >= gMovie->GetNumbFrames()))
        return 0;
    if (channel->IsMetaParm())
        value = 0.0f;
    // IO_FORCE_KEYS overrides IO_SKIP_KEYS for this line only; the other key handlers look at
    // IO_SKIP_KEYS alone.
    if ((gIOFlags & IO_SKIP_KEYS) && !(gIOFlags & IO_FORCE_KEYS))
        return 0;
    QEScene* scene = SceneOf(parser, channel);
    QEAnimationLayer* layer = CurrentLayerOf(scene);
    if (gIOFlags & (IO_FRAME_RANGE | IO_CURRENT_FRAME)) {
        const float current = gMovie != nullptr ? gMovie->GetCurrentFrame() : 0.0f;
        // Summed in float as ever, then held within int: a file frame near INT_MAX plus the current
        // frame leaves its range, and such a cast is undefined.
        const float at = std::trunc(static_cast<float>(frame) + current);
        // 2147483520 is the largest float below 2^31, so anything under it casts cleanly; sums
        // outside the int range become INT32_MIN or INT32_MAX.
        const int sceneFrame =
            at < 2147483520.0f ? (at > -2147483648.0f ? static_cast<int>(at) : INT32_MIN) : INT32_MAX;
        if (layer != nullptr && scene->mLayerManager->mLayerRelativeKeys) {
            // File frame 5 read at movie frame 40 is scene frame 45; in a layer starting at 10 it
            // becomes layer frame 35. The subtraction is done in 64 bits, so a frame near the int
            // limits cannot overflow.
            frame = static_cast<int>(std::max<int64_t>(int64_t{sceneFrame} - layer->mStartFrame, INT32_MIN));
        } else {
            frame = sceneFrame;
            channel->AddKey(frame);
        }
    }
    // Taken after the shift, so the extremes hold the frames the keys are stored at, which are
    // layer frames for layer-relative keys.
    gReadFrameMin = std::min(gReadFrameMin, frame);
    gReadFrameMax = std::max(gReadFrameMax, frame);
    QEInterp* interp = channel->GetInterp();
    const unsigned char wasStatic = interp != nullptr ? interp->GetStaticStatus() : 0;
    // The static state is lifted while the value and key go in and put back at the end, so a "k"
    // line leaves it as it found it.
    channel->SetStatic(0);
    // In this mode no single key is addressed, so lastKeyIndex keeps its earlier value.
    if (gIOFlags & IO_VALUE_ALL_KEYS) {
        channel->SetValueAllKeys(value);
    } else if (layer != nullptr) {
        bool layered = false;
        QEInterp* target = TargetInterp(parser, channel, true, &layered);
        // A negative result from SetKeyFrame is stored as 0, so lastKeyIndex is never negative
        // after this line.
        if (target != nullptr)
            lastKeyIndex = std::max(target->SetKeyFrame(frame, value), 0);
    } else {
        channel->SetValueFrame(value, frame);
        // Checked a second time because the shift by the current frame can carry a frame that was
        // valid in the file past the end of the timeline.
        if (interp != nullptr && gMovie != nullptr && frame < gMovie->GetNumbFrames()) {
            const int key = interp->AddKey(frame);
            lastKeyIndex = std::max(key, 0);
        }
    }
    channel->SetStatic(wasStatic);
    return 0;
}

long keysBlockCmd_kfd(BFile* file, QEParser* parser, char*, char*, void* data)
{
    float full = 0.0f, delta = 0.0f;
    // Both numbers must be present; a line with only one changes nothing.
    const bool read = file != nullptr && file->getfloat(&full) && file->getfloat(&delta);
    PB_ASSERT(read, kQEKeysBlockCommandsFile);
    if (!read || (gIOFlags & IO_SKIP_KEYS))
        return 0;
    QEParm* channel = ChannelOf(parser, data);
    // Full and delta values belong to layer keys.
    const bool inLayer = CurrentLayerOf(SceneOf(parser, channel)) != nullptr;
    PB_ASSERT(inLayer, kQEKeysBlockCommandsFile);
    if (!inLayer)
        return 0;
    bool layered = false;
    QEInterp* target = TargetInterp(parser, channel, false, &layered);
    const int key = TargetKey(target);
    if (key >= 0) {
        // Written straight into the key, beside the plain value that the preceding "k" line gave
        // it. Key lists that are empty or static were ruled out above.
        target->GetKey(key)->fullValue = full;
        target->GetKey(key)->deltaValue = delta;
    }
    return 0;
}

long keysBlockCmd_sl(BFile* file, QEParser* parser, char*, char*, void* data)
{
    float slack = 0.0f;
    // The slack is read before the skip flag is tested, so its number does not stay in the stream
    // to be taken for a keyword.
    if (file == nullptr || !file->getfloat(&slack) || (gIOFlags & IO_SKIP_KEYS))
        return 0;
    bool layered = false;
    QEInterp* interp = TargetInterp(parser, ChannelOf(parser, data), false, &layered);
    // For the channel's own keys a negative index is corrected for good, while TargetKey only
    // corrects the copy it returns.
    if (!layered)
        lastKeyIndex = std::max(lastKeyIndex, 0);
    const int key = TargetKey(interp);
    if (key >= 0)
        interp->SetKeySlack(key, slack);
    return 0;
}

long keysBlockCmd_spl(BFile*, QEParser* parser, char*, char*, void* data)
{
    return SetType(parser, data, kKeySpline);
}

long keysBlockCmd_tcb(BFile*, QEParser* parser, char*, char*, void* data)
{
    return SetType(parser, data, kKeyTCB);
}

long keysBlockCmd_lin(BFile*, QEParser* parser, char*, char*, void* data)
{
    return SetType(parser, data, kKeyLinear);
}

long keysBlockCmd_con(BFile*, QEParser* parser, char*, char*, void* data)
{
    return SetType(parser, data, kKeyConstant);
}

// Goes through BreakKey, whereas "sm" clears the flag bit directly. Like the type lines it needs a
// key and is otherwise ignored.
long keysBlockCmd_br(BFile*, QEParser* parser, char*, char*, void* data)
{
    if (gIOFlags & IO_SKIP_KEYS)
        return 0;
    bool layered = false;
    QEInterp* interp = TargetInterp(parser, ChannelOf(parser, data), false, &layered);
    const int key = TargetKey(interp);
    if (key >= 0)
        interp->BreakKey(key);
    return 0;
}

long keysBlockCmd_sm(BFile*, QEParser* parser, char*, char*, void* data)
{
    if (gIOFlags & IO_SKIP_KEYS)
        return 0;
    bool layered = false;
    QEInterp* interp = TargetInterp(parser, ChannelOf(parser, data), false, &layered);
    const int key = TargetKey(interp);
    // Directly: the pieces are not flagged stale for a smooth key.
    if (key >= 0)
        interp->GetKey(key)->flags &= ~kKeyBreak;
    return 0;
}

long keysBlockCmd_static(BFile* file, QEParser* parser, char*, char*, void* data)
{
    long flag = 0;
    if (file == nullptr || !file->getlong(&flag) || (gIOFlags & IO_SKIP_KEYS))
        return 0;
    QEParm* channel = ChannelOf(parser, data);
    // Only the low byte counts: 1 stays 1, while 256 becomes 0.
    const unsigned char isStatic = static_cast<unsigned char>(flag & 0xff);
    if (CurrentLayerOf(SceneOf(parser, channel)) != nullptr) {
        bool layered = false;
        // Static interpolators must be allowed here, or a layer interpolator once made static
        // could not be switched back by a later line.
        if (QEInterp* target = TargetInterp(parser, channel, true, &layered))
            target->SetStatic(isStatic);
    }
    // The channel's own interpolator takes the flag with or without a current layer, so the last
    // "static" line of the block decides its state.
    if (channel != nullptr && channel->GetInterp() != nullptr)
        channel->GetInterp()->SetStatic(isStatic);
    return 0;
}

long parmBlockCmd_keysBlock(BFile* file, QEParser* parser, char*, char*, void* data)
{
    QEParm* channel = ChannelOf(parser, data);
    if (file == nullptr || channel == nullptr)
        return 0;
    std::unique_ptr<QEParser> sub(new QEParser());
    sub->SetScene(parser != nullptr ? parser->GetScene() : channel->mScene);
    sub->SetItemName(parser != nullptr ? parser->GetItemName() : "");
    // The handlers receive the channel through this data item: ChannelOf falls back to it when no
    // data argument is passed.
    sub->SetData(channel);
    sub->AddCommand("k", keysBlockCmd_k, 0);
    sub->AddCommand("kfd", keysBlockCmd_kfd, 0);
    sub->AddCommand("sl", keysBlockCmd_sl, 0);
    sub->AddCommand("spl", keysBlockCmd_spl, 0);
    sub->AddCommand("tcb", keysBlockCmd_tcb, 0);
    sub->AddCommand("lin", keysBlockCmd_lin, 0);
    sub->AddCommand("con", keysBlockCmd_con, 0);
    sub->AddCommand("sm", keysBlockCmd_sm, 0);
    sub->AddCommand("br", keysBlockCmd_br, 0);
    sub->AddCommand("static", keysBlockCmd_static, 0);
    sub->AddCommand("layer", tovelDocCmd_setAnimationLayer, 1);
    // A layer line switches the current layer while the block is read.
    QEScene* current = QEScene::msCurrentScene;
    QEAnimationLayerManager* manager = current != nullptr ? current->mLayerManager : nullptr;
    QEAnimationLayer* before = manager != nullptr ? manager->GetCurrentLayer() : nullptr;
    QEScene* scene = channel->mScene;
    // Clears only the channel's own keys and must run before parsing, or it would delete keys just
    // read. Keys in a layer are cleared when that layer's line is met. A last frame of 0 or less
    // means no clearing.
    if (scene != nullptr && scene->mClearKeysLast > 0 && channel->GetInterp() != nullptr)
        channel->GetInterp()->DeleteKeyRange(scene->mClearKeysFirst, scene->mClearKeysLast);
    sub->ParseAsciiStream(file);
    // The layer is put back only if the scene and its manager are still the ones seen before
    // parsing; otherwise the saved pointers may no longer belong together. When no manager existed
    // beforehand there is nothing to restore.
    if (manager != nullptr && current == QEScene::msCurrentScene && current->mLayerManager == manager)
        manager->SetCurrentLayer(before);
    return 0;
}

// ScriptInterface: geometry made in the current vector layer (shapes from the selected segments,
// text), shape styles, position keys of the selected points, and the click of the audio feedback.
//
// CreateShape (script command): layer frame for a negative frame -> builder -> changed flag
// CreateShape (builder):
//   dead ends -> count selected segments -> new shape keyed at the frame, current style
//   -> transparent step key at the layer's time origin -> edges -> closed outline?
//   -> reuse a filled shape with the same edges, or append -> fill under outlines
#include "src/scripting/rv_pkg_quro.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/m_style.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_memstream.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_movieio/rv_soundmixer.h"
#include "rv_platform/rv_app.h"
#include "rv_scripting/rv_lua.h"
#include "src/stylewnd.h"
#include "src/textobj.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

RV_SoundExtractor* gClickSample = nullptr;

namespace {

// The mesh's dead-end marks are made again when the builder leaves, whichever way.
class DeadEndsOnExit {
public:
    explicit DeadEndsOnExit(M_Mesh* mesh) : fMesh(mesh) {}
    ~DeadEndsOnExit() { fMesh->EvaluateDeadEnds(false); }
    DeadEndsOnExit(const DeadEndsOnExit&) = delete;
    DeadEndsOnExit& operator=(const DeadEndsOnExit&) = delete;

private:
    M_Mesh* fMesh;  // borrows
};

// The channel's value at the frame, held there as its only key.
void KeepOnlyKeyAt(AnimChannel& channel, int frame)
{
    channel.AddKey(frame);
    for (int i = channel.CountKeys() - 1; i >= 0 && channel.CountKeys() > 1; --i) {
        const int when = channel.GetKeyWhen(i);
        if (when != frame)
            channel.DeleteKey(when);
    }
}

// Before the frame the colour is fully transparent: a step key at the start frame.
void AppearAt(AnimColor& colour, int frame, int startFrame)
{
    RV_ColorVector hidden = colour.GetValue(frame);
    hidden.a = 0.0f;
    colour.SetValue(startFrame, hidden.AsColorStruct());
    colour.SetKeyInterp(startFrame, INTERP_STEP, -1.0f, -1.0f);
}

bool RvPkgQuroShapesSameEdges(const M_Shape* a, const M_Shape* b)
{
    if (a->GetNumEdges() != b->GetNumEdges())
        return false;
    for (int e = 0; e < a->GetNumEdges(); ++e) {
        if (a->fEdgeCurves[e] != b->fEdgeCurves[e] || a->fEdgeSegments[e] != b->fEdgeSegments[e])
            return false;
    }
    return true;
}

// Where a fill of the new top shape i goes under the outlines: for each of its edges the highest
// outlined shape below holding it, and the lowest of those; -1 when some edge lies on none.
int LowestOutlineHoldingEveryEdge(const M_Mesh* mesh, int i)
{
    const M_Shape* shape = mesh->GetShape(i);
    int lowest = i;
    for (int e = shape->GetNumEdges() - 1; e >= 0; --e) {
        int found = -1;
        for (int j = i - 1; j >= 0 && found < 0; --j) {
            const M_Shape* below = mesh->GetShape(j);
            if (below->fHasOutline && below->ContainsEdge(shape->fEdgeCurves[e], shape->fEdgeSegments[e]))
                found = j;
        }
        if (found < 0)
            return -1;
        lowest = std::min(lowest, found);
    }
    return lowest;
}

// Copies one style into another through its text form, so the copy has its own channels and effects.
void CopyStyle(M_Style* from, M_Style* to)
{
    RV_MemStream stream;
    if (stream.OpenWrite() != 0)
        return;
    stream.SetVersion(gProjFileVersion);
    from->Save(&stream);
    stream.Rewind();
    to->Load(&stream);
}

// The playback mixer of the document window's main layer; without one the click is silent.
RV_SoundMixer* PlaybackMixer()
{
    RV_Wnd* wnd = ScriptInterface::NotifiedWindow();
    const ScriptDocumentHooks* hooks = ScriptInterface::DocumentHooks();
    return wnd && hooks && hooks->playbackMixer ? hooks->playbackMixer(wnd) : nullptr;
}

}  // namespace

// ============================================================================================
// Shapes
// ============================================================================================

int ScriptInterface::CreateShape(bool fill, bool fillUnderOutlines, int frame, bool redraw)
{
    M_Mesh* mesh = Mesh();
    if (!mesh || !fDoc)
        return -1;
    gBadSelectedShape = false;
    // The redraw runs the current tool's drawing, whose preview of the selection may raise the flag.
    if (redraw)
        RedrawQuro();
    if (frame < 0)
        frame = fLayer->LayerTime(fFrame);
    const int result = CreateShape(fill, LayerAsVector(fLayer), mesh, fillUnderOutlines, frame,
                                   fDoc->Height(), fLayer->TotalTimingOffset());
    if (result >= 0)
        fDoc->SetDirty();
    return result;
}

int ScriptInterface::CreateShape(bool fill, MeshLayer* layer, M_Mesh* mesh, bool fillUnderOutlines, int frame,
                                 int height, int startFrame)
{
    if (!mesh)
        return -1;
    mesh->EvaluateDeadEnds(false);
    DeadEndsOnExit deadEnds(mesh);

    int selected = 0, inner = 0;  // selected segments; those without a dead end
    for (int c = 0; c < mesh->GetNumCurves(); ++c) {
        const M_Curve* curve = mesh->GetCurve(c);
        for (int s = 0; s < curve->GetNumSegments(); ++s) {
            if (curve->IsSegmentSelected(s)) {
                ++selected;
                inner += !curve->IsSegmentDeadEnd(s);
            }
        }
    }
    if (mesh->GetNumCurves() == 0 || selected == 0 || (fill && inner <= 2))
        return -1;

    auto shape = std::make_unique<M_Shape>(frame);
    M_Style& style = shape->fMyStyle;
    style.fFillCol.SetValue(frame, QuroGlobals::FillCol);
    style.fLineWidth = height > 0 ? 1.0f / static_cast<float>(height) : style.fLineWidth;
    style.fLineCol.SetValue(frame, QuroGlobals::LineCol);
    if (M_Shape* properties = QuroGlobals::NewShapeProperties) {
        ClearNewShapeActions();
        shape->CopyStyleProperties(properties);
    }
    if (gSelectedStyle) {
        if (!shape->fInheritedStyle || shape->fInheritedStyle == gSelectedStyle)
            shape->fInheritedStyle = gSelectedStyle;
        else if (!shape->fInheritedStyle2 || shape->fInheritedStyle2 == gSelectedStyle)
            shape->fInheritedStyle2 = gSelectedStyle;
    }

    shape->SetCurFrame(frame);
    KeepOnlyKeyAt(style.fFillCol, frame);
    KeepOnlyKeyAt(style.fLineCol, frame);
    shape->fHasFill = fill;
    shape->fFillAllowed = inner > 2;
    shape->fHasOutline = true;
    if (frame != startFrame) {
        AppearAt(style.fFillCol, frame, startFrame);
        AppearAt(style.fLineCol, frame, startFrame);
    }

    for (int c = 0; c < mesh->GetNumCurves(); ++c) {
        const M_Curve* curve = mesh->GetCurve(c);
        for (int s = 0; s < curve->GetNumSegments(); ++s) {
            if (curve->IsSegmentSelected(s))
                shape->AddEdge(c, s, curve->IsSegmentDeadEnd(s) ? M_Shape::kEdgeDeadEnd : 0);
        }
    }
    if (shape->GetNumEdges() == 0 || (fill && layer && !layer->IsShapeClosed(shape.get())))
        return -1;

    for (int i = 0; i < mesh->GetNumShapes(); ++i)
        mesh->GetShape(i)->fSelected = false;

    // An open outline in the preview allows no new fill: only shape 0 may still be reused.
    const bool outlineOk = !fill || !gBadSelectedShape;
    for (int i = 0; i < mesh->GetNumShapes(); ++i) {
        M_Shape* existing = mesh->GetShape(i);
        if (existing->fHasFill && RvPkgQuroShapesSameEdges(existing, shape.get())) {
            existing->fSelected = true;
            existing->CopyStyleProperties(shape.get());
            return i;
        }
        if (!outlineOk)
            return -1;
    }
    if (!outlineOk)
        return -1;

    M_Shape* added = shape.release();
    mesh->AddShape(added);
    const int index = mesh->GetNumShapes() - 1;
    if (fillUnderOutlines && added->fHasFill && added->fHasOutline) {
        const int lowest = LowestOutlineHoldingEveryEdge(mesh, index);
        if (lowest >= 0 && lowest < index) {
            added->fHasOutline = false;
            // Down one step at a time from the top to below the lowest of those outlines.
            for (int at = index; at >= lowest; --at)
                mesh->LowerShape(at, false);
            return std::max(lowest - 1, 0);
        }
    }
    return index;
}

void ScriptInterface::InsertText(const char* text, const char* fontName, bool fill, bool outline,
                                 bool oneShape, bool centred, int line)
{
    M_Mesh* mesh = Mesh();
    if (!text || !fontName || !mesh || !fDoc)
        return;
    TextObj builder(mesh, fLayerFrame, -1);
    builder.CreateTextObject(fontName, text, fDoc->Height(), fill, outline, oneShape, centred, line, nullptr);
}

// ============================================================================================
// Styles
// ============================================================================================

void ScriptInterface::ClearNewShapeActions()
{
    M_Shape* properties = QuroGlobals::NewShapeProperties;
    if (!properties)
        return;
    properties->fEffectScale.DeleteAllPoses();
    properties->fEffectRotation.DeleteAllPoses();
    properties->fEffectOffset.DeleteAllPoses();
    properties->fMyStyle.fFillCol.DeleteAllPoses();
    properties->fMyStyle.fLineCol.DeleteAllPoses();
}

void ScriptInterface::PushStyleProperties(M_Shape* shape)
{
    if (!shape)
        return;
    if (gSelectedStyle) {
        CopyStyle(gSelectedStyle, &shape->fMyStyle);
    } else if (M_Shape* properties = QuroGlobals::NewShapeProperties) {
        ClearNewShapeActions();
        shape->CopyStyleProperties(properties);
    }
}

void ScriptInterface::PickStyleProperties(M_Shape* shape)
{
    if (!shape)
        return;
    if (gSelectedStyle)
        CopyStyle(&shape->fMyStyle, gSelectedStyle);
    else if (M_Shape* properties = QuroGlobals::NewShapeProperties)
        properties->CopyStyleProperties(shape);
}

// ============================================================================================
// Point keys
// ============================================================================================

void ScriptInterface::AddPointKeyframe(int frame)
{
    KeySelectedPoints(frame, nullptr);
}

void ScriptInterface::TranslateAndKeyPoints(const RV_Vector2& offset, int frame)
{
    KeySelectedPoints(frame, &offset);
}

void ScriptInterface::KeySelectedPoints(int frame, const RV_Vector2* offset)
{
    M_Mesh* mesh = Mesh();
    if (!mesh)
        return;
    const int keyFrame = fLayer->LayerTime(frame);
    // At frame 0 bones rest, so positions are keyed as they are.
    M_Skeleton* skeleton = frame > 0 ? ParentSkeleton() : nullptr;
    if (skeleton)
        skeleton->UpdateBoneMatrix(-1);
    RV_Matrix layerFromPoint;
    fLayer->GetLayerTransform(frame, &layerFromPoint, fDoc);
    RV_Matrix pointFromLayer = layerFromPoint;
    pointFromLayer.Invert();
    const bool undoBones = skeleton && fLayer->LayerParentBone() == -1;

    // v = pointFromLayer x (bone deformation)^-1 x layerFromPoint x v
    auto undeform = [&](RV_Vector2& v, RV_Matrix deformation) {
        deformation.Invert();
        RV_Matrix m = pointFromLayer;
        m.Multiply(deformation);
        m.Multiply(layerFromPoint);
        m.Transform(v);
    };

    bool keyed = false;
    // Without bones to undo, each keyed point is brought to the frame while it is at hand, rather
    // than in a second walk over the scattered points.
    MeshLayer* vector = LayerAsVector(fLayer);
    const bool inPlace = !skeleton && vector && vector->RefreshesSelectedPoints(frame);
    if (inPlace)
        mesh->PurgeCurveLengths();
    const int numPoints = mesh->GetNumPoints();
    for (int i = 0; i < numPoints; ++i) {
        // Each point's first line, then, once it is at hand, the rest and the key arrays of a
        // selected one.
        mesh->PrefetchPoint(i + M_Mesh::kPrefetchAhead);
        const int near = i + M_Mesh::kPrefetchAhead / 2;
        if (near < numPoints && mesh->GetPoint(near)->fSelected) {
            mesh->PrefetchPoint(near, 5);
            mesh->GetPoint(near)->fAnimPos.PrefetchKeys();
        }
        M_Point* point = mesh->GetPoint(i);
        if (!point->fSelected)
            continue;
        // As M_Mesh::TranslatePoints moves it: each point's key takes its own place only.
        if (offset)
            point->fPos = point->fTempPos + *offset;
        RV_Vector2 v = point->fPos;
        if (undoBones) {
            if (const M_Bone* bone = point->fParent >= 0 ? skeleton->GetBone(point->fParent) : nullptr) {
                undeform(v, bone->fPtMatrix);
            } else if (point->fParent == -2) {
                RV_Vector2 rest = point->fAnimPos.GetValue(0);
                layerFromPoint.Transform(rest);
                RV_Matrix flexi;
                skeleton->FlexiMatrix(rest, &flexi);
                undeform(v, flexi);
            }
        }
        if (inPlace) {
            // Keyed and brought to the frame (RefreshKeyedPoint) at once.
            point->fAnimPos.SetValueAndFrame(keyFrame, v);
            point->fPos = point->fAnimPos.value;
        } else {
            point->fAnimPos.SetValue(keyFrame, v);
        }
        keyed = true;
    }
    if (skeleton)
        skeleton->UpdateBoneMatrix(-1);
    // Only the keyed points move, unless bones, bending or a script make others follow them.
    if (keyed && !inPlace && (!vector || !vector->RefreshSelectedPoints(frame))) {
        fLayer->SetCurFrame(0);
        if (frame != 0)
            fLayer->SetCurFrame(frame);
    }
}

// ============================================================================================
// Click
// ============================================================================================

void ScriptInterface::Click()
{
    // Layer scripts on render workers do not play sounds; the sample is the interface thread's.
    if (QuroGlobals::DisableAudioFeedback || !RV_Lua::OnInterfaceThread())
        return;
    if (!gClickSample) {
        RV_Path path = RV_App::ResourceDir();
        path.Append("click.wav");
        gClickSample = new RV_SoundExtractor(path);
    }
    PlayClick(PlaybackMixer(), gClickSample);
}

void ScriptInterface::PlayClick(RV_SoundMixer* mixer, RV_SoundExtractor* sound)
{
    if (!mixer || !sound || !sound->IsValid())
        return;
    const double duration = sound->Duration();
    mixer->Stop();
    mixer->RemoveAllTracks();
    mixer->AddTrack(sound, 0.0, nullptr);
    mixer->PlaySegment(0.0, duration, 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(duration * 1000.0)));
    mixer->RemoveAllTracks();
}

// MeshLayer's construction, frame computation, bone references, channel list, SWF suitability,
// media gathering, 3D hand-over and file section.
#include "lib_quro/meshlayer.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_matrix.h"

#include <cmath>
#include <unordered_map>

namespace {

// Passed with a check number to QuroReadError and LoadSection, so a read error can be traced to
// the step of Load that raised it.
const char kMeshlayerCodeFile[] = "lib_quro/meshlayer";

// The application's gap-filling preference, which new layers and files older than version 14 take.
// The preferences do not carry the setting yet, so it is the renderer's default: off.
constexpr bool kAppGapFilling = false;

// ---- Section writing ----

void PathLine(RV_IoStream* s, const char* keyword, const char* path)
{
    QuroKeywordLine(s, keyword);
    s->WritePath(path);
    s->Newline();
}

// ---- Channel list ----

struct OwnEntry {
    int32_t channelID;
    const char* icon;
    const char* name;
    bool selectionBased;
    bool showsInGraph;
};

// The row number is the entry index everywhere else: VisitOwnEntry and OwnSubChannelCount switch
// on it, and every odd row must be the selection-based twin of the even row before it. The
// channelIDs do not follow the row order (row 6 is 10044, row 12 is 10036), so a row cannot be
// found from its ID. Moving a row means changing both switches too.
const OwnEntry kOwnEntries[MeshLayer::kOwnChannelCount] = {
    {10030, "channel_point", "/Animation/Channels/PointMotion=Point Motion", false, false},
    {10031, "channel_point_sel", "/Animation/Channels/SelectedPointMotion=Selected Point Motion", true, true},
    {10032, "channel_curve", "/Animation/Channels/PointCurvature=Point Curvature", false, false},
    {10033, "channel_curve_sel", "/Animation/Channels/SelectedPointCurvature=Selected Point Curvature", true,
     true},
    {10034, "channel_fill", "/Animation/Channels/FillColor=Fill Color", false, false},
    {10035, "channel_fill_sel", "/Animation/Channels/SelectedFillColor=Selected Fill Color", true, false},
    {10044, "channel_shapefxxform", "/Animation/Channels/ShapeEffectTransforms=Shape Effect Transforms",
     false, false},
    {10045, "channel_shapefxxform_sel",
     "/Animation/Channels/SelectedShapeEffectTransform=Selected Shape Effect Transform", true, false},
    {10042, "channel_shapefx", "/Animation/Channels/ShapeEffects=Shape Effects", false, false},
    {10043, "channel_shapefx_sel", "/Animation/Channels/SelectedShapeEffects=Selected Shape Effects", true,
     false},
    {10046, "channel_thickness", "/Animation/Channels/ShapeThickness=Shape Thickness", false, true},
    {10047, "channel_thickness_sel", "/Animation/Channels/SelectedShapeThickness=Selected Shape Thickness",
     true, true},
    {10036, "channel_line", "/Animation/Channels/LineColor=Line Color", false, false},
    {10037, "channel_line_sel", "/Animation/Channels/SelectedLineColor=Selected Line Color", true, false},
    {10038, "channel_width", "/Animation/Channels/LineWidth=Line Width", false, false},
    {10039, "channel_width_sel", "/Animation/Channels/SelectedLineWidth=Selected Line Width", true, true},
    {10040, "channel_exposure", "/Animation/Channels/CurveExposure=Curve Exposure", false, false},
    {10041, "channel_exposure_sel", "/Animation/Channels/SelectedCurveExposure=Selected Curve Exposure", true,
     true},
};

// The last row of kOwnEntries; GetChannelInfo puts a separator after it, between the layer's own
// entries and the base layer's.
constexpr int kSelectedExposureEntry = 17;

// The effects of a shape's own style, in slot order (first fill, second fill, line); null slots kept.
void ShapeEffects(M_Shape* shape, M_ShapeStyle* effects[3])
{
    effects[0] = shape->fMyStyle.fFillEffect1.get();
    effects[1] = shape->fMyStyle.fFillEffect2.get();
    effects[2] = shape->fMyStyle.fLineEffect.get();
}

// Sums over the filled slots only, in the same slot order EffectChannel walks, so each number
// below this count resolves to one effect's channel.
int CountEffectChannels(M_Shape* shape)
{
    M_ShapeStyle* effects[3];
    ShapeEffects(shape, effects);
    int n = 0;
    for (M_ShapeStyle* e : effects) {
        if (e)
            n += e->CountChannels();
    }
    return n;
}

// Sub-channel `sub` of the shape's effects, counting on from *sub; *sub is decreased past them.
AnimChannel* EffectChannel(M_Shape* shape, int* sub)
{
    M_ShapeStyle* effects[3];
    ShapeEffects(shape, effects);
    for (M_ShapeStyle* e : effects) {
        if (!e)
            continue;
        const int n = e->CountChannels();
        // With effects of 2 and 3 channels, sub 3 is not below 2, so it drops to 1 and the second
        // effect's channel 1 is returned. A sub past the last effect falls through to null.
        if (*sub < n)
            return e->GetChannel(*sub);
        *sub -= n;
    }
    return nullptr;
}

// The curvature channel of sub-channel k of a point: the point's curve number (-k) wrapped into its
// curves, at the point's position on that curve.
AnimChannel* PointCurvature(M_Point* point, int k)
{
    int position = 0;
    M_Curve* curve = point->GetCurve(-k, &position);
    // A null from here is still handed on by VisitOwnEntry as a sub-channel, which keeps counting
    // and numbering in step.
    return curve ? curve->GetCurvature(position) : nullptr;
}

// Two or more keys, and at one of them the x and y scale differ.
bool HasUnevenScaleKeys(AnimVec3& scale)
{
    const int keys = scale.CountKeys();
    if (keys < 2)
        return false;
    for (int i = 0; i < keys; i++) {
        // The scale is sampled at each key's own time, so only keyed values are compared, not
        // those between keys. Keys (1, 1) and (2, 2) are even; (1, 1) and (1, 1.5) are uneven.
        const RV_Vector3 v = scale.GetValue(scale.GetKeyWhen(i));
        if (std::fabs(v.x - v.y) > 1e-6f)
            return true;
    }
    return false;
}

// p's x and y through m, z kept.
void TransformXY(const RV_Matrix& m, RV_Vector3& p)
{
    RV_Vector2 q(p.x, p.y);
    m.Transform(q);
    p.x = q.x;
    p.y = q.y;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------------

MeshLayer::MeshLayer() : fGapFilling(kAppGapFilling)
{
    f3DOptions.fShadingMode = 1;
    f3DOptions.fCreaseAngle = 1.0471976f;  // pi / 3
    f3DOptions.fBackfaceRemoval = false;
    // BindingSkeleton, IsShapeStaticBound and OptimizedForSWF compare with exactly -1: the points
    // follow the parent's skeleton only while the layer has no parent bone of its own.
    fParentBone = -1;
}

MeshLayer::~MeshLayer()
{
    // Both calls run in the destructor body, while the mesh and the other members still exist.
    ReleaseSWF();
    Purge3DLayer();
}

void MeshLayer::Purge3DLayer()
{
    f3DLayer.reset();
    // f3DMesh points into the 3D layer just deleted, so the two must go together or it would
    // dangle.
    f3DMesh = nullptr;
}

void MeshLayer::SetFillTexture(const char* path)
{
    fFillTexture = path;
    fFillTextureImage.Free();
}

void MeshLayer::SetLineTexture(const char* path)
{
    fLineTexture = path;
    fLineTextureImage.Free();
}

// ---------------------------------------------------------------------------------------------------
// Frame computation and bones
// ---------------------------------------------------------------------------------------------------

M_Skeleton* MeshLayer::BindingSkeleton() const
{
    if (!fParent || !fParent->IsBoneType() || fParentBone != -1 || f3DMode == 2)
        return nullptr;
    // The cast is valid only because IsBoneType was tested above.
    return static_cast<BoneLayer*>(fParent)->Skeleton();
}

// Bound points are moved in the parent's space: layerFromParent = M^-1, parentFromLayer = M, so a
// point goes M, then the bone's (or the flexible binding's) deformation, then M^-1.
bool MeshLayer::RefreshSelectedPoints(int frame)
{
    if (!RefreshesSelectedPoints(frame))
        return false;
    // Curve lengths depend on the point positions about to change, so the kept ones are dropped
    // first. RefreshKeyedPoint does not do this, so a caller using it directly must purge them
    // itself.
    fMesh.PurgeCurveLengths();
    const int numPoints = fMesh.GetNumPoints();
    for (int i = 0; i < numPoints; i++) {
        M_Point* point = fMesh.GetPoint(i);
        if (point->fSelected)
            RefreshKeyedPoint(point, frame);
    }
    return true;
}

bool MeshLayer::RefreshesSelectedPoints(int frame) const
{
    // Frame 0 is exempt from the bone and bending tests because SetCurFrame applies neither there:
    // a point's keyed position is then its final one. At other frames fPos would lack the
    // deformation that the short way leaves out.
    return fCurFrame == LayerTime(frame) && !f3DLayer && fLayerScriptPath.IsEmpty() &&
           !(frame != 0 && (BindingSkeleton() || (fFollowingLayer && fFollowingCurve && fFollowBending)));
}

void MeshLayer::RefreshKeyedPoint(M_Point* point, int frame) const
{
    // Only the position is brought to the frame; width and curvature stay as they were, which
    // suits a caller that keyed nothing but positions.
    point->fAnimPos.SetCurFrame(LayerTime(frame));
    point->fPos = point->fAnimPos.value;
}

void MeshLayer::SetCurFrame(int frame)
{
    fMesh.PurgeCurveLengths();
    // Two times are in use from here on: the channels of the points, curves and shapes are read at
    // f, the layer's own time, while the base class and GetLayerTransform take the document frame.
    const int f = LayerTime(frame);
    QuroLayer::SetCurFrame(frame);

    const int numCurves = fMesh.GetNumCurves();
    for (int c = 0; c < numCurves; c++) {
        M_Curve* curve = fMesh.GetCurve(c);
        curve->fStartPercent.SetCurFrame(f);
        curve->fEndPercent.SetCurFrame(f);
        for (int i = 0; i < curve->GetNumPoints(); i++)
            curve->GetCurvature(i)->SetCurFrame(f);
    }

    const int numPoints = fMesh.GetNumPoints();
    // The test is on the document frame, not on f. With a timing offset of 10, document frame 0
    // still takes this undeformed branch, though its channels are read at 10.
    if (frame == 0) {
        for (int i = 0; i < numPoints; i++) {
            M_Point* point = fMesh.GetPoint(i);
            point->fAnimPos.SetCurFrame(f);
            point->fPos = point->fAnimPos.value;
            point->fWidth.SetCurFrame(f);
        }
    } else {
        // The matrix and its inverse are the same for every point, so they are worked out once
        // before the loop.
        RV_Matrix parentFromLayer;
        GetLayerTransform(frame, &parentFromLayer, nullptr);
        RV_Matrix layerFromParent(parentFromLayer);
        layerFromParent.Invert();
        M_Skeleton* skeleton = BindingSkeleton();
        for (int i = 0; i < numPoints; i++) {
            M_Point* point = fMesh.GetPoint(i);
            point->fAnimPos.SetCurFrame(f);
            point->fPos = point->fAnimPos.value;
            point->fWidth.SetCurFrame(f);
            // A parent of 0 or more names a bone and -2 means flexible binding; any other negative
            // value, such as -1, leaves the point at its keyed position.
            if (!skeleton || (point->fParent < 0 && point->fParent != -2))
                continue;
            // The point gets z = 0 in the layer's plane. TransformXY changes only x and y, so the
            // z that the layer matrix gives survives until the inverse is applied.
            RV_Vector3 p(point->fPos.x, point->fPos.y, 0.0f);
            parentFromLayer.Transform(p);
            if (point->fParent >= 0) {
                // If the skeleton has no such bone, p passes through the layer matrix and its
                // inverse alone and ends where it started, apart from rounding.
                if (M_Bone* bone = skeleton->GetBone(point->fParent))
                    TransformXY(bone->fPtMatrix, p);
            } else {
                // The flexible binding is looked up at the point's position at time 0, while the
                // resulting matrix moves the current position p. Animating a point therefore does
                // not change which deformation it gets from the skeleton's pose.
                const RV_Vector2 rest2 = point->fAnimPos.GetValue(0);
                RV_Vector3 rest(rest2.x, rest2.y, 0.0f);
                parentFromLayer.Transform(rest);
                RV_Matrix flexi;
                skeleton->FlexiMatrix(RV_Vector2(rest.x, rest.y), &flexi);
                TransformXY(flexi, p);
            }
            layerFromParent.Transform(p);
            point->fPos = RV_Vector2(p.x, p.y);
        }
        // The rest frame keeps the drawn artwork: neither bones nor the followed curve move it.
        BendWithCurve();
    }

    const int numShapes = fMesh.GetNumShapes();
    for (int s = 0; s < numShapes; s++)
        fMesh.GetShape(s)->SetCurFrame(f);

    // The script runs last, so it finds curves, points and shapes at the frame, and nothing above
    // overwrites what it changes.
    RunLayerScript();
}

void MeshLayer::DeleteParentBone(int bone)
{
    QuroLayer::DeleteParentBone(bone);
    if (!fParent || !fParent->IsBoneType())
        return;
    // The skeleton is taken straight from the parent, not through BindingSkeleton, so the points'
    // bone numbers are also kept up while the layer has its own parent bone or is lathed and the
    // points do not follow the skeleton.
    M_Skeleton* skeleton = static_cast<BoneLayer*>(fParent)->Skeleton();
    const int numPoints = fMesh.GetNumPoints();
    for (int i = 0; i < numPoints; i++) {
        M_Point* point = fMesh.GetPoint(i);
        // Negative values (-1 unbound, -2 flexible) name no bone and must not be renumbered.
        if (point->fParent >= 0)
            point->fParent = skeleton->RemapBoneOnDelete(bone, point->fParent);
    }
}

bool MeshLayer::IsShapeStaticBound(M_Shape* shape)
{
    if (!shape || !fParent || !fParent->IsBoneType() || fParentBone != -1)
        return false;
    const int numEdges = shape->GetNumEdges();
    for (int e = 0; e < numEdges; e++) {
        int c = -1;
        int s = -1;
        shape->GetEdge(e, &c, &s, nullptr);
        // An edge that names no curve of this mesh is passed over here, whereas IsShapeClosed
        // answers false for one.
        if (c < 0 || c >= fMesh.GetNumCurves())
            continue;
        M_Curve* curve = fMesh.GetCurve(c);
        if (curve->GetNumPoints() == 0)
            continue;
        M_Point* a = curve->GetPoint(s);
        M_Point* b = curve->GetPoint(s + 1);
        if ((a && a->fParent >= 0) || (b && b->fParent >= 0))
            return true;
    }
    return false;
}

bool MeshLayer::IsShapeClosed(const M_Shape* shape) const
{
    if (!shape || shape->GetNumEdges() == 0)
        return false;
    // Counts how often each point is met as an edge end, keyed by the point itself, so edges of
    // different curves join where they share a point. Three edges of a triangle meet each corner
    // twice: closed. Without one edge, two corners are met once: open. A crossing point met four
    // times still counts as closed.
    std::unordered_map<const M_Point*, int> ends;
    for (int e = 0; e < shape->GetNumEdges(); e++) {
        int c = -1;
        int s = -1;
        shape->GetEdge(e, &c, &s, nullptr);
        const M_Curve* curve = c >= 0 && c < fMesh.GetNumCurves() ? fMesh.GetCurve(c) : nullptr;
        // Without a valid segment the outline cannot be followed, so one bad edge settles the
        // answer for the whole shape.
        if (!curve || s < 0 || s >= curve->GetNumSegments())
            return false;
        ++ends[curve->GetPoint(s)];
        ++ends[curve->GetPoint(s + 1)];
    }
    for (const auto& end : ends) {
        if (end.second % 2 != 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Channel list
// ---------------------------------------------------------------------------------------------------

M_Shape* MeshLayer::SelectedShape() const
{
    const int n = fMesh.GetNumShapes();
    for (int s = 0; s < n; s++) {
        M_Shape* shape = fMesh.GetShape(s);
        if (shape->fSelected)
            return shape;
    }
    return nullptr;
}

// Counting, finding by number and collecting all pass their own f through this walk, so a
// sub-channel's number is its place in the order visited here. A change to the order or content of
// an entry must be matched by the fixed counts in OwnSubChannelCount.
template <typename F>
void MeshLayer::VisitOwnEntry(int index, F f) const
{
    const int numPoints = fMesh.GetNumPoints();
    const int numShapes = fMesh.GetNumShapes();
    const int numCurves = fMesh.GetNumCurves();
    // Odd entries are the selection-based twins of the entry before them.
    const bool selectedOnly = index % 2 == 1;
    // Visits one shape's channels for entries 4 to 13 and returns whether f asked to stop, so the
    // loop over all shapes can stop too.
    auto shapeChannels = [&](M_Shape* shape) {
        switch (index) {
            case 4:
            case 5:
                return f(&shape->fMyStyle.fFillCol);
            case 6:
            case 7:
                // The || stops at the first true answer. When f never stops, each shape gives
                // three sub-channels (scale, rotation, offset), the factor 3 in
                // OwnSubChannelCount.
                return f(&shape->fEffectScale) || f(&shape->fEffectRotation) || f(&shape->fEffectOffset);
            case 8:
            case 9:
                for (int k = 0, n = CountEffectChannels(shape); k < n; k++) {
                    // EffectChannel counts its argument down, so it is given a copy and k stays
                    // intact for the loop.
                    int sub = k;
                    if (f(EffectChannel(shape, &sub)))
                        return true;
                }
                return false;
            case 10:
            case 11:
                return f(&shape->f3DThickness);
            default:
                return f(&shape->fMyStyle.fLineCol);
        }
    };
    switch (index) {
        case 0:
        case 1:
        case 14:
        case 15:
            for (int i = 0; i < numPoints; i++) {
                M_Point* point = fMesh.GetPoint(i);
                if (selectedOnly && !point->fSelected)
                    continue;
                // The cast gives both branches of the conditional the common type AnimChannel*.
                if (f(index <= 1 ? static_cast<AnimChannel*>(&point->fAnimPos) : &point->fWidth))
                    return;
            }
            return;
        case 2:
        case 3:
            for (int i = 0; i < numPoints; i++) {
                M_Point* point = fMesh.GetPoint(i);
                if (selectedOnly && !point->fSelected)
                    continue;
                // A point shared by several curves has a curvature on each, so it contributes one
                // sub-channel per curve.
                for (int k = 0, curves = point->GetNumCurves(); k < curves; k++) {
                    if (f(PointCurvature(point, k)))
                        return;
                }
            }
            return;
        case 4:
        case 6:
        case 8:
        case 10:
        case 12:
            for (int s = 0; s < numShapes; s++) {
                if (shapeChannels(fMesh.GetShape(s)))
                    return;
            }
            return;
        case 5:
        case 7:
        case 9:
        case 11:
        case 13:
            // Only the first selected shape is listed, unlike the point and curve entries, which
            // list all that are selected.
            if (M_Shape* shape = SelectedShape())
                shapeChannels(shape);
            return;
        case 16:
        case 17:
            for (int c = 0; c < numCurves; c++) {
                M_Curve* curve = fMesh.GetCurve(c);
                if (selectedOnly && !curve->IsSelected())
                    continue;
                if (f(&curve->fStartPercent) || f(&curve->fEndPercent))
                    return;
            }
            return;
        default:
            return;
    }
}

int MeshLayer::OwnSubChannelCount(int index) const
{
    const int numPoints = fMesh.GetNumPoints();
    const int numShapes = fMesh.GetNumShapes();
    // These entries have a fixed number of channels per point, shape or curve, so they are
    // answered without a walk, even for large meshes. Four shapes give entry 6 a count of 12; five
    // curves give entry 16 a count of 10, a start and an end each.
    switch (index) {
        case 0:
        case 14:
            return numPoints;
        case 4:
        case 10:
        case 12:
            return numShapes;
        case 6:
            return 3 * numShapes;
        case 16:
            return 2 * fMesh.GetNumCurves();
        default:
            break;
    }
    // The other entries are counted by walking the mesh: skipped for large meshes.
    if (numPoints > kMaxCountedPoints)
        return 0;
    int n = 0;
    // Null channels are counted as well, so the count covers the same numbers that OwnChannel
    // accepts.
    VisitOwnEntry(index, [&n](AnimChannel*) {
        ++n;
        return false;
    });
    return n;
}

void MeshLayer::GetChannelInfo(int index, QuroLayerChannel* info)
{
    if (!info)
        return;
    // The base layer's entries follow the own ones, so index 18 here is the base's index 0.
    if (index >= kOwnChannelCount) {
        QuroLayer::GetChannelInfo(index - kOwnChannelCount, info);
        return;
    }
    // The info is reset before the index is checked, so a negative index still leaves it
    // initialised rather than holding old values.
    InitChannelInfo(info);
    if (index < 0)
        return;
    const OwnEntry& entry = kOwnEntries[index];
    info->channelID = entry.channelID;
    info->icon = QuroResourceImage(entry.icon);
    info->name = QuroAppString(entry.name);
    info->subChannelCount = OwnSubChannelCount(index);
    info->selectionBased = entry.selectionBased;
    // The flag is only ever cleared here; for the other entries the value from InitChannelInfo
    // stands.
    if (!entry.showsInGraph)
        info->showsInGraph = false;
    if (index == kSelectedExposureEntry)
        info->separatorAfter = true;
}

AnimChannel* MeshLayer::Channel(int index, int sub, QuroDoc* doc)
{
    if (index >= kOwnChannelCount)
        return QuroLayer::Channel(index - kOwnChannelCount, sub, doc);
    if (index < 0 || sub < 0)
        return nullptr;
    return OwnChannel(index, sub);
}

AnimChannel* MeshLayer::OwnChannel(int index, int sub)
{
    AnimChannel* found = nullptr;
    VisitOwnEntry(index, [&](AnimChannel* channel) {
        // Counts down to the wanted channel: for sub 2, the first two visits return false and the
        // third, with sub at 0, is kept and ends the walk. A sub beyond the end leaves found null.
        if (sub-- > 0)
            return false;
        found = channel;
        return true;
    });
    return found;
}

std::vector<AnimChannel*> MeshLayer::EntryChannels(int index, QuroDoc* doc)
{
    const int last = NumChannels() - 1;
    if (index >= kOwnChannelCount && index < last)
        return QuroLayer::EntryChannels(index, doc);
    std::vector<AnimChannel*> out;
    if (index < 0 || index > last)
        return out;
    // The last entry of the whole list stands for all the others: asking for it collects every own
    // entry and then each base entry before it.
    const bool all = index == last;
    // Each own entry in one walk of the mesh, as many as its count says; one by one every
    // sub-channel walks the mesh again.
    for (int i = all ? 0 : index; i < (all ? kOwnChannelCount : index + 1); i++) {
        int left = OwnSubChannelCount(i);
        VisitOwnEntry(i, [&](AnimChannel* channel) {
            // The count acts as a limit. When OwnSubChannelCount answers 0, as for a walked entry
            // of a mesh above kMaxCountedPoints, the first visit stops and nothing is collected. A
            // null channel uses up its place but is not added.
            if (left-- <= 0)
                return true;
            if (channel)
                out.push_back(channel);
            return false;
        });
    }
    for (int i = kOwnChannelCount; all && i < last; i++) {
        const std::vector<AnimChannel*> more = QuroLayer::EntryChannels(i, doc);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// SWF suitability
// ---------------------------------------------------------------------------------------------------

bool MeshLayer::OptimizedForSWF()
{
    if (f3DLayer)
        return false;
    // The kept answer is used only for a layer of a document that is not the selected one; the
    // selected layer, or one without a document, is tested again each time.
    if (fOptimizedForSWF != -1 && fDoc && fDoc->SelLayer() != this)
        return fOptimizedForSWF != 0;

    // Set to "no" beforehand, so every early return below leaves a valid kept answer; only passing
    // all tests turns it into 1.
    fOptimizedForSWF = 0;
    if (!QuroLayer::OptimizedForSWF() || f3DMode != 0)
        return false;
    if (fFollowingLayer && fFollowingCurve && fFollowBending)
        return false;
    if (HasUnevenScaleKeys(fScale))
        return false;
    // The scale of every ancestor counts as well as the layer's own, so the walk goes up to the
    // root.
    for (QuroLayer* p = fParent; p; p = p->Parent()) {
        if (HasUnevenScaleKeys(p->fScale))
            return false;
    }
    if (fParent && fParent->LayerType() == LT_SWITCH && static_cast<SwitchLayer*>(fParent)->InterpMode())
        return false;
    const int numPoints = fMesh.GetNumPoints();
    if (fParent && fParent->IsBoneType() && fParentBone == -1 &&
        static_cast<BoneLayer*>(fParent)->Skeleton()->GetNumBones() > 0) {
        for (int i = 0; i < numPoints; i++) {
            // Compared with -1 and not with 0, so a flexibly bound point (-2) also rules the layer
            // out.
            if (fMesh.GetPoint(i)->fParent != -1)
                return false;
        }
    }
    // This limit of 1000 lies below kMaxCountedPoints (2500), so the channel walk below never
    // meets an entry whose count was skipped as too large and so would look unanimated.
    if (numPoints > kMaxSWFPoints)
        return false;
    for (int index = 0; index < kOwnChannelCount; index++) {
        for (AnimChannel* channel : EntryChannels(index, nullptr)) {
            // A single key holds one value and is allowed; a second key on any own channel means
            // the shapes may change between frames.
            if (channel->CountKeys() > 1)
                return false;
        }
    }
    fOptimizedForSWF = 1;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Media and export
// ---------------------------------------------------------------------------------------------------

void MeshLayer::GatherMediaFiles(const char* folder)
{
    if (!folder)
        return;
    QuroLayer::GatherMediaFiles(folder);
    const int numShapes = fMesh.GetNumShapes();
    for (int s = 0; s < numShapes; s++) {
        M_ShapeStyle* effects[3];
        ShapeEffects(fMesh.GetShape(s), effects);
        for (M_ShapeStyle* e : effects) {
            if (e)
                e->GatherMediaFiles(fDoc, folder);
        }
    }
    // A gathered texture is reloaded from its new path.
    if (GatherOne(fDoc, folder, "/Layers/MeshLayer/Images=Images", fFillTexture))
        fFillTextureImage.Free();
    if (GatherOne(fDoc, folder, "/Layers/MeshLayer/Images=Images", fLineTexture))
        fLineTextureImage.Free();
}

void MeshLayer::Export(RV_IoStream* stream, QuroExportType type, RV_Message& message)
{
    if ((type != QURO_EXPORT_OBJ && type != QURO_EXPORT_POVRAY) || f3DMode == 0)
        return;
    // The 3D form is built anew at full quality before it is handed over. The pointer is still
    // tested, as only an existing 3D layer can write anything.
    Update3D(true, nullptr);
    if (f3DLayer)
        f3DLayer->Export(stream, type, message);
}

// ---------------------------------------------------------------------------------------------------
// File section
// ---------------------------------------------------------------------------------------------------

void MeshLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, "### mesh layer values", [&] {
        QuroValueLine(stream, "noisy_shapes", fNoisyShapes);
        QuroValueLine(stream, "noisy_lines", fNoisyLines);
        QuroValueLine(stream, "animated_noise", fAnimatedNoise);
        QuroValueLine(stream, "extra_sketchy", fExtraSketchy);
        QuroValueLine(stream, "noise_amp", fNoiseAmp);
        QuroValueLine(stream, "noise_scale", fNoiseScale);
        QuroValueLine(stream, "extra_lines", static_cast<int>(fExtraLines));
        QuroValueLine(stream, "gap_filling", fGapFilling);
        QuroValueLine(stream, "exclude_lines_from_mask", fExcludeLinesFromMask);
        PathLine(stream, "fill_texture", fFillTexture);
        PathLine(stream, "line_texture", fLineTexture);
        QuroValueLine(stream, "3d_mode", static_cast<int>(f3DMode));
        // The keyword stands alone on its line, and the options write their own block after it.
        QuroKeywordLine(stream, "3d_options");
        stream->Newline();
        f3DOptions.Save(stream);
        QuroBlockLine(stream, "mesh");
        fMesh.Save(stream);
    });
}

bool MeshLayer::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    // This comes before any keyword is read, so a gap_filling line in the file still wins. From
    // version 14 on, a section without that line leaves the layer's present value.
    if (stream->Version() <= 13)
        fGapFilling = kAppGapFilling;
    // What follows was derived from the previous content: the SWF answer, both texture images and
    // the 3D form. All of it is dropped together with the mesh, or old results would be shown for
    // the new one.
    fOptimizedForSWF = -1;
    fFillTextureImage.Free();
    fLineTextureImage.Free();
    fMesh.Empty();
    Purge3DLayer();

    // 1 read, 0 not a keyword of this section, -1 failed (the message is on the stream).
    auto fail = [&](int check) {
        QuroReadError(stream, kMeshlayerCodeFile, check);
        return -1;
    };
    auto readBool = [&](bool* v, int check) { return stream->ReadBool(v) ? 1 : fail(check); };
    auto readPath = [&](RV_Path& path, RV_BaseImage& image, int check) {
        RV_String text;
        // The path is read into a local string first, so a failed read leaves the old path as it
        // was.
        if (!stream->ReadPath(&text, true))
            return fail(check);
        path = text;
        image.Free();
        return 1;
    };
    // Keywords may come in any order, and each is handled by one call. Its result follows the 1, 0
    // and -1 code described above.
    return LoadSection(stream, kMeshlayerCodeFile, 189, [&](RV_String& word) {
        if (word == "noisy_shapes")
            return readBool(&fNoisyShapes, 201);
        if (word == "noisy_lines")
            return readBool(&fNoisyLines, 202);
        if (word == "animated_noise")
            return readBool(&fAnimatedNoise, 203);
        if (word == "extra_sketchy")
            return readBool(&fExtraSketchy, 204);
        if (word == "noise_amp")
            return stream->ReadFloat(&fNoiseAmp) ? 1 : fail(205);
        if (word == "noise_scale")
            return stream->ReadFloat(&fNoiseScale) ? 1 : fail(206);
        if (word == "extra_lines") {
            int lines;
            // The count is read into a local and checked before it is stored: 1024 is accepted,
            // while 1025 fails the load and leaves fExtraLines unchanged.
            if (!stream->ReadInt(&lines) || lines > kMaxExtraLines)
                return fail(207);
            fExtraLines = lines;
            return 1;
        }
        if (word == "gap_filling")
            return readBool(&fGapFilling, 208);
        if (word == "exclude_lines_from_mask")
            return readBool(&fExcludeLinesFromMask, 209);
        if (word == "3d_mode")
            return stream->ReadInt(&f3DMode) ? 1 : fail(210);
        if (word == "fill_texture")
            return readPath(fFillTexture, fFillTextureImage, 214);
        if (word == "line_texture")
            return readPath(fLineTexture, fLineTextureImage, 220);
        if (word == "mesh")
            return fMesh.Load(stream, false) ? 1 : fail(226);
        if (word == "3d_options")
            return f3DOptions.Load(stream) ? 1 : fail(232);
        return 0;
    });
}

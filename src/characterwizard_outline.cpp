/*
 * Draws body parts as closed curves laid along the skeleton's bones and gives them fill and line
 * colours. A part is usually worked out in bone coordinates, x along the bone and y across it,
 * moved into the layer by the bone's rest matrix, closed by AddOutline and coloured by
 * CreateShape. CreateShape reads the mesh's selection, so the selecting step just before it
 * decides what the shape covers. Hands and feet begin as a CreateBoneBar and then move its points
 * by index, which makes the bar's point order a rule. Rest matrices must be up to date before
 * drawing.
 */
#include "src/characterwizard.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "rv_base/rv_math.h"

#include <cmath>
#include <vector>

namespace {

// Since 2 * K * K = 1, the point (K * r, K * r) lies at distance r from the origin, at 45 degrees.
// The round limb ends use it for the points between the axes.
constexpr float kCharacterwizardOutlineK = 0.70710677f;

// Null stands for a missing layer as well as a missing bone, so the drawing methods need one test
// before they touch the mesh.
M_Bone* BoneOf(BoneLayer* boneLayer, int bone)
{
    return boneLayer ? boneLayer->Skeleton()->GetBone(bone) : nullptr;
}

// A point of the bone's frame in the bone layer (rest pose).
RV_Vector2 InBone(M_Bone* bone, float x, float y)
{
    RV_Vector2 p(x, y);
    // Without a bone the point comes back unchanged, as if it were already in layer coordinates.
    if (bone)
        bone->fRestMatrix.Transform(p);
    return p;
}

}  // namespace

// Adds the points as one closed curve and returns the index of the first, so that a caller reaches
// point i as first + i. The start point is appended a second time and welded onto the first, which
// closes the curve: four input points give four points and four segments. With fewer than two
// points nothing is added, and the returned index names no new point.
int CharacterWizard::AddOutline(M_Mesh* mesh, const RV_Vector2* points, int n)
{
    // An older selection would spread through the callers' SelectConnected, and their new shape
    // would take in curves of other parts.
    mesh->SelectNone();
    const int first = mesh->GetNumPoints();
    if (n < 2)
        return first;
    mesh->AddLonePoint(points[0], 0);
    for (int i = 1; i < n; i++)
        mesh->AppendPoint(points[i], 0);
    mesh->AppendPoint(points[0], 0);
    mesh->WeldPoints(mesh->GetNumPoints() - 1, first, 0);
    return first;
}

// Makes one shape from the selected segments. The first pass counts them (n) and those that are
// not dead ends (m); the second adds them as edges. A filled shape needs at least three segments
// that are not dead ends, a line shape just one selected segment; otherwise no shape is made. A
// null fillColour means SkinColor.
void CharacterWizard::CreateShape(bool fill, M_Mesh* mesh, const rgb_color* fillColour)
{
    if (!mesh)
        return;
    // Both m and the edge flags below read the dead-end marks, which have to match the curves as
    // they are now.
    mesh->EvaluateDeadEnds(false);
    int n = 0, m = 0;
    for (int c = 0; c < mesh->GetNumCurves(); c++) {
        M_Curve* curve = mesh->GetCurve(c);
        for (int s = 0; s < curve->GetNumSegments(); s++) {
            if (!curve->IsSegmentSelected(s))
                continue;
            n++;
            if (!curve->IsSegmentDeadEnd(s))
                m++;
        }
    }
    if (n > 0 && (!fill || m > 2)) {
        auto* shape = new M_Shape(0);
        M_Style& style = shape->fMyStyle;
        style.fDefineFillCol = style.fDefineLineWidth = style.fDefineLineCol = true;
        style.fFillCol.SetValue(0, fillColour ? *fillColour : SkinColor);
        style.fLineWidth = fDocLineWidth;
        style.fLineCol.SetValue(0, LineColor);
        shape->SetCurFrame(0);
        shape->fHasFill = fill;
        shape->fHasOutline = true;
        // A line shape can get here with m at 2 or less, and is then marked as not fillable.
        shape->fFillAllowed = m > 2;
        for (int c = 0; c < mesh->GetNumCurves(); c++) {
            M_Curve* curve = mesh->GetCurve(c);
            for (int s = 0; s < curve->GetNumSegments(); s++) {
                if (curve->IsSegmentSelected(s))
                    shape->AddEdge(c, s, curve->IsSegmentDeadEnd(s) ? 1 : 0);
            }
        }
        // The mesh takes the shape over here; one without edges is not handed on and has to be
        // deleted.
        if (shape->GetNumEdges() > 0)
            mesh->AddShape(shape);
        else
            delete shape;
    }
    mesh->EvaluateDeadEnds(false);
}

// The centre lies at fraction t of the bone, 0 at its base and 1 at its tip. The four points are
// offset along the layer's axes, so the bone's angle moves the centre but does not turn the
// circle.
void CharacterWizard::CreateCircle(MeshLayer* layer, float r, BoneLayer* boneLayer, int bone, float t)
{
    M_Bone* b = BoneOf(boneLayer, bone);
    if (!layer || !b)
        return;
    M_Mesh* mesh = layer->Mesh();
    const RV_Vector2 c = InBone(b, t * b->fLength, 0);
    const RV_Vector2 points[4] = {c + RV_Vector2(0, r), c + RV_Vector2(r, 0), c - RV_Vector2(0, r),
                                  c - RV_Vector2(r, 0)};
    const int first = AddOutline(mesh, points, 4);
    for (int i = 0; i < 4; i++)
        mesh->GetPoint(first + i)->SetCurvature(0.391379f, 0);
    mesh->SelectConnected();
    CreateShape(true, mesh, nullptr);
}

// Joins a point A on bone1 to a point B on bone2 with half-width a at A and d at B: a = 1 and d =
// 2 give ends 2 and 4 wide. Points 0 and 3 lie at the A end, 1 and 2 at the B end, with 0 and 1 on
// the same side. CreateGenericHand and CreateGenericFoot depend on that order.
void CharacterWizard::CreateBoneBar(MeshLayer* layer, float a, float d, BoneLayer* boneLayer, int bone1,
                                    float t1, int bone2, float t2, float curvature)
{
    M_Bone* b1 = BoneOf(boneLayer, bone1);
    M_Bone* b2 = BoneOf(boneLayer, bone2);
    if (!layer || !b1 || !b2)
        return;
    M_Mesh* mesh = layer->Mesh();
    const RV_Vector2 A = InBone(b1, t1 * b1->fLength, 0);
    const RV_Vector2 B = InBone(b2, t2 * b2->fLength, 0);
    const RV_Vector2 n = (B - A).GetOrthogonal().Norm();
    const RV_Vector2 points[4] = {A + n * a, B + n * d, B - n * d, A - n * a};
    const int first = AddOutline(mesh, points, 4);
    for (int i = 0; i < 4; i++)
        mesh->GetPoint(first + i)->SetCurvature(curvature, 0);
    mesh->SelectConnected();
    CreateShape(true, mesh, nullptr);
}

void CharacterWizard::CreateBoneBar(MeshLayer* layer, float a, float d, BoneLayer* boneLayer, int bone,
                                    float curvature)
{
    CreateBoneBar(layer, a, d, boneLayer, bone, 0.0f, bone, 1.0f, curvature);
}

// Draws a rounded section with half-width a at the base and d at the tip, then dresses it by bone.
// Arms follow ShirtType and legs PantsType: 0 is bare skin, 1 covers part of the upper section, 2
// covers all of it and part or all of the lower one. For another bone, or a type outside 0 to 2,
// the outline stays in the mesh without a shape.
void CharacterWizard::CreateLimbSection(MeshLayer* layer, float a, float d, BoneLayer* boneLayer, int bone,
                                        float e, bool insetEnd, bool flipBulge)
{
    M_Bone* b = BoneOf(boneLayer, bone);
    if (!layer || !b)
        return;
    M_Mesh* mesh = layer->Mesh();
    const float L = b->fLength;
    float mA = 1, mB = e, mC = e, mD = e;
    // For e = 1.4, r is 0.4 and mA, mB, mC and mD become 1.3, 1.1, 1 and 1.2, so one side swells
    // more than the other. At e of 1 or less, mA stays 1 and the other three equal e.
    if (e > 1.0f) {
        const float r = e - 1.0f;
        mA = 1 + 0.75f * r;
        mB = 1 + 0.25f * r;
        mC = 1;
        mD = 1 + 0.5f * r;
    }
    float f0 = 1, f4 = mA, f5 = e, f6 = mB, f12 = mC, f13 = mD;
    // Opposite points trade factors: 0 with 4, 5 with 13 and 6 with 12. For e = 1.4, point 5 drops
    // from 1.4 to 1.2 and point 13 rises from 1.2 to 1.4.
    if (flipBulge) {
        f0 = mA;
        f4 = 1;
        f5 = mD;
        f6 = mC;
        f12 = mB;
        f13 = e;
    }
    // With L = 10 and d = 1 the tip's x values are 9, 10 and 10.5 when inset. Otherwise they are
    // 10, 10.707 and 11, a half circle about the bone's tip.
    const float X = insetEnd ? L - d : L;
    const float k = kCharacterwizardOutlineK;
    const float tipX = insetEnd ? L - d : L;
    const float roundX = insetEnd ? L : L + k * d;
    const float endX = insetEnd ? L + 0.5f * d : L + d;
    const float q1 = a + 0.25f * (d - a), q3 = a + 0.75f * (d - a);
    // Points 0 to 4 round the base behind the joint, 5 and 6 run along one side, 7 to 11 round the
    // tip, 12 and 13 return along the other side. The factors above and the patch below pick
    // points by these indexes.
    const float local[14][2] = {{0, -a * f0},
                                {-k * a, -k * a},
                                {-a, 0},
                                {-k * a, k * a},
                                {0, a * f4},
                                {0.25f * X, q1 * f5},
                                {0.75f * X, q3 * f6},
                                {tipX, d},
                                {roundX, k * d},
                                {endX, 0},
                                {roundX, -k * d},
                                {tipX, -d},
                                {0.75f * X, -q3 * f12},
                                {0.25f * X, -q1 * f13}};
    std::vector<RV_Vector2> points;
    for (const auto& p : local)
        points.push_back(InBone(b, p[0], p[1]));
    const int first = AddOutline(mesh, points.data(), static_cast<int>(points.size()));

    // The members themselves are cleared, so later sections of a creature are bare as well.
    if (CharacterType == CHAR_CREATURE)
        PantsType = ShirtType = 0;
    mesh->SelectAll();

    const bool upperArm = bone == fBoneId[B_UPPERARM_L] || bone == fBoneId[B_UPPERARM_R];
    const bool forearm = bone == fBoneId[B_FOREARM_L] || bone == fBoneId[B_FOREARM_R];
    const bool thigh = bone == fBoneId[B_THIGH_L] || bone == fBoneId[B_THIGH_R];
    const bool shin = bone == fBoneId[B_SHIN_L] || bone == fBoneId[B_SHIN_R];
    const bool slim = CharacterType == CHAR_WOMAN || CharacterType == CHAR_GIRL;
    const int type = upperArm || forearm ? ShirtType : PantsType;
    if (type < 0 || type > 2 || !(upperArm || forearm || thigh || shin))
        return;
    const rgb_color* fill = &SkinColor;
    const rgb_color* patch = nullptr;
    float G = 0, H = 0;
    // G is the fraction of the section at which the cloth ends, H the curvature of the two hem
    // points.
    if (upperArm) {
        if (type == 2)
            fill = &ShirtColor;
        else if (type == 1)
            patch = &ShirtColor, G = 0.5f, H = 0.3f;
    } else if (forearm) {
        if (type == 2)
            patch = &ShirtColor, G = slim ? 0.5f : 0.95f, H = 0.1505f;
    } else if (thigh) {
        if (type == 2)
            fill = &PantsColor;
        else if (type == 1)
            patch = &PantsColor, G = 0.75f, H = 0.07575f;
    } else if (type == 2) {
        patch = &PantsColor, G = slim ? 0.5f : 1.0f, H = 0.07575f;
    }
    CreateShape(true, mesh, fill);
    if (!patch)
        return;

    // The sleeve or trouser leg: the section's base half up to the hem at fraction G, flared by a
    // quarter. The section's own points are the layer's first fourteen.
    mesh->SelectNone();
    std::vector<RV_Vector2> hemmed;
    // Points 5 and 13 lie at a quarter of X, so G has to stay above 0.25 or the patch would fold
    // back on itself; the values set above run from 0.5 to 1.
    for (int i = 0; i <= 5; i++)
        hemmed.push_back(mesh->GetPoint(first + i)->fAnimPos.GetValue(0));
    // For a = 0.4, d = 0.2 and G = 0.5 the half-width here is 0.3; with f5 at 1 the flare makes it
    // 0.375.
    const float hem = a + G * (d - a);
    hemmed.push_back(InBone(b, G * X, hem * f5 * 1.25f));
    hemmed.push_back(InBone(b, G * X, -hem * f12 * 1.25f));
    hemmed.push_back(mesh->GetPoint(first + 13)->fAnimPos.GetValue(0));
    const int patchFirst = AddOutline(mesh, hemmed.data(), static_cast<int>(hemmed.size()));
    mesh->GetPoint(patchFirst + 6)->SetCurvature(H, 0);
    mesh->GetPoint(patchFirst + 7)->SetCurvature(H, 0);
    mesh->SelectConnected();
    CreateShape(true, mesh, patch);
}

// Places eight points at 45 degree steps on a circle whose diameter is the head bone's length,
// then stretches x by a scale chosen from the point's height. The first point has no x offset, so
// it needs no scale.
void CharacterWizard::CreateMannequinHead(BoneLayer* boneLayer)
{
    (void)boneLayer;
    M_Bone* head = fBone[B_HEAD];
    if (!fHeadLayer || !head)
        return;
    const float L = head->fLength;
    const RV_Vector2 c = InBone(head, L / 2, 0);
    std::vector<RV_Vector2> points{c + RV_Vector2(0, L / 2)};
    float angle = 0.0f;
    for (int j = 1; j < 8; j++) {
        angle += RV_Math::kPi / 4.0f;
        RV_Vector2 v(0, L / 2);
        v.Rotate(angle);
        // e is the height from 0 at the bottom to 1 at the top. The point at 45 degrees has e =
        // 0.854 and takes the top scale, at 90 degrees 0.5 and the middle one, at 135 degrees
        // 0.146 and the bottom one.
        const float e = v.y / L + 0.5f;
        v.x *= e <= 0.333333f   ? BottomHeadScale.value
               : e <= 0.666667f ? MiddleHeadScale.value
                                : TopHeadScale.value;
        points.push_back(c + v);
    }
    // The ninth point lies on the first: the outline helper appends and welds it.
    M_Mesh* mesh = fHeadLayer->Mesh();
    AddOutline(mesh, points.data(), static_cast<int>(points.size()));
    mesh->SelectConnected();
    CreateShape(true, mesh, nullptr);
}

// Shortens one long side of a bar by a quarter and raises a bump on the other. The hand and the
// view together choose the side, so the left hand from the front matches the right hand from the
// back.
void CharacterWizard::CreateGenericHand(MeshLayer* layer, BoneLayer* boneLayer, int hand,
                                        CharacterDirection view)
{
    if (!layer || !fBone[hand])
        return;
    M_Mesh* mesh = layer->Mesh();
    const int first = mesh->GetNumPoints();
    const int curveIndex = mesh->GetNumCurves();
    CreateBoneBar(layer, fWristWidth * 0.5f, HandLength.value * 0.3f, boneLayer, fBoneId[hand], 0.1f);
    // The bar adds nothing when the bone layer or bone is missing, and the indexes below would
    // then run past the mesh's points.
    if (mesh->GetNumPoints() < first + 4)
        return;
    M_Point* b[4];
    for (int i = 0; i < 4; i++)
        b[i] = mesh->GetPoint(first + i);
    const bool variantA = (hand == B_HAND_L && view == DIR_FRONT) || (hand == B_HAND_R && view == DIR_BACK);
    const auto pos = [](M_Point* p) { return p->fAnimPos.GetValue(0); };
    int segment;
    if (variantA) {
        b[1]->SetPos(pos(b[0]) + (pos(b[1]) - pos(b[0])) * 0.75f, 0);
        segment = 2;
    } else {
        b[2]->SetPos(pos(b[3]) + (pos(b[2]) - pos(b[3])) * 0.75f, 0);
        segment = 0;
    }
    M_Curve* curve = mesh->GetCurve(curveIndex);
    // The middle and the sideways direction are taken before a point is inserted, since insertion
    // changes the segment numbers and ranges.
    const RV_Vector2 M = curve->PointOnSegment(segment, 0.5f, true);
    float start = 0, end = 0;
    curve->GetSegmentRange(segment, &start, &end);
    const RV_Vector2 T = curve->GetPercentTangent((start + end) * 0.5f, true).GetOrthogonal().Norm();
    mesh->AddPoint(M, curveIndex, segment, 0);
    mesh->GetPoint(mesh->GetNumPoints() - 1)->SetCurvature(0.1f, 0);
    // The first insertion split the segment in two. Index 3 or 0 picks the half nearer the wrist,
    // and the new point stands off the edge by a fifth of the hand length.
    mesh->AddPoint(M + T * (HandLength.value * 0.2f), curveIndex, variantA ? 3 : 0, 0);
    mesh->GetPoint(mesh->GetNumPoints() - 1)->SetCurvature(0.1f, 0);
}

void CharacterWizard::CreateGenericFoot(MeshLayer* layer, BoneLayer* boneLayer, int foot,
                                        CharacterDirection view)
{
    if (!layer || !fBone[foot])
        return;
    M_Mesh* mesh = layer->Mesh();
    const int first = mesh->GetNumPoints();
    if (view == DIR_SIDE) {
        CreateBoneBar(layer, fAnkleWidth * 0.5f, fAnkleWidth * 0.75f, boneLayer, fBoneId[foot], 0.1f);
        return;
    }
    CreateBoneBar(layer, fAnkleWidth * 0.5f, FootLength.value * 0.3f, boneLayer, fBoneId[foot], 0.1f);
    if (mesh->GetNumPoints() < first + 4)
        return;
    M_Point* b[4];
    for (int i = 0; i < 4; i++)
        b[i] = mesh->GetPoint(first + i);
    // b[i] := b[from] + f (b[i] - b[from]).
    const auto toward = [&](int i, int from, float f) {
        const RV_Vector2 p = b[i]->fAnimPos.GetValue(0), o = b[from]->fAnimPos.GetValue(0);
        // A factor below 1 pulls point i in and one above 1 pushes it out: 9 units from the base
        // point become 6 at two thirds and 10.35 at 1.15.
        b[i]->SetPos(o + (p - o) * f, 0);
    };
    const float twoThirds = 0.666667f;
    if (view == DIR_FRONT || view == DIR_BACK) {
        if (foot == B_FOOT_L)
            toward(2, 3, twoThirds);
        else
            toward(1, 0, twoThirds);
    } else if (view == DIR_FRONT_34) {
        // Each call reads the positions the call before it left. Point 2 has to serve as base for
        // point 1 before it is moved itself; the back view below does the same with the sides
        // exchanged.
        toward(1, 2, twoThirds);
        toward(1, 0, 1.15f);
        toward(2, 3, twoThirds);
    } else if (view == DIR_BACK_34) {
        toward(2, 1, twoThirds);
        toward(2, 3, 1.15f);
        toward(1, 0, twoThirds);
    }
}

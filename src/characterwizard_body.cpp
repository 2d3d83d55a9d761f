/*
 * Draws the character's shapes into the mesh layers that the artwork methods have stored in the
 * member slots. CreateManBody and CreateCreatureBody work out pelvis and torso outlines from bone
 * lengths and width settings and leave the limbs to DrawLimbs, while CreateMannequinBody builds
 * the body from bars and circles on the bones. Outline points are written in the frame of a bone
 * and mapped into the bone layer by its rest matrix. The slots must belong to the same view and
 * skeleton as the arguments.
 */
#include "src/characterwizard.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kK = 0.70710677f;

// A point in a bone's frame: x runs along the bone from its base, y across it.
struct Pt {
    float x, y;
};

// Maps bone-frame points into the bone layer and adds them as one closed outline.
int OutlineInBone(M_Mesh* mesh, M_Bone* bone, const std::vector<Pt>& local)
{
    // The order of the points is kept, because DrawClothingSplit finds them by their offset from
    // the returned index. Without a bone they are used as they are.
    std::vector<RV_Vector2> points;
    for (const Pt& p : local) {
        RV_Vector2 q(p.x, p.y);
        if (bone)
            bone->fRestMatrix.Transform(q);
        points.push_back(q);
    }
    return CharacterWizard::AddOutline(mesh, points.data(), static_cast<int>(points.size()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Pelvis and clothing
// ---------------------------------------------------------------------------------------------------

void CharacterWizard::DrawClothingSplit(CharacterDirection view, int first)
{
    M_Mesh* mesh = fPelvisLayer->Mesh();
    const bool side = view == DIR_SIDE;
    // The offsets depend on the outlines in CreateManBody: 12 points in the front, back and 3/4
    // views, 10 in the side view. In the first case points 0 to 2 form the bottom, and 3 and 11
    // face each other a quarter of the way up. From the side the bottom is 4 to 6, between 3 and
    // 7. Adding or removing an outline point means changing these numbers.
    const int i = first + 3, j = first + (side ? 7 : 11);
    const int lower[3] = {first + (side ? 4 : 0), first + (side ? 5 : 1), first + (side ? 6 : 2)};
    const rgb_color* upper = ShirtType != 0 ? &ShirtColor : &SkinColor;
    const rgb_color* below = PantsType != 0 ? &PantsColor : &SkinColor;
    // With neither garment there is nothing to divide, so the whole pelvis becomes one shape.
    // SelectAll takes in the entire mesh, which therefore should hold just this outline.
    if (PantsType == 0 && ShirtType == 0) {
        mesh->SelectAll();
        CreateShape(true, mesh, nullptr);
        return;
    }
    // A two-point dividing curve from point j to point i.
    mesh->AddLonePoint(RV_Vector2(0, 0), 0);
    mesh->AppendPoint(RV_Vector2(0, 0), 0);
    const int appended = mesh->GetNumPoints() - 1;
    // The last point is welded first, so that appended - 1 still names the other end of the curve.
    // i and j are used again below, so the outline points have to keep their indices.
    mesh->WeldPoints(appended, i, 0);
    mesh->WeldPoints(appended - 1, j, 0);
    // The upper shape takes all points but the three at the bottom. i and j belong to both shapes,
    // so the two meet along the dividing curve.
    mesh->SelectAll();
    for (int p : lower)
        mesh->GetPoint(p)->fSelected = false;
    CreateShape(true, mesh, upper);
    mesh->SelectNone();
    for (int p : lower)
        mesh->GetPoint(p)->fSelected = true;
    mesh->GetPoint(i)->fSelected = true;
    mesh->GetPoint(j)->fSelected = true;
    CreateShape(true, mesh, below);
    if (fBeltLayer) {
        // The belt reuses the frame 0 positions of the curve's ends, so it lies on the edge
        // between the two colours. It is created without fill.
        M_Mesh* belt = fBeltLayer->Mesh();
        belt->AddLonePoint(mesh->GetPoint(i)->fAnimPos.GetValue(0), 0);
        belt->AppendPoint(mesh->GetPoint(j)->fAnimPos.GetValue(0), 0);
        belt->SelectAll();
        CreateShape(false, belt, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------
// Human types
// ---------------------------------------------------------------------------------------------------

void CharacterWizard::CreateManBody(BoneLayer* boneLayer, CharacterDirection view)
{
    if (!boneLayer || !fBone[B_PELVIS])
        return;
    const float Lp = fBone[B_PELVIS]->fLength, Lt = fBone[B_TORSO]->fLength;
    const float Lh = fBone[B_HEAD] ? fBone[B_HEAD]->fLength : fHeadFraction;
    const float b = BellyWidth.value / 2;
    const float s = ShoulderWidth.value / 2 + ArmWidth.value;
    // The hips are never narrower than three quarters of the belly: with b 0.2 and a hip and leg
    // sum of 0.1, h becomes 0.15.
    const float h = std::max(HipWidth.value / 2 + LegWidth.value, 0.75f * b);
    const float k = kK;
    // The rounded end that a part pushes into its neighbour is limited by the neighbour's length:
    // b 0.2 with Lt 0.15 gives a depth of 0.15.
    const float cp = std::min(b, Lt), ct = std::min(b, Lp);
    const float AW = ArmWidth.value, LW = LegWidth.value;
    const rgb_color* upperColour = ShirtType != 0 ? &ShirtColor : &SkinColor;
    // The neck point lies beyond the torso's tip: Lt 0.4 and Lh 0.2 give 0.5 + 0.02 = 0.52.
    const float neckTip = 1.25f * Lt + 0.1f * Lh;

    std::vector<Pt> pelvis, torso;
    if (view == DIR_FRONT || view == DIR_BACK) {
        // The sides run straight from hip to belly width: with h 0.15 and b 0.2 the points between
        // are at 0.1625 and 0.1875.
        pelvis = std::vector<Pt>{{0, -h},
                                 {-std::min(LW, 0.5f * Lp), 0},
                                 {0, h},
                                 {0.25f * Lp, h + 0.25f * (b - h)},
                                 {0.75f * Lp, h + 0.75f * (b - h)},
                                 {Lp, b},
                                 {Lp + k * cp, k * b},
                                 {Lp + cp, 0},
                                 {Lp + k * cp, -k * b},
                                 {Lp, -b},
                                 {0.75f * Lp, -(h + 0.75f * (b - h))},
                                 {0.25f * Lp, -(h + 0.25f * (b - h))}};
        // The torso begins with a rounded end that reaches back into the pelvis, so the two
        // outlines overlap at the waist.
        torso = std::vector<Pt>{{0, -b},
                                {-k * ct, -k * b},
                                {-ct, 0},
                                {-k * ct, k * b},
                                {0, b},
                                {0.25f * Lt, b + 0.25f * (s - b)},
                                {0.75f * Lt, b + 0.75f * (s - b)},
                                {Lt, s},
                                {neckTip, 0},
                                {Lt, -s},
                                {0.75f * Lt, -(b + 0.75f * (s - b))},
                                {0.25f * Lt, -(b + 0.25f * (s - b))}};
    } else if (view == DIR_FRONT_34 || view == DIR_BACK_34) {
        const float a60 = 1.0471976f, a10 = 0.17453294f;
        // Turns a point on the z axis by 60 degrees and then tips it by 10, keeping x and y. For a
        // shoulder width of 0.4, z is -0.2, which gives y 0.173 and x -0.017.
        const auto turned = [&](float z) {
            const float y1 = -std::sin(a60) * z, z1 = std::cos(a60) * z;
            return Pt{std::sin(a10) * z1, y1};
        };
        const Pt q = turned(-ShoulderWidth.value / 2);
        const float qx = q.x, qy = q.y;
        float hx = turned(-HipWidth.value / 2).x;
        // The tilt of the hips is mirrored for the view from behind.
        if (view == DIR_BACK_34)
            hx = -hx;
        // The +y side of the waist lies midway between hip and shoulder but never inside the hip:
        // h 0.15 and qy 0.173 give about 0.162, while qy 0.1 leaves 0.15.
        const float u = std::max((h + qy) / 2, h);
        // qx is negative, so adding it lowers a shoulder and subtracting it raises the other. The
        // front and back 3/4 views swap which side gets which.
        const float xf = Lt + qx + AW, xb = Lt + qx + 0.75f * AW;
        const bool frontSide = view == DIR_FRONT_34;
        pelvis = std::vector<Pt>{{-hx, -h},
                                 {-std::min(LW, 0.5f * Lp), 0},
                                 {hx, h},
                                 {hx + 0.25f * (Lp - hx), h + 0.25f * (u - h)},
                                 {hx + 0.75f * (Lp - hx), h + 0.75f * (u - h)},
                                 {Lp, u},
                                 {Lp + k * u, k * u},
                                 {Lp + std::max(cp, u), 0},
                                 {Lp + k * cp, -k * b},
                                 {Lp, -b},
                                 {-hx + 0.75f * (Lp + hx), -(h + 0.75f * (b - h))},
                                 {-hx + 0.25f * (Lp + hx), -(h + 0.25f * (b - h))}};
        torso = std::vector<Pt>{{0, -b},
                                {-k * ct, -k * b},
                                {-std::min(ct, u), 0},
                                {-k * ct, k * u},
                                {0, u},
                                {frontSide ? 0.25f * xf : 0.25f * Lt, u + 0.25f * (qy - u)},
                                {frontSide ? 0.75f * xf : 0.75f * Lt, u + 0.75f * (qy - u)},
                                {frontSide ? xf : Lt - qx + AW, qy},
                                {neckTip, 0},
                                {frontSide ? Lt - qx + 0.75f * AW : xb, -qy},
                                {frontSide ? 0.75f * Lt : 0.75f * xb, -(b + 0.75f * (qy - b))},
                                {frontSide ? 0.25f * Lt : 0.25f * xb, -(b + 0.25f * (qy - b))}};
    } else if (view == DIR_SIDE) {
        const float R = (0.35f * LW / 2 + LW + ShoulderWidth.value / 4 + AW) / 2;
        // Depth on the -y side follows the belly setting: a quarter of the half-width at the
        // minimum, 0.75 of it halfway and 1.25 at the maximum.
        const float Rb = ((BellyWidth.value - BellyWidth.min) / (BellyWidth.max - BellyWidth.min) + 0.25f) *
                         BellyWidth.value / 2;
        const float Rs = ShoulderWidth.value / 4 + AW;
        const float n = Lh * NeckWidth.value;
        float a = 0.0f;
        // Ten steps of 36 degrees go once round; the side offsets in DrawClothingSplit count on
        // exactly ten.
        for (int i = 0; i < 10; i++, a += 0.62831855f) {
            const float c = std::cos(a), sn = std::sin(a);
            const float y = sn > 0 ? sn * R : sn < 0 ? sn * Rb : 0.0f;
            // The lower half is stretched by Lp + LW, so the lowest point ends at Lp - (Lp + LW) =
            // -LW, one leg width below the bone's base.
            const float x = c > 0 ? c * R : c < 0 ? c * (Lp + LW) : 0.0f;
            pelvis.push_back({x + Lp, y});
        }
        // sin(acos(Lt)) equals sqrt(1 - Lt * Lt), so this needs a torso length below 1. Lt 0.6 and
        // Rs 0.2 give 0.2 / 0.8 = 0.25.
        const float q = static_cast<float>(Rs / std::sin(std::acos(static_cast<double>(Lt))));
        a = 0.0f;
        for (int i = 0; i < 20; i++, a += 0.31415927f) {
            const float c = std::cos(a), sn = std::sin(a);
            float y = 0.0f;
            if (sn > 0)
                y = sn * R;
            else if (sn < 0)
                y = c < 0 ? sn * Rb : sn * RV_Math::Slerp(c, Rb, q);
            // Makes room for the neck by pushing points away from the axis, most near the tip and
            // not at all from 120 degrees on. At 18 degrees the shift is 0.85 * n, at 60 degrees
            // 0.5 * n. Past 180 degrees the angle is mirrored and the sign flips, so both sides
            // widen alike. The first point, at angle 0, stays on the axis.
            if (a > 0.0001f) {
                float t = a, sign = 1.0f;
                if (a >= RV_Math::kPi) {
                    t = 2.0f * RV_Math::kPi - a;
                    sign = -1.0f;
                }
                const float f = std::clamp(t / 2.0943952f, 0.0f, 1.0f);
                y += sign * n * (1.0f - f);
            }
            const float x = c > 0 ? c * neckTip : c < 0 ? c * R : 0.0f;
            torso.push_back({x, y});
        }
    }

    // A view that matches no branch leaves both lists empty; pelvis and torso are then skipped,
    // but the limbs are still drawn.
    if (!pelvis.empty() && fPelvisLayer) {
        const int first = OutlineInBone(fPelvisLayer->Mesh(), fBone[B_PELVIS], pelvis);
        DrawClothingSplit(view, first);
    }
    if (!torso.empty() && fTorsoLayer) {
        M_Mesh* mesh = fTorsoLayer->Mesh();
        OutlineInBone(mesh, fBone[B_TORSO], torso);
        mesh->SelectConnected();
        CreateShape(true, mesh, upperColour);
    }
    if (!HeadDoc)
        CreateMannequinHead(boneLayer);
    DrawLimbs(boneLayer, view);
}

// Draws the eight limb sections from one table, shared by CreateManBody and CreateCreatureBody.
// The slots are read when the table is built, so they must be set by then. Neighbouring sections
// use the same joint width, such as fElbowWidth, so that their ends match.
void CharacterWizard::DrawLimbs(BoneLayer* boneLayer, CharacterDirection view)
{
    struct Section {
        MeshLayer* layer;
        float a, d;
        int bone;
        float muscle;
        bool insetEnd, flipBulge;
        int end;  // the hand or foot drawn after it (-1: none)
        MeshLayer* endLayer;
    };
    const float arm = ArmMuscles.value, leg = LegMuscles.value;
    // The flip flag depends on side and view: the left arm flips in the front view alone and the
    // right arm in the back view alone, while both legs flip in the side and 3/4 views.
    const Section sections[8] = {
        {fUpperArmLLayer, fUpperArmWidth, fElbowWidth, B_UPPERARM_L, arm, false, view == DIR_FRONT, -1,
         nullptr},
        {fForearmLLayer, fElbowWidth, fWristWidth, B_FOREARM_L, arm, true, view == DIR_FRONT, B_HAND_L,
         fHandLLayer},
        {fUpperArmRLayer, fUpperArmWidth, fElbowWidth, B_UPPERARM_R, arm, false, view == DIR_BACK, -1,
         nullptr},
        {fForearmRLayer, fElbowWidth, fWristWidth, B_FOREARM_R, arm, true, view == DIR_BACK, B_HAND_R,
         fHandRLayer},
        {fThighLLayer, fThighWidth, fKneeWidth, B_THIGH_L, leg, false, view != DIR_BACK, -1, nullptr},
        {fShinLLayer, fKneeWidth, fAnkleWidth, B_SHIN_L, leg, true, view != DIR_BACK, B_FOOT_L, fFootLLayer},
        {fThighRLayer, fThighWidth, fKneeWidth, B_THIGH_R, leg, false, view != DIR_FRONT, -1, nullptr},
        {fShinRLayer, fKneeWidth, fAnkleWidth, B_SHIN_R, leg, true, view != DIR_FRONT, B_FOOT_R, fFootRLayer},
    };
    for (const Section& s : sections) {
        CreateLimbSection(s.layer, s.a, s.d, boneLayer, fBoneId[s.bone], s.muscle, s.insetEnd, s.flipBulge);
        if (s.end == B_HAND_L || s.end == B_HAND_R) {
            // The document is tested, not the slot: in the back view a copied foot also sits in
            // its slot, and a generic foot must not be drawn over it.
            if (!HandDoc)
                CreateGenericHand(s.endLayer, boneLayer, s.end, view);
        } else if (s.end >= 0 && !FeetDoc) {
            CreateGenericFoot(s.endLayer, boneLayer, s.end, view);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Creature and Mannequin
// ---------------------------------------------------------------------------------------------------

void CharacterWizard::CreateCreatureBody(BoneLayer* boneLayer, CharacterDirection view)
{
    if (!boneLayer || !fBone[B_PELVIS])
        return;
    const float Lp = fBone[B_PELVIS]->fLength, Lt = fBone[B_TORSO]->fLength;
    const float k = kK;
    const float m = std::max(ShoulderWidth.value / 2 + ArmWidth.value, BellyWidth.value / 2);
    const float hp = std::max(HipWidth.value / 2 + LegWidth.value, 0.75f * m);
    // The bottom of the pelvis reaches below the bone by half the hip width or half the thigh
    // length, whichever is less.
    const float hx = 0.5f * std::min(HipWidth.value, fBone[B_THIGH_L]->fLength);
    const float cm = std::min(m, Lt), cq = std::min(m, Lp);
    // The torso outline includes the head, so it rises at least to the head's height before it
    // rounds off. BuildHeadGroup repeats this formula to place the prop at the tip, top + m.
    const float top = Lt > fHeadFraction + m ? Lt - m : fHeadFraction;
    if (fPelvisLayer) {
        M_Mesh* mesh = fPelvisLayer->Mesh();
        OutlineInBone(mesh, fBone[B_PELVIS],
                      {{0, -hp},
                       {-k * hx, -k * hp},
                       {-hx, 0},
                       {-k * hx, k * hp},
                       {0, hp},
                       {Lp, m},
                       {Lp + k * cm, k * m},
                       {Lp + cm, 0},
                       {Lp + k * cm, -k * m},
                       {Lp, -m}});
        mesh->SelectConnected();
        CreateShape(true, mesh, nullptr);
    }
    if (fTorsoLayer) {
        M_Mesh* mesh = fTorsoLayer->Mesh();
        OutlineInBone(mesh, fBone[B_TORSO],
                      {{0, -m},
                       {-k * cq, -k * m},
                       {-cq, 0},
                       {-k * cq, k * m},
                       {0, m},
                       {top + k * m, k * m},
                       {top + m, 0},
                       {top + k * m, -k * m}});
        mesh->SelectConnected();
        CreateShape(true, mesh, nullptr);
    }
    // Pelvis and torso look the same from every direction here; view matters for the limbs alone.
    DrawLimbs(boneLayer, view);
}

void CharacterWizard::CreateMannequinBody(BoneLayer* boneLayer, CharacterDirection view)
{
    if (!boneLayer || !fBone[B_PELVIS])
        return;
    const float c = 0.001f;
    const float b = BellyWidth.value / 2;
    // The joint size follows the thigh up to a limit of 0.05: a width of 0.03 stays, 0.08 becomes
    // 0.05.
    const float jp = static_cast<double>(fThighWidth) < 0.05 ? fThighWidth : 0.05f;
    const float jt = static_cast<double>(fUpperArmWidth) < 0.05 ? fUpperArmWidth : 0.05f;
    const auto id = [this](int bone) { return fBoneId[bone]; };
    if (MeshLayer* pelvis = fPelvisLayer) {
        // A bar end gets half the value that the circle at the same joint gets. Two more bars lead
        // from the pelvis to the thigh bones, so the legs look attached.
        CreateBoneBar(pelvis, jp / 2, b / 2, boneLayer, id(B_PELVIS), c);
        CreateBoneBar(pelvis, jp / 2, fThighWidth / 2, boneLayer, id(B_PELVIS), 0, id(B_THIGH_L), 0, c);
        CreateBoneBar(pelvis, jp / 2, fThighWidth / 2, boneLayer, id(B_PELVIS), 0, id(B_THIGH_R), 0, c);
        CreateCircle(pelvis, jp, boneLayer, id(B_PELVIS), 0);
        CreateCircle(pelvis, b, boneLayer, id(B_PELVIS), 1);
    }
    if (MeshLayer* torso = fTorsoLayer) {
        CreateBoneBar(torso, b / 2, jt / 2, boneLayer, id(B_TORSO), c);
        CreateBoneBar(torso, jt / 2, fUpperArmWidth / 2, boneLayer, id(B_TORSO), 1, id(B_UPPERARM_L), 0, c);
        CreateBoneBar(torso, jt / 2, fUpperArmWidth / 2, boneLayer, id(B_TORSO), 1, id(B_UPPERARM_R), 0, c);
        // The belly circle is drawn here at end 0 and in the pelvis at end 1 with the same size,
        // so the two parts match at the waist.
        CreateCircle(torso, b, boneLayer, id(B_TORSO), 0);
        CreateCircle(torso, jt, boneLayer, id(B_TORSO), 1);
    }
    if (!HeadDoc)
        CreateMannequinHead(boneLayer);
    // One row covers a whole arm or leg. bone is the first of three consecutive indices, so bone +
    // 1 is the lower section and bone + 2 the hand or foot.
    struct Limb {
        MeshLayer *upper, *lower, *end;
        int bone;
        float w0, w1, w2;
        bool generic;
    };
    const Limb limbs[4] = {
        {fUpperArmLLayer, fForearmLLayer, fHandLLayer, B_UPPERARM_L, fUpperArmWidth, fElbowWidth, fWristWidth,
         !HandDoc},
        {fUpperArmRLayer, fForearmRLayer, fHandRLayer, B_UPPERARM_R, fUpperArmWidth, fElbowWidth, fWristWidth,
         !HandDoc},
        {fThighLLayer, fShinLLayer, fFootLLayer, B_THIGH_L, fThighWidth, fKneeWidth, fAnkleWidth, !FeetDoc},
        {fThighRLayer, fShinRLayer, fFootRLayer, B_THIGH_R, fThighWidth, fKneeWidth, fAnkleWidth, !FeetDoc},
    };
    for (const Limb& l : limbs) {
        CreateBoneBar(l.upper, l.w0 / 2, l.w1 / 2, boneLayer, id(l.bone), c);
        CreateCircle(l.upper, l.w0, boneLayer, id(l.bone), 0);
        CreateCircle(l.upper, l.w1, boneLayer, id(l.bone), 1);
        // The lower bar starts with the width the upper one ended with, and both layers get a
        // circle of that size at the joint, so it stays round whichever lies on top.
        CreateBoneBar(l.lower, l.w1 / 2, l.w2 / 2, boneLayer, id(l.bone + 1), c);
        CreateCircle(l.lower, l.w1, boneLayer, id(l.bone + 1), 0);
        CreateCircle(l.lower, l.w2, boneLayer, id(l.bone + 1), 1);
        // With a part document the hand or foot is already a finished copy, so neither a generic
        // one nor the circle at its joint is drawn.
        if (!l.generic)
            continue;
        if (l.bone == B_UPPERARM_L || l.bone == B_UPPERARM_R)
            CreateGenericHand(l.end, boneLayer, l.bone + 2, view);
        else
            CreateGenericFoot(l.end, boneLayer, l.bone + 2, view);
        CreateCircle(l.end, l.w2, boneLayer, id(l.bone + 2), 0);
    }
}

// A figure's canon (its height in head lengths), which sets every body part's proportions from a
// fixed table, and the proportion guides that follow it.
#include "QEngine/QEFigure.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure_Sets.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>

namespace {

// Body parts: items of the body-part name table.
enum Part {
    // Items count from 1, and FindFigureBodyPart subtracts one to index the name table, so kHip,
    // which is 6, reads entry 5. The order of this enum therefore has to follow the table.
    kBody = 1,
    kHead,
    kNeck,
    kChest,
    kAbdomen,
    kHip,
    kLThigh,
    kLShin,
    kLFoot,
    kRThigh,
    kRShin,
    kRFoot,
    kLShoulder,
    kLForeArm,
    kLHand,
    kRShoulder,
    kRForeArm,
    kRHand,
    kLCollar,
    kRCollar
};

// Channel names: items of the channel name table (string table 1028, slots from 33).
const char* QEFigureCanonChannelName(int item)
{
    // Items count from 1 here too: item 5 reads slot 33 + 5 - 1 = 37.
    return gStrArray[33 + item - 1];
}
const char* ScaleName()
{
    return QEFigureCanonChannelName(5);
}
const char* XScaleName()
{
    return QEFigureCanonChannelName(6);
}
const char* YScaleName()
{
    return QEFigureCanonChannelName(7);
}
const char* ZScaleName()
{
    return QEFigureCanonChannelName(8);
}
const char* TaperName()
{
    return QEFigureCanonChannelName(1);
}
// Item 13 gives slot 45, the same slot DropActor falls back to for the y axis (44 + 1).
const char* YTranName()
{
    return QEFigureCanonChannelName(13);
}

QEActor3D* FindPart(QEFigure* figure, int item)
{
    return FindFigureBodyPart(figure, item);
}

// Current and initial value take the same number, so the new proportion also becomes the channel's
// starting value.
void SetValueAndInit(QEActor3D* actor, const char* name, float v)
{
    actor->SetParmValue(name, v);
    actor->SetParmInitValue(name, v);
}

// Columns: 1148, 1149, 1150, 1152, 1153, 1154, 1155, 1156, other.
constexpr int kColumns = 9;
struct CanonRow {
    float v[kColumns];
};
// The order must match the rows of kCanonTable. The X, Y and Z rows of a part must also stay
// adjacent, because SetCanon passes only the X row and reads the next two after it.
enum RowIndex {
    rBodyY,
    rBodyS,
    rHeadS,
    rHeadX,
    rHeadY,
    rHeadZ,
    rNeckX,
    rNeckY,
    rNeckZ,
    rBreast,
    rChestX,
    rChestY,
    rChestZ,
    rAbdX,
    rAbdY,
    rAbdZ,
    rHipS,
    rHipX,
    rHipY,
    rHipZ,
    rThighX,
    rThighY,
    rThighZ,
    rShinX,
    rShinY,
    rShinZ,
    rFootX,
    rFootY,
    rFootZ,
    rShoulderS,
    rShoulderX,
    rShoulderY,
    rShoulderZ,
    rForeArmS,
    rForeArmX,
    rForeArmY,
    rForeArmZ,
    rHandS,
    rHandX,
    rHandY,
    rHandZ,
    kRows
};
// kRows fixes the size, so a row left out would not fail to compile: the last row would be filled
// with zeros and scale the hands to nothing in z. As an example, identifier 1152 selects column 3,
// which gives the head an overall scale of 1.75 and axis scales of 1.0925, 1.04 and 1.
const CanonRow kCanonTable[kRows] = {
    {{-0.064f, -0.01f, 0.037f, -0.326f, -0.268f, -0.211f, -0.143f, 0.048f, 0}},
    {{1, 1, 1.05f, 0.35f, 0.51f, 0.54f, 0.71f, 1.08f, 1}},
    {{1, 1, 1, 1.75f, 1.14f, 1, 0.95f, 1, 1}},
    {{1, 1, 1, 1.0925f, 1.15f, 1.42f, 1.32f, 1.12f, 1}},
    {{1, 1, 1, 1.04f, 1.15f, 1.3534f, 1.34f, 1.0812f, 1}},
    {{1, 1, 1, 1, 1.17f, 1.35f, 1.29f, 1, 1}},
    {{0.65f, 1, 0.8f, 1.064f, 1, 1, 0.9f, 1, 1}},
    {{1.2f, 1, 1.045f, 1.27f, 1.26f, 1.26f, 1.07f, 1, 1}},
    {{1, 1, 1, 1, 1, 0.9f, 1, 1, 1}},
    {{0, 0, 0, -1.6f, -1.6f, -1, -0.4f, 0, 0}},
    {{0.77f, 1, 0.99f, 1.0545f, 0.87f, 0.91f, 0.9f, 1.25f, 1}},
    {{0.912f, 1, 1.034f, 0.77f, 0.89f, 1.18f, 1.18f, 1.06f, 1}},
    {{0.73f, 1, 1, 1, 0.9f, 0.9f, 0.9f, 1.15f, 1}},
    {{0.84f, 1, 0.88f, 1.501f, 1.13f, 1.04f, 1.04f, 1.15f, 1}},
    {{0.912f, 1, 1.045f, 1.66f, 1.02f, 1.1514f, 1.14f, 1.325f, 1}},
    {{0.95f, 1, 0.9f, 1.34f, 0.95f, 1, 1, 1.15f, 1}},
    {{0.9f, 1, 1, 1, 1, 1, 1, 1, 1}},
    {{0.88f, 1, 0.91f, 1.387f, 0.98f, 1.05f, 1.05f, 1, 1}},
    {{0.96f, 1, 0.99f, 0.87f, 0.71f, 0.909f, 0.9f, 1, 1}},
    {{0.95f, 1, 1, 1.39f, 0.96f, 1, 1, 1, 1}},
    {{0.75f, 1, 0.92f, 0.9215f, 0.77f, 0.82f, 0.82f, 1.15f, 1}},
    {{0.912f, 1, 1.1f, 0.77f, 0.94f, 1.1514f, 1.14f, 1.06f, 1}},
    {{0.84f, 1, 1, 1, 0.75f, 0.8f, 0.8f, 1, 1}},
    {{0.79f, 1, 0.96f, 1.2065f, 0.87f, 0.87f, 0.87f, 1.15f, 1}},
    {{0.864f, 1, 1.045f, 0.66f, 0.64f, 0.8282f, 0.82f, 1.06f, 1}},
    {{0.9f, 1, 1, 0.93f, 0.8f, 0.7f, 0.7f, 1, 1}},
    {{0.9f, 1, 1, 1.349f, 1.1f, 1.08f, 1.08f, 1, 1}},
    {{0.8448f, 1, 1, 1.14f, 0.91f, 1.1514f, 1.14f, 1, 1}},
    {{0.85f, 1, 1, 0.79f, 0.84f, 0.9f, 0.9f, 1, 1}},
    {{0.98f, 1, 1, 1, 1, 1, 1, 1, 1}},
    {{0.95f, 1, 1, 0.95f, 0.95f, 1.04f, 0.97f, 1, 1}},
    {{0.8f, 1, 0.858f, 1, 0.93f, 0.7777f, 0.84f, 1.06f, 1}},
    {{0.8f, 1, 0.78f, 1, 0.7f, 0.74f, 0.77f, 1.15f, 1}},
    {{1, 1, 1, 1, 0.95f, 1, 1, 1, 1}},
    {{0.9f, 1, 1.06f, 0.684f, 0.72f, 0.85f, 0.99f, 1, 1}},
    {{0.75f, 1, 0.891f, 1.09f, 0.81f, 0.8585f, 0.77f, 1.06f, 1}},
    {{0.75f, 1.14f, 0.81f, 1.21f, 0.85f, 0.74f, 0.74f, 1.2f, 1}},
    {{0.87f, 1, 0.91f, 1, 1, 1, 0.8f, 1, 1}},
    {{0.91f, 1, 0.88f, 0.665f, 0.65f, 0.89f, 0.76f, 1, 1}},
    {{0.9216f, 1, 1.034f, 1.6f, 0.75f, 1.0908f, 0.97f, 1, 1}},
    {{1, 1, 0.85f, 1.08f, 0.7f, 0.73f, 0.73f, 1, 1}},
};

// Column of the identifier and its canon value (negative: unchanged).
int Column(int32_t canon, float* value)
{
    // The position in this list is the column number, so the order must be that of the table's
    // columns. 1151 is not listed and is handled like any unknown identifier.
    static const struct {
        int32_t id;
        float value;
    } kIds[] = {{1148, 7.5f}, {1149, 8}, {1150, 8.5f}, {1152, 4}, {1153, 5}, {1154, 6}, {1155, 7}, {1156, 9}};
    for (int c = 0; c < 8; ++c)
        if (kIds[c].id == canon) {
            *value = kIds[c].value;
            return c;
        }
    // The last column holds 1 for every scale and 0 for the body's height offset and the breast
    // channel, so an unknown identifier resets the parts to neutral while the caller's canon value
    // stays as it was.
    return 8;
}

// Head length of the canon value.
float HeadStep(float c)
{
    // Exact float comparison works because the canon values Column hands out are all exactly
    // representable. 8.5, 9 and any value not tested here share the final return.
    if (c == 4.0f)
        return 0.058333274f;
    if (c == 5.0f)
        return 0.063194424f;
    if (c == 6.0f)
        return 0.06805549f;
    if (c == 7.0f)
        return 0.072916634f;
    if (c == 7.5f)
        return 0.08225f;
    if (c == 8.0f)
        return 0.08495145f;
    return 0.0875f;
}

// Four corners at height y and the closed loop of lines joining them: false when storage failed.
bool AddSquare(GEOM* g, float w, float y, float h)
{
    // The corners run around the outline, so joining neighbours by index gives the sides and no
    // diagonal. w and h are half extents: the square spans 2w in x and 2h in z.
    const VERTEX corners[4] = {{-w, y, h}, {w, y, h}, {w, y, -h}, {-w, y, -h}};
    short failed = 0;
    VERTEX* verts = static_cast<VERTEX*>(MEM_Append(g->verts, corners, 4, &failed));
    if (failed != 0 || verts == nullptr)
        return false;
    g->verts = verts;
    // Taken before the count grows, so the edges refer to the corners just appended and not to
    // those of an earlier square.
    const int32_t first = g->numbVerts;
    g->numbVerts += 4;
    const uint32_t noGroups[1] = {0};
    for (int k = 0; k < 4; ++k) {
        // The remainder closes the loop. With first = 4 the edges are 4-5, 5-6, 6-7 and 7-4.
        const int32_t edge[2] = {first + k, first + (k + 1) % 4};
        if (GEOM_AddElemAsSets(g, edge, 2, nullptr, 0, kElemLine, noGroups, 0, nullptr, 0) != 1)
            return false;
    }
    return true;
}

// Rebuilds one guide square, level with the top of a body part, together with its edge list. A
// missing part returns 0 before anything is freed, so the old guide survives; a later failure
// leaves both pointers null.
int32_t MakePlane(QEFigure* figure, int item, GEOM** geom, EDGELIST** edges)
{
    QEActor3D* part = FindPart(figure, item);
    if (part == nullptr)
        return 0;
    if (*geom != nullptr)
        GEOM_Free(*geom);
    if (*edges != nullptr)
        EDGE_FreeEdgeList(*edges);
    *edges = nullptr;
    *geom = GEOM_Alloc();
    if (*geom == nullptr)
        return 0;
    // Stays 0 when the part has no mesh or an empty one, which puts the square at height zero.
    float top = 0.0f;
    if (part->mGeom != nullptr && part->mGeom->numbVerts > 0) {
        float lo[3], hi[3], centre[3];
        GEOM_Stats(part->mGeom, &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2], &centre[0], &centre[1],
                   &centre[2]);
        top = hi[1];
    }
    // The edge list is built only once the square is complete. When either step fails *edges is
    // null, so only the geometry needs freeing.
    if (!AddSquare(*geom, 0.1f, top, 0.03f) || (*edges = EDGE_BuildEdgeList(*geom)) == nullptr) {
        GEOM_Free(*geom);
        *geom = nullptr;
        return 0;
    }
    return 1;
}

// The two flags are independent: setInit also stores the initial values, while init spreads the
// new values over the channel's other frames and does not touch the initial values.
void ApplyChannels(QEActor3D* actor, unsigned char init, const float values[5], bool setInit)
{
    const char* names[5] = {ScaleName(), XScaleName(), YScaleName(), ZScaleName(), TaperName()};
    for (int k = 0; k < 5; ++k) {
        actor->SetParmValue(names[k], values[k]);
        if (setInit)
            actor->SetParmInitValue(names[k], values[k]);
        if (init) {
            if (QEParm* p = actor->FindParmByName(names[k])) {
                p->PropagateAllFrames();
                p->PropagateBack();
            }
        }
    }
    // Runs once, after all five channels have their new values.
    actor->ApplyParms();
}

}  // namespace

// The first match in list order wins, and null means no actor matched. Item must be at least 1,
// since the table is read at item - 1.
QEActor3D* FindFigureBodyPart(QEFigure* figure, int item)
{
    auto byName = [&](const char* name) -> QEActor3D* {
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
            QEActor3D* a = figure->mActorList.NthItem(i);
            if (a != nullptr && figureActorNameMatch(a, const_cast<char*>(name)))
                return a;
        }
        return nullptr;
    };
    // Collars are tried under these fixed names first; the table's name is used only when that
    // finds nothing.
    if (item == kLCollar || item == kRCollar)
        if (QEActor3D* a = byName(item == kLCollar ? "lCollar" : "rCollar"))
            return a;
    return byName(K4_LOCAL_STR_BodyPartsTable[item - 1]);
}

void applyProportions(QEActor3D* actor, unsigned char init, float s, float x, float y, float z, float taper)
{
    if (actor == nullptr)
        return;
    const float values[5] = {s, x, y, z, taper};
    ApplyChannels(actor, init, values, true);
}

// Leaves the initial values alone, so the channels can differ from their starting proportions
// afterwards.
void applyProportionsNoInit(QEActor3D* actor, unsigned char init, float s, float x, float y, float z,
                            float taper)
{
    if (actor == nullptr)
        return;
    const float values[5] = {s, x, y, z, taper};
    ApplyChannels(actor, init, values, false);
}

// An output is written only when its pointer is given and the channel can be read. Callers should
// preset their variables, because a null actor or missing channel leaves them unchanged.
void getProportions(QEActor3D* actor, float* s, float* x, float* y, float* z, float* taper)
{
    if (actor == nullptr)
        return;
    const char* names[5] = {ScaleName(), XScaleName(), YScaleName(), ZScaleName(), TaperName()};
    float* outs[5] = {s, x, y, z, taper};
    for (int k = 0; k < 5; ++k) {
        float v = 0;
        if (outs[k] != nullptr && actor->GetParmValue(names[k], &v) != -1)
            *outs[k] = v;
    }
}

// Codes 1, 2 and 3 select the x, y and z rotations, so the result does not depend on the order of
// the actor's channels. A missing rotation is skipped.
void applyRots(QEActor3D* actor, float x, float y, float z)
{
    if (actor == nullptr)
        return;
    const float values[3] = {x, y, z};
    for (int code = 1; code <= 3; ++code)
        if (QEParm* p = actor->FindParmByCode(code))
            p->SetValue(values[code - 1]);
    actor->ApplyParms();
}

void getRots(QEActor3D* actor, float* x, float* y, float* z)
{
    if (actor == nullptr)
        return;
    float* outs[3] = {x, y, z};
    for (int code = 1; code <= 3; ++code)
        if (QEParm* p = actor->FindParmByCode(code))
            if (outs[code - 1] != nullptr)
                *outs[code - 1] = p->GetValue();
}

// Transforms both points and adds their difference to the untransformed origin, so any translation
// in m cancels out. With a scale of 2, origin x = 1 and end x = 3 become 2 and 6, and the result
// is 1 + 6 - 2 = 5.
void ComputeScaledEndPoint(const VERTEX* origin, const VERTEX* endPoint, const float m[4][4], VERTEX* out)
{
    if (origin == nullptr || endPoint == nullptr || m == nullptr || out == nullptr)
        return;
    VERTEX moved[2] = {*origin, *endPoint};
    MAT_VertTransform(moved, moved, 2, m);
    const VERTEX o = *origin;
    *out =
        VERTEX{o.x + moved[1].x - moved[0].x, o.y + moved[1].y - moved[0].y, o.z + moved[1].z - moved[0].z};
}

// Returns a displacement, not a position. The point passes through the actor's channels in turn,
// each working on the result of the one before, and the starting point is subtracted at the end.
void ComputeScaledAndTransformedOffset(const QEActor3D* actor, const VERTEX* point, VERTEX* out)
{
    if (actor == nullptr || point == nullptr || out == nullptr)
        return;
    VERTEX p = *point;
    VERTEX origin = actor->mOrigin;
    QEForEachChannel(actor, [&](QEParm* parm) { parm->DoVertMunge(&p, 1, &origin); });
    *out = VERTEX{p.x - point->x, p.y - point->y, p.z - point->z};
}

int32_t QEFigure::SetCanon(int32_t canon)
{
    // Starts from the current canon because Column writes the value only for an identifier it
    // knows.
    float value = mCanonType;
    const int c = Column(canon, &value);
    mCanonType = value;
    auto at = [c](int row) { return kCanonTable[row].v[c]; };

    if (QEActor3D* body = FindPart(this, kBody)) {
        SetValueAndInit(body, YTranName(), at(rBodyY));
        SetValueAndInit(body, ScaleName(), at(rBodyS));
        SetValueAndInit(body, XScaleName(), 1.0f);
        SetValueAndInit(body, YScaleName(), 1.0f);
        SetValueAndInit(body, ZScaleName(), 1.0f);
        body->PropagateParmsAllFrames();
        body->PropagateParmsBack();
        body->ApplyParms();
    }
    // The overall scale is passed separately because the neck, chest, collars, abdomen, thighs,
    // shins and feet have no row for it and use 1. Taper is always reset to 0, and a part the
    // figure lacks is skipped.
    auto apply = [&](int item, float s, int xRow) {
        if (QEActor3D* a = FindPart(this, item))
            applyProportions(a, 1, s, at(xRow), at(xRow + 1), at(xRow + 2), 0.0f);
    };
    apply(kHead, at(rHeadS), rHeadX);
    apply(kNeck, 1.0f, rNeckX);
    // Set before the chest's proportions, whose ApplyParms call then covers this channel too.
    if (QEActor3D* chest = FindPart(this, kChest))
        SetValueAndInit(chest, "BreastSize", at(rBreast));
    apply(kChest, 1.0f, rChestX);
    // The collars reuse the chest's rows, so chest and collars keep matching axis scales.
    apply(kLCollar, 1.0f, rChestX);
    apply(kRCollar, 1.0f, rChestX);
    apply(kAbdomen, 1.0f, rAbdX);
    apply(kHip, at(rHipS), rHipX);
    for (int side = 0; side < 2; ++side) {
        apply(side == 0 ? kLThigh : kRThigh, 1.0f, rThighX);
        apply(side == 0 ? kLShin : kRShin, 1.0f, rShinX);
        apply(side == 0 ? kLShoulder : kRShoulder, at(rShoulderS), rShoulderX);
        apply(side == 0 ? kLForeArm : kRForeArm, at(rForeArmS), rForeArmX);
        apply(side == 0 ? kLHand : kRHand, at(rHandS), rHandX);
        apply(side == 0 ? kLFoot : kRFoot, 1.0f, rFootX);
    }
    // Has to follow the assignment of mCanonType, from which the guides take their number and
    // spacing. A failure here does not stop the canon change; the return value comes from MakeGeom
    // alone.
    MakeHeadGuides();
    NotifyHandler(kEventFigureChanged);
    if (mScene != nullptr)
        mScene->InvalidateView(2, 0);
    return MakeGeom();
}

// Builds a stack of squares, one at the ground and one per head length above it. For a canon of
// 7.5 the step is 0.08225: squares lie at 0 and 0.041125, then seven more follow, the last at
// 0.616875, which is 7.5 steps.
int32_t QEFigure::MakeHeadGuides()
{
    if (mHeadGuideGeom != nullptr)
        GEOM_Free(mHeadGuideGeom);
    mHeadGuideGeom = GEOM_Alloc();
    if (mHeadGuideGeom == nullptr)
        return 0;
    const float c = mCanonType;
    const float d = HeadStep(c);
    // A canon of 9 widens the squares by a third and 8 or 8.5 by a sixth; 7.5 and below use the
    // head length itself.
    const float w = c == 9.0f ? 1.3333f * d : (c > 7.5f ? 1.16666f * d : d);
    const float h = 0.75f * d;
    float y = 0.0f;
    bool ok = AddSquare(mHeadGuideGeom, w, y, h);
    float n = c;
    // The half head goes at the bottom, so the remaining count is whole and the loop below ends
    // exactly at the full height.
    if (ok && (n == 7.5f || n == 8.5f)) {
        y += 0.5f * d;
        ok = AddSquare(mHeadGuideGeom, w, y, h);
        n -= 0.5f;
    }
    for (; ok && n > 0.0f; n -= 1.0f) {
        y += d;
        ok = AddSquare(mHeadGuideGeom, w, y, h);
    }
    // A partly built stack is discarded, and the null pointer keeps the next call from freeing it
    // again.
    if (!ok) {
        GEOM_Free(mHeadGuideGeom);
        mHeadGuideGeom = nullptr;
        return 0;
    }
    return 1;
}

int32_t QEFigure::MakeHipPlane()
{
    return MakePlane(this, kHip, &mHipPlaneGeom, &mHipPlaneEdgeList);
}

// The shoulder guide is measured from the chest part, at the top of its mesh.
int32_t QEFigure::MakeShoulderPlane()
{
    return MakePlane(this, kChest, &mShoulderPlaneGeom, &mShoulderPlaneEdgeList);
}

/*
 * Writes an actor tree as BVH text. Three recursive walks share one BVHWRITECTX: one measures
 * end-point heights, one prints the nested joint blocks, and one prints the numbers of a frame.
 * Numbers belong to joints by position alone, so both printing walks use the same IsWritten
 * filter, the same ReadGimbal order and the same ForEachChild recursion; a change to one must be
 * made to the other. The heights must be measured before a mode-1 frame is written, because the
 * root height subtracts minY.
 */
#include "QEngine/QEBVHWriter.h"

#include "Base/BFile.h"
#include "Base/BFileNameUtils.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const float kQEBVHWriterDegreesToRadians = 0.0174533f;
// Indexed by the axis numbers in BvhGimbal::order, so the entries must stay in x, y, z order.
const char* const kRotationNames[3] = {"Xrotation", "Yrotation", "Zrotation"};

// Body parts, props and hair props are written; anything else, and "GROUND", is left out with all
// below it.
bool IsWritten(QEActor3D* actor)
{
    // ForEachChild passes null for a child that is not a QEActor3D, and this test drops it.
    if (!actor)
        return false;
    const uint32_t type = actor->GetType();
    if (type != QESceneObject::kBodyPartID && type != QESceneObject::kPropID &&
        type != QESceneObject::kHairPropID)
        return false;
    return !actorInternalNameMatch(actor, const_cast<char*>("GROUND"));
}

std::string WrittenName(const QEActor3D* actor, int32_t mode)
{
    // The extra byte holds the terminator. Both branches fill at most this many bytes, since
    // neither makes the name longer.
    std::vector<char> name(std::strlen(actor->GetInternalName()) + 1);
    if (mode == 2) {
        std::memcpy(name.data(), actor->GetInternalName(), name.size());
        SpacesToUnderscores(name.data());
    } else {
        strInternalNameBase(actor->GetInternalName(), name.data());
    }
    return name.data();
}

// order is indexed by position in the rotation sequence, axis by the axis number itself. The value
// at position k is therefore axis[order[k]], not axis[k].
struct BvhGimbal {
    int32_t order[3] = {0, 1, 2};
    QEParm* axis[3] = {nullptr, nullptr, nullptr};  // borrows: the x, y, z rotation channels
};

BvhGimbal ReadGimbal(const QEActor3D* actor)
{
    BvhGimbal g;
    // Filled with x, y, z beforehand, so the sequence is usable even if an entry is left unset.
    long order[3] = {0, 1, 2};
    actor->GetGimbal(order, &g.axis[0], &g.axis[1], &g.axis[2]);
    // The entries index kRotationNames and axis later, so one outside 0 to 2 is replaced by its
    // own position: {0, 7, 2} becomes {0, 1, 2}.
    for (int k = 0; k < 3; ++k)
        g.order[k] = static_cast<int32_t>(order[k] >= 0 && order[k] <= 2 ? order[k] : k);
    return g;
}

float AxisValue(const BvhGimbal& g, int axis)
{
    // A missing channel counts as 0, because the joint's CHANNELS line has already promised a
    // number for it.
    return g.axis[axis] ? g.axis[axis]->GetValue() : 0.0f;
}

// The translation channel of that internal name, else of that axis's standard code.
float TranslationValue(QEActor3D* actor, const char* name, int axis)
{
    // Axes 0, 1 and 2 fall back to channel codes 4, 5 and 6.
    QEParm* parm = actor->FindParmByInternalName(name);
    if (!parm)
        parm = actor->FindParmByCode(4 + axis);
    return parm ? parm->GetValue() : 0.0f;
}

// Calls fn for the direct children one level deeper and restores the depth afterwards, so the
// caller can go on using ctx->depth as its own level. The list counts from 1.
template <typename Fn>
void ForEachChild(QEActor3D* actor, BVHWRITECTX* ctx, Fn fn)
{
    BDynamicArray<QESceneObject*>* children = actor->mChildList;
    ++ctx->depth;
    for (int32_t i = 1; children != nullptr && i <= children->Count(); ++i)
        fn(dynamic_cast<QEActor3D*>(children->NthItem(i)), ctx);
    --ctx->depth;
}

// The rotation angles A1, A2, A3 (about order[0], order[1], order[2]) of the actor's current
// channel values, turned into the orientation frame when the actor uses one.
void ModeOneAngles(QEActor3D* actor, const BvhGimbal& g, float angles[3])
{
    // Sorted by sequence, not by axis: with order {2, 0, 1}, angles[0] is the z value, angles[1]
    // the x value and angles[2] the y value.
    for (int k = 0; k < 3; ++k)
        angles[k] = AxisValue(g, g.order[k]);
    if (!(actor->mFlags & kActorOwnOrientation))
        return;
    static const int kAxes[3] = {'x', 'y', 'z'};
    float m[4][4];
    MAT_Identity(m);
    for (int k = 0; k < 3; ++k) {
        float r[4][4];
        MAT_Rotate(kAxes[g.order[k]], angles[k] * kQEBVHWriterDegreesToRadians, r);
        // Each later rotation goes in front of the product so far, which gives R3 · R2 · R1 after
        // the loop.
        MAT_Concat4x4(r, m, m);
    }
    // The rotation is placed between the orientation and its inverse, so a zero rotation stays
    // zero whatever the orientation is.
    MAT_Concat4x4(actor->mOrientationMatrix, m, m);
    MAT_Concat4x4(m, actor->mInvOrientationMatrix, m);
    // Split in the same sequence as the channel names, otherwise the numbers would land under the
    // wrong axes. The last three arguments are the current values by axis, x, y, z, not by
    // sequence.
    MAT_FindGimbalRotsSmart(m, angles, g.order, AxisValue(g, 0), AxisValue(g, 1), AxisValue(g, 2));
}

}  // namespace

void strInternalNameBase(const char* source, char* destination)
{
    std::strcpy(destination, source);
    // Only the last colon counts: "a:b:2" becomes "a:b", and a name without a colon is copied
    // whole.
    if (char* colon = std::strrchr(destination, ':'))
        *colon = '\0';
}

// Widens minY and maxY over the whole subtree, including actors that IsWritten would leave out. It
// does not reset them, so repeated calls on one context add up.
void bvhCalcBVHBounds(void* actorPtr, void* context)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    BVHWRITECTX* ctx = static_cast<BVHWRITECTX*>(context);
    if (!actor || !ctx)
        return;
    // Two separate tests, because the first actor has to set both limits: an end point at 0.5
    // replaces both 10000 and -10000.
    if (actor->mEndPoint.y < ctx->minY)
        ctx->minY = actor->mEndPoint.y;
    if (actor->mEndPoint.y > ctx->maxY)
        ctx->maxY = actor->mEndPoint.y;
    BDynamicArray<QESceneObject*>* children = actor->mChildList;
    for (int32_t i = 1; children != nullptr && i <= children->Count(); ++i)
        bvhCalcBVHBounds(dynamic_cast<QEActor3D*>(children->NthItem(i)), ctx);
}

// Opens the actor's block, lets the children write theirs inside it, then closes it. Returning
// early for an actor drops its whole subtree, which bvhWriteBVHData does in the same places.
void bvhWriteBVHNodes(void* actorPtr, void* context)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    BVHWRITECTX* ctx = static_cast<BVHWRITECTX*>(context);
    if (!ctx || !ctx->file || !IsWritten(actor))
        return;
    BFile* out = ctx->file;
    // One tab per level. A negative depth is taken as 0, since its cast to size_t would ask for a
    // huge string.
    const std::string in(static_cast<size_t>(ctx->depth > 0 ? ctx->depth : 0), '\t');
    const std::string name = WrittenName(actor, ctx->mode);
    const BvhGimbal g = ReadGimbal(actor);
    // The rotations are named from last to first: order {1, 0, 2} gives "Zrotation Xrotation
    // Yrotation". bvhWriteBVHData prints a[2], a[1], a[0] to match.
    const char* r3 = kRotationNames[g.order[2]];
    const char* r2 = kRotationNames[g.order[1]];
    const char* r1 = kRotationNames[g.order[0]];
    if (ctx->depth == 0) {
        out->printf("ROOT %s\n", name.c_str());
        out->printf("{\n");
        out->printf("\tOFFSET\t0.00  0.00  0.00 \n");
        // The channel count here must equal the count of numbers bvhWriteBVHData prints for a
        // root: six in mode 1, nine otherwise.
        if (ctx->mode == 1)
            out->printf("\tCHANNELS 6 Xposition Yposition Zposition %s %s %s\n", r3, r2, r1);
        else
            out->printf("\tCHANNELS 9 Xposition Yposition Zposition %s %s %s Xscale Yscale Zscale\n", r3, r2,
                        r1);
    } else {
        // Offsets are measured from the parent's origin: with heights 0.5 and 0.4 and a scale of
        // 100 the y offset is 10. An actor without a parent is measured from zero.
        VERTEX parentOrigin = actor->mParent ? actor->mParent->mOrigin : VERTEX{0.0f, 0.0f, 0.0f};
        out->printf("%sJOINT %s\n", in.c_str(), name.c_str());
        out->printf("%s{\n", in.c_str());
        out->printf("%s\tOFFSET\t%f %f %f\n", in.c_str(),
                    static_cast<double>((actor->mOrigin.x - parentOrigin.x) * ctx->scale),
                    static_cast<double>((actor->mOrigin.y - parentOrigin.y) * ctx->scale),
                    static_cast<double>((actor->mOrigin.z - parentOrigin.z) * ctx->scale));
        if (ctx->mode == 1)
            out->printf("%s\tCHANNELS 3 %s %s %s\n", in.c_str(), r3, r2, r1);
        else
            out->printf("%s\tCHANNELS 9 Xposition Yposition Zposition %s %s %s Xscale Yscale Zscale\n",
                        in.c_str(), r3, r2, r1);
    }
    ForEachChild(actor, ctx, [](QEActor3D* child, BVHWRITECTX* c) { bvhWriteBVHNodes(child, c); });
    // A leaf has no child joint whose OFFSET could give its length, so an End Site carries the
    // distance from its origin to its end point.
    if (actor->mChildList == nullptr || actor->mChildList->Count() == 0) {
        out->printf("%s\tEnd Site\n", in.c_str());
        out->printf("%s\t{\n", in.c_str());
        out->printf("%s\t\tOFFSET %f %f %f\n", in.c_str(),
                    static_cast<double>((actor->mEndPoint.x - actor->mOrigin.x) * ctx->scale),
                    static_cast<double>((actor->mEndPoint.y - actor->mOrigin.y) * ctx->scale),
                    static_cast<double>((actor->mEndPoint.z - actor->mOrigin.z) * ctx->scale));
        out->printf("%s\t}\n", in.c_str());
    }
    out->printf("%s}\n", in.c_str());
}

// Prints the actor's own numbers before those of its children, which is the order in which
// bvhWriteBVHNodes opened the joints.
void bvhWriteBVHData(void* actorPtr, void* context)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    BVHWRITECTX* ctx = static_cast<BVHWRITECTX*>(context);
    if (!ctx || !ctx->file || !IsWritten(actor))
        return;
    BFile* out = ctx->file;
    const BvhGimbal g = ReadGimbal(actor);
    float a[3];
    if (ctx->mode == 1) {
        ModeOneAngles(actor, g, a);
        // Below the root, mode 1 prints rotations alone; the joint's place comes from its OFFSET.
        if (ctx->depth > 0) {
            out->printf("%f %f %f ", static_cast<double>(a[2]), static_cast<double>(a[1]),
                        static_cast<double>(a[0]));
        } else {
            // The root's place is its rest origin plus its translation. Subtracting minY puts the
            // lowest measured end point at height 0: origin 0.4, translation 0.1, minY 0.02 and
            // scale 100 give 48.
            const double tx = (actor->mOrigin.x + TranslationValue(actor, "xtran", 0)) * ctx->scale;
            const double ty =
                (actor->mOrigin.y + TranslationValue(actor, "ytran", 1) - ctx->minY) * ctx->scale;
            const double tz = (actor->mOrigin.z + TranslationValue(actor, "ztran", 2)) * ctx->scale;
            out->printf("%f %f %f %f %f %f ", tx, ty, tz, static_cast<double>(a[2]),
                        static_cast<double>(a[1]), static_cast<double>(a[0]));
        }
    } else {
        // The full transform relative to the parent, taken about the actor's own origin.
        float m[4][4];
        if (actor->mParent)
            MAT_Concat4x3(actor->mFullWorldMatrix, actor->mParent->mInverseWorldMatrix, m);
        else
            MAT_Copy(actor->mFullWorldMatrix, m);
        float toOrigin[4][4];
        MAT_Translate(actor->mOrigin.x, actor->mOrigin.y, actor->mOrigin.z, toOrigin);
        // The shift to the origin goes in front and the shift back comes last, so an actor that
        // has not moved against its parent gets a zero translation.
        MAT_Concat4x3(toOrigin, m, m);
        MAT_ConcatTranPost(m, -actor->mOrigin.x, -actor->mOrigin.y, -actor->mOrigin.z, m);
        float s[3], r[3], t[3];
        // Only s and t are used from here. The angles in r are ignored, because the file needs
        // them in the actor's own rotation sequence, which the next call provides.
        MAT_Decompose(m, &s[0], &s[1], &s[2], &r[0], &r[1], &r[2], &t[0], &t[1], &t[2]);
        a[0] = a[1] = a[2] = 0.0f;
        MAT_FindGimbalRotsSmart(m, a, g.order, AxisValue(g, 0), AxisValue(g, 1), AxisValue(g, 2));
        // Same sequence as the nine-channel CHANNELS lines: position, rotations from last to
        // first, scale.
        const double v[9] = {t[0], t[1], t[2], a[2], a[1], a[0], s[0], s[1], s[2]};
        // The root gets six decimals, other joints five significant digits: 12.34567 is printed as
        // 12.345670 or as 12.346.
        if (ctx->depth == 0)
            out->printf("%f %f %f %f %f %f %f %f %f ", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        else
            out->printf("%.5g %.5g %.5g %.5g %.5g %.5g %.5g %.5g %.5g ", v[0], v[1], v[2], v[3], v[4], v[5],
                        v[6], v[7], v[8]);
    }
    ForEachChild(actor, ctx, [](QEActor3D* child, BVHWRITECTX* c) { bvhWriteBVHData(child, c); });
    // The depth is back at this actor's level here, so the line ends once, after the root's whole
    // subtree. A walk started at a greater depth leaves the line end to its caller.
    if (ctx->depth == 0)
        out->printf("\n");
}

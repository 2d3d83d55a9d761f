/*
 * Turns a normalised distance into a falloff factor through a spline, keeps a list of vertex group
 * names, and writes and reads both as lines of a scene block. IZoneProp has to follow
 * construction, because it creates the curve that the falloff, the saving and the reader commands
 * work on. Reading rebuilds the curve in three stages: one command empties it, the point lines
 * fill it, and the end line computes its coefficients. CalcGroupWeight looks the stored names up
 * in an actor's mesh and marks the vertices of the elements that belong to them.
 */
#include "QEngine/QEZoneProp.h"

#include "Base/BAcmSpline.h"
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BVoidPtrArray.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The parser's data must point to a QESceneObject, since the static_cast does not check it. The
// dynamic_cast then gives null for other kinds of object, and the commands do nothing.
QEZoneProp* ZoneOf(QEParser* parser)
{
    // The actor block registers these lines for every object: only a zone prop takes them.
    return parser != nullptr ? dynamic_cast<QEZoneProp*>(static_cast<QESceneObject*>(parser->GetData()))
                             : nullptr;
}

// Sets the keys and the initial value alike, so both agree on the new value. An actor without a
// channel of this code is left alone.
void QEZonePropSetEverywhere(QEActor3D* actor, int code, float value)
{
    if (QEParm* parm = actor->FindParmByCode(code)) {
        parm->SetValueAllKeys(value);
        parm->SetInitValue(value);
    }
}

}  // namespace

QEZoneProp::QEZoneProp(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEProp(id, scene, handler),
      mUsingGroups(false),
      mZoneGroups(nullptr),
      mUseCount(0),
      mDeletionListener(nullptr),
      mClampFalloff(false)
{}

QEZoneProp::~QEZoneProp()
{
    if (mZoneGroups != nullptr) {
        // List positions start at 1. The names come from strdup, so they go back through free, not
        // delete.
        for (int32_t i = 1; i <= mZoneGroups->Count(); ++i)
            std::free(mZoneGroups->NthItem(i));
        delete mZoneGroups;
        mZoneGroups = nullptr;
    }
    // When the listener is told, the group list is already null and the group queries answer as
    // for an empty list; the curve still exists, as members are destroyed after this body.
    if (mDeletionListener != nullptr)
        mDeletionListener->DeletingProvider(this);
}

void QEZoneProp::IZoneProp()
{
    IProp();
    mDisplayStyle = 2;
    IncludeInDepthCalc(false);
    mFlags |= kActorCustomMaterial;
    mFlags &= ~kActorCastsShadow;
    // The curve must exist before DefaultCurve, which returns at once without one.
    mFalloffCurve.reset(new BAcmSpline(0.0f, 1.0f, 1.0f, 0.0f, 0.0f));
    DefaultCurve();
    mUseCount = 0;
    mDeletionListener = nullptr;
    mClampFalloff = false;
    mUsingGroups = false;
    // Allocated only when absent, so a repeated set-up does not leak the list.
    if (mZoneGroups == nullptr)
        mZoneGroups = new BVoidPtrArray(8);
}

void QEZoneProp::DefaultCurve()
{
    if (!mFalloffCurve)
        return;
    // Deleting from the last point down to 1 keeps the positions still to be visited valid.
    for (short k = mFalloffCurve->GetNumberOfSplinePoints(); k >= 1; --k)
        mFalloffCurve->DeleteSplinePoint(k);
    mFalloffCurve->AddSplinePoint(0.0f, 1.0f, 0);
    mFalloffCurve->AddSplinePoint(0.2f, 0.93f, 0);
    mFalloffCurve->AddSplinePoint(0.8f, 0.07f, 0);
    mFalloffCurve->AddSplinePoint(1.0f, 0.0f, 0);
    mFalloffCurve->CreateCoefficients();
}

float QEZoneProp::GetFalloffValue(float d)
{
    if (d > 1.0f)
        return 0.0f;
    if (d < 0.0f)
        d = 0.0f;
    float y = mFalloffCurve ? mFalloffCurve->GetYVal(d) : 0.0f;
    // A spline can swing past its control points where they are steep, so its value may leave 0 ..
    // 1 unless the clamp is on.
    if (mClampFalloff)
        y = std::min(1.0f, std::max(0.0f, y));
    return y;
}

void QEZoneProp::AddZoneParms()
{
    QEAddPropChannels(this, kQEPropTransformChannels, 10);
}

void QEZoneProp::PositionToParent()
{
    if (mParent == nullptr)
        return;
    const VERTEX& min = mParent->mBoundsMin;
    const VERTEX& max = mParent->mBoundsMax;
    // A parent box of 2 x 6 x 1 has the extent 6, so channel 10 gets 4.8 while channels 4, 5 and 6
    // get the box's centre.
    const float extent = std::max({max.x - min.x, max.y - min.y, max.z - min.z});
    QEZonePropSetEverywhere(this, 10, static_cast<float>(0.8 * extent));
    QEZonePropSetEverywhere(this, 4, (min.x + max.x) * 0.5f);
    QEZonePropSetEverywhere(this, 5, (min.y + max.y) * 0.5f);
    QEZonePropSetEverywhere(this, 6, (min.z + max.z) * 0.5f);
    Interpolate();
}

void QEZoneProp::CalcGroupWeight(QEActor3D* actor, float* factors, int count)
{
    GEOM* geom = actor != nullptr ? actor->mGeom : nullptr;
    if (geom == nullptr || factors == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        factors[i] = 0.0f;
    for (int g = 0; g < ZoneGroupCount(); ++g) {
        int32_t word = 0;
        // The group's bit and the word that holds it are looked up once, then tested on the
        // elements. A bit of 0 means the mesh has no such group.
        const uint32_t bit = GEOM_GetGroupBit(geom, ZoneGroup(g), &word);
        if (bit == 0)
            continue;
        for (int32_t p = 0; p < geom->numbElems; ++p) {
            ELEMENT* e = geom->Elem(p);
            if ((e->groupBits()[word] & bit) == 0)
                continue;
            for (int32_t c = 0; c < e->numCorners; ++c) {
                // An element's corners are a run in the mesh's index array. The weight is set, not
                // added: a vertex in two groups, or shared with an element outside them, still
                // gets 1. Indices beyond the caller's array are skipped.
                const int32_t v = geom->sets[e->firstCorner + c];
                if (v >= 0 && v < count)
                    factors[v] = 1.0f;
            }
        }
    }
}

int QEZoneProp::ZoneGroupCount() const
{
    return mZoneGroups != nullptr ? mZoneGroups->Count() : 0;
}

const char* QEZoneProp::ZoneGroup(int index) const
{
    return mZoneGroups != nullptr ? static_cast<const char*>(mZoneGroups->NthItem(index + 1)) : nullptr;
}

void QEZoneProp::AddZoneGroup(const char* name)
{
    if (name == nullptr || IncludesZoneGroup(name))
        return;
    if (mZoneGroups == nullptr)
        mZoneGroups = new BVoidPtrArray(8);
    // The list owns this copy, so the caller's string may go away. When the copy fails the list
    // stays as it was.
    if (char* copy = strdup(name))
        mZoneGroups->Append(copy);
}

void QEZoneProp::RemoveZoneGroup(const char* name)
{
    int index = -1;
    if (!IncludesZoneGroup(name, &index))
        return;
    // IncludesZoneGroup counts from 0 and the list from 1. The pointer is fetched before the
    // removal, because afterwards the list no longer leads to the name to be freed.
    void* item = mZoneGroups->NthItem(index + 1);
    mZoneGroups->Remove(item);
    std::free(item);
}

bool QEZoneProp::IncludesZoneGroup(const char* name, int* index) const
{
    if (name == nullptr)
        return false;
    for (int i = 0; i < ZoneGroupCount(); ++i) {
        // Names must match exactly, including case. *index is written only when the name is found.
        if (std::strcmp(ZoneGroup(i), name) == 0) {
            if (index != nullptr)
                *index = i;
            return true;
        }
    }
    return false;
}

bool QEZoneProp::SaveZoneStuff(BFile* file)
{
    bool ok = file->printf("\tnewFalloffCurve\n");
    const short n = mFalloffCurve ? mFalloffCurve->GetNumberOfSplinePoints() : 0;
    for (short k = 1; ok && k <= n; ++k) {
        float x = 0.0f, y = 0.0f;
        mFalloffCurve->GetSplinePoint(k, x, y);
        // The default curve's second point becomes "falloffCpt 0.2 0.93"; %g keeps six significant
        // digits.
        ok = file->printf("\tfalloffCpt %g %g\n", static_cast<double>(x), static_cast<double>(y));
    }
    ok = ok && file->printf("\tendFalloffCurve\n");
    if (ok && ZoneGroupCount() > 0) {
        ok = file->printf("\tzoneGroups");
        for (int i = 0; ok && i < ZoneGroupCount(); ++i)
            ok = file->printf("\t %s", ZoneGroup(i));
        ok = ok && file->printf("\n");
    }
    // Written after the names on purpose of order: reading "zoneGroups" switches mUsingGroups on,
    // and this later line puts a saved 0 back.
    return ok && file->printf("\tusingGroups %d\n", mUsingGroups ? 1 : 0);
}

// ==== reading ======================================================================================

long zoneBlockCmd_newFalloffCurve(BFile*, QEParser* parser, char*, char*, void*)
{
    QEZoneProp* zone = ZoneOf(parser);
    if (zone != nullptr && zone->mFalloffCurve) {
        // Clears the default points from the set-up too, so they do not mix with those read from
        // the file.
        for (short k = zone->mFalloffCurve->GetNumberOfSplinePoints(); k >= 1; --k)
            zone->mFalloffCurve->DeleteSplinePoint(k);
    }
    return 0;
}

long zoneBlockCmd_falloffCpt(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEZoneProp* zone = ZoneOf(parser);
    float x = 0.0f, y = 0.0f;
    if (zone != nullptr && zone->mFalloffCurve && file->getfloat(&x) && file->getfloat(&y))
        zone->mFalloffCurve->AddSplinePoint(x, y, 0);
    return 0;
}

long zoneBlockCmd_endFalloffCurve(BFile*, QEParser* parser, char*, char*, void*)
{
    QEZoneProp* zone = ZoneOf(parser);
    // The coefficients depend on all the points, so they are computed once, after the last one.
    if (zone != nullptr && zone->mFalloffCurve)
        zone->mFalloffCurve->CreateCoefficients();
    return 0;
}

long zoneBlockCmd_zoneGroups(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEZoneProp* zone = ZoneOf(parser);
    char line[257];
    if (zone == nullptr || file->readUntilEOL(line, sizeof line, false) < 0)
        return 0;
    char* save = nullptr;
    for (char* name = strtok_r(line, " \t\r\n", &save); name != nullptr;
         name = strtok_r(nullptr, " \t\r\n", &save))
        zone->AddZoneGroup(name);
    // Names on the line switch the restriction on; a block without a later "usingGroups" line
    // keeps it on.
    zone->mUsingGroups = true;
    return 0;
}

long zoneBlockCmd_usingGroups(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEZoneProp* zone = ZoneOf(parser);
    int n = 0;
    // Only 1 switches it on; another number switches it off, and an unreadable one leaves it
    // unchanged.
    if (zone != nullptr && file->getint(&n))
        zone->mUsingGroups = n == 1;
    return 0;
}

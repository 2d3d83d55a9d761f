/*
 * Builds the two force-field props with their model, channels and field, and saves and draws them.
 * CreateForceProp makes a prop through the object factory, lets IProp fill it from a table of
 * channel specs and then puts it into the scene. From there the amplitude reaches a uniform field
 * in two steps, channel to prop and prop to field, whereas a cone field reads the channels itself
 * and is merely told that its cache is stale. The scene's manager borrows the fields, so a prop
 * has to withdraw its field before deleting it.
 */
#include "QEngine/QEForceProp.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

const char kQEForcePropSrc[] = "QEngine/QEForceProp";
const char kUniformMesh[] = "Runtime/geometries/props/cone.obj";
const char kConeMesh[] = "Runtime/geometries/props/coneforcefield.obj";
// NaN marks an absent limit. It compares unequal even to itself, so AddChannel tests it with
// isnan.
constexpr float kNoLimit = std::numeric_limits<float>::quiet_NaN();

// Creator in the form the object factory calls; it returns null when memory runs out.
template <class T>
QESceneObject* Create(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) T(id, scene, handler);
}

VERTEX Transformed(const float m[4][4], VERTEX p)
{
    VERTEX out;
    MAT_VertTransform(&p, &out, 1, m);
    return out;
}

// normalise(W(p) - W(0)) for the world matrix W.
VERTEX WorldAxis(const float m[4][4], VERTEX p)
{
    // Subtracting the transformed origin leaves a pure direction, free of the prop's position, and
    // the division below frees it of the prop's scale.
    const VERTEX o = Transformed(m, {0.0f, 0.0f, 0.0f});
    const VERTEX a = Transformed(m, p);
    const VERTEX d = {a.x - o.x, a.y - o.y, a.z - o.z};
    const float inv = MATH_FastSqrtInv(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x * inv, d.y * inv, d.z * inv};
}

// Reads the model from the application folder; null (with an internal check) when it is missing.
GEOM* ReadModel(const char* relative)
{
    const std::string path = std::string(KorvuContentRootPath().c_str()) + relative;
    GEOM* geom = GEOM_ReadWavefront(path.c_str(), nullptr);
    if (geom == nullptr)
        PB_ASSERT(false, kQEForcePropSrc);
    return geom;
}

// Installs the model with its centre as the offset; the model's bounds and centre.
void InstallModel(QEProp* prop, GEOM* geom, const char* storagePath, float bounds[9])
{
    // GEOM_Stats fills bounds with one corner in 0 to 2, the opposite corner in 3 to 5 and the
    // centre in 6 to 8, each as x, y, z. Both IProp methods rely on this order for their end
    // points.
    prop->SetGeom(geom, nullptr, true);
    // The mesh was read from disk for this prop alone, not taken from a shared cache.
    prop->mOwnsGeom = true;
    GEOM_Stats(geom, &bounds[0], &bounds[1], &bounds[2], &bounds[3], &bounds[4], &bounds[5], &bounds[6],
               &bounds[7], &bounds[8]);
    const VERTEX centre = {bounds[6], bounds[7], bounds[8]};
    prop->AddOffset(&centre);
    // Storage kind 6 makes QEActor3D::WriteGeomInfoBlock save the mesh as an objFileGeom line with
    // this path, not as inline vertices.
    prop->SetStorageInfo(6, 0, nullptr, storagePath);
}

// String (85, index) of the engine's string table; empty (with an internal check) when missing.
BString TableName(int index)
{
    BString name;
    if (gXMLStringRes == nullptr || !gXMLStringRes->GetStringRes(85, index, name, true, true) ||
        name.Length() == 0)
        PB_ASSERT(false, kQEForcePropSrc);
    return name;
}

// One row of the tables in the IProp methods. nameSlot decides where the display name comes from,
// and nameTable is read just for nameSlot -1.
struct QEForcePropChannelSpec {
    QESceneObject::ID id;
    int code;
    const char* internalName;  // null: keep the display name IParm gives
    int nameSlot;              // of the standard channel names; -1: nameTable, -2: amplitude
    int nameTable;             // entry of string table 85
    float value;
    float min, max;
    bool forced;
    float tracking, initTracking;
    // Ends up in mSubType, the value by which QEFindSimpleParmByType finds the channel; 0 for the
    // other channels.
    int kind;  // simple float channels: 1 spread, 2 range, 3 turbulence
};

// Creates a channel from its row and hangs it on the prop; null when the factory delivers no
// channel, in which case the prop simply lacks it.
QEParm* AddChannel(QEProp* prop, const QEForcePropChannelSpec& c)
{
    QEParm* parm = dynamic_cast<QEParm*>(QEScene::CreateObject(c.id, prop->mScene, nullptr));
    if (parm == nullptr)
        return nullptr;
    // The zeroed buffer and the copies of at most size - 1 characters keep the name terminated,
    // however long the source text is.
    char name[kQENameSlotSize] = {};
    if (c.nameSlot >= 0) {
        std::strncpy(name, gStrArray[c.nameSlot], sizeof name - 1);
    } else if (c.nameSlot == -2) {
        GetIndStringAsCString(name, 3019, 2);
    } else {
        const BString text = TableName(c.nameTable);
        std::strncpy(name, text.c_str(), sizeof name - 1);
    }
    // IParm comes before SetInternalName, because it gives the channel an internal name of its own
    // that the row may then replace.
    parm->IParm(name, 1, c.code, prop, 0);
    if (c.internalName != nullptr)
        parm->SetInternalName(c.internalName);
    // Sets the current value and the initial value alike, so that a reset returns to the value in
    // the table.
    parm->SetValueAllKeys(c.value);
    parm->SetInitValue(c.value);
    if (!std::isnan(c.min))
        parm->SetMinValue(c.min);
    if (!std::isnan(c.max))
        parm->SetMaxValue(c.max);
    if (c.forced)
        parm->mFlags |= kParmForceLimits;
    parm->SetTrackingScale(c.tracking);
    parm->SetInitTrackingScale(c.initTracking);
    // Without the subtype the cone field could not find its spread, range and turbulence channels
    // and would stay at its defaults.
    if (auto* simple = dynamic_cast<QESimpleFloatParm*>(parm))
        simple->mSubType = c.kind;
    prop->AddParm(parm, false);
    return parm;
}

// A scene without a manager leaves the field unlisted: the prop still owns it, but it adds nothing
// to the scene's force.
void RegisterField(QEScene* scene, QEIForceField* field)
{
    if (scene == nullptr || scene->mForceFieldManager == nullptr) {
        PB_ASSERT(false, kQEForcePropSrc);
        return;
    }
    scene->mForceFieldManager->AddForceField(field);
}

// Accepts null for the scene, its manager and the field, since a destructor also runs for props
// whose IProp returned before making a field.
void UnregisterField(QEScene* scene, QEIForceField* field)
{
    if (scene != nullptr && scene->mForceFieldManager != nullptr && field != nullptr)
        scene->mForceFieldManager->RemoveForceField(field);
}

// Shared creation path; Prop has to offer kID, IProp and ApplyParms. IProp reports no failure, so
// a prop whose model is missing still enters the scene, without channels and field.
template <class Prop>
Prop* CreateForceProp(QEScene* scene)
{
    if (scene == nullptr)
        return nullptr;
    auto* prop = dynamic_cast<Prop*>(QEScene::CreateObject(Prop::kID, scene, scene->mHandler));
    if (prop == nullptr)
        return nullptr;
    // The prop is filled and its channel values applied before the scene gets it, so the handler's
    // notifications below meet a finished actor.
    prop->IProp();
    prop->ApplyParms();
    scene->AddActorToFront(prop, true, false);
    scene->NotifyHandler(kEventActorsAdded);
    scene->SelectActor(prop, false);
    scene->NotifyHandler(kEventSceneChanged);
    return prop;
}

// True means that no write failed, not that something was written: a prop outside the selection is
// passed over with true when just the selection is saved. The && chain stops at the first failed
// write.
bool WritePropBlock(QEActor3D* prop, BFile* file, const char* keyword)
{
    if ((gIOFlags & kIOSelectedOnly) != 0 && (prop->mFlags & kActorInSelection) == 0)
        return true;
    return file->printf("\n%s %s\n\t{\n", keyword, prop->GetInternalName()) && prop->WriteActorBlock(file) &&
           file->printf("\t}\n");
}

}  // namespace

// ---- amplitude channel --------------------------------------------------------------------------

void QEForceAmplitudeParm::DoFunction(float)
{
    // Does nothing for a cone prop, whose field looks the amplitude up itself in Refresh. The
    // uniform prop just keeps the number here; its SetChanged passes it on.
    if (auto* uniform = dynamic_cast<QEUniformFieldProp*>(mActor))
        uniform->mAmplitude = GetValue();
}

void QEForceAmplitudeParm::DoSave(BFile* file)
{
    if (file == nullptr || ((gIOFlags & kIOSelectedOnly) != 0 && !InSelection()) ||
        (gIOFlags & kIOMorphsOnly) != 0)
        return;
    // The closing brace follows only a block that was written without failure.
    if (file->printf("\t\tforceAmplitude %s\n\t\t\t{\n", GetInternalName()) && WriteParmBlock(file))
        file->printf("\t\t\t}\n");
}

// ---- uniform prop -------------------------------------------------------------------------------

QEUniformFieldProp::QEUniformFieldProp(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEProp(id, scene, handler)
{}

// The field leaves the manager before it is deleted, or the next force sum would call a deleted
// object. The scene therefore has to be alive still when the prop goes, unless mScene is null.
QEUniformFieldProp::~QEUniformFieldProp()
{
    UnregisterField(mScene, mField);
    delete mField;
    mField = nullptr;
}

// The field is made last and keeps its constructor values, direction (0, 0, -1) and magnitude 1,
// until SetChanged(true) first runs.
void QEUniformFieldProp::IProp()
{
    QEProp::IProp();
    GEOM* geom = ReadModel(kUniformMesh);
    if (geom == nullptr)
        return;
    float b[9];
    InstallModel(this, geom, ":Runtime:geometries:props:cone.obj", b);
    // The end point is the middle of the box's y = b[4] face. A model without height uses the
    // longer of its other sides instead: x from 0 to 4 and z from 0 to 2 give (4, y, 1). Equal
    // sides choose z.
    VERTEX end = {b[6], b[4], b[8]};
    if (b[4] == b[1])
        end = b[3] - b[0] > b[5] - b[2] ? VERTEX{b[3], b[4], b[8]} : VERTEX{b[6], b[4], b[5]};
    SetEndPoint(&end);
    SetName(TableName(74).c_str());
    SetParentByName("UNIVERSE");
    SetOnOff(true, true);
    // The amplitude may go below zero here, which turns the push around; the cone prop's table
    // stops at 0.
    static const QEForcePropChannelSpec kChannels[] = {
        {0x80024, 1, nullptr, 41, 0, 0.0f, kNoLimit, kNoLimit, false, 1.0f, 1.0f, 0},
        {0x80025, 2, nullptr, 42, 0, 0.0f, kNoLimit, kNoLimit, false, 1.0f, 1.0f, 0},
        {0x80026, 3, nullptr, 43, 0, 0.0f, kNoLimit, kNoLimit, false, 1.0f, 1.0f, 0},
        {0x8002a, 4, nullptr, 44, 0, 0.0f, kNoLimit, kNoLimit, false, 0.002f, 0.002f, 0},
        {0x8002b, 5, nullptr, 45, 0, 0.0f, kNoLimit, kNoLimit, false, 0.002f, 0.002f, 0},
        {0x8002c, 6, nullptr, 46, 0, 0.0f, kNoLimit, kNoLimit, false, 0.002f, 0.002f, 0},
        {QEForceAmplitudeParm::kID, QEForceAmplitudeParm::kChannelCode, "Amplitude", -2, 0, 1.0f, -100000.0f,
         100000.0f, true, 0.002f, 0.004f, 0},
    };
    for (const QEForcePropChannelSpec& c : kChannels)
        AddChannel(this, c);
    mField = new (std::nothrow) QEUniformField();
    if (mField == nullptr)
        return;
    mField->mOwner = this;
    RegisterField(mScene, mField);
}

// Uses the world matrix as last calculated and does not recalculate it.
void QEUniformFieldProp::GetForceDir(VERTEX* out) const
{
    if (out != nullptr)
        *out = WorldAxis(mWorldMatrix, {0.0f, 1.0f, 0.0f});
}

// Copies direction and amplitude into the field on a change; a call with false leaves the field
// alone. mAmplitude is 0 until the amplitude channel's DoFunction has run, so a change before that
// gives a field without force.
void QEUniformFieldProp::SetChanged(bool changed)
{
    QEActor3D::SetChanged(changed);
    if (!changed || mField == nullptr)
        return;
    GetForceDir(&mField->mDirection);
    mField->mMagnitude = mAmplitude;
}

bool QEUniformFieldProp::DoSave(BFile* file)
{
    return file != nullptr && WritePropBlock(this, file, "uniformForceFieldProp");
}

// ---- cone prop ----------------------------------------------------------------------------------

QEConeForceFieldProp::QEConeForceFieldProp(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEProp(id, scene, handler)
{}

// Same order as in the uniform prop: out of the manager first, then deleted.
QEConeForceFieldProp::~QEConeForceFieldProp()
{
    UnregisterField(mScene, mField);
    delete mField;
    mField = nullptr;
}

void QEConeForceFieldProp::IProp()
{
    QEProp::IProp();
    mDisplayRange = 0.1f;
    mField = nullptr;
    GEOM* geom = ReadModel(kConeMesh);
    if (geom == nullptr)
        return;
    float b[9];
    InstallModel(this, geom, ":Runtime:geometries:props:coneforcefield.obj", b);
    mDisplayStyle = 4;
    // The end point lies 0.05 below the centre in z, on the side to which the cone opens: a centre
    // at z = 0 gives -0.05.
    const VERTEX end = {b[6], b[7], static_cast<float>(static_cast<double>(b[8]) - 0.05)};
    SetEndPoint(&end);
    SetName(TableName(74).c_str());
    SetInternalName("ForceField");
    SetParentByName("UNIVERSE");
    SetOnOff(true, true);
    // The order of the rows matters, because the code below picks channels out by position. The
    // last three share object ID and code and differ in their kind. Limiting the spread to 90
    // degrees keeps its cosine from going negative beyond rounding.
    static const QEForcePropChannelSpec kChannels[] = {
        {0x80025, 2, "yRotate", 42, 0, 0.0f, kNoLimit, kNoLimit, false, 1.0f, 1.0f, 0},
        {0x80026, 3, "zRotate", 43, 0, 0.0f, kNoLimit, kNoLimit, false, 1.0f, 1.0f, 0},
        {0x80024, 1, "xRotate", 41, 0, 0.0f, kNoLimit, kNoLimit, false, 1.0f, 1.0f, 0},
        {0x80019, 10, "Scale", 37, 0, 1.0f, 0.001f, kNoLimit, false, 0.004f, 0.004f, 0},
        {0x8002a, 4, "xTran", 44, 0, 0.0f, kNoLimit, kNoLimit, false, 0.002f, 0.002f, 0},
        {0x8002b, 5, "yTran", 45, 0, 0.0f, kNoLimit, kNoLimit, false, 0.002f, 0.002f, 0},
        {0x8002c, 6, "zTran", 46, 0, 0.0f, kNoLimit, kNoLimit, false, 0.002f, 0.002f, 0},
        {QEForceAmplitudeParm::kID, QEForceAmplitudeParm::kChannelCode, "Amplitude", -2, 0, 1.0f, 0.0f,
         100000.0f, true, 0.002f, 0.004f, 0},
        {0x80087, 103, "Spread Angle", -1, 61, 45.0f, 0.0f, 90.0f, true, 1.0f, 1.0f, 1},
        {0x80087, 103, "Range", -1, 59, 0.1f, 0.0f, 100000.0f, true, 0.01f, 0.01f, 2},
        {0x80087, 103, "Turbulence", -1, 60, 0.0f, 0.0f, 1.0f, true, 0.001f, 0.001f, 3},
    };
    // Rows 7 to 10 are amplitude, spread, range and turbulence. Inserting or moving a row means
    // changing these indexes, and a new row also the array size and the loop bound. A channel that
    // could not be made leaves its pointer null.
    QEParm* made[11] = {};
    for (int i = 0; i < 11; ++i)
        made[i] = AddChannel(this, kChannels[i]);
    mAmplitudeParm = dynamic_cast<QEForceAmplitudeParm*>(made[7]);
    mSpreadParm = made[8];
    mRangeParm = made[9];
    mTurbulenceParm = made[10];
    mField = new (std::nothrow) QEConeForceField();
    if (mField == nullptr)
        return;
    mField->mOwner = this;
    RegisterField(mScene, mField);
}

// Marks the cache stale before the base class is told, so a force request made during that call
// already refreshes. Several changes in a row cost one refresh, at the next request.
void QEConeForceFieldProp::SetChanged(bool changed)
{
    if (changed && mField != nullptr)
        mField->mCachedTime = -1.0f;
    QEActor3D::SetChanged(changed);
}

int QEConeForceFieldProp::DrawDList()
{
    if (!GetOnOff() || (mFlags & kActorHidden) != 0 || gCustomRendered)
        return 0;
    const int result = QEActor3D::DrawDList();
    CPB_Context3d* context = gVrelDContext;
    if (context == nullptr)
        return -1;
    // Apex and directions are taken in world space. The cone opens along local -z, hence the
    // subtraction of u when base is found.
    const VERTEX o = Transformed(mWorldMatrix, {0.0f, 0.0f, 0.0f});
    const VERTEX u = WorldAxis(mWorldMatrix, {0.0f, 0.0f, 1.0f});
    const VERTEX v = WorldAxis(mWorldMatrix, {0.0f, 1.0f, 0.0f});
    const float spread = mSpreadParm != nullptr ? mSpreadParm->GetValue() : 0.65f;
    // Without a range channel the last mDisplayRange stays in use, 0.1 from IProp on.
    if (mRangeParm != nullptr)
        mDisplayRange = mRangeParm->GetValue();
    const float range = mDisplayRange;
    const float angle = spread * 0.017453292f;
    // Radius of the base at distance range: range 0.1 with a spread of 45 degrees gives r = 0.1.
    const float r = static_cast<float>(static_cast<double>(range) * std::tan(static_cast<double>(angle)));
    const VERTEX base = {o.x - range * u.x, o.y - range * u.y, o.z - range * u.z};
    // Normals and texture indices are cleared because the lines have neither, and the context may
    // still refer to arrays of the model just drawn.
    context->mLineMode = 4;
    context->SetNormalsArray(nullptr, 0, 0);
    context->SetTextureIndices(nullptr);
    context->SetRenderMode(CPB_Context3d::kRenderFlat);
    CPB_Point3d colour = {0.8f, 0.8f, 0.8f};
    // One line per side, from the apex to base + r * v and then to base - r * v. Each pass sets
    // its own two points as the vertex array before drawing.
    for (const float side : {1.0f, -1.0f}) {
        CPB_Point3d line[2] = {{o.x, o.y, o.z},
                               {base.x + side * r * v.x, base.y + side * r * v.y, base.z + side * r * v.z}};
        context->SetVerticesArray(line, 3, 2);
        float camera[4][4];
        // The points are in world coordinates already, so with a scene its view matrix is what
        // they still need.
        MAT_Copy(mScene != nullptr ? mScene->mViewMatrix : mWorldMatrix, camera);
        context->TransformVertices(&camera[0][0], CPB_Point3d{-1.0f, -1.0f, -1.0f},
                                   CPB_Point3d{0.0f, 0.0f, 0.0f}, false);
        static const unsigned int kIndices[2] = {0, 1};
        context->RenderLines(kIndices, 2, &colour);
    }
    // Puts the line mode back to 0, so that what is drawn next through this shared context does
    // not inherit it.
    context->mLineMode = 0;
    return result;
}

bool QEConeForceFieldProp::DoSave(BFile* file)
{
    return file != nullptr && WritePropBlock(this, file, "coneForceFieldProp");
}

// ---- creation -----------------------------------------------------------------------------------

QEUniformFieldProp* CreateUniformForceProp(const char*, QEScene* scene)
{
    return CreateForceProp<QEUniformFieldProp>(scene);
}

QEConeForceFieldProp* CreateConeForceFieldProp(const char*, QEScene* scene)
{
    return CreateForceProp<QEConeForceFieldProp>(scene);
}

// Has to run before a prop is made or loaded: CreateForceProp and AddChannel request their objects
// by these IDs through QEScene::CreateObject.
void RegisterForcePropObjects()
{
    QERegisterObjectCreator(QEUniformFieldProp::kID, Create<QEUniformFieldProp>);
    QERegisterObjectCreator(QEConeForceFieldProp::kID, Create<QEConeForceFieldProp>);
    QERegisterObjectCreator(QEForceAmplitudeParm::kID, QECreateObjectOf<QEForceAmplitudeParm>);
}

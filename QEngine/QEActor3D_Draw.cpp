// The engine's own preview drawing of an actor into the software 3D context (gVrelDContext): the
// material-to-context mapping, the display list's filled polygons and edges, the line road used
// without a context or under the custom renderer, the small drawing operations, and the
// procedures that ready a mesh-engine object before the mesh scene draws it.
//
//   ProcessDList(mesh, list, allowCustom)
//     context, no custom renderer  ->  DrawIntoContext: state, fog, base material, transforms,
//                                      filled polygons (SetContextMaterial per material), edges
//     otherwise, or highlighting   ->  SecondRoad: the custom renderer's arrays, or every edge
//                                      drawn once with the line scanner
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "Base/BVertGroupProperty.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "MEngine/source/MEObject.h"
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "QEngine/QECamera.h"
#include "QEngine/QECollide.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETrackingCD.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Ctx = IPB_Context3d;

constexpr CPB_Point3d kBlack = {0.0f, 0.0f, 0.0f};
constexpr CPB_Point3d kWhite = {1.0f, 1.0f, 1.0f};
// PolygonHighlight picks between these two: red for a selected or colliding polygon, grey for the
// remaining ones while such a display is on.
constexpr CPB_Point3d kHighlightRed = {1.0f, 0.1f, 0.1f};
constexpr CPB_Point3d kHighlightGrey = {0.2f, 0.2f, 0.2f};
// Bit of the actor's mFlags that makes HighlightLines use light grey.
constexpr uint32_t kQEActor3DDrawProxyShown = 0x400;

// A material colour handed to the context: its three components times its fourth.
CPB_Point3d Scaled(const MEMaterialColor4& c)
{
    return {c.r * c.a, c.g * c.a, c.b * c.a};
}

// Colour channels are 16-bit, so 32768 becomes 0.5 and 65535 stays just below 1.
CPB_Point3d ActorColour(const RGBColor& c)
{
    return {c.red / 65536.0f, c.green / 65536.0f, c.blue / 65536.0f};
}

CPB_Point3d BackgroundColour(const QEScene* scene)
{
    // Starts as black, which remains the answer if the call writes nothing.
    RGBColor bg = {0, 0, 0};
    QE_GetBackgroundColor(scene, &bg);
    return ActorColour(bg);
}

// 0x00RRGGBB, each channel trunc(c x 65536) >> 8 clamped to 0..255.
uint32_t PackedLineColour(const CPB_Point3d& c)
{
    // For example (1, 0.5, 0): 65536 >> 8 is 256, clamped to 255, and 32768 >> 8 is 128, which
    // packs to 0xFF8000.
    return static_cast<uint32_t>(PB_EdgeColorByte(c.x)) << 16 |
           static_cast<uint32_t>(PB_EdgeColorByte(c.y)) << 8 | static_cast<uint32_t>(PB_EdgeColorByte(c.z));
}

// A screen point as a colour: ((k x + 64) / 130, (k y + 64) / 130, 0.5), k the smaller of the
// factors that bring x and y into [-64, 64] (1 for a coordinate already inside, or 0).
CPB_Point3d ScreenPositionColour(const VERTEX& p)
{
    // One factor for both coordinates keeps the direction from the centre. For (128, 32) the
    // factors are 0.5 and 1, so k = 0.5 and the colour is (128 / 130, 80 / 130, 0.5), about
    // (0.985, 0.615, 0.5).
    auto factor = [](float v) { return std::fabs(v) > 64.0f ? 64.0f / std::fabs(v) : 1.0f; };
    const float k = std::min(factor(p.x), factor(p.y));
    return {(k * p.x + 64.0f) / 130.0f, (k * p.y + 64.0f) / 130.0f, 0.5f};
}

// Environment coordinates of a reflection: e from the point towards the eye, r = 2 (n . e) n - e.
CPB_Point2d ReflectionCoords(const VERTEX& eye, const VERTEX& point, const VERTEX& n)
{
    // A zero vector is returned as it is, which avoids a division by zero when the eye lies on the
    // point.
    auto unit = [](VERTEX v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return l > 0.0f ? VERTEX{v.x / l, v.y / l, v.z / l} : v;
    };
    const VERTEX e = unit({eye.x - point.x, eye.y - point.y, eye.z - point.z});
    const float d = 2.0f * (n.x * e.x + n.y * e.y + n.z * e.z);
    const VERTEX r = unit({d * n.x - e.x, d * n.y - e.y, d * n.z - e.z});
    // A reflection straight up or down has no heading, so u is fixed at 0.5. Otherwise u runs from
    // -0.25 to 0.75; r = (0, 0, 1) gives atan2 = pi / 2, hence u = 0.5 and v = 0.5.
    const float u = r.z == 0.0f && r.x == 0.0f ? 0.5f : std::atan2(r.z, -r.x) / (2.0f * kMathPiF) + 0.25f;
    return {u, (r.y + 1.0f) / 2.0f};
}

bool HasMap(int32_t index)
{
    return index >= 2;  // below 2: no map
}

bool IsCurveProp(const QEActor3D* actor)
{
    return QESceneObject::IsIdOfKind(actor->GetType(), QESceneObject::kCurvePropKind);
}

// The polygon is selected for group editing of the group-edit actor.
bool GroupSelected(const QEScene* scene, ELEMENT* polygon)
{
    // The two flag tests come first and count even when mNoGroupSelection is set; that switch
    // affects the group mask alone. The word index must not be negative before it is used on the
    // polygon's group bits.
    if (scene->mGroupSelectFlag10 != 0 && (polygon->flags & 0x10) != 0)
        return true;
    if (scene->mGroupSelectFlag8 != 0 && (polygon->flags & 0x8) != 0)
        return true;
    return scene->mNoGroupSelection == 0 && scene->mCurGroupMask != 0 && scene->mCurGroupWord >= 0 &&
           (polygon->groupBits()[scene->mCurGroupWord] & scene->mCurGroupMask) != 0;
}

bool CollisionShown(const QEScene* scene, const QEActor3D* actor)
{
    // The last test is also what lets PolygonHighlight use mCurrentCollide without checking it
    // again.
    return actor != nullptr && actor->mCollisionDetection != 0 && scene->mCollisionRecordPolys &&
           scene->mCurrentCollide != nullptr;
}

// The highlight of a polygon by group editing or collision display: false when none applies,
// else *colour is red or dark grey and *selected tells red.
bool PolygonHighlight(QEScene* scene, ELEMENT* polygon, QEActor3D* actor, long index, CPB_Point3d* colour,
                      bool* selected)
{
    *selected = false;
    // On false *colour is left untouched. DrawFilledPolygons relies on this: it passes the
    // background in and paints with whatever comes back.
    if (scene == nullptr || polygon == nullptr || actor == nullptr)
        return false;
    // Group editing comes before collision display. While it is on, polygons of actors other than
    // the edited one are grey.
    if (scene->mGroupEditing) {
        *selected = actor == scene->mEditGroupActor && GroupSelected(scene, polygon);
    } else if (CollisionShown(scene, actor)) {
        *selected = scene->mCurrentCollide->IsElemCollide(actor, index);
    } else {
        return false;
    }
    *colour = *selected ? kHighlightRed : kHighlightGrey;
    return true;
}

// Sketch shading: the keys 1 to 4 held with shift choose the sketch style (the first key down).
void SketchStyleFromKeys()
{
    // The key procedures are optional hooks, so the pointers are tested before the call. Without
    // shift, or with none of the four keys down, gSketchStyle keeps its value.
    if (QEScene::msShiftKeyDown == nullptr || QEScene::msKeyDown == nullptr || !QEScene::msShiftKeyDown())
        return;
    const struct {
        int key;
        int32_t style;
    } keys[] = {{18, 4}, {19, 1}, {20, 2}, {21, 3}};
    for (const auto& k : keys) {
        if (QEScene::msKeyDown(k.key)) {
            gSketchStyle = k.style;
            return;
        }
    }
}

}  // namespace

// ==== materials =================================================================================

void SetContextMaterial(MEMaterial* m, RGBColor actorColor, CPB_Point3d* diffuseOut, int32_t style,
                        QEScene* scene, ELEMENT* polygon, QEActor3D* actor, long polygonIndex)
{
    // Puts a material's colours, render mode and opacity into the context for one display style.
    // The diffuse colour is not set there: it goes back through diffuseOut, and the caller hands
    // it to the render calls.
    CPB_Context3d* c = gVrelDContext;
    if (c == nullptr)
        return;
    // Set before the null test, so a call without a material still resets the light cache mode;
    // DrawFilledPolygons begins with such a call.
    c->SetLightCache(Ctx::kLightCacheStrict);
    if (m == nullptr)
        return;
    const float exponent = 10.0f * m->mNsExponent;
    // White emission overrides style and highlight: with the other colours black, material and
    // lights add nothing to the white.
    if (scene != nullptr && (scene->mFlags & kSceneWhiteEmission) != 0) {
        c->SetSpecularParams(exponent, 2.0f);
        c->SetSpecularColor(kBlack);
        c->SetAmbientColor(kBlack);
        c->SetEmissiveColor(kWhite);
        if (diffuseOut != nullptr)
            *diffuseOut = kBlack;
        c->SetRenderMode(Ctx::kRenderGouraud);
        c->SetLightCache(Ctx::kLightCacheNone);
        return;
    }
    // Passes other than 1 draw pick IDs, not colours, so the render mode is enough and *diffuseOut
    // is left alone.
    if (scene != nullptr && scene->mDrawPass != 1) {
        c->SetRenderMode(Ctx::kRenderPick);
        return;
    }
    CPB_Point3d h = kBlack;
    bool selected = false;
    const bool lit = PolygonHighlight(scene, polygon, actor, polygonIndex, &h, &selected);
    CPB_Point3d scratch = kBlack;
    // Gives the cases below a place to write when the caller did not ask for the diffuse colour.
    CPB_Point3d& diffuse = diffuseOut != nullptr ? *diffuseOut : scratch;
    const CPB_Point3d own = ActorColour(actorColor);
    c->SetOpacity(1.0f);
    c->mLineScanner.SetAlpha(128);
    c->SetSpecularParams(exponent, 2.0f);
    bool lineAlphaAgain = true;
    switch (style) {
        // The colour goes into emission with everything else black, so the shape shows as one even
        // tone whatever the lights are. Depth cueing needs the Gouraud mode here.
        case 3:
            c->SetSpecularColor(kBlack);
            c->SetAmbientColor(kBlack);
            c->SetEmissiveColor(lit ? h : own);
            diffuse = kBlack;
            c->SetRenderMode(gDepthCue != 0 ? Ctx::kRenderGouraud : Ctx::kRenderFlat);
            lineAlphaAgain = false;
            break;
        case 4: {
            // Hidden-line faces are painted in the background colour so that they cover the lines
            // behind them; only selected polygons of the edited actor show the highlight.
            // Otherwise diffuse is not written and keeps the caller's value, which is black from
            // the start in DrawFilledPolygons.
            const bool selectedOfEditActor =
                lit && selected && scene->mGroupEditing && actor == scene->mEditGroupActor;
            c->SetSpecularColor(kBlack);
            c->SetAmbientColor(kBlack);
            c->SetEmissiveColor(selectedOfEditActor ? h : BackgroundColour(scene));
            if (selectedOfEditActor)
                diffuse = kBlack;
            c->SetRenderMode(Ctx::kRenderFlat);
            break;
        }
        case 5:
        case 14:
        case 8:
        case 15:
            c->SetSpecularColor(Scaled(m->mKs));
            // Ka goes into emission in these styles. A highlighted polygon drops it, so that the
            // highlight colour, passed as diffuse, is not tinted.
            c->SetEmissiveColor(lit ? kBlack : Scaled(m->mKa));
            diffuse = lit ? h : Scaled(m->mKd);
            c->SetRenderMode(style == 5 || style == 14 ? Ctx::kRenderGouraud : Ctx::kRenderFlat);
            break;
        case 6:
        case 7:
        case 16:
            c->SetSpecularColor(Scaled(m->mKs));
            // Unlike the smooth and flat styles above, Ka is set as ambient here and emission is
            // black.
            c->SetAmbientColor(lit ? kBlack : Scaled(m->mKa));
            c->SetEmissiveColor(kBlack);
            diffuse = lit ? h : Scaled(m->mKd);
            c->SetRenderMode(style == 6 ? Ctx::kRenderWireframe : Ctx::kRenderSketch);
            lineAlphaAgain = style == 6;
            break;
        case 10: {
            c->SetSpecularColor(Scaled(m->mKs));
            c->SetEmissiveColor(lit ? kBlack : Scaled(m->mKa));
            Ctx::ERender mode = Ctx::kRenderGouraud;
            if (lit) {
                diffuse = h;
            } else {
                // A reflection map is preferred to the texture map and brings its own colour with
                // it. The textured mode is chosen only if the map exists and the context accepts
                // it; otherwise the polygon is drawn smooth with its colour.
                const bool reflection = HasMap(m->mReflectionMap);
                diffuse = reflection ? Scaled(m->mReflectionColor) : Scaled(m->mKd);
                const int32_t map = reflection ? m->mReflectionMap : m->mTextureMap;
                if (HasMap(map) &&
                    c->SetTexture(static_cast<unsigned long>(map), Ctx::kTextureManaged, Ctx::kChannelColor))
                    mode = Ctx::kRenderTextureLit;
            }
            c->SetRenderMode(mode);
            lineAlphaAgain = false;
            break;
        }
        // These styles leave early, so the material's transparency below does not apply to them
        // and the opacity stays 1.
        case 11:
        case 12:
        case 13:
            c->SetSpecularColor(kBlack);
            c->SetAmbientColor(kBlack);
            c->SetEmissiveColor(own);
            diffuse = kBlack;
            c->SetRenderMode(Ctx::kRenderGouraud);
            c->SetLightCache(Ctx::kLightCacheNone);
            return;
        default:  // 1, 2, 9
            c->SetSpecularColor(kBlack);
            c->SetAmbientColor(kBlack);
            c->SetEmissiveColor(lit ? kBlack : own);
            diffuse = lit ? h : kBlack;
            c->SetRenderMode(Ctx::kRenderFlat);
            break;
    }
    // Opacity is one minus the transparency with a floor of 0.1: 0.25 gives 0.75, and 0.95 gives
    // 0.1, so a fully transparent material still shows faintly.
    c->SetOpacity(m->mTMax > 0.9f ? 0.1f : 1.0f - m->mTMax);
    if (lineAlphaAgain)
        c->mLineScanner.SetAlpha(128);
}

// ==== small drawing operations ==================================================================

void QEActor3D::qeRealLineTo(float x0, float y0, float z0, float x1, float y1, float z1)
{
    CPB_Context3d* c = gVrelDContext;
    if (c == nullptr)
        return;
    // The scanner takes a point array and two indices into it, so the ends are packed into a local
    // array and named 0 and 1.
    CPB_Point3d ends[2] = {{x0, y0, z0}, {x1, y1, z1}};
    c->mLineScanner.RealLineTo(ends, 0u, 1u);
}

void QEActor3D::DrawCircle(VERTEX* center, float radius, CPB_Point3d color)
{
    CPB_Context3d* c = gVrelDContext;
    if (c == nullptr || center == nullptr)
        return;
    // The circle lies in the x-y plane at the centre's z. The context state set here is not put
    // back: depth test, fog and light cache stay off after the call.
    c->mLineScanner.SetColor(PackedLineColour(color));
    c->SetRenderMode(Ctx::kRenderFlat);
    c->SetOpacity(1.0f);
    c->SetAntiAlias(1);
    c->SetZBufferActive(0);
    c->mLineScanner.SetAlpha(255);
    c->SetFogEnabled(0);
    c->SetLightCache(Ctx::kLightCacheNone);
    c->SetSpecularColor(kBlack);
    c->SetAmbientColor(kBlack);
    // Thirty-two chords of 11.25 degrees. With radius 10 around the origin the first runs from
    // (10, 0) to about (9.81, 1.95); the last ends at the full turn and closes the circle.
    const float step = 2.0f * kMathPiF / 32.0f;
    float x0 = center->x + radius, y0 = center->y;
    for (int i = 1; i <= 32; ++i) {
        const float x1 = center->x + radius * std::cos(step * i);
        const float y1 = center->y + radius * std::sin(step * i);
        qeRealLineTo(x0, y0, center->z, x1, y1, center->z);
        x0 = x1;
        y0 = y1;
    }
}

void QEActor3D::EnableLights()
{
    CPB_Context3d* c = gVrelDContext;
    if (c == nullptr)
        return;
    // Clears the off mark of each light in the context. Which lights were off before DisableLights
    // is not remembered, so the pair leaves them all on.
    for (int i = 0; i < c->mLights.Count(); ++i)
        c->mLights[i].off = 0;
}

void QEActor3D::DisableLights()
{
    CPB_Context3d* c = gVrelDContext;
    if (c == nullptr)
        return;
    for (int i = 0; i < c->mLights.Count(); ++i)
        c->mLights[i].off = 1;
}

CPB_Point3d QEActor3D::GetShadowColor(bool)
{
    // One 256th per channel, the smallest step above pure black in eight bits. The argument has no
    // effect.
    return {0.00390625f, 0.00390625f, 0.00390625f};
}

// Turns normals into colours. The sum runs along row r, which for a pure rotation multiplies by
// the inverse, so a camera's world matrix takes world normals into the camera's space. Each
// component from -1 to 1 is then mapped to 1 to 0: under identity, (0, 0, 1) becomes (0.5, 0.5,
// 0).
void TransformNormals(CPB_Point3d* out, CPB_Point3d* normals, unsigned count, float* m, bool blend, float t)
{
    // Column lengths of the 3x3 part, divided out below to remove scale. A column of length zero
    // contributes nothing instead of dividing by zero.
    float length[3];
    for (int j = 0; j < 3; ++j)
        length[j] = std::sqrt(m[0 * 4 + j] * m[0 * 4 + j] + m[1 * 4 + j] * m[1 * 4 + j] +
                              m[2 * 4 + j] * m[2 * 4 + j]);
    for (unsigned i = 0; i < count; ++i) {
        const float n[3] = {normals[i].x, normals[i].y, normals[i].z};
        float v[3];
        for (int r = 0; r < 3; ++r) {
            float sum = 0.0f;
            for (int j = 0; j < 3; ++j)
                sum += length[j] != 0.0f ? m[r * 4 + j] * n[j] / (2.0f * length[j]) : 0.0f;
            v[r] = 1.0f - (sum + 0.5f);
        }
        // Blending reads the old contents of out, so the array must already be filled; t is the
        // share of the new colour.
        if (blend) {
            out[i] = {t * v[0] + (1 - t) * out[i].x, t * v[1] + (1 - t) * out[i].y,
                      t * v[2] + (1 - t) * out[i].z};
        } else {
            out[i] = {v[0], v[1], v[2]};
        }
    }
}

void QEActor3D::DrawVertsGroup(BVertGroupProperty* group)
{
    CPB_Context3d* c = gVrelDContext;
    if (c == nullptr || group == nullptr || mEdgeList == nullptr || mScene == nullptr)
        return;
    // Only a group that this actor holds is drawn, since its vertex numbers are meaningful for
    // this actor's edge list alone.
    bool ours = false;
    for (BVertGroupProperty* g : mVertGroups)
        ours = ours || g == group;
    if (!ours)
        return;
    c->SetLightCache(Ctx::kLightCacheNone);
    c->SetSpecularColor(kBlack);
    c->SetAmbientColor(kBlack);
    BArray<long> members;
    group->GetVertsArray(members);
    mVertsGroupIndices.clear();
    // A group may name vertices that the current edge list does not have; those are dropped here,
    // because the indices go straight into the vertex array.
    for (int32_t i = 0; i < members.Count(); ++i)
        if (members[i] >= 0 && members[i] < mEdgeList->numVerts)
            mVertsGroupIndices.push_back(static_cast<unsigned>(members[i]));
    c->SetVerticesArray(reinterpret_cast<CPB_Point3d*>(mEdgeList->workVerts), 3, mEdgeList->numVerts);
    const float s = PreviewScaleSign();
    c->TransformVertices(&mScene->mScreenMatrix[0][0], CPB_Point3d{s, s, -1.0f}, kBlack, 1);
    // Clipping in z is switched off for the points and then put back to whatever the caller had.
    const unsigned char clipped = c->ZClipped();
    c->SetZClipped(0);
    CPB_Point3d red = {1.0f, 0.0f, 0.0f};
    c->RenderPointCloud(mVertsGroupIndices.data(), static_cast<unsigned>(mVertsGroupIndices.size()), &red);
    c->SetZClipped(clipped);
}

float QEActor3D::PreviewScaleSign() const
{
    // A focal length of 0 means no perspective, which is also the answer without a scene or
    // camera. DrawIntoContext applies the same rule to its own scale sign.
    float focal = 0.0f;
    if (mScene != nullptr && mScene->mCurrentCamera != nullptr)
        mScene->mCurrentCamera->GetFocalLength(&focal);
    return focal != 0.0f ? -1.0f : 1.0f;
}

// ==== the display list ==========================================================================

void QEActor3D::ProcessDList(GEOM* mesh, EDGELIST* list, bool allowCustom)
{
    // The checks here are the ones the drawing methods below build on: they use mesh, list, mScene
    // and its camera without testing them again.
    if (mesh == nullptr || list == nullptr)
        return;
    // A depth render collects shadow casters, so other actors are left out.
    if (gDoingDepthRender && (mFlags & kActorCastsShadow) == 0)
        return;
    if (mScene == nullptr || mScene->mCurrentCamera == nullptr || !WantsDisplayListCreation(this))
        return;
    BindDisplayMaterials();
    // Body parts in setup mode are drawn without the depth buffer, whatever the actor's own
    // setting.
    const bool zBuffer =
        mUseZBuffer != 0 && !((mScene->mFlags & kSceneSetupMode) != 0 && mTypeId == kBodyPartID);
    CPB_Context3d* c = gVrelDContext;
    // HighlightLines only prepares colour and opacity; the lines themselves come from SecondRoad.
    // This test has to precede the next one, or highlighting would end up in the filled drawing.
    if (c != nullptr && gHiliteActor != 0) {
        HighlightLines();
        SecondRoad(mesh, list, allowCustom);
        return;
    }
    if (c != nullptr && gCustomRendered == 0) {
        DrawIntoContext(mesh, list, zBuffer);
        return;
    }
    SecondRoad(mesh, list, allowCustom);
}

void QEActor3D::HighlightLines()
{
    CPB_Context3d* c = gVrelDContext;
    if (c == nullptr || !IsSelected() || gCustomRendered != 0 || gDoingDepthRender ||
        DisplayStyle(true) == 11 || (mScene->mFlags & kSceneWhiteEmission) != 0)
        return;
    // The offset follows the depth of the actor's screen centre, scaled by 32768: a z of 0.5 gives
    // 16384.
    c->mLineZOffset = static_cast<int32_t>(mScreenCenter.z * 32768.0f);
    // Red by default, green (0x00FF00) during group editing, light grey when the proxy flag is
    // set, which wins over group editing.
    uint32_t colour = 16711680;  // red
    if ((mFlags & kQEActor3DDrawProxyShown) != 0)
        colour = 0xE6E6E6;
    else if (mScene->mGroupEditing)
        colour = 65280;
    c->mLineScanner.SetColor(colour);
    c->SetOpacity(0.5f);
}

namespace {

// The context's state for one display list: its arrays, line bias, near plane and hints.
void SetListContextState(CPB_Context3d* c, EDGELIST* list, bool perspective, const QECamera* camera)
{
    const int32_t n = list->numVerts;
    c->SetLightCache(Ctx::kLightCacheStrict);
    // The context is given the list's own arrays, three floats per entry, so the list must stay
    // alive while it is drawn.
    c->SetVerticesArray(reinterpret_cast<CPB_Point3d*>(list->drawVerts), 3, n);
    c->SetNormalsArray(reinterpret_cast<CPB_Point3d*>(list->vertNormals), 3, n);
    c->SetTextureIndices(nullptr);
    c->mLineScanner.SetAlpha(128);
    if (perspective) {
        c->SetLineBias(1.0f);
        c->SetRenderHint(14, 12);
        // The camera's near distance is used but never below 0.0025: 0.001 becomes 0.0025.
        const float hither = camera->mHither;
        c->SetNearPlane(hither > 0.0025f ? hither : 0.0025f);
    } else {
        c->SetLineBias(0.0f);
        c->SetRenderHint(14, 12);
        c->SetNearPlane(1.1f);
    }
    c->SetTextureFiltering(1);
    c->SetRenderHint(4, 1);
    // Adds the screen-door flag to the flags already set instead of replacing them.
    c->SetDrawFlags(static_cast<Ctx::EDrawFlags>(c->GetDrawFlags() | Ctx::kDrawScreenDoor));
}

// Fog from the scene's depth range, in the background's colour.
void SetDepthCueFog(CPB_Context3d* c, const CPB_Point3d& background, bool perspective, float focal)
{
    c->SetFogEnabled(1);
    c->SetFogColor(background);
    // The fog range is a quarter longer than the scene is deep, so the farthest point is not lost
    // entirely. With gZMax = -2 and gZMin = -6, r is 5 and the fog runs from 2 to 7 without
    // perspective; the far end at depth 6 is four fifths of the way in.
    const float r = (gZMax - gZMin) * 1.25f;
    if (perspective)
        c->SetFogRange((-gZMax - 0.075f) / focal, (r - gZMax - 0.075f) / focal);
    else
        c->SetFogRange(-gZMax, r - gZMax);
}

// The colours and render mode of the first pass, by display style; own is the actor's colour.
void SetBaseMaterialState(CPB_Context3d* c, const MEMaterial* material, int32_t style, bool white,
                          const CPB_Point3d& own, const CPB_Point3d& background)
{
    // A null ambient leaves the context's ambient colour as it was; the smooth, flat and textured
    // styles use that and put Ka into emission.
    auto colours = [&](CPB_Point3d specular, const CPB_Point3d* ambient, CPB_Point3d emission,
                       Ctx::ERender mode) {
        c->SetSpecularColor(specular);
        if (ambient != nullptr)
            c->SetAmbientColor(*ambient);
        c->SetEmissiveColor(emission);
        c->SetRenderMode(mode);
    };
    if (material != nullptr)
        c->SetSpecularParams(10.0f * material->mNsExponent, 2.0f);
    // Without a material the specular and ambient colours are black; the actor's own colour still
    // works for the styles that use it.
    const CPB_Point3d ks = material != nullptr ? Scaled(material->mKs) : kBlack;
    const CPB_Point3d ka = material != nullptr ? Scaled(material->mKa) : kBlack;
    // White emission is tested before the style and replaces it, as in SetContextMaterial.
    if (white) {
        colours(kBlack, &kBlack, kWhite, Ctx::kRenderGouraud);
        c->SetLightCache(Ctx::kLightCacheNone);
    } else {
        switch (style) {
            case 5:
            case 14:
                colours(ks, nullptr, ka, Ctx::kRenderGouraud);
                break;
            case 6:
                colours(ks, &ka, kBlack, Ctx::kRenderWireframe);
                break;
            case 7:
            case 16:
                colours(ks, &ka, kBlack, Ctx::kRenderSketch);
                break;
            case 8:
            case 15:
                colours(ks, nullptr, ka, Ctx::kRenderFlat);
                break;
            case 3:
                colours(kBlack, &kBlack, own, gDepthCue != 0 ? Ctx::kRenderGouraud : Ctx::kRenderFlat);
                break;
            case 4:
                colours(kBlack, &kBlack, background, Ctx::kRenderFlat);
                break;
            case 10: {
                // Textured mode needs both a map and a successful SetTexture; when either is
                // missing the style falls back to smooth shading.
                const bool textured = material != nullptr && HasMap(material->mTextureMap) &&
                                      c->SetTexture(static_cast<unsigned long>(material->mTextureMap),
                                                    Ctx::kTextureManaged, Ctx::kChannelColor);
                colours(ks, nullptr, ka, textured ? Ctx::kRenderTextureLit : Ctx::kRenderGouraud);
                break;
            }
            case 11:
            case 13:
                colours(kBlack, &kBlack, own, Ctx::kRenderGouraud);
                c->SetLightCache(Ctx::kLightCacheNone);
                break;
            default:
                colours(kBlack, &kBlack, own, Ctx::kRenderFlat);
                break;
        }
    }
}

// The camera's view and screen transforms for one list; s is the preview's scale sign.
void SetListTransforms(CPB_Context3d* c, QEScene* scene, bool perspective, float s)
{
    float focal = 0.0f;
    scene->mCurrentCamera->GetFocalLength(&focal);
    float identity[4][4];
    MAT_Identity(identity);
    // The identity keeps the lights where they are, independent of the camera's view.
    c->TransformLights(&identity[0][0]);
    float inverseCamera[4][4];
    MAT_Copy(const_cast<float(*)[4]>(scene->mCurrentCamera->InvCamWorldMat()), inverseCamera);
    c->TransformView(&inverseCamera[0][0], focal != 0.0f ? 1 : 0);
    float full[4][4];
    MAT_Copy(scene->mScreenMatrix, full);
    // Without perspective the z translation, in the fourth row, is replaced by a fixed -10. The
    // change is made on a copy, so the scene's screen matrix is untouched.
    if (!perspective)
        full[3][2] = -10.0f;
    // kBlack serves here as a plain zero vector.
    c->TransformVertices(&full[0][0], CPB_Point3d{s, s, -1.0f}, kBlack, 1);
}

// The per-vertex colours of the list; left empty when the style draws with none.
void FillPreviewColours(std::vector<CPB_Point3d>& colours, EDGELIST* list, int32_t style, bool white,
                        const VERTEX* screenSpace, const QECamera* camera)
{
    const int32_t n = list->numVerts;
    colours.clear();
    // The order of the tests matters: the normal display of style 11 comes before the screen
    // positions of white emission. An empty result tells the caller to set no colour array.
    if (style == 11 && list->vertNormals != nullptr) {
        colours.assign(static_cast<size_t>(n), kBlack);
        float frame[4][4];
        MAT_Copy(const_cast<float(*)[4]>(camera->CamWorldMat()), frame);
        TransformNormals(colours.data(), reinterpret_cast<CPB_Point3d*>(list->vertNormals),
                         static_cast<unsigned>(n), &frame[0][0], false, 0.0f);
    } else if (white && screenSpace != nullptr) {
        colours.assign(static_cast<size_t>(n), kBlack);
        for (int32_t i = 0; i < n; ++i)
            colours[i] = ScreenPositionColour(screenSpace[i]);
    } else if (style == 13) {
        // Black is just a filler here; DrawFilledPolygons writes the texture coordinates over it.
        colours.assign(static_cast<size_t>(n), kBlack);
    }
}

}  // namespace

// The order is fixed: list state, ground shadow, base material, transforms, arrays, polygons,
// edges. The shadow changes transforms, colours and depth state, so what the actor itself needs is
// set after it.
void QEActor3D::DrawIntoContext(GEOM* mesh, EDGELIST* list, bool zBuffer)
{
    CPB_Context3d* c = gVrelDContext;
    QEScene* scene = mScene;
    float focal = 0.0f;
    scene->mCurrentCamera->GetFocalLength(&focal);
    const bool perspective = focal != 0.0f;
    const float s = perspective ? -1.0f : 1.0f;
    // Outside pass 1 this normally gives style 3, so that actors shown as wires are filled for
    // picking too.
    const int32_t style = DisplayStyle(false);
    const bool white = (scene->mFlags & kSceneWhiteEmission) != 0;
    // The origin and end-point markers get their edges in any style, even one that draws none.
    const bool markerList = list == mOriginEdgeList || list == mEndPointEdgeList;
    MEMaterial* material = GetMaterialPtr();
    const int32_t n = list->numVerts;
    const CPB_Point3d background = BackgroundColour(scene);

    // Context state.
    SetListContextState(c, list, perspective, scene->mCurrentCamera);

    // Style 2 is never filled, not even under white emission. Styles 1 and 9 are filled under
    // white emission only.
    const bool filled = style != 2 && ((style >= 3 && style <= 8) || (style >= 10 && style <= 16) || white);
    bool edges =
        markerList ||
        (!white && (style == 1 || style == 2 || style == 4 || style == 7 || style == 14 || style == 15));
    const int32_t pass = scene->mDrawPass;
    if (pass == 1) {
        c->SetBackFaceCulling(1);
    } else {
        c->SetRenderMode(Ctx::kRenderPick);
        // In a wireframe scene the passes other than 2 draw without culling or depth test, so
        // polygons facing away or lying behind others are drawn as well.
        const bool off = scene->mDisplayStyle == 1 && pass != 2;
        c->SetBackFaceCulling(off ? 0 : 1);
        c->SetZBufferActive(off ? 0 : 1);
    }
    if (gDepthCue != 0 && pass == 1 && mIncludeInDepthCue)
        SetDepthCueFog(c, background, perspective, focal);
    else
        c->SetFogEnabled(0);
    // Drops polygon normals left by an earlier list; DrawFilledPolygons sets them again for the
    // flat styles.
    c->SetPolyNormals(nullptr);

    // Shadows need perspective and an actor that casts them. The ground itself, curve props and
    // pass 3 are left out.
    if (perspective && !actorInternalNameMatch(this, const_cast<char*>("GROUND")) && gGroundShadows != 0 &&
        (mFlags & kActorCastsShadow) != 0 && !IsCurveProp(this) && pass != 3) {
        if (style == 7)
            SketchStyleFromKeys();
        DrawGroundShadow(mesh, list, filled, zBuffer, pass);
    }
    // DrawGroundShadow has changed the depth test and antialiasing, so both are set for the actor
    // here. White emission is drawn without antialiasing.
    c->SetZBufferActive(zBuffer ? 1 : 0);
    c->SetAntiAlias(white ? 0 : 1);

    // Base material state.
    if (pass == 1)
        SetBaseMaterialState(c, material, style, white, ActorColour(mColor), background);

    // Transforms: the lights untouched, the view from the camera, the vertices through the view.
    SetListTransforms(c, scene, perspective, s);

    // Per-vertex colours: normals seen from the camera, screen positions under white emission, or
    // (style 13) texture coordinates filled polygon by polygon.
    FillPreviewColours(mPreviewColours, list, style, white, mScreenSpaceBuffer, scene->mCurrentCamera);
    // The context gets the address of the member array, which must not be resized until the array
    // is detached below.
    if (!mPreviewColours.empty())
        c->SetColorsArray(mPreviewColours.data(), 3, static_cast<unsigned>(n));

    // Texture coordinates of the mesh's texture vertices per corner when it has any.
    const bool textured = mesh->tex != nullptr && mesh->tex->numbTVerts > 0;
    // In map mode the normals take the place of texture coordinates, hence the stride of 3 instead
    // of 2.
    if (gMapMode != 0) {
        c->SetTextureCoordsArray(reinterpret_cast<CPB_Point2d*>(list->vertNormals), 3, n);
    } else if (textured) {
        c->SetTextureCoordsArray(reinterpret_cast<CPB_Point2d*>(mesh->tex->tverts), 2,
                                 static_cast<unsigned>(mesh->tex->numbTVerts));
    }
    // The negative scale flips v.
    c->SetTextureScale(1.0f, -1.0f);
    c->TransformUV();

    // A mesh without texture vertices cannot be drawn textured, so style 10 becomes smooth
    // shading.
    if (filled)
        DrawFilledPolygons(mesh, list, style == 10 && !textured ? 5 : style, pass, textured);
    if (edges && !(gHiliteActor != 0))
        DrawContextEdges(mesh, list, style, markerList);
    // The colour array is detached before it is cleared. Emptying the environment coordinates
    // makes the next list compute its own, as they are filled only when empty.
    c->SetColorsArray(nullptr, 3, 0);
    mPreviewColours.clear();
    mPreviewEnvCoords.clear();
}

void QEActor3D::DrawGroundShadow(GEOM* mesh, EDGELIST* list, bool filled, bool zBuffer, int32_t pass)
{
    CPB_Context3d* c = gVrelDContext;
    float flatten[4][4], scale[4][4];
    // The view's y scale and the vertices' y scale below are reciprocal: 100000 x 0.00001 = 1. The
    // vertices end up almost flat, a height of 50 becoming 0.0005.
    MAT_Scale(1.0f, 100000.0f, 1.0f, flatten);
    c->TransformView(&flatten[0][0], 1);
    MAT_Scale(1.0f, 0.00001f, 1.0f, scale);
    float moved[4][4], m[4][4];
    // The shift is added after the flattening; put before it, it would be shrunk by the same
    // factor and vanish.
    MAT_ConcatTranPost(scale, 0.0f, moveShadowDown, 0.0f, moved);
    MAT_Concat4x4(moved, mScene->mScreenMatrix, m);
    c->TransformVertices(&m[0][0], CPB_Point3d{1, 1, 1}, kBlack, 1);
    c->SetOpacity(1.0f);
    c->mLineScanner.SetAlpha(128);
    CPB_Point3d shadow = GetShadowColor(true);
    c->SetZBufferActive(zBuffer ? 1 : 0);
    // Styles without filled faces cast a shadow of lines. Lights are off meanwhile so that the
    // edges keep the plain shadow colour.
    if (!filled) {
        DisableLights();
        if (list->rendererEdges != nullptr) {
            list->rendererEdges->mColor = {std::min(shadow.x, 255.0f / 256), std::min(shadow.y, 255.0f / 256),
                                           std::min(shadow.z, 255.0f / 256)};
            for (int e = 0; e < list->rendererEdges->NumEdges(); ++e) {
                const CPB_EdgeList::SEdge& edge = list->rendererEdges->Edges()[e];
                list->rendererEdges->DrawEdge(edge.v0, edge.v1);
            }
        }
        EnableLights();
        return;
    }
    c->SetAntiAlias(0);
    if (pass == 1) {
        c->SetSpecularColor(kBlack);
        c->SetAmbientColor(kBlack);
        // With depth cueing on, the shadow colour is given as emission in Gouraud mode; without it
        // emission stays black and the faces are drawn flat.
        c->SetEmissiveColor(gDepthCue != 0 ? shadow : kBlack);
        c->SetRenderMode(gDepthCue != 0 ? Ctx::kRenderGouraud : Ctx::kRenderFlat);
    } else {
        c->SetRenderMode(Ctx::kRenderPick);
    }
    std::vector<unsigned> indices;
    for (int32_t p = 0; p < mesh->numbElems; ++p) {
        ELEMENT* e = mesh->Elem(p);
        // A line needs two corners and a face three; points cast no shadow.
        if (e->type == kElemPoints || e->numCorners < (e->type == kElemLine ? 2 : 3))
            continue;
        // Pass 2 gives the whole shadow one fixed ID, while pass 3 tells the polygons apart by
        // index.
        if (pass == 2)
            c->SetPickID(0x123456);
        else if (pass == 3)
            c->SetPickID(static_cast<unsigned long long>(p));
        indices.assign(mesh->sets + e->firstCorner, mesh->sets + e->firstCorner + e->numCorners);
        if (e->type == kElemLine) {
            c->RenderLineStrip(indices.data(), static_cast<unsigned>(indices.size()), &shadow);
        } else if (indices.size() == 3) {
            c->RenderPolygon(indices.data(), 3, &shadow);
        } else {
            // Larger polygons are cut into a fan from the first corner: corners 0 1 2 3 give 0 1 2
            // and 0 2 3.
            for (size_t i = 2; i < indices.size(); ++i) {
                const unsigned tri[3] = {indices[0], indices[i - 1], indices[i]};
                c->RenderPolygon(tri, 3, &shadow);
            }
        }
    }
}

void QEActor3D::DrawFilledPolygons(GEOM* mesh, EDGELIST* list, int32_t style, int32_t pass, bool textured)
{
    CPB_Context3d* c = gVrelDContext;
    QEScene* scene = mScene;
    SetContextMaterial(nullptr, mColor, nullptr, style, scene, nullptr, this, -1);
    // The loop looks up a material for each polygon, so a mesh without any gets a default one
    // first.
    if (mesh->NumMaterials() == 0)
        GEOM_MakeDefaultMaterial(mesh);
    // Highlights and pick IDs differ between polygons of one material, so the state is then
    // renewed for each polygon and not just when the material changes.
    const bool perPolygon = scene->mGroupEditing || CollisionShown(scene, this) || pass != 1;
    const bool flat = style == 8 || style == 15 || style == 4 || (style == 3 && gDepthCue == 0);
    // Where it is false the render calls get no colour: pick passes have none, and styles 11 and
    // 13 and white emission use the per-vertex colours.
    const bool passColour =
        pass == 1 && style != 11 && style != 13 && (scene->mFlags & kSceneWhiteEmission) == 0;
    c->SetPolyNormals(flat ? reinterpret_cast<CPB_Point3d*>(list->polyNormals) : nullptr);
    std::vector<unsigned> indices;
    std::vector<unsigned> tindices;
    auto corners = [&](ELEMENT* e) {
        indices.assign(mesh->sets + e->firstCorner, mesh->sets + e->firstCorner + e->numCorners);
    };
    if (style == 6 && !IsCurveProp(this)) {
        // Lit wireframe hides what lies behind: every face filled flat first.
        const CPB_Point3d background = BackgroundColour(scene);
        c->SetSpecularColor(kBlack);
        c->SetAmbientColor(kBlack);
        c->SetEmissiveColor(kBlack);
        c->SetRenderMode(Ctx::kRenderFlat);
        for (int32_t p = 0; p < mesh->numbElems; ++p) {
            ELEMENT* e = mesh->Elem(p);
            if (e->type == kElemLine || e->type == kElemPoints || e->numCorners < 3)
                continue;
            CPB_Point3d fill = background;
            bool selected = false;
            // The result is not needed: without a highlight, fill still holds the background
            // colour.
            PolygonHighlight(scene, e, this, p, &fill, &selected);
            corners(e);
            c->RenderPolygon(indices.data(), static_cast<unsigned>(indices.size()), &fill);
        }
    }
    const int32_t n = list->numVerts;
    MEMaterial* previous = nullptr;
    // Needed because the first polygon may have no material; comparing null with the null in
    // previous would then skip the setup.
    bool first = true;
    // Lives outside the loop because SetContextMaterial fills it when the state is renewed and the
    // following polygons of the same material reuse it.
    CPB_Point3d colour = kBlack;
    bool reflecting = false;
    for (int32_t p = 0; p < mesh->numbElems; ++p) {
        ELEMENT* e = mesh->Elem(p);
        BGeomMaterial* slot = mesh->Material(e->material);
        MEMaterial* m = slot != nullptr ? slot->mtl : nullptr;
        // Writes (u, v, 0) as the colour of each corner just before its polygon is drawn. It
        // cannot be done once for the whole mesh, as polygons sharing a vertex may give it
        // different texture coordinates.
        if (style == 13 && textured && !mPreviewColours.empty() && mesh->tex->telems != nullptr &&
            p < mesh->tex->numbTElems) {
            const T_ELEMENT& t = mesh->tex->telems[p];
            for (int32_t k = 0; k < t.numCorners && k < e->numCorners; ++k) {
                const int32_t v = mesh->sets[e->firstCorner + k];
                const int32_t tv = mesh->tex->tsets[t.firstCorner + k];
                // Corners are paired by position in the two polygons; a vertex or texture index
                // out of range leaves that colour as it was.
                if (v >= 0 && v < n && tv >= 0 && tv < mesh->tex->numbTVerts)
                    mPreviewColours[v] = {mesh->tex->tverts[tv].u, mesh->tex->tverts[tv].v, 0.0f};
            }
        }
        if (first || m != previous || perPolygon) {
            first = false;
            previous = m;
            if (pass == 1) {
                // The choice is made per material: in a textured mesh, a material without a
                // texture map is drawn as style 5.
                const int32_t use = style == 10 && (m == nullptr || !HasMap(m->mTextureMap)) ? 5 : style;
                SetContextMaterial(m, mColor, &colour, use, scene, e, this, p);
                reflecting =
                    use == 10 && m != nullptr && HasMap(m->mReflectionMap) && list->vertNormals != nullptr;
                // The coordinates depend on the eye and the vertices, not on the material, so they
                // are computed once per list for the first reflecting material and shared by the
                // others.
                if (reflecting && mPreviewEnvCoords.empty()) {
                    VERTEX eye = {0, 0, 0};
                    scene->mCurrentCamera->GetCamWorldPos(&eye);
                    mPreviewEnvCoords.resize(static_cast<size_t>(n));
                    for (int32_t v = 0; v < n; ++v)
                        mPreviewEnvCoords[v] =
                            ReflectionCoords(eye, list->drawVerts[v], list->vertNormals[v]);
                }
                if (reflecting)
                    c->SetTextureCoordsArray(mPreviewEnvCoords.data(), 2, static_cast<unsigned>(n));
            } else {
                const bool off = scene->mDisplayStyle == 1 && pass != 2;
                c->SetBackFaceCulling(off ? 0 : 1);
                c->SetZBufferActive(off ? 0 : 1);
                c->SetRenderMode(Ctx::kRenderPick);
                if (pass == 2) {
                    // Asked with true, because without it a pass other than 1 normally reports
                    // style 3. Styles 1 to 4 show no material and share one fixed ID; the others
                    // use the material's address as the ID.
                    const int32_t picked = DisplayStyle(true);
                    c->SetPickID(picked >= 1 && picked <= 4
                                     ? 0x654321ULL
                                     : static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m)));
                } else {
                    // The polygon's index is its ID. This works because perPolygon is true outside
                    // pass 1, so each polygon gets here.
                    c->SetPickID(static_cast<unsigned long long>(p));
                }
            }
        }
        CPB_Point3d* polygonColour = passColour ? &colour : nullptr;
        corners(e);
        if (e->type == kElemLine) {
            // Lines are drawn without texture: the mode is switched to flat for this strip and
            // back again for the polygons that follow.
            const bool texturedMode = c->GetRenderMode() == Ctx::kRenderTextureLit;
            if (texturedMode)
                c->SetRenderMode(Ctx::kRenderFlat);
            c->RenderLineStrip(indices.data(), static_cast<unsigned>(indices.size()), polygonColour);
            if (texturedMode)
                c->SetRenderMode(Ctx::kRenderTextureLit);
            continue;
        }
        if (e->type == kElemPoints) {
            // Loose points are shown for a selected actor only.
            if (IsSelected())
                c->RenderPointCloud(indices.data(), static_cast<unsigned>(indices.size()), polygonColour);
            continue;
        }
        if (indices.size() < 3)
            continue;
        // The mesh's own texture indices are not used while reflecting, since the environment
        // coordinates are numbered by vertex.
        const T_ELEMENT* t =
            textured && !reflecting && mesh->tex->telems != nullptr && p < mesh->tex->numbTElems
                ? &mesh->tex->telems[p]
                : nullptr;
        tindices.clear();
        if (t != nullptr)
            for (int32_t k = 0; k < t->numCorners && k < static_cast<int32_t>(indices.size()); ++k)
                tindices.push_back(static_cast<unsigned>(mesh->tex->tsets[t->firstCorner + k]));
        if (reflecting)
            tindices = indices;  // environment coordinates are per vertex
        // Texture is used only if each corner has a coordinate; a polygon with four corners and
        // three texture corners is drawn without indices.
        const bool haveTex = tindices.size() == indices.size();
        // Styles 4 and 6 get the polygon whole; in wireframe mode a fan would add its inner
        // diagonals as lines.
        if (indices.size() == 3 || style == 4 || style == 6) {
            c->SetTextureIndices(haveTex ? tindices.data() : nullptr);
            c->RenderPolygon(indices.data(), static_cast<unsigned>(indices.size()), polygonColour);
        } else {
            for (size_t i = 2; i < indices.size(); ++i) {
                const unsigned tri[3] = {indices[0], indices[i - 1], indices[i]};
                const unsigned ttri[3] = {haveTex ? tindices[0] : 0, haveTex ? tindices[i - 1] : 0,
                                          haveTex ? tindices[i] : 0};
                // The indices are a local triple, so they are set again before each triangle.
                c->SetTextureIndices(haveTex ? ttri : nullptr);
                c->RenderPolygon(tri, 3, polygonColour);
            }
        }
    }
    // The context must not keep a pointer to the local index arrays, which end with this method.
    c->SetTextureIndices(nullptr);
}

void QEActor3D::DrawContextEdges(GEOM* mesh, EDGELIST* list, int32_t style, bool markerList)
{
    CPB_Context3d* c = gVrelDContext;
    CPB_EdgeList* edges = list->rendererEdges;
    if (edges == nullptr)
        return;
    QEScene* scene = mScene;
    const bool highlightPolys = scene->mGroupEditing || CollisionShown(scene, this);
    auto clamp = [](CPB_Point3d p) {
        const float top = 255.0f / 256.0f;
        return CPB_Point3d{std::min(p.x, top), std::min(p.y, top), std::min(p.z, top)};
    };
    // Unless changed below, edges take the emission colour that the context holds at this point,
    // so this read has to come before anything that alters it.
    CPB_Point3d colour = highlightPolys ? kBlack : c->GetEmissiveColor();
    // The faces of style 4 were painted in the background colour, so the edges carry the actor's
    // own colour.
    if (style == 4) {
        colour = ActorColour(mColor);
        if (gDepthCue != 0) {
            c->ClearLightCache();
            c->SetEmissiveColor(colour);
        }
    } else if (style == 7) {
        colour = {0.1f, 0.1f, 0.1f};
        edges->mStyle = gSketchStyle;
        edges->mScaleX = edges->mScaleY = 2.0f;
    }
    // The markers override any style: green for the origin, red for the end point.
    if (list == mOriginEdgeList)
        colour = {0.0f, 0.9f, 0.0f};
    else if (list == mEndPointEdgeList)
        colour = {0.9f, 0.0f, 0.0f};
    edges->mContext = c;
    // Lights are off while the edges are drawn, so that they keep the given colour; EnableLights
    // after the loop ends this.
    DisableLights();
    for (int i = 0; i < edges->NumEdges(); ++i) {
        const CPB_EdgeList::SEdge& edge = edges->Edges()[i];
        if (style == 7 && edge.marks > 1)
            continue;
        // Outline styles need to know which polygons face away, so the list's backFacing marks
        // must be current.
        if ((style == 2 || style == 7) && !IsOutlineEdge(&edge, list->backFacing))
            continue;
        CPB_Point3d use = colour;
        // An edge is red if a polygon on either side is selected, else grey. An open edge has a
        // negative polygon number on its missing side, which is skipped.
        if (highlightPolys && !markerList) {
            CPB_Point3d h = kBlack;
            bool selected = false;
            bool any = false;
            for (int32_t poly : {edge.poly0, edge.poly1}) {
                if (poly < 0 || poly >= mesh->numbElems)
                    continue;
                PolygonHighlight(scene, mesh->Elem(poly), this, poly, &h, &selected);
                any = any || selected;
            }
            use = any ? CPB_Point3d{0.996f, 0.1f, 0.1f} : kHighlightGrey;
        }
        edges->mColor = clamp(use);
        edges->DrawEdge(edge.v0, edge.v1);
    }
    EnableLights();
    // Puts the depth test back to the actor's own setting after a wire or outline drawing.
    if (style == 1 || style == 2)
        c->SetZBufferActive(mUseZBuffer ? 1 : 0);
}

void QEActor3D::SecondRoad(GEOM* mesh, EDGELIST* list, bool allowCustom)
{
    QEScene* scene = mScene;
    if (scene->mSuppressDrawing[0] || scene->mSuppressDrawing[1])
        return;
    const bool withEdges = list->edges != nullptr && list->numEdges > 0;
    // mesh->verts is pointed at the view-space vertices for a while. Both returns from here on put
    // own back; a new one must do the same, or the mesh would keep the list's array.
    VERTEX* own = mesh->verts;
    if (withEdges)
        mesh->verts = list->drawVerts;
    const int32_t style = DisplayStyle(true);
    if (allowCustom && gHiliteActor == 0 && style != 2) {
        FreeRendererNormals();
        GetMaterialPtr();
        // The view-space points, grown by the crease duplicates, are what the creased copy shares.
        UpdateArraysForK4Renderer(&list->drawVerts);
        // UpdateArraysForK4Renderer gets the address of the pointer and may replace the array, so
        // the mesh has to be pointed at it again.
        if (withEdges)
            mesh->verts = list->drawVerts;
        MakeTmpCreasedGeom();
        mesh->verts = own;
        return;
    }
    // Either call prepares the kEdgeDraw flags that the loop reads: an edge with the flag already
    // set is skipped.
    if (gHiliteActor != 0 || style == 2)
        MarkEdgeListEdgesOnly(mesh, list);
    else
        MarkEdgeListNotDone(mesh, list);

    float focal = 0.0f;
    scene->mCurrentCamera->GetFocalLength(&focal);
    const bool perspective = focal != 0.0f;
    CPB_Context3d* c = gVrelDContext;
    const CPB_Point3d own3 = ActorColour(mColor);
    const CPB_Point3d background = BackgroundColour(scene);
    const bool marker = list == mOriginEdgeList || list == mEndPointEdgeList;
    unsigned char savedZ = 0;
    if (c != nullptr && marker) {
        // Markers are drawn over everything, so the depth test is off for them and put back after
        // the loop.
        savedZ = c->GetZBufferActive();
        c->SetZBufferActive(0);
    }
    for (int32_t i = 0; i < list->numEdges; ++i) {
        EDGE& e = list->edges[i];
        if ((e.flags & kEdgeDraw) != 0)
            continue;
        // The twin is the same edge seen from the neighbouring polygon; marking both draws the
        // line once.
        e.flags |= kEdgeDraw;
        if (e.twin != nullptr)
            e.twin->flags |= kEdgeDraw;
        if (e.startVert < 0 || e.endVert < 0 || e.startVert >= list->numVerts || e.endVert >= list->numVerts)
            continue;
        const float w0 = list->drawW[e.startVert], w1 = list->drawW[e.endVert];
        VERTEX a = list->drawVerts[e.startVert], b = list->drawVerts[e.endVert];
        if (perspective) {
            // Points in front of the camera have negative w here. An edge with one end at or
            // behind the eye is left out as a whole, not clipped, since dividing by such a w would
            // give a wrong or endless point.
            if (!(w0 < -0.00001f && w1 < -0.00001f))
                continue;
            // The division is made on local copies, so the list keeps its undivided vertices.
            WDivide(&a, w0, &a);
            WDivide(&b, w1, &b);
        } else if (w0 != 1.0f || w1 != 1.0f) {
            continue;
        }
        uint32_t word;
        if (list == mOriginEdgeList) {
            word = 0x00E600;
        } else if (list == mEndPointEdgeList) {
            word = 0xE60000;
        } else {
            // The larger z of the two ends decides the depth cue, so the whole line gets the tone
            // of its nearer end.
            const CPB_Point3d colour =
                gDepthCue != 0 ? DepthCuedColour(own3, background, a.z > b.z ? a.z : b.z) : own3;
            word = PackedLineColour(colour);
        }
        // Recorded before the tests below, so it holds the colour even when there is no context or
        // the control key suppresses the line.
        mLastLineColour = word;
        if (c == nullptr || (QEScene::msControlKeyDown != nullptr && QEScene::msControlKeyDown()))
            continue;
        c->mLineScanner.SetColor(word);
        // Coordinates are cut to whole numbers towards zero: 10.7 becomes 10 and -10.7 becomes
        // -10.
        qeRealLineTo(std::trunc(a.x), std::trunc(a.y), std::trunc(a.z), std::trunc(b.x), std::trunc(b.y),
                     std::trunc(b.z));
    }
    if (c != nullptr && marker)
        c->SetZBufferActive(savedZ);
    if (c != nullptr && (style == 1 || style == 2 || gHiliteActor != 0))
        c->mLineMode = 0;
    mesh->verts = own;
}

CPB_Point3d DepthCuedColour(CPB_Point3d actor, CPB_Point3d background, float z)
{
    float range = gZMax - gZMin;
    // A scene with practically no depth gets a range of 1, which avoids dividing by zero.
    if (range < 0.000001f)
        range = 1.0f;
    // With gZMax = 0 and gZMin = -10, z = -5 gives t = 0.5, halfway to the background. z = -20
    // gives t = 2; beyond 1 a tenth of the actor's colour is kept so it does not vanish. In front
    // of gZMax the colour is unchanged.
    float t = (gZMax - z) / range;
    if (t < 0.0f)
        return actor;
    auto mix = [&](float a, float bg) {
        if (t > 1.0f)
            return bg + (a - bg) / 10.0f;
        return a + (bg - a) * t;
    };
    return {mix(actor.x, background.x), mix(actor.y, background.y), mix(actor.z, background.z)};
}

// ==== mesh-engine objects =======================================================================

namespace {

// The scene-wide normal display: the list's colour array (camNormals, one entry per vertex with
// the crease duplicates) holds the vertex normals seen from the scene's camera, or under white
// emission the screen positions; the object's mesh shows those colours.
void ColourObjectVertices(QEActor3D* actor, MEGeom* geometry, EDGELIST* list)
{
    QEScene* scene = actor->mScene;
    const int32_t n = list->numVerts;
    // The array needs room for the crease duplicates, which the mesh counts but numVerts may not.
    const int32_t count = std::max(n, geometry->NumVerts(true));
    if (n <= 0 || list->vertNormals == nullptr)
        return;
    VERTEX* colours = list->camNormals == nullptr
                          ? static_cast<VERTEX*>(MEM_Alloc(count, sizeof(VERTEX), 0))
                          : static_cast<VERTEX*>(MEM_TotalSize(list->camNormals, count));
    // The list's pointer is replaced only once the memory is there; on failure the list keeps what
    // it had.
    if (colours == nullptr)
        return;
    list->camNormals = colours;
    auto* out = reinterpret_cast<CPB_Point3d*>(colours);
    if ((scene->mFlags & kSceneWhiteEmission) != 0 && actor->mScreenSpaceBuffer != nullptr) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = ScreenPositionColour(actor->mScreenSpaceBuffer[i]);
    } else {
        float frame[4][4];
        // Without a current camera, its world matrix is obtained by inverting the scene's view
        // matrix.
        if (scene->mCurrentCamera != nullptr)
            MAT_Copy(const_cast<float(*)[4]>(scene->mCurrentCamera->CamWorldMat()), frame);
        else
            MAT_Inverse(4, scene->mViewMatrix, frame);
        TransformNormals(out, reinterpret_cast<CPB_Point3d*>(list->vertNormals), static_cast<unsigned>(n),
                         &frame[0][0], false, 0.0f);
    }
    // The first n colours are filled at this point; this call extends them to the crease
    // duplicates, and its result is stored back because the array may have changed place.
    list->camNormals = geometry->UpdateArbVertArrayForCreases(list->camNormals);
    // The mesh only borrows the list's array; meEngineObjectEndProc takes it away again.
    geometry->mVertColors = list->camNormals;
}

// The mesh engine's drawing mode for the actor's own display style.
void SetDisplayStyleMode(MEMaterial& mode, QEActor3D* actor)
{
    // Styles without a case, such as 11 to 13, leave the mode as it was.
    switch (actor->DisplayStyle(false)) {
        case 2:
            mode.SetOutlineMode();
            if (actor->mHasColor) {
                const CPB_Point3d c = ActorColour(actor->mColor);
                mode.mModeSurfaceColor = MEMaterialColor4(c.x, c.y, c.z, 1.0f);
                mode.mMatFlags |= 0x400000;
            }
            break;
        case 1:
            mode.SetWireMode();
            break;
        case 5:
            mode.SetSmoothMode();
            break;
        case 6:
            mode.SetLitWireMode();
            break;
        case 4:
            mode.SetHidLineMode();
            break;
        case 3:
            mode.SetSilhouetteMode();
            break;
        case 14:
            mode.SetSmoothLinedMode();
            break;
        case 15:
            mode.SetFlatLinedMode();
            break;
        case 16:
            mode.SetToonShadedMode();
            break;
        case 10:
            mode.SetSmoothTexturedMode();
            break;
        case 8:
            mode.SetFlatMode();
            break;
        case 7:
            mode.SetToonShadedOutlinedMode();
            break;
        default:
            break;
    }
}

// The object's name: the actor's, with a suffix for the proxy and the IK copies.
void NameMeshObject(MEObject* object, QEActor3D* actor)
{
    const std::string name = actor->GetInternalName();
    // Roles are told by pointer. When mesh and proxy are the same object the first test wins, so
    // it keeps the plain name. An object with none of these roles keeps the name it has.
    if (object == actor->mMeshObject)
        object->mInternalName = name.c_str();
    else if (object == actor->mTrackingMeshObject)
        object->mInternalName = (name + "_proxy").c_str();
    else if (object == actor->mWorldMeshObject)
        object->mInternalName = (name + "_IK").c_str();
    else if (object == actor->mWorldTrackingMeshObject)
        object->mInternalName = (name + "_IKPROXY").c_str();
}

// Shows the one object of the actor that this drawing wants: the proxy or the mesh, and their IK
// copies while an IK goal is out of reach.
void ShowMeshObject(MEObject* object, QEActor3D* actor, bool trackingShown)
{
    QEScene* scene = actor->mScene;
    // Starts hidden and is shown only by a matching case below, so an object whose role is not
    // wanted now does not stay visible from an earlier drawing.
    object->SetVisible(false);

    // The camera one is looking through is hidden too, along with switched-off actors and figures.
    const bool hidden = !actor->GetOnOff() || (actor->mFigure != nullptr && !actor->mFigure->DisplayOn()) ||
                        (scene != nullptr && static_cast<QEActor3D*>(scene->mCurrentCamera) == actor);
    if (!hidden) {
        QEInkyChain* chain = actor->mGoalInkyChain;
        // The IK copies appear only while tracking without the custom renderer, with no movie
        // playing, for a goal whose chain is on and out of reach.
        const bool ik = gTrackingOn != 0 && gCustomRendered == 0 &&
                        (scene == nullptr || scene->mMovie == nullptr || !scene->mMovie->mPlaying) &&
                        chain != nullptr && (chain->flags & kInkyOutOfReach) != 0 &&
                        (actor->mInkyFlags & kInkyGoal) != 0 && chain->GetOnOff() != 0;
        if (trackingShown) {
            if (object == actor->mTrackingMeshObject)
                object->SetVisible(true);
            // A curve prop shows its real mesh even while proxies are displayed.
            if (object == actor->mMeshObject && IsCurveProp(actor))
                object->SetVisible(true);
            if (object == actor->mWorldTrackingMeshObject && ik)
                object->SetVisible(true);
        } else {
            if (object == actor->mMeshObject)
                object->SetVisible(true);
            if (object == actor->mWorldMeshObject && ik)
                object->SetVisible(true);
        }
    }
}

}  // namespace

int meEngineObjectPrepareProc(MEObject* object, void* data)
{
    if (object == nullptr)
        return -1;
    // An object without geometry has nothing to prepare, which counts as success; the negative
    // results below mean that preparation stopped.
    if (object->mGeom == nullptr)
        return 0;
    auto* actor = static_cast<QEActor3D*>(data);
    if (actor == nullptr)
        return -2;
    if (actor->GetType() == QESceneObject::kControlPropID)
        object->mObjFlags |= 0x20;
    object->mOwnerByte = actor->mCollisionDetection;
    const bool trackingShown = actor->WantsTrackingDList() && actor->mTrackingGeom != nullptr;
    if (trackingShown) {
        // The wrapper must still hold the geometry the actor uses now. If that was exchanged, the
        // object and its edge list belong to the old mesh, and the drawing is refused until
        // InitDList has run again.
        if (actor->mTrackingMeshObject != nullptr && actor->mTrackingMeshObject->mGeom != nullptr &&
            actor->mTrackingMeshObject->mGeom->mGeom != actor->mTrackingGeom)
            return -1;
    } else if (actor->mMeshObject != nullptr && actor->mMeshObject->mGeom != nullptr &&
               actor->mMeshObject->mGeom->mGeom != actor->mGeom) {
        return -1;
    }
    EDGELIST* list = nullptr;
    // The edge list is chosen by the object's role; an object that belongs to none of the actor's
    // roles ends with -3.
    if (object == actor->mMeshObject)
        list = actor->mEdgeList;
    else if (object == actor->mTrackingMeshObject)
        list = actor->mTrackingEdgeList;
    else if (object == actor->mWorldMeshObject)
        list = actor->mWorldEdgeList;
    else if (object == actor->mWorldTrackingMeshObject)
        list = actor->mWorldTrackingEdgeList;
    else if (object == actor->mOriginMeshObject)
        list = actor->mOriginEdgeList;
    else
        return -3;
    if (list == nullptr)
        return -3;
    if (list->workVerts == nullptr)
        return -4;
    QEScene* scene = actor->mScene;
    const bool ikObject = object == actor->mWorldMeshObject || object == actor->mWorldTrackingMeshObject;
    if (reDrawOff == 0)
        actor->BindDisplayMaterials();
    MEMaterial& mode = object->mMaterial;
    if (ikObject) {
        // IK copies are outlined whatever the scene's style, so they are taken off the scene's
        // mode.
        mode.SetOutlineMode();
        mode.mMatFlags &= ~kMatFollowsScene;
    } else if (object != actor->mOriginMeshObject) {
        // Style 9 means that the choice is passed on: from the actor to its figure and from there
        // to the scene. The scene's mode is followed only if both pass it on; setup bones then
        // still stay in wire.
        const bool followScene = gCustomRendered == 0 && actor->mDisplayStyle == 9 &&
                                 (actor->mFigure == nullptr || actor->mFigure->mDisplayStyle == 9);
        if (followScene) {
            if ((actor->mFlags & kActorSetupBone) != 0) {
                mode.SetWireMode();
                mode.mMatFlags &= ~kMatFollowsScene;
            } else {
                mode.mMatFlags |= kMatFollowsScene;
            }
        } else {
            mode.mMatFlags &= ~kMatFollowsScene;
            SetDisplayStyleMode(mode, actor);
        }
    }
    object->SetCastsShadow((actor->mFlags & kActorCastsShadow) != 0 &&
                           !actorInternalNameMatch(actor, const_cast<char*>("GROUND")));
    MEGeom* geometry = object->mGeom;
    // From here the mesh borrows vertices and normals from the edge list. meEngineObjectEndProc
    // gives the vertices back, and FreeDList detaches the normals before the list is freed.
    geometry->SetTemporaryVertArray(list->workVerts);
    geometry->SetUseExternalNormals(true);
    geometry->mVertNormals = list->vertNormals;
    geometry->mPolyNormals = list->polyNormals;

    if (scene != nullptr && scene->mDisplayStyle == 11 && gCustomRendered == 0)
        ColourObjectVertices(actor, geometry, list);

    NameMeshObject(object, actor);
    ShowMeshObject(object, actor, trackingShown);
    // Has to follow ShowMeshObject, which hides the origin object because it matches none of its
    // cases.
    if (object == actor->mOriginMeshObject) {
        object->SetVisible(actor->mDisplayOrigin != 0);
        actor->ValidateGeomMaterials();
        mode.mMatFlags &= ~kMatFollowsScene;
        mode.mModeSurfaceColor = MEMaterialColor4(0.0f, 1.0f, 0.0f, 1.0f);
        mode.mMatFlags = (mode.mMatFlags | 0x8) & ~0x1u;
    }
    // Sets or clears the bit, so a property the actor no longer has does not linger from an
    // earlier drawing.
    auto flag = [&](uint32_t bit, bool on) {
        object->mObjFlags = on ? object->mObjFlags | bit : object->mObjFlags & ~bit;
    };
    flag(0x10, IsCurveProp(actor));
    flag(0x40, actor->GetType() == QESceneObject::kHairPropID);
    flag(0x80, actor->FindParmByCode(kClothDynamicsChannelCode) != nullptr);
    return 0;
}

// Counterpart of meEngineObjectPrepareProc: returns the borrowed vertices and colours, so it has
// to run after the object is drawn.
int meEngineObjectEndProc(MEObject* object, void*)
{
    if (object == nullptr)
        return -1;
    if (object->mGeom != nullptr) {
        object->mGeom->RestoreOrigVertArray();
        // The colours are the list's, which may go before the next drawing.
        object->mGeom->mVertColors = nullptr;
    }
    return 0;
}

namespace {

// The end hook returns nothing, while meEngineObjectEndProc returns a result; this drops it to fit
// the hook's type.
void EndProcAdapter(MEObject* object, void* actor)
{
    meEngineObjectEndProc(object, actor);
}

}  // namespace

// Ties the object to its actor by plain pointer, which the prepare procedure casts back. The actor
// must therefore outlive the object or the hooks must be changed first. Null objects are accepted
// and ignored.
void QEInstallMeshObjectProcs(MEObject* object, QEActor3D* actor)
{
    if (object == nullptr)
        return;
    object->mPrepareProc = meEngineObjectPrepareProc;
    object->mPrepareData = actor;
    object->mEndProc = EndProcAdapter;
    object->mEndData = actor;
}

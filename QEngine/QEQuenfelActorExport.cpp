// The render bridge's export of one polygonal actor: its posed mesh as renderer polygons (positions,
// normals, texture coordinates, reference positions, a second motion sample), one attribute block
// per material, and the automatic displacement bound of the materials' node graphs.
//
// AddKorvuActor(actor)
//   exits: stop, off, hidden figure, no mesh; hair props to AddHairActor; invisible, shadowless
//   material binding, object begin, vertex arrays (P, PRef, motion P) in renderer units
//   per material index, per polygon: material block on change, motion pair, quad or fan
//   motion end, arrays freed, block and object closed
#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_Units.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
const char* const kQEQuenfelActorExportSrc = "QEngine/QEQuenfelActorExport.cpp";

// Renderer memory for one call, released on every way out.
class RendererBlock {
public:
    // A size of 0 allocates nothing and leaves the block null, which is how a still actor skips
    // its second sample. A null Get() can therefore mean "not wanted" or "out of memory", and
    // callers test it before use.
    RendererBlock(QR_World* world, unsigned long bytes)
        : mWorld(world), mBlock(bytes > 0 ? static_cast<float*>(QR_platform_malloc(world, bytes)) : nullptr)
    {}
    // The memory goes back to the world it came from, so a block may not outlive that world.
    ~RendererBlock()
    {
        if (mBlock != nullptr)
            QR_platform_free(mWorld, mBlock);
    }
    // A copy would free the same memory a second time.
    RendererBlock(const RendererBlock&) = delete;
    RendererBlock& operator=(const RendererBlock&) = delete;
    float* Get() const { return mBlock; }

private:
    QR_World* mWorld;
    float* mBlock;
};

// Packs the points as consecutive x, y, z floats, so to needs room for 3 * count of them; point 2
// fills floats 6 to 8.
void Scaled(const VERTEX* from, int32_t count, float* to)
{
    for (int32_t i = 0; i < count; ++i) {
        to[3 * i] = from[i].x * kRendererUnits;
        to[3 * i + 1] = from[i].y * kRendererUnits;
        to[3 * i + 2] = from[i].z * kRendererUnits;
    }
}

// Whether the material's graph asks for shadows only: its "KorvuSurface" node's
// "ShadowCatchOnly" above 0.5.
bool IsShadowCatcher(QEQuenfelShaderTree* tree)
{
    // A graph without the node, or a node without the input, counts as an ordinary surface.
    const int index = tree->NodeIndexFromInternalName("KorvuSurface");
    QEQuenfelShaderNode* node = index >= 0 ? tree->Node(index) : nullptr;
    QEQuenfelInput* input = node != nullptr ? node->InputByInternalName("ShadowCatchOnly") : nullptr;
    return input != nullptr && input->mValues[0] > 0.5f;
}

// The strands' vertex counts, widths and reference points and texture coordinates (each strand's
// root), in renderer units; stops at the first strand whose points pass count. Returns how many
// strands were filled.
int32_t FillStrands(const QEHairProp& hair, GEOM* geom, int32_t count, float root, float tip,
                    int32_t* vertexCounts, float* rootWidths, float* tipWidths, float* pref, float* stref)
{
    const int32_t strands = geom->numbElems;
    int32_t used = 0, exported = 0;
    for (int32_t i = 0; i < strands; ++i) {
        const ELEMENT* poly = geom->Elem(i);
        if (poly->type != kElemLine)
            PB_CallAssert_(kQEQuenfelActorExportSrc, __LINE__);
        // Points are shared out in strand order, so a strand that does not fit cannot simply be
        // skipped: the later ones would read the wrong points. With count 10 and three strands of
        // 4, used reaches 8, the third would need 12, and two strands are exported.
        if (poly->numCorners < 0 || used + poly->numCorners > count) {
            PB_CallAssert_(kQEQuenfelActorExportSrc, __LINE__);
            break;
        }
        used += poly->numCorners;
        vertexCounts[exported] = poly->numCorners;
        rootWidths[exported] = root;
        tipWidths[exported] = tip;
        // The per-hair data may be shorter than the strand list; a strand without an entry takes
        // the origin as its root.
        const VERTEX r = i < static_cast<int32_t>(hair.mPerHairData.size()) ? hair.mPerHairData[i].rootPos
                                                                            : VERTEX{0, 0, 0};
        float* pr = pref + 3 * exported;
        pr[0] = r.x * kRendererUnits, pr[1] = r.y * kRendererUnits, pr[2] = r.z * kRendererUnits;
        float* st = stref + 2 * exported;
        // The root's x and y serve as texture coordinates until the mesh offers better ones. These
        // are reached from the strand's first texture corner through tsets to tverts, with each
        // index checked before it is used.
        st[0] = pr[0], st[1] = pr[1];
        if (geom->tex != nullptr && i < geom->tex->numbTElems && geom->tex->telems[i].numCorners > 0) {
            const int32_t corner = geom->tex->telems[i].firstCorner;
            const int32_t t = corner >= 0 && corner < geom->tex->numbTSets ? geom->tex->tsets[corner] : -1;
            if (t >= 0 && t < geom->tex->numbTVerts)
                st[0] = geom->tex->tverts[t].u, st[1] = geom->tex->tverts[t].v;
        }
        ++exported;
    }
    // The arrays have room for every strand, but only this many leading entries are filled, so the
    // caller has to pass this number on and not numbElems.
    return exported;
}

// A fault of the scene's own data, not of this code: the render goes on without what it spoils,
// and the renderer's message routine says so, naming the actor.
void ReportSceneFault(QR_World* world, const QEActor3D* actor, const char* what)
{
    // The text completes the sentence 'The actor "name" has ...', so what has to be worded as its
    // object.
    const std::string text = std::string("The actor \"") + actor->GetName() + "\" has " + what;
    QR_RiErrorPrint(world, kRiFault, kRiWarning, text.c_str());
}

// The hair's surface: the material of its first strand's graph, or the plain hair shader in the
// default colours when the material has none.
void BindHairSurface(QR_World* world, const QEQuenfelRi& ri, const QEActor3D* hair, GEOM* geom)
{
    // Reads element 0 unchecked: AddHairActor has already left for a mesh without elements, and
    // calls this only when the mesh has material slots, after BindMaterials has filled them.
    BGeomMaterial* slot = geom->Material(geom->Elem(0)->material);
    MEMaterial* material = slot != nullptr ? slot->mtl : nullptr;
    if (material == nullptr) {
        ReportSceneFault(world, hair, "no material for its hair: the strands keep the inherited surface");
    } else if (material->mShaderTree == nullptr) {
        float rootColour[3] = {0.16f, 0.12f, 0.12f}, tipColour[3] = {0.16f, 0.12f, 0.12f};
        float specular[3] = {0.5f, 0.5f, 0.5f};
        QEQuenfelRiParams p;
        p.Add("Root_Color", rootColour).Add("Tip_Color", tipColour).Add("Specular_Color", specular);
        ri.RiSurfaceV(world, "hair.smp", p.n, p.tokens, p.values);
    } else {
        auto* tree = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
        if (tree->mRendererTree == nullptr)
            PB_CallAssert_(kQEQuenfelActorExportSrc, __LINE__);
        ri.RiSurfaceShader(world, tree->mRendererTree);
    }
}
}  // namespace

// ==== automatic displacement =====================================================================

void autoDispForMtl(QEQuenfelInterface* bridge, MEMaterial* material)
{
    // Raises the bridge's bound to this material's displacement and never lowers it, so a caller
    // that wants a fresh maximum has to set mAutoDisplacementBounds to 0 first. A material without
    // a shader graph adds nothing.
    if (bridge == nullptr || material == nullptr || material->mShaderTree == nullptr)
        return;
    auto* tree = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
    QEQuenfelShaderNode* root = tree->Node(0);
    if (root == nullptr) {
        PB_CallAssert_(kQEQuenfelActorExportSrc, __LINE__);
        return;
    }
    QEQuenfelInput* displacement = root->DisplacementInput();
    // The input counts only with a node behind it; a bare number on it does not raise the bound.
    if (displacement == nullptr || displacement->BaseInputNode() == nullptr)
        return;
    // Starts from the input's stored number, so value is defined before GetValue is given its
    // address.
    float value = displacement->mValues[0];
    displacement->GetValue(&value);
    bridge->mAutoDisplacementBounds = std::max(bridge->mAutoDisplacementBounds, value);
}

void autoDispBoundsActorMtls(void* actor, void* bridge)
{
    // The casts from void* check nothing: the arguments have to be a QEActor3D and a
    // QEQuenfelInterface. Null is accepted, so the list walks below can pass on an empty entry as
    // it comes.
    if (actor == nullptr || bridge == nullptr)
        return;
    for (MEMaterial* m = static_cast<QEActor3D*>(actor)->mMaterials; m != nullptr; m = m->mNext)
        autoDispForMtl(static_cast<QEQuenfelInterface*>(bridge), m);
}

void autoDispBoundsFigureMtls(void* data, void* bridge)
{
    auto* figure = static_cast<QEFigure*>(data);
    if (figure == nullptr || bridge == nullptr)
        return;
    // Both sets count: the materials owned by the figure's actors here, and those the figure holds
    // itself in the loop after this one.
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        autoDispBoundsActorMtls(figure->mActorList.NthItem(i), bridge);
    for (MEMaterial* m = figure->mMaterials; m != nullptr; m = m->mNext)
        autoDispForMtl(static_cast<QEQuenfelInterface*>(bridge), m);
}

void QEQuenfelInterface::CalculateAutoDisplacement()
{
    if (mScene == nullptr)
        return;
    // One maximum is gathered over the whole scene: displacements of 0.2, 0.5 and 0.1 leave 0.5.
    // Without the reset a value from an earlier run would survive, since the helpers only raise
    // it.
    mAutoDisplacementBounds = 0;
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i)
        autoDispBoundsActorMtls(mScene->mActorList.NthItem(i), this);
    for (int32_t i = 1; i <= mScene->mFigureList.Count(); ++i)
        autoDispBoundsFigureMtls(mScene->mFigureList.NthItem(i), this);
}

// ==== one actor ==================================================================================

void QEQuenfelInterface::BindMaterials(QEActor3D* actor, GEOM* geom)
{
    // Fills the slots' material pointers, which the exporters read afterwards, so it has to run
    // before any surface is bound. Body parts without materials of their own look each slot up by
    // name in the figure; other actors have their slots validated against themselves.
    QEFigure* figure = actor->mFigure;
    if (figure != nullptr && actor->IsKindOf(QESceneObject::kBodyPartID) &&
        (actor->mFlags & kActorCustomMaterial) == 0) {
        for (int32_t i = 0; i < geom->NumMaterials(); ++i) {
            BGeomMaterial* slot = geom->Material(i);
            geom->SetMaterialMtl(
                i, slot != nullptr ? figure->FindMaterialByInternalName(slot->name.c_str()) : nullptr);
        }
    } else {
        actor->ValidateGeomMaterials();
    }
}

// ==== one hair prop ==============================================================================

int QEQuenfelInterface::AddHairActor(QEActor3D* actor)
{
    QR_World* world = mRenderWorld;
    const QEQuenfelRi& ri = *mRi;
    // A null world is let through here and stops further down, before the first renderer call; the
    // mesh checks in between still give their own result.
    if (actor == nullptr || (world != nullptr && ri.RiCantContinue(world) != 0))
        return 0;
    GEOM* geom = actor->mGeom;
    EDGELIST* list = actor->mEdgeList;
    // A missing mesh or edge list is the one case that returns -1. The value 0 covers a finished
    // export as well as a prop that was skipped, so it does not tell whether anything was drawn.
    if (geom == nullptr || list == nullptr)
        return -1;
    auto* hair = dynamic_cast<QEHairProp*>(actor);
    if (hair == nullptr || actor->GetType() != QEHairProp::kID)
        return 0;
    if (actor->mFigure != nullptr && !actor->mFigure->DisplayOn())
        return 0;
    const QEActorRenderAttrs* attrs = actor->mRenderAttrs;
    const bool castsShadow = (actor->mFlags & kActorCastsShadow) != 0;
    // Without render attributes the prop counts as visible. A shadow render leaves out props that
    // cast none, and the element check protects the read of element 0 in BindHairSurface.
    if ((attrs != nullptr && attrs->visibleInRender == 0) || (mShadowRender && !castsShadow) ||
        geom->numbElems <= 0)
        return 0;
    QEQuenfelOptions* options = QuenfelOptionsPtr();
    const QEQuenfelAutoData eff = options->EffectiveValues();
    const QECamera* camera = mScene != nullptr ? mScene->mCurrentCamera : nullptr;
    // Equal opening and closing times leave no interval to blur over, so the actor is then
    // exported as a still.
    bool motionBlur =
        options->motionBlur && camera != nullptr && !(camera->mShutterOpen == camera->mShutterClose);
    if (!actor->GetOnOff() || world == nullptr)
        return 0;

    ri.RiObjectBegin(world);
    BindMaterials(actor, geom);
    ri.RiAttributeBegin(world);
    // Both blocks are open by now, so this exit has to close them too, the inner attribute block
    // before the object.
    if (ri.RiCantContinue(world) != 0) {
        ri.RiAttributeEnd(world);
        ri.RiObjectEnd(world);
        return 0;
    }
    ri.RiOrientation(world, "rh");
    // Attribute values are passed by address, so these have to stay alive for as long as the
    // lambda is used.
    int16_t zero = 0, one = 1;
    auto attribute = [&](const char* name, const char* token, void* value) {
        QEQuenfelRiParams p;
        p.Add(token, value);
        ri.RiAttributeV(world, name, p.n, p.tokens, p.values);
    };
    if (!castsShadow)
        attribute("raytracer", "visibleinshadows", &zero);
    attribute("shadows", "canbetransparent", &one);
    attribute("shadows", "evalcolorbeforeopacity", &one);

    // The smaller of the two counts keeps reads within both the mesh and its edge list: 100 and 96
    // points give 96. The arrays and the strand check go by this same number.
    const int32_t count = std::min(geom->numbVerts, list->numVerts);
    const unsigned long vertexBytes = static_cast<unsigned long>(count) * 3 * sizeof(float);
    const int32_t strands = geom->numbElems;
    VERTEX* posed = actor->WorldSpaceVerts();
    RendererBlock positions(world, vertexBytes);
    // The second sample needs a stored point for each exported one; with too few, or when the
    // allocation below fails, the hair goes out as a still instead of being dropped.
    const bool haveMotion = motionBlur && actor->mPreviousWorldSpacePts.size() >= static_cast<size_t>(count);
    RendererBlock moved(world, haveMotion ? vertexBytes : 0);
    motionBlur = haveMotion && moved.Get() != nullptr;
    const unsigned long strandCount = static_cast<unsigned long>(strands);
    RendererBlock counts(world, strandCount * sizeof(int32_t)),
        rootWidths(world, strandCount * sizeof(float)), tipWidths(world, strandCount * sizeof(float)),
        stref(world, strandCount * 2 * sizeof(float)), pref(world, strandCount * 3 * sizeof(float));
    // When an array is missing only the contents are left out; control still reaches the closing
    // calls at the end, so the renderer's blocks stay balanced.
    const bool ready = posed != nullptr && positions.Get() != nullptr && counts.Get() != nullptr &&
                       rootWidths.Get() != nullptr && tipWidths.Get() != nullptr && stref.Get() != nullptr &&
                       pref.Get() != nullptr;
    if (ready) {
        float* P = positions.Get();
        Scaled(posed, count, P);
        if (motionBlur)
            Scaled(actor->mPreviousWorldSpacePts.data(), count, moved.Get());
        // Reseeding with a fixed number makes the renderer's random sequence start the same for
        // each hair prop, whatever was exported before it.
        QR_platform_srandom(world->random, 64);
        // The growth group's range holds the tip width first and the root width second; hair
        // without a group tapers from 1.0 to 0.5.
        const float tip = hair->mGrowthGroup != nullptr ? hair->mGrowthGroup->mWidthRange[0] : 0.5f;
        const float root = hair->mGrowthGroup != nullptr ? hair->mGrowthGroup->mWidthRange[1] : 1.0f;
        // The block hands out float*, but it was sized for one 32-bit integer per strand and is
        // used only as such.
        auto* vertexCounts = reinterpret_cast<int32_t*>(counts.Get());
        // The curves read their points strand after strand: only the strands that fit go.
        const int32_t exported = FillStrands(*hair, geom, count, root, tip, vertexCounts, rootWidths.Get(),
                                             tipWidths.Get(), pref.Get(), stref.Get());
        ri.RiShadingRate(world, gDoingDepthRender ? 1.0f : (attrs != nullptr ? attrs->shadingRate : 1.0f));
        const bool visibleInReflections = attrs == nullptr || attrs->visibleInReflections != 0;
        if (!eff.allowRayTracing || !visibleInReflections)
            attribute("raytracer", "visibleinreflections", &zero);
        if (geom->NumMaterials() > 0) {
            BindHairSurface(world, ri, actor, geom);
            // Hair takes the frame's scene-wide accumulator as it stands.
            float bound =
                std::max(attrs != nullptr ? attrs->displacementBounds : 0.0f, options->minDisplacementBounds);
            // With an actor bound of 0.02, an option minimum of 0.05 and an accumulator of 0.03,
            // the largest is 0.05 and 0.5 is sent.
            bound = std::max(bound, mAutoDisplacementBounds) * 10.0f;
            attribute("bound", "displacement", &bound);
        }
        // Both motion samples go through this lambda with the same counts, widths and references,
        // so they differ in their points alone.
        auto curves = [&](float* points) {
            QEQuenfelRiParams p;
            p.Add("P", points)
                .Add("rootwidth", rootWidths.Get())
                .Add("tipwidth", tipWidths.Get())
                .Add("stref", stref.Get())
                .Add("PRef", pref.Get());
            ri.RiCurvesV(world, const_cast<char*>("cubic"), exported, vertexCounts,
                         const_cast<char*>("nonperiodic"), p.n, p.tokens, p.values);
        };
        // Time 0 takes the current posed points and time 1 those of mPreviousWorldSpacePts. When
        // no strand fitted, no curve call is made at all.
        if (exported > 0 && motionBlur) {
            float times[2] = {0, 1};
            ri.RiMotionBeginV(world, 2, times);
            curves(P);
            curves(moved.Get());
            ri.RiMotionEnd(world);
        } else if (exported > 0) {
            curves(P);
        }
    }
    ri.RiAttributeEnd(world);
    ri.RiObjectEnd(world);
    return 0;
}

int QEQuenfelInterface::AddKorvuActor(QEActor3D* actor)
{
    QR_World* world = mRenderWorld;
    const QEQuenfelRi& ri = *mRi;
    if (actor == nullptr || (world != nullptr && ri.RiCantContinue(world) != 0) || !actor->GetOnOff())
        return 0;
    QEFigure* figure = actor->mFigure;
    if (figure != nullptr && !figure->DisplayOn())
        return 0;
    const bool tracking = actor->WantsTrackingDList();
    GEOM* geom = tracking ? actor->mTrackingGeom : actor->mGeom;
    EDGELIST* list = tracking ? actor->mTrackingEdgeList : actor->mEdgeList;
    // Empty meshes leave here, so count below is at least 1 and the arrays are never asked for
    // with a size of 0.
    if (geom == nullptr || list == nullptr || list->numVerts <= 0 || geom->numbVerts <= 0)
        return 0;
    // Hair leaves before the world check because AddHairActor makes its own; its result is passed
    // on, so this method can return -1 too.
    if (actor->GetType() == QESceneObject::kHairPropID)
        return AddHairActor(actor);
    if (world == nullptr)
        return 0;

    QEQuenfelOptions* options = QuenfelOptionsPtr();
    const QEQuenfelAutoData eff = options->EffectiveValues();
    const QECamera* camera = mScene != nullptr ? mScene->mCurrentCamera : nullptr;
    bool motionBlur =
        options->motionBlur && camera != nullptr && !(camera->mShutterOpen == camera->mShutterClose);
    const QEActorRenderAttrs* attrs = actor->mRenderAttrs;
    const bool visibleInRender = attrs == nullptr || attrs->visibleInRender != 0;
    const bool castsShadow = (actor->mFlags & kActorCastsShadow) != 0;
    // A shadow render skips actors that cast no shadow. In other renders they are drawn, and
    // EmitMaterialBlock takes them out of ray-traced shadows.
    if (!visibleInRender || (mShadowRender && !castsShadow))
        return 0;
    // Smoothing needs the consent of both the actor and the options; an actor without render
    // attributes counts as consenting.
    const bool smooth = (attrs == nullptr || attrs->smoothPolys != 0) && options->smoothPolys;
    const bool visibleInReflections = attrs == nullptr || attrs->visibleInReflections != 0;
    const float shadingRate = attrs != nullptr ? attrs->shadingRate : 1.0f;

    // Has to come before the polygon loop, which compares the slots' material pointers to decide
    // when a new block starts.
    BindMaterials(actor, geom);

    ri.RiObjectBegin(world);
    ri.RiOrientation(world, "rh");

    // The posed positions come from the same mesh the polygons index.
    const int32_t count = std::min(geom->numbVerts, list->numVerts);
    const unsigned long bytes = static_cast<unsigned long>(count) * 3 * sizeof(float);
    VERTEX* posed = tracking ? actor->WorldSpaceTrackingVerts() : actor->WorldSpaceVerts();
    RendererBlock positions(world, bytes), references(world, bytes);
    const bool haveMotion = motionBlur && actor->mPreviousWorldSpacePts.size() >= static_cast<size_t>(count);
    RendererBlock moved(world, haveMotion ? bytes : 0);
    motionBlur = haveMotion && moved.Get() != nullptr;
    float* P = positions.Get();
    float* PRef = references.Get();
    // The object is already open and has to be closed on this way out; the arrays that were
    // obtained are freed by their destructors.
    if (posed == nullptr || P == nullptr || PRef == nullptr) {
        ri.RiObjectEnd(world);
        return 0;
    }
    Scaled(posed, count, P);
    // The reference positions come from the mesh as modelled, not as posed, so shading tied to
    // PRef stays on the surface when the actor moves or bends.
    Scaled(geom->verts, count, PRef);
    if (motionBlur)
        Scaled(actor->mPreviousWorldSpacePts.data(), count, moved.Get());
    const VERTEX* normals = list->vertNormals;

    QR_platform_srandom(world->random, 1);
    const int32_t materials = geom->NumMaterials();
    // Null is a possible material here, so open alone cannot tell whether a block has been
    // started; blockOpen keeps that apart.
    const MEMaterial* open = nullptr;
    bool blockOpen = false, stopped = false;
    bool cornersReported = false, textureReported = false;  // once an actor each
    // Going through the polygons once per material groups them: materials in the order 0, 1, 0, 1
    // need two blocks, not four. A mesh without materials still gets one pass, in which its
    // polygons go out without a block. Where there are materials, a polygon whose index matches no
    // slot is left out.
    for (int32_t m = 0; m < std::max(materials, 1) && !stopped; ++m) {
        for (int32_t p = 0; p < geom->numbElems; ++p) {
            // Asked before each polygon so that a cancelled render ends soon. The flag also ends
            // the outer loop, and control then falls through to the closing calls.
            if (ri.RiCantContinue(world) != 0) {
                stopped = true;
                break;
            }
            const ELEMENT* poly = geom->Elem(p);
            const int32_t n = poly->numCorners;
            if ((materials > 0 && poly->material != m) || n <= 1 || (poly->flags & 1) != 0 ||
                poly->type == 1 || poly->type == 3)
                continue;
            // Damaged indices: the polygon is passed over.
            bool sound = poly->firstCorner >= 0 && poly->firstCorner + n <= geom->numbSets;
            // The corner range is tested first, so sets is read only inside its bounds. Points are
            // held against count, not numbVerts, because the position arrays contain just count
            // points.
            for (int32_t k = 0; sound && k < n; ++k) {
                const int32_t v = geom->sets[poly->firstCorner + k];
                sound = v >= 0 && v < count;
            }
            if (!sound) {
                if (!cornersReported)
                    ReportSceneFault(world, actor,
                                     "polygons whose corners lie outside its points: they are left out");
                cornersReported = true;
                continue;
            }
            const T_ELEMENT* tpoly = nullptr;
            // A texture polygon is used only when it has as many corners as the mesh polygon,
            // since EmitPolygon pairs them corner by corner. Otherwise tpoly stays null and the
            // coordinates come from the positions.
            if (geom->tex != nullptr && p < geom->tex->numbTElems && geom->tex->telems[p].numCorners == n) {
                tpoly = &geom->tex->telems[p];
                bool fits = tpoly->firstCorner >= 0 && tpoly->firstCorner + n <= geom->tex->numbTSets;
                for (int32_t k = 0; fits && k < n; ++k) {
                    const int32_t t = geom->tex->tsets[tpoly->firstCorner + k];
                    fits = t >= 0 && t < geom->tex->numbTVerts;
                }
                if (!fits) {
                    if (!textureReported)
                        ReportSceneFault(
                            world, actor,
                            "polygons whose texture corners lie outside its texture points: they go "
                            "without texture coordinates");
                    textureReported = true;
                    tpoly = nullptr;
                }
            }

            if (m < materials) {
                BGeomMaterial* slot = geom->Material(m);
                MEMaterial* material = slot != nullptr ? slot->mtl : nullptr;
                // Neighbouring slots with the same material share one block, and that includes
                // neighbouring slots without a material, which are then reported once.
                if (!blockOpen || material != open) {
                    if (blockOpen)
                        ri.RiAttributeEnd(world);
                    ri.RiAttributeBegin(world);
                    // Set before the cancel check, so a stop right after the block was opened
                    // still closes it at the end.
                    blockOpen = true;
                    open = material;
                    if (ri.RiCantContinue(world) != 0) {
                        stopped = true;
                        break;
                    }
                    if (material == nullptr)
                        ReportSceneFault(
                            world, actor,
                            "a material slot without its material: its polygons keep the inherited "
                            "surface");
                    EmitMaterialBlock(material, castsShadow, shadingRate, eff, visibleInReflections);
                }
            }

            EmitPolygon(poly, tpoly, geom, P, motionBlur ? moved.Get() : nullptr, PRef, normals, smooth);
        }
    }
    if (motionBlur)
        ri.RiMotionEnd(world);
    if (blockOpen)
        ri.RiAttributeEnd(world);
    ri.RiObjectEnd(world);
    return 0;
}

void QEQuenfelInterface::EmitMaterialBlock(MEMaterial* material, bool castsShadow, float shadingRate,
                                           const QEQuenfelAutoData& eff, bool visibleInReflections)
{
    QR_World* world = mRenderWorld;
    const QEQuenfelRi& ri = *mRi;
    QEQuenfelOptions* options = QuenfelOptionsPtr();
    ri.RiShadingInterpolation(world, "smooth");
    // The larger rate wins, so an actor cannot ask for finer shading than the minimum allows: 0.2
    // against a minimum of 0.5 gives 0.5. A shadow render uses 1 throughout.
    ri.RiShadingRate(world, mShadowRender ? 1.0f : std::max(shadingRate, eff.minShadingRate));
    int16_t zero = 0;
    auto attribute = [&](const char* name, const char* token, void* value) {
        QEQuenfelRiParams p;
        p.Add(token, value);
        ri.RiAttributeV(world, name, p.n, p.tokens, p.values);
    };
    if (!castsShadow)
        attribute("raytracer", "visibleinshadows", &zero);
    if (material == nullptr) {
        // A slot left without a material (the caller has said so) keeps the inherited surface.
    } else if (material->mShaderTree == nullptr) {
        // Without a graph the material's own colours feed the plain shader, copied into arrays of
        // three floats for the parameter list.
        float diffuse[3] = {material->mKd.r, material->mKd.g, material->mKd.b};
        float specular[3] = {material->mKs.r, material->mKs.g, material->mKs.b};
        float ambient[3] = {material->mKa.r, material->mKa.g, material->mKa.b};
        QEQuenfelRiParams p;
        p.Add("Diffuse", diffuse).Add("Specular", specular).Add("Ambient", ambient);
        ri.RiSurfaceV(world, "korvuTex.smp", p.n, p.tokens, p.values);
    } else {
        auto* tree = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
        if (tree->mRendererTree == nullptr)
            PB_CallAssert_(kQEQuenfelActorExportSrc, __LINE__);
        ri.RiSurfaceShader(world, tree->mRendererTree);
        // With both values at 0 the material lets nothing through, so its shadows can be treated
        // as opaque. A graph that only catches shadows is exempt and keeps the inherited setting.
        if (material->mTMin == 0.0f && material->mTMax == 0.0f && !IsShadowCatcher(tree))
            attribute("shadows", "canbetransparent", &zero);
    }
    // The bound is sent even when displacement is off, as 0, so the block does not inherit a
    // larger one.
    float bound = 0;
    if (options->allowDisplacement) {
        const float minimum = options->minDisplacementBounds > 0 ? options->minDisplacementBounds : 0.0f;
        // Starting the accumulator again makes the bound depend on this material alone, not on one
        // emitted earlier. A minimum of 0.05 and a displacement of 0.02 give 0.5; a null material
        // adds nothing and leaves the minimum.
        mAutoDisplacementBounds = 0;
        autoDispForMtl(this, material);
        bound = std::max(minimum, mAutoDisplacementBounds) * 10.0f;
    }
    attribute("bound", "displacement", &bound);
    if (!(eff.allowRayTracing && visibleInReflections))
        attribute("raytracer", "visibleinreflections", &zero);
}

void QEQuenfelInterface::EmitPolygon(const ELEMENT* poly, const T_ELEMENT* tpoly, GEOM* geom, const float* P,
                                     const float* moved, const float* PRef, const VERTEX* normals,
                                     bool smooth)
{
    QR_World* world = mRenderWorld;
    const QEQuenfelRi& ri = *mRi;
    const int32_t n = poly->numCorners;
    // Two-corner polygons pass the caller's filter and end here. The indices are not checked
    // again: AddKorvuActor has tested the mesh corners against count and the texture corners
    // against their tables.
    if (n < 3)
        return;
    // One piece: the quad as it stands, else the fan's triangle (0, i - 1, i).
    auto emit = [&](const int32_t* corners, int pieceCount) {
        // Sized for the largest piece, a quad. The second positions in pm are filled, and read,
        // only when there is a moved array.
        float p[4][3], pm[4][3], nn[4][3], st[4][2], pr[4][3];
        for (int k = 0; k < pieceCount; ++k) {
            const int32_t c = corners[k];
            // The piece's numbers count within the polygon; sets turns them into mesh points,
            // which index the positions, references and normals alike.
            const int32_t v = geom->sets[poly->firstCorner + c];
            std::memcpy(p[k], P + 3 * v, sizeof p[k]);
            if (moved != nullptr)
                std::memcpy(pm[k], moved + 3 * v, sizeof pm[k]);
            std::memcpy(pr[k], PRef + 3 * v, sizeof pr[k]);
            if (normals != nullptr) {
                nn[k][0] = normals[v].x, nn[k][1] = normals[v].y, nn[k][2] = normals[v].z;
            } else {
                // A mesh without normals gets the z axis at each corner, so that N is still
                // defined.
                nn[k][0] = 0, nn[k][1] = 0, nn[k][2] = 1;
            }
            if (tpoly != nullptr) {
                const T_VERTEX& t = geom->tex->tverts[geom->tex->tsets[tpoly->firstCorner + c]];
                st[k][0] = t.u, st[k][1] = t.v;
            } else {
                // The posed x and y in renderer units stand in for missing texture coordinates, so
                // they change with the pose.
                st[k][0] = p[k][0], st[k][1] = p[k][1];
            }
        }
        // Only P differs between the two motion samples: normals, texture coordinates and
        // reference positions are those of the first.
        auto one = [&](float(*positions)[3]) {
            QEQuenfelRiParams params;
            params.Add("P", positions).Add("N", nn).Add("st", st).Add("PRef", pr);
            if (smooth)
                ri.RiSmoothPolygonV(world, pieceCount, params.n, params.tokens, params.values);
            else
                ri.RiPolygonV(world, pieceCount, params.n, params.tokens, params.values);
        };
        if (moved != nullptr) {
            float times[2] = {0, 1};
            ri.RiMotionBeginV(world, 2, times);
            one(p);
            one(pm);
        } else {
            one(p);
        }
    };
    // A quad goes out whole. Any other polygon becomes n - 2 triangles around corner 0: five
    // corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4), and a triangle gives itself.
    if (n == 4) {
        const int32_t quad[4] = {0, 1, 2, 3};
        emit(quad, 4);
        return;
    }
    for (int32_t i = 2; i < n; ++i) {
        const int32_t triangle[3] = {0, i - 1, i};
        emit(triangle, 3);
    }
}

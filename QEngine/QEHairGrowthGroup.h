// QEHairGrowthGroup: a named region of an actor's skin (the polygon group of that name) that grows
// hair: its growth settings, one guide hair per region vertex grown into its hair prop, populated
// hairs interpolated between neighbouring guides, and turbulence over every hair. The dynamics
// settings live in the hair prop's dynamics channel and are reached through it. Borrows the base
// actor and the hair prop (a dependent of both); the scene owns the group.
//
// Growth, population and shaping restart the engine's fast random table at seed 1, so the same
// settings give the same hair.
#pragma once

#include "Base/BDependentProvider.h"
#include "Base/BGeom.h"
#include "Base/BVertGroupProperty.h"
#include "QEngine/QESceneObjectNameTag.h"

#include <cstdint>
#include <vector>

class QEActor3D;
class QEHairProp;
class QEScene;
class QEVertDynamicsData;

class QEHairGrowthGroup : public BDependentProvider {
public:
    QEHairGrowthGroup();
    ~QEHairGrowthGroup() override;

    void DeletingProvider(BDependentProvider* provider) override;
    void DeletingDependent(BDependentProvider* dependent) override;

    // ---- settings ----
    double TotalArea() const { return mTotalArea; }
    void SetTotalArea(double area) { mTotalArea = area; }
    float PopulationDensity() const { return mPopulationDensity; }
    // True while the scene is rendered, else the own flag.
    bool ShowPopulated() const;
    // Clearing it removes the populated hairs of the prop.
    void SetShowPopulated(bool show);
    // Skin area of the region's fan triangles (every polygon without a group of the name) at
    // rest; one area per triangle into perTriangle when given. The stored area without geometry.
    double CalcTotalArea(std::vector<double>* perTriangle = nullptr);
    int32_t NumbPopHairs(bool unused);
    // Density = count / area, or 0 when the area is not positive.
    void SetNumbPopHairs(int32_t count);
    int32_t EstimatedPopulation(bool recompute);
    void RandomizeSeed();
    void SetHairWidthMinScale(float s) { mHairWidthMinScale = s; }
    void SetHairWidthMaxScale(float s) { mHairWidthMaxScale = s; }

    // ---- dynamics settings, kept by the hair prop's dynamics channel (0 without one) ----
    float GravityK() const;
    void SetGravityK(float v);
    float SpringK() const;
    void SetSpringK(float v);
    float OverallDamping() const;
    void SetOverallDamping(float v);
    float SpringDamping() const;
    void SetSpringDamping(float v);
    float SelfForce() const;
    void SetSelfForce(float v);
    float StiffExpo() const;
    void SetStiffExpo(float v);
    float WeightVertPct() const;
    void SetWeightVertPct(float v);
    float MaxRotLengthDelta() const;
    void SetMaxRotLengthDelta(float v);
    bool KeepLengths() const;
    void SetKeepLengths(bool v);
    bool CollisionsOn() const;
    void SetCollisionsOn(bool v);

    // ---- links ----
    void SetBaseActor(QEActor3D* actor);
    void SetHairProp(QEHairProp* prop);
    // A hair prop named after the group, parented to actor, with its dynamics channel first.
    QEHairProp* CreateHairProp(QEScene* scene, QEActor3D* actor);

    // ---- hair ----
    // Notifications 1117 and 1119 around GrowGuides; 0.
    int GrowHair(bool unused);
    // One guide per region vertex, grown along its rest normal: 0, or -1 without base geometry,
    // hair prop or region.
    int GrowGuides();
    // The per-hair table for guides already in the prop's geometry (after a read): 0 or -1.
    int AttachGuides();
    // Appends populated hairs interpolated between the guides as guideVerts has them (the hair
    // geometry's own vertices when null): 0 or -1.
    int Populate(const VERTEX* guideVerts, const VERTEX* unused);
    // Turbulence over every hair of verts at the noise of refVerts; roots stay: 0 or -1.
    int ShapeHairs(VERTEX* verts, const VERTEX* refVerts);
    // With rebuild every guide is re-sampled along a spline to n vertices.
    void SetNumbVertsPerHair(int32_t n, bool rebuild);

    // Grows one hair of mVertsPerHair vertices from a random point of the triangle (pa, pb, pc)
    // with the normals blended alike, into geom from vertex index first; its root and normal out.
    void GrowSingleHair(GEOM* geom, int32_t first, const VERTEX* pa, const VERTEX* pb, const VERTEX* pc,
                        const VERTEX* na, const VERTEX* nb, const VERTEX* nc, VERTEX* root, VERTEX* normal);

    float mLengthRange[2] = {0.04f, 0.04f};
    float mClumpiness[2] = {0.2f, 0.2f};
    float mPullDown[2] = {0.0001f, 0.0001f};
    float mPullBack[2] = {0.00015f, 0.00015f};
    float mPullLeft[2] = {0.0f, 0.0f};
    float mWidthRange[2] = {0.4f, 1.0f};  // tip, root
    float mTurbStrength = 3.0f;           // thousandths
    float mTurbScale = 100.0f;
    float mTurbDelay = 0.3f;
    int32_t mSeed = 17;
    float mPopulationDensity = 32000.0f;  // populated hairs per unit of skin area
    int32_t mVertsPerHair = 20;
    bool mShowPopulated = false;
    float mHairWidthMinScale = 0.0007f;
    float mHairWidthMaxScale = 0.0007f;
    BVertGroupProperty mGrowthVerts;  // one bit per base vertex: the region's vertices
    GEOM* mBaseGeom = nullptr;        // borrows: the base actor's geometry
    QEActor3D* mBaseActor = nullptr;  // borrows
    QEHairProp* mHairProp = nullptr;  // borrows
    double mTotalArea = 0.0;
    QEActorNameTag mBaseActorTag;
    QEActorNameTag mHairPropTag;
    char mName[128] = {};

private:
    // Clears the link to the base actor or hair prop that goes away.
    void Forget(BDependentProvider* object);
    void RefreshBaseGeom();
    QEVertDynamicsData* Dynamics() const;
    // Rest vertex normals of the base geometry into the base actor's edge list.
    void RecalcBaseRestNormals();
    // Guide records for the region vertices in increasing order.
    void FillGuideRecords(int32_t guides);
    // Group and material "Hair", the geometry to the prop, guide counts from it.
    void GiveGuidesToProp(GEOM* hair);
};

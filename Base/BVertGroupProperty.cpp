/*
 * Collects the vertices used by a named polygon group into a bit set and lists or writes them by
 * index. The set is sized to the mesh's vertex count, so bit i stands for vertex i. Filling goes
 * from group name to group bit, then over the polygons carrying that bit to their corners. The
 * stored indices are not renumbered when the mesh changes, so the set must then be filled again.
 */
#include "Base/BVertGroupProperty.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"

BVertGroupProperty::BVertGroupProperty() : BDynamicProperty(kTypeCode), mStitchProps(nullptr), mReserved(0) {}

bool BVertGroupProperty::SetFromElemGroup(GEOM* geom, const char* group)
{
    if (!geom) {
        mVerts.SetSize(0);
        return false;
    }
    mVerts.SetSize(geom->numbVerts);
    // Clearing comes before the lookup, so an unknown group leaves an empty set of the right size
    // and a false result.
    mVerts.ClearAllBits();
    return IncludeFromElemGroup(geom, group);
}

bool BVertGroupProperty::IncludeFromElemGroup(GEOM* geom, const char* group)
{
    if (!geom) {
        mVerts.SetSize(0);
        return false;
    }
    mVerts.SetSize(geom->numbVerts);
    int32_t word = 0;
    // The lookup yields a word index and a one-word mask; both are needed to test a polygon's
    // group bits. A zero mask means no such group.
    const uint32_t mask = GEOM_GetGroupBit(geom, group, &word);
    if (!mask)
        return false;
    for (int32_t i = 0; i < geom->numbElems; ++i) {
        const ELEMENT* e = geom->Elem(i);
        if ((e->flags & kElemDeleted) || !(e->groupBits()[word] & mask))
            continue;
        for (int32_t k = 0; k < e->numCorners; ++k) {
            // Widened to 64 bits so that the sum cannot overflow, then checked against the corner
            // table. Corners outside it are skipped.
            const int64_t corner = static_cast<int64_t>(e->firstCorner) + k;
            // Polygons share vertices, and setting a bit twice changes nothing, so no duplicates
            // arise.
            if (corner >= 0 && corner < geom->numbSets)
                mVerts.SetBit(geom->sets[corner]);
        }
    }
    // True means that the group exists; it may still have contributed no vertices.
    return true;
}

void BVertGroupProperty::GetVertsArray(BArray<long>& out) const
{
    out.RemoveAll();
    for (int32_t i = 0; i < mVerts.BitCount(); ++i) {
        if (mVerts.GetBit(i))
            out.Append(i);
    }
}

void BVertGroupProperty::Write(BFile* file, void*)
{
    if (!file)
        return;
    // The opening and closing braces are written even for an empty set, so the block stays well
    // formed.
    file->printf("\tvertsGroup %s\n\t\t{\n", mName.c_str());
    for (int32_t i = 0; i < mVerts.BitCount(); ++i) {
        if (mVerts.GetBit(i))
            file->printf("\t\t\tv\t%d\n", i);
    }
    // The nested block appears only when cloth values are attached. The keys are literal text in
    // the file format, so renaming a struct field must not change them.
    if (const StitchVertsGroupProperties* s = mStitchProps) {
        file->printf("\t\t\tstitchVertsGroupProperties \n\t\t\t{\n");
        file->printf("\t\t\tU_Bend_Resistance    %f\n", double(s->U_Bend_Resistance));
        file->printf("\t\t\tV_Bend_Resistance    %f\n", double(s->V_Bend_Resistance));
        file->printf("\t\t\tU_Stretch_Resistance    %f\n", double(s->U_Stretch_Resistance));
        file->printf("\t\t\tV_Stretch_Resistance    %f\n", double(s->V_Stretch_Resistance));
        file->printf("\t\t\tShear_Resistance    %f\n", double(s->Shear_Resistance));
        file->printf("\t\t\tU_Scale    %f\n", double(s->U_Scale));
        file->printf("\t\t\tV_Scale    %f\n", double(s->V_Scale));
        file->printf("\t\t\tDensity    %f\n", double(s->Density));
        file->printf("\t\t\tThickness    %f\n", double(s->Thickness));
        file->printf("\t\t\tSpring_Resistance    %f\n", double(s->Spring_Resistance));
        file->printf("\t\t\tAir_Damping    %f\n", double(s->Air_Damping));
        file->printf("\t\t\tDynamic_Friction    %f\n", double(s->Dynamic_Friction));
        file->printf("\t\t\tStatic_Friction    %f\n", double(s->Static_Friction));
        file->printf("\t\t\tFriction_Velocity_Cutoff    %f\n", double(s->Friction_Velocity_Cutoff));
        file->printf("\t\t\tCloth_Cloth_Force    %f\n", double(s->Cloth_Cloth_Force));
        file->printf("\t\t\tU_Bend_Rate   %f\n", double(s->U_Bend_Rate));
        file->printf("\t\t\tV_Bend_Rate   %f\n", double(s->V_Bend_Rate));
        file->printf("\t\t\tCloth_Cloth_Friction   %f\n", double(s->Cloth_Cloth_Friction));
        file->printf("\t\t\tDamping_Stretch   %f\n", double(s->Damping_Stretch));
        // Written as 1 or 0 to give the text a fixed form.
        file->printf("\t\t\tget_friction_from_solid   %d\n", s->get_friction_from_solid ? 1 : 0);
        file->printf("\t\t\tUse_Edge_Springs   %d\n", int(s->Use_Edge_Springs));
        file->printf("\t\t\tanisotropic   %d\n", s->anisotropic ? 1 : 0);
        file->printf("\t\t\t}\n");
    }
    file->printf("\n\t\t}\n");
}

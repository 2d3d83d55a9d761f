// A figure's shared materials: one material per name for all its body parts, the look-up by
// internal name that body parts and material channels use, pruning and folding of custom
// materials, and the figure block's own surface values.
#include "QEngine/QEFigure.h"

#include "Base/BGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMtlBlockCommands.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kQEFigureMtlSrc[] = "QEngine/QEFigure_Mtl";

}  // namespace

void FreeMaterial(MEMaterial* material)
{
    // The node tree comes with the material node graph; the texts are freed by the destructor.
    delete material;
}

char* MakeLegalQRBName(char* name)
{
    // Works in place and returns the same pointer, so the text must be writable: "left arm:2"
    // becomes "left_arm_2". Null comes back as null.
    for (char* c = name; c != nullptr && *c != '\0'; ++c)
        if (*c == ' ' || *c == ':')
            *c = '_';
    return name;
}

bool materialUsed(GEOM* mesh, MEMaterial* material)
{
    if (mesh == nullptr || material == nullptr)
        return false;
    // A material counts as used when one of the mesh's slots carries its internal name; the slot's
    // own material pointer is not looked at.
    for (int32_t i = 0; i < mesh->NumMaterials(); ++i) {
        const BGeomMaterial* slot = mesh->Material(i);
        if (slot != nullptr && slot->name == material->mInternalName)
            return true;
    }
    return false;
}

void PurgeUnusedActorMaterials(QEActor3D* actor)
{
    if (actor == nullptr || actor->mGeom == nullptr)
        return;
    // link points at the pointer that leads to the current material, so the head of the list is
    // removed like any other entry. After a removal link stays put, because it already leads to
    // the next material. An actor without a mesh keeps all its materials.
    MEMaterial** link = &actor->mMaterials;
    while (*link != nullptr) {
        MEMaterial* m = *link;
        if (materialUsed(actor->mGeom, m)) {
            link = &m->mNext;
            continue;
        }
        *link = m->mNext;
        m->mNext = nullptr;
        FreeMaterial(m);
    }
}

void CopyMaterialsToFigure(QEFigure* figure, QEActor3D* actor)
{
    if (figure == nullptr || actor == nullptr)
        return;
    // Copies values only and never adds to the figure's list. IncludeActorMaterials has to run
    // first so that each name has a target; a name without one raises an assertion and is skipped.
    for (MEMaterial* m = actor->mMaterials; m != nullptr; m = m->mNext) {
        MEMaterial* target = figure->FindMaterialByInternalName(m->mInternalName.c_str());
        if (target == nullptr) {
            PB_CallAssert_(kQEFigureMtlSrc, __LINE__);
            continue;
        }
        copyMaterial(m, target);
    }
}

int TempSetCustomMaterialsUnique(QEFigure* figure)
{
    if (figure == nullptr)
        return 0;
    // Folds the materials of each body part flagged kActorCustomMaterial into the figure's list,
    // where one name means one material. If two such parts share a name, the part later in the
    // actor list overwrites the values of the earlier one.
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* actor = figure->mActorList.NthItem(i);
        if (actor == nullptr || actor->GetType() != QESceneObject::kBodyPartID ||
            (actor->mFlags & kActorCustomMaterial) == 0 || actor->mGeom == nullptr)
            continue;
        // The order matters: unused materials go first so that they don't overwrite the figure's
        // values, then the names are entered in the figure's list, and only then are values copied
        // onto them.
        GEOM_PurgeUnusedGroups(actor->mGeom);
        PurgeUnusedActorMaterials(actor);
        figure->IncludeActorMaterials(actor);
        CopyMaterialsToFigure(figure, actor);
        // The slots must end up pointing at the figure's materials before the custom flag is
        // dropped. A slot whose name isn't in the list gets null.
        for (int32_t s = 0; s < actor->mGeom->NumMaterials(); ++s) {
            BGeomMaterial* slot = actor->mGeom->Material(s);
            if (slot != nullptr)
                slot->mtl = figure->FindMaterialByInternalName(slot->name.c_str());
        }
        actor->mFlags &= ~kActorCustomMaterial;
    }
    return 0;
}

// ==== the figure's list ===========================================================================

MEMaterial* QEFigure::FindMaterialByInternalName(const char* name) const
{
    return QEFindMaterialInList(mMaterials, name);
}

void QEFigure::AddMaterial(BGeomMaterial* slot)
{
    // The created callback and its data go along with the list, as they do in
    // IncludeActorMaterials, so both ways of adding a material can report it.
    if (slot != nullptr)
        QEMakeSlotMaterial(mMaterials, this, slot, mMaterialCreatedFunc, mMaterialCreatedData);
}

bool QEFigure::FindMaterial(BGeomMaterial* slot, MEMaterial** out) const
{
    return QEFindSlotMaterialInList(mMaterials, slot, out);
}

void QEFigure::IncludeActorMaterials(QEActor3D* actor)
{
    if (actor == nullptr || actor->mGeom == nullptr || actor->mGeom->NumMaterials() == 0)
        return;
    QEBindMeshSlots(actor->mGeom, mMaterials, this, mMaterialCreatedFunc, mMaterialCreatedData);
    // The tracking mesh has slots of its own to bind, unless it is the same mesh, which has just
    // been done.
    if (actor->mTrackingGeom != nullptr && actor->mTrackingGeom != actor->mGeom)
        QEBindMeshSlots(actor->mTrackingGeom, mMaterials, this, mMaterialCreatedFunc, mMaterialCreatedData);
}

void QEFigure::DeleteMaterial(MEMaterial* material)
{
    QEDeleteMaterialFromList(mMaterials, material);
}

void QEFigure::SetMtlModified(bool modified)
{
    // Both setting and clearing are passed on to each actor, so a call with false also resets the
    // actors' own state.
    mFlags = modified ? (mFlags | kFigureMtlModified) : (mFlags & ~kFigureMtlModified);
    for (int32_t i = 1; i <= mActorList.Count(); ++i)
        if (QEActor3D* actor = mActorList.NthItem(i))
            actor->SetMtlModified(modified, false);
}

// ==== the figure block's surface ==================================================================

namespace {

void SetColor(float* c, float r, float g, float b)
{
    // The fourth value is an intensity that GetColor multiplies in. Setting it to 1 makes a colour
    // read back just as it was given.
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = 1.0f;
}

void GetColor(const float* c, float* r, float* g, float* b)
{
    // Each output may be null when the caller doesn't want it. A stored red of 0.8 with an
    // intensity of 0.5 reads as 0.4.
    if (r != nullptr)
        *r = c[0] * c[3];
    if (g != nullptr)
        *g = c[1] * c[3];
    if (b != nullptr)
        *b = c[2] * c[3];
}

}  // namespace

void QEFigure::SetKd(float r, float g, float b)
{
    SetColor(mKdColor, r, g, b);
}
void QEFigure::SetKs(float r, float g, float b)
{
    SetColor(mKsColor, r, g, b);
}
void QEFigure::SetTextureColor(float r, float g, float b)
{
    SetColor(mTextureColor, r, g, b);
}
void QEFigure::GetKd(float* r, float* g, float* b) const
{
    GetColor(mKdColor, r, g, b);
}
void QEFigure::GetKs(float* r, float* g, float* b) const
{
    GetColor(mKsColor, r, g, b);
}
void QEFigure::GetTextureColor(float* r, float* g, float* b) const
{
    GetColor(mTextureColor, r, g, b);
}

// ==== preview drawing ===============================================================================

void VrelRGBForeColor(const RGBColor* color)
{
    CPB_Context3d* context = gVrelDContext;
    if (context == nullptr || color == nullptr)
        return;
    // The 16-bit components are cut to their high bytes and packed as red, green, blue: 0xFFFF,
    // 0x8000, 0 gives 0xFF8000. The colour takes effect at the next VrelLineTo, which hands it to
    // the scanner.
    context->mForeColor =
        static_cast<uint32_t>((color->red >> 8) << 16 | (color->green >> 8) << 8 | color->blue >> 8);
}

void VrelLineTo(float x0, float y0, float x1, float y1, unsigned char mode4)
{
    CPB_Context3d* context = gVrelDContext;
    if (context == nullptr)
        return;
    // The line mode is changed for this one line and ends as 0, not as whatever it was before the
    // call.
    if (mode4)
        context->mLineMode = 4;
    context->mLineScanner.SetColor(context->mForeColor);
    context->mLineScanner.RealLineTo(x0, y0, x1, y1);
    if (mode4)
        context->mLineMode = 0;
}

void VrelLineTo(float x0, float y0, float, float x1, float y1, float, unsigned char mode4)
{
    // The z values are dropped; the line is drawn from x and y alone.
    VrelLineTo(x0, y0, x1, y1, mode4);
}

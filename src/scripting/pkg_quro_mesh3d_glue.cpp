/*
 * Lets scripts edit the faces and materials of a 3D mesh while keeping their handles in step with
 * what the mesh still holds. Removing something collects the addresses of the object and of the
 * members a script could refer to, and passes them to RV_Lua::ForgetObjects. Added materials are
 * copied, so the mesh and the script do not share one object.
 */
#include "src/scripting/pkg_quro_mesh3d_glue.h"

#include "lib_quro/m_mesh3d.h"
#include "rv_scripting/rv_lua.h"

#include <vector>

namespace {

// A face or material and the objects a script may hold inside it (field getters hand out
// references into it).
void AppendFace(std::vector<void*>& objects, M_Face3D* face)
{
    if (!face)
        return;
    objects.push_back(face);
    objects.push_back(&face->normal);
}

void AppendMaterial(std::vector<void*>& objects, M_Material3D* material)
{
    if (!material)
        return;
    // Members that getters hand out by reference have addresses of their own, so each is listed
    // beside the material; a new member of that sort belongs here too.
    objects.push_back(material);
    objects.push_back(&material->name);
    objects.push_back(&material->color);
    objects.push_back(&material->edgeColor);
    objects.push_back(&material->texturePath);
    objects.push_back(&material->opacityPath);
}

bool InList(int i, int count)
{
    return i >= 0 && i < count;
}

}  // namespace

M_Material3D* Material(M_Mesh3D* mesh, int i)
{
    // Fetching index 0 or below also turns edge drawing off on the first material, so a script
    // that wants edges there sets them after the fetch.
    if (i <= 0 && mesh->CountMaterials() > 0)
        mesh->Material(0)->drawEdges = false;
    return mesh->Material(i);
}

void AddMaterial(M_Mesh3D* mesh, M_Material3D* material)
{
    if (!material)
        return;
    // Copied field by field, so a field added to M_Material3D has to be added here to reach the
    // mesh.
    M_Material3D* copy = new M_Material3D;
    copy->name = material->name;
    copy->selected = material->selected;
    copy->color = material->color;
    copy->drawEdges = material->drawEdges;
    copy->edgeColor = material->edgeColor;
    copy->edgeWidth = material->edgeWidth;
    copy->texturePath = material->texturePath;
    copy->opacityPath = material->opacityPath;
    mesh->AddMaterial(copy);
}

void RemoveFace(M_Mesh3D* mesh, int i)
{
    if (!InList(i, mesh->CountFaces()))
        return;
    std::vector<void*> objects;
    AppendFace(objects, mesh->Face(i));
    // The handles are dropped while the face still exists, because its address and its normal's
    // are taken from it.
    RV_Lua::ForgetObjects(objects.data(), static_cast<int>(objects.size()));
    mesh->RemoveFace(i);
}

void RemoveMaterial(M_Mesh3D* mesh, int i)
{
    const int before = mesh->CountMaterials();
    if (!InList(i, before))
        return;
    // The pointer is taken before the removal, since afterwards the index may refer to a different
    // material or to none.
    M_Material3D* material = mesh->Material(i);
    mesh->RemoveMaterial(i);
    // The mesh keeps its last material; only a material that went is forgotten.
    if (mesh->CountMaterials() < before) {
        std::vector<void*> objects;
        AppendMaterial(objects, material);
        RV_Lua::ForgetObjects(objects.data(), static_cast<int>(objects.size()));
    }
}

void Clear(M_Mesh3D* mesh)
{
    std::vector<void*> objects;
    for (int i = 0; i < mesh->CountFaces(); i++)
        AppendFace(objects, mesh->Face(i));
    for (int i = 0; i < mesh->CountMaterials(); i++)
        AppendMaterial(objects, mesh->Material(i));
    // One call covers every face and material, and it comes before Empty because the lists are
    // read from the mesh.
    RV_Lua::ForgetObjects(objects.data(), static_cast<int>(objects.size()));
    mesh->Empty();
}

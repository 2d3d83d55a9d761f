// The members of M_Mesh3D whose binding adds to the mesh operation: the first material's edge flag,
// copied materials, and script objects cut loose before faces and materials are destroyed. Bound as
// members (tolua_outside) under the operation's own name, which a missing self reports.
// Holds nothing; borrows the mesh and material for the call.
#pragma once

class M_Material3D;
class M_Mesh3D;

// Material i, an i below 0 taken as 0; an index passed at or below 0 also stops the first material
// drawing its edges. At or past the end: the range text and null.
M_Material3D* Material(M_Mesh3D* mesh, int i);
// A copy of the material joins the mesh, so that no material has two owners; null is ignored.
void AddMaterial(M_Mesh3D* mesh, M_Material3D* material);
// The operations that destroy faces or materials, after the script objects of what goes (and of
// the objects embedded in it) are cut loose.
void RemoveFace(M_Mesh3D* mesh, int i);
void RemoveMaterial(M_Mesh3D* mesh, int i);
void Clear(M_Mesh3D* mesh);

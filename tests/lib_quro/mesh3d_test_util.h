// Checks shared by the 3D mesh tests: a mesh read from damaged text indexes only what it holds.
#pragma once

#include "lib_quro/m_mesh3d.h"

#include <gtest/gtest.h>
#include <string>

namespace mesh3dtest {

// Every face has 3 or 4 corners, each naming a point of the mesh, a normal or -1 and a texture
// point or -1, and the face a material of the mesh. text names the input in failures. Use through
// ASSERT_NO_FATAL_FAILURE: the first fault stops the check.
inline void AssertFacesIndexTheMesh(M_Mesh3D& mesh, const std::string& text)
{
    for (int i = 0; i < mesh.CountFaces(); i++) {
        const M_Face3D* f = mesh.Face(i);
        ASSERT_TRUE(f->numP == 3 || f->numP == 4) << text;
        const int p[4] = {f->p1, f->p2, f->p3, f->p4};
        const int n[4] = {f->n1, f->n2, f->n3, f->n4};
        const int t[4] = {f->t1, f->t2, f->t3, f->t4};
        for (int j = 0; j < f->numP; j++) {
            ASSERT_TRUE(p[j] >= 0 && p[j] < mesh.CountPoints()) << text;
            ASSERT_TRUE(n[j] >= -1 && n[j] < mesh.CountNormals()) << text;
            ASSERT_TRUE(t[j] >= -1 && t[j] < mesh.CountTexturePoints()) << text;
        }
        ASSERT_LT(f->matID, mesh.CountMaterials()) << text;
    }
}

}  // namespace mesh3dtest

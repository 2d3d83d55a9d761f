// Triangle meshes for the collision tests and benchmark: owning BTriMesh roots over vertex
// arrays the fixture keeps, and seeded bumpy sheets of a chosen triangle count.
#pragma once

#include "Base/BTriMesh.h"
#include "Base/BVTree.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

struct CollisionObject {
    std::vector<VERTEX> verts;
    std::vector<BTri> tris;
    std::unique_ptr<BTriMesh> mesh;  // the owning root: copies of tris as its range and complete list
    std::unique_ptr<BVTree> tree;

    // Makes the owning mesh the way the collision owner does (ids, arrays, mOwnsData).
    void MakeMesh(int32_t id)
    {
        mesh.reset(new BTriMesh());
        mesh->mId = id;
        mesh->mBaseVerts = verts.data();
        mesh->mCurVerts = verts.data();
        mesh->mVertCount = static_cast<int32_t>(verts.size());
        mesh->mTriCount = static_cast<int32_t>(tris.size());
        mesh->mTris = new BTri[tris.size()];
        mesh->mAllTris = new BTri[tris.size()];
        for (size_t i = 0; i < tris.size(); ++i)
            mesh->mTris[i] = mesh->mAllTris[i] = tris[i];
        mesh->mOwnsData = true;
    }

    // Builds and refits the tree over the current vertices.
    void MakeTree()
    {
        tree.reset(new BVTree(false));
        tree->mMesh = mesh.get();
        tree->BuildHierarchy(0);
        tree->UpdateHierarchy(verts.data(), nullptr);
    }

    void Add(int32_t a, int32_t b, int32_t c)
    {
        BTri t = {};
        t.mV0 = a;
        t.mV1 = b;
        t.mV2 = c;
        t.mPoly = static_cast<int32_t>(tris.size());
        t.mIndex = static_cast<int32_t>(tris.size());
        tris.push_back(t);
    }
};

// A sheet of cols x rows quads (two triangles each) over [0, 1]^2 with seeded bumps of the given
// height, placed by worldFromSheet (row vectors: p' = p * M).
inline void MakeBumpySheet(CollisionObject& o, int cols, int rows, float height, unsigned seed,
                           const float worldFromSheet[4][4])
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> bump(-height, height);
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= cols; ++i) {
            const float p[3] = {float(i) / cols, float(j) / rows, bump(rng)};
            VERTEX v;
            v.x = p[0] * worldFromSheet[0][0] + p[1] * worldFromSheet[1][0] + p[2] * worldFromSheet[2][0] +
                  worldFromSheet[3][0];
            v.y = p[0] * worldFromSheet[0][1] + p[1] * worldFromSheet[1][1] + p[2] * worldFromSheet[2][1] +
                  worldFromSheet[3][1];
            v.z = p[0] * worldFromSheet[0][2] + p[1] * worldFromSheet[1][2] + p[2] * worldFromSheet[2][2] +
                  worldFromSheet[3][2];
            o.verts.push_back(v);
        }
    }
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            const int32_t v00 = j * (cols + 1) + i, v10 = v00 + 1, v01 = v00 + cols + 1, v11 = v01 + 1;
            o.Add(v00, v10, v11);
            o.Add(v00, v11, v01);
        }
    }
}

// Two crossing sheets of 2 * cols * rows triangles each: the first flat in z, the second tilted
// about the x axis so that it passes through the first.
inline void MakeCrossingSheets(CollisionObject& a, CollisionObject& b, int cols, int rows, unsigned seed)
{
    const float flat[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    const float tilted[4][4] = {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0.1f, 0.2f, -0.3f, 1}};
    MakeBumpySheet(a, cols, rows, 0.02f, seed, flat);
    MakeBumpySheet(b, cols, rows, 0.02f, seed + 1, tilted);
    a.MakeMesh(1);
    b.MakeMesh(2);
}

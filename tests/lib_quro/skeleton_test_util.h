// Helpers for the skeleton tests: bones added at a rest pose or as a tree of parents, points through
// a bone matrix, and a check of both components of a vector.
#pragma once

#include "lib_quro/m_bone.h"
#include "lib_quro/m_skeleton.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_vector.h"

#include <gtest/gtest.h>
#include <initializer_list>

#define EXPECT_VEC2_NEAR(v, ex, ey, tol)  \
    do {                                  \
        const RV_Vector2 got_ = (v);      \
        EXPECT_NEAR(got_.x, (ex), (tol)); \
        EXPECT_NEAR(got_.y, (ey), (tol)); \
    } while (0)

namespace skeltest {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTol = 1e-5f;

inline RV_Vector2 Apply(const RV_Matrix& m, RV_Vector2 p)
{
    m.Transform(p);
    return p;
}

// A bone of s whose rest pose (frame 0) and current pose are both pos and angle, scale 1.
inline M_Bone* AddBone(M_Skeleton& s, int parent, RV_Vector2 pos, float angle, float length)
{
    M_Bone* b = s.AddBone(0);
    b->fParent = parent;
    b->fLength = length;
    b->fAnimPos.SetValue(0, pos);
    b->fAnimAngle.SetValue(0, angle);
    b->fPos = pos;
    b->fAngle = angle;
    return b;
}

// Adds one bone at frame 0 per entry, then gives bone k (counted from the first added) the parent
// parents[k] (-1: a root).
inline void AddTree(M_Skeleton& s, std::initializer_list<int> parents)
{
    const int first = s.GetNumBones();
    for (size_t k = 0; k < parents.size(); k++)
        s.AddBone(0);
    int k = first;
    for (int parent : parents)
        s.GetBone(k++)->fParent = parent;
}

}  // namespace skeltest

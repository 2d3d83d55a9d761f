#include "Base/BCollisionTypes.h"

#include "Base/BMatrix.h"
#include "Base/BVTree.h"

#include <cmath>

bool IsBoundingBoxDisjoint(BVTree* a, float (*worldFromA)[4], BVTree* b, float (*worldFromB)[4])
{
    // aFromB = worldFromB, then the inverse of worldFromA: a point of b's frame times aFromB lies
    // in a's frame.
    float aFromWorld[4][4], aFromB[4][4];
    if (MAT_Inverse(4, worldFromA, aFromWorld) != 0)
        return false;  // a degenerate placement separates nothing
    MAT_Concat4x4(worldFromB, aFromWorld, aFromB);

    const float cb[3] = {0.5f * (b->mMin[0] + b->mMax[0]), 0.5f * (b->mMin[1] + b->mMax[1]),
                         0.5f * (b->mMin[2] + b->mMax[2])};
    float T[3], ha[3], hb[3], B[3][4];
    for (int k = 0; k < 3; ++k) {
        const float ca = 0.5f * (a->mMin[k] + a->mMax[k]);
        T[k] = cb[0] * aFromB[0][k] + cb[1] * aFromB[1][k] + cb[2] * aFromB[2][k] + aFromB[3][k] - ca;
        ha[k] = 0.5f * (a->mMax[k] - a->mMin[k]);
        hb[k] = 0.5f * (b->mMax[k] - b->mMin[k]);
        // Row k of aFromB is b's axis k in a's frame; the test reads axes as columns.
        for (int j = 0; j < 3; ++j)
            B[k][j] = aFromB[j][k];
        B[k][3] = 0.0f;
    }
    return IsObbDisjoint(B, T, ha, hb);
}

bool IsObbDisjoint(float B[3][4], float T[3], float a[3], float b[3])
{
    const float eps = 1e-6f;
    float Bf[3][3];  // |Bij| + 1e-6
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            Bf[i][j] = std::fabs(B[i][j]) + eps;
    }
    // !(left <= right): a NaN on either side separates.
    auto separated = [](float left, float right) { return !(left <= right); };

    // A's face axes and B's, in the order A0, B0, A1, A2, B1, B2.
    if (separated(std::fabs(T[0]), a[0] + Bf[0][0] * b[0] + Bf[0][1] * b[1] + Bf[0][2] * b[2]))
        return true;
    if (separated(std::fabs(T[0] * B[0][0] + T[1] * B[1][0] + T[2] * B[2][0]),
                  b[0] + a[0] * Bf[0][0] + a[1] * Bf[1][0] + a[2] * Bf[2][0]))
        return true;
    if (separated(std::fabs(T[1]), a[1] + Bf[1][0] * b[0] + Bf[1][1] * b[1] + Bf[1][2] * b[2]))
        return true;
    if (separated(std::fabs(T[2]), a[2] + Bf[2][0] * b[0] + Bf[2][1] * b[1] + Bf[2][2] * b[2]))
        return true;
    if (separated(std::fabs(T[0] * B[0][1] + T[1] * B[1][1] + T[2] * B[2][1]),
                  b[1] + a[0] * Bf[0][1] + a[1] * Bf[1][1] + a[2] * Bf[2][1]))
        return true;
    if (separated(std::fabs(T[0] * B[0][2] + T[1] * B[1][2] + T[2] * B[2][2]),
                  b[2] + a[0] * Bf[0][2] + a[1] * Bf[1][2] + a[2] * Bf[2][2]))
        return true;

    // Edge-edge axes Ai x Bj: i selects the two other rows (p, q), j the two other columns (r, s).
    static const int kOther[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const int p = kOther[i][0], q = kOther[i][1];
        for (int j = 0; j < 3; ++j) {
            const int r = kOther[j][0], s = kOther[j][1];
            // Left side |T_q B_pj - T_p B_qj| up to sign; right side a_p|B_qj| + a_q|B_pj| +
            // b_r|B_is| + b_s|B_ir|.
            const float left = std::fabs(T[q] * B[p][j] - T[p] * B[q][j]);
            const float right = a[p] * Bf[q][j] + a[q] * Bf[p][j] + b[r] * Bf[i][s] + b[s] * Bf[i][r];
            if (separated(left, right))
                return true;
        }
    }
    return false;
}

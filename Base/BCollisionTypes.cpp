#include "Base/BCollisionTypes.h"

#include "Base/BMatrix.h"
#include "Base/BVTree.h"

#include <cmath>

bool IsBoundingBoxDisjoint(BVTree* a, float (*worldFromA)[4], BVTree* b, float (*worldFromB)[4])
{
    // aFromB = worldFromB, then the inverse of worldFromA.
    float aFromWorld[4][4], aFromB[4][4];
    if (MAT_Inverse(4, worldFromA, aFromWorld) != 0)
        return false;  // a degenerate placement separates nothing
    MAT_Concat4x4(worldFromB, aFromWorld, aFromB);

    double ca[3], ha[3], cbLocal[3], hb[3];
    for (int k = 0; k < 3; ++k) {
        ca[k] = 0.5 * (double(a->mMin[k]) + a->mMax[k]);
        ha[k] = 0.5 * (double(a->mMax[k]) - a->mMin[k]);
        cbLocal[k] = 0.5 * (double(b->mMin[k]) + b->mMax[k]);
        hb[k] = 0.5 * (double(b->mMax[k]) - b->mMin[k]);
    }
    // b's centre and its three half-axis vectors (rows of aFromB, scaled) in a's frame.
    double d[3], e[3][3];
    for (int k = 0; k < 3; ++k) {
        d[k] = cbLocal[0] * aFromB[0][k] + cbLocal[1] * aFromB[1][k] + cbLocal[2] * aFromB[2][k] +
               aFromB[3][k] - ca[k];
        for (int i = 0; i < 3; ++i)
            e[i][k] = hb[i] * aFromB[i][k];
    }
    auto separates = [&](const double L[3]) {
        double ra = 0.0, rb = 0.0;
        for (int i = 0; i < 3; ++i) {
            ra += std::fabs(L[i]) * ha[i];
            rb += std::fabs(L[0] * e[i][0] + L[1] * e[i][1] + L[2] * e[i][2]);
        }
        return std::fabs(L[0] * d[0] + L[1] * d[1] + L[2] * d[2]) > ra + rb;
    };
    // a's axes, b's axes and their nine cross products; a zero axis never separates.
    for (int i = 0; i < 3; ++i) {
        const double L[3] = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
        if (separates(L))
            return true;
    }
    for (int i = 0; i < 3; ++i) {
        if (separates(e[i]))
            return true;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // (unit axis i of a) x e[j]
            const double* v = e[j];
            double L[3];
            if (i == 0) {
                L[0] = 0.0, L[1] = -v[2], L[2] = v[1];
            } else if (i == 1) {
                L[0] = v[2], L[1] = 0.0, L[2] = -v[0];
            } else {
                L[0] = -v[1], L[1] = v[0], L[2] = 0.0;
            }
            if (separates(L))
                return true;
        }
    }
    return false;
}

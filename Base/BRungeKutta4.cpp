/*
 * Advances an array of points by one step from four evaluations of the rates. BRungeKutta4 lets
 * derivs and the optional constrain change its working arrays, sums the weighted rates in r1 and
 * r2, and makes the final move from x to y with those sums.
 */
#include "Base/BRungeKutta4.h"

#include <memory>
#include <new>

bool BRungeKutta4(VERTEX* x, VERTEX* y, VERTEX* r1, VERTEX* r2, int32_t n, float h, BRungeKutta4Derivs derivs,
                  BRungeKutta4Constrain constrain, void* user, bool finalStep)
{
    if (n < 0)
        n = 0;
    std::unique_ptr<VERTEX[]> work;
    if (n > 0) {
        work.reset(new (std::nothrow) VERTEX[3 * static_cast<size_t>(n)]);
        if (!work)
            return false;
    }
    // One block holds the trial state, then w1 and w2: with n = 4 they start at 0, 4 and 8.
    VERTEX* s = work.get();
    VERTEX* w1 = n > 0 ? s + n : nullptr;
    VERTEX* w2 = n > 0 ? s + 2 * n : nullptr;
    const float half = h * 0.5f, sixth = 1.0f / 6.0f, third = 1.0f / 3.0f;
    // Copied before clearing: derivs starts from the incoming rates, while r1 and r2 then serve as
    // the sums.
    BRungeKutta4CopyDerivs(r1, w1, n);
    BRungeKutta4CopyDerivs(r2, w2, n);
    BRungeKutta4ClearDerivs(r1, n);
    BRungeKutta4ClearDerivs(r2, n);

    // Stages 1 to 3 end in a trial state at h/2, h/2 and h; stage 4 only adds its rates.
    const float stageStep[3] = {half, half, h};
    const float stageWeight[4] = {sixth, third, third, sixth};
    VERTEX* state = x;
    for (int stage = 0; stage < 4; ++stage) {
        derivs(state, w1, w2, n, user);
        if (stage < 3) {
            // Each trial state starts again from x, not from the previous trial.
            BRungeKutta4ApplyDerivs(x, s, w1, w2, n, stageStep[stage]);
            if (constrain)
                constrain(x, s, w1, w2, n, user, stageStep[stage], false);
            state = s;
        }
        // Added after constrain, so its corrections to w1 and w2 count. The weights 1/6, 1/3, 1/3
        // and 1/6 add up to 1.
        BRungeKutta4CombineDerivs(r1, w1, n, stageWeight[stage]);
        BRungeKutta4CombineDerivs(r2, w2, n, stageWeight[stage]);
    }
    BRungeKutta4ApplyDerivs(x, y, r1, r2, n, h);
    if (constrain)
        constrain(x, y, r1, r2, n, user, h, finalStep);
    return true;
}

void BRungeKutta4CopyDerivs(const VERTEX* src, VERTEX* dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
}

void BRungeKutta4ClearDerivs(VERTEX* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = {0.0f, 0.0f, 0.0f};
}

void BRungeKutta4ApplyDerivs(const VERTEX* base, VERTEX* out, const VERTEX* rates, const VERTEX*, int n,
                             float h)
{
    for (int i = 0; i < n; ++i)
        out[i] = {base[i].x + h * rates[i].x, base[i].y + h * rates[i].y, base[i].z + h * rates[i].z};
}

void BRungeKutta4CombineDerivs(VERTEX* acc, const VERTEX* rates, int n, float h)
{
    for (int i = 0; i < n; ++i) {
        acc[i].x += h * rates[i].x;
        acc[i].y += h * rates[i].y;
        acc[i].z += h * rates[i].z;
    }
}

/*
 * Checks the BRungeKutta4 integrator and its array helpers. The integrator calls back for rates
 * and, if a constraint function is given, after each stage; both callbacks receive the same user
 * pointer, through which ConstantRates and Record count their calls in a Calls object. Constant
 * rates and exponential decay have results that can be worked out by hand.
 */
#include "Base/BRungeKutta4.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Calls {
    // lastCount starts at -1 so that a callback with a count of 0 can be told from no callback at
    // all.
    int derivs = 0, constraints = 0, finals = 0, lastCount = -1;
    std::vector<float> steps;
    VERTEX velocity = {1, 2, 3};
    VERTEX force = {0, -9.8f, 0};
};

void ConstantRates(VERTEX*, VERTEX* r1, VERTEX* r2, int32_t n, void* user)
{
    Calls* c = static_cast<Calls*>(user);
    ++c->derivs;
    c->lastCount = n;
    for (int i = 0; i < n; ++i) {
        r1[i] = c->velocity;
        r2[i] = c->force;
    }
}

void Record(VERTEX*, VERTEX*, VERTEX*, VERTEX*, int32_t, void* user, float step, bool finalStep)
{
    Calls* c = static_cast<Calls*>(user);
    ++c->constraints;
    c->steps.push_back(step);
    c->finals += finalStep ? 1 : 0;
}

// dx/dt = -x: one step of size h multiplies x by the Taylor polynomial 1 - h + h²/2 - h³/6 + h⁴/24.
void Decay(VERTEX* s, VERTEX* r1, VERTEX*, int32_t n, void*)
{
    for (int i = 0; i < n; ++i)
        r1[i] = {-s[i].x, -s[i].y, -s[i].z};
}

TEST(BRungeKutta4, ConstantRatesGiveTheLinearStep)
{
    // The fives must leave no trace: r1 ends up holding the averaged rates, here (1, 2, 3).
    VERTEX x[2] = {{0, 0, 0}, {1, 1, 1}}, y[2], r1[2] = {{5, 5, 5}, {5, 5, 5}}, r2[2] = {};
    Calls calls;
    ASSERT_TRUE(BRungeKutta4(x, y, r1, r2, 2, 0.5f, ConstantRates, Record, &calls, true));
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(y[i].x, x[i].x + 0.5f * 1);
        EXPECT_FLOAT_EQ(y[i].z, x[i].z + 0.5f * 3);
        EXPECT_FLOAT_EQ(r1[i].y, 2);
        EXPECT_FLOAT_EQ(r2[i].y, -9.8f);  // the weights sum to 1
    }
    EXPECT_EQ(calls.derivs, 4);
    ASSERT_EQ(calls.constraints, 4);
    // For a step of 0.5 the first two stages advance by half of it and the last two by all of it.
    const float steps[4] = {0.25f, 0.25f, 0.5f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(calls.steps[i], steps[i]) << i;
    EXPECT_EQ(calls.finals, 1);
}

TEST(BRungeKutta4, FourthOrderOnExponentialDecay)
{
    const float h = 0.1f;
    VERTEX x[1] = {{1, 2, -4}}, y[1], r1[1] = {}, r2[1] = {};
    ASSERT_TRUE(BRungeKutta4(x, y, r1, r2, 1, h, Decay, nullptr, nullptr, false));
    // For h = 0.1 the factor is about 0.9048375.
    double factor = 1 - h + h * h / 2 - h * h * h / 6 + h * h * h * h / 24;
    EXPECT_NEAR(y[0].x, factor, 1e-6);
    EXPECT_NEAR(y[0].z, -4 * factor, 4e-6);
    // Without a constraint the result is exactly x + h·r1 with the averaged rates.
    EXPECT_EQ(y[0].y, x[0].y + h * r1[0].y);
}

TEST(BRungeKutta4, ZeroCountStillCallsBack)
{
    Calls calls;
    EXPECT_TRUE(
        BRungeKutta4(nullptr, nullptr, nullptr, nullptr, 0, 1.0f, ConstantRates, Record, &calls, true));
    EXPECT_EQ(calls.derivs, 4);
    EXPECT_EQ(calls.constraints, 4);
    EXPECT_EQ(calls.lastCount, 0);
}

TEST(BRungeKutta4, ArrayHelpers)
{
    VERTEX a[2] = {{1, 2, 3}, {4, 5, 6}}, b[2], c[2];
    BRungeKutta4CopyDerivs(a, b, 2);
    EXPECT_EQ(b[1].y, 5.0f);
    // c = a + 2 · b, so c[1].z is 6 + 2 · 6 = 18.
    BRungeKutta4ApplyDerivs(a, c, b, nullptr, 2, 2.0f);
    EXPECT_EQ(c[1].z, 18.0f);
    // Adds the scaled array in place: c[0].x goes from 3 to 3 - 1 = 2.
    BRungeKutta4CombineDerivs(c, a, 2, -1.0f);
    EXPECT_EQ(c[0].x, 2.0f);
    BRungeKutta4ClearDerivs(c, 2);
    EXPECT_EQ(c[1].x + c[1].y + c[1].z, 0.0f);
}

}  // namespace

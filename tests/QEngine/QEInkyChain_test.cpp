// IK chains: links, weights and their normalisation, insertion and deletion, names, and the
// solver: no pass near the goal, out of reach, hinges that cannot turn, fixed links, and reach
// over a seeded table of goals for a leg and an arm.
#include "QEngine/QEInkyChain.h"

#include "Base/BMatrix.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

float Distance(const VERTEX& a, const VERTEX& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A straight chain hanging from (0, 1, 0) down -y, link lengths as given, identity matrices (the
// points are the world points), figure-like weights.
void BuildDownwardChain(QEInkyChain& chain, const std::vector<float>& lengths, int jointType = 0)
{
    float y = 1.0f;
    float w = 1.0f;
    for (float len : lengths) {
        VERTEX o = {0, y, 0}, e = {0, y - len, 0};
        int i = chain.AddLink(w, &o, &e, nullptr, jointType);
        if (i > 0)
            chain.SetLinkParentStatus(i, i - 1, 1);
        w *= 0.2f;
        y -= len;
    }
    chain.SetOnOff(1);
}

void SetGoal(QEInkyChain& chain, VERTEX goal)
{
    float m[4][4];
    MAT_Identity(m);
    chain.SetGoalWorldMat(m);
    chain.SetGoalVert(&goal);
}

// Counts the world-point placements, which the solver makes a known number of per pass.
class CountingChain : public QEInkyChain {
public:
    void PlaceOriginEndpoint(int link) override
    {
        ++placements;
        QEInkyChain::PlaceOriginEndpoint(link);
    }
    int placements = 0;
};

}  // namespace

TEST(QEInkyChain, WeightsAreAbsoluteAndNormalised)
{
    struct Case {
        const char* name;
        std::vector<float> weights;
        bool absolute;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"relative", {1, 1, 2}, false, {0.25f, 0.25f, 0.5f}},
        {"absolute", {1, 1, 2}, true, {0.25f, 1.0f / 3.0f, 1.0f}},
        {"all zero", {0, 0, 0}, false, {1e-6f, 1e-6f, 1e-6f}},
        {"negative stored positive", {-2.5f, 2.5f}, false, {0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QEInkyChain chain;
        chain.SetAbsoluteWeight(c.absolute);
        for (size_t i = 0; i < c.weights.size(); ++i)
            chain.NewLink();
        for (size_t i = 0; i < c.weights.size(); ++i)
            chain.SetLinkWeight(static_cast<int>(i), c.weights[i]);
        for (size_t i = 0; i < c.weights.size(); ++i) {
            EXPECT_FLOAT_EQ(chain.links[i].weight, std::fabs(c.weights[i]));
            EXPECT_NEAR(chain.links[i].normWeight, c.expected[i], 1e-7f);
        }
    }
}

TEST(QEInkyChain, LinksInsertDeleteAndFind)
{
    QEInkyChain chain;
    EXPECT_EQ(chain.linkCount, 0);
    chain.SetOnOff(1);
    EXPECT_EQ(chain.GetOnOff(), 0) << "a chain without links is off";
    int a = 7, b = 8;
    VERTEX o = {1, 2, 3}, e = {4, 5, 6};
    EXPECT_EQ(chain.AddLink(2.0f, &o, &e, nullptr, 1), 0);
    EXPECT_EQ(chain.NewLink(), 1);
    EXPECT_EQ(chain.GetOnOff(), 1);
    EXPECT_FLOAT_EQ(chain.links[1].minAngle, -3.4028235e38f);
    EXPECT_FLOAT_EQ(chain.links[1].maxAngle, 3.4028235e38f);
    EXPECT_EQ(chain.links[1].parent, -1);
    chain.SetLinkData(0, &a);
    chain.SetLinkData(1, &a);
    EXPECT_EQ(chain.FindLinkByData(&a), 0) << "the first of two links with the same data";
    EXPECT_EQ(chain.FindLinkByData(&b), -1);

    // Beyond the end nothing; at the end the same as AddLink.
    chain.InsertLink(1.0f, &o, &e, nullptr, 0, 5);
    EXPECT_EQ(chain.linkCount, 2);
    chain.InsertLink(3.0f, &e, &o, nullptr, 2, 2);
    ASSERT_EQ(chain.linkCount, 3);
    EXPECT_FLOAT_EQ(chain.links[2].weight, 3.0f);
    EXPECT_EQ(chain.links[2].jointType, 2);
    EXPECT_EQ(chain.links[2].data, nullptr);

    // In the middle: later records move up, the new one gets the values, and every link hangs
    // from the one before it.
    chain.SetLinkParent(2, 1);
    chain.InsertLink(5.0f, &o, &o, &e, 1, 1);
    ASSERT_EQ(chain.linkCount, 4);
    EXPECT_FLOAT_EQ(chain.links[1].weight, 5.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chain.links[i].parent, i - 1) << i;
    EXPECT_EQ(chain.links[3].parentStatus, 1);
    EXPECT_FLOAT_EQ(chain.links[1].hingePoint.x, 4.0f);
    EXPECT_FLOAT_EQ(chain.links[3].weight, 3.0f);
    EXPECT_FLOAT_EQ(chain.links[0].weight, 2.0f);

    EXPECT_EQ(chain.DeleteLink(4), -1);
    EXPECT_EQ(chain.DeleteLink(0), 0);
    ASSERT_EQ(chain.linkCount, 3);
    EXPECT_EQ(chain.links[0].parent, -1);
    EXPECT_EQ(chain.links[2].parent, 1);
    EXPECT_FLOAT_EQ(chain.links[0].weight, 5.0f);
    EXPECT_FLOAT_EQ(chain.links[2].weight, 3.0f);

    const std::string forty(40, 'n');
    chain.SetName(forty.c_str());
    chain.SetInternalName("LeftLeg");
    EXPECT_EQ(std::string(chain.name), std::string(31, 'n'));
    EXPECT_STREQ(chain.internalName, "LeftLeg");
}

TEST(QEInkyChain, RotationFunctions)
{
    float r[4][4];
    VERTEX x = {1, 0, 0}, y = {0, 1, 0}, minusX = {-1, 0, 0};
    EXPECT_EQ(INKIN_VectRotateAdjustable(&y, &x, 0.0f, r), 1);
    EXPECT_EQ(INKIN_VectRotateAdjustable(&x, &x, 1.0f, r), 0) << "already along the target";
    EXPECT_FLOAT_EQ(r[0][0], 1.0f);
    EXPECT_EQ(INKIN_VectRotateAdjustable(&y, &x, 1.0f, r), 1);
    VERTEX turned;
    MAT_VertTransform(&x, &turned, 1, r);
    EXPECT_NEAR(Distance(turned, y), 0.0f, 1e-3f);
    // Exactly behind: the angle comes from acos(-0.999995), so the turn is nearly a half turn.
    EXPECT_EQ(INKIN_VectRotateAdjustable(&minusX, &x, 1.0f, r), 1);
    MAT_VertTransform(&x, &turned, 1, r);
    EXPECT_NEAR(turned.x, std::cos(std::acos(-0.999995f)), 1e-3f);
    // A half turn about the fallback axis.
    EXPECT_EQ(INKIN_vectRotate(&minusX, &x, 3.1415927f, r), 1);
    MAT_VertTransform(&x, &turned, 1, r);
    EXPECT_NEAR(turned.x, -1.0f, 1e-3f);

    // About z the best angle from x to y is 90 degrees; limits cut the accumulated rotation.
    VERTEX z = {0, 0, 1};
    float acc = 0.0f;
    INKIN_VectRotateAxisCloseApproach(&y, &x, &z, 1.0f, -1000.0f, 1000.0f, r, &acc);
    EXPECT_NEAR(acc, 90.0f, 0.5f);
    acc = 10.0f;
    INKIN_VectRotateAxisCloseApproach(&y, &x, &z, 1.0f, -30.0f, 30.0f, r, &acc);
    EXPECT_FLOAT_EQ(acc, 30.0f);
    acc = 0.0f;
    EXPECT_EQ(INKIN_VectRotateAxisCloseApproach(&z, &x, &z, 1.0f, -90.0f, 90.0f, r, &acc), 0);
    EXPECT_FLOAT_EQ(acc, 0.0f) << "target along the axis";
}

TEST(QEInkyChain, GoalWithinToleranceRunsNoPass)
{
    CountingChain chain;
    BuildDownwardChain(chain, {0.4f, 0.4f});
    SetGoal(chain, {0.0005f, 0.2005f, 0.0f});
    chain.PrimeTree();
    chain.placements = 0;
    chain.DoInverseKinematicsFrame(0, 0.001f, 0.0035f);
    EXPECT_EQ(chain.placements, 3) << "only the root placement";
    EXPECT_FLOAT_EQ(chain.links[1].worldEndPoint.x, 0.0f);
    EXPECT_NEAR(chain.residual.x, 0.0005f, 1e-7f);
    EXPECT_EQ(chain.flags & kInkyOutOfReach, 0u);
}

TEST(QEInkyChain, GoalBeyondReachStretchesTowardsIt)
{
    QEInkyChain chain;
    BuildDownwardChain(chain, {0.4f, 0.4f, 0.1f});
    const VERTEX goal = {1.5f, 1.0f, 0.0f};
    SetGoal(chain, goal);
    chain.PrimeTree();
    chain.DoInverseKinematicsFrame(0, 0.001f, 0.0035f);
    EXPECT_NE(chain.flags & kInkyOutOfReach, 0u);
    EXPECT_NEAR(chain.totalLength, 0.9f, 1e-5f);
    const VERTEX tip = chain.links[2].worldEndPoint;
    EXPECT_NEAR(Distance(tip, goal), 1.5f - 0.9f, 0.01f) << "the chain points straight at the goal";
    EXPECT_NEAR(Distance(chain.links[0].worldOrigin, {0, 1, 0}), 0.0f, 1e-5f) << "the root stays";
}

TEST(QEInkyChain, HingesThatCannotTurnAndFixedLinks)
{
    struct Case {
        const char* name;
        int jointType;
        VERTEX hinge;  // local hinge point of every link
        float min, max;
    };
    // The goal lies straight below the root, so a hinge about the y axis points at it.
    const Case cases[] = {
        {"hinge axis pointing at the goal", 1, {0, 0, 0}, -1000, 1000},
        {"hinge limits 0, 0", 1, {0, 0, 1}, 0, 0},
        {"fixed", 2, {0, 0, 0}, -1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingChain chain;
        BuildDownwardChain(chain, {0.4f, 0.4f}, c.jointType);
        for (int i = 0; i < 2; ++i) {
            VERTEX h = c.hinge;
            if (c.jointType == 1 && h.z == 0)
                h = {chain.links[i].origin.x, chain.links[i].origin.y - 1.0f, 0.0f};
            else if (c.jointType == 1)
                h = {chain.links[i].origin.x, chain.links[i].origin.y, 1.0f};
            chain.SetLinkHingePoint(i, &h);
            chain.SetLinkConstraints(i, c.min, c.max);
        }
        // A goal the straight chain misses, in a direction each hinge cannot reach.
        const VERTEX goal =
            c.jointType == 1 && c.hinge.z == 0 ? VERTEX{0.0f, 0.5f, 0.0f} : VERTEX{0.3f, 0.5f, 0.0f};
        SetGoal(chain, goal);
        chain.PrimeTree();
        chain.placements = 0;
        chain.DoInverseKinematicsFrame(0, 0.001f, 0.0035f);
        EXPECT_NEAR(chain.links[1].worldEndPoint.x, 0.0f, 1e-6f);
        EXPECT_NEAR(chain.links[1].worldEndPoint.y, 0.2f, 1e-6f);
        EXPECT_NE(chain.flags & kInkyOutOfReach, 0u) << "iterations ran out far from the goal";
        // Root placement 3, then per pass 2 links + 1 snap of the later link: 101 passes.
        EXPECT_EQ(chain.placements, 3 + 101 * 3);
    }
}

TEST(QEInkyChain, ReachesSeededGoalsForLegAndArm)
{
    struct Limb {
        const char* name;
        std::vector<float> lengths;
    };
    const Limb limbs[] = {{"three-link leg", {0.45f, 0.42f, 0.12f}},
                          {"four-link arm", {0.12f, 0.3f, 0.27f, 0.09f}}};
    const unsigned seed = 110u;
    for (const Limb& limb : limbs) {
        SCOPED_TRACE(limb.name);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> reach(0.2f, 0.95f);
        float total = 0.0f;
        for (float l : limb.lengths)
            total += l;
        float worst = 0.0f;
        int close = 0, failures = 0;
        for (int g = 0; g < 1000; ++g) {
            VERTEX dir;
            float len2;
            do {
                dir = {unit(rng), unit(rng), unit(rng)};
                len2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
            } while (len2 < 0.01f || len2 > 1.0f);
            const float s = reach(rng) * total / std::sqrt(len2);
            const VERTEX goal = {dir.x * s, 1.0f + dir.y * s, dir.z * s};
            QEInkyChain chain;
            BuildDownwardChain(chain, limb.lengths);
            SetGoal(chain, goal);
            chain.PrimeTree();
            chain.DoInverseKinematicsFrame(0, 0.001f, 0.0035f);
            const float r = Distance(chain.links[chain.linkCount - 1].worldEndPoint, goal);
            worst = std::max(worst, r);
            close += r <= 0.001f;
            if (r > 0.0035f || (chain.flags & kInkyOutOfReach) != 0)
                ++failures;
        }
        std::printf("%s: seed %u, worst residual %.6f, %d of 1000 within 0.001\n", limb.name, seed, worst,
                    close);
        EXPECT_EQ(failures, 0);
        EXPECT_LE(worst, 0.0035f);
    }
}

// The spring solver: automatic weights and pins of strands, the rest capture of the first frame,
// sub-step sizes, pinned vertices left alone, and the allocations of one frame.
#include "QEngine/QEDynamicsSolver.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <vector>

namespace qedynamicssolver_test {

namespace {

// Allocations through operator new while counting is on, on the counting thread only.
thread_local bool tCounting = false;
// Counted per thread, so work on other threads cannot disturb a test's total. The test sets it
// back to 0 before each measurement.
thread_local int tAllocations = 0;

struct GeomDeleter {
    void operator()(GEOM* g) const { GEOM_Free(g); }
};
using GeomPtr = std::unique_ptr<GEOM, GeomDeleter>;

// Strands of the given vertex counts along x, one above the other, and optionally one
// triangle of three extra vertices.
GeomPtr Strands(const std::vector<int>& counts, bool withTriangle = false)
{
    // Vertices along a strand are 0.1 apart and strands are 1 apart in y, so the rest length of a
    // spring is known in advance to be 0.1.
    GeomPtr g(GEOM_Alloc());
    float y = 0;
    for (int m : counts) {
        std::vector<VERTEX> p(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i)
            p[static_cast<size_t>(i)] = {0.1f * i, y, 0};
        GEOM_AddCoords(g.get(), p.data(), nullptr, m, kElemLine, nullptr);
        y += 1;
    }
    // Added after the strands, so the face's vertices have the highest indices: 3 to 5 behind one
    // strand of three.
    if (withTriangle) {
        const VERTEX t[3] = {{0, -1, 0}, {1, -1, 0}, {0, -2, 0}};
        GEOM_AddCoords(g.get(), t, nullptr, 3, kElemFace, nullptr);
    }
    return g;
}

struct EdgeListDeleter {
    void operator()(EDGELIST* e) const { EDGE_FreeEdgeList(e); }
};

// Holds a solver with the geometry, edge list and positions it is given. Settings must be changed
// through solver.Data() before Init when they shape the weights, as those are worked out during
// Initialize.
struct Rig {
    explicit Rig(const std::vector<int>& counts, bool withTriangle = false)
        : geom(Strands(counts, withTriangle)), edges(EDGE_BuildEdgeList(geom.get()))
    {
        // A separate copy of the vertices, which the tests use as the unmoved state to compare
        // against.
        positions.assign(geom->verts, geom->verts + geom->numbVerts);
    }
    // The returned data belongs to the solver and must not be freed by the caller.
    QEVertDynamicsData* Init()
    {
        solver.Initialize(geom.get(), positions.data(), edges.get(), geom->numbVerts);
        return solver.Data();
    }
    // Declared before the edge list because the list is built from it; members are initialised in
    // this order and destroyed in the reverse one.
    GeomPtr geom;
    std::unique_ptr<EDGELIST, EdgeListDeleter> edges;
    std::vector<VERTEX> positions;
    QEDynamicsSolver solver;
};

// Global because the constraint callback is a plain function and has no argument through which a
// test could pass its own list.
std::vector<float> gSteps;

// Reads the gravity from the data at each call, so a test may change it after Init.
void Gravity(VERTEX*, VERTEX* v, VERTEX*, int32_t n, QEVertDynamicsData* d)
{
    for (int32_t i = 0; i < n; ++i)
        v[i].y += d->gravity;
}

// Keeps the final call of a step and any trial longer than 0.4. With two sub-steps a whole step is
// 0.5 and is kept, while a trial over half of it, 0.25, is dropped.
void RecordStep(VERTEX*, VERTEX*, VERTEX*, VERTEX*, int32_t, QEVertDynamicsData*, float fraction, bool last)
{
    if (last || fraction > 0.4f)
        gSteps.push_back(fraction);
}

}  // namespace

}  // namespace qedynamicssolver_test

// The replaced allocator is the whole program's, so it stays at global scope.
void* operator new(size_t size)
{
    if (qedynamicssolver_test::tCounting)
        ++qedynamicssolver_test::tAllocations;
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // This form goes to malloc directly and so counts for itself; a failure is returned as null
    // and not thrown.
    if (qedynamicssolver_test::tCounting)
        ++qedynamicssolver_test::tAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size)
{
    // Forwards to the single-object form, which does the counting, so an array is counted once.
    return operator new(size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
// All the forms of new above take their memory from malloc, so each form of delete has to give it
// back with free; one left at its default could pair with the wrong allocator.
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The compiler may choose the sized form by itself; free does not need the size.
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace qedynamicssolver_test {

// The weight is t raised to stiffExpo and reaches 1 at the end of the strand's share, while
// pinning goes by position alone.
TEST(QEDynamicsSolver, WeightsRiseOverTheStrandShareAndPinTheRoot)
{
    struct Case {
        const char* name;
        int m;
        float pct;
        float expo;
        std::vector<float> t;  // the curve's parameter per vertex, 1 and above meaning weight 1
    };
    // In both rows t grows by 0.25 per vertex. The first reaches 1 at vertex 4 and stays there,
    // and its vertex 1 gets 0.25 to the power 0.5 = 0.5. The second never reaches 1: its last
    // vertex gets 0.75 squared, 0.5625.
    const Case cases[] = {
        {"ten vertices over a third", 10, 0.33f, 0.5f, {0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1}},
        {"four vertices over all of it", 4, 1.0f, 2.0f, {0, 0.25f, 0.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        Rig rig({c.m});
        // Set before Init, which derives the weights from these two values.
        rig.solver.Data()->weightVertPct = c.pct;
        rig.solver.Data()->stiffExpo = c.expo;
        QEVertDynamicsData* d = rig.Init();
        ASSERT_EQ(d->numVerts, c.m) << c.name;
        for (int i = 0; i < c.m; ++i) {
            const float t = c.t[static_cast<size_t>(i)];
            const float expected = t >= 1 ? 1.0f : std::pow(t, c.expo);
            EXPECT_FLOAT_EQ(d->weights[static_cast<size_t>(i)], expected) << c.name << " vertex " << i;
            // Two vertices are pinned at the root, so vertex 1 stays fixed although its weight is
            // above 0.
            EXPECT_EQ(d->Pinned(i), i < 2) << c.name << " vertex " << i;
        }
        // One spring joins each pair of neighbours, so ten vertices give 9, with one matrix for
        // each.
        EXPECT_EQ(d->NumSprings(), c.m - 1) << c.name;
        EXPECT_EQ(d->edgeMatrices.size(), static_cast<size_t>(c.m - 1)) << c.name;
    }
}

TEST(QEDynamicsSolver, TheRecordsOwnDefaultsAndTheSolversDefaults)
{
    const QEVertDynamicsData own;
    QEDynamicsSolver solver;
    const QEVertDynamicsData& made = *solver.Data();
    struct Case {
        const char* field;
        // A pointer to member lets one row check the same field in both objects.
        float QEVertDynamicsData::*member;
        float own;
        float solver;
    };
    // A solver changes some of the record's defaults when it makes its data: springK, for example,
    // is 0.5 in a bare record and 2 in the solver's. Code that builds its own record gets the
    // first set.
    const Case cases[] = {
        {"gravity", &QEVertDynamicsData::gravity, -0.0003f, -0.0003f},
        {"springK", &QEVertDynamicsData::springK, 0.5f, 2.0f},
        {"damping", &QEVertDynamicsData::damping, 0.02f, 0.05f},
        {"springDamping", &QEVertDynamicsData::springDamping, 0.98f, 0.95f},
        {"selfForce", &QEVertDynamicsData::selfForce, 0.3f, 0.0f},
        {"stiffExpo", &QEVertDynamicsData::stiffExpo, 1.0f, 0.02f},
        {"weightVertPct", &QEVertDynamicsData::weightVertPct, 0.33f, 0.33f},
        {"maxRotLenDelta", &QEVertDynamicsData::maxRotLenDelta, 0.32f, 0.32f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(own.*c.member, c.own) << c.field;
        EXPECT_EQ(made.*c.member, c.solver) << c.field;
    }
    // The fields on which both agree, including an identity reference matrix.
    for (const QEVertDynamicsData* d : {&own, &made}) {
        EXPECT_EQ(d->subSteps, 2);
        EXPECT_EQ(d->numVerts, 0);
        EXPECT_EQ(d->flags, 0);
        EXPECT_FALSE(d->currentIsB);
        EXPECT_FALSE(d->collisionsOn);
        EXPECT_FALSE(d->pinned);
        EXPECT_EQ(d->geometry, nullptr);
        EXPECT_EQ(d->hairProp, nullptr);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(d->referenceMatrix[r][c], r == c ? 1.0f : 0.0f) << r << c;
    }
    EXPECT_FALSE(own.keepLengths);
    EXPECT_TRUE(made.keepLengths);
}

TEST(QEDynamicsSolver, AFaceGetsNoPinsAndNoWeight)
{
    Rig rig({3}, true);
    QEVertDynamicsData* d = rig.solver.Data();
    // Weights left over from earlier hair must not survive on the face's vertices.
    d->weights.assign(6, 0.7f);
    // The stale count equals the new one, so the data looks as if it already had the right size;
    // the weights must be reset even then.
    d->numVerts = 6;
    rig.Init();
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(d->weights[static_cast<size_t>(i)], 0.0f) << i;
        EXPECT_FALSE(d->Pinned(i)) << i;
    }
    EXPECT_TRUE(d->Pinned(0));
    // Three strand vertices give two springs, and the triangle's three edges add none.
    EXPECT_EQ(d->NumSprings(), 2) << "springs only along the strand";
}

// The first call only records the starting state, and motion begins with the second. Vertices 0
// and 1 are pinned on the first strand, and 4 and 9 are the two tips.
TEST(QEDynamicsSolver, TheFirstFrameCapturesTheRestAndPinnedVerticesStayAsPassed)
{
    Rig rig({5, 5});
    rig.solver.SetForceProc(Gravity);
    QEVertDynamicsData* d = rig.Init();
    // Much stronger than the default, so the fall after a single frame is plain to see.
    d->gravity = -0.25f;
    std::vector<VERTEX> p = rig.positions;
    rig.solver.SpringSimulateGroup(d, p.data(), d->numVerts);
    // Compared byte for byte: the first frame must hand the positions back untouched, not merely
    // close to them.
    EXPECT_EQ(std::memcmp(p.data(), rig.positions.data(), p.size() * sizeof(VERTEX)), 0);
    EXPECT_EQ(std::memcmp(d->positionsA.data(), rig.positions.data(), p.size() * sizeof(VERTEX)), 0);
    EXPECT_EQ(d->velocities[9].y, 0.0f);
    EXPECT_FLOAT_EQ(d->restLengths[2], 0.1f);
    // Spring 0 joins the two pinned vertices and can never stretch, so it gets no rest length,
    // while spring 2 joins two free ones and records their distance of 0.1.
    EXPECT_EQ(d->restLengths[0], 0.0f) << "both ends pinned";

    // The roots are moved from outside; the simulated tips fall.
    p[0].y = p[1].y = 0.125f;
    // The caller moves the pinned vertices, as a head would move its hair. The solver has to take
    // them as passed and must not pull them back to the captured rest.
    const VERTEX root = p[0];
    rig.solver.SpringSimulateGroup(d, p.data(), d->numVerts);
    EXPECT_EQ(std::memcmp(&p[0], &root, sizeof root), 0);
    EXPECT_EQ(p[1].y, 0.125f);
    EXPECT_LT(p[4].y, rig.positions[4].y);
    EXPECT_LT(p[9].y, rig.positions[9].y);
}

TEST(QEDynamicsSolver, SubStepsSplitTheFrameAndAFrameAllocatesOnlyTheIntegratorsScratch)
{
    Rig rig({20, 20, 20});
    rig.solver.SetForceProc(Gravity);
    rig.solver.SetConstraintProc(RecordStep);
    QEVertDynamicsData* d = rig.Init();
    std::vector<VERTEX> p = rig.positions;
    // The rest capture and any first-time sizing of buffers happen here, outside the count.
    rig.solver.SpringSimulateGroup(d, p.data(), d->numVerts);
    gSteps.clear();
    // The callback appends while counting is on, so the space is taken beforehand; growth of this
    // vector would otherwise count as the solver's.
    gSteps.reserve(64);
    // A memory checker that replaces operator new itself hides the allocations from the count.
    tAllocations = 0;
    // A trial run with one known allocation: any count other than 1 means the operators above are
    // not the ones in use, and the test is skipped rather than failed.
    tCounting = true;
    delete new int(1);
    tCounting = false;
    if (tAllocations != 1)
        GTEST_SKIP() << "operator new is replaced by a tool; allocations cannot be counted";
    tAllocations = 0;
    tCounting = true;
    rig.solver.SpringSimulateGroup(d, p.data(), d->numVerts);
    // Counting ends before the checks, as gtest may allocate as well. The total must equal the
    // number of sub-steps, 2 by default.
    tCounting = false;
    // One scratch block of three arrays per integrator step.
    EXPECT_EQ(tAllocations, d->subSteps);
    // Per sub-step: the third stage's trial and the final call use the whole step h = 1/2.
    ASSERT_EQ(gSteps.size(), 4u);
    // Two sub-steps with two recorded calls each give the four entries.
    for (float h : gSteps)
        EXPECT_EQ(h, 0.5f);
}

// A missing geometry or edge list makes Initialize return 0, and simulating without data simply
// returns.
TEST(QEDynamicsSolver, MissingPiecesChangeNothing)
{
    Rig rig({4});
    EXPECT_EQ(rig.solver.Data()->Initialize(nullptr, rig.positions.data(), rig.edges.get(), true, 4), 0);
    EXPECT_EQ(rig.solver.Data()->Initialize(rig.geom.get(), rig.positions.data(), nullptr, true, 4), 0);
    rig.solver.SpringSimulateGroup(nullptr, rig.positions.data(), 4);
    float m[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 1, 1, 1}};
    rig.solver.Data()->SetOriginalMatrix(m);
    // The identity has 0 in this place, so the 1 shows that the matrix was taken over.
    EXPECT_EQ(rig.solver.Data()->referenceMatrix[3][1], 1.0f);
    // The failed Initialize calls must not leave an edge list behind, not even the valid one
    // passed with the missing geometry.
    EXPECT_EQ(rig.solver.Data()->EdgeList(), nullptr);
}

}  // namespace qedynamicssolver_test

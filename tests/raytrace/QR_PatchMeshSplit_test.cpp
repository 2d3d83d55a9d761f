#include "raytrace/QR_CV.h"
#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Object point (x, y, z) lands at raster (-x, y + 0.5), depth z.
qrtest::OwnedWorld SplitWorld()
{
    return qrtest::Owned(qrtest::OrthographicWorld());
}

QR_Attribute* Root(QR_World* w)
{
    return w->attributes->array.At(0);
}

// An object of `samples` nu x nv grids facing the camera at negative z, Pref = P as placed.
QR_Object* Mesh(QR_World* w, int samples, int nu, int nv,
                const std::function<void(QR_CV&, int, int, int)>& place)
{
    QR_Object* object = qrtest::GridObject(w, samples, nu, nv, [&](QR_CV& cv, int i, int j, int k) {
        cv.N[2] = -1;
        place(cv, i, j, k);
        std::copy(cv.P, cv.P + 3, cv.Pref);
    });
    EXPECT_NE(object, nullptr);
    return object;
}

// A flat 4 x 4 piece at depth 1 whose rows span `across` and columns `down` raster pixels.
QR_Object* Piece(QR_World* w, float across, float down)
{
    QR_Object* piece = Mesh(w, 1, 4, 4, [&](QR_CV& cv, int i, int j, int) {
        cv.P[0] = -i * across / 3;
        cv.P[1] = j * down / 3;
        cv.P[2] = 1;
        cv.s = i / 3.0f;
        cv.t = j / 3.0f;
    });
    piece->flags |= QR_OBJECT_IS_PIECE;
    QR_objects_bound(w, piece);
    return piece;
}

// Objects added after `from` that are live pieces.
std::vector<QR_Object*> PiecesFrom(QR_World* w, int32_t from)
{
    std::vector<QR_Object*> pieces;
    for (int32_t i = from; i < w->objects->count; ++i) {
        QR_Object* o = w->objects->array.At(i);
        if ((o->flags & QR_OBJECT_IS_PIECE) != 0 && (o->flags & QR_OBJECT_CULLED) == 0) {
            pieces.push_back(o);
        }
    }
    return pieces;
}

// ---- An independent double-precision evaluation of a cubic window of any basis ----

struct Basis {
    const char* name;
    int code;
    double m[4][4];
    int step;
};

// The basis tables as the attribute records hold them (0.166 and 0.666 for the B-spline).
const Basis kBases[] = {
    {"Bezier", QR_BASIS_BEZIER, {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}}, 3},
    {"B-spline",
     QR_BASIS_BSPLINE,
     {{-0.166f, 0.5, -0.5, 0.166f}, {0.5, -1, 0.5, 0}, {-0.5, 0, 0.5, 0}, {0.166f, 0.666f, 0.166f, 0}},
     1},
    {"Catmull-Rom",
     QR_BASIS_CATMULL_ROM,
     {{-0.5, 1.5, -1.5, 0.5}, {1, -2.5, 2, -0.5}, {-0.5, 0, 0.5, 0}, {0, 1, 0, 0}},
     1},
    {"Hermite", QR_BASIS_HERMITE, {{2, -2, 1, 1}, {-3, 3, -2, -1}, {0, 0, 1, 0}, {1, 0, 0, 0}}, 2},
};

// (t^3, t^2, t, 1) B: the weights of the four control values at t.
void Weights(const Basis& b, double t, double w[4])
{
    const double T[4] = {t * t * t, t * t, t, 1};
    for (int c = 0; c < 4; ++c) {
        w[c] = 0;
        for (int r = 0; r < 4; ++r) {
            w[c] += T[r] * b.m[r][c];
        }
    }
}

void UseBasis(QR_Attribute* a, const Basis& b)
{
    a->uBasis = a->vBasis = b.code;
    a->uStep = a->vStep = b.step;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a->cbMat_u[4 * r + c] = a->cbMat_v[4 * r + c] = static_cast<float>(b.m[r][c]);
        }
    }
}

TEST(QR_PatchMeshSplit, EveryBasisConvertsToBezierPiecesOfTheSameSurface)
{
    for (const Basis& basis : kBases) {
        SCOPED_TRACE(basis.name);
        auto world = SplitWorld();
        QR_World* w = world.get();
        UseBasis(Root(w), basis);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1, 1);
        const int nu = 3 + 2 * basis.step + 1, nv = 3 + basis.step + 1;  // three windows in u, two in v
        float values[16][16][3];
        for (auto& row : values) {
            for (auto& point : row) {
                point[0] = unit(random);
                point[1] = unit(random);
                point[2] = 2 + unit(random);
            }
        }
        // Neighbouring Hermite windows (P0, P1, T0, T1) meet only where the end point of one
        // equals the start point of the next; the converted mesh keeps one value there.
        auto joined = [&](int i) {
            return basis.code == QR_BASIS_HERMITE && i >= 2 && i % 2 == 0 ? i - 1 : i;
        };
        QR_Object* input = Mesh(w, 1, nu, nv, [&](QR_CV& cv, int i, int j, int) {
            std::copy(values[joined(j)][joined(i)], values[joined(j)][joined(i)] + 3, cv.P);
        });
        const std::vector<QR_CV> given(input->grids[0].cv, input->grids[0].cv + nu * nv);
        const int32_t before = w->objects->count;
        ASSERT_EQ(QR_patchMesh_convertBicubicToBezier(w, input), 0);
        EXPECT_NE(input->flags & QR_OBJECT_CULLED, 0u);  // the input is retired
        const std::vector<QR_Object*> pieces = PiecesFrom(w, before);
        ASSERT_EQ(pieces.size(), 6u);
        for (size_t p = 0; p < pieces.size(); ++p) {
            const int wu = static_cast<int>(p % 3), wv = static_cast<int>(p / 3);
            ASSERT_EQ(pieces[p]->grids[0].uSize, 4);
            for (int a = 0; a < 5; ++a) {
                for (int b = 0; b < 5; ++b) {
                    const double u = a / 4.0, v = b / 4.0;
                    double weightU[4], weightV[4];
                    Weights(basis, u, weightU);
                    Weights(basis, v, weightV);
                    const QR_CV got =
                        QR_CV_bicubic(static_cast<float>(u), static_cast<float>(v), pieces[p]->grids[0].cv);
                    for (int axis = 0; axis < 3; ++axis) {
                        double expected = 0;
                        for (int r = 0; r < 4; ++r) {
                            for (int c = 0; c < 4; ++c) {
                                const QR_CV& g = given[(wv * basis.step + r) * nu + wu * basis.step + c];
                                expected += weightV[r] * weightU[c] * g.P[axis];
                            }
                        }
                        EXPECT_NEAR(got.P[axis], expected, 1e-5) << "piece " << p << " at " << u << ", " << v;
                        EXPECT_NEAR(got.Pref[axis], expected, 1e-5);
                    }
                }
            }
        }
        // Texture coordinates run s 1 to 0 along u and t 0 to 1 along v over the converted mesh.
        EXPECT_EQ(pieces.front()->grids[0].cv[0].s, 1);
        EXPECT_EQ(pieces.front()->grids[0].cv[0].t, 0);
        EXPECT_EQ(pieces.back()->grids[0].cv[15].s, 0);
        EXPECT_EQ(pieces.back()->grids[0].cv[15].t, 1);
    }
}

TEST(QR_PatchMeshSplit, WindowCountsOfTheConversion)
{
    struct Case {
        int basis;  // index into kBases
        int nu, nv;
        size_t pieces;
    };
    const Case cases[] = {
        {1, 4, 4, 1},  // B-spline 4 x 4: one piece
        {1, 5, 4, 2},  // 5 x 4: two in u
        {3, 6, 4, 2},  // Hermite, step 2: 7 x 4 Bezier points
        {0, 7, 4, 2},  // Bezier 7 x 4: copied, two pieces
        {0, 8, 4, 2},  // Bezier 8 x 4: the trailing point is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << kBases[c.basis].name << " " << c.nu << " x " << c.nv);
        auto world = SplitWorld();
        QR_World* w = world.get();
        UseBasis(Root(w), kBases[c.basis]);
        QR_Object* input = Mesh(w, 1, c.nu, c.nv, [](QR_CV& cv, int i, int j, int) {
            cv.P[0] = static_cast<float>(i);
            cv.P[1] = static_cast<float>(j * j);
            cv.P[2] = 1;
        });
        const std::vector<QR_CV> given(input->grids[0].cv, input->grids[0].cv + c.nu * c.nv);
        const int32_t before = w->objects->count;
        ASSERT_EQ(QR_patchMesh_convertBicubicToBezier(w, input), 0);
        const std::vector<QR_Object*> pieces = PiecesFrom(w, before);
        ASSERT_EQ(pieces.size(), c.pieces);
        if (c.basis == 0) {
            // Copied unchanged; both pieces hold input column 3.
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(pieces[0]->grids[0].cv[4 * j + i].P[0], given[j * c.nu + i].P[0]);
                    EXPECT_EQ(pieces[1]->grids[0].cv[4 * j + i].P[1], given[j * c.nu + 3 + i].P[1]);
                }
                EXPECT_EQ(pieces[0]->grids[0].cv[4 * j + 3].P[0], pieces[1]->grids[0].cv[4 * j].P[0]);
            }
        }
    }
    // Too few points in u: nothing is made, the input stays.
    auto world = SplitWorld();
    QR_World* w = world.get();
    QR_Object* narrow = Mesh(w, 1, 3, 4, [](QR_CV&, int, int, int) {});
    const int32_t before = w->objects->count;
    EXPECT_EQ(QR_patchMesh_convertBicubicToBezier(w, narrow), 3);
    EXPECT_EQ(w->objects->count, before);
    EXPECT_NE(narrow->grids, nullptr);
}

TEST(QR_PatchMeshSplit, CuttingGivesPiecesWithSmoothNormals)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    // A Bezier mesh of 7 x 4 on the plane z = 1 + x: normals come from the geometry.
    QR_Object* mesh = Mesh(w, 1, 7, 4, [](QR_CV& cv, int i, int j, int) {
        cv.P[0] = static_cast<float>(i);
        cv.P[1] = static_cast<float>(j);
        cv.P[2] = 1.0f + i;
        cv.N[2] = 0;
    });
    int32_t before = w->objects->count;
    ASSERT_EQ(QR_patchMesh_splitBezier(w, mesh), 0);
    EXPECT_NE(mesh->flags & QR_OBJECT_CULLED, 0u);
    std::vector<QR_Object*> pieces = PiecesFrom(w, before);
    ASSERT_EQ(pieces.size(), 2u);
    const float r = 1 / std::sqrt(2.0f);
    for (QR_Object* piece : pieces) {
        EXPECT_TRUE(w->rayGeometryFlag);
        for (int v = 0; v < 16; ++v) {
            const QR_CV& cv = piece->grids[0].cv[v];
            EXPECT_NEAR(std::fabs(cv.N[0]), r, 1e-6);
            EXPECT_NEAR(std::fabs(cv.N[2]), r, 1e-6);
            EXPECT_NEAR(cv.N[1], 0, 1e-6);
        }
        EXPECT_FLOAT_EQ(piece->grids[0].cv[15].raster[0], -piece->grids[0].cv[15].P[0]);  // bounded
    }
    EXPECT_EQ(pieces[0]->grids[0].cv[3].P[0], 3);
    EXPECT_EQ(pieces[1]->grids[0].cv[0].P[0], 3);

    // Keeping the normals: they stay as the mesh had them.
    QR_Object* kept = Mesh(w, 1, 4, 4, [](QR_CV& cv, int i, int j, int) {
        cv.P[0] = static_cast<float>(i);
        cv.P[1] = static_cast<float>(j);
        cv.P[2] = 1;
        cv.N[0] = 0.5f;
    });
    before = w->objects->count;
    ASSERT_EQ(QR_patchMesh_splitBezier_keepNormals(w, kept), 0);
    pieces = PiecesFrom(w, before);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->grids[0].cv[5].N[0], 0.5f);

    // Three columns make no piece; the mesh is retired all the same.
    QR_Object* narrow = Mesh(w, 1, 3, 4, [](QR_CV&, int, int, int) {});
    before = w->objects->count;
    ASSERT_EQ(QR_patchMesh_splitBezier(w, narrow), 0);
    EXPECT_TRUE(PiecesFrom(w, before).empty());
    EXPECT_NE(narrow->flags & QR_OBJECT_CULLED, 0u);
}

// A body of revolution of our own: 4 Bezier patches around, 8 up, sharing their edges, as one
// 13 x 25 Bezier mesh.
TEST(QR_PatchMeshSplit, AKettleOfThirtyTwoPatchesGivesThirtyTwoPieces)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    UseBasis(Root(w), kBases[0]);
    const float profile[25][2] = {// radius, height
                                  {0, 3.2f},     {0.4f, 3.2f}, {0.2f, 3.0f}, {0.3f, 2.8f}, {0.8f, 2.7f},
                                  {1.3f, 2.6f},  {1.4f, 2.5f}, {1.5f, 2.4f}, {1.8f, 2.0f}, {2.0f, 1.6f},
                                  {2.0f, 1.2f},  {2.0f, 0.9f}, {1.9f, 0.6f}, {1.8f, 0.3f}, {1.6f, 0.1f},
                                  {1.5f, 0.05f}, {1.4f, 0},    {1.2f, 0},    {1.0f, 0},    {0.8f, 0},
                                  {0.6f, 0},     {0.4f, 0},    {0.2f, 0},    {0.1f, 0},    {0, 0}};
    // Quarter circles as cubic Beziers: control angle offsets with the usual 0.5523 handle.
    const float k = 0.5523f;
    const float around[13][2] = {{1, 0},   {1, k},   {k, 1},  {0, 1},  {-k, 1}, {-1, k}, {-1, 0},
                                 {-1, -k}, {-k, -1}, {0, -1}, {k, -1}, {1, -k}, {1, 0}};
    QR_Object* kettle = Mesh(w, 1, 13, 25, [&](QR_CV& cv, int i, int j, int) {
        cv.P[0] = profile[j][0] * around[i][0];
        cv.P[1] = profile[j][0] * around[i][1];
        cv.P[2] = 5 + profile[j][1];
    });
    const std::vector<QR_CV> given(kettle->grids[0].cv, kettle->grids[0].cv + 13 * 25);
    const int32_t before = w->objects->count;
    ASSERT_EQ(QR_patchMesh_convertBicubicToBezier(w, kettle), 0);
    const std::vector<QR_Object*> pieces = PiecesFrom(w, before);
    ASSERT_EQ(pieces.size(), 32u);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const int c = 3 * static_cast<int>(p % 4), r = 3 * static_cast<int>(p / 4);
        const int corners[4][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
        for (const auto& corner : corners) {
            const QR_CV& got = pieces[p]->grids[0].cv[corner[1] * 4 + corner[0]];
            const QR_CV& want = given[(r + corner[1]) * 13 + c + corner[0]];
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(got.P[axis], want.P[axis]) << "piece " << p;
            }
        }
    }
}

TEST(QR_PatchMeshSplit, TheSplitDirectionFollowsTheLongerSide)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    EXPECT_FALSE(QR_patchMesh_findSplit(w, Piece(w, 40, 10)));  // halved in u
    EXPECT_TRUE(QR_patchMesh_findSplit(w, Piece(w, 10, 40)));   // in v
    EXPECT_FALSE(QR_patchMesh_findSplit(w, Piece(w, 20, 20)));  // a tie: in u

    // A vertex behind the eye: the parity of splitCount decides, and dicing drops the piece.
    QR_Object* behind = Piece(w, 40, 10);
    behind->grids[0].cv[5].raster[2] = -1;
    behind->splitCount = 2;
    EXPECT_TRUE(QR_patchMesh_findSplit(w, behind));
    behind->splitCount = 3;
    EXPECT_FALSE(QR_patchMesh_findSplit(w, behind));
    EXPECT_EQ(QR_patchMesh_dice(w, behind), 0);
    EXPECT_NE(behind->flags & QR_OBJECT_CULLED, 0u);
    EXPECT_EQ(behind->grids, nullptr);

    QR_Object empty{};
    EXPECT_FALSE(QR_patchMesh_findSplit(w, &empty));
}

TEST(QR_PatchMeshSplit, BackFacingPiecesAreCulled)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    w->cameraPosition = {0, 0, -10};
    QR_Object *first = nullptr, *second = nullptr;

    QR_Object* away = Piece(w, 40, 10);
    for (int v = 0; v < 16; ++v) {
        away->grids[0].cv[v].N[2] = 1;
    }
    w->sides = 1;
    ASSERT_EQ(QR_patchMesh_split(w, away, &first, &second), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(away->flags & QR_OBJECT_CULLED, 0u);

    QR_Object* twoSided = Piece(w, 40, 10);
    for (int v = 0; v < 16; ++v) {
        twoSided->grids[0].cv[v].N[2] = 1;
    }
    w->sides = 2;
    ASSERT_EQ(QR_patchMesh_split(w, twoSided, &first, &second), 0);
    EXPECT_EQ(first, twoSided);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, twoSided);
    EXPECT_NE(second->flags & QR_OBJECT_IS_PIECE, 0u);

    // One vertex facing the camera keeps the piece.
    w->sides = 1;
    QR_Object* edge = Piece(w, 40, 10);
    for (int v = 0; v < 16; ++v) {
        edge->grids[0].cv[v].N[2] = v == 9 ? -1.0f : 1.0f;
    }
    ASSERT_EQ(QR_patchMesh_split(w, edge, &first, &second), 0);
    EXPECT_EQ(first, edge);
    EXPECT_NE(second, nullptr);

    // A culled object comes back as both results.
    QR_Object* culled = Piece(w, 40, 10);
    QR_objects_remove(w, culled);
    ASSERT_EQ(QR_patchMesh_split(w, culled, &first, &second), 0);
    EXPECT_EQ(first, culled);
    EXPECT_EQ(second, culled);
}

TEST(QR_PatchMeshSplit, HalvingARowByDeCasteljau)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    w->sides = 2;
    QR_Object* piece = Piece(w, 30, 1);
    for (int v = 0; v < 16; ++v) {
        QR_CV& cv = piece->grids[0].cv[v];
        cv.P[0] = cv.Pref[0] = static_cast<float>(v % 4);  // the row (0, 1, 2, 3)
        cv.s = (v % 4) / 3.0f;                             // 0 to 1 along the row
        cv.N[0] = (v % 4) / 3.0f;
    }
    QR_objects_bound(w, piece);
    piece->objectId = 17;
    piece->splitCount = 5;
    piece->cocFactor = 0.5f;
    QR_Object *first = nullptr, *second = nullptr;
    ASSERT_EQ(QR_patchMesh_split(w, piece, &first, &second), 0);
    ASSERT_EQ(first, piece);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->objectId, 17);
    EXPECT_EQ(second->splitCount, 5);
    EXPECT_EQ(second->cocFactor, 0.5f);
    EXPECT_EQ(second->split, piece->split);
    const float a[4] = {0, 0.5f, 1, 1.5f}, b[4] = {1.5f, 2, 2.5f, 3};
    const float sa[4] = {0, 0.1665f, 0.3335f, 0.5f}, sb[4] = {0.5f, 0.6665f, 0.8335f, 1};
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < 4; ++i) {
            const QR_CV& x = first->grids[0].cv[4 * row + i];
            const QR_CV& y = second->grids[0].cv[4 * row + i];
            EXPECT_FLOAT_EQ(x.P[0], a[i]);
            EXPECT_FLOAT_EQ(y.P[0], b[i]);
            EXPECT_FLOAT_EQ(x.Pref[0], a[i]);
            EXPECT_FLOAT_EQ(x.s, sa[i]);
            EXPECT_FLOAT_EQ(y.s, sb[i]);
            EXPECT_FLOAT_EQ(y.N[0], sb[i]);
            EXPECT_EQ(x.t, piece->grids[0].cv[4 * row].t);
        }
    }
}

TEST(QR_PatchMeshSplit, PiecesKnowWhichEdgesMeetANeighbour)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    w->sides = 2;
    const uint32_t u0 = QR_OBJECT_SEAM_U0, u1 = QR_OBJECT_SEAM_U1, v0 = QR_OBJECT_SEAM_V0,
                   v1 = QR_OBJECT_SEAM_V1;
    auto flat = [](QR_CV& cv, int i, int j, int) {
        cv.P[0] = -static_cast<float>(i);
        cv.P[1] = static_cast<float>(j);
        cv.P[2] = 1;
    };
    // A 10 x 7 Bezier mesh: three pieces across, two down, row after row. Closed in u (a full
    // turn), the first and last columns are seams too; a pole row is one as well.
    const struct {
        uint32_t closures;
        uint32_t expected[6];
    } cases[] = {
        {0, {u1 | v1, u0 | u1 | v1, u0 | v1, u1 | v0, u0 | u1 | v0, u0 | v0}},
        {QR_OBJECT_CLOSED_U,
         {u0 | u1 | v1, u0 | u1 | v1, u0 | u1 | v1, u0 | u1 | v0, u0 | u1 | v0, u0 | u1 | v0}},
        {QR_OBJECT_POLE_V0 | QR_OBJECT_POLE_V1,
         {u1 | v0 | v1, u0 | u1 | v0 | v1, u0 | v0 | v1, u1 | v0 | v1, u0 | u1 | v0 | v1, u0 | v0 | v1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "closures " << std::hex << c.closures);
        QR_Object* mesh = Mesh(w, 1, 10, 7, flat);
        mesh->flags |= c.closures;
        const int32_t before = w->objects->count;
        ASSERT_EQ(QR_patchMesh_splitBezier(w, mesh), 0);
        const std::vector<QR_Object*> pieces = PiecesFrom(w, before);
        ASSERT_EQ(pieces.size(), 6u);
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(pieces[k]->flags & QR_OBJECT_SEAMS, c.expected[k]) << "piece " << k;
        }
    }

    // Halving: the new edge is a seam of both halves; the old outer edges stay with their side.
    QR_Object* piece = Piece(w, 40, 10);  // halved in u
    piece->flags |= u0 | v1;
    QR_Object *first = nullptr, *second = nullptr;
    ASSERT_EQ(QR_patchMesh_split(w, piece, &first, &second), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->flags & QR_OBJECT_SEAMS, u0 | u1 | v1);
    EXPECT_EQ(second->flags & QR_OBJECT_SEAMS, u0 | v1);
    QR_Object* tall = Piece(w, 10, 40);  // halved in v
    ASSERT_EQ(QR_patchMesh_split(w, tall, &first, &second), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->flags & QR_OBJECT_SEAMS, v1);
    EXPECT_EQ(second->flags & QR_OBJECT_SEAMS, v0);
}

TEST(QR_PatchMeshSplit, DicingSizesTheGridByTheShadingRate)
{
    struct Case {
        float across, down;
        bool binary;
        int nu, nv;  // 0: the piece keeps its control grid
    };
    const Case cases[] = {
        {3.5f, 2, false, 0, 0},
        {10, 10, false, 10, 10},
        {100, 10, false, 25, 10},
        {10, 10, true, 13, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.across << " x " << c.down << (c.binary ? " binary" : ""));
        auto world = SplitWorld();
        QR_World* w = world.get();
        Root(w)->shadingRate = 1;
        w->gridSize = 256;
        w->diceBinary = c.binary;
        QR_Object* piece = Piece(w, c.across, c.down);
        const std::vector<QR_CV> control(piece->grids[0].cv, piece->grids[0].cv + 16);
        ASSERT_EQ(QR_patchMesh_dice(w, piece), 0);
        const QR_Grid& g = piece->grids[0];
        if (c.nu == 0) {
            EXPECT_EQ(g.uSize, 4);
            EXPECT_EQ(g.vSize, 4);
            continue;
        }
        ASSERT_EQ(g.uSize, c.nu);
        ASSERT_EQ(g.vSize, c.nv);
        // Corners are the control corners; every vertex unshaded.
        EXPECT_FLOAT_EQ(g.cv[0].P[0], control[0].P[0]);
        EXPECT_FLOAT_EQ(g.cv[g.uSize * g.vSize - 1].P[1], control[15].P[1]);
        for (int v = 0; v < g.uSize * g.vSize; ++v) {
            EXPECT_FALSE(g.cv[v].shaded);
        }
    }
}

TEST(QR_PatchMeshSplit, TheDepthOfFieldFactorFollowsTheLargestCircle)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    w->focalLength = 0.5f;
    w->focalDistance = 10;
    w->fStop = 1;
    const float atOne = QR_render_calculateCoC(w, 1);  // every vertex of Piece lies at depth 1
    ASSERT_GT(atOne, 0);
    const struct {
        float circle, factor;
    } cases[] = {{4, 0.25f}, {0.05f, 1}, {500, 0.01f}};
    for (const auto& c : cases) {
        w->fStop = atOne / c.circle;
        QR_Object* piece = Piece(w, 10, 10);
        QR_patchMesh_setDofRateFactor(w, piece);
        EXPECT_NEAR(piece->cocFactor, c.factor, 1e-5) << c.circle;
    }
    // No depth of field, or a depth render: the factor stays.
    for (int mode : {0, 1}) {
        w->fStop = mode == 0 ? 100000.0f : atOne / 4;
        w->displayMode = mode == 0 ? 1 : 2;
        QR_Object* piece = Piece(w, 10, 10);
        piece->cocFactor = 0.5f;
        QR_patchMesh_setDofRateFactor(w, piece);
        EXPECT_EQ(piece->cocFactor, 0.5f);
    }
}

// Halves a piece until it is small enough for one grid, then dices it: every vertex stays inside
// the screen rectangle of the piece it came from.
TEST(QR_PatchMeshSplit, ASplitTreeStaysInsideItsParents)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    w->sides = 2;
    w->gridSize = 256;
    Root(w)->shadingRate = 1;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> jitter(-20, 20);
    QR_Object* root = Mesh(w, 1, 4, 4, [&](QR_CV& cv, int i, int j, int) {
        cv.P[0] = -(i * 60 + jitter(random));
        cv.P[1] = j * 40 + jitter(random);
        cv.P[2] = 1;
    });
    root->flags |= QR_OBJECT_IS_PIECE;
    QR_objects_bound(w, root);
    struct Pending {
        QR_Object* object;
        QR_Rect parent;
    };
    std::vector<Pending> work = {{root, root->screenRect}};
    int grids = 0;
    auto inside = [](const QR_Rect& r, const float* p) {
        const float e = 1e-3f;
        return p[0] >= r.xmin - e && p[0] <= r.xmax + e && p[1] >= r.ymin - e && p[1] <= r.ymax + e;
    };
    while (!work.empty()) {
        Pending next = work.back();
        work.pop_back();
        QR_Object* o = next.object;
        for (int v = 0; v < o->grids[0].uSize * o->grids[0].vSize; ++v) {
            ASSERT_TRUE(inside(next.parent, o->grids[0].cv[v].raster)) << v;
        }
        if (QR_patchMesh_area(w, o) > w->gridSize) {
            const QR_Rect rect = o->screenRect;
            QR_Object *first = nullptr, *second = nullptr;
            ++o->splitCount;
            ASSERT_EQ(QR_patchMesh_split(w, o, &first, &second), 0);
            for (QR_Object* half : {first, second}) {
                QR_objects_bound(w, half);
                work.push_back({half, rect});
            }
            continue;
        }
        const QR_Rect rect = o->screenRect;
        ASSERT_EQ(QR_patchMesh_dice(w, o), 0);
        QR_objects_bound(w, o);
        const QR_Grid& g = o->grids[0];
        EXPECT_LE(g.uSize * g.vSize, 256);
        for (int v = 0; v < g.uSize * g.vSize; ++v) {
            ASSERT_TRUE(inside(rect, g.cv[v].raster));
        }
        ++grids;
    }
    EXPECT_GT(grids, 8);
}

}  // namespace

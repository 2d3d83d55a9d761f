#include "raytrace/QR_RiCurves.h"

#include "raytrace/QR_Curves.h"
#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiShaders.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_SFMT.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_polygon_frame.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace ricurves_test {

char kP[] = "P", kWidth[] = "width", kRoot[] = "rootwidth", kTip[] = "tipwidth", kPRef[] = "PRef",
     kStref[] = "stref", kCubic[] = "cubic", kNonPeriodic[] = "nonperiodic";

struct QR_RiCurvesTest : ::testing::Test {
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_World* w = world.get();
    void TearDown() override
    {
        for (int32_t i = 0; i < w->objects->count; ++i) {
            QR_objects_remove(w, w->objects->array.At(static_cast<unsigned long>(i)));
        }
    }
    QR_Object* Object(int32_t i) { return w->objects->array.At(static_cast<unsigned long>(i)); }
    // The segment objects the completed curves left, in order.
    std::vector<QR_Object*> Segments()
    {
        std::vector<QR_Object*> live;
        for (int32_t i = 0; i < w->objects->count; ++i) {
            QR_Object* o = Object(i);
            if ((o->flags & QR_OBJECT_CULLED) == 0 && o->primitiveData != nullptr) {
                live.push_back(o);
            }
        }
        return live;
    }
    // The first sample of a request inside a motion block of two, so that the grids stay to be read.
    int FirstSample(std::vector<int> counts, std::vector<char*> tokens, std::vector<void*> values)
    {
        w->motionSampleCount = 2;
        return QR_RiCurvesV(w, kCubic, static_cast<int>(counts.size()), counts.data(), kNonPeriodic,
                            static_cast<int>(tokens.size()), tokens.data(), values.data());
    }
};

void ExpectPoint(const float* p, double x, double y, double z)
{
    EXPECT_NEAR(p[0], x, 1e-6);
    EXPECT_NEAR(p[1], y, 1e-6);
    EXPECT_NEAR(p[2], z, 1e-6);
}

TEST_F(QR_RiCurvesTest, EachCurveIsOneExtendedRowWithItsWidthAndBecomesItsSegments)
{
    // Two curves of four vertices along x, at heights 0 and 1.
    std::vector<float> P;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 4; ++i) {
            P.insert(P.end(), {static_cast<float>(i), static_cast<float>(j), 2.0f * i});
        }
    }
    std::vector<float> widths = {1, 2};
    std::vector<int> counts = {4, 4};
    EXPECT_EQ(FirstSample(counts, {kP, kWidth}, {P.data(), widths.data()}), 0);
    ASSERT_EQ(w->objects->count, 2);
    EXPECT_EQ(w->motionObjectSample, 1);
    EXPECT_EQ(w->lastObjectIndex, 0);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const QR_Object* o = Object(j);
        EXPECT_EQ(o->motionSamples, 2);
        EXPECT_EQ(o->hasStref, 0);
        const QR_Grid& g = o->grids[0];
        ASSERT_EQ(g.uSize, 6);
        ASSERT_EQ(g.vSize, 1);
        for (int i = 0; i < 6; ++i) {
            // Evenly spaced points: the extrapolated ends continue the spacing.
            ExpectPoint(g.cv[i].P, i - 1, j, 2.0 * (i - 1));
            EXPECT_EQ(std::memcmp(g.cv[i].Pref, g.cv[i].P, sizeof g.cv[i].P), 0) << i;
            EXPECT_FLOAT_EQ(g.cv[i].objectId, 0.2f * widths[static_cast<size_t>(j)]) << i;
        }
    }
    EXPECT_NE(Object(0)->objectId, Object(1)->objectId);
    const QR_Attribute* a = QR_currentAttribute(w);
    EXPECT_EQ(a->uBasis, QR_BASIS_CATMULL_ROM);
    EXPECT_EQ(a->vBasis, QR_BASIS_CATMULL_ROM);
    EXPECT_EQ(a->uStep, 1);
    EXPECT_EQ(a->vStep, 1);
    EXPECT_EQ(std::memcmp(a->cbMat_u, QR_BasisMatrix_CatmullRom, sizeof a->cbMat_u), 0);

    // The second sample completes both: three segments each, two samples, the curve's width.
    EXPECT_EQ(
        QR_RiCurvesV(w, kCubic, 2, counts.data(), kNonPeriodic, 2, std::vector<char*>{kP, kWidth}.data(),
                     std::vector<void*>{P.data(), widths.data()}.data()),
        0);
    EXPECT_EQ(w->motionObjectSample, 0);
    const std::vector<QR_Object*> segments = Segments();
    ASSERT_EQ(segments.size(), 6u);
    for (size_t s = 0; s < segments.size(); ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(segments[s]->motionSamples, 2);
        EXPECT_EQ(segments[s]->bound, QR_curves_bound);
        const auto* record = static_cast<const QR_curveSegment*>(segments[s]->primitiveData);
        const float expected = s < 3 ? 0.2f : 0.4f;
        EXPECT_FLOAT_EQ(record[0].width[0], expected);
        EXPECT_FLOAT_EQ(record[1].width[1], expected);
        // A Catmull-Rom span runs between neighbouring source vertices.
        ExpectPoint(record[0].cp[0], static_cast<double>(s % 3), s < 3 ? 0 : 1, 2.0 * (s % 3));
        ExpectPoint(record[0].cp[3], static_cast<double>(s % 3 + 1), s < 3 ? 0 : 1, 2.0 * (s % 3 + 1));
    }
}

TEST_F(QR_RiCurvesTest, WidthsRunFromRootToTipAndAShortCurveKeepsTheIndexing)
{
    {
        SCOPED_TRACE("root 1, tip 0");
        std::vector<float> P = {0, 0, 0, 1, 0, 0, 3, 0, 0};
        std::vector<float> root = {1}, tip = {0};
        EXPECT_EQ(FirstSample({3}, {kP, kRoot, kTip}, {P.data(), root.data(), tip.data()}), 0);
        ASSERT_EQ(w->objects->count, 1);
        const QR_Grid& g = Object(0)->grids[0];
        ASSERT_EQ(g.uSize, 5);
        const float expected[5] = {0.2f, 0.2f, 0.1f, 0, 0};
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(g.cv[i].objectId, expected[i]) << i;
        }
        ExpectPoint(g.cv[0].P, -1, 0, 0);  // 2 P1 - P2
        ExpectPoint(g.cv[4].P, 5, 0, 0);   // 2 P3 - P2
        w->motionObjectSample = 0;
    }
    {
        SCOPED_TRACE("root only, 1-vertex curve between two");
        // Curve 1 has one vertex: no object, but its point is consumed and its entries skipped.
        std::vector<float> P = {0, 0, 0, 1, 0, 0, 9, 9, 9, 5, 5, 5, 6, 5, 5};
        std::vector<float> root = {1, 7, 3};
        std::vector<float> PRef = {1, 2, 3, 8, 8, 8, 4, 5, 6};
        std::vector<float> st = {0.1f, 0.2f, 0.5f, 0.5f, 0.7f, 0.8f};
        const int32_t first = w->objects->count;
        EXPECT_EQ(FirstSample({2, 1, 2}, {kP, kRoot, kPRef, kStref},
                              {P.data(), root.data(), PRef.data(), st.data()}),
                  0);
        ASSERT_EQ(w->objects->count, first + 2);
        EXPECT_EQ(w->lastObjectIndex, first);
        const QR_Object* second = Object(first + 1);
        const QR_Grid& g = second->grids[0];
        ASSERT_EQ(g.uSize, 4);
        ExpectPoint(g.cv[1].P, 5, 5, 5);
        ExpectPoint(g.cv[2].P, 6, 5, 5);
        ExpectPoint(g.cv[3].P, 7, 5, 5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(g.cv[i].objectId, 0.6f) << i;  // root = tip without "tipwidth"
            ExpectPoint(g.cv[i].Pref, 4, 5, 6);            // one reference point for the curve
        }
        EXPECT_EQ(second->hasStref, 1);
        EXPECT_FLOAT_EQ(second->stref[0], 0.7f);
        EXPECT_FLOAT_EQ(second->stref[1], 0.8f);
        EXPECT_FLOAT_EQ(Object(first)->stref[0], 0.1f);
        w->motionObjectSample = 0;
    }
}

TEST_F(QR_RiCurvesTest, OutsideAMotionBlockEveryCurveCompletesAtOnce)
{
    std::vector<float> P = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    std::vector<int> counts = {3};
    EXPECT_EQ(
        QR_RiCurves(w, kCubic, 1, counts.data(), kNonPeriodic, kP, P.data(), static_cast<char*>(nullptr)), 0);
    EXPECT_EQ(w->motionObjectSample, 0);
    const std::vector<QR_Object*> segments = Segments();
    ASSERT_EQ(segments.size(), 2u);
    for (const QR_Object* s : segments) {
        EXPECT_EQ(s->motionSamples, 1);
        EXPECT_FLOAT_EQ(static_cast<const QR_curveSegment*>(s->primitiveData)->width[0], 0.2f);  // default
    }
}

TEST_F(QR_RiCurvesTest, RefusedInputIsAMessageAndNoObject)
{
    std::vector<float> P(30, 1.0f);
    int four[] = {4, 4}, negative[] = {4, -2};
    struct Case {
        const char* name;
        int ncurves;
        int* counts;
        bool withP;
        const char* message;
    } cases[] = {
        {"no P", 2, four, false, "No P specified!"},
        {"negative curve count", -1, four, true, "Bad parameter in RiCurves"},
        {"no vertex counts", 2, nullptr, true, "Bad parameter in RiCurves"},
        {"a negative vertex count", 2, negative, true, "Bad parameter in RiCurves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::PrintCapture capture;
        char* tokens[] = {kWidth, kP};
        void* values[] = {P.data(), P.data()};
        EXPECT_EQ(QR_RiCurvesV(w, kCubic, c.ncurves, c.counts, kNonPeriodic, c.withP ? 2 : 1, tokens, values),
                  0);
        EXPECT_EQ(w->objects->count, 0);
        EXPECT_EQ(w->motionObjectSample, 0);
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
    }
}

// Three guides blended in the test from the jitter the request draws on.
TEST_F(QR_RiCurvesTest, GuideCurvesBlendTheirGuidesTheSameEveryTime)
{
    const int nv = 3;
    std::vector<float> P;
    for (int g = 0; g < 4; ++g) {
        for (int v = 0; v < nv; ++v) {
            P.insert(P.end(), {2.5f * g + 0.5f, 1.0f * v + 3.25f, 0.5f * g * v});
        }
    }
    std::vector<float> widths = {1, 3, 5, 7};
    for (int guides = 2; guides <= 4; ++guides) {
        SCOPED_TRACE(guides);
        std::vector<int> indexes = {0, 1, 2, 3};
        indexes.resize(static_cast<size_t>(guides));
        std::vector<int> perGroup = {3};
        std::vector<std::vector<float>> made;
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t i = 0; i < w->objects->count; ++i) {
                QR_objects_remove(w, Object(i));
            }
            w->objects->count = 0;
            w->motionSampleCount = 2;  // keep the grids to read
            char* tokens[] = {kP, kWidth};
            void* values[] = {P.data(), widths.data()};
            QR_RiGuideCurvesV(w, kCubic, 0, nv, 1, guides, indexes.data(), perGroup.data(), kNonPeriodic, 2,
                              tokens, values);
            w->motionObjectSample = 0;
            ASSERT_EQ(w->objects->count, 3);
            std::vector<float> flat;
            for (int curve = 0; curve < 3; ++curve) {
                const QR_Grid& g = Object(curve)->grids[0];
                ASSERT_EQ(g.uSize, nv + 2);
                for (int v = 0; v < nv; ++v) {
                    flat.insert(flat.end(), g.cv[v + 1].P, g.cv[v + 1].P + 3);
                }
                flat.push_back(g.cv[1].objectId);
            }
            made.push_back(flat);
        }
        EXPECT_EQ(made[0], made[1]);  // the jitter is fixed
        // The reference blend, vertex counter running over the group.
        const float* g0 = P.data();
        int c = 0;
        for (int curve = 0; curve < 3; ++curve) {
            const double e = QR_noise_jitter1D(static_cast<int>(c + g0[0]), static_cast<int>(g0[1] - c));
            const double e1 = QR_noise_jitter1D(static_cast<int>(c + g0[1]), static_cast<int>(g0[0] - c));
            for (int v = 0; v < nv; ++v, ++c) {
                for (int a = 0; a < 3; ++a) {
                    auto G = [&](int k) {
                        return static_cast<double>(P[static_cast<size_t>((k * nv + v) * 3 + a)]);
                    };
                    double expected = 0;
                    if (guides == 2) {
                        expected = G(0) + (G(1) - G(0)) * e;
                    } else if (guides == 3) {
                        const double A = G(0) + (G(1) - G(0)) * e1;
                        expected = A + (G(2) - A) * e * e;
                    } else {
                        const double A = G(0) + (G(1) - G(0)) * e1, B = G(2) + (G(3) - G(2)) * e1;
                        expected = A + (B - A) * e;
                    }
                    EXPECT_NEAR(made[0][static_cast<size_t>(curve * (3 * nv + 1) + v * 3 + a)], expected,
                                1e-5)
                        << curve << " " << v << " " << a;
                }
            }
            const double width = 1 + 2 * (guides == 2 ? e : e1);
            EXPECT_NEAR(made[0][static_cast<size_t>(curve * (3 * nv + 1) + 3 * nv)], 0.2 * width, 1e-5)
                << curve;
        }
    }
}

// The request reseeds its own world's generator with 1234 and no other world's.
TEST_F(QR_RiCurvesTest, GuideCurvesReseedTheirOwnWorldsGenerator)
{
    QR_SFMT seedOne, seed1234;
    QR_platform_srandom(seedOne, 1);
    QR_platform_srandom(seed1234, 1234);
    auto other = qrtest::NewWorld();
    QR_platform_srandom(other->random, 1);
    EXPECT_EQ(QR_platform_random(other->random), QR_platform_random(seedOne));
    QR_platform_srandom(w->random, 1);
    QR_platform_random(w->random);
    std::vector<float> P = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    int indexes[] = {0, 1};
    int perGroup[] = {2};
    char* tokens[] = {kP};
    void* values[] = {P.data()};
    w->motionSampleCount = 2;  // the curves wait for a second sample, so nothing is rendered
    QR_RiGuideCurvesV(w, kCubic, 0, 2, 1, 2, indexes, perGroup, kNonPeriodic, 1, tokens, values);
    w->motionObjectSample = 0;
    EXPECT_EQ(QR_platform_random(w->random), QR_platform_random(seed1234));
    EXPECT_EQ(QR_platform_random(other->random), QR_platform_random(seedOne));
}

TEST_F(QR_RiCurvesTest, AnUnsupportedGuideCountIsAWarningAndNothing)
{
    std::vector<float> P(60, 1.0f);
    int indexes[] = {0, 1, 2, 3, 4};
    int perGroup[] = {3};
    for (int guides : {1, 5}) {
        SCOPED_TRACE(guides);
        qrtest::PrintCapture capture;
        const int32_t slot = w->errorRingNext;
        QR_RiGuideCurves(w, kCubic, 0, 4, 1, guides, indexes, perGroup, kNonPeriodic, kP, P.data(),
                         static_cast<char*>(nullptr));
        EXPECT_EQ(w->objects->count, 0);
        EXPECT_NE(capture.text().find("Warning: Bad parameter in RiGuideCurves"), std::string::npos)
            << capture.text();
        EXPECT_EQ(w->errorCodes[slot], 42);
        EXPECT_EQ(w->errorSeverities[slot], 1);
    }
}

// Coverage of pixel [px, px + 1] x [py, py + 1] by the rectangle [x0, x1] x [y0, y1], in pixels.
double Overlap(int px, int py, double x0, double x1, double y0, double y1)
{
    const double ox = std::max(0.0, std::min(px + 1.0, x1) - std::max(px + 0.0, x0));
    const double oy = std::max(0.0, std::min(py + 1.0, y1) - std::max(py + 0.0, y0));
    return ox * oy;
}

TEST(QR_RiCurvesFrame, AStraightCurveRendersAsARibbonOfItsWidth)
{
    // 200 x 200 pixels over 8 x 8 units: 25 pixels a unit. A curve along x from -2.25 to 2.46 at
    // y = 0.3, width 5.5: a ribbon 0.2 x 5.5 = 1.1 units (27.5 pixels) wide to one side of it.
    const qrtest::Frame f = qrtest::Render(200, 200, 2, [](QR_World* w) {
        QR_RiTranslate(w, 0, 0, 10);
        std::vector<float> P = {-2.25f, 0.3f, 0, -0.68f, 0.3f, 0, 0.89f, 0.3f, 0, 2.46f, 0.3f, 0};
        std::vector<float> width = {5.5f};
        std::vector<int> counts = {4};
        QR_RiCurves(w, kCubic, 1, counts.data(), kNonPeriodic, kP, P.data(), kWidth, width.data(),
                    static_cast<char*>(nullptr));
    });
    auto alpha = [&](int x, int y) {
        return (f.pixels[static_cast<size_t>(y * f.width + x)] & 0xff) / 255.0;
    };
    const double x0 = (-2.25 + 4) * 25, x1 = (2.46 + 4) * 25;
    // The curve's row counted down from the top, half a pixel lower as every surface's raster
    // rows are. The ribbon is placed through the raster mapping and back, which must not add it twice.
    const double edge = (4 - 0.3) * 25 + sYOff;
    // The side the orientation chooses: the ribbon lies wholly above or below the curve.
    const bool below = alpha(100, static_cast<int>(edge) + 5) > 0.5;
    const double y0 = below ? edge : edge - 27.5, y1 = below ? edge + 27.5 : edge;
    int covered = 0;
    double worst = 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const double expected = Overlap(x, y, x0, x1, y0, y1);
            covered += expected > 0;
            worst = std::max(worst, std::fabs(alpha(x, y) - expected));
            // An edge pixel may gain or lose one column or row of its 8 x 8 samples, a corner
            // pixel one of each.
            auto cuts = [](int at, double from, double to) {
                return (from > at && from < at + 1 ? 1 : 0) + (to > at && to < at + 1 ? 1 : 0);
            };
            const int edges = std::max(1, cuts(x, x0, x1) + cuts(y, y0, y1));
            EXPECT_NEAR(alpha(x, y), expected, 0.13 * edges) << x << " " << y;
        }
    }
    EXPECT_GT(covered, 3000);
    RecordProperty("worstCoverageError", std::to_string(worst));
}

}  // namespace ricurves_test

namespace ricurves_test {

TEST(QR_RiCurvesFrame, AStrandFacesTheEyeWhateverItsOrientationSidesAndShader)
{
    // A strand is a ribbon the renderer turns to the eye, so neither the orientation nor
    // one-sided rendering may hide it, and a shader file that cannot be found leaves the default
    // surface, as for a polygon beside it. Lit from the eye, both show the default surface's grey.
    // With the camera moved, the ribbon's points go through the camera's inverse and back.
    struct Row {
        const char* orientation;
        int sides;
        bool missingShader;
        bool cameraMoved;
    } rows[] = {{"lh", 2, false, false}, {"rh", 2, false, false}, {"lh", 1, false, false},
                {"rh", 1, false, false}, {"lh", 1, true, false},  {"rh", 1, true, false},
                {"rh", 2, true, false},  {"lh", 2, false, true},  {"rh", 1, false, true}};
    auto render = [](const Row& row, bool curve) {
        auto camera = [&row](QR_World* w) {
            if (row.cameraMoved) {
                QR_RiTranslate(w, 1, 0, 4);
            }
        };
        return qrtest::Render(
            200, 200, 2,
            [&row, curve](QR_World* w) {
                float from[3] = {0, 0, 0}, colour[3] = {1, 1, 1}, intensity = 1;
                QR_RiLightSource(w, "pointlight", "from", from, "lightcolor", colour, "intensity", &intensity,
                                 static_cast<char*>(nullptr));
                QR_RiSides(w, row.sides);
                QR_RiOrientation(w, row.orientation);
                if (row.missingShader) {
                    QR_RiSurface(w, "no-such-hair-shader.smp", static_cast<char*>(nullptr));
                }
                // In world space as given, with no transform of their own: ten units from the eye.
                const float z = row.cameraMoved ? 6.0f : 10.0f;
                if (curve) {
                    std::vector<float> P = {-2.25f, 0.3f, z, -0.68f, 0.3f, z, 0.89f, 0.3f, z, 2.46f, 0.3f, z};
                    std::vector<float> width = {0.5f};
                    std::vector<int> counts = {4};
                    QR_RiCurves(w, kCubic, 1, counts.data(), kNonPeriodic, kP, P.data(), kWidth, width.data(),
                                static_cast<char*>(nullptr));
                } else {
                    // The rectangle the ribbon covers on either side of the curve, facing the eye.
                    float P[] = {-2.25f, 0.2f, z, 2.46f, 0.2f, z, 2.46f, 0.4f, z, -2.25f, 0.4f, z};
                    float N[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
                    char p[] = "P", n[] = "N";
                    char* tokens[] = {p, n};
                    void* values[] = {P, N};
                    QR_RiPolygonV(w, 4, 2, tokens, values);
                }
            },
            qrtest::White, camera);
    };
    // Covered area, and the brightest green of a wholly covered pixel (0..255).
    auto measure = [](const qrtest::Frame& f, double* area, int* brightest) {
        *area = 0;
        *brightest = 0;
        for (uint32_t px : f.pixels) {
            *area += (px >> 24) / 255.0;
            if ((px >> 24) == 255u) {
                *brightest = std::max(*brightest, static_cast<int>((px >> 8) & 0xff));
            }
        }
    };
    // 4.71 x 0.1 units (a width of 0.5 is a fifth of that) at 25 pixels a unit.
    const double ribbon = 4.71 * 0.1 * 625;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "Orientation " << row.orientation << ", Sides " << row.sides
                                        << (row.missingShader ? ", a missing shader" : "")
                                        << (row.cameraMoved ? ", the camera moved" : ""));
        const qrtest::Frame strand = render(row, true), polygon = render(row, false);
        double strandArea = 0, polygonArea = 0;
        int strandGrey = 0, polygonGrey = 0;
        measure(strand, &strandArea, &strandGrey);
        measure(polygon, &polygonArea, &polygonGrey);
        EXPECT_NEAR(strandArea, ribbon, 0.1 * ribbon);
        EXPECT_NEAR(polygonArea, 2 * ribbon, 0.1 * ribbon);
        EXPECT_GT(polygonGrey, 100);
        EXPECT_NEAR(strandGrey, polygonGrey, 8);
        // Where the polygon is: the strand's covered pixels lie inside it.
        int strandPixels = 0, inside = 0;
        for (size_t i = 0; i < strand.pixels.size(); ++i) {
            if ((strand.pixels[i] >> 24) >= 128) {
                ++strandPixels;
                inside += (polygon.pixels[i] >> 24) >= 128 ? 1 : 0;
            }
        }
        EXPECT_GE(inside, 0.95 * strandPixels);
    }
}

}  // namespace ricurves_test

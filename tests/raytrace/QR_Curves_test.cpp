/*
 * Checks curve segments from creation to dicing. A segment object carries one cubic Bezier record
 * per motion sample in primitiveData; the tests split it, measure and bound it on the screen, dice
 * it into a two-vertex-wide ribbon, and convert Catmull-Rom curves into such segments. Expected
 * points come from a separate Bernstein evaluation or from projecting the control points.
 * Splitting and dicing change the object they are given, so a test copies the original records
 * before it calls either.
 */
#include "raytrace/QR_Curves.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace curves_test {

// A segment object with two motion samples, the second moved by (1, 2, 3).
QR_Object* Segment(QR_World* world)
{
    QR_Object* object = nullptr;
    EXPECT_EQ(QR_objects_add(world, &object), 0);
    object->motionSamples = 2;
    object->objectId = 7;
    object->splitCount = 3;
    object->flags = QR_OBJECT_IS_PIECE;
    object->split = QR_curves_split;
    object->free = QR_curves_free;
    object->area = QR_curves_area;
    // One block holds the records of both samples, and QR_curves_free gives it back. Each test has
    // to do so for a segment that was not diced.
    auto* r = static_cast<QR_curveSegment*>(QR_platform_malloc(world, 2 * sizeof(QR_curveSegment)));
    const float cp[4][3] = {{0, 0, 5}, {1, 3, 6}, {4, -2, 5}, {6, 1, 7}};
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 3; ++c) {
                // Sample 1 is moved by 1 in x, 2 in y and 3 in z. The unequal steps show up a
                // mix-up of axes or samples.
                r[i].cp[k][c] = cp[k][c] + static_cast<float>(i * (c + 1));
            }
            // The first parameter runs evenly along the curve from 0.1 to 0.9, and the width below
            // from 0.2 to 0.6. Neither starts at 0, so a split that forgot the offset would be
            // seen.
            r[i].st[k][0] = 0.1f + 0.8f * static_cast<float>(k) / 3;
            r[i].st[k][1] = 0;
        }
        r[i].PRef[0] = 9, r[i].PRef[1] = 8, r[i].PRef[2] = 7;
        r[i].N[0] = 0, r[i].N[1] = 0, r[i].N[2] = 1;
        r[i].width[0] = 0.2f, r[i].width[1] = 0.6f;
    }
    object->primitiveData = r;
    return object;
}

// The cubic Bezier of a record at t, by its Bernstein polynomials.
std::array<double, 3> Bernstein(const QR_curveSegment& r, double t)
{
    const double b[4] = {(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t), 3 * t * t * (1 - t),
                         t * t * t};
    std::array<double, 3> p{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 3; ++c) {
            p[c] += b[k] * r.cp[k][c];
        }
    }
    return p;
}

// The reference points into the object's own block: it holds until the object is freed or diced,
// and a split changes what it shows.
const QR_curveSegment& Record(QR_Object* object, int sample)
{
    return static_cast<const QR_curveSegment*>(object->primitiveData)[sample];
}

TEST(QR_Curves, SplittingTwiceGivesFourQuartersOfTheCurve)
{
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_Object* whole = Segment(world.get());
    // Copies, not references, because the split reuses the whole object as its first half and
    // overwrites these records.
    const QR_curveSegment original[2] = {Record(whole, 0), Record(whole, 1)};
    QR_Object *a = nullptr, *b = nullptr, *q[4] = {};
    ASSERT_EQ(QR_curves_split(world.get(), whole, &a, &b), 0);
    EXPECT_EQ(a, whole);
    ASSERT_NE(b, whole);
    EXPECT_EQ(b->objectId, 7);
    EXPECT_EQ(b->splitCount, 3);  // copied, not increased
    EXPECT_EQ(b->motionSamples, 2);
    EXPECT_EQ(b->split, QR_curves_split);
    // Splitting a gives the quarters 0 and 1, splitting b the quarters 2 and 3, so q is in order
    // along the curve.
    ASSERT_EQ(QR_curves_split(world.get(), a, &q[0], &q[1]), 0);
    ASSERT_EQ(QR_curves_split(world.get(), b, &q[2], &q[3]), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        for (int n = 0; n < 4; ++n) {
            const QR_curveSegment& r = Record(q[n], i);
            for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
                // Quarter n covers the original from n / 4 to (n + 1) / 4: t = 0.5 in quarter 2
                // must be the original's point at 0.625.
                const auto got = Bernstein(r, t), want = Bernstein(original[i], (n + t) / 4);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(got[c], want[c], 1e-5) << n << " " << t;
                }
            }
            // Parameters and widths: the quarter's share, interior parameters at 0.333 and 0.667.
            const double s0 = 0.1 + 0.8 * n / 4, s1 = 0.1 + 0.8 * (n + 1) / 4;
            EXPECT_NEAR(r.st[0][0], s0, 1e-6);
            EXPECT_NEAR(r.st[1][0], s0 + (s1 - s0) * 0.333, 1e-6);
            EXPECT_NEAR(r.st[2][0], s0 + (s1 - s0) * 0.667, 1e-6);
            EXPECT_NEAR(r.st[3][0], s1, 1e-6);
            EXPECT_EQ(r.st[2][1], 0.0f);
            EXPECT_NEAR(r.width[0], 0.2 + 0.4 * n / 4, 1e-6);
            EXPECT_NEAR(r.width[1], 0.2 + 0.4 * (n + 1) / 4, 1e-6);
            EXPECT_EQ(r.PRef[1], 8.0f);
            EXPECT_EQ(r.N[2], 1.0f);
            // An exact comparison, unlike those above: two pieces that differ in the last bit at
            // their common end could leave a crack between them.
            if (n > 0) {  // the halves meet exactly
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(r.cp[0][c], Record(q[n - 1], i).cp[3][c]);
                }
                EXPECT_EQ(r.st[0][0], Record(q[n - 1], i).st[3][0]);
                EXPECT_EQ(r.width[0], Record(q[n - 1], i).width[1]);
            }
        }
    }
    // The first half went on as q[0], so freeing the four quarters covers every record, and a and
    // b must not be freed as well.
    for (QR_Object* quarter : q) {
        QR_curves_free(world.get(), quarter);  // the world's teardown leaves kind data alone
    }
}

TEST(QR_Curves, AReleasedSegmentIsItsOwnTwoHalvesAndTheAreaIsTheScreenPolygonTimesTheWidth)
{
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_Object* segment = Segment(world.get());
    // The orthographic world puts (x, y, z) at raster (-x, y + 0.5).
    const double length = std::hypot(1, 3) + std::hypot(3, 5) + std::hypot(2, 3);
    // The lengths are those of the control polygon's three sides on the screen, not of the curve.
    // Together they are about 12.6, and times the larger width of 0.6 the area is about 7.56.
    EXPECT_NEAR(QR_curves_area(world.get(), segment), length * 0.6, 1e-4);
    // A marked segment is not divided. Both results are the object itself and its control points
    // stay as they were, so a caller must not treat them as two objects to free.
    segment->flags |= QR_OBJECT_CULL_MARK;
    QR_Object *a = nullptr, *b = nullptr;
    EXPECT_EQ(QR_curves_split(world.get(), segment, &a, &b), 0);
    EXPECT_EQ(a, segment);
    EXPECT_EQ(b, segment);
    EXPECT_EQ(Record(segment, 0).cp[3][0], 6.0f);
    QR_curves_free(world.get(), segment);
    // Freeing clears the pointer, and the area of an object without records is 0 instead of a read
    // through null.
    EXPECT_EQ(segment->primitiveData, nullptr);
    EXPECT_EQ(QR_curves_area(world.get(), segment), 0.0f);
}

TEST(QR_Curves, BoundWidensTheScreenRectangleByTheWidthAndCullsWhatCannotBeSeen)
{
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_World* w = world.get();
    w->viewCulling = true;
    w->nearClipping = 0.5f;
    w->farClipping = 100;
    // A segment that crosses the eye plane may be split further while its splitCount is below this
    // limit. Segment starts at 3, so the cases below set their own count.
    w->eyeSplit = 4;
    // Seen: x from -(6 + 1) to 0, y from -2 to 3 + 2, plus 0.5 and the larger width 0.6.
    QR_Object* visible = Segment(w);
    // The rectangle covers both motion samples, while the nearest depth of 5 comes from sample 0,
    // as sample 1 lies 3 deeper.
    EXPECT_EQ(QR_curves_bound(w, visible), 0);
    EXPECT_NEAR(visible->screenRect.xmin, -7.6, 1e-5);
    EXPECT_NEAR(visible->screenRect.xmax, 0.6, 1e-5);
    EXPECT_NEAR(visible->screenRect.ymin, -2 + 0.5 - 0.6, 1e-5);
    EXPECT_NEAR(visible->screenRect.ymax, 5 + 0.5 + 0.6, 1e-5);
    EXPECT_EQ(visible->nearestZ, 5.0f);
    EXPECT_EQ(visible->flags & QR_OBJECT_CULLED, 0u);

    struct Case {
        const char* name;
        float dx, z;  // moved along x, the depth of every point
        int32_t splitCount;
        bool culled;
        QR_Rect rect;
    };
    const Case cases[] = {
        {"left of the image", 20, 5, 0, true, {}},
        {"nearer than the near plane", 0, 0.25f, 0, true, {}},
        {"across the eye plane", 0, -1, 0, false, {-1e6f, -1e6f, 1e6f, 1e6f}},
        {"across it at the split limit", 0, -1, 4, true, {0, 0, 256, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QR_Object* o = Segment(w);
        o->splitCount = c.splitCount;
        for (int i = 0; i < 2; ++i) {
            auto& r = static_cast<QR_curveSegment*>(o->primitiveData)[i];
            for (auto& p : r.cp) {
                p[0] += c.dx;
            }
            // One point at -1 with the others at 5 or more makes the segment cross the eye plane.
            // It cannot be projected as a whole, so it gets a huge rectangle and is kept for
            // splitting; at 4 splits it is culled instead.
            r.cp[1][2] = c.z;  // one point: the others stay at 5 or more unless all move
            // A depth of 0.25 is in front of the eye but nearer than the near plane at 0.5. The
            // whole segment has to be there to be culled, so every point is moved.
            if (c.z < 0.5f && c.z > 0) {
                for (auto& p : r.cp) {
                    p[2] = c.z;
                }
            }
        }
        EXPECT_EQ(QR_curves_bound(w, o), 0);
        EXPECT_EQ((o->flags & QR_OBJECT_CULLED) != 0, c.culled);
        // The first two cases leave their rectangle empty, which means that it is not compared.
        if (c.rect.xmax != 0) {
            EXPECT_EQ(o->screenRect.xmin, c.rect.xmin);
            EXPECT_EQ(o->screenRect.ymin, c.rect.ymin);
            EXPECT_EQ(o->screenRect.xmax, c.rect.xmax);
            EXPECT_EQ(o->screenRect.ymax, c.rect.ymax);
        }
        QR_curves_free(w, o);
    }
    QR_curves_free(w, visible);
}

// Dices a segment and returns each sample's rows as
// (vertex 0, vertex 1) positions.
std::vector<std::array<double, 6>> Diced(QR_World* w, QR_Object* o)
{
    EXPECT_EQ(QR_curves_dice(w, o), 0);
    std::vector<std::array<double, 6>> rows;
    for (int i = 0; i < 2; ++i) {
        // Two vertices across the ribbon and four rows along it, one per control point. A row k
        // therefore starts at cv + 2 * k, and row k of sample i ends up at index 4 * i + k of the
        // result.
        EXPECT_EQ(o->grids[i].uSize, 2);
        EXPECT_EQ(o->grids[i].vSize, 4);
        for (int k = 0; k < 4; ++k) {
            const QR_CV* cv = o->grids[i].cv + 2 * k;
            rows.push_back({cv[0].P[0], cv[0].P[1], cv[0].P[2], cv[1].P[0], cv[1].P[1], cv[1].P[2]});
        }
    }
    return rows;
}

TEST(QR_Curves, DicingMakesARibbonAcrossTheCurveAsTheCameraSeesIt)
{
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_World* w = world.get();
    QR_Object* o = Segment(w);
    const QR_curveSegment original[2] = {Record(o, 0), Record(o, 1)};
    const auto rows = Diced(w, o);
    // Dicing uses up the curve records and turns the object into a patch mesh, with that kind's
    // functions in place. This is why the diced segments here are not passed to QR_curves_free.
    EXPECT_EQ(o->primitiveData, nullptr);
    EXPECT_EQ(o->dice, QR_patchMesh_dice);
    EXPECT_EQ(o->bound, QR_patchMesh_bound);
    for (int i = 0; i < 2; ++i) {
        const QR_curveSegment& r = original[i];
        QR_point3 screen[4];
        for (int k = 0; k < 4; ++k) {
            screen[k] = QR_objectToScreen(w, o, i, QR_point3{r.cp[k][0], r.cp[k][1], r.cp[k][2]});
        }
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "sample " << i << " row " << k);
            const auto& row = rows[static_cast<size_t>(i * 4 + k)];
            // The first vertex: the control point's projection taken back to object space.
            const QR_point3 back = QR_screenToObject(w, o, i, screen[k]);
            EXPECT_NEAR(row[0], back.x, 1e-5);
            EXPECT_NEAR(row[1], back.y, 1e-5);
            EXPECT_NEAR(row[2], back.z, 1e-5);
            // The width goes evenly over the rows: 0.2, 0.333, 0.467 and 0.6.
            const double width = 0.2 + 0.4 * k / 3;
            EXPECT_NEAR(std::hypot(row[3] - row[0], row[4] - row[1], row[5] - row[2]), width, 1e-5);
            // Seen from the camera the ribbon is at right angles to the curve's screen tangent.
            const QR_point3 a =
                QR_objectToScreen(w, o, i, QR_point3{float(row[0]), float(row[1]), float(row[2])});
            const QR_point3 b =
                QR_objectToScreen(w, o, i, QR_point3{float(row[3]), float(row[4]), float(row[5])});
            // The tangent goes from the previous control point to the next one; at either end the
            // point itself stands in for the missing neighbour.
            const QR_point3 &prev = screen[k == 0 ? 0 : k - 1], &next = screen[k == 3 ? 3 : k + 1];
            const double tx = next.x - prev.x, ty = next.y - prev.y, bx = b.x - a.x, by = b.y - a.y;
            // The dot product over both lengths is the cosine of the angle between them, near 0
            // for a right angle. Depth is left out, because only the view from the camera counts.
            EXPECT_LT(std::fabs(tx * bx + ty * by) / (std::hypot(tx, ty) * std::hypot(bx, by)), 1e-3);
            const QR_CV* cv = o->grids[i].cv + 2 * k;
            // The grid's s goes across the ribbon from 0 to 1, and the curve's own first parameter
            // becomes t.
            EXPECT_EQ(cv[0].s, 0.0f);
            EXPECT_EQ(cv[1].s, 1.0f);
            EXPECT_EQ(cv[1].t, r.st[k][0]);
            EXPECT_EQ(cv[1].Pref[0], 9.0f);
            EXPECT_EQ(cv[0].N[2], 1.0f);
        }
    }

    // The orientation flag puts the ribbon on the other side.
    w->attributes->array.At(0)->orientation = 1;
    QR_Object* flipped = Segment(w);
    const auto other = Diced(w, flipped);
    // Put back before the next segment is diced, which expects the unflipped side.
    w->attributes->array.At(0)->orientation = 0;
    for (size_t n = 0; n < rows.size(); ++n) {
        for (int c = 0; c < 3; ++c) {
            // Both ribbons start at the same control points, so the step from the first vertex to
            // the second must be the exact opposite.
            EXPECT_NEAR(other[n][3 + c] - other[n][c], -(rows[n][3 + c] - rows[n][c]), 1e-5) << n;
        }
    }

    // Without a screen tangent the second vertex lies the width away along the object direction
    // that projects onto screen -x.
    QR_Object* dot = Segment(w);
    for (int i = 0; i < 2; ++i) {
        for (auto& p : static_cast<QR_curveSegment*>(dot->primitiveData)[i].cp) {
            // All four points coincide, so the tangent is zero and gives no direction to turn by a
            // right angle.
            p[0] = 1, p[1] = 2, p[2] = 5;
        }
    }
    const auto still = Diced(w, dot);
    // Raster x is -x in this world, so screen -x is +x in object space: the step is +0.2 in the
    // first row and +0.6 in the last row of sample 1.
    EXPECT_NEAR(still[0][3] - still[0][0], 0.2, 1e-5);
    EXPECT_NEAR(still[0][4] - still[0][1], 0, 1e-5);
    EXPECT_NEAR(still[7][3] - still[7][0], 0.6, 1e-5);
}

// The segment objects made after `before`, in order.
std::vector<QR_Object*> MadeAfter(QR_World* w, int32_t before)
{
    std::vector<QR_Object*> made;
    for (int32_t i = before; i < w->objects->count; ++i) {
        QR_Object* o = w->objects->array.At(static_cast<unsigned long>(i));
        // The split function tells segments from other kinds of object that may have been added in
        // between.
        if (o->split == QR_curves_split) {
            made.push_back(o);
        }
    }
    return made;
}

TEST(QR_Curves, ACatmullRomCurveBecomesOneBezierSegmentPerSpan)
{
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_World* w = world.get();
    QR_Attribute* a = w->attributes->array.At(0);
    a->uBasis = QR_BASIS_CATMULL_ROM;
    std::memcpy(a->cbMat_u, QR_BasisMatrix_CatmullRom, sizeof a->cbMat_u);
    const float px[8] = {0, 1, 3, 4, 6, 9, 10, 12}, py[8] = {0, 2, 1, 3, 2, 0, 1, 2};
    struct Case {
        int vertices, step, segments;
    };
    // A span needs four vertices, and the next one starts uStep further on: six vertices with step
    // 1 give (6 - 4) / 1 + 1 = 3 spans, eight with step 3 give 4 / 3 + 1 = 2 in whole numbers.
    for (const Case c : {Case{6, 1, 3}, Case{8, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, step " << c.step);
        a->uStep = c.step;
        QR_Object* source = qrtest::GridObject(w, 1, c.vertices, 1, [&](QR_CV& cv, int i, int, int) {
            cv.P[0] = px[i], cv.P[1] = py[i], cv.P[2] = 5;
            cv.Pref[0] = px[i] + 1;
            // The conversion takes the curve's width from this field, so the vertices get widths
            // of 0.1, 0.2 and so on.
            cv.objectId = 0.1f * static_cast<float>(i + 1);
        });
        // Read after the source object is made, so that the count covers only what the conversion
        // adds.
        const int32_t before = w->objects->count;
        ASSERT_EQ(QR_curves_convertBicubicToBezier(w, source), 0);
        // The segments replace the source curve, which is marked culled and would otherwise be
        // drawn as well.
        EXPECT_NE(source->flags & QR_OBJECT_CULLED, 0u);
        const auto segments = MadeAfter(w, before);
        ASSERT_EQ(static_cast<int>(segments.size()), c.segments);
        for (int n = 0; n < c.segments; ++n) {
            const QR_curveSegment& r = Record(segments[static_cast<size_t>(n)], 0);
            // Span n reads the vertices d to d + 3 and runs from d + 1 to d + 2. With step 3 the
            // second span starts from vertex 3 and runs from vertex 4 to vertex 5.
            const int d = n * c.step;
            // The Catmull-Rom span through vertices d+1 .. d+2, evaluated directly. A span's last
            // point is the next one's first, which only step 1 leaves on the span.
            const bool last = n == c.segments - 1;
            for (double t : {0.0, 0.3, 0.5, 1.0}) {
                if (!last && c.step != 1) {
                    continue;
                }
                const auto got = Bernstein(r, t);
                // The uniform Catmull-Rom polynomial: at t = 0 it gives v[d + 1] and at t = 1 it
                // gives v[d + 2].
                const auto span = [&](const float* v) {
                    return 0.5 * (2 * v[d + 1] + (-v[d] + v[d + 2]) * t +
                                  (2 * v[d] - 5 * v[d + 1] + 4 * v[d + 2] - v[d + 3]) * t * t +
                                  (-v[d] + 3 * v[d + 1] - 3 * v[d + 2] + v[d + 3]) * t * t * t);
                };
                EXPECT_NEAR(got[0], span(px), 1e-4) << n << " " << t;
                EXPECT_NEAR(got[1], span(py), 1e-4) << n << " " << t;
                EXPECT_NEAR(got[2], 5, 1e-4);
            }
            // Each span takes its first source vertex's width; the end shares the next span's.
            EXPECT_NEAR(r.width[0], 0.1 * (d + 1), 1e-5);
            // With step 1 the widths run 0.1 to 0.2, 0.2 to 0.3 and 0.3 to 0.3: the last span has
            // no successor and keeps its own.
            EXPECT_NEAR(r.width[1], 0.1 * (last ? d + 1 : d + c.step + 1), 1e-5);
            // The parameter is shared out evenly by spans, three control point steps to each, so
            // it reaches 1 at the end of the last one whatever the step was.
            EXPECT_NEAR(r.st[0][0], 3.0 * n / (3 * c.segments), 1e-6);
            EXPECT_NEAR(r.st[3][0], 3.0 * (n + 1) / (3 * c.segments), 1e-6);
            EXPECT_EQ(r.N[2], 1.0f);
        }
        for (QR_Object* o : segments) {
            QR_curves_free(w, o);
        }
    }
}

}  // namespace curves_test

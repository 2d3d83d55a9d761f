// Patch meshes as triangles: every 4 x 4 Bezier window of the control grid diced at a fixed 4 x 4
// points, whatever its size on screen, so the count is known before the array is made.
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_CV.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_QRAX_Objects.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Unit vector, (0, 0, 0) for a zero one.
QR_point3 Unit(QR_point3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? QR_point3{v.x / length, v.y / length, v.z / length} : QR_point3{0, 0, 0};
}

QR_point3 Sub(const float* a, const float* b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

QR_point3 Lerp(QR_point3 a, QR_point3 b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

void Store(float* to, QR_point3 p)
{
    to[0] = p.x, to[1] = p.y, to[2] = p.z;
}

QR_point3 Point(const float* p)
{
    return {p[0], p[1], p[2]};
}

QR_QRAX_TriangleCorners GridCorners(const QR_CV* grid, int a, int b, int c)
{
    QR_QRAX_TriangleCorners out{};
    const int order[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const QR_CV& cv = grid[order[k]];
        out.P[k] = {cv.P[0], cv.P[1], cv.P[2]};
        out.st[k] = {cv.s, cv.t};
        out.N[k] = {cv.N[0], cv.N[1], cv.N[2]};
        out.PRef[k] = {cv.Pref[0], cv.Pref[1], cv.Pref[2]};
    }
    return out;
}

}  // namespace

// k must lie in the first three rows and columns, as the cell reaches index k + 5: cell 0 gives
// (0, 1, 4), cell 10 gives (10, 11, 14). Together with the second triangle it splits the cell
// along the diagonal from k + 1 to k + 4, both winding the same way.
QR_QRAX_TriangleCorners QR_QRAX_getPatchTriangle1(const QR_CV* grid, int k)
{
    return GridCorners(grid, k, k + 1, k + 4);
}

QR_QRAX_TriangleCorners QR_QRAX_getPatchTriangle2(const QR_CV* grid, int k)
{
    return GridCorners(grid, k + 1, k + 5, k + 4);
}

int QR_QRAX_calculateGeometricNormals(QR_World*, QR_CV* grid)
{
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            // The last column has no right-hand neighbour, so it reuses the edge from column 2 to
            // column 3; the last row does the same with rows 2 and 3.
            const QR_point3 eu = i < 3 ? Sub(grid[4 * j + i + 1].P, grid[4 * j + i].P)
                                       : Sub(grid[4 * j + 3].P, grid[4 * j + 2].P);
            const QR_point3 ev =
                j < 3 ? Sub(grid[4 * (j + 1) + i].P, grid[4 * j + i].P) : Sub(grid[12 + i].P, grid[8 + i].P);
            // ev x eu, the side the micropolygon renderer's geometric normal takes, so a patch
            // faces the same way in traced rays as on screen.
            const QR_point3 a = Unit(ev), b = Unit(eu);
            // With u along x and v along y, ev x eu is (0, 1, 0) x (1, 0, 0) = (0, 0, -1). Points
            // that coincide make an edge zero, and the normal is then (0, 0, 0).
            Store(grid[4 * j + i].N,
                  Unit({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}));
        }
    }
    return 0;
}

int QR_QRAX_calculateSmoothedNormals(QR_World*, QR_CV* grid, QR_point3 a, QR_point3 b, QR_point3 c,
                                     QR_point3 d)
{
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const float u = static_cast<float>(i) / 3, v = static_cast<float>(j) / 3;
            // Blends along u on both v edges, then between them along v. From a = (0, 0, 1) to b =
            // (0, 1, 0), point i = 1, j = 0 gets (0, 1/3, 2/3), normalised to about (0, 0.447,
            // 0.894).
            Store(grid[4 * j + i].N, Unit(Lerp(Lerp(a, b, u), Lerp(c, d, u), v)));
        }
    }
    return 0;
}

int QR_QRAX_dice(QR_World* world, QR_Object*, const QR_CV* window, QR_CV** diced)
{
    *diced = static_cast<QR_CV*>(QR_platform_malloc(world, 16 * sizeof(QR_CV)));
    if (*diced == nullptr) {
        return 2;
    }
    // Only the four corner normals of the window are used, so QR_QRAX_calculateGeometricNormals
    // must have run on it first. At a corner the control net's edges are tangent to a Bezier
    // surface, which makes these the surface's own normals there unless an edge has collapsed.
    const QR_point3 a = Point(window[0].N), b = Point(window[3].N), c = Point(window[12].N),
                    d = Point(window[15].N);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            (*diced)[4 * j + i] = QR_CV_bicubic(static_cast<float>(i) / 3, static_cast<float>(j) / 3, window);
        }
    }
    // Replaces whatever normals the bicubic evaluation left in the grid.
    return QR_QRAX_calculateSmoothedNormals(world, *diced, a, b, c, d);
}

int QR_QRAX_triangulatePatch(QR_World* world, QR_Object* object, int* next, QR_bounds3* bounds)
{
    const QR_Grid& mesh = object->grids[0];
    // Windows step by three so that neighbours share a border row or column of control points:
    // with uSize 7, c takes 0 and 3, covering columns 0 to 3 and 3 to 6. Fewer than four points in
    // either direction give no window, and points beyond the last full window are left out.
    for (int r = 0; r < mesh.vSize - 3; r += 3) {
        for (int c = 0; c < mesh.uSize - 3; c += 3) {
            auto* window = static_cast<QR_CV*>(QR_platform_malloc(world, 16 * sizeof(QR_CV)));
            if (window == nullptr) {
                return 2;
            }
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    QR_CV& cv = window[4 * j + i];
                    // Copied before it is transformed, so the object's control grid stays in
                    // object space for later use. Moving the control points before dicing puts the
                    // corner normals and the diced points in world space too.
                    cv = mesh.cv[(r + j) * mesh.uSize + c + i];
                    Store(cv.P, QR_objectToWorld(world, object, 0, Point(cv.P)));
                }
            }
            QR_QRAX_calculateGeometricNormals(world, window);
            QR_CV* diced = nullptr;
            if (QR_QRAX_dice(world, object, window, &diced) != 0) {
                QR_platform_free(world, window);
                return 2;
            }
            // The diced grid has its own storage, so the window can go before the displacement and
            // the triangles.
            QR_platform_free(world, window);
            for (int k = 0; k < 16; ++k) {
                QR_CV& cv = diced[k];
                // The switch is tested here as well, so that with displacement off the diced
                // points skip the shading and the subtraction below altogether.
                if (world->allowDisplacement) {
                    QR_point3 P = QR_QRAX_displaceVertex(world, object, Point(cv.P), Point(cv.Pref),
                                                         Point(cv.N), cv.s, cv.t);
                    // The displacement vector left by the surface set-up goes back out of P.
                    const QR_point3 follow = world->privateGlobals.globals.displacement;
                    // displacement has to be read straight after the call for this point, since
                    // the globals are shared by all vertices. With a displacement of (0, 0, 1), a
                    // returned z of 5 is stored as 4.8.
                    P = {P.x - 0.2f * follow.x, P.y - 0.2f * follow.y, P.z - 0.2f * follow.z};
                    Store(cv.P, P);
                }
                // Runs before any triangle of the window is made and takes only the final
                // position, not the undisplaced one.
                QR_QRAX_growBounds(bounds, Point(cv.P));
            }
            // From here a throw from the probe or from new must not lose the diced grid, which no
            // destructor frees. Triangles already stored belong to the world and stay.
            try {
                for (int j = 0; j < 3; ++j) {
                    for (int i = 0; i < 3; ++i) {
                        const int k = 4 * j + i;
                        for (const QR_QRAX_TriangleCorners& t :
                             {QR_QRAX_getPatchTriangle1(diced, k), QR_QRAX_getPatchTriangle2(diced, k)}) {
                            // Asked before the triangle exists, so a throw leaves nothing to
                            // delete, unlike in Append, which is handed a finished primitive.
                            if (world->raySetUpProbe != nullptr) {
                                world->raySetUpProbe->BeforePrimitive(*next);
                            }
                            world->primitives[(*next)++] =
                                new QRAX_Triangle(t.P[0], t.P[1], t.P[2], t.st[0], t.st[1], t.st[2], t.N[0],
                                                  t.N[1], t.N[2], t.PRef[0], t.PRef[1], t.PRef[2],
                                                  static_cast<int>(object->attribute), object->objectId);
                            // Raised only once the slot is filled. If new throws, the count still
                            // covers exactly the triangles made, which is what
                            // QR_QRAX_deletePrimitives walks.
                            world->primitiveCount = *next;
                        }
                    }
                }
            } catch (...) {
                QR_platform_free(world, diced);
                throw;
            }
            QR_platform_free(world, diced);
        }
    }
    return 0;
}

/*
 * Displaces grids, derives their normals and shades their vertices. QR_render_displace projects a
 * grid, runs the displacement and bump passes of its surface shader and leaves the final positions
 * and normals in the vertices. Shading must come after it, since it clears the shaded flags:
 * ShadeVertex loads one vertex into the world's shading globals, runs the surface and atmosphere
 * shaders and stores colour and opacity back in the grid. The shaded flag, set last, tells other
 * threads that a vertex is ready. Whole grids are shaded with caches of their own in place of the
 * frame's.
 */
#include "raytrace/QR_Displace.h"

#include "raytrace/QR_CV.h"
#include "raytrace/QR_IrradianceCache.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_OcclusionCache.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_OcclusionNodes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace {

// The floor for ds and dt in SetupGlobals, so that shaders do not receive a step of zero.
constexpr double kSmallestStep = 1.1920928955078125e-7;  // 2^-23
// Gone() stops at either of these two flags, whereas the checks in QR_render_displace after its
// first projection and in ShadeVertex ask for both together.
constexpr uint32_t kReleased = QR_OBJECT_CULL_MARK;      // 0x2000: geometry freed
constexpr uint32_t kFinished = QR_OBJECT_CULLED;         // 0x1

// ---- Small vector helpers ----

QR_point3 Point(const float* p)
{
    return {p[0], p[1], p[2]};
}
void Store(float* out, QR_point3 p)
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}
QR_point3 Sub(QR_point3 a, QR_point3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
QR_point3 Add(QR_point3 a, QR_point3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
QR_point3 Scale(QR_point3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(QR_point3 a, QR_point3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
QR_point3 Cross(QR_point3 a, QR_point3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
QR_point3 Unit(QR_point3 a)
{
    const float length = std::sqrt(Dot(a, a));
    return length > 0 ? Scale(a, 1 / length) : QR_point3{0, 0, 0};
}

// Gives the matrix of the first motion sample, or the identity when the attribute list is absent
// or the index lies outside it, so callers need no check of their own.
const float* ObjectToWorld(QR_World* world, const QR_Object* object)
{
    const QR_AttributeList* list = world->attributes;
    return list != nullptr && list->array.Valid() && object->attribute < list->count
               ? list->array.At(object->attribute)->objectToWorld.matrices[0]
               : QR_IdentityMatrix;
}

QR_point3 ToWorld(const float* m, QR_point3 p)
{
    QR_matrix_multPoint3x3(&p, m);
    return p;
}

// May return null, unlike ObjectToWorld; callers supply their own default.
QR_Attribute* AttributeOf(QR_World* world, const QR_Object* object)
{
    QR_AttributeList* list = world->attributes;
    return list != nullptr && list->array.Valid() && object->attribute < list->count
               ? list->array.At(object->attribute)
               : nullptr;
}

// The root of the attribute's surface shader tree; null without one.
SMP_node* SurfaceRoot(QR_World* world, const QR_Object* object)
{
    // The first node of the array is the root of the tree.
    const QR_Attribute* a = AttributeOf(world, object);
    return a != nullptr && a->surface.nodes != nullptr && a->surface.numNodes > 0 ? a->surface.nodes
                                                                                  : nullptr;
}

bool RootInputConnected(const SMP_node* root, const char* name)
{
    return root != nullptr && SMP_inputConnected(root, SMP_findInput(root, name));
}

bool Gone(const QR_Object* object)
{
    return object->grids == nullptr || (object->flags & (kReleased | kFinished)) != 0;
}

int32_t VertexCount(const QR_Grid& g)
{
    return g.uSize * g.vSize;
}

// A whole number from a shader's reported identifier; beyond the int32 range it is pinned.
int32_t Identifier(float value)
{
    // The negated comparison also catches NaN, which then becomes 0. The cast is kept for values
    // that fit, as converting a float outside the int32 range is undefined. 2147483520 is the
    // largest float below 2^31, so from there on the result is pinned.
    if (!(value > -2147483648.0f)) {
        return value != value ? 0 : std::numeric_limits<int32_t>::min();
    }
    return value >= 2147483520.0f ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

// Runs one shader pass over every vertex: evaluate, then keep the moved position in object space.
template <typename Keep>
void ShaderPass(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object, SMP_node* root, int pass,
                Keep&& keep)
{
    const int32_t count = VertexCount(object->grids[0]);
    // The pass ends early once renderStarted is cleared; the vertices after that point are not
    // handed to `keep`.
    for (int32_t i = 0; i < count && globals->renderStarted; ++i) {
        // The globals are loaded anew for each vertex because the shader overwrites them, P
        // included. `before` must be taken before the shader runs.
        QR_render_setupGlobals(world, object, i);
        const QR_point3 before = globals->globals.P;
        globals->shadingPass = pass;
        SMP_shadernode_object(world, root, 0);
        keep(i, before, QR_worldToObject(world, object, 0, globals->globals.P));
    }
}

// Nf: N turned to the viewer when Ngref faces along I, and around again under translucency.
QR_point3 FacingNormal(QR_World* world, QR_point3 n, const QR_ShadingGlobals& g)
{
    if (Dot(g.Ngref, g.I) > 0) {
        n = Scale(n, -1);
    }
    if (world->translucency) {
        n = Scale(n, -1);
    }
    return n;
}

// The built-in plastic look: diffuse Cs plus a specular highlight of exponent 80.
void BuiltInLook(QR_World* world, QR_PrivateGlobals* pg)
{
    QR_ShadingGlobals& g = pg->globals;
    const QR_point3 nf = FacingNormal(world, g.N, g);
    g.Os = {1, 1, 1};
    QR_rgbColor specular = {0, 0, 0}, diffuse = {0, 0, 0};
    // Each loop must run until illuminance returns false. Leaving early would keep lightIndex from
    // returning to 0, which SetupGlobals asserts for the next vertex.
    while (illuminance(world, g.P)) {
        const QR_point3 h = Unit(Sub(pg->L, g.I));
        const float hn = Dot(h, nf);
        if (hn > 0.001f) {
            // The highlight falls off fast: hn = 0.99 gives about 0.45, while 0.9 gives about
            // 0.0002 and is raised to 0.001.
            const float k = std::min(1.0f, std::max(0.001f, std::pow(hn, 80.0f)));
            specular = {specular.r + pg->ClSpec.r * pg->ClVis.r * k,
                        specular.g + pg->ClSpec.g * pg->ClVis.g * k,
                        specular.b + pg->ClSpec.b * pg->ClVis.b * k};
        }
    }
    while (illuminance(world, g.P)) {
        const float nl = Dot(nf, pg->L);
        if (nl > 0) {
            diffuse = {diffuse.r + pg->ClShadowed.r * nl, diffuse.g + pg->ClShadowed.g * nl,
                       diffuse.b + pg->ClShadowed.b * nl};
        }
    }
    // Cs tints only the diffuse part; the highlight keeps the light's colour.
    g.Ci = {g.Cs.r * diffuse.r + specular.r, g.Cs.g * diffuse.g + specular.g,
            g.Cs.b * diffuse.b + specular.b};
    g.Oi = g.Os;
}

}  // namespace

int QR_render_calculateGeometricNormals(QR_World* world, QR_PrivateGlobals*, QR_Object* object,
                                        QR_CV* vertices)
{
    if (world == nullptr || object == nullptr || object->grids == nullptr || vertices == nullptr) {
        return 0;
    }
    // The size comes from the object's grid even when `vertices` is another array, such as the
    // scratch grid, which must therefore have the same layout.
    const int32_t nu = object->grids[0].uSize, nv = object->grids[0].vSize;
    const float* m = ObjectToWorld(world, object);
    // Used until a cell yields a normal, and for the whole of a grid only one vertex wide or high,
    // which has no cells.
    QR_point3 last = {0, 1, 0};
    for (int32_t r = 0; r < nv; ++r) {
        for (int32_t c = 0; c < nu; ++c) {
            if (nu >= 2 && nv >= 2) {
                // Each vertex takes the normal of the cell ahead of it, and the last row and
                // column reuse the cell behind: in a 3 x 3 grid, vertex (2, 2) uses cell (1, 1).
                const int32_t r0 = std::min(r, nv - 2), c0 = std::min(c, nu - 2);
                const QR_point3 v0 = ToWorld(m, Point(vertices[r0 * nu + c0].P));
                const QR_point3 v1 = ToWorld(m, Point(vertices[r0 * nu + c0 + 1].P));
                const QR_point3 v2 = ToWorld(m, Point(vertices[(r0 + 1) * nu + c0].P));
                const QR_point3 v3 = ToWorld(m, Point(vertices[(r0 + 1) * nu + c0 + 1].P));
                // The cross product of the two diagonals takes all four corners into account, also
                // when the cell is not flat. Its sign follows the vertex order: a cell with u
                // along x and v along y gets a normal along -z.
                const QR_point3 n = Cross(Sub(v1, v2), Sub(v0, v3));
                const float length = std::sqrt(Dot(n, n));
                // A cell without area leaves `last` alone, so its vertex repeats the latest usable
                // normal.
                if (length > 0) {
                    last = Scale(n, 1 / length);
                }
            }
            Store(vertices[r * nu + c].Ng, last);
        }
    }
    return 0;
}

namespace {

// The shading globals of vertex `index` with `v` in its place (the grid's own vertex or a copy).
void SetupGlobals(QR_World* world, QR_Object* object, int index, const QR_CV& v)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    const QR_Grid& grid = object->grids[0];
    const int32_t nu = grid.uSize, nv = grid.vSize;
    const int32_t r = index / nu, c = index % nu;
    const QR_Attribute* a = AttributeOf(world, object);
    const float* m = ObjectToWorld(world, object);

    g.Cs = a != nullptr ? a->theColor : QR_rgbColor{1, 1, 1};
    g.Os = {1, 1, 1};
    g.refractionIndex = 1;
    g.frame = pg.frameNumber;
    g.P = QR_objectToWorld(world, object, 0, Point(v.P));
    // The world distance between the first and the last sample's position of this vertex. It stays
    // 0 for a single sample or when the last sample has no such vertex.
    g.motionLength = 0;
    if (object->motionSamples >= 2) {
        const int32_t lastSample = object->motionSamples - 1;
        const QR_Grid& end = object->grids[lastSample];
        if (end.cv != nullptr && index < VertexCount(end)) {
            const QR_point3 d = Sub(g.P, QR_objectToWorld(world, object, lastSample, Point(end.cv[index].P)));
            g.motionLength = std::sqrt(Dot(d, d));
        }
    }
    g.displacement = Point(v.displacement);
    g.PRef = Point(v.Pref);
    g.N = Point(v.N);
    g.Ng = Point(v.Ng);
    // Ng and Ngref are turned to the side N is on, in the globals alone; the vertex keeps its
    // stored direction, on which the sums in QR_render_displace rely.
    if (Dot(g.Ng, g.N) < 0) {
        g.Ng = Scale(g.Ng, -1);
    }
    g.Ngref = Point(v.NgUndisplaced);
    if (Dot(g.Ngref, g.N) < 0) {
        g.Ngref = Scale(g.Ngref, -1);
    }
    // An object with fixed coordinates gives the same s and t to each of its vertices, while u and
    // v still follow the vertex.
    const bool constant = object->hasStref != 0;
    g.s = constant ? object->stref[0] : v.s;
    g.t = constant ? object->stref[1] : v.t;
    g.u = v.s;
    g.v = v.t;
    // E, the eye, is not set here and must already be valid.
    g.I = Unit(Sub(g.P, g.E));
    g.screen = Point(v.raster);

    // Neighbours ahead of the vertex: in the last column (row) the one behind, mirrored.
    const bool lastColumn = c + 1 >= nu, lastRow = r + 1 >= nv;
    // With nu = 4, column 1 looks at column 2, but column 3 looks back at column 2 and `mirror`
    // reflects that value through the vertex. For s = 1 with 0.75 behind it, 2 * 1 - 0.75 = 1.25
    // stands in for the missing neighbour.
    const int32_t uIndex = nu > 1 ? r * nu + (lastColumn ? c - 1 : c + 1) : index;
    const int32_t vIndex = nv > 1 ? (lastRow ? r - 1 : r + 1) * nu + c : index;
    const int32_t dIndex =
        (nv > 1 ? (lastRow ? r - 1 : r + 1) : r) * nu + (nu > 1 ? (lastColumn ? c - 1 : c + 1) : c);
    // A grid one vertex wide or high is its own neighbour.
    const QR_CV& un = uIndex == index ? v : grid.cv[uIndex];
    const QR_CV& vn = vIndex == index ? v : grid.cv[vIndex];
    const QR_CV& dn = dIndex == index ? v : grid.cv[dIndex];
    auto mirror = [](QR_point3 x, QR_point3 n, bool flip) { return flip ? Sub(Scale(x, 2), n) : n; };
    auto mirrorS = [](float x, float n, bool flip) { return flip ? 2 * x - n : n; };
    const QR_point3 pu = mirror(g.P, QR_objectToWorld(world, object, 0, Point(un.P)), lastColumn);
    const QR_point3 pv = mirror(g.P, QR_objectToWorld(world, object, 0, Point(vn.P)), lastRow);
    const float su = mirrorS(v.s, un.s, lastColumn), sv = mirrorS(v.s, vn.s, lastRow);
    // The three weights sum to zero, so the result is a direction independent of the origin. When
    // g.s is the vertex's own s, it is the direction along which s does not change: if s varies
    // only with u, it runs along v.
    const QR_point3 t = Unit(Add(Add(Scale(g.P, su - sv), Scale(pu, sv - g.s)), Scale(pv, g.s - su)));
    g.tangent = Cross(g.N, t);

    // The step counts vertices, not cells. That does no harm as long as the derivatives divide by
    // the same step: uStep * dPdu, as calculatenormal uses it, gives back the exact distance to
    // the neighbour.
    g.du = 1.0 / nu;
    g.dv = 1.0 / nv;
    g.uStep = g.du;  // the derivatives below are neighbour differences over these steps
    g.vStep = g.dv;
    // Fixed coordinates have no differences between neighbours, so a small constant serves
    // instead.
    if (constant) {
        g.ds = g.dt = 0.001;
    } else {
        // The diagonal neighbour differs in both grid directions, so the changes of s and t are
        // found whichever way the parameters run.
        g.ds = std::fabs(static_cast<double>(dn.s) - v.s);
        g.dt = std::fabs(static_cast<double>(dn.t) - v.t);
    }
    g.ds = std::max(g.ds, kSmallestStep);
    g.dt = std::max(g.dt, kSmallestStep);

    // Forward differences, or backward ones from the last column (row).
    auto derivative = [](QR_point3 here, QR_point3 there, bool backward, double step) -> QR_point3 {
        if (step == 0) {
            return {0, 0, 0};
        }
        // From the last column the neighbour lies behind, so the operands change places and the
        // derivative still points towards growing u or v. A vertex that is its own neighbour gets
        // zero.
        const QR_point3 d = backward ? Sub(here, there) : Sub(there, here);
        return Scale(d, static_cast<float>(1 / step));
    };
    const QR_point3 mp = ToWorld(m, Point(v.P));
    g.dPdu = derivative(mp, ToWorld(m, Point(un.P)), lastColumn, g.du);
    g.dPdv = derivative(mp, ToWorld(m, Point(vn.P)), lastRow, g.dv);
    g.dScreenDu = derivative(g.screen, Point(un.raster), lastColumn, g.du);
    g.dScreenDv = derivative(g.screen, Point(vn.raster), lastRow, g.dv);
    g.dNdu = derivative(g.N, Point(un.N), lastColumn, g.du);
    g.dNdv = derivative(g.N, Point(vn.N), lastRow, g.dv);

    // A traced ray may have left other values here; a grid vertex is shaded at depth 0.
    g.rayShading = false;
    pg.rayDepth = 0;
    assert(pg.lightIndex == 0 && "a light loop was left before its false result");
    pg.lightsDirty = 1;
}

}  // namespace

int QR_render_setupGlobals(QR_World* world, QR_Object* object, int index)
{
    // An index outside the grid is ignored and returns 0, with the globals left as they were. The
    // check also ensures that SetupGlobals does not divide by a zero grid size.
    if (world == nullptr || object == nullptr || object->grids == nullptr || object->grids[0].cv == nullptr ||
        index < 0 || index >= VertexCount(object->grids[0])) {
        return 0;
    }
    SetupGlobals(world, object, index, object->grids[0].cv[index]);
    return 0;
}

int QR_render_displace(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object)
{
    if (world == nullptr || globals == nullptr || object == nullptr || Gone(object) ||
        object->grids[0].cv == nullptr) {
        return 0;
    }
    globals->imageScale[0] = globals->imageScale[1] = 1;
    QR_objects_projectToScreen(world, object);
    // The object is tested again after projection, before its grid is used, because its flags or
    // grids may have changed in the call.
    if ((object->flags & (kReleased | kFinished)) == (kReleased | kFinished) || object->grids == nullptr) {
        return 0;
    }
    QR_Grid& grid = object->grids[0];
    const int32_t count = VertexCount(grid);
    // Positions and normals are about to change, so earlier shading results no longer hold, and a
    // vertex the displacement pass does not reach reports no displacement.
    for (int32_t i = 0; i < count; ++i) {
        grid.cv[i].shaded = false;
        grid.cv[i].displacement[0] = grid.cv[i].displacement[1] = grid.cv[i].displacement[2] = 0;
    }
    QR_render_calculateGeometricNormals(world, globals, object, grid.cv);
    SMP_node* root = SurfaceRoot(world, object);
    const bool ownNormals = (object->flags & QR_OBJECT_VERTEX_NORMALS) != 0;
    if (root != nullptr && world->allowDisplacement && RootInputConnected(root, "Displacement")) {
        for (int32_t i = 0; i < count; ++i) {
            // Keeps the normals from before the move. SetupGlobals hands them to the shader as
            // Ngref, and the correction of N below subtracts them.
            std::copy(grid.cv[i].Ng, grid.cv[i].Ng + 3, grid.cv[i].NgUndisplaced);
        }
        // P is kept in object space, whereas displacement is a world space vector from the moved
        // position back to the original one.
        ShaderPass(world, globals, object, root, 2, [&](int32_t i, QR_point3 before, QR_point3 moved) {
            Store(grid.cv[i].P, moved);
            Store(grid.cv[i].displacement, Sub(before, globals->globals.P));
        });
        QR_render_calculateGeometricNormals(world, globals, object, grid.cv);
        // Own normals turn by what the displacement turned the surface: our Ng faces out, so
        // that is Ng (moved) - Ng (before).
        for (int32_t i = 0; i < count; ++i) {
            QR_CV& v = grid.cv[i];
            // With N = (0, 0, 1) and an Ng that turns from (0, 0, 1) to (0.6, 0, 0.8), N becomes
            // (0.6, 0, 0.8). Without own normals the new Ng is taken as it is.
            Store(v.N,
                  ownNormals ? Unit(Sub(Add(Point(v.N), Point(v.Ng)), Point(v.NgUndisplaced))) : Point(v.Ng));
        }
        // The screen positions belong to the old P and must follow the move. The object is checked
        // again afterwards, this time for either flag.
        QR_objects_projectToScreen(world, object);
        if (Gone(object)) {
            return 0;
        }
    }
    // From here on NgUndisplaced holds the normal after displacement but before bump, since the
    // bump pass changes N alone. Shading receives it as Ngref.
    for (int32_t i = 0; i < count; ++i) {
        std::copy(grid.cv[i].Ng, grid.cv[i].Ng + 3, grid.cv[i].NgUndisplaced);
    }
    // Without a shader, in display mode 2 and in the prepass there is no bump step, and N stays as
    // it stands here.
    if (root == nullptr || world->displayMode == 2 || world->isPrepass != 0) {
        return 0;
    }
    if (!RootInputConnected(root, "Bump")) {
        // Without bump the geometric normal serves for shading, unless the object brought normals
        // of its own.
        if (!ownNormals) {
            for (int32_t i = 0; i < count; ++i) {
                std::copy(grid.cv[i].Ng, grid.cv[i].Ng + 3, grid.cv[i].N);
            }
        }
        return 0;
    }
    if (count > QR_MAX_GRID_VERTICES) {
        return 0;  // no grid the gridsize limit allows is this large
    }
    // Bumped positions go to the scratch grid, so the real surface does not move and later
    // vertices still see unbumped neighbours. Only P and Ng of the scratch vertices are used, and
    // the next bumped grid overwrites them.
    QR_CV* scratch = globals->scratchGrid;
    ShaderPass(world, globals, object, root, 1,
               [&](int32_t i, QR_point3, QR_point3 moved) { Store(scratch[i].P, moved); });
    QR_render_calculateGeometricNormals(world, globals, object, scratch);
    // As for displacement: the bumped grid's outward Ng less the grid's own.
    for (int32_t i = 0; i < count; ++i) {
        QR_CV& v = grid.cv[i];
        Store(v.N, ownNormals ? Unit(Sub(Add(Point(v.N), Point(scratch[i].Ng)), Point(v.Ng)))
                              : Point(scratch[i].Ng));
    }
    return 0;
}

namespace {

// Shades vertex `index`, placed at `*at` when given (its own reference position and displacement
// then stay as they are), else where the grid has it.
QR_rgbColor ShadeVertex(QR_World* world, QR_Object* object, int index, const QR_CV* at)
{
    if (world == nullptr || object == nullptr) {
        return {0, 0, 0};
    }
    QR_PrivateGlobals& pg = world->privateGlobals;
    // Marks the object as being shaded; both ways out below must clear it again.
    pg.shadingObject = object;
    const bool hasVertex = object->grids != nullptr && object->grids[0].cv != nullptr && index >= 0 &&
                           index < VertexCount(object->grids[0]);
    // A vertex of a released object is still marked as shaded, with black colour and zero opacity,
    // so a reader finds a finished result that adds nothing.
    if ((object->flags & (kReleased | kFinished)) == (kReleased | kFinished) || !hasVertex) {
        if (hasVertex) {
            QR_CV& v = object->grids[0].cv[index];
            v.Ci[0] = v.Ci[1] = v.Ci[2] = v.Oi[0] = v.Oi[1] = v.Oi[2] = 0;
            __atomic_store_n(&v.shaded, true, __ATOMIC_RELEASE);
        }
        pg.shadingObject = nullptr;
        return {0, 0, 0};
    }
    SMP_node* root = SurfaceRoot(world, object);
    pg.currentObjectId = object->objectId;
    pg.imageScale[0] = pg.imageScale[1] = 1;
    SetupGlobals(world, object, index, at != nullptr ? *at : object->grids[0].cv[index]);
    QR_ShadingGlobals& g = pg.globals;
    pg.shadingPass = 0;
    pg.inSurfaceShader = true;
    // Node results are shared within one vertex only. Clearing the cache first keeps values of the
    // previous vertex out, and it is switched off again after the tree has run.
    pg.nodeCacheEnabled = 1;
    SMP_clearNodeCache(world, root, 0);
    const bool prepass = world->isPrepass != 0;
    if (root == nullptr) {
        BuiltInLook(world, &pg);
    } else {
        // QR_render_displace leaves out the bump step in the prepass, so the turned geometric
        // normal is used here. The prepass test comes first and therefore wins over display mode
        // 2.
        if (prepass) {
            g.N = FacingNormal(world, Unit(g.Ng), g);
        } else if (world->displayMode == 2) {
            pg.shadingPass = 3;
        }
        SMP_shadernode_object(world, root, 0);
    }
    pg.nodeCacheEnabled = 0;
    pg.inSurfaceShader = false;
    // The result goes into the grid's own vertex, also when `at` supplied the place to shade.
    QR_CV& v = object->grids[0].cv[index];
    v.Oi[0] = g.Oi.r, v.Oi[1] = g.Oi.g, v.Oi[2] = g.Oi.b;
    v.Ci[0] = g.Ci.r, v.Ci[1] = g.Ci.g, v.Ci[2] = g.Ci.b;
    v.surfaceTag = Identifier(g.objectIdOut);
    for (int k = 0; k < 3; ++k) {
        Store(v.customOutputs[k], g.customOutputs[k]);
    }
    SMP_node* atmosphere = world->atmosphere.nodes != nullptr && world->atmosphere.numNodes > 0
                               ? world->atmosphere.nodes
                               : nullptr;
    // The atmosphere runs after the surface, whose colour is then in the globals. What it returns
    // replaces Ci and is not added to it; Oi stays as the surface left it. Traced rays and the
    // prepass do without it.
    if (atmosphere != nullptr && atmosphere->evaluator != nullptr && !g.rayShading && !prepass) {
        const QR_rgbColor c = atmosphere->evaluator(world, atmosphere, -1);
        v.Ci[0] = c.r, v.Ci[1] = c.g, v.Ci[2] = c.b;
    }
    // Last: threads compositing other buckets read the results once they see the flag.
    __atomic_store_n(&v.shaded, true, __ATOMIC_RELEASE);
    pg.shadingObject = nullptr;
    return {v.Ci[0], v.Ci[1], v.Ci[2]};
}

}  // namespace

QR_rgbColor QR_render_shade(QR_World* world, QR_Object* object, int index, int)
{
    return ShadeVertex(world, object, index, nullptr);
}

QR_rgbColor QR_render_shadeAt(QR_World* world, QR_Object* object, int index, const QR_CV& at)
{
    return ShadeVertex(world, object, index, &at);
}

namespace {

// Whether a node of the tree is one of the kinds given.
bool TreeHas(const QR_shaderTree& tree, SMP_evaluatorFunction a, SMP_evaluatorFunction b)
{
    for (int32_t i = 0; tree.nodes != nullptr && i < tree.numNodes; ++i) {
        if (tree.nodes[i].evaluator == a || tree.nodes[i].evaluator == b) {
            return true;
        }
    }
    return false;
}

// Whether any shader of the frame or any light may ask the occlusion cache (ambient occlusion)
// or the irradiance cache (gathering, indirect light).
bool FrameAsksCaches(const QR_World* world, bool occlusion, bool irradiance)
{
    const SMP_evaluatorFunction ao = occlusion ? SMP_shadernode_ambient_occlusion : nullptr;
    const SMP_evaluatorFunction gather = irradiance ? SMP_shadernode_gather : nullptr;
    // The search covers the whole frame, not one object: lights, then the imager, background and
    // atmosphere trees, then all attributes. One match is enough, so true means that a cache may
    // be asked, not that a given grid will ask it.
    for (int32_t i = 0; world->lights != nullptr && i < world->lightCount; ++i) {
        const QR_Light& light = world->lights[i];
        if ((occlusion && light.AO != 0) || (irradiance && light.params_i[0] == QR_LIGHT_INDIRECT) ||
            TreeHas(light.shader, ao, gather)) {
            return true;
        }
    }
    for (const QR_shaderTree* tree : {&world->imager, &world->backGround, &world->atmosphere}) {
        if (TreeHas(*tree, ao, gather)) {
            return true;
        }
    }
    const uint32_t count = world->attributes != nullptr ? world->attributes->count : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const QR_Attribute* attribute = world->attributes->array.At(i);
        if (TreeHas(attribute->surface, ao, gather) || TreeHas(attribute->displacement, ao, gather)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool QR_render_gridCaches(const QR_World* world)
{
    // A cache counts only if it exists and its error bound is above zero. With an AO bound of 0,
    // for example, ambient occlusion nodes do not make the answer true.
    const bool occlusion = world->maxAOError > 0 && world->occlusionCache != nullptr;
    const bool irradiance = world->maxError > 0 && world->irradianceCache != nullptr;
    return world->isPrepass == 0 && (occlusion || irradiance) &&
           FrameAsksCaches(world, occlusion, irradiance);
}

void QR_render_shadeGrid(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || object->grids == nullptr || object->grids[0].cv == nullptr) {
        return;
    }
    QR_OcclusionCache* const frameOcclusion = world->occlusionCache;
    QR_IrradianceCache* const frameIrradiance = world->irradianceCache;
    // A cache that cannot be had leaves the grid to compute every value, which is the same on any
    // thread too.
    QR_OcclusionCache* occlusion =
        frameOcclusion != nullptr && world->maxAOError > 0
            ? QR_OcclusionCache::QR_CreateOcclusionCache(world->cacheBounds, world->maxAOError)
            : nullptr;
    QR_IrradianceCache* irradiance =
        frameIrradiance != nullptr && world->maxError > 0
            ? QR_IrradianceCache::QR_CreateIrradianceCache(world->cacheBounds, world->maxError)
            : nullptr;
    // The new irradiance cache is tied to the frame's through `base`, so the frame's must outlive
    // it. The occlusion cache gets no such link.
    if (irradiance != nullptr) {
        irradiance->prepass = frameIrradiance->prepass;
        irradiance->base = frameIrradiance;
    }
    // The shading below reads its caches from the world, so the grid's own take the frame's place
    // there while it runs, and the frame's come back after, also when shading runs out of memory
    // (std::bad_alloc on to the render thread). Swapping the world's fields is safe only because
    // every render thread has a world of its own (thread 0 the main world, each other one its
    // clone): no other thread reads these fields of this world meanwhile. A world two threads
    // shared would need the caches handed down instead.
    struct GridCaches {
        QR_World* world;
        QR_OcclusionCache *frameOcclusion, *occlusion;
        QR_IrradianceCache *frameIrradiance, *irradiance;
        ~GridCaches()
        {
            // The frame's caches go back into the world before the grid's are deleted, so the
            // world does not point at freed memory in between.
            world->occlusionCache = frameOcclusion;
            world->irradianceCache = frameIrradiance;
            QR_OcclusionCache::QR_DeleteOcclusionCache(occlusion);
            QR_IrradianceCache::QR_DeleteIrradianceCache(irradiance);
        }
    } const held{world, frameOcclusion, occlusion, frameIrradiance, irradiance};
    // The guard above must exist before these two assignments, so that an exception from any later
    // step still restores the world. A null here means the grid is shaded without that cache.
    world->occlusionCache = occlusion;
    world->irradianceCache = irradiance;
    const QR_Grid& grid = object->grids[0];
    const int32_t count = VertexCount(grid);
    for (int32_t i = 0; i < count; ++i) {
        // Vertices already shaded on their own, for example through QR_render_shade, are skipped.
        // The acquiring read pairs with the releasing store in ShadeVertex: whoever sees the flag
        // also sees the colours written before it.
        if (!__atomic_load_n(&grid.cv[i].shaded, __ATOMIC_ACQUIRE)) {
            ShadeVertex(world, object, i, nullptr);
        }
    }
}

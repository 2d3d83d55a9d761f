/*
 * Bicubic and bilinear patch meshes become grids of Bezier control vertices here, and the
 * resulting grids are measured in raster space. The bicubic conversion builds a new object,
 * running ConvertLine first along u and then along v, hands it to QR_patchMesh_splitBezier and
 * removes the source. The bilinear conversion replaces the grids of the object it is given. Grids
 * are row-major, with vertex (i, j) at j * uSize + i, and there is one grid per motion sample.
 * Where a function returns a code, 0 means done or nothing to do, 2 means memory ran out and 3
 * means a bicubic grid is missing or too small.
 */
#include "raytrace/QR_PatchMesh.h"

#include "raytrace/QR_CV.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Null means either a count of zero or a failed allocation, so a caller that can meet an empty
// grid has to check the count as well.
QR_CV* NewGrid(QR_World* world, long count)
{
    return count > 0 ? static_cast<QR_CV*>(
                           QR_platform_calloc(world, static_cast<unsigned long>(count), sizeof(QR_CV)))
                     : nullptr;
}

// s runs from 1 down to 0 along u, t from 0 to 1 along v.
void SetTextureCoordinates(QR_patchSample& sample)
{
    for (int32_t j = 0; j < sample.vSize; ++j) {
        for (int32_t i = 0; i < sample.uSize; ++i) {
            QR_CV& cv = sample.cv[j * sample.uSize + i];
            // Four vertices get s = 1, 0.667, 0.333, 0. A single vertex takes the fixed value,
            // which avoids dividing by zero.
            cv.s = sample.uSize > 1 ? 1.0f - static_cast<float>(i) / (sample.uSize - 1) : 1.0f;
            cv.t = sample.vSize > 1 ? static_cast<float>(j) / (sample.vSize - 1) : 0.0f;
        }
    }
}

float Distance(const QR_CV& a, const QR_CV& b)
{
    const double dx = b.raster[0] - a.raster[0], dy = b.raster[1] - a.raster[1];
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Besides checking arguments, this ends the loop in Longest: the walk stops at the first sample
// without vertices, and an object without grids measures 0.
bool HasSample(const QR_Object* object, int sample)
{
    return object != nullptr && object->grids != nullptr && sample >= 0 && sample < object->motionSamples &&
           object->grids[sample].cv != nullptr;
}

// The raster length of `count` vertices `stride` apart; each root in double, the sum in float.
float PathLength(const QR_CV* first, int32_t count, int32_t stride)
{
    float length = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        length += Distance(first[i * stride], first[(i + 1) * stride]);
    }
    return length;
}

// The largest of measure(sample, grid) over the samples.
template <typename Measure>
float Longest(const QR_Object* object, Measure&& measure)
{
    float longest = 0;
    for (int32_t k = 0; HasSample(object, k); ++k) {
        longest = std::max(longest, measure(k, object->grids[k]));
    }
    return longest;
}

// Windows of four vertices starting every `step` while the start is below count - 3.
int32_t WindowCount(int32_t count, int32_t step)
{
    // Seven vertices give 2 windows at step 3 (starts 0 and 3) and 4 windows at step 1. With eight
    // vertices at step 3 there are still 2, and the last vertex goes unused. The step must be
    // positive or the loop would not end.
    int32_t windows = 0;
    for (long start = 0; start < count - 3; start += step) {
        ++windows;
    }
    return windows;
}

// One direction of the bicubic conversion: `windows` windows of four vertices of `line`
// (`stride` apart, starting every `step`) become Bezier spans written at 3w .. 3w + 3 of `out`
// (`outStride` apart). A Bezier basis copies its windows; any other basis maps P and Pref through
// Bz^-1 B, each of the six scalars on its own. A later window overwrites the shared vertex.
struct BasisPass {
    int32_t basis;
    const float* matrix;  // the attribute's basis, row-major
    // Null until the conversion has computed the inverse, which must happen before ConvertLine
    // runs with a basis other than Bezier.
    const float* bezierInverse;
    int32_t step;
};

// `line` and `out` must be different buffers, because windows can overlap in the input and a later
// one still reads vertices that an earlier one has already used.
void ConvertLine(const BasisPass& pass, const QR_CV* line, int32_t stride, int32_t windows, QR_CV* out,
                 int32_t outStride)
{
    for (int32_t w = 0; w < windows; ++w) {
        // At step 1, window 1 reads vertices 1 to 4 but writes 3 to 6, so input and output advance
        // at different rates.
        const QR_CV* in = line + static_cast<long>(w) * pass.step * stride;
        QR_CV* to = out + static_cast<long>(3 * w) * outStride;
        if (pass.basis == QR_BASIS_BEZIER) {
            for (int k = 0; k < 4; ++k) {
                to[k * outStride] = in[k * stride];
            }
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            to[k * outStride] = in[k * stride];  // fields the mapping does not compute
        }
        for (int field = 0; field < 2; ++field) {
            for (int c = 0; c < 3; ++c) {
                auto value = [&](const QR_CV& cv) -> float { return field == 0 ? cv.P[c] : cv.Pref[c]; };
                // One coordinate of the four vertices forms a vector. The attribute's basis turns
                // it into polynomial coefficients and the inverse Bezier matrix turns those into
                // Bezier control values, so the two products cannot change places.
                QR_point4 g = {value(in[0]), value(in[stride]), value(in[2 * stride]), value(in[3 * stride])};
                QR_matrix_multPoint4x4(&g, pass.matrix);
                QR_matrix_multPoint4x4(&g, pass.bezierInverse);
                const float result[4] = {g.x, g.y, g.z, g.w};
                for (int k = 0; k < 4; ++k) {
                    (field == 0 ? to[k * outStride].P : to[k * outStride].Pref)[c] = result[k];
                }
            }
        }
    }
}

}  // namespace

// On success the source object is gone and its replacement has been passed on for splitting. The
// source is also removed when the split itself reports an error, but an earlier error return
// leaves it in place.
int QR_patchMesh_convertBicubicToBezier(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || object->grids == nullptr || world->attributes == nullptr ||
        object->attribute >= world->attributes->count) {
        return 0;
    }
    // Every sample is checked before anything is allocated, so code 3 leaves the world and the
    // object as they were.
    for (int32_t k = 0; k < object->motionSamples; ++k) {
        const QR_patchSample& in = object->grids[k];
        if (in.cv == nullptr || in.uSize < 4 || in.vSize < 4) {
            return 3;
        }
    }
    const QR_Attribute* a = world->attributes->array.At(object->attribute);
    // A Bezier basis steps by its own span of three; other bases by the attribute's step.
    const BasisPass uPass = {a->uBasis, a->cbMat_u, nullptr,
                             a->uBasis == QR_BASIS_BEZIER ? 3 : std::max(a->uStep, 1)};
    // The passes hold pointers to the attribute's matrices, not copies, so the attribute record
    // has to stay valid until the last ConvertLine. A step below 1 is raised to 1 to keep
    // WindowCount finite.
    const BasisPass vPass = {a->vBasis, a->cbMat_v, nullptr,
                             a->vBasis == QR_BASIS_BEZIER ? 3 : std::max(a->vStep, 1)};

    QR_Object* mesh = nullptr;
    if (int code = QR_objects_add(world, &mesh); code != 0) {
        return code;
    }
    // The new mesh takes over the source's identity, lineage, stref values and attribute, but of
    // the flags only QR_OBJECT_CLOSURES survives.
    mesh->objectId = object->objectId;
    QR_objects_deriveLineage(mesh, object);
    mesh->hasStref = object->hasStref;
    mesh->stref[0] = object->stref[0];
    mesh->stref[1] = object->stref[1];
    mesh->attribute = object->attribute;
    mesh->flags = object->flags & QR_OBJECT_CLOSURES;
    mesh->grids = static_cast<QR_patchSample*>(
        QR_platform_calloc(world, static_cast<unsigned long>(object->motionSamples), sizeof(QR_patchSample)));
    if (mesh->grids == nullptr) {
        return 2;
    }
    // Set only once the array exists, because QR_patchMesh_free uses this count to index grids.
    // Samples not converted yet have a null cv from the zeroed allocation.
    mesh->motionSamples = object->motionSamples;

    float bezierInverse[16];
    QR_matrix_invert4x4(QR_BasisMatrix_Bezier, bezierInverse);
    BasisPass u = uPass, v = vPass;
    u.bezierInverse = v.bezierInverse = bezierInverse;
    for (int32_t k = 0; k < object->motionSamples; ++k) {
        const QR_patchSample& in = object->grids[k];
        const int32_t wu = WindowCount(in.uSize, u.step), wv = WindowCount(in.vSize, v.step);
        // Neighbouring spans share a vertex, hence 3w + 1. A 7 by 4 Bezier grid has 2 by 1 windows
        // and stays 7 by 4, while at step 1 seven vertices grow to 13.
        const int32_t nu = 3 * wu + 1, nv = 3 * wv + 1;
        QR_CV* grid = NewGrid(world, static_cast<long>(nu) * nv);
        // The intermediate grid is already converted along u but still has the source's rows, so
        // it is nu wide and in.vSize high.
        QR_CV* work = NewGrid(world, static_cast<long>(nu) * in.vSize);
        if (grid == nullptr || work == nullptr) {
            QR_platform_free(world, grid);
            QR_platform_free(world, work);
            return 2;
        }
        for (int32_t row = 0; row < in.vSize; ++row) {
            ConvertLine(u, in.cv + static_cast<long>(row) * in.uSize, 1, wu,
                        work + static_cast<long>(row) * nu, 1);
        }
        // The v pass runs over all nu converted columns, not the source's uSize. Both buffers are
        // nu wide, so a step of nu moves down one row in either.
        for (int32_t column = 0; column < nu; ++column) {
            ConvertLine(v, work + column, nu, wv, grid + column, nu);
        }
        QR_platform_free(world, work);
        // From here the mesh owns the grid, and QR_patchMesh_free releases it.
        mesh->grids[k] = {nu, nv, grid};
        SetTextureCoordinates(mesh->grids[k]);
    }
    const int code = QR_patchMesh_splitBezier(world, mesh);
    QR_objects_remove(world, object);
    return code;
}

// Fills the later motion samples with copies of the first when the world's sample count is below
// the object's. An object whose count is already reached is left alone.
int QR_patchMesh_copySample(QR_World* world, QR_Object* object)
{
    if (world == nullptr || !HasSample(object, 0) || world->motionSampleCount >= object->motionSamples) {
        return 0;
    }
    const QR_patchSample& first = object->grids[0];
    const long count = static_cast<long>(first.uSize) * first.vSize;
    for (int32_t k = 1; k < object->motionSamples; ++k) {
        QR_CV* copy = NewGrid(world, count);
        // An empty first grid also yields null, which is no failure; the later samples then become
        // empty too.
        if (copy == nullptr && count > 0) {
            return 2;
        }
        if (count > 0) {
            std::memcpy(copy, first.cv, static_cast<size_t>(count) * sizeof(QR_CV));
        }
        // The old grid is released only after its replacement exists, so running out of memory
        // leaves this sample with its previous vertices.
        QR_platform_free(world, object->grids[k].cv);
        object->grids[k] = {first.uSize, first.vSize, copy};
    }
    return 0;
}

// Each quad of the mesh becomes a 4 by 4 block of control vertices that shares its border with the
// neighbouring blocks. Samples with fewer than two vertices in a direction are skipped unchanged.
int QR_patchMesh_convertBilinearToBezier(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || object->grids == nullptr) {
        return 0;
    }
    // Parameters of the four control vertices along an edge, with the thirds rounded to three
    // digits.
    static constexpr float kAt[4] = {0, 0.333f, 0.667f, 1};
    for (int32_t k = 0; k < object->motionSamples; ++k) {
        QR_patchSample& sample = object->grids[k];
        const int32_t nu = sample.uSize, nv = sample.vSize;
        if (sample.cv == nullptr || nu < 2 || nv < 2) {
            continue;
        }
        // A 3 by 2 grid has 2 by 1 quads and grows to 7 by 4 control vertices.
        const int32_t nu2 = 3 * nu - 2, nv2 = 3 * nv - 2;
        QR_CV* grid = NewGrid(world, static_cast<long>(nu2) * nv2);
        if (grid == nullptr) {
            return 2;
        }
        for (int32_t j = 0; j + 1 < nv; ++j) {
            for (int32_t i = 0; i + 1 < nu; ++i) {
                const QR_CV& k0 = sample.cv[j * nu + i];
                const QR_CV& k1 = sample.cv[j * nu + i + 1];
                const QR_CV& k2 = sample.cv[(j + 1) * nu + i];
                const QR_CV& k3 = sample.cv[(j + 1) * nu + i + 1];
                for (int b = 0; b < 4; ++b) {
                    for (int a = 0; a < 4; ++a) {
                        // Blocks start three vertices apart, so a border vertex is written by both
                        // of its quads and the later one wins. Quad i = 1 with a = 0 lands on
                        // column 3, where quad 0 had a = 3.
                        QR_CV& out = grid[(3 * j + b) * nu2 + 3 * i + a];
                        for (int c = 0; c < 3; ++c) {
                            // Interpolates along u on the quad's two edges, then along v between
                            // the results. Corner values 0, 3, 6, 9 at a = b = 1 give 0.999 and
                            // 6.999, then about 2.997.
                            const float gP = k0.P[c] + (k1.P[c] - k0.P[c]) * kAt[a];
                            const float hP = k2.P[c] + (k3.P[c] - k2.P[c]) * kAt[a];
                            out.P[c] = gP + (hP - gP) * kAt[b];
                            out.Pref[c] = out.P[c];  // the same interpolation as P
                            const float gN = k0.N[c] + (k1.N[c] - k0.N[c]) * kAt[a];
                            const float hN = k2.N[c] + (k3.N[c] - k2.N[c]) * kAt[a];
                            // Normals are blended linearly and not brought back to unit length
                            // here.
                            out.N[c] = gN + (hN - gN) * kAt[b];
                        }
                    }
                }
            }
        }
        // The corner references point into the old grid, so it can only be released once all quads
        // are done.
        QR_platform_free(world, sample.cv);
        sample = {nu2, nv2, grid};
        SetTextureCoordinates(sample);
    }
    // Bounds are recomputed once, after the last sample has its new grid.
    QR_objects_bound(world, object);
    return 0;
}

int QR_patchMesh_bound(QR_World* world, QR_Object* object)
{
    return QR_objects_projectToScreen(world, object);
}

// Releases the vertex grids and their array but not the object. Clearing grids makes a second call
// return at once.
void QR_patchMesh_free(QR_World* world, QR_Object* object)
{
    if (object == nullptr || object->grids == nullptr) {
        return;
    }
    for (int32_t k = 0; k < object->motionSamples; ++k) {
        QR_platform_free(world, object->grids[k].cv);
        object->grids[k].cv = nullptr;
    }
    QR_platform_free(world, object->grids);
    object->grids = nullptr;
}

float QR_patchMesh_spanlengthU(QR_World*, QR_Object* object, int sample, int row)
{
    // A row or sample out of range measures 0, the same as a grid with a single column.
    if (!HasSample(object, sample) || row < 0 || row >= object->grids[sample].vSize) {
        return 0;
    }
    const QR_patchSample& s = object->grids[sample];
    return PathLength(s.cv + row * s.uSize, s.uSize, 1);
}

float QR_patchMesh_spanlengthV(QR_World*, QR_Object* object, int sample, int column)
{
    if (!HasSample(object, sample) || column < 0 || column >= object->grids[sample].uSize) {
        return 0;
    }
    const QR_patchSample& s = object->grids[sample];
    // Starts at the column's top vertex and steps a whole row at a time: with uSize 4, column 1
    // visits vertices 1, 5, 9 and so on.
    return PathLength(s.cv + column, s.vSize, s.uSize);
}

// The maximum is taken over all rows of each sample that Longest reaches, so a mesh that is larger
// at a later motion sample is measured at that size.
float QR_patchMesh_maxSpanlengthU(QR_World* world, QR_Object* object)
{
    return Longest(object, [&](int sample, const QR_patchSample& s) {
        float longest = 0;
        for (int32_t row = 0; row < s.vSize; ++row) {
            longest = std::max(longest, QR_patchMesh_spanlengthU(world, object, sample, row));
        }
        return longest;
    });
}

float QR_patchMesh_maxSpanlengthV(QR_World* world, QR_Object* object)
{
    return Longest(object, [&](int sample, const QR_patchSample& s) {
        float longest = 0;
        for (int32_t column = 0; column < s.uSize; ++column) {
            longest = std::max(longest, QR_patchMesh_spanlengthV(world, object, sample, column));
        }
        return longest;
    });
}

// A product of two lengths, not a measured surface: a longest row of 10 pixels and a longest
// column of 4 give 40. The two may come from different motion samples.
float QR_patchMesh_area(QR_World* world, QR_Object* object)
{
    return QR_patchMesh_maxSpanlengthU(world, object) * QR_patchMesh_maxSpanlengthV(world, object);
}

// Spreads four corner normals over the grid. c00 belongs to the first vertex, c10 to the end of
// the first row, c01 to the start of the last row and c11 to the last vertex. The dimensions come
// from the object's first sample, so `grid` must hold at least that many vertices.
int QR_patchMesh_calculateSmoothedNormals(QR_World*, QR_CV* grid, QR_Object* object, QR_point3 c00,
                                          QR_point3 c10, QR_point3 c01, QR_point3 c11)
{
    if (grid == nullptr || !HasSample(object, 0)) {
        return 0;
    }
    const int32_t nu = object->grids[0].uSize, nv = object->grids[0].vSize;
    for (int32_t j = 0; j < nv; ++j) {
        for (int32_t i = 0; i < nu; ++i) {
            // A direction with one vertex uses the first corner of that direction and avoids
            // dividing by zero.
            const float fu = nu > 1 ? static_cast<float>(i) / (nu - 1) : 0.0f;
            const float fv = nv > 1 ? static_cast<float>(j) / (nv - 1) : 0.0f;
            const float e0[3] = {c00.x + (c10.x - c00.x) * fu, c00.y + (c10.y - c00.y) * fu,
                                 c00.z + (c10.z - c00.z) * fu};
            const float e1[3] = {c01.x + (c11.x - c01.x) * fu, c01.y + (c11.y - c01.y) * fu,
                                 c01.z + (c11.z - c01.z) * fu};
            float* n = grid[j * nu + i].N;
            for (int c = 0; c < 3; ++c) {
                n[c] = e0[c] + (e1[c] - e0[c]) * fv;
            }
            // Blending shortens vectors: halfway between two perpendicular unit normals the length
            // is only about 0.707.
            QR_CV_normalise(n);
        }
    }
    return 0;
}

// The Bezier basis with its columns scaled by x cubed, x squared, x and 1, which describes the
// part of a curve from 0 to x. At x = 1 it is the plain basis. Each row adds up to one Bernstein
// weight at x: for x = 0.5 the rows give 0.125, 0.375, 0.375 and 0.125. `out` must have room for
// 16 floats.
void QR_patchMesh_fillBezierMatrix(float x, float* out)
{
    const float x2 = x * x, x3 = x2 * x;
    const float m[16] = {-x3,     3 * x2, -3 * x, 1, 3 * x3, -6 * x2, 3 * x, 0,
                         -3 * x3, 3 * x2, 0,      0, x3,     0,       0,     0};
    std::memcpy(out, m, sizeof m);
}

/*
 * Interpolates control vertices field by field and moves them to and from a fixed byte layout.
 * Bilinear evaluation blends whole vertices along two edges and then between them, while the
 * bicubic one runs positions through QR_bicubic and blends the remaining fields from the corners.
 * Both finish by normalising N. The file functions go through the pack and unpack functions, and
 * both of those follow a single table, so writing and reading agree on the order.
 */
#include "raytrace/QR_CV.h"

#include "raytrace/QR_Builtins.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

void Lerp3(const float* a, const float* b, float t, float* out)
{
    for (int i = 0; i < 3; ++i) {
        // Reads each element before writing it, so out may be a or b.
        out[i] = a[i] + (b[i] - a[i]) * t;
    }
}

// The interpolated fields of a + (b - a) t.
QR_CV LerpCV(const QR_CV& a, const QR_CV& b, float t)
{
    // Fields not assigned below stay zero.
    QR_CV out{};
    Lerp3(a.P, b.P, t, out.P);
    Lerp3(a.Pref, b.Pref, t, out.Pref);
    Lerp3(a.N, b.N, t, out.N);
    Lerp3(a.raster, b.raster, t, out.raster);
    out.s = a.s + (b.s - a.s) * t;
    out.t = a.t + (b.t - a.t) * t;
    return out;
}

// Bicubic of one coordinate of a 4 x 4 grid's field.
template <typename Field>
float BicubicOf(float u, float v, const QR_CV* cvs, Field field)
{
    // Gathers one coordinate into the row-by-row layout QR_bicubic expects.
    float values[16];
    for (int i = 0; i < 16; ++i) {
        values[i] = field(cvs[i]);
    }
    return QR_bicubic(u, v, values);
}

// The 27 values of the binary form, in order.
struct Slot {
    size_t offset;
    int count;
};
// The counts add up to 27, times 4 bytes the 108 of QR_CV_BINARY_SIZE. Packing and unpacking do
// not check the buffer size, so the table and that constant must change together. Reordering
// entries changes the file format.
constexpr Slot kBinaryOrder[] = {{offsetof(QR_CV, P), 3},
                                 {offsetof(QR_CV, N), 3},
                                 {offsetof(QR_CV, s), 1},
                                 {offsetof(QR_CV, t), 1},
                                 {offsetof(QR_CV, Pref), 3},
                                 {offsetof(QR_CV, Ng), 3},
                                 {offsetof(QR_CV, NgUndisplaced), 3},
                                 {offsetof(QR_CV, raster), 3},
                                 {offsetof(QR_CV, Ci), 3},
                                 {offsetof(QR_CV, Oi), 3},
                                 {offsetof(QR_CV, surfaceTag), 1}};

}  // namespace

void QR_CV_normalise(float* n)
{
    const float length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // Avoids dividing by zero; a vector so short that its squares underflow also ends here.
    if (length2 == 0) {
        n[0] = n[1] = n[2] = 0;
        return;
    }
    const float scale = 1.0f / std::sqrt(length2);
    n[0] *= scale;
    n[1] *= scale;
    n[2] *= scale;
}

float QR_bicubic(float u, float v, const float* values)
{
    // Reduces each row at u to one value, then takes those four as the control values along v.
    float rows[4];
    for (int r = 0; r < 4; ++r) {
        rows[r] = cubic(u, values[4 * r], values[4 * r + 1], values[4 * r + 2], values[4 * r + 3]);
    }
    return cubic(v, rows[0], rows[1], rows[2], rows[3]);
}

QR_CV QR_CV_bilerp(float u, float v, const QR_CV* cvs, bool normalize)
{
    QR_CV a = LerpCV(cvs[0], cvs[1], u);
    QR_CV b = LerpCV(cvs[2], cvs[3], u);
    // Without this, the edge with the longer blended normal would pull the result towards itself.
    if (normalize) {
        QR_CV_normalise(a.N);
        QR_CV_normalise(b.N);
    }
    QR_CV out = LerpCV(a, b, v);
    // A blend of unit vectors is generally shorter than 1: halfway between (1, 0, 0) and (0, 1, 0)
    // it is about 0.707.
    QR_CV_normalise(out.N);
    return out;
}

QR_CV QR_CV_bicubic(float u, float v, const QR_CV* cvs)
{
    QR_CV out{};
    for (int k = 0; k < 3; ++k) {
        out.P[k] = BicubicOf(u, v, cvs, [k](const QR_CV& c) { return c.P[k]; });
        out.Pref[k] = BicubicOf(u, v, cvs, [k](const QR_CV& c) { return c.Pref[k]; });
    }
    float e0[3], e1[3];
    // Entries 0 and 3 end the edge v = 0, entries 12 and 15 the edge v = 1; the inner normals play
    // no part.
    Lerp3(cvs[0].N, cvs[3].N, u, e0);
    Lerp3(cvs[12].N, cvs[15].N, u, e1);
    Lerp3(e0, e1, v, out.N);
    QR_CV_normalise(out.N);
    const float s0 = cvs[0].s + (cvs[3].s - cvs[0].s) * u, s1 = cvs[12].s + (cvs[15].s - cvs[12].s) * u;
    const float t0 = cvs[0].t + (cvs[3].t - cvs[0].t) * u, t1 = cvs[12].t + (cvs[15].t - cvs[12].t) * u;
    out.s = s0 + (s1 - s0) * v;
    out.t = t0 + (t1 - t0) * v;
    return out;
}

QR_CV QR_CV_round(const QR_CV* cv)
{
    QR_CV out = *cv;
    // Adding in double keeps 0.49999997 from rounding up to 1 before the cast. 2.5 gives 3, and
    // -1.7 gives -1 because the cast drops the fraction.
    out.raster[0] = static_cast<float>(static_cast<long long>(static_cast<double>(cv->raster[0]) + 0.5));
    out.raster[1] = static_cast<float>(static_cast<long long>(static_cast<double>(cv->raster[1]) + 0.5));
    return out;
}

void QR_CV_packBinary(const QR_CV* cv, unsigned char* bytes)
{
    size_t at = 0;
    // Copies field by field, so bytes outside the table, padding included, never reach the output.
    for (const Slot& slot : kBinaryOrder) {
        std::memcpy(bytes + at, reinterpret_cast<const unsigned char*>(cv) + slot.offset, 4u * slot.count);
        at += 4u * slot.count;
    }
}

void QR_CV_unpackBinary(QR_CV* cv, const unsigned char* bytes)
{
    size_t at = 0;
    for (const Slot& slot : kBinaryOrder) {
        std::memcpy(reinterpret_cast<unsigned char*>(cv) + slot.offset, bytes + at, 4u * slot.count);
        at += 4u * slot.count;
    }
}

int QR_CV_writeBinary(const QR_CV* cv, FILE* file)
{
    unsigned char bytes[QR_CV_BINARY_SIZE];
    QR_CV_packBinary(cv, bytes);
    // Success means the stream accepted the bytes; buffered data can still fail when it is flushed
    // or closed.
    return file != nullptr && std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes ? 0 : 1;
}

int QR_CV_readBinary(QR_CV* cv, FILE* file)
{
    unsigned char bytes[QR_CV_BINARY_SIZE];
    // Reading into a local buffer first is what keeps the record intact on a short read.
    if (file == nullptr || std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
        return 1;
    }
    QR_CV_unpackBinary(cv, bytes);
    return 0;
}

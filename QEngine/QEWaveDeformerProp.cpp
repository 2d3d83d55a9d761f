/*
 * Moves a target mesh's vertices along the prop's y axis by the height of a wave that depends on
 * their distance from the prop. The animation channels are QEWaveParm objects, each writing its
 * value into one field of the prop. MungeVerts turns distance, wavelength, turbulence and phase
 * into a position t counted in half waves, and WaveValue turns t into a height from those fields.
 * AddDeformerParms creates the channels by id, so RegisterWaveDeformerObjects has to run first.
 */
#include "QEngine/QEWaveDeformerProp.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEZoneProp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

const char kWaveMesh[] = "Runtime/geometries/deform/wave2Sided.obj";

// ---- the hashes of the irregular periods, heights and turbulence (32-bit wrap-around) ----------

// A number in [0, 1) from h.
double Random01(uint32_t h)
{
    // The arithmetic relies on unsigned wrap-around. The mask keeps 31 bits and the division is by
    // 2^31, so the result stays below 1; h = 0 gives 1376312589 / 2^31, about 0.641.
    const uint32_t r = (h * (h * h * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
    return double(r) / 2147483648.0;
}

uint32_t HashPeriod(int32_t m)
{
    // The conversion to unsigned comes before the multiplication, so negative cells and large
    // products wrap instead of overflowing a signed int. HashHeight uses another factor so that a
    // cell's height does not follow from its period.
    const uint32_t a = uint32_t(m) * 17u;
    return a ^ (a << 13);
}

uint32_t HashHeight(int32_t m)
{
    const uint32_t a = uint32_t(m) * 97u;
    return a ^ (a << 13);
}

uint32_t HashTurbulence(int32_t q)
{
    const uint32_t a = uint32_t(q);
    return a ^ (a << 13);
}

// Truncation toward zero, saturating where a float lies outside the 32-bit range.
int32_t TruncateInt32(float f)
{
    // The negated test also catches NaN, which gives the minimum. Without these guards the cast
    // below would be undefined for such values.
    if (!(f > -2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    if (!(f < 2147483648.0f))
        return std::numeric_limits<int32_t>::max();
    return int32_t(f);
}

int32_t TruncateInt32(double d)
{
    if (!(d > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    if (!(d < 2147483648.0))
        return std::numeric_limits<int32_t>::max();
    return int32_t(d);
}

// Six octaves of hashed noise at the vertex's coordinates scaled by k, in single precision.
float Turbulence(double k, const VERTEX& v)
{
    // Only the sum 17x + 23y + 29z, cut to an integer, reaches the hash, so the noise jumps from
    // step to step and is not interpolated. Doing this in double would shift some of the
    // truncations and so change the pattern.
    const float a = float(k * v.x), b = float(k * v.y), c = float(k * v.z);
    float sum = 0.0f, weight = 1.0f / 32.0f;
    // The finest octave (f = 32) weighs 1/32 and the coarsest (f = 1) weighs 1. The weights add up
    // to 63/32, so the sum runs from 0 to about 1.97.
    for (float f = 32.0f; f >= 1.0f; f *= 0.5f, weight *= 2.0f) {
        const float q = (a * f) * 17.0f + (b * f) * 23.0f + (c * f) * 29.0f;
        sum += weight * float(Random01(HashTurbulence(TruncateInt32(q))));
    }
    return sum;
}

VERTEX QEWaveDeformerPropTransform(const VERTEX& v, const float m[4][4])
{
    // Points are row vectors with the translation in row 3. The fourth column is ignored, so the
    // matrix must be affine.
    return VERTEX{v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0],
                  v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2]};
}

// One shape's place in its half wave: the position f in 0 .. 1, the cell and the next cell.
struct Cell {
    double f;
    // Both numbers feed the height hash. After RiseAndStretch, cell names the end where the shape
    // is 0 and next the end where it is 1.
    int32_t cell, next;
};

// The shape rises over even cells and falls over odd ones; then the stretch skews it.
void RiseAndStretch(Cell& c, double stretch)
{
    // Swapping the ends keeps the wave continuous: cell 2 rises from end 2 to end 3, and cell 3
    // becomes a shape from end 4 to end 3 with f reversed, so both use the same height at end 3.
    // Comparing with 0 instead of 1 matters for negative cells, as -3 % 2 is -1.
    if (c.cell % 2 != 0) {
        c.cell += 1;
        c.next -= 1;
        c.f = 1.0 - c.f;
    }
    // Both formulas keep 0 and 1 in place for a stretch strictly between -1 and 1 and move only
    // what lies between: f = 0.5 becomes 1/3 at stretch -0.5 and 2/3 at stretch 0.5.
    if (stretch < 0.0)
        c.f = (c.f + c.f * stretch) / (c.f * stretch + 1.0);
    else if (stretch > 0.0)
        c.f = c.f / ((1.0 - stretch) + c.f * stretch);
}

void SetWorldValue(QEActor3D* actor, int code, float value)
{
    if (QEParm* parm = actor->FindParmByCode(code)) {
        // Written to all keys and to the initial value, so an animated channel loses its old
        // course. An actor without the channel is left as it is.
        parm->SetValueAllKeys(value);
        parm->SetInitValue(value);
    }
}

QESceneObject* CreateWaveDeformer(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    // Gives null when memory runs out instead of throwing, as the channel creator below does.
    return new (std::nothrow) QEWaveDeformerProp(id, scene, handler);
}

template <class Channel>
QESceneObject* CreateWaveChannel(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) Channel(id, scene, handler);
}

}  // namespace

// ==== the prop ======================================================================================

QEWaveDeformerProp::~QEWaveDeformerProp() = default;

void QEWaveDeformerProp::IWaveDeformerProp()
{
    // The base set-up runs first; the flag and the fields below are laid on top of it.
    IDeformerProp();
    IncludeInDepthCalc(false);
    mFlags |= kActorCustomMaterial;
    mWaveType = kRadial;
    mPhase = 0.0f;
    mFrequencyNoise = 0.0f;
    mAmplitudeNoise = 0.0f;
    mAmplitude = 0.1f;
    mStretch = 0.0f;
    mWavelength = 0.1f;
    mTurbulence = 0.0f;
    mOffset = 0.5f;
    // With all three mixes at 0, WaveValue returns 0, so the prop has no effect until a channel
    // writes one of them. The channels' starting values in AddDeformerParms differ from these:
    // amplitude 0.05 against 0.1, wavelength 0.25 against 0.1.
    mSquareMix = 0.0f;
    mSinusoidalMix = 0.0f;
    mTriangularMix = 0.0f;
}

void QEWaveDeformerProp::AddDeformerParms()
{
    // NaN marks a limit that is not to be set. It does not compare equal even to itself, hence the
    // isnan tests below.
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    struct Channel {
        ID id;
        int nameEntry;  // of string table 3019; 0: a standard channel name
        const char* internalName;
        int nameSlot;  // of the standard channel names
        int code;
        float value, min, max;
        // Sets kParmForceLimits on the channel. The hidden z scale has it together with equal
        // limits of 0.6.
        bool forced;
        float tracking, initTracking;
        bool hidden;
    };
    static const Channel kChannels[] = {
        {QEWavePhaseParm::kID, 1, "Phase", 0, 62, 0.0f, -100000.0f, 100000.0f, false, 0.004f, 0.004f, false},
        {QEWaveAmplitudeParm::kID, 2, "Amplitude", 0, 50, 0.05f, 0.001f, 100000.0f, true, 0.002f, 0.004f,
         false},
        {QEWaveLengthParm::kID, 3, "Wavelength", 0, 52, 0.25f, 0.0001f, 100000.0f, true, 0.004f, 0.004f,
         false},
        {QEWaveStretchParm::kID, 4, "Stretch", 0, 53, 0.0f, -1.0f, 1.0f, true, 0.004f, 0.004f, false},
        {QEWaveAmplitudeNoiseParm::kID, 5, "Amp Noise", 0, 63, 0.0f, 0.0f, 1000.0f, true, 0.003f, 0.003f,
         false},
        {QEWaveFrequencyParm::kID, 6, "Freq Noise", 0, 51, 0.0f, 0.0f, 1000.0f, true, 0.003f, 0.003f, false},
        {QEWaveSinusoidalParm::kID, 7, "Sinusoidal", 0, 54, 1.0f, 0.0f, 1.0f, true, 0.001f, 0.001f, false},
        {QEWaveRectangularParm::kID, 8, "Square", 0, 55, 0.0f, 0.0f, 1.0f, true, 0.001f, 0.001f, false},
        {QEWaveTriangularParm::kID, 9, "Triangular", 0, 56, 0.0f, 0.0f, 1.0f, true, 0.001f, 0.001f, false},
        {QEWaveTurbulenceParm::kID, 10, "Turbulence", 0, 57, 0.0f, 0.0f, 100000.0f, true, 0.002f, 0.002f,
         false},
        {QEWaveOffsetParm::kID, 11, "Offset", 0, 64, 0.5f, -1.0f, 1.0f, false, 0.004f, 0.004f, false},
        // The standard channels: the hidden z scale carries the uniform scale's code and fixes
        // the prop's depth; rotations in the prop's order y, x, z.
        {0x80018, 0, nullptr, 37, 10, 0.8f, 0.001f, kNone, false, 0.004f, 0.004f, false},
        {0x80023, 0, nullptr, 40, 10, 0.6f, 0.6f, 0.6f, true, 0.004f, 0.004f, true},
        {0x80025, 0, nullptr, 42, 2, 0.0f, kNone, kNone, false, 1.0f, 1.0f, false},
        {0x80024, 0, nullptr, 41, 1, 0.0f, kNone, kNone, false, 1.0f, 1.0f, false},
        {0x80026, 0, nullptr, 43, 3, 0.0f, kNone, kNone, false, 1.0f, 1.0f, false},
        {0x8002a, 0, nullptr, 44, 4, 0.0f, -100000.0f, 100000.0f, false, 0.002f, 0.002f, false},
        {0x8002b, 0, nullptr, 45, 5, 0.0f, -100000.0f, 100000.0f, false, 0.002f, 0.002f, false},
        {0x8002c, 0, nullptr, 46, 6, 0.0f, -100000.0f, 100000.0f, false, 0.002f, 0.002f, false},
    };
    for (const Channel& c : kChannels) {
        QEParm* parm = dynamic_cast<QEParm*>(QEScene::CreateObject(c.id, mScene, nullptr));
        // A channel that cannot be created is left out and the others are still added.
        if (parm == nullptr)
            continue;
        // The buffer is zeroed and the copies stop one byte short of its end, so the name stays
        // terminated even when strncpy cuts it.
        char name[kQENameSlotSize] = {};
        if (c.nameEntry != 0) {
            GetIndStringAsCString(name, 3019, c.nameEntry);
            // The internal name stands in when the string table has no text for the channel.
            if (name[0] == '\0')
                std::strncpy(name, c.internalName, sizeof name - 1);
        } else {
            std::strncpy(name, gStrArray[c.nameSlot], sizeof name - 1);
        }
        parm->IParm(name, 1, c.code, this, 0);
        if (c.internalName != nullptr)
            parm->SetInternalName(c.internalName);
        if (c.hidden)
            parm->SetHidden(true);
        parm->SetValueAllKeys(c.value);
        parm->SetInitValue(c.value);
        if (!std::isnan(c.min))
            parm->SetMinValue(c.min);
        if (!std::isnan(c.max))
            parm->SetMaxValue(c.max);
        if (c.forced)
            parm->mFlags |= kParmForceLimits;
        parm->SetTrackingScale(c.tracking);
        parm->SetInitTrackingScale(c.initTracking);
        AddParm(parm, false);
    }
}

void QEWaveDeformerProp::PositionToParent()
{
    if (mParent == nullptr)
        return;
    const VERTEX& min = mParent->mBoundsMin;
    const VERTEX& max = mParent->mBoundsMax;
    // The longest side of the parent's bounds sets both size and distance. For bounds from -1 to 1
    // on each axis the extent is 2, so the scale becomes 2.5 and x becomes -1 - 0.4 = -1.4, with y
    // and z at the centre.
    const float extent = std::max({max.x - min.x, max.y - min.y, max.z - min.z});
    SetWorldValue(this, 10, 1.25f * extent);
    SetWorldValue(this, 4, float(double(min.x) - 0.2 * double(extent)));
    SetWorldValue(this, 5, (min.y + max.y) * 0.5f);
    SetWorldValue(this, 6, (min.z + max.z) * 0.5f);
    // Comes last, when the scale and all three positions have their new values.
    Interpolate();
}

double QEWaveDeformerProp::WaveValue(double t) const
{
    const double noise = mFrequencyNoise, stretch = mStretch, heights = mAmplitudeNoise;
    // One cell is half a wave. Subtracting 1 from a negative t before truncating makes this a
    // floor: t = -0.25 gives n = -1 and f = 0.75. A negative whole number lands at the far end of
    // the cell before, so t = -1 gives n = -2 and f = 1, which is the same edge.
    const int32_t n = TruncateInt32(t >= 0.0 ? t : t - 1.0);
    const double f = t - double(n);
    // How far the edge at m is shifted, at most half the noise either way. It depends on m alone,
    // so two neighbouring cells agree on their common edge.
    auto edge = [noise](int32_t m) { return (Random01(HashPeriod(m)) - 0.5) * noise; };

    // The sinusoidal and triangular shapes may move into a neighbouring cell whose edge the
    // irregular period shifted past the point; the square shape stays in its cell.
    Cell smooth{f, n, n + 1};
    Cell square{f, n, n + 1};
    if (noise != 0.0) {
        double e0 = edge(n), e1 = edge(n + 1) + 1.0;
        // For example, with e0 = 0.1 and f = 0.05 the point belongs to the cell before: seen from
        // there f is 1.05 and the right edge 1.1. Only e0 has to be hashed anew, because the old
        // left edge serves as the right one.
        if (smooth.f < e0) {
            e1 = e0 + 1.0;
            smooth.f += 1.0;
            e0 = edge(n - 1);
            smooth = Cell{smooth.f, n - 1, n};
        } else if (smooth.f > e1) {
            smooth.f -= 1.0;
            e0 = e1 - 1.0;
            e1 = edge(n + 2) + 1.0;
            smooth = Cell{smooth.f, n + 1, n + 2};
        }
        // Stretches the shifted cell back to 0 .. 1, so the shapes below need not know about the
        // irregular period.
        smooth.f = (smooth.f - e0) / (e1 - e0);
        const double s0 = edge(n);
        square.f = (square.f - s0) / (edge(n + 1) + 1.0 - s0);
    }
    // Must follow the edge handling, which works with the true cell numbers; this step swaps the
    // ends of odd cells.
    RiseAndStretch(smooth, stretch);
    RiseAndStretch(square, stretch);

    double triangular = smooth.f;
    // A smooth step with zero slope at both ends, so crests and troughs are rounded; f = 0.25
    // gives 0.15625.
    double sinusoidal = (3.0 - 2.0 * smooth.f) * smooth.f * smooth.f;
    double squareValue = square.f >= 0.5 ? 1.0 : 0.0;
    if (heights != 0.0) {
        // Raises the low end by p0 and lowers the high end by p1. With heights = 0.4 and hashes of
        // 0.5 and 0.25, p0 is 0.1 and p1 is 0.05, so the shape runs from 0.1 to 0.95.
        auto lower = [heights](const Cell& c, double value) {
            const double p0 = Random01(HashHeight(c.cell)) * heights * 0.5;
            const double p1 = Random01(HashHeight(c.next)) * heights * 0.5;
            return value * ((1.0 - p0) - p1) + p0;
        };
        triangular = lower(smooth, triangular);
        sinusoidal = lower(smooth, sinusoidal);
        squareValue = lower(square, squareValue);
    }
    const double offset = mOffset;
    // An offset of 0.5 centres a shape of 0 .. 1, and the factor 2 then makes it swing from
    // -mAmplitude to +mAmplitude; an offset of 0 gives 0 to twice the amplitude. The mixes are not
    // normalised, so three full shapes together can reach three times as far.
    return double(mAmplitude) * 2.0 *
           (double(mSquareMix) * (squareValue - offset) + double(mSinusoidalMix) * (sinusoidal - offset) +
            double(mTriangularMix) * (triangular - offset));
}

void QEWaveDeformerProp::MungeVerts(VERTEX* vertices, int count, float strength, VERTEX*, float* weights,
                                    QEActor3D* target, VERTEX*)
{
    if (target == nullptr || vertices == nullptr || count <= 0)
        return;
    // Cells per unit of distance: a wavelength of 0.25 gives 8. mWavelength must not be 0; the
    // channel's lower limit is 0.0001.
    const double k = 2.0 / double(mWavelength);

    // The prop's y axis in the target's mesh space, and the axis scales of that space.
    float toTarget[4][4], m[4][4];
    MAT_Inverse(4, target->mFullWorldMatrix, toTarget);
    // Goes from the prop through the world into the target's mesh space, where the vertices live.
    MAT_Concat4x4(mFullWorldMatrix, toTarget, m);
    const VERTEX o = QEWaveDeformerPropTransform(VERTEX{0.0f, 0.0f, 0.0f}, m);
    const VERTEX y = QEWaveDeformerPropTransform(VERTEX{0.0f, 1.0f, 0.0f}, m);
    // Subtracting the transformed origin removes the translation and leaves a pure direction.
    double dx = double(y.x) - o.x, dy = double(y.y) - o.y, dz = double(y.z) - o.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A collapsed axis has length 0. The direction then stays zero and no vertex moves, where
    // dividing would give NaN.
    if (length > 0.0) {
        dx /= length;
        dy /= length;
        dz /= length;
    }
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    MAT_ExtractScales(toTarget, &sx, &sy, &sz);
    // Heights are meant in world units, but the vertices are moved in mesh space. For a target
    // scaled by 2 the inverse has scale 0.5, so a height of 0.1 moves the vertex by 0.05.
    const double moveX = dx * sx, moveY = dy * sy, moveZ = dz * sz;

    const VERTEX centre = QEWaveDeformerPropTransform(VERTEX{0.0f, 0.0f, 0.0f}, mFullWorldMatrix);
    float fromWorld[4][4];
    MAT_Inverse(4, mWorldMatrix, fromWorld);
    const bool planar = mWaveType == kPlanar;

    for (int i = 0; i < count; ++i) {
        VERTEX& v = vertices[i];
        // Taken from the vertex before it is moved, and no vertex reads another, so the order of
        // the loop does not matter.
        const VERTEX w = QEWaveDeformerPropTransform(v, target->mFullWorldMatrix);
        double d;
        if (planar) {
            // The distance from the prop's x = 0 plane, measured in the space of mWorldMatrix, so
            // scaling in that matrix also scales the waves. fabs makes both sides alike.
            d = std::fabs(double(QEWaveDeformerPropTransform(w, fromWorld).x));
        } else {
            const double ex = double(w.x) - centre.x, ey = double(w.y) - centre.y,
                         ez = double(w.z) - centre.z;
            // Radial distance is in world units and in all three dimensions, so the crests are
            // spheres round the prop's origin.
            d = std::sqrt(ex * ex + ey * ey + ez * ez);
        }
        double t = k * d;
        // The noise takes the vertex's own mesh coordinates, so its pattern stays with the mesh
        // when the target or the prop moves.
        if (mTurbulence != 0.0f)
            t += double(mTurbulence) * double(Turbulence(k, v));
        // Subtracting makes the crests travel away from the prop as the phase grows.
        t -= double(mPhase);
        const double weight = weights != nullptr ? double(weights[i]) : 1.0;
        const double move = double(strength) * WaveValue(t) * weight;
        v.x = float(v.x + move * moveX);
        v.y = float(v.y + move * moveY);
        v.z = float(v.z + move * moveZ);
    }
}

void QEWaveDeformerProp::BuildGeom()
{
    // The materials are looked for only once the mesh has loaded, and each may be missing without
    // harm to the other.
    if (!LoadOwnMesh(kWaveMesh, ":Runtime:geometries:deform:wave2Sided.obj", 0.1f))
        return;
    if (MEMaterial* top = FindMaterialByInternalName("waveTop")) {
        top->mModeSurfaceColor = MEMaterialColor4(0.309804f, 0.807843f, 0.02f, 1.0f);
        top->mModeLineColor = MEMaterialColor4(0.152627f, 0.155592f, 0.104382f, 1.0f);
    }
    if (MEMaterial* bottom = FindMaterialByInternalName("waveBottom")) {
        bottom->mModeSurfaceColor = MEMaterialColor4(1.0f, 0.403f, 0.341f, 1.0f);
        bottom->mModeLineColor = MEMaterialColor4(0.237f, 0.2f, 0.065f, 1.0f);
    }
}

bool QEWaveDeformerProp::MakeTrackingGeom(float, float, float, VERTEX)
{
    // The four arguments are not used.
    return TrackingGeomAsCopy();
}

int QEWaveDeformerProp::UpdateDlist(float (*view)[4])
{
    // The mesh is loaded at the first drawing. The second test covers a load that failed, after
    // which the next call tries again.
    if (mGeom == nullptr)
        BuildGeom();
    if (mGeom == nullptr || gCustomRendered)
        return 0;
    return QEActor3D::UpdateDlist(view);
}

bool QEWaveDeformerProp::DoSave(BFile* file)
{
    // The wave type is no channel, so it is written here by name.
    return SaveDeformerBlock(file, "waveDeformerProp", "waveType", int(mWaveType));
}

// ==== the wave channels ==============================================================================

QEWaveParm::QEWaveParm(ID id, QEScene* scene, QESceneObjectHandler* handler, float QEWaveDeformerProp::*field,
                       float factor, bool unitScale)
    : QEParm(id, scene, handler), mField(field), mFactor(factor), mUnitScale(unitScale)
{}

void QEWaveParm::DoFunction(float)
{
    // The current value is read from the channel itself; the argument is ignored. On an actor of
    // another class the cast gives null and nothing is written.
    const float value = GetValue();
    if (auto* wave = dynamic_cast<QEWaveDeformerProp*>(mActor))
        wave->*mField = mFactor * value;
}

float QEWaveParm::DisplayScale()
{
    // Applies to the display only: DoFunction stores the value without this factor.
    return mUnitScale ? gKorvuPrefs.unitFactor : 1.0f;
}

// Each line defines one channel's constructor, tying the class to its field, factor and unit
// scaling.
#define QE_WAVE_PARM(Name, Field, Factor, UnitScale)                                    \
    Name::Name(ID id, QEScene* scene, QESceneObjectHandler* handler)                    \
        : QEWaveParm(id, scene, handler, &QEWaveDeformerProp::Field, Factor, UnitScale) \
    {}
// The factor 2 is there because t counts half waves: a phase of 1 moves the pattern by two cells,
// one whole wave.
QE_WAVE_PARM(QEWavePhaseParm, mPhase, 2.0f, false)
QE_WAVE_PARM(QEWaveAmplitudeParm, mAmplitude, 1.0f, true)
QE_WAVE_PARM(QEWaveLengthParm, mWavelength, 1.0f, true)
QE_WAVE_PARM(QEWaveStretchParm, mStretch, 1.0f, true)
QE_WAVE_PARM(QEWaveAmplitudeNoiseParm, mAmplitudeNoise, 1.0f, false)
QE_WAVE_PARM(QEWaveFrequencyParm, mFrequencyNoise, 1.0f, false)
QE_WAVE_PARM(QEWaveSinusoidalParm, mSinusoidalMix, 1.0f, false)
QE_WAVE_PARM(QEWaveRectangularParm, mSquareMix, 1.0f, false)
QE_WAVE_PARM(QEWaveTriangularParm, mTriangularMix, 1.0f, false)
QE_WAVE_PARM(QEWaveTurbulenceParm, mTurbulence, 1.0f, false)
QE_WAVE_PARM(QEWaveOffsetParm, mOffset, 1.0f, true)
#undef QE_WAVE_PARM

void RegisterWaveDeformerObjects()
{
    // A new channel needs its creator here, a constructor line above and a row in
    // AddDeformerParms.
    QERegisterObjectCreator(QEWaveDeformerProp::kID, CreateWaveDeformer);
    QERegisterObjectCreator(QEWavePhaseParm::kID, CreateWaveChannel<QEWavePhaseParm>);
    QERegisterObjectCreator(QEWaveAmplitudeParm::kID, CreateWaveChannel<QEWaveAmplitudeParm>);
    QERegisterObjectCreator(QEWaveLengthParm::kID, CreateWaveChannel<QEWaveLengthParm>);
    QERegisterObjectCreator(QEWaveStretchParm::kID, CreateWaveChannel<QEWaveStretchParm>);
    QERegisterObjectCreator(QEWaveAmplitudeNoiseParm::kID, CreateWaveChannel<QEWaveAmplitudeNoiseParm>);
    QERegisterObjectCreator(QEWaveFrequencyParm::kID, CreateWaveChannel<QEWaveFrequencyParm>);
    QERegisterObjectCreator(QEWaveSinusoidalParm::kID, CreateWaveChannel<QEWaveSinusoidalParm>);
    QERegisterObjectCreator(QEWaveRectangularParm::kID, CreateWaveChannel<QEWaveRectangularParm>);
    QERegisterObjectCreator(QEWaveTriangularParm::kID, CreateWaveChannel<QEWaveTriangularParm>);
    QERegisterObjectCreator(QEWaveTurbulenceParm::kID, CreateWaveChannel<QEWaveTurbulenceParm>);
    QERegisterObjectCreator(QEWaveOffsetParm::kID, CreateWaveChannel<QEWaveOffsetParm>);
}

// ParticleLayer's simulation: set-up at layer time 0, the full-speed pre-run, one forward step per
// frame, the approximate reversal and the depth order. Numbers come from the layer's own generator,
// reseeded per particle from the seed, the layer time and the particle's index, so a frame computes
// the same on every run and every thread.
#include "lib_quro/particlelayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_math.h"

#include <cmath>

namespace {

constexpr float kInvTwo31 = 4.656613e-10f;  // 2^-31
constexpr float kParticlelayerSimTwoPi = 2.0f * RV_Math::kPi;

// Treats (x, y) as a point, so the matrix's translation is included; to turn a direction, subtract
// the image of (0, 0), as StepForward does.
RV_Vector2 ApplyXY(const RV_Matrix& m, float x, float y)
{
    RV_Vector3 p(x, y, 0.0f);
    m.Transform(p);
    return RV_Vector2(p.x, p.y);
}

}  // namespace

void ParticleLayer::Reseed(uint32_t seed)
{
    srandom_r(seed, &fRandom);
}

int ParticleLayer::NextRandom()
{
    int32_t r = 0;
    random_r(&fRandom, &r);
    return r;
}

float ParticleLayer::Uniform()
{
    return static_cast<float>(NextRandom()) * kInvTwo31;
}

RV_Vector2 ParticleLayer::AccelStep() const
{
    // With a rate of 48, an angle of 0 and 24 frames per second, this is (2, 0), added to the
    // velocity once per frame.
    return RV_Vector2(std::cos(fAccelAngle) * fAccelRate / fFps, std::sin(fAccelAngle) * fAccelRate / fFps);
}

// Takes five numbers from the generator in a fixed order. Reverse rebuilds a particle by reseeding
// and drawing the same sequence, so a draw added, dropped or moved here changes the particle and
// the child picked after it.
void ParticleLayer::Emit(Particle& p)
{
    const float u1 = Uniform();
    const float u2 = Uniform();
    const float theta = u2 * kParticlelayerSimTwoPi;
    // The dimensions are full sizes, hence the half. The radius itself is uniform, not the area,
    // so particles lie denser towards the centre.
    const float rho = u1 * 0.5f;
    const float sz = 2.0f * Uniform() - 1.0f;
    p.fStartPos = RV_Vector3(std::cos(theta) * rho * fSourceShape.x, std::sin(theta) * rho * fSourceShape.y,
                             sz * fSourceShape.z * 0.5f);
    p.fPos = p.fStartPos;
    const float direction = fStartDir + (2.0f * Uniform() - 1.0f) * fStartSpread;
    // A spread larger than the velocity can make the speed negative, and the particle then flies
    // against its direction.
    const float speed = fVelocity + (2.0f * Uniform() - 1.0f) * fVelocitySpread;
    p.fStartVelocity = RV_Vector2(std::cos(direction) * speed, std::sin(direction) * speed);
    p.fVelocity = p.fStartVelocity;
}

void ParticleLayer::PlaceBirth(Particle& p, const RV_Matrix& birth)
{
    p.fBirthMatrix = birth;
    const int children = CountLayers();
    // Drawn after Emit, from the same seeded sequence. A group without children gives null, and
    // such a particle is simulated but not drawn.
    p.fShapeLayer = children > 0 ? Layer(NextRandom() % children) : nullptr;
}

void ParticleLayer::Move(Particle& p, const RV_Vector2& accel) const
{
    // The position uses the velocity from before this step, then damping and acceleration change
    // it. At 24 frames per second, velocity 24 and damping 0.5, the particle moves 1 unit and
    // slows to 23.5.
    p.fPos.x += p.fVelocity.x / fFps;
    p.fPos.y += p.fVelocity.y / fFps;
    if (fDamping > 1e-6f) {
        p.fVelocity.x -= p.fVelocity.x * fDamping / fFps;
        p.fVelocity.y -= p.fVelocity.y * fDamping / fFps;
    }
    p.fVelocity += accel;
}

void ParticleLayer::SetUp(const RV_Matrix& worldFromLayer)
{
    const int count = std::min(fCount, CountParticles());
    for (int i = 0; i < count; i++) {
        Particle& p = *fParticles[static_cast<size_t>(i)];
        const uint32_t index = static_cast<uint32_t>(p.fIndex);
        // The layer time is 0 here and as a factor would give all particles the same seed, so the
        // index is used twice instead.
        Reseed(static_cast<uint32_t>(fSeed) * index * index);
        Emit(p);
        // Phase 1 divides every frame, so without a lifetime all particles start at the first step
        // and are not recycled.
        if (fLifetime <= 0)
            p.fPhase = 1;
        else if (fEvenlySpaced)
            p.fPhase = count > fLifetime
                           ? i % fLifetime + 1
                           : static_cast<int32_t>(static_cast<int64_t>(fLifetime) * i / count) + 1;
        else
            p.fPhase = NextRandom() % fLifetime + 1;
        p.fAge = 0;
        p.fShapeFrame = fRandomStartTime ? NextRandom() % 4096 : 0;
        p.fActive = false;
        p.fInPreview = i < fPreview;
        PlaceBirth(p, worldFromLayer);
        p.fDynamics->Close();
    }
    // Neighbours have neighbouring phases, so the first fPreview particles alone would start in a
    // bunch. Swapping flags spreads them and keeps their number: with 10 particles and 4 in the
    // preview, the partners are 0, 3, 5 and 8, and the flags end on 0, 1, 5 and 8.
    if (fEvenlySpaced && fPreview > 0 && fPreview < count) {
        const float r = static_cast<float>(count) / static_cast<float>(fPreview);
        for (int i = 0; i < fPreview; i++) {
            const int m = static_cast<int>(std::round(static_cast<float>(i) * r));
            const int j = std::min(std::max(m % count, 0), count - 1);
            std::swap(fParticles[static_cast<size_t>(i)]->fInPreview,
                      fParticles[static_cast<size_t>(j)]->fInPreview);
        }
    }
    if (fFullSpeedStart && fActivation.GetValue(0))
        PreRun();
}

// One lifetime of flight before frame 1, so the stream is already full; no new numbers but the
// shape frames of a random start.
void ParticleLayer::PreRun()
{
    const int count = std::min(fCount, CountParticles());
    const int frames = std::max(1, static_cast<int>(fLifetime));
    const RV_Vector2 accel = AccelStep();
    for (int f = 1; f <= frames; f++) {
        for (int i = 0; i < count; i++) {
            Particle& p = *fParticles[static_cast<size_t>(i)];
            // With lifetime 10, a particle of phase 4 starts at f = 4 and ends the run at age 7.
            // StepForward then takes it past age 10 at layer time 4, so it is born again at its
            // own phase.
            if (!p.fActive && p.fPhase > 0 && f % p.fPhase == 0)
                p.fActive = true;
            if (!p.fActive)
                continue;
            p.fAge++;
            p.fShapeFrame++;
            if (fLifetime > 0 && p.fAge > fLifetime) {
                p.fAge = 1;
                p.fShapeFrame = fRandomStartTime ? NextRandom() % 4096 : 1;
                p.fPos = p.fStartPos;
                p.fVelocity = p.fStartVelocity;
            }
            Move(p, accel);
        }
    }
}

void ParticleLayer::StepForward(int t, const RV_Matrix& now, const RV_Matrix& before)
{
    const int count = std::min(fCount, CountParticles());
    const bool on = fActivation.GetValue(t);
    const RV_Vector2 accel = AccelStep();
    RV_Matrix layerFromWorld(now);
    layerFromWorld.Invert();
    for (int i = 0; i < count; i++) {
        Particle& p = *fParticles[static_cast<size_t>(i)];
        if (!p.fActive && p.fPhase > 0 && t % p.fPhase == 0 && on) {
            p.fActive = true;
            // The increment below lifts the age past the lifetime, so a first start goes through
            // the same emission as a recycled particle. Without a lifetime it flies on from the
            // values SetUp gave it.
            p.fAge = fLifetime + 1;
            p.fShapeFrame = fRandomStartTime ? NextRandom() % 4096 : p.fAge;
        }
        if (!p.fActive)
            continue;
        p.fAge++;
        p.fShapeFrame++;
        if (fLifetime > 0 && p.fAge > fLifetime) {
            // Switching off stops births only: living particles finish their lifetime first.
            if (!on) {
                p.fActive = false;
                continue;
            }
            const uint32_t index = static_cast<uint32_t>(p.fIndex);
            // Seed, birth time and index fix the whole particle. Reverse repeats this seed and the
            // order shape frame, Emit, PlaceBirth, so the two places must change together.
            Reseed(static_cast<uint32_t>(fSeed) * static_cast<uint32_t>(t) * index);
            p.fAge = 1;
            p.fShapeFrame = fRandomStartTime ? NextRandom() % 4096 : 1;
            Emit(p);
            if (fFreeFloating) {
                // A new particle inherits half the emitter's speed, in the layer's space.
                const RV_Vector2 p1 = ApplyXY(now, p.fStartPos.x, p.fStartPos.y);
                const RV_Vector2 p0 = ApplyXY(before, p.fStartPos.x, p.fStartPos.y);
                const RV_Vector2 e((p1.x - p0.x) * fFps * 0.5f, (p1.y - p0.y) * fFps * 0.5f);
                // The velocity is a direction, so the layer's translation is taken out by
                // subtracting the image of the origin.
                p.fVelocity += ApplyXY(layerFromWorld, e.x, e.y) - ApplyXY(layerFromWorld, 0.0f, 0.0f);
            }
            PlaceBirth(p, now);
        }
        Move(p, accel);
    }
}

// Undoes the motion steps of the layer times last and t + 1 (exact for one or two frames without
// damping); particles born in between are re-emitted as at their birth.
void ParticleLayer::Reverse(int t, int last)
{
    const int count = std::min(fCount, CountParticles());
    const RV_Vector2 accel = AccelStep();
    // From 10 back to 8, k is 0 and c takes 10 and 9. From 10 back to 5, k is 3 and c takes 10 and
    // 6, leaving out the steps between.
    const int k = std::max(0, last - t - 2);
    for (int i = 0; i < count; i++) {
        Particle& p = *fParticles[static_cast<size_t>(i)];
        for (int c = last;; c -= 1 + k) {
            if (!p.fActive && p.fPhase > 0 && (c - 1) % p.fPhase == 0 && fActivation.GetValue(c - 1)) {
                p.fActive = true;
                p.fAge = -1;
                p.fShapeFrame = fRandomStartTime ? NextRandom() % 4096 : -1;
            }
            if (p.fActive) {
                p.fAge--;
                p.fShapeFrame--;
                if (p.fAge <= 0 && fLifetime > 0) {
                    // With lifetime 10, a particle born at c = 15 had its previous birth at 5 and
                    // was at age 10 at time 14; that earlier life is rebuilt here.
                    const int b = c - fLifetime;
                    if (!fActivation.GetValue(b)) {
                        p.fActive = false;
                    } else {
                        const uint32_t index = static_cast<uint32_t>(p.fIndex);
                        Reseed(static_cast<uint32_t>(fSeed) * static_cast<uint32_t>(b) * index);
                        p.fAge = fLifetime;
                        p.fShapeFrame = fRandomStartTime ? NextRandom() % 4096 : fLifetime;
                        Emit(p);
                        RV_Matrix birth;
                        GetFullTransform(b - TotalTimingOffset(), &birth, nullptr);
                        // Runs through c itself, one step more than the age, because the common
                        // undo below takes step c back again.
                        for (int lt = b; lt <= c; lt++) {
                            p.fPos.x += p.fVelocity.x / fFps;
                            p.fPos.y += p.fVelocity.y / fFps;
                            p.fVelocity += accel;
                        }
                        PlaceBirth(p, birth);
                    }
                }
            }
            if (p.fActive) {
                // Move changes the velocity last, so it is undone first; the position then goes
                // back by the velocity it was moved with.
                p.fVelocity -= accel;
                p.fPos.x -= p.fVelocity.x / fFps;
                p.fPos.y -= p.fVelocity.y / fFps;
            }
            if (c - 2 - k < t)
                break;
        }
    }
}

// Farther particles first, so nearer ones draw over them; the sort keeps the previous order among
// equal distances.
void ParticleLayer::DepthOrder(int frame)
{
    if (std::fabs(fSourceShape.z) <= 1e-6f)
        return;
    const RV_Vector3 eye = fDoc ? fDoc->fCameraTrack.value : RV_Vector3(0.0f, 0.0f, gDefaultCameraDistance);
    RV_Matrix worldFromLayer;
    GetFullTransform(frame, &worldFromLayer, nullptr);
    const int count = std::min(fCount, CountParticles());
    std::vector<float> d(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        RV_Vector3 q = fParticles[static_cast<size_t>(i)]->fPos;
        worldFromLayer.Transform(q);
        const RV_Vector3 v = q - eye;
        d[static_cast<size_t>(i)] = v.x * v.x + v.y * v.y + v.z * v.z;
    }
    // An insertion sort is cheap here, as the order changes little from frame to frame. It
    // reorders the records themselves, so a particle's array position is no identity: the seeds
    // use fIndex.
    for (int i = 1; i < count; i++) {
        for (int j = i; j > 0 && d[static_cast<size_t>(j)] > d[static_cast<size_t>(j - 1)] + 1e-6f; j--) {
            std::swap(fParticles[static_cast<size_t>(j)], fParticles[static_cast<size_t>(j - 1)]);
            std::swap(d[static_cast<size_t>(j)], d[static_cast<size_t>(j - 1)]);
        }
    }
}

void ParticleLayer::SetCurFrame(int frame)
{
    const int offset = TotalTimingOffset();
    const int t = frame + offset;
    // With an offset of -5, frame 0 is layer time -5; it is sent to frame 5, layer time 0, so the
    // set-up still runs. Other frames before time 0 leave the state as it was.
    if (t < 0) {
        if (frame == 0)
            SetCurFrame(-offset);
        return;
    }
    const int last = CurFrame();
    // From 3 to 6 this makes the calls for 4, 5 and 6, so no birth in between is missed.
    if (t > last + 1 && last >= 0) {
        for (int f = last + 1; f <= t; f++)
            SetCurFrame(f - offset);
        return;
    }
    if (fParticlesLoading)
        return;
    fFps = fDoc && fDoc->Fps() > 0.0f ? fDoc->Fps() : 24.0f;
    RV_Matrix now, before;
    GetFullTransform(frame, &now, nullptr);
    if (t > 0)
        GetFullTransform(frame - 1, &before, nullptr);
    else
        before = now;
    fActivation.SetCurFrame(t);

    if (t == 0) {
        SetUp(now);
    } else {
        int from = last;
        // A rebuilt array has phase 0 and no start values yet. It is set up with the transform of
        // layer time 0, and the steps below count from there.
        if (!fParticles.empty() && fParticles[0]->fPhase == 0) {
            RV_Matrix start;
            GetFullTransform(-offset, &start, nullptr);
            SetUp(start);
            from = 0;
        }
        if (t == from + 1) {
            StepForward(t, now, before);
        } else if (t == 1 && from > 1) {
            // Replaying from the set-up gives the exact state, which Reverse only approximates
            // over longer distances. The inner calls also do the ordering and the group's part,
            // hence the return.
            SetCurFrame(-offset);
            SetCurFrame(1 - offset);
            return;
        } else if (t > from + 1) {
            // Right after a set-up: the steps 1 and t, each with its own frame's transforms.
            const int d = std::max(1, t - 1 - from);
            RV_Matrix previous;
            GetFullTransform(from - offset, &previous, nullptr);
            // From 0 to 10, d is 9 and the steps are 1 and 10; from 0 to 2, d is 1 and the steps
            // are 1 and 2.
            for (int step = from + 1; step <= t; step += d) {
                RV_Matrix m;
                GetFullTransform(step - offset, &m, nullptr);
                StepForward(step, m, previous);
                previous = m;
            }
        } else if (t < from) {
            Reverse(t, from);
        }
    }
    // A repeated call for the same layer time comes here without moving the particles.
    DepthOrder(frame);
    GroupLayer::SetCurFrame(frame);
}

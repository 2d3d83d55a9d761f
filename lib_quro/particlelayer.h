// ParticleLayer: a group whose children are the shapes its particles carry. It emits particles from
// an elliptic source, moves them with a start velocity, damping and constant acceleration, recycles
// them after a lifetime, and shows one child per live particle. Owns its particle records and its
// generator state; the children are the group's.
//
// SetCurFrame(frame), T = frame + TotalTimingOffset() (particlelayer_sim.cpp):
//   jump forward -> one call per frame | T = 0 -> SetUp (seeded per particle) [-> PreRun]
//   T = last + 1 -> StepForward | T < last -> Reverse | T = 1 from later -> replay 0, 1
//   -> DepthOrder (with a source depth) -> GroupLayer::SetCurFrame
#pragma once

#include "lib_quro/animbool.h"
#include "lib_quro/grouplayer.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_vector.h"

#include <memory>
#include <stdlib.h>
#include <vector>

// One particle; positions and velocities in the layer's space (units, units per second), y up.
struct Particle {
    Particle();
    ~Particle();
    Particle(const Particle&) = delete;
    Particle& operator=(const Particle&) = delete;

    RV_Vector3 fStartPos;
    RV_Vector3 fPos;  // z stays at the start value
    RV_Vector2 fStartVelocity;
    RV_Vector2 fVelocity;
    int32_t fPhase;       // switched on at frames divisible by it; 0 never set up
    int32_t fAge;         // frames since emission
    int32_t fShapeFrame;  // frame the shape layer is shown at
    int32_t fIndex;       // position when the array was built; seeds its numbers
    bool fActive;
    bool fInPreview;
    RV_Matrix fBirthMatrix;                   // the layer's full transform at emission
    QuroLayer* fShapeLayer;                   // borrows one of the children, or null
    std::unique_ptr<RV_MemStream> fDynamics;  // owns the bone dynamics of a bone shape
};

class ParticleLayer : public GroupLayer {
public:
    ParticleLayer();
    ~ParticleLayer() override;

    static constexpr int kChannelId = 10075;

    int LayerType() const override { return LT_PARTICLE; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void SetCurFrame(int frame) override;
    // Editing view: the preview particles, each the child it carries at its place, or the child being
    // edited alone, unplaced; the overlay pass of this layer shows the source ellipse and the origin.
    void DrawMe(QuroDoc* doc, XGraphics* graphics, const RV_image* image, QuroLayerDrawMode* mode,
                QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options) override;
    // Every active particle (the preview set when the options ask for fewer particles), farthest
    // first, its child rendered and composited once per particle (particlelayer_draw.cpp).
    void RenderMe(QuroDoc* doc, XGraphics* graphics, const RV_image* target, const RV_image* source, int pass,
                  QuroRenderOptions* options) override;
    int CountRenderPasses() override { return 1; }
    int AnimDuration() override;
    // Entry 0 the particles on/off channel, then the group's entries.
    int NumChannels() override { return GroupLayer::NumChannels() + 1; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override;
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override;

    // ---- Settings (the setters only store; FinalizeSettings or SetRandomSeed re-run) ----

    // Particles drawn at most by a layer and the particle layers it nests in or holds, together:
    // nested layers multiply (each particle of the outer one draws every particle of the inner).
    static constexpr int64_t kMaxDrawnParticles = int64_t(1) << 20;
    // Frame-sized images a layer's particles make and fill per frame, together: an image, 3D or
    // patch layer clears and fills one the size of the frame for every particle that carries it
    // (at the bound a smoothed frame of 1920 x 1080 pixels takes seconds).
    static constexpr int64_t kMaxFrameSizedDraws = 256;

    void GetNumParticles(int* count, int* preview) const;
    // count (held to MaxCount()), preview = the smaller of the two; a larger count rebuilds the
    // array at exactly that size (phases 0: the next frame change sets the system up again).
    void SetNumParticles(int count, int preview);
    // The largest count this layer may take with its particle ancestors' and descendants' counts.
    int MaxCount() const;
    int Lifetime() const { return fLifetime; }
    void SetLifetime(int frames) { fLifetime = frames; }
    bool Orientation() const { return fOrient; }
    void SetOrientation(bool on) { fOrient = on; }
    bool FreeFloating() const { return fFreeFloating; }
    void SetFreeFloating(bool on) { fFreeFloating = on; }
    bool EvenlySpaced() const { return fEvenlySpaced; }
    void SetEvenlySpaced(bool on) { fEvenlySpaced = on; }
    bool RandomStartTime() const { return fRandomStartTime; }
    void SetRandomStartTime(bool on) { fRandomStartTime = on; }
    RV_Vector3 SourceDimensions() const { return fSourceShape; }
    void SetSourceDimensions(const RV_Vector3& size) { fSourceShape = size; }
    void GetDirection(float* direction, float* spread) const;
    void SetDirection(float direction, float spread);
    void GetVelocity(float* velocity, float* spread) const;
    void SetVelocity(float velocity, float spread);
    float Damping() const { return fDamping; }
    void SetDamping(float perSecond) { fDamping = perSecond; }
    void GetAcceleration(float* direction, float* rate) const;
    void SetAcceleration(float direction, float rate);
    bool FullSpeedStart() const { return fFullSpeedStart; }
    void SetFullSpeedStart(bool on) { fFullSpeedStart = on; }
    AnimBool* RunningTrack() { return &fActivation; }
    int RandomSeed() const { return fSeed; }
    void SetRandomSeed(int seed);
    // Preview within the count, the array grown when needed, then the simulation re-run to the
    // current frame.
    void FinalizeSettings();

    int CountParticles() const { return static_cast<int>(fParticles.size()); }  // allocated records
    const Particle* GetParticle(int i) const;                                   // null out of range

protected:
    // ---- Simulation (particlelayer_sim.cpp) ----
    void Reseed(uint32_t seed);
    float Uniform();   // 0 <= u < 1 from the layer's generator
    int NextRandom();  // 0 ... 2^31 - 1
    void Emit(Particle& p);
    void PlaceBirth(Particle& p, const RV_Matrix& birth);
    void SetUp(const RV_Matrix& worldFromLayer);
    void PreRun();
    void Move(Particle& p, const RV_Vector2& accel) const;
    void StepForward(int t, const RV_Matrix& now, const RV_Matrix& before);
    void Reverse(int t, int last);
    void DepthOrder(int frame);
    RV_Vector2 AccelStep() const;  // per frame
    void Rebuild(int count);
    void ApplyNumParticles(int count, int preview);

    // ---- Placing a particle's shape (particlelayer_draw.cpp) ----

    // The shape's turn along the motion (radians; 0 without orientation).
    float ShapeAngle(const Particle& p) const;
    // The shape set to the particle's shape frame with the particle at its effect matrix; a bone
    // shape continues the particle's own dynamics (restored first when `restore`, saved after).
    void PoseShape(Particle& p, bool restore);
    // The drawing state of the particle's shape, applied after the layer's own transform.
    RV_Matrix ShapePlacement(const Particle& p) const;
    // The inverse of the layer's full transform at its current frame: the birth matrices alone place
    // free-floating particles.
    RV_Matrix LayerFromWorld();
    void DrawSourceArea(XGraphics* graphics);
    void RerunToCurrent();

    int32_t fCount;
    int32_t fPreview;
    std::vector<std::unique_ptr<Particle>> fParticles;  // owns the records; only grows
    float fFps;
    int32_t fLifetime;
    int32_t fSeed;
    bool fOrient;
    bool fFreeFloating;
    bool fEvenlySpaced;
    bool fRandomStartTime;
    RV_Vector3 fSourceShape;  // width, height of the ellipse; depth of emission
    float fStartDir;          // radians
    float fStartSpread;
    float fVelocity;  // units per second
    float fVelocitySpread;
    float fDamping;     // per second
    float fAccelAngle;  // radians
    float fAccelRate;   // units per second squared
    bool fFullSpeedStart;
    AnimBool fActivation;    // layer frames; emission only while true
    bool fParticlesLoading;  // the section is being read
    // The layer's own generator: the same numbers as srandom/random, without process-wide state.
    random_data fRandom;
    char fRandomState[128];
};

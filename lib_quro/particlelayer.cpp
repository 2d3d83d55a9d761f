#include "lib_quro/particlelayer.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cstring>
#include <time.h>

namespace {

const char kCodeFile[] = "lib_quro/particlelayer";
constexpr int kDefaultCount = 100;

// A new layer's seed: clock() repeats between runs on Linux, the monotonic clock does not.
int32_t ClockSeed()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int32_t>(static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec));
}

// The product of the counts of the particle layers from `layer` up to the top (itself included
// when it is one), saturated just past the bound so it cannot overflow.
int64_t AncestorProduct(const QuroLayer* layer)
{
    int64_t product = 1;
    for (; layer; layer = layer->Parent()) {
        if (layer->LayerType() != QuroLayer::LT_PARTICLE)
            continue;
        int count = 0;
        static_cast<const ParticleLayer*>(layer)->GetNumParticles(&count, nullptr);
        product = std::min(product * std::max(count, 1), ParticleLayer::kMaxDrawnParticles + 1);
    }
    return product;
}

// The largest product of particle counts along any path below `group` (its own count left out),
// saturated like AncestorProduct; `worst` gets the particle layer at the end of that path.
int64_t DescendantProduct(const GroupLayer* group, const QuroLayer** worst)
{
    int64_t most = 1;
    for (int i = 0; i < group->CountLayers(); i++) {
        const QuroLayer* child = group->Layer(i);
        if (!child || !child->IsGroupType())
            continue;
        const QuroLayer* below = nullptr;
        int64_t product = DescendantProduct(static_cast<const GroupLayer*>(child), &below);
        if (child->LayerType() == QuroLayer::LT_PARTICLE) {
            int count = 0;
            static_cast<const ParticleLayer*>(child)->GetNumParticles(&count, nullptr);
            product = std::min(product * std::max(count, 1), ParticleLayer::kMaxDrawnParticles + 1);
            if (!below)
                below = child;
        }
        if (product > most) {
            most = product;
            if (worst)
                *worst = below;
        }
    }
    return most;
}

// Frame-sized images made and filled when `layer` is drawn once, saturated just past the bound:
// image, 3D and patch layers each clear and fill one the size of the frame, however small they
// show; a masked group one per child. A group draws all its children, a switch layer one of them,
// and a particle layer its child once per particle.
int64_t FrameSizedDraws(const QuroLayer* layer)
{
    constexpr int64_t kPast = ParticleLayer::kMaxFrameSizedDraws + 1;
    if (!layer)
        return 0;
    switch (layer->LayerType()) {
        case QuroLayer::LT_IMAGE:
        case QuroLayer::LT_3D:
        case QuroLayer::LT_PATCH:
            return 1;
        default:
            break;
    }
    if (!layer->IsGroupType())
        return 0;
    const auto* group = static_cast<const GroupLayer*>(layer);
    const bool oneChild =
        layer->LayerType() == QuroLayer::LT_SWITCH || layer->LayerType() == QuroLayer::LT_PARTICLE;
    int64_t total = 0;
    for (int i = 0; i < group->CountLayers(); i++) {
        const int64_t child =
            std::min(FrameSizedDraws(group->Layer(i)) + (group->GetGroupMask() != 0), kPast);
        total = oneChild ? std::max(total, child) : std::min(total + child, kPast);
    }
    if (layer->LayerType() == QuroLayer::LT_PARTICLE) {
        int count = 0;
        static_cast<const ParticleLayer*>(layer)->GetNumParticles(&count, nullptr);
        total = std::min(total * std::max(count, 1), kPast);
    }
    return total;
}

}  // namespace

Particle::Particle()
    : fPhase(0),
      fAge(0),
      fShapeFrame(0),
      fIndex(0),
      fActive(false),
      fInPreview(false),
      fShapeLayer(nullptr),
      fDynamics(new RV_MemStream)
{
    fBirthMatrix.Identity();
}

Particle::~Particle()
{
    fDynamics->Close();
}

ParticleLayer::ParticleLayer()
    : fCount(kDefaultCount),
      fPreview(20),
      fFps(24.0f),
      fLifetime(24),
      fSeed(ClockSeed()),
      fOrient(true),
      fFreeFloating(true),
      fEvenlySpaced(false),
      fRandomStartTime(false),
      fSourceShape(0.1f, 0.1f, 0.0f),
      fStartDir(RV_Math::kPi / 2.0f),
      fStartSpread(0.17453294f),
      fVelocity(2.0f),
      fVelocitySpread(0.5f),
      fDamping(0.0f),
      fAccelAngle(1.5f * RV_Math::kPi),
      fAccelRate(4.0f),
      fFullSpeedStart(true),
      fParticlesLoading(false)
{
    std::memset(&fRandom, 0, sizeof fRandom);
    initstate_r(1, fRandomState, sizeof fRandomState, &fRandom);
    Rebuild(kDefaultCount);
    fActivation.SetValue(0, true);
    SetCurFrame(CurFrame() - TotalTimingOffset());
}

ParticleLayer::~ParticleLayer() {}

const Particle* ParticleLayer::GetParticle(int i) const
{
    if (i < 0 || i >= CountParticles())
        return nullptr;
    return fParticles[static_cast<size_t>(i)].get();
}

void ParticleLayer::Rebuild(int count)
{
    fParticles.clear();
    fParticles.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        fParticles.emplace_back(new Particle);
        fParticles.back()->fIndex = i;
    }
}

// ---------------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------------

void ParticleLayer::GetNumParticles(int* count, int* preview) const
{
    if (count)
        *count = fCount;
    if (preview)
        *preview = fPreview;
}

int ParticleLayer::MaxCount() const
{
    const int64_t ancestors = AncestorProduct(Parent());
    const int64_t around = ancestors * DescendantProduct(this, nullptr);
    int64_t most = kMaxDrawnParticles / around;
    // Each particle's child costs its frame-sized images (the count left out: one particle).
    int64_t perParticle = 0;
    for (int i = 0; i < CountLayers(); i++)
        perParticle = std::max(perParticle, FrameSizedDraws(Layer(i)) + (GetGroupMask() != 0));
    if (perParticle > 0)
        most = std::min(most,
                        kMaxFrameSizedDraws / (std::min(ancestors, kMaxFrameSizedDraws + 1) * perParticle));
    return static_cast<int>(std::max<int64_t>(0, most));
}

void ParticleLayer::SetNumParticles(int count, int preview)
{
    count = std::min(count, MaxCount());
    ApplyNumParticles(count, std::min(count, preview));
}

void ParticleLayer::ApplyNumParticles(int count, int preview)
{
    fCount = std::max(0, count);
    fPreview = std::max(0, std::min(count, preview));
    if (fCount > CountParticles())
        Rebuild(fCount);
}

void ParticleLayer::GetDirection(float* direction, float* spread) const
{
    if (direction)
        *direction = fStartDir;
    if (spread)
        *spread = fStartSpread;
}

void ParticleLayer::SetDirection(float direction, float spread)
{
    fStartDir = direction;
    fStartSpread = spread;
}

void ParticleLayer::GetVelocity(float* velocity, float* spread) const
{
    if (velocity)
        *velocity = fVelocity;
    if (spread)
        *spread = fVelocitySpread;
}

void ParticleLayer::SetVelocity(float velocity, float spread)
{
    fVelocity = velocity;
    fVelocitySpread = spread;
}

void ParticleLayer::GetAcceleration(float* direction, float* rate) const
{
    if (direction)
        *direction = fAccelAngle;
    if (rate)
        *rate = fAccelRate;
}

void ParticleLayer::SetAcceleration(float direction, float rate)
{
    fAccelAngle = direction;
    fAccelRate = rate;
}

void ParticleLayer::RerunToCurrent()
{
    const int stored = CurFrame();
    SetCurFrame(0);
    if (stored != TotalTimingOffset())
        SetCurFrame(stored - TotalTimingOffset());
}

void ParticleLayer::FinalizeSettings()
{
    // Unclamped: while a document reads, the enclosing layers' counts are not read yet (the
    // loaded counts are checked when their section is complete).
    ApplyNumParticles(fCount, fPreview);
    RerunToCurrent();
}

void ParticleLayer::SetRandomSeed(int seed)
{
    fSeed = seed;
    RerunToCurrent();
}

int ParticleLayer::AnimDuration()
{
    return std::max(fActivation.Duration(), QuroLayer::AnimDuration());
}

// ---------------------------------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------------------------------

void ParticleLayer::GetChannelInfo(int index, QuroLayerChannel* info)
{
    if (!info)
        return;
    if (index != 0) {
        GroupLayer::GetChannelInfo(index - 1, info);
        return;
    }
    InitChannelInfo(info);
    info->channelID = kChannelId;
    info->icon = QuroResourceImage("channel_particle");
    info->name = QuroAppString("/Animation/Channels/ParticlesOnOff=Particles On/Off");
    info->separatorAfter = true;
    info->drawSwitchBar = true;
    info->showsInGraph = false;
}

AnimChannel* ParticleLayer::Channel(int index, int sub, QuroDoc* doc)
{
    if (index != 0)
        return GroupLayer::Channel(index - 1, sub, doc);
    return sub == 0 ? &fActivation : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// File section
// ---------------------------------------------------------------------------------------------------

void ParticleLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, "### particle layer values", [&] {
        QuroValueLine(stream, "expanded", fExpanded);
        QuroValueLine(stream, "num_particles", static_cast<int>(fCount));
        QuroValueLine(stream, "preview_particles", static_cast<int>(fPreview));
        QuroValueLine(stream, "particle_lifetime", static_cast<int>(fLifetime));
        QuroValueLine(stream, "seed", static_cast<int>(fSeed));
        QuroValueLine(stream, "orient_particles", fOrient);
        QuroValueLine(stream, "free_floating", fFreeFloating);
        QuroValueLine(stream, "evenly_spaced", fEvenlySpaced);
        QuroValueLine(stream, "random_start_time", fRandomStartTime);
        QuroValueLine(stream, "source_shape", fSourceShape);
        QuroValueLine(stream, "start_dir", fStartDir);
        QuroValueLine(stream, "start_spread", fStartSpread);
        QuroValueLine(stream, "velocity", fVelocity);
        QuroValueLine(stream, "velocity_spread", fVelocitySpread);
        QuroValueLine(stream, "damping", fDamping);
        QuroValueLine(stream, "accel_angle", fAccelAngle);
        QuroValueLine(stream, "accel_rate", fAccelRate);
        QuroValueLine(stream, "start_full", fFullSpeedStart);
        stream->Indent();
        stream->WriteString("particle_activation");
        stream->Newline();
        fActivation.Save(stream, true);
        SaveSubLayers(stream);
    });
}

bool ParticleLayer::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    fParticlesLoading = true;
    BeginSectionLoad();
    auto fail = [&](int check) {
        QuroReadError(stream, kCodeFile, check);
        return -1;
    };
    auto readInt = [&](int32_t* v, int check) { return stream->ReadInt(v) ? 1 : fail(check); };
    auto readBool = [&](bool* v, int check) { return stream->ReadBool(v) ? 1 : fail(check); };
    auto readFloat = [&](float* v, int check) { return stream->ReadFloat(v) ? 1 : fail(check); };
    int32_t count = fCount, preview = fPreview;
    const bool ok = LoadSection(stream, kCodeFile, 89, [&](RV_String& word) {
        struct BoolWord {
            const char* word;
            bool* value;
            int check;
        };
        const BoolWord bools[] = {{"expanded", &fExpanded, 101},
                                  {"orient_particles", &fOrient, 107},
                                  {"free_floating", &fFreeFloating, 108},
                                  {"evenly_spaced", &fEvenlySpaced, 109},
                                  {"random_start_time", &fRandomStartTime, 110},
                                  {"start_full", &fFullSpeedStart, 119}};
        for (const BoolWord& b : bools) {
            if (word == b.word)
                return readBool(b.value, b.check);
        }
        struct FloatWord {
            const char* word;
            float* value;
            int check;
        };
        const FloatWord floats[] = {
            {"start_dir", &fStartDir, 112},  {"start_spread", &fStartSpread, 113},
            {"velocity", &fVelocity, 114},   {"velocity_spread", &fVelocitySpread, 115},
            {"damping", &fDamping, 116},     {"accel_angle", &fAccelAngle, 117},
            {"accel_rate", &fAccelRate, 118}};
        for (const FloatWord& f : floats) {
            if (word == f.word)
                return readFloat(f.value, f.check);
        }
        if (word == "num_particles") {
            // Refused as it is read, before the layers inside are read and simulated; kept at
            // once, so that they hold their own counts to the product with it while they read.
            if (readInt(&count, 103) < 0 || count < 0 || count > kMaxDrawnParticles)
                return fail(103);
            fCount = count;
            return 1;
        }
        if (word == "preview_particles")
            return readInt(&preview, 104);
        if (word == "particle_lifetime")
            return readInt(&fLifetime, 105);
        if (word == "seed")
            return readInt(&fSeed, 106);
        if (word == "source_shape")
            return stream->ReadVector3(&fSourceShape) ? 1 : fail(111);
        if (word == "particle_activation")
            return fActivation.Load(stream, false) ? 1 : fail(121);
        if (word == "layer_type")
            return LoadGroupWord(stream, word, kCodeFile);
        return 0;
    });
    FinishSectionLoad();
    fParticlesLoading = false;
    if (!ok)
        return false;
    // A damaged count must not allocate without bound: the array is sized from it.
    if (count < 0 || count > kMaxDrawnParticles) {
        QuroReadError(stream, kCodeFile, 103);
        return false;
    }
    fCount = count;
    fPreview = preview;
    // The layers nested in this one are complete now: refuse a file whose nesting multiplies past
    // the bound, with the counts of the layers around this one read so far (their counts come
    // before their layers), before this one simulates its particles. A count is refused, not
    // clamped, so the document never saves with fewer particles than it was made with.
    const QuroLayer* worst = nullptr;
    const int64_t drawn =
        std::min(AncestorProduct(Parent()) * DescendantProduct(this, &worst) * std::max(count, 1),
                 kMaxDrawnParticles + 1);
    if (drawn > kMaxDrawnParticles) {
        if (stream->ErrorMessage()[0] == '\0') {
            RV_String message("The particle layer '");
            message += worst ? worst->Name() : Name();
            message +=
                "' would draw more than 1048576 particles together with the particle layers around it.";
            stream->SetErrorMessage(message);
        }
        return false;
    }
    // Particles of an image multiply frame-sized work, not just a count: bound that too.
    if (FrameSizedDraws(this) > kMaxFrameSizedDraws) {
        if (stream->ErrorMessage()[0] == '\0') {
            RV_String message("The particle layer '");
            message += Name();
            message +=
                "' would draw more than 256 frame-sized images per frame (image, 3D or patch "
                "layers carried by its particles and the particle layers inside it).";
            stream->SetErrorMessage(message);
        }
        return false;
    }
    FinalizeSettings();
    return true;
}

/*
 * Keeps the emitter settings of a particle layer, whose children are held as in a group. A new
 * layer takes its seed from gSeedSource, and a "seed" line read by Open replaces it. Open drops
 * the old children and reads the section through keyword tables that point straight at the fields.
 * SetCurFrame passes a frame to the children before the layer, unless fAddingChild holds it back.
 */
#include "lib_quro_v4/particlelayer.h"

#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <utility>

namespace quro_v4 {

namespace {

int ClockSeed()
{
    // Layers made in quick succession can read the same clock value and so share a seed.
    return static_cast<int>(clock());
}

// Atomic, so a layer can be made on one thread while another installs a source; a change reaches
// only the layers made after it.
std::atomic<ParticleLayer::SeedSource> gSeedSource{ClockSeed};

}  // namespace

void ParticleLayer::SetSeedSource(SeedSource source)
{
    gSeedSource.store(source ? source : ClockSeed);
}

ParticleLayer::ParticleLayer() : fSeed(gSeedSource.load()())
{
    fParticlesOn.Set(0, true);
    // A virtual call in a constructor runs this class's own version, even when the object is of a
    // derived class.
    SetCurFrame(fCurFrame);
}

ParticleLayer::~ParticleLayer() {}

void ParticleLayer::SetCurFrame(int frame)
{
    if (fAddingChild)
        return;
    for (int i = 0; i < fNumLayers; i++)
        fLayers[i]->SetCurFrame(frame);
    QuroLayer::SetCurFrame(frame);
}

bool ParticleLayer::AddLayer(std::unique_ptr<QuroLayer> child)
{
    fAddingChild = true;
    const bool added = GroupLayer::AddLayer(std::move(child));
    SetCurFrame(0);
    if (fCurFrame != 0)
        SetCurFrame(fCurFrame);
    fAddingChild = false;
    return added;
}

bool ParticleLayer::Open(RV_IoStream& stream)
{
    DeleteChildren();
    const KeywordRow<int32_t> ints[] = {
        {"num_particles", &fNumParticles},
        {"preview_particles", &fPreviewParticles},
        {"particle_lifetime", &fLifetime},
        {"seed", &fSeed},
    };
    const KeywordRow<bool> bools[] = {
        {"orient_particles", &fOrient},    {"free_floating", &fFreeFloating},
        {"evenly_spaced", &fEvenlySpaced}, {"random_start_time", &fRandomStartTime},
        {"start_full", &fFullSpeedStart},
    };
    // The old file gives width, height and depth as three keywords; Save writes them as the one
    // vector "source_shape".
    const KeywordRow<float> floats[] = {
        {"source_w", &fSourceShape.x},         {"source_h", &fSourceShape.y},
        {"source_d", &fSourceShape.z},         {"start_dir", &fStartDir},
        {"start_spread", &fStartSpread},       {"velocity", &fVelocity},
        {"velocity_spread", &fVelocitySpread}, {"accel_angle", &fAccelAngle},
        {"accel_rate", &fAccelRate},
    };
    const KeywordRow<AnimChannel> channels[] = {{"particle_activation", &fParticlesOn}};
    const bool ok = OpenSection(stream, false, [&](const char* word) {
        if (std::strcmp(word, "layer") == 0)
            return ReadChild(stream) ? 1 : -1;
        return ReadKeywordRow(stream, word, ints, bools, floats, channels);
    });
    if (!ok)
        return false;
    // Done after the section because the two keywords can come in either order: with 5 particles
    // and the default preview of 20, the preview becomes 5.
    fPreviewParticles = std::min(fPreviewParticles, fNumParticles);
    SetCurFrame(0);
    if (fCurFrame != 0)
        SetCurFrame(fCurFrame);
    return true;
}

void ParticleLayer::Save(RV_IoStream& s)
{
    for (int i = 0; i < fNumLayers; i++)
        fLayers[i]->SetCurFrame(0);
    SaveBlockStart(s, true);
    ValueLine(s, "expanded", fExpanded);
    ValueLine(s, "num_particles", fNumParticles);
    ValueLine(s, "preview_particles", fPreviewParticles);
    ValueLine(s, "particle_lifetime", fLifetime);
    ValueLine(s, "seed", fSeed);
    ValueLine(s, "orient_particles", fOrient);
    ValueLine(s, "free_floating", fFreeFloating);
    ValueLine(s, "evenly_spaced", fEvenlySpaced);
    ValueLine(s, "random_start_time", fRandomStartTime);
    ValueLine(s, "source_shape", fSourceShape);
    ValueLine(s, "start_dir", fStartDir);
    ValueLine(s, "start_spread", fStartSpread);
    ValueLine(s, "velocity", fVelocity);
    ValueLine(s, "velocity_spread", fVelocitySpread);
    ValueLine(s, "accel_angle", fAccelAngle);
    ValueLine(s, "accel_rate", fAccelRate);
    ValueLine(s, "start_full", fFullSpeedStart);
    BlockLine(s, "particle_activation", fParticlesOn);
    SaveChildren(s);
    SaveBlockEnd(s, true);
}

int ParticleLayer::AnimDuration()
{
    // The children are not asked, so their keys do not lengthen this layer.
    return std::max(fParticlesOn.Duration(), QuroLayer::AnimDuration());
}

}  // namespace quro_v4

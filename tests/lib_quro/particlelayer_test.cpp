/*
 * Pins down how a particle layer simulates, saves and limits its particles. Most tests set a seed,
 * step the layer through frames and compare snapshots of position and activity, exactly where the
 * motion must be replayed and with a tolerance where it is stepped back or read from text. The
 * last tests nest layers and check that the product of their counts stays within 1048576, both
 * when a section is read and when counts are set. Setters may only store a value, so
 * FinalizeSettings or a frame change comes before results that depend on it.
 */
#include "lib_quro/particlelayer.h"

#include "lib_quro/qurolayerchannel.h"
#include "tests/common/bounded_child.h"
#include "tests/lib_quro/layer_text_util.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// The part of a particle that the tests compare. Equality is exact on the floats, so it suits runs
// that must do identical arithmetic; tests that allow rounding compare the fields themselves.
struct State {
    float x, y;
    bool active;
    bool operator==(const State& o) const { return x == o.x && y == o.y && active == o.active; }
};

// Copies the values out, so a snapshot stays as it was when the layer moves to another frame. It
// covers the whole array, which can be longer than the count in use.
std::vector<State> Snapshot(const ParticleLayer& layer)
{
    std::vector<State> out;
    for (int i = 0; i < layer.CountParticles(); i++) {
        const Particle* p = layer.GetParticle(i);
        out.push_back({p->fPos.x, p->fPos.y, p->fActive});
    }
    return out;
}

// The angles are saved in radians with six decimals: 1.570796 is a quarter turn and 4.712389 three
// quarters.
TEST(ParticleLayer, NewLayerSavesTheDefaults)
{
    ParticleLayer layer;
    const std::string text = layertext::SaveLayer(layer);
    for (const char* line :
         {"num_particles 100", "preview_particles 20", "particle_lifetime 24", "start_dir 1.570796",
          "start_spread 0.174533", "velocity 2", "velocity_spread 0.5", "accel_angle 4.712389",
          "accel_rate 4", "particle_activation"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(ParticleLayer, ParticleCounts)
{
    ParticleLayer layer;
    // A preview larger than the count is cut down to it, so 80 becomes 50.
    layer.SetNumParticles(50, 80);
    int count = 0, preview = 0;
    layer.GetNumParticles(&count, &preview);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(preview, 50);
    EXPECT_EQ(layer.CountParticles(), 100);  // the array only grows

    // Growing past 100 replaces the array. Its particles have their index but phase 0, which means
    // not set up yet, since real phases start at 1.
    layer.SetNumParticles(150, 20);
    ASSERT_EQ(layer.CountParticles(), 150);
    for (int i = 0; i < 150; i++) {
        EXPECT_EQ(layer.GetParticle(i)->fPhase, 0);
        EXPECT_EQ(layer.GetParticle(i)->fIndex, i);
    }
    layer.SetCurFrame(1);  // the new array is set up first
    EXPECT_GT(layer.GetParticle(149)->fPhase, 0);
    // An index one past the end gives null instead of reading beyond the array.
    EXPECT_EQ(layer.GetParticle(150), nullptr);
}

TEST(ParticleLayer, EmissionPhases)
{
    ParticleLayer layer;
    layer.SetEvenlySpaced(true);
    layer.SetNumParticles(10, 10);
    layer.FinalizeSettings();
    // Ten particles spread over the default lifetime of 24 frames are 2.4 frames apart, rounded
    // down and counted from 1: particle 3 gives 7.2, so phase 8, and particle 9 gives 21.6, so
    // phase 22.
    const int expected[] = {1, 3, 5, 8, 10, 13, 15, 17, 20, 22};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(layer.GetParticle(i)->fPhase, expected[i]) << i;

    // With more particles than frames the phases go round instead of being spread: particle 23 has
    // phase 24 and particle 24 is back at 1.
    layer.SetNumParticles(100, 20);
    layer.FinalizeSettings();
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(layer.GetParticle(i)->fPhase, i % 24 + 1) << i;

    layer.SetEvenlySpaced(false);
    layer.SetRandomSeed(1234);
    for (int i = 0; i < 100; i++) {
        EXPECT_GE(layer.GetParticle(i)->fPhase, 1);
        EXPECT_LE(layer.GetParticle(i)->fPhase, 24);
    }
    // A lifetime of 0 means particles are not recycled, so there is no cycle to spread them over
    // and they all start at phase 1.
    layer.SetLifetime(0);
    layer.FinalizeSettings();
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(layer.GetParticle(i)->fPhase, 1);
}

TEST(ParticleLayer, SameSettingsAndSeedGiveTheSameParticles)
{
    ParticleLayer a, b;
    a.SetRandomSeed(77);
    b.SetRandomSeed(77);
    for (int f = 0; f <= 30; f++) {
        a.SetCurFrame(f);
        b.SetCurFrame(f);
        // Comparing at every frame, and stopping at the first mismatch, shows where two runs part
        // instead of only that they did.
        ASSERT_EQ(Snapshot(a), Snapshot(b)) << f;
    }
    ParticleLayer c;
    c.SetRandomSeed(78);
    c.SetCurFrame(30);
    EXPECT_FALSE(Snapshot(a) == Snapshot(c));
}

// At frame 1 a full-speed start has all 100 particles in flight, as if emission had been running
// before. Otherwise just those with phase 1 have been emitted, so the two tallies must agree.
TEST(ParticleLayer, FullSpeedStartFillsTheFirstFrame)
{
    for (bool full : {true, false}) {
        ParticleLayer layer;
        layer.SetFullSpeedStart(full);
        layer.SetRandomSeed(5);
        layer.SetCurFrame(1);
        int active = 0, phaseOne = 0;
        for (int i = 0; i < 100; i++) {
            active += layer.GetParticle(i)->fActive;
            phaseOne += layer.GetParticle(i)->fPhase == 1;
        }
        if (full)
            EXPECT_EQ(active, 100);
        else
            EXPECT_EQ(active, phaseOne);
    }
}

TEST(ParticleLayer, OneFrameBackAndForthRetracesTheMotion)
{
    ParticleLayer layer;
    // A recycled particle would jump back to the source, and a step back could not be expected to
    // retrace that.
    layer.SetLifetime(0);  // never recycled
    layer.SetRandomSeed(9);
    for (int f = 0; f <= 10; f++)
        layer.SetCurFrame(f);
    const std::vector<State> at10 = Snapshot(layer);
    layer.SetCurFrame(9);
    const std::vector<State> at9 = Snapshot(layer);
    // Makes sure the step back moved something; otherwise the comparison below would pass on a
    // layer that ignored it.
    EXPECT_GT(std::fabs(at9[0].y - at10[0].y), 1e-3f);
    layer.SetCurFrame(10);
    const std::vector<State> back = Snapshot(layer);
    for (size_t i = 0; i < back.size(); i++) {
        // Undoing and redoing a step may round differently, hence a tolerance instead of the exact
        // comparison.
        EXPECT_NEAR(back[i].x, at10[i].x, 1e-5f) << i;
        EXPECT_NEAR(back[i].y, at10[i].y, 1e-5f) << i;
    }
}

TEST(ParticleLayer, ReturnToFrameOneReplaysFromTheStart)
{
    ParticleLayer fresh, played;
    fresh.SetRandomSeed(3);
    played.SetRandomSeed(3);
    fresh.SetCurFrame(1);
    for (int f = 2; f <= 30; f++)
        played.SetCurFrame(f);
    played.SetCurFrame(1);
    // The match is exact although one layer went to frame 1 directly and the other came back from
    // frame 30. Frame 1 therefore has to restart the simulation, as stepping back 29 times would
    // gather rounding errors.
    EXPECT_EQ(Snapshot(played), Snapshot(fresh));
}

TEST(ParticleLayer, ActivationOffStopsEmission)
{
    ParticleLayer layer;
    layer.SetRandomSeed(11);
    // Emission stops at frame 5. Running to frame 40 leaves 35 frames, more than the default
    // lifetime of 24, so particles already in flight have expired too.
    layer.RunningTrack()->SetValue(5, false);
    for (int f = 0; f <= 40; f++)
        layer.SetCurFrame(f);
    for (int i = 0; i < 100; i++)
        EXPECT_FALSE(layer.GetParticle(i)->fActive) << i;
}

TEST(ParticleLayer, SourceDepthOrdersFarthestFirst)
{
    ParticleLayer layer;
    layer.SetSourceDimensions(RV_Vector3(0.1f, 0.1f, 1.0f));
    layer.SetRandomSeed(21);
    layer.SetCurFrame(1);
    const RV_Vector3 eye(0.0f, 0.0f, 1.7321f);
    // Squared distance to the eye gives the same order as distance and needs no root.
    auto d = [&](int i) {
        const RV_Vector3 v = layer.GetParticle(i)->fPos - eye;
        return v.x * v.x + v.y * v.y + v.z * v.z;
    };
    // Index order must run from far to near; the small slack lets nearly equal distances differ by
    // rounding.
    for (int i = 1; i < 100; i++)
        EXPECT_LE(d(i), d(i - 1) + 1e-5f) << i;
}

// Layers on separate threads compute exactly what one thread computes.
TEST(ParticleLayer, ThreadsGiveTheSingleThreadedParticles)
{
    ParticleLayer reference;
    reference.SetRandomSeed(42);
    for (int f = 0; f <= 20; f++)
        reference.SetCurFrame(f);
    // Sized before the threads start, so each worker writes its own element, the vector does not
    // reallocate, and no lock is needed.
    std::vector<std::vector<State>> results(4);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; w++) {
        // The worker number is captured by value because the loop changes it while threads run.
        // Each worker has its own layer, so a difference from the reference would point to state
        // shared between layers, such as a common random generator.
        workers.emplace_back([&results, w] {
            ParticleLayer layer;
            layer.SetRandomSeed(42);
            for (int f = 0; f <= 20; f++)
                layer.SetCurFrame(f);
            results[static_cast<size_t>(w)] = Snapshot(layer);
        });
    }
    // The results may be read only after the joins, which also keep the captured vector alive for
    // as long as the workers use it.
    for (std::thread& t : workers)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, Snapshot(reference));
}

TEST(ParticleLayer, SectionRoundTrip)
{
    ParticleLayer layer;
    layer.SetName("Sparks");
    layer.SetRandomSeed(99);
    layer.SetVelocity(3.0f, 0.25f);
    layer.RunningTrack()->SetValue(12, false);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    child->SetName("Spark");
    layer.AddLayer(child, true);
    layer.FinalizeSettings();  // the setters only store
    const std::string text = layertext::SaveLayer(layer);
    ParticleLayer back;
    std::string error;
    ASSERT_TRUE(layertext::LoadLayer(back, text, &error)) << error;
    EXPECT_EQ(back.RandomSeed(), 99);
    EXPECT_EQ(back.CountLayers(), 1);
    // Equal text covers every saved setting at once, including the activation key at frame 12 and
    // the child layer.
    EXPECT_EQ(layertext::SaveLayer(back), text);
    // The file keeps six decimals of the angles, so the particles agree to about that.
    const std::vector<State> read = Snapshot(back), made = Snapshot(layer);
    for (size_t i = 0; i < made.size(); i++) {
        EXPECT_NEAR(read[i].x, made[i].x, 1e-4f) << i;
        EXPECT_NEAR(read[i].y, made[i].y, 1e-4f) << i;
    }

    // A preview above the count is lowered; a huge count is refused.
    std::string lowered = text;
    // The 20 is the length of the replaced text, not the preview count; likewise the 17 further
    // down.
    lowered.replace(lowered.find("preview_particles 20"), 20, "preview_particles 500");
    ASSERT_TRUE(layertext::LoadLayer(back, lowered, &error)) << error;
    int count = 0, preview = 0;
    back.GetNumParticles(&count, &preview);
    EXPECT_EQ(preview, 100);
    std::string huge = text;
    // Two thousand million still fits a 32-bit int, so the refusal has to come from the limit on
    // counts and not from a number that overflows.
    huge.replace(huge.find("num_particles 100"), 17, "num_particles 2000000000");
    EXPECT_FALSE(layertext::LoadLayer(back, huge, &error));
    EXPECT_NE(error.find("lib_quro/particlelayer"), std::string::npos) << error;
}

TEST(ParticleLayer, ActivationChannelComesFirst)
{
    ParticleLayer layer;
    GroupLayer group;
    // The layer adds one channel and puts it first, so code that addresses channels by index finds
    // the inherited ones one place later than in a plain group.
    EXPECT_EQ(layer.NumChannels(), group.NumChannels() + 1);
    QuroLayerChannel info;
    layer.GetChannelInfo(0, &info);
    EXPECT_EQ(info.channelID, 10075);
    // Compares pointers: the channel is the running track itself, not a copy, so edits through
    // either are the same edit.
    EXPECT_EQ(layer.Channel(0, 0, nullptr), layer.RunningTrack());
    layer.GetChannelInfo(1, &info);
    EXPECT_EQ(info.channelID, 10070);
}

}  // namespace

// Nested particle layers multiply: each outer particle draws every inner one. Counts of one
// document's nesting, built and saved here, read back or refused by their product.
TEST(ParticleLayer, NestedCountsAreBoundedByTheirProduct)
{
    struct Case {
        const char* name;
        std::vector<int> counts;  // outermost first
        bool reads;
    };
    // The bound is 1048576, met exactly by 1024 x 1024 and by 16 x 65536. Doubling the outer 16 to
    // 32 gives 2097152 and is refused, and 64 to the fourth power is 16777216.
    const Case cases[] = {
        {"two layers at the bound", {1024, 1024}, true},
        {"a small outer layer at the bound", {16, 1 << 16}, true},
        {"three layers of 1024", {1024, 1024, 1024}, false},
        {"four layers of 64", {64, 64, 64, 64}, false},
        {"a small outer layer past the bound", {32, 1 << 16}, false},
    };
    // Builds the chain with default counts and then writes the wanted ones into the saved text,
    // because SetNumParticles would cut down the counts that are meant to be refused.
    for (const Case& c : cases) {
        ParticleLayer outer;
        ParticleLayer* layer = &outer;
        for (size_t i = 0; i < c.counts.size(); i++) {
            layer->SetName(("P" + std::to_string(i)).c_str());
            if (i + 1 < c.counts.size()) {
                auto* inner = new ParticleLayer;
                layer->AddLayer(inner, true);
                layer = inner;
            }
        }
        std::string text = layertext::SaveLayer(outer);
        ASSERT_TRUE(layertext::WriteParticleCounts(text, c.counts)) << c.name;
        ParticleLayer back;
        std::string error;
        EXPECT_EQ(layertext::LoadLayer(back, text, &error), c.reads) << c.name << ": " << error;
        if (!c.reads) {
            // The name is matched up to its P, so the test leaves open which layer of the chain is
            // reported.
            EXPECT_NE(error.find("The particle layer 'P"), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find("1048576"), std::string::npos) << error;
        }
    }
}

// A count past the bound, alone or with the layers around it, once was refused only after every
// layer inside had been read and simulated: 2 x 1048576 took 3.28 s and 713 MB. Each is now
// refused before its particles are made, in a child whose memory and time are measured (the time
// child's 30 s limit a hang guard).
TEST(ParticleLayer, ACountPastTheBoundIsRefusedBeforeItsParticlesAreMade)
{
    // Each product is 2097152, twice the bound, but it is passed at different depths: by the inner
    // layer together with its parent, by the outermost layer alone, and at the third level after 1
    // x 1024 was still acceptable.
    const struct {
        const char* name;
        std::vector<int> counts;  // outermost first
    } cases[] = {
        {"2 x 1048576", {2, 1 << 20}},
        {"2097152 around one of 1", {1 << 21, 1}},
        {"1 x 1024 x 2048", {1, 1024, 2048}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleLayer outer;
        ParticleLayer* layer = &outer;
        for (size_t i = 0; i + 1 < c.counts.size(); i++) {
            auto* inner = new ParticleLayer;
            layer->AddLayer(inner, true);
            layer = inner;
        }
        std::string text = layertext::SaveLayer(outer);
        ASSERT_TRUE(layertext::WriteParticleCounts(text, c.counts));
        // Taken before the child runs, so that memory the test process already holds can be
        // subtracted from the child's peak.
        const long before = testtools::ResidentKb();
        const testtools::BoundedRun run = testtools::RunUnderAddressLimit(
            [&] {
                ParticleLayer back;
                std::string error;
                const bool read = layertext::LoadLayer(back, text, &error);
                // The exit status carries the verdict out of the child: 0 stands for a refusal
                // that also left a message, 1 for anything else.
                return !read && !error.empty() ? 0 : 1;
            },
            4ul << 30, 30);
        std::printf("%s: %.3f s, %ld kB at most (%ld kB before)\n", c.name, run.seconds, run.peakKb, before);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        if (testtools::kAddressLimitApplies) {
            // Allows 64 MB of growth, far below what making the particles would take. It is
            // checked only where the address limit applies.
            EXPECT_LT(run.peakKb - before, 64 * 1024);
        }
    }
}

// The editor and scripts set counts through SetNumParticles: held to what the nesting allows.
TEST(ParticleLayer, SetCountsAreHeldToTheNestingBound)
{
    ParticleLayer outer;
    outer.SetNumParticles(1024, 10);
    auto* inner = new ParticleLayer;
    outer.AddLayer(inner, true);
    // The outer layer has 1024 particles, so the inner may have 1048576 / 1024 = 1024, and the
    // request is lowered to that instead of being refused.
    inner->SetNumParticles(1 << 20, 10);
    int count = 0;
    inner->GetNumParticles(&count, nullptr);
    EXPECT_EQ(count, 1024);
    // The array is sized by the lowered count, so the excessive request does not allocate its
    // particles first.
    EXPECT_EQ(inner->CountParticles(), 1024);

    // The outer count is held by its descendants in turn.
    outer.SetNumParticles(5000, 10);
    outer.GetNumParticles(&count, nullptr);
    EXPECT_EQ(count, 1024);
    // With 2 inner particles the outer layer may have up to 524288, so 5000 now passes. The limit
    // follows the count in use and not the inner array, which stays at 1024: 5000 x 1024 would be
    // past the bound.
    inner->SetNumParticles(2, 2);
    outer.SetNumParticles(5000, 10);
    outer.GetNumParticles(&count, nullptr);
    EXPECT_EQ(count, 5000);
}

// Legacy particle layers: the emitter settings in their current keywords, the preview count never
// above the particle count, the seed from a replaceable source, and the children.
#include "lib_quro_v4/particlelayer.h"

#include "legacy_doc_text.h"

#include <gtest/gtest.h>
#include <string>

namespace legacy_particle_test {

using namespace legacytest;

// Installs a fixed seed source for one test.
class FixedSeed {
public:
    // The source is set through a static call, so one setting serves all layers; the destructor
    // puts nullptr back so that the fixed value does not reach later tests.
    explicit FixedSeed(quro_v4::ParticleLayer::SeedSource source)
    {
        quro_v4::ParticleLayer::SetSeedSource(source);
    }
    ~FixedSeed() { quro_v4::ParticleLayer::SetSeedSource(nullptr); }
};

TEST(LegacyParticleLayer, DefaultsAndSeedSource)
{
    // Declared before the layer, so the source is in place when the layer is constructed as well
    // as when it is read, and is reset only after the layer is gone.
    FixedSeed seed([] { return 4242; });
    quro_v4::ParticleLayer layer;
    TextStream in("end_layer\n");
    ASSERT_TRUE(layer.Open(*in));
    const std::string text = SavedLayer(layer);
    const std::string settings =
        "\texpanded false\n\tnum_particles 100\n\tpreview_particles 20\n\tparticle_lifetime 24\n"
        "\tseed 4242\n\torient_particles true\n\tfree_floating true\n\tevenly_spaced false\n"
        "\trandom_start_time false\n\tsource_shape 0.1 0.1 0\n\tstart_dir 1.570796\n"
        "\tstart_spread 0.174533\n\tvelocity 2\n\tvelocity_spread 0.5\n\taccel_angle 4.712389\n"
        "\taccel_rate 4\n\tstart_full true\n\tparticle_activation [ keys 1 0 1 -1 -1 true ]\n\t}\n";
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // check. The next check pins the end of the block; the shared layer lines between the two are
    // left open here.
    EXPECT_EQ(text.rfind("\t{\n\tname \"\"\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - settings.size()), settings) << text;
}

TEST(LegacyParticleLayer, SettingsAreRead)
{
    quro_v4::ParticleLayer layer;
    // The preview count of 50 exceeds the 30 particles and is written as 30. source_w changes only
    // the first number of source_shape, the second keeping its default 0.1. The note and the
    // unknown sparkle line are skipped without failing the read.
    TextStream in(
        "num_particles 30\npreview_particles 50\nparticle_lifetime 12\nseed 7\norient_particles false\n"
        "free_floating false\nevenly_spaced true\nrandom_start_time true\nsource_w 0.5\nstart_dir 1\n"
        "start_spread 0.25\nvelocity 3\nvelocity_spread 0.75\naccel_angle 2\naccel_rate 1.5\nstart_full "
        "false\n"
        "# a note\nsparkle 3 4\nparticle_activation 2 0 0 1 true 16 3 false\n" +
        Section(1, "name \"Spark\"\n") + "end_layer\n");
    ASSERT_TRUE(layer.Open(*in));
    ASSERT_EQ(layer.CountLayers(), 1);
    const std::string text = SavedLayer(layer);
    const struct {
        const char* keyword;
        const char* value;
    } rows[] = {
        {"num_particles", "30"},
        {"preview_particles", "30"},
        {"particle_lifetime", "12"},
        {"seed", "7"},
        {"orient_particles", "false"},
        {"free_floating", "false"},
        {"evenly_spaced", "true"},
        {"random_start_time", "true"},
        {"source_shape", "0.5 0.1 0"},
        {"start_dir", "1"},
        {"start_spread", "0.25"},
        {"velocity", "3"},
        {"velocity_spread", "0.75"},
        {"accel_angle", "2"},
        {"accel_rate", "1.5"},
        {"start_full", "false"},
        {"particle_activation", "[ keys 2 0 1 -1 -1 true 16 3 -1 -1 false ]"},
    };
    // Comparing with a one-element list also fails when a keyword is missing or written twice.
    for (const auto& row : rows)
        EXPECT_EQ(Values(text, row.keyword), std::vector<std::string>{row.value}) << row.keyword;
    // The child must follow the last setting directly, inside the layer's block.
    EXPECT_NE(text.find("\tparticle_activation [ keys 2 0 1 -1 -1 true 16 3 -1 -1 false ]\nlayer_type 1\n{\n"
                        "\tname \"Spark\""),
              std::string::npos)
        << text;
    // The last particle_activation key stands at frame 16.
    EXPECT_EQ(layer.AnimDuration(), 16);
}

TEST(LegacyParticleLayer, CycleAndFailures)
{
    // A cycling on/off channel is written with the keys its cycle adds.
    quro_v4::ParticleLayer layer;
    // The numbers are key count 2, cycle 8, then frame, mode and value for each key. Writing adds
    // two keys: frame 8 holds the last value, false, and frame 9 returns to the first, true. The
    // missing end_layer is no error.
    TextStream in("particle_activation 2 8 0 1 true 4 3 false\n");
    ASSERT_TRUE(layer.Open(*in));
    EXPECT_EQ(
        Values(SavedLayer(layer), "particle_activation"),
        std::vector<std::string>{"[ keys 4 0 1 -1 1 true 4 3 -1 1 false 8 1 -1 1 false 9 5 -1 1 true ]"});

    // The list covers a missing value, a wrong type, a cut channel and a child whose own failure
    // must fail the parent.
    for (const char* damaged : {"num_particles", "seed x", "source_d", "start_full maybe",
                                "particle_activation 3 0", "layer 1\nscale 2"}) {
        quro_v4::ParticleLayer bad;
        TextStream s(damaged);
        EXPECT_FALSE(bad.Open(*s)) << damaged;
    }
}

}  // namespace legacy_particle_test

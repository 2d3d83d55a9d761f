// Legacy vector layers: the noise settings in their current keywords, the "cMesh" block read from
// its own word and written as the "mesh" block, and the duration over points, curves and shapes.
#include "lib_quro_v4/meshlayer.h"

#include "legacy_doc_text.h"
#include "legacy_mesh_text.h"

#include <gtest/gtest.h>
#include <string>

namespace legacy_meshlayer_test {

using namespace legacytest;

// Opens legacy layer sections from text and checks the layer's settings, its mesh and the text
// saved from it. Old words must be read but not written: "noise_values" turns into two settings,
// and "cMesh" into a "mesh" block. Open starts the layer's mesh afresh each time, unlike the
// mesh's own Load, which appends. The last test follows the duration up from single keyed channels
// to the whole layer.
TEST(LegacyMeshLayer, NoiseValuesBecomeAmplitudeAndScale)
{
    const struct {
        const char* section;
        const char* amp;
        const char* scale;
    } rows[] = {
        {"noise_values 0.1 0.5\nend_layer\n", "0.1", "0.5"},
        {"end_layer\n", "0.033333", "0.133333"},
    };
    for (const auto& row : rows) {
        quro_v4::MeshLayer layer;
        TextStream in(row.section);
        ASSERT_TRUE(layer.Open(*in));
        const std::string text = SavedLayer(layer);
        EXPECT_EQ(Values(text, "noise_amp"), std::vector<std::string>{row.amp}) << text;
        EXPECT_EQ(Values(text, "noise_scale"), std::vector<std::string>{row.scale}) << text;
        EXPECT_TRUE(Values(text, "noise_values").empty());
    }
}

TEST(LegacyMeshLayer, BlockLinesAndMesh)
{
    quro_v4::MeshLayer layer;
    // The mesh block stands between settings, so the layer must go on reading its own words after
    // "end_cMesh". The setting noisy_lines is left out and is expected back as false.
    TextStream in("name \"Face\"\nnoisy_shapes true\n" + Square() +
                  "animated_noise true\nextra_lines 3\nend_layer\n");
    ASSERT_TRUE(layer.Open(*in));
    EXPECT_EQ(layer.fMesh.GetNumPoints(), 4);
    EXPECT_EQ(layer.fMesh.GetNumShapes(), 1);
    EXPECT_EQ(layer.fParentBone, -1);
    const std::string text = SavedLayer(layer);
    EXPECT_NE(
        text.find("\tnoisy_shapes true\n\tnoisy_lines false\n\tanimated_noise true\n\tnoise_amp 0.033333\n"
                  "\tnoise_scale 0.133333\n\textra_lines 3\n\tmesh\n["),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("cMesh"), std::string::npos);
    // The mesh block comes last in a saved layer: its "]" is followed directly by the layer's
    // closing brace.
    EXPECT_EQ(text.substr(text.size() - 4), "]\n}\n");

    // Without a "cMesh" word the mesh block is empty; a second layer reading resets the mesh.
    quro_v4::MeshLayer empty;
    TextStream none("end_layer\n");
    ASSERT_TRUE(empty.Open(*none));
    EXPECT_NE(SavedLayer(empty).find("\tmesh\n["), std::string::npos);
    TextStream again("end_layer\n");
    // Uses the layer that already holds the square, so a count of 0 shows that the old points were
    // cleared.
    ASSERT_TRUE(layer.Open(*again));
    EXPECT_EQ(layer.fMesh.GetNumPoints(), 0);

    // The first three texts have a missing or unreadable value, the last a mesh block without its
    // end. The std::string wrappers give all list elements one type, which the loop needs to
    // deduce the list.
    for (const std::string& damaged :
         {std::string("noise_values 0.1"), std::string("noisy_lines"), std::string("extra_lines x"),
          "cMesh\nnum_points 1\n" + Point("0 0", {"0 0"})}) {
        quro_v4::MeshLayer bad;
        TextStream s(damaged);
        EXPECT_FALSE(bad.Open(*s)) << damaged;
    }
}

TEST(LegacyMeshLayer, DurationOverPointsCurvesAndShapes)
{
    // A point keyed to frame 14, a curvature to 22, a fill colour to 31.
    const std::string moving = "cMesh\nnum_points 2\n" + std::string("2 0 0 1 0 0 14 1 1 1 -1 -1  1 0 0\n") +
                               Point("1 1", {"0 1"}) +
                               "num_curves 1\n2 false 0 1 0 0 1 0 1 2 0 0 1 0 22 1 1\n" + "end_cMesh\n";
    quro_v4::MeshLayer layer;
    TextStream in(moving + "end_layer\n");
    ASSERT_TRUE(layer.Open(*in));
    // The layer lasts as long as its latest key: the curvature at frame 22 wins over the point at
    // frame 14.
    EXPECT_EQ(layer.AnimDuration(), 22);

    quro_v4::MeshLayer filled;
    const std::string square = Square("255 0 0 255");
    const std::string keyedFill = "2 0 0 1 255 0 0 255 31 1 0 0 255 255";
    std::string text = square;
    // Swaps the constant fill for a two-key one. The search finds the fill and not the line
    // colour, because that one reads 0 0 0 255.
    text.replace(text.find("1 0 0 1 255 0 0 255"), std::string("1 0 0 1 255 0 0 255").size(), keyedFill);
    TextStream in2(text + "end_layer\n");
    ASSERT_TRUE(filled.Open(*in2));
    EXPECT_EQ(filled.AnimDuration(), 31);
}

}  // namespace legacy_meshlayer_test

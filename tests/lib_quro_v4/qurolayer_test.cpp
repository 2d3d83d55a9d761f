// The legacy layer base: the shared keywords of an old section with their version rules, and the
// shared lines of the version-11 block with the 2D-to-3D and 0..255-to-0..1 conversions.
#include "lib_quro_v4/qurolayer.h"

#include "legacy_text_util.h"
#include "rv_base/rv_filestream.h"
#include "tests/common/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using legacytest::TextStream;
using legacytest::Written;

// Gives only the shared lines, without the braces and type line around a full block, so a plain
// base layer can be checked by itself.
std::string Generics(quro_v4::QuroLayer& layer)
{
    return Written([&](RV_MemStream* s) { layer.SaveGenerics(*s); });
}

// What follows "\t<keyword> " on its line; "?" when the line is missing.
std::string LineOf(const std::string& text, const std::string& keyword)
{
    // The tab and the trailing space keep "scale" from matching "scale_compensation" and "alpha"
    // from matching "motion_blur_alpha_start".
    const std::string head = "\t" + keyword + " ";
    size_t at = text.rfind("\n" + head);
    // The first line has no line end before it, so it is tested separately at position 0. For
    // later lines the match begins at the line end, and the added 1 steps over it.
    at = text.compare(0, head.size(), head) == 0 ? 0 : (at == std::string::npos ? at : at + 1);
    if (at == std::string::npos)
        return "?";
    const size_t start = at + head.size();
    return text.substr(start, text.find('\n', start) - start);
}

bool Open(quro_v4::QuroLayer& layer, const std::string& section, int version)
{
    // The version travels with the stream, not with the text, and the keyword rules below depend
    // on it.
    TextStream s(section, version);
    return layer.Open(*s);
}

TEST(LegacyLayer, ShadowExpansionByVersion)
{
    // Version 9 has five channels here: on/off, angle, offset, blur and colour. The expansion is
    // missing from the text, so it gets a zero key at each blur key, frames 0 and 12. Reading a
    // sixth channel would take the colour for the expansion.
    const std::string shadow9 =
        "layer_shadow 1 0 0 1 true  1 0 0 1 5.5  1 0 0 1 0.03  2 0 0 1 0.01 12 1 0.02  1 0 0 1 0 0 0 128\n"
        "end_layer";
    quro_v4::QuroLayer v9;
    ASSERT_TRUE(Open(v9, shadow9, 9));
    EXPECT_EQ(LineOf(Generics(v9), "layer_shadow_expansion"), "[ keys 2 0 1 -1 -1 0 12 1 -1 -1 0 ]");
    EXPECT_EQ(LineOf(Generics(v9), "layer_shadow_blur"), "[ keys 2 0 1 -1 -1 0.01 12 1 -1 -1 0.02 ]");

    // Version 10 holds the expansion after the blur.
    quro_v4::QuroLayer v10full;
    // The expansion's only key is at 4, and no default key is left at frame 0. The colour read
    // after it shows that the channels stayed in step; its parts are divided by 255, so 10 becomes
    // 0.039216.
    ASSERT_TRUE(Open(v10full,
                     "layer_shadow 1 0 0 1 true 1 0 0 1 5.5 1 0 0 1 0.03 1 0 0 1 0.01 1 0 4 1 0.5 "
                     "1 0 0 1 10 20 30 40",
                     10));
    const std::string text = Generics(v10full);
    EXPECT_EQ(LineOf(text, "layer_shadow_expansion"), "[ keys 1 4 1 -1 -1 0.5 ]");
    EXPECT_EQ(LineOf(text, "layer_shadow_color"), "[ keys 1 0 1 -1 -1 0.039216 0.078431 0.117647 0.156863 ]");
}

TEST(LegacyLayer, ShadingContractionByVersion)
{
    // The blur keys are at 3 and 7, neither at 0. The contraction keeps its key at frame 0 and
    // gains a zero at each of the two, which makes three keys.
    quro_v4::QuroLayer v9;
    ASSERT_TRUE(Open(
        v9, "layer_shading 1 0 0 1 false 1 0 0 1 1 1 0 0 1 0.1 2 0 3 1 0.2 7 1 0.3 1 0 0 1 0 0 0 255", 9));
    EXPECT_EQ(LineOf(Generics(v9), "layer_shading_contraction"),
              "[ keys 3 0 1 -1 -1 0 3 1 -1 -1 0 7 1 -1 -1 0 ]");
}

TEST(LegacyLayer, DepthOfVersionEightRunsTheOtherWay)
{
    // In version 8 the sign of the depth is turned, so 0.5 and -1 become z values of -0.5 and 1.
    // From version 9 on it is kept. With no translation in the section, x and y stay 0.
    quro_v4::QuroLayer v8;
    ASSERT_TRUE(Open(v8, "depth 2 0 0 1 0.5 6 1 -1", 8));
    EXPECT_EQ(LineOf(Generics(v8), "translation"), "[ keys 2 0 1 -1 -1 0 0 -0.5 6 1 -1 -1 0 0 1 ]");
    quro_v4::QuroLayer v9;
    ASSERT_TRUE(Open(v9, "depth 1 0 0 1 0.5", 9));
    EXPECT_EQ(LineOf(Generics(v9), "translation"), "[ keys 1 0 1 -1 -1 0 0 0.5 ]");
}

TEST(LegacyLayer, TranslationTakesTheDepthKeys)
{
    quro_v4::QuroLayer layer;
    // The written channel has a key at each frame where either input has one: 0, 10 and 20.
    ASSERT_TRUE(Open(layer, "translation 2 0 0 0 1 2 20 0 3 4\ndepth 2 0 0 0 0.5 10 0 -2", 10));
    // At 10 the new channel's own x and y (linear between the translation keys) with the depth's
    // key value and mode 1; at 20 the depth's last value.
    EXPECT_EQ(LineOf(Generics(layer), "translation"),
              "[ keys 3 0 0 -1 -1 1 2 0.5 10 1 -1 -1 2 3 -2 20 0 -1 -1 3 4 -2 ]");
}

TEST(LegacyLayer, ScalePerspectiveAndShearBecome3D)
{
    quro_v4::QuroLayer layer;
    // The new z scale is the mean of the two sizes without their signs: 2 and 4 give 3, and 1 and
    // -1 give 1, where a plain mean would give 0. The perspective pair is swapped over, its first
    // number going to rotation_y and its second to rotation_x. The shear gets a z of 0.
    ASSERT_TRUE(
        Open(layer, "scale 2 0 0 1 1 -1 9 3 2 4\nperspective 1 0 2 2 0.2 0.3\nshear 1 5 0 0 0.1 0.2", 10));
    const std::string text = Generics(layer);
    EXPECT_EQ(LineOf(text, "scale"), "[ keys 2 0 1 -1 -1 1 -1 1 9 3 -1 -1 2 4 3 ]");
    EXPECT_EQ(LineOf(text, "rotation_x"), "[ keys 2 0 1 -1 -1 0 2 2 -1 -1 0.3 ]");
    EXPECT_EQ(LineOf(text, "rotation_y"), "[ keys 2 0 1 -1 -1 0 2 2 -1 -1 0.2 ]");
    // The shear's cycle time goes with it and is baked when written.
    EXPECT_EQ(LineOf(text, "shear"), "[ keys 3 0 0 -1 1 0.1 0.2 0 5 1 -1 1 0.1 0.2 0 6 5 -1 1 0.1 0.2 0 ]");
}

TEST(LegacyLayer, AlphasMoveToTheUnitRange)
{
    quro_v4::QuroLayer layer;
    // Dividing by 255 turns 128 into 0.501961. The motion blur alphas are not in the section, yet
    // their defaults must come out in the same range.
    ASSERT_TRUE(Open(layer, "alpha 2 0 0 1 255 8 1 128", 10));
    const std::string text = Generics(layer);
    EXPECT_EQ(LineOf(text, "alpha"), "[ keys 2 0 1 -1 -1 1 8 1 -1 -1 0.501961 ]");
    EXPECT_EQ(LineOf(text, "motion_blur_alpha_start"), "[ keys 1 0 1 -1 -1 0.501961 ]");
    EXPECT_EQ(LineOf(text, "motion_blur_alpha_end"), "[ keys 1 0 1 -1 -1 0.301961 ]");
}

TEST(LegacyLayer, DefaultsAndMasking)
{
    // Nothing is opened here, so the values are those the constructor sets.
    quro_v4::QuroLayer plain;
    const std::string text = Generics(plain);
    const struct {
        const char* keyword;
        const char* expected;
    } rows[] = {
        {"name", "\"\""},
        {"origin", "0 0"},
        {"parent_bone", "-1"},
        {"visible", "true"},
        {"render_only", "false"},
        {"scale_compensation", "true"},
        {"rotate_to_follow", "false"},
        {"face_camera", "false"},
        {"masking", "0"},
        {"camera_immune", "false"},
        {"dof_immune", "false"},
        {"hsv_image", "\"\""},
        {"translation", "[ keys 1 0 1 -1 -1 0 0 0 ]"},
        {"scale", "[ keys 1 0 1 -1 -1 1 1 1 ]"},
        {"rotation_z", "[ keys 1 0 1 -1 -1 0 ]"},
        {"visibility", "[ keys 1 0 1 -1 -1 true ]"},
        {"layer_shadow_angle", "[ keys 1 0 1 -1 -1 5.497787 ]"},
        {"layer_shadow_offset", "[ keys 1 0 1 -1 -1 0.033333 ]"},
        {"layer_shadow_color", "[ keys 1 0 1 -1 -1 0 0 0 0.501961 ]"},
        {"layer_shading_blur", "[ keys 1 0 1 -1 -1 0.066667 ]"},
        {"motion_blur_frames", "[ keys 1 0 1 -1 -1 2 ]"},
        {"motion_blur_radius", "[ keys 1 0 1 -1 -1 0.016667 ]"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LineOf(text, row.keyword), row.expected) << row.keyword;
    // The search is for the bare word, so no keyword may even contain it: depth now lives in the z
    // of the translation.
    EXPECT_EQ(text.find("depth"), std::string::npos);

    quro_v4::QuroLayer unmaskable;
    // The old yes/no keyword becomes a number: false is written as masking 1, while the untouched
    // default above is 0.
    ASSERT_TRUE(Open(unmaskable, "maskable false", 10));
    EXPECT_EQ(LineOf(Generics(unmaskable), "masking"), "1");
    // A mode set directly on the field wins over the 1 that came from the keyword.
    unmaskable.fMaskingMode = 2;
    EXPECT_EQ(LineOf(Generics(unmaskable), "masking"), "2");
}

TEST(LegacyLayer, PlainKeywordsAndUnknownWords)
{
    quro_v4::QuroLayer layer;
    // "visible false" appears twice and must not count either time: once behind an unknown word
    // and once after end_layer, where reading stops. camera_immune shows that 1 is accepted for
    // true.
    ASSERT_TRUE(Open(layer,
                     "# a comment\nname \"Arm\"\norigin 0.5 -0.25\nparent_bone 3\nbogus visible false\n"
                     "render_only true\ncamera_immune 1\nend_layer\nvisible false",
                     10));
    EXPECT_STREQ(layer.fName, "Arm");
    EXPECT_TRUE(layer.fVisible);  // lost with the rest of the unknown word's line
    EXPECT_TRUE(layer.fRenderOnly);
    EXPECT_TRUE(layer.fImmuneToCamera);
    const std::string text = Generics(layer);
    EXPECT_EQ(LineOf(text, "origin"), "0.5 -0.25");
    EXPECT_EQ(LineOf(text, "parent_bone"), "3");

    // Among these, the translation has an x but no y, and motion_blur has only the first of its
    // channels.
    const char* failing[] = {"name Arm",
                             "visible maybe",
                             "translation 1 0 0 1 5",
                             "motion_blur 1 0 0 1 true",
                             "name \""
                             "unterminated",
                             "# comment without a line end"};
    for (const char* section : failing) {
        quro_v4::QuroLayer l;
        EXPECT_FALSE(Open(l, section, 10)) << section;
    }
    // An unknown word is normally skipped, but one of 300 characters fails the read.
    quro_v4::QuroLayer longWord;
    EXPECT_FALSE(Open(longWord, "visible true " + std::string(300, 'w') + " render_only true", 10));
    quro_v4::QuroLayer longName;
    EXPECT_FALSE(Open(longName, "name \"" + std::string(255, 'n') + "\"", 10));
}

TEST(LegacyLayer, HsvImageBesideTheDocument)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/old.quro";
    {
        // The inner block closes the file, so its text is on disk before it is opened for reading.
        std::ofstream out(path);
        out << "hsv_image \"shade.png\"\n";
    }
    RV_FileStream file;
    ASSERT_EQ(file.Open(path.c_str(), true), 0);
    // No document header is read here, so the version has to be set by hand.
    file.SetVersion(10);
    quro_v4::QuroLayer layer;
    ASSERT_TRUE(layer.Open(file));
    // The image is never created, so the path is built from the name alone, whether or not the
    // file exists.
    EXPECT_EQ(std::string(layer.fHsvImage), folder.Path() + "/shade.png");

    // A memory stream has no folder to offer, so even a bare name stays as written.
    const struct {
        const char* section;
        const char* expected;
    } kept[] = {{"hsv_image \"shade.png\"", "shade.png"},
                {"hsv_image \"\"", ""},
                {"hsv_image \"a/b.png\"", "a/b.png"}};
    for (const auto& row : kept) {
        quro_v4::QuroLayer l;
        ASSERT_TRUE(Open(l, row.section, 10));
        EXPECT_STREQ(l.fHsvImage, row.expected) << "memory stream: " << row.section;
    }
}

TEST(LegacyLayer, DurationOfTheCountedChannels)
{
    quro_v4::QuroLayer still;
    EXPECT_EQ(still.AnimDuration(), 0);
    quro_v4::QuroLayer flipped;
    // Flip keys are not counted, so the key at 30 leaves the duration at 0.
    ASSERT_TRUE(Open(flipped, "flip_h 2 0 0 1 false 30 1 true", 10));
    EXPECT_EQ(flipped.AnimDuration(), 0);
    quro_v4::QuroLayer moved;
    // The rotation ends at 24, but the fifth motion blur channel has a key at 40, and the larger
    // one wins. It counts although the blur itself is switched off by the first channel.
    ASSERT_TRUE(Open(moved,
                     "rotation 2 0 0 1 0 24 1 1\nmotion_blur 1 0 0 1 false 1 0 0 1 2 1 0 0 1 1 "
                     "1 0 0 1 128 2 0 0 1 77 40 1 0 1 0 0 1 0.01",
                     10));
    EXPECT_EQ(moved.AnimDuration(), 40);
}

}  // namespace

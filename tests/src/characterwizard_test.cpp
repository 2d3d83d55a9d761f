/*
 * Tests the wizard's parameters apart from any skeleton: presets, random values, validation,
 * saving and loading, slider positions and derived widths. The parameters are public fields with a
 * value and limits, and presets, Randomize, Load and ValidateParameters all rewrite those values
 * in place, so what a call leaves untouched matters as much as what it sets. Several tests
 * therefore start from the Woman preset or an unusual value to show which fields survive. Derived
 * fields are not refreshed by assignments and need ComputeDerivedFields after the last change.
 */
#include "src/characterwizard.h"

#include "lib_quro/qurodoc.h"
#include "rv_platform/rv_message.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace cw_params_test {

// Also requires full opacity, so a colour with the right channels but another alpha fails.
bool SameColour(rgb_color a, int r, int g, int b)
{
    return a.r == r && a.g == g && a.b == b && a.a == 255;
}

TEST(CharacterWizardParams, NewWizardHoldsTheMan)
{
    CharacterWizard w;
    EXPECT_EQ(w.CharacterType, CharacterWizard::CHAR_MAN);
    EXPECT_STREQ(w.Name.Buffer(), "Man");
    EXPECT_TRUE(w.ScaleCompensation);
    EXPECT_FALSE(w.RandomizeLineWidth);
    EXPECT_FLOAT_EQ(w.LegLength.value, 0.423f);
    EXPECT_FLOAT_EQ(w.ShoulderWidth.value, 0.292f);
    EXPECT_FLOAT_EQ(w.StepsPerSecond.value, 2.5f);
    EXPECT_EQ(w.PantsType, 2);
    EXPECT_EQ(w.ShirtType, 1);
    EXPECT_TRUE(SameColour(w.SkinColor, 243, 200, 168));
    EXPECT_TRUE(SameColour(w.ShirtColor, 178, 46, 46));
    EXPECT_EQ(w.HeadDoc, nullptr);
    EXPECT_EQ(w.fActionDoc, nullptr);
    // Limits come from the constructor, not the preset.
    EXPECT_FLOAT_EQ(w.NeckWidth.min, 0.0f);
    EXPECT_FLOAT_EQ(w.NeckWidth.max, 0.5f);
    EXPECT_FLOAT_EQ(w.FacialHorizontalCorrection.min, -0.25f);
}

// These two presets set no clothing types or clothing colours, so the result depends on the preset
// that was active before. Starting from the Woman makes that visible: her values must still be
// there afterwards. Hair differs, as the Creature replaces its colour and the Mannequin does not.
TEST(CharacterWizardParams, CreatureAndMannequinKeepTheClothingBefore)
{
    struct Case {
        const char* name;
        void (CharacterWizard::*preset)();
        bool keepsHair;
    };
    const Case cases[] = {{"Creature", &CharacterWizard::InitializeCreature, false},
                          {"Mannequin", &CharacterWizard::InitializeMannequin, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterWizard w;
        w.InitializeWoman();
        (w.*c.preset)();
        EXPECT_STREQ(w.Name.Buffer(), c.name);
        EXPECT_EQ(w.PantsType, 2);
        EXPECT_EQ(w.ShirtType, 2);
        EXPECT_TRUE(SameColour(w.PantsColor, 198, 230, 174));
        EXPECT_TRUE(SameColour(w.ShirtColor, 195, 180, 228));
        EXPECT_EQ(SameColour(w.HairColor, 214, 215, 129), c.keepsHair);
        // Above the limit of 0.5 and not clamped.
        EXPECT_FLOAT_EQ(w.NeckWidth.value, 1.0f);
    }
}

TEST(CharacterWizardParams, PresetsTable)
{
    struct Case {
        int type;
        const char* name;
        float scale, head, steps;
        int pants, shirt;
    };
    // The 2 and 2 in the Creature and Mannequin rows are left over from the Woman preset applied
    // first; the other rows bring their own clothing types.
    const Case cases[] = {
        {CharacterWizard::CHAR_MAN, "Man", 1.0f, 0.2f, 2.5f, 2, 1},
        {CharacterWizard::CHAR_WOMAN, "Woman", 0.95f, 0.2f, 3.0f, 2, 2},
        {CharacterWizard::CHAR_BOY, "Boy", 0.756f, 0.508f, 3.0f, 1, 1},
        {CharacterWizard::CHAR_GIRL, "Girl", 0.7f, 0.508f, 3.0f, 1, 2},
        {CharacterWizard::CHAR_CREATURE, "Creature", 1.0f, 0.1f, 3.5f, 2, 2},
        {CharacterWizard::CHAR_MANNEQUIN, "Mannequin", 1.0f, 0.2f, 3.0f, 2, 2},
        {CharacterWizard::CHAR_BIGHEAD, "Bighead", 0.733f, 1.0f, 3.0f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterWizard w;
        w.InitializeWoman();  // clothing types 2 and 2 before
        w.InitializePreset(c.type);
        EXPECT_EQ(w.CharacterType, c.type);
        EXPECT_STREQ(w.Name.Buffer(), c.name);
        EXPECT_FLOAT_EQ(w.Scale.value, c.scale);
        EXPECT_FLOAT_EQ(w.HeadHeight.value, c.head);
        EXPECT_FLOAT_EQ(w.StepsPerSecond.value, c.steps);
        EXPECT_EQ(w.PantsType, c.pants);
        EXPECT_EQ(w.ShirtType, c.shirt);
    }
}

TEST(CharacterWizardParams, RandomDrawsStayInTheMiddleBand)
{
    // 1798506347 once drew a value that rounded up to the band's top at its 7307th draw.
    for (const unsigned seed : {1798506347u, 1u, 20261229u}) {
        std::printf("seed %u\n", seed);
        CharacterWizard w;
        w.SeedRandom(seed);
        CharacterWizardParam p;
        // With a range of 0 to 1 the value equals its place in the range, so the asserted bounds
        // are the band itself: from 32.5 percent up to, but not including, 67.5 percent.
        p.min = 0.0f;
        p.max = 1.0f;
        for (int i = 0; i < 10000; i++) {
            w.InitRandomValue(p);
            ASSERT_GE(p.value, 0.325f) << "seed " << seed << ", draw " << i;
            ASSERT_LT(p.value, 0.675f) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST(CharacterWizardParams, RandomizeKeepsTheArmsWithinReach)
{
    const unsigned seed = 1798506348u;
    std::printf("seed %u\n", seed);
    // Relies on the CHAR_ constants running from 0 up to CHAR_BIGHEAD without gaps.
    for (int type = 0; type <= CharacterWizard::CHAR_BIGHEAD; type++) {
        for (int round = 0; round < 50; round++) {
            CharacterWizard w;
            // Rounds stay below 50 and types are 100 apart, so no two runs share a seed.
            w.SeedRandom(seed + static_cast<unsigned>(100 * type + round));
            w.InitializePreset(type);
            // Read after the preset and before Randomize, since the preset itself sets both
            // values.
            const float steps = w.StepsPerSecond.value;
            const float neck = w.NeckWidth.value;
            w.Randomize();
            const float t = w.HeadHeight.value + w.TorsoHeight.value + w.LegLength.value;
            // The longest arm allowed is three quarters of torso plus leg, as fractions of the
            // whole height. Heights of 0.2, 0.3 and 0.5 would give 0.75 * 0.8 = 0.6. When this
            // falls below the arm's minimum, the minimum wins.
            const float reach = 0.75f * (w.TorsoHeight.value / t + w.LegLength.value / t);
            if (reach < w.ArmLength.min)
                EXPECT_FLOAT_EQ(w.ArmLength.value, w.ArmLength.min);
            else
                EXPECT_LE(w.ArmLength.value, reach + 1e-6f);
            // The middle scale is not free: it is the mean of the top and bottom scales.
            EXPECT_FLOAT_EQ(w.MiddleHeadScale.value, (w.TopHeadScale.value + w.BottomHeadScale.value) / 2);
            EXPECT_TRUE(w.PantsType == 1 || w.PantsType == 2);
            // Not randomised.
            EXPECT_EQ(w.StepsPerSecond.value, steps);
            EXPECT_EQ(w.NeckWidth.value, neck);
        }
    }
}

// Validation pulls values that do not fit together back into line. The arm is only ever cut in
// these cases, from 0.1 to 0.15 * 0.125 = 0.01875 at the narrowest shoulders, and the belly only
// raised, from 0.1 to 0.15. The mannequin is exempt from both, so its values come back unchanged.
TEST(CharacterWizardParams, ValidateParameters)
{
    struct Case {
        const char* name;
        int type;
        float shoulder, arm, belly, hip, leg;
        float armAfter, bellyAfter;
    };
    // Arm width limit m (0.125 + 0.875 t) with m = 0.15: shoulder at its minimum gives 0.01875.
    const Case cases[] = {
        {"narrow shoulders", CharacterWizard::CHAR_MAN, 0.01f, 0.1f, 0.3f, 0.1f, 0.05f, 0.01875f, 0.3f},
        {"wide shoulders", CharacterWizard::CHAR_MAN, 0.75f, 0.1f, 0.3f, 0.1f, 0.05f, 0.1f, 0.3f},
        {"thin belly", CharacterWizard::CHAR_MAN, 0.75f, 0.1f, 0.1f, 0.1f, 0.05f, 0.1f, 0.15f},
        {"mannequin", CharacterWizard::CHAR_MANNEQUIN, 0.01f, 0.1f, 0.1f, 0.1f, 0.05f, 0.1f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterWizard w;
        // Only the type is assigned; calling the preset would bring in its other values as well.
        w.CharacterType = c.type;
        w.ShoulderWidth.value = c.shoulder;
        w.ArmWidth.value = c.arm;
        w.BellyWidth.value = c.belly;
        w.HipWidth.value = c.hip;
        w.LegWidth.value = c.leg;
        w.ValidateParameters();
        EXPECT_NEAR(w.ArmWidth.value, c.armAfter, 1e-6f);
        EXPECT_NEAR(w.BellyWidth.value, c.bellyAfter, 1e-6f);
    }
}

// A file that cannot be opened yields an empty string, so the text checks of the caller fail
// instead of the read.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CharacterWizardParams, SaveWritesTheKeysInOrder)
{
    CharacterWizard w;
    // Documents are saved by name. The other document pointers stay null in a new wizard and are
    // written as empty strings, which the last check confirms for FeetDoc.
    QuroDoc hands;
    hands.SetName("Cartoon Hands.vlmr");
    w.HandDoc = &hands;
    RV_Message m;
    w.Save(m);
    ASSERT_EQ(m.CountKeys(), CharacterWizard::kSaveKeyCount);
    TempFolder folder;
    const std::string path = folder.Path() + "/preset";
    m.Save(path.c_str());
    const std::string text = ReadFile(path);
    const char* order[] = {"CharacterType", "Scale",          "HeadHeight", "PantsType", "HandDoc",
                           "HeadDoc",       "StepsPerSecond", "SkinColor",  "LineWidth", "ScaleCompensation",
                           "Name"};
    size_t last = 0;
    for (const char* key : order) {
        SCOPED_TRACE(key);
        // Searching for the opening quote, the key, the closing quote and the tab keeps a short
        // key such as Name from matching inside a longer key or a value.
        const size_t at = text.find(std::string("\"") + key + "\"\t");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GE(at, last);
        last = at;
    }
    // One line per key, each ended by a newline, so a value containing a line break would upset
    // the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), CharacterWizard::kSaveKeyCount) << text;
    EXPECT_NE(text.find("\"Scale\"\t\"1.000000\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"SkinColor\"\t\"243 200 168 255\""), std::string::npos);
    EXPECT_NE(text.find("\"ScaleCompensation\"\t\"TRUE\""), std::string::npos);
    EXPECT_NE(text.find("\"HandDoc\"\t\"Cartoon Hands.vlmr\""), std::string::npos);
    EXPECT_NE(text.find("\"FeetDoc\"\t\"\""), std::string::npos);
}

TEST(CharacterWizardParams, LoadReadsBackAndKeepsMissingKeys)
{
    CharacterWizard source;
    source.InitializeWoman();
    source.LineWidth = 4.5f;
    source.RandomizeLineWidth = true;
    RV_Message m;
    source.Save(m);

    // Starts as the Man, so the Woman's values below can only have come from the message.
    CharacterWizard target;
    target.Load(m);
    EXPECT_EQ(target.CharacterType, CharacterWizard::CHAR_WOMAN);
    EXPECT_FLOAT_EQ(target.Scale.value, 0.95f);
    EXPECT_FLOAT_EQ(target.LineWidth, 4.5f);
    EXPECT_TRUE(target.RandomizeLineWidth);
    EXPECT_STREQ(target.Name.Buffer(), "Woman");
    EXPECT_TRUE(SameColour(target.HairColor, 214, 215, 129));

    // A message with a single key stands for a preset that lacks the rest. Keys that are absent
    // must leave their fields alone.
    RV_Message partial;
    partial.Set("HeadHeight", 0.7f);
    CharacterWizard kept;
    // A value that no preset in the table uses, so a reset to defaults during Load would show up.
    kept.Scale.value = 0.42f;
    kept.Load(partial);
    EXPECT_FLOAT_EQ(kept.Scale.value, 0.42f);
    EXPECT_FLOAT_EQ(kept.HeadHeight.value, 0.7f);
}

// Cleaning removes characters such as slashes, colons, quotes and wildcards but keeps spaces.
// Names that are exactly one or two dots become empty because file systems reserve them for
// folders, while three dots pass. SavePreset refuses with -1 when nothing is left.
TEST(CharacterWizardParams, PresetNamesAreCleaned)
{
    struct Case {
        const char* name;
        const char* clean;
    };
    const Case cases[] = {{"a/b:c", "abc"},
                          {"\"Hi\"?!*<>\\", "Hi"},
                          {"Tall Man", "Tall Man"},
                          {"/:?", ""},
                          {".", ""},
                          {"..", ""},
                          {"...", "..."},
                          {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(CharacterWizard::CleanPresetName(c.name).Buffer(), c.clean);
    }

    TempFolder folder;
    CharacterWizard w;
    ASSERT_EQ(w.SavePreset(folder.Path().c_str(), "a/b:c"), 0);
    const std::string text = ReadFile(folder.Path() + "/abc");
    // The cleaned name is stored too, as the first key of the file, which accounts for the one
    // extra key counted below.
    EXPECT_EQ(text.find("\"PresetName\"\t\"abc\""), 0u) << text;
    RV_Message back;
    back.Load((folder.Path() + "/abc").c_str());
    EXPECT_EQ(back.CountKeys(), CharacterWizard::kSaveKeyCount + 1);
    for (const char* refused : {"/:?", ".", ".."})
        EXPECT_EQ(w.SavePreset(folder.Path().c_str(), refused), -1) << refused;
    // Only the file abc may exist, which proves that the refused names wrote nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(CharacterWizardParams, SliderMapping)
{
    struct Case {
        float value;
        int position;
    };
    // A slider step is a thousandth, rounded to the nearest with halves going away from zero:
    // 0.0719 gives 71.9 and so 72, where cutting off would give 71, and -0.0005 gives -1 rather
    // than 0.
    const Case cases[] = {{0.5f, 500},    {0.0005f, 1}, {-0.0005f, -1},
                          {-0.25f, -250}, {0.0f, 0},    {0.0719f, 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CharacterWizard::SliderPosition(c.value), c.position);
    }
    EXPECT_FLOAT_EQ(CharacterWizard::SliderValue(250), 0.25f);
}

TEST(CharacterWizardParams, DerivedFields)
{
    CharacterWizard w;
    w.HeadHeight.value = 0.2f;
    w.TorsoHeight.value = 0.3f;
    w.LegLength.value = 0.5f;
    w.ArmWidth.value = 0.04f;
    w.ArmMuscles.value = 0.5f;
    w.LegWidth.value = 0.06f;
    w.LegMuscles.value = 1.5f;
    w.LineWidth = 3.0f;
    w.Scale.value = 0.5f;
    QuroDoc doc;
    doc.SetShape(320, 240);
    w.ComputeDerivedFields(&doc);
    EXPECT_FLOAT_EQ(w.fHeadFraction, 0.2f);
    EXPECT_FLOAT_EQ(w.fLegFraction, 0.5f);
    EXPECT_FLOAT_EQ(w.fDocLineWidth, 0.025f);
    // Muscles below 1 thin the joint, so the elbow is 0.75 * 0.04 * 0.5 = 0.015. The knee stays at
    // 0.75 * 0.06 = 0.045 although the leg's muscles are 1.5, so a value above 1 does not widen
    // it.
    EXPECT_FLOAT_EQ(w.fElbowWidth, 0.75f * 0.04f * 0.5f);
    // Wrist and ankle are half the limb's width, whatever the muscles.
    EXPECT_FLOAT_EQ(w.fWristWidth, 0.02f);
    EXPECT_FLOAT_EQ(w.fKneeWidth, 0.045f);
    EXPECT_FLOAT_EQ(w.fAnkleWidth, 0.03f);

    w.CharacterType = CharacterWizard::CHAR_CREATURE;
    // The type alone changes nothing until the fields are computed again. The creature's head then
    // shrinks by the factor 1 - 0.75 / 9 = 0.917, from 0.2 to about 0.183.
    w.ComputeDerivedFields(&doc);
    // HeadHeight 0.2 lies 1/9 of the way up its range 0.1 ... 1.
    EXPECT_NEAR(w.fHeadFraction, 0.2f * (1.0f - 0.75f / 9.0f), 1e-6f);
}

}  // namespace cw_params_test

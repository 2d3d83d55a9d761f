#include "lib_quro/qurolayer.h"

#include "lib_quro/notelayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace qurolayer_io_test {

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of('\t');
    return first == std::string::npos ? std::string() : line.substr(first);
}

std::string GenericsToMemory(QuroLayer& layer)
{
    RV_MemStream stream;
    stream.OpenWrite();
    layer.SaveGenerics(&stream);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

std::string GenericsToDisk(QuroLayer& layer)
{
    char pattern[] = "/tmp/velmora-generics-XXXXXX";
    const int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    close(fd);
    {
        RV_FileStream stream;
        EXPECT_EQ(stream.Open(pattern, false), 0);
        layer.SaveGenerics(&stream);
        stream.Close();
    }
    std::ifstream in(pattern, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(pattern);
    return text.str();
}

// Keyword lines (blocks included by their keyword line) of a generic block.
bool HasKeyword(const std::string& text, const std::string& keyword)
{
    for (const std::string& line : Lines(text)) {
        const std::string t = Trimmed(line);
        if (t == keyword || t.rfind(keyword + " ", 0) == 0)
            return true;
    }
    return false;
}

struct Loaded {
    bool ok;
    std::string error;
};

Loaded LoadSection(QuroLayer& layer, const std::string& text, int version)
{
    RV_MemStream stream;
    stream.OpenRead(text.data(), static_cast<int>(text.size()));
    stream.SetVersion(version);
    const bool ok = layer.Load(&stream);
    return Loaded{ok, stream.ErrorMessage()};
}

}  // namespace

// A disk file leaves out the selection flag and the unanimated effects at their neutral values;
// a memory stream (undo, render copies) keeps them, but never the unused noise pairs.
TEST(QuroLayerGenerics, DiskSaveLeavesOutWhatMemorySaveKeeps)
{
    QuroLayer layer;
    const std::string memory = GenericsToMemory(layer);
    const std::string disk = GenericsToDisk(layer);

    const std::vector<std::string> onlyInMemory = {"secondary_selection",
                                                   "visibility",
                                                   "blur",
                                                   "alpha",
                                                   "ambient_occlusion",
                                                   "### layer shadow",
                                                   "layer_shadow_on",
                                                   "### layer shading",
                                                   "layer_shading_on",
                                                   "### perspective shadow",
                                                   "perspective_shadow_on",
                                                   "### motion blur",
                                                   "motion_blur_on",
                                                   "### layer outline",
                                                   "layer_outline_on",
                                                   "layer_outline_color"};
    for (const std::string& keyword : onlyInMemory) {
        EXPECT_TRUE(HasKeyword(memory, keyword)) << keyword;
        EXPECT_FALSE(HasKeyword(disk, keyword)) << keyword;
    }
    for (const char* noise : {"layer_shadow_noise_amp", "layer_shadow_noise_scale", "layer_shading_noise_amp",
                              "layer_shading_noise_scale"}) {
        EXPECT_FALSE(HasKeyword(memory, noise)) << noise;
        EXPECT_FALSE(HasKeyword(disk, noise)) << noise;
    }
    // Removing the left-out blocks from the memory text gives the disk text exactly.
    std::vector<std::string> memoryLines = Lines(memory);
    std::vector<std::string> kept;
    bool inGroup = false;
    for (size_t i = 0; i < memoryLines.size(); i++) {
        const std::string t = Trimmed(memoryLines[i]);
        const bool groupStart = t == "### layer shadow" || t == "### layer shading" ||
                                t == "### perspective shadow" || t == "### motion blur" ||
                                t == "### layer outline";
        if (groupStart) {
            if (!inGroup)
                kept.pop_back();  // the empty line before the first group
            inGroup = true;
            continue;
        }
        if (inGroup && t == "### physics") {
            inGroup = false;
            kept.push_back("");
        }
        if (inGroup)
            continue;
        if (t.rfind("secondary_selection ", 0) == 0)
            continue;
        if (t == "visibility" || t == "blur" || t == "alpha" || t == "ambient_occlusion") {
            // The keyword line and its channel block "[" ... "]".
            while (Trimmed(memoryLines[++i]) != "]") {}
            continue;
        }
        kept.push_back(memoryLines[i]);
    }
    EXPECT_EQ(kept, Lines(disk));
    EXPECT_EQ(Lines(disk).front(), "### generic layer values");
}

TEST(QuroLayerGenerics, ShadowWithoutNoiseWritesNoNoisePair)
{
    QuroLayer layer;
    layer.fLayerShadow.SetValue(0, true);
    const std::string disk = GenericsToDisk(layer);
    EXPECT_TRUE(HasKeyword(disk, "layer_shadow_on"));
    EXPECT_TRUE(HasKeyword(disk, "layer_shadow_color"));
    EXPECT_FALSE(HasKeyword(disk, "layer_shadow_noise_amp"));
    EXPECT_FALSE(HasKeyword(disk, "layer_shading_on"));

    layer.fShadowNoiseAmp.SetValue(0, 0.2f);
    const std::string noisy = GenericsToDisk(layer);
    EXPECT_TRUE(HasKeyword(noisy, "layer_shadow_noise_amp"));
    EXPECT_TRUE(HasKeyword(noisy, "layer_shadow_noise_scale"));
}

TEST(QuroLayerGenerics, NeutralEffectValuesAreLeftOutOfDiskFiles)
{
    struct Case {
        const char* name;
        float alpha;
        float blur;
        bool alphaWritten;
        bool blurWritten;
    };
    const Case cases[] = {
        {"defaults", 1.0f, 0.0f, false, false},
        {"alpha within 1e-6 of 1", 0.9999995f, 0.0f, false, false},
        {"alpha below", 0.99999f, 0.0f, true, false},
        {"blur above 1e-6", 1.0f, 0.01f, false, true},
    };
    for (const Case& c : cases) {
        QuroLayer layer;
        layer.fAlpha.SetValue(0, c.alpha);
        layer.fBlur.SetValue(0, c.blur);
        const std::string disk = GenericsToDisk(layer);
        EXPECT_EQ(HasKeyword(disk, "alpha"), c.alphaWritten) << c.name;
        EXPECT_EQ(HasKeyword(disk, "blur"), c.blurWritten) << c.name;
    }
    QuroLayer animated;
    animated.fVisibility.SetValue(10, false);
    EXPECT_TRUE(HasKeyword(GenericsToDisk(animated), "visibility"));
}

TEST(QuroLayerGenerics, ReadingBackGivesTheSameValues)
{
    QuroLayer layer;
    layer.SetName("Walker");
    layer.SetQualityFlags(0x3FE);
    layer.SetOrigin(RV_Vector2(0.25f, -0.5f));
    layer.SetLayerParentBone(3);
    layer.SetMaskingMode(QuroLayer::MM_ADD_MASK);
    layer.SetBlendingMode(QuroLayer::BM_SCREEN);
    layer.SetImmuneToCamera(true);
    layer.SetSecondarySelection(true);
    layer.fTranslation.SetValue(0, RV_Vector3(0.1f, 0.2f, 0.3f));
    layer.fTranslation.SetValue(24, RV_Vector3(1.0f, 0.0f, -0.5f));
    layer.fRotationZ.SetValue(12, 1.5f);
    layer.fLayerOutline.SetValue(0, true);
    layer.PhysicsOptions()->fDensity = 2.5f;
    layer.PhysicsOptions()->fMotorSpeed.SetValue(5, 7.0f);
    layer.ActivatePose("wave", true);
    layer.ActivatePose("jump", true);
    layer.ActivatePose(nullptr, false);
    layer.SetPoseKey(0, 'w');

    const std::string text = GenericsToMemory(layer);
    QuroLayer copy;
    const Loaded loaded = LoadSection(copy, "{\n" + text + "}\n", 31);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(GenericsToMemory(copy), text);
    EXPECT_STREQ(copy.Name(), "Walker");
    EXPECT_EQ(copy.LayerParentBone(), 3);
    EXPECT_TRUE(copy.IsImmuneToCamera());
    EXPECT_TRUE(copy.SecondarySelection());
    EXPECT_EQ(copy.fTranslation.CountKeys(), 2);
    EXPECT_FLOAT_EQ(copy.fRotationZ.GetValue(12), 1.5f);
    ASSERT_EQ(copy.CountPoses(), 2);
    EXPECT_STREQ(copy.PoseName(1), "jump");
    EXPECT_EQ(copy.PoseKey(0), 'w');
    EXPECT_EQ(copy.PoseKey(1), 0);
}

TEST(QuroLayerGenerics, OlderVersionsFollowTheirRules)
{
    // Below 20 the actions carry no key: '1', '2', '3' by position.
    QuroLayer actions;
    Loaded loaded = LoadSection(actions, "{\naction \"a\"\naction \"b\"\naction \"c\"\n}\n", 19);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(actions.CountPoses(), 3);
    EXPECT_EQ(actions.PoseKey(0), '1');
    EXPECT_EQ(actions.PoseKey(1), '2');
    EXPECT_EQ(actions.PoseKey(2), '3');

    // Up to 24 the motor speed is one number.
    QuroLayer motor;
    loaded = LoadSection(motor, "{\nphysics_motor_speed 2.5\nphysics_force_field_vector 0.5 -1\n}\n", 24);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(motor.PhysicsOptions()->fMotorSpeed.CountKeys(), 1);
    EXPECT_FLOAT_EQ(motor.PhysicsOptions()->fMotorSpeed.GetValue(0), 2.5f);
    EXPECT_FLOAT_EQ(motor.PhysicsOptions()->fForceVector.GetValue(0).y, -1.0f);

    // Up to 15 shape effects and animated effects are forced on after every keyword.
    QuroLayer old;
    loaded = LoadSection(old, "{\nanimated_layer_effects false\nquality_flags 2\nvisible true\n}\n", 15);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_TRUE(old.HasAnimatedLayerEffects());
    EXPECT_EQ(old.QualityFlags(), 2 | QuroLayer::QUALITY_SHAPE_EFFECTS);
}

TEST(QuroLayerGenerics, FaultsLeaveOneMessage)
{
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string eleven = "{\n" + std::string(10, '\n');
    const Case cases[] = {
        {"unknown keyword on line 12", eleven + "foo 1\n}\n", "Unknown keyword: foo at line 12"},
        {"bad number", "{\nvisible true\nmasking x\n}\n",
         "Read error at line 3. In code file lib_quro/qurolayer, line 202."},
        {"end inside a value", "{\nname \"Walker\"\norigin 1",
         "Read error at line 3. In code file lib_quro/qurolayer, "
         "line 301."},
        {"timing offset beyond any film", "{\nvisible true\ntiming_offset 2147483647\n}\n",
         "Read error at line 3. In code file lib_quro/qurolayer, line 204."},
        {"timing offset far before", "{\ntiming_offset -16777217\n}\n",
         "Read error at line 2. In code file lib_quro/qurolayer, line 204."},
    };
    for (const Case& c : cases) {
        QuroLayer layer;
        const Loaded loaded = LoadSection(layer, c.text, 31);
        EXPECT_FALSE(loaded.ok) << c.name;
        EXPECT_EQ(loaded.error, c.message) << c.name;
    }
}

TEST(QuroLayerGenerics, TimingOffsetsUpToTheBoundRead)
{
    for (int offset : {QuroLayer::kMaxTimingOffset, -QuroLayer::kMaxTimingOffset, 0, 25}) {
        QuroLayer layer;
        const Loaded loaded = LoadSection(layer, "{\ntiming_offset " + std::to_string(offset) + "\n}\n", 31);
        ASSERT_TRUE(loaded.ok) << offset << ": " << loaded.error;
        EXPECT_EQ(layer.TimingOffset(), offset);
    }
}

// A section without "random_num" takes its number from where it starts in the text, so a file
// renders the same in every run: two layers read from one text agree (though each drew its own
// number when it was made), a section further on gets another number, a stored number is kept.
TEST(QuroLayerGenerics, RandomNumberWithoutItsKeywordComesFromTheText)
{
    auto number = [](QuroLayer& layer) {
        for (const std::string& line : Lines(GenericsToMemory(layer))) {
            const std::string t = Trimmed(line);
            if (t.rfind("random_num ", 0) == 0)
                return std::stol(t.substr(11));
        }
        ADD_FAILURE() << "no random_num line";
        return -1L;
    };
    // Read after `before` words of the text.
    auto read = [](QuroLayer& layer, const std::string& text, int before) {
        RV_MemStream stream;
        stream.OpenRead(text.data(), static_cast<int>(text.size()));
        stream.SetVersion(31);
        RV_String word;
        for (int i = 0; i < before; i++)
            EXPECT_TRUE(stream.Read(&word));
        EXPECT_TRUE(layer.Load(&stream)) << stream.ErrorMessage();
    };
    const std::string section = "{\n\tname \"Box\"\n}\n";
    QuroLayer first, second, further, stored;
    read(first, section, 0);
    read(second, section, 0);
    read(further, "layer_type 1\n" + section, 2);
    read(stored, "{\n\trandom_num 846930886\n}\n", 0);
    EXPECT_EQ(number(first), number(second));
    EXPECT_NE(number(further), number(first));
    EXPECT_GE(number(first), 0);
    EXPECT_EQ(number(stored), 846930886);
}

}  // namespace qurolayer_io_test

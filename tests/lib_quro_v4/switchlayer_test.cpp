// Legacy switch layers: the "QuroSwitch1" data file fills the switch values, the section's own keys
// keep one frame-0 key, and the block carries the children without the group's mask lines.
#include "lib_quro_v4/switchlayer.h"

#include "legacy_doc_text.h"
#include "rv_base/rv_filestream.h"

#include <gtest/gtest.h>
#include <string>

namespace legacy_switch_test {

using namespace legacytest;

struct Key {
    int frame;
    std::string name;
    bool operator==(const Key& o) const { return frame == o.frame && name == o.name; }
};

std::ostream& operator<<(std::ostream& out, const Key& k)
{
    return out << k.frame << " \"" << k.name << "\"";
}

std::vector<Key> Keys(const quro_v4::AnimString& values)
{
    std::vector<Key> keys;
    for (int k = 0; k < values.CountKeys(); k++) {
        int frame;
        RV_String name;
        values.Get(k, &frame, nullptr, &name);
        keys.push_back({frame, static_cast<const char*>(name)});
    }
    return keys;
}

// A switch section read from a file in the folder, so bare names resolve beside it.
bool OpenFromDisk(const TempFolder& folder, const std::string& section, quro_v4::SwitchLayer* layer)
{
    const std::string path = folder.Write("section.txt", section);
    RV_FileStream file;
    return file.Open(path.c_str(), true) == 0 && layer->Open(file);
}

TEST(LegacySwitchLayer, DataFileGivesTheKeys)
{
    TempFolder folder("legacy-switch");
    const struct {
        const char* name;
        std::string data;
        std::vector<Key> keys;
    } rows[] = {
        {"switch file",
         "QuroSwitch1\n1 Mouth A\n12  Open Wide \nx\n",
         {{0, ""}, {1, "Mouth A"}, {12, "Open Wide"}}},
        {"last line without end", "QuroSwitch1\n3 Rest", {{0, ""}, {3, "Rest"}}},
        {"frame without a name", "QuroSwitch1\n4\n5 \t \n6 E\n", {{0, ""}, {6, "E"}}},
        {"another first line", "QuroSwitch2\n1 Mouth A\n", {{0, ""}}},
        {"empty file", "", {{0, ""}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        folder.Write("mouth.txt", row.data);
        quro_v4::SwitchLayer layer;
        // Keys read before the file are replaced by it; a first key at frame 0 survives the clearing.
        ASSERT_TRUE(OpenFromDisk(
            folder, "switch_keys 2 0 0 1 \"Before\" 9 1 \"Gone\"\nswitch \"mouth.txt\"\nend_layer\n",
            &layer));
        EXPECT_STREQ(layer.fSwitchFile, folder.File("mouth.txt").c_str());
        std::vector<Key> expected = row.keys;
        expected[0].name = "Before";
        EXPECT_EQ(Keys(layer.fSwitchValues), expected);
    }

    // A file that cannot be opened leaves the values cleared.
    quro_v4::SwitchLayer missing;
    ASSERT_TRUE(
        OpenFromDisk(folder, "switch_keys 2 0 5 1 \"A\" 9 1 \"B\"\nswitch \"nowhere.txt\"\n", &missing));
    EXPECT_EQ(Keys(missing.fSwitchValues), (std::vector<Key>{}));
    // Keys after the file replace its entries; the name is matched as written.
    folder.Write("Mouth.txt", "QuroSwitch1\n2 Upper\n");
    folder.Write("mouth.txt", "QuroSwitch1\n2 lower\n");
    quro_v4::SwitchLayer after;
    ASSERT_TRUE(OpenFromDisk(folder, "switch \"Mouth.txt\"\n", &after));
    EXPECT_EQ(Keys(after.fSwitchValues), (std::vector<Key>{{0, ""}, {2, "Upper"}}));
    TextStream keys("switch_keys 1 0 4 1 \"Later\"\n");
    ASSERT_TRUE(after.Open(*keys));
    EXPECT_EQ(Keys(after.fSwitchValues), (std::vector<Key>{{4, "Later"}}));
    EXPECT_STREQ(after.fSwitchFile, "");
}

TEST(LegacySwitchLayer, TwoKeysAtFrameZeroLeaveOne)
{
    quro_v4::SwitchLayer layer;
    TextStream in("switch_keys 3 0 0 1 \"A\" 0 1 \"B\" 5 1 \"C\"\nend_layer\n");
    ASSERT_TRUE(layer.Open(*in));
    EXPECT_EQ(Keys(layer.fSwitchValues), (std::vector<Key>{{0, "B"}, {5, "C"}}));
    EXPECT_EQ(layer.AnimDuration(), 5);
}

TEST(LegacySwitchLayer, BlockLinesAndChildren)
{
    quro_v4::SwitchLayer layer;
    TextStream in(
        "name \"Mouth\"\nexpanded true\nmask true 2\nswitch_interpolation true\n"
        "switch_keys 2 0 0 1 \"A\" 10 1 \"B\"\n" +
        Section(1, "name \"A\"\nrotation 2 0 0 1 0 50 1 1\n") + Section(1, "name \"B\"\n") + "end_layer\n");
    ASSERT_TRUE(layer.Open(*in));
    ASSERT_EQ(layer.CountLayers(), 2);
    const std::string text = SavedLayer(layer);
    EXPECT_EQ(text.rfind("\t{\n\tname \"Mouth\"\n", 0), 0u) << text;
    EXPECT_NE(
        text.find("\texpanded true\n\tswitch_data \"\"\n\tswitch_interpolation true\n"
                  "\tswitch_keys [ keys 2 0 1 -1 -1 \"A\" 10 1 -1 -1 \"B\" ]\nlayer_type 1\n{\n\tname \"A\""),
        std::string::npos)
        << text;
    EXPECT_TRUE(Values(text, "group_mask").empty());
    EXPECT_TRUE(Values(text, "depth_sort").empty());
    EXPECT_EQ(Values(text, "masking"), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(text.substr(text.size() - 3), "\t}\n");
    // The children's keys do not count.
    EXPECT_EQ(layer.AnimDuration(), 10);

    for (const char* damaged : {"switch_keys 2 0", "switch", "expanded", "layer 1\ntranslation 5"}) {
        quro_v4::SwitchLayer bad;
        TextStream s(damaged);
        EXPECT_FALSE(bad.Open(*s)) << damaged;
    }
}

}  // namespace legacy_switch_test

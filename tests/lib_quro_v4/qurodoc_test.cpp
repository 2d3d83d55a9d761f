// The legacy document: its header keywords, the camera conversion, the selected layer, the
// soundtrack path, the limits and failures, and the exact version-11 header it writes.
#include "lib_quro_v4/qurodoc.h"

#include "legacy_doc_text.h"
#include "legacy_mesh_text.h"

#include <gtest/gtest.h>
#include <string>

namespace legacy_doc_test {

using namespace legacytest;

TEST(LegacyDocument, HeaderLinesOfAnEmptyDocument)
{
    // Nothing follows the header, so the lines below are the defaults. With no key after frame 0
    // the duration is 0, which gives the range "1 0".
    LegacyFile file(Header(10));
    ASSERT_FALSE(file.Corrupt());
    // The whole text is compared, so an added, lost or reordered line fails. The depth_of_field
    // values stand on a line of their own after the keyword.
    EXPECT_EQ(
        file.Converted(),
        "application/x-vnd.rv_qurodoc\nversion 11\ndimensions 320 240\nframe_range 1 0\nfps 24\n"
        "back_color 255 255 255 255\nnoise_grain 0\nallow_3d true\ndepth_sort false\ndistance_sort false\n"
        "depth_of_field \nfalse 2 1 0.05\nsoundtrack \"\"\n"
        "camera_track [ keys 1 0 1 -1 -1 0 0 1.7321 ]\ncamera_zoom [ keys 1 0 1 -1 -1 1 ]\n"
        "camera_roll [ keys 1 0 1 -1 -1 0 ]\ncamera_pan_tilt [ keys 1 0 1 -1 -1 0 0 ]\n");
}

TEST(LegacyDocument, HeaderKeywords)
{
    // Colour parts are clamped to 0..255, so 300 becomes 255 and -5 becomes 0. fps appears twice
    // and the later 15 wins over 12.5. The unknown word costs only its own line, as the fps after
    // it is still read.
    LegacyFile file(Header(9) +
                    "dimensions 640 480\nfps 12.5\nback_color 10 300 -5 128\nnoise_grain 3\n"
                    "allow_3d false\ndepth_sort true\ndistance_sort true\ndepth_of_field true 3 0.5 0.1\n"
                    "unknown_word 1 2\nfps 15\ncamera_scale 2 0 0 1 1 20 1 2\n"
                    "camera_rotation 1 0 0 1 0.5\ncamera_pitch_yaw 1 0 0 1 0.1 0.2\n");
    ASSERT_FALSE(file.Corrupt());
    // The old camera channels come out under new names: camera_scale as camera_zoom,
    // camera_rotation as camera_roll and camera_pitch_yaw as camera_pan_tilt. The range ends at 20
    // because that is the last camera_scale key.
    const std::string text = file.Converted();
    const struct {
        const char* line;
    } lines[] = {
        {"dimensions 640 480"},
        {"frame_range 1 20"},
        {"fps 15"},
        {"back_color 10 255 0 128"},
        {"noise_grain 3"},
        {"allow_3d false"},
        {"depth_sort true"},
        {"distance_sort true"},
        {"true 3 0.5 0.1"},
        {"camera_zoom [ keys 2 0 1 -1 -1 1 20 1 -1 -1 2 ]"},
        {"camera_roll [ keys 1 0 1 -1 -1 0.5 ]"},
        {"camera_pan_tilt [ keys 1 0 1 -1 -1 0.1 0.2 ]"},
    };
    // HasLine looks for a full line, which is why the depth_of_field row holds the values without
    // their keyword.
    for (const auto& row : lines)
        EXPECT_TRUE(HasLine(text, row.line)) << row.line << "\n" << text;
    EXPECT_EQ(text.find("unknown_word"), std::string::npos);
}

TEST(LegacyDocument, CameraConversion)
{
    // Camera translations change the sign of x and y but not of z: in version 10, 0.5 0 2 becomes
    // -0.5 0 2. Version 8 keys carry only x and y, so z is filled with the default 1.7321. A key
    // at frame 0 replaces the default key there; without one, the default stays in front, so a
    // single key at 6 is written as two. camera_position drops earlier keys, the one at frame 0
    // included.
    const struct {
        const char* name;
        std::string text;
        const char* track;
    } rows[] = {
        {"version 8, 2D keys", Header(8) + "camera_translation 2 0 0 1 1 2 24 0 3 -4\n",
         "camera_track [ keys 2 0 1 -1 -1 -1 -2 1.7321 24 0 -1 -1 -3 4 1.7321 ]"},
        {"version 8 without a key at 0 keeps the default one", Header(8) + "camera_translation 1 0 6 2 1 1\n",
         "camera_track [ keys 2 0 1 -1 -1 0 0 1.7321 6 2 -1 -1 -1 -1 1.7321 ]"},
        {"version 10, 3D key", Header(10) + "camera_translation 1 0 0 1 0.5 0 2\n",
         "camera_track [ keys 1 0 1 -1 -1 -0.5 0 2 ]"},
        {"no version line reads 3D", "application/x-vnd.rv_qurodoc\ncamera_translation 1 0 0 1 0.5 1 2\n",
         "camera_track [ keys 1 0 1 -1 -1 -0.5 -1 2 ]"},
        {"camera_position replaces, not negated",
         Header(8) + "camera_translation 1 0 0 1 1 2\ncamera_position 1 0 3 1 0.25 0.5 3\n",
         "camera_track [ keys 1 3 1 -1 -1 0.25 0.5 3 ]"},
    };
    for (const auto& row : rows) {
        LegacyFile file(row.text);
        ASSERT_FALSE(file.Corrupt()) << row.name;
        EXPECT_TRUE(HasLine(file.Converted(), row.track)) << row.name << "\n" << file.Converted();
    }
}

TEST(LegacyDocument, VersionEightTurnsOff3DAndDepthSort)
{
    // The switch-off happens when the version line is read, so order matters. In the first row
    // both settings come before "version 8" and are overwritten with false; in the second they
    // come after it and stand. Version 9 leaves the defaults alone: 3D allowed, depth sort off.
    const struct {
        std::string text;
        const char* allow3D;
        const char* depthSort;
    } rows[] = {
        {"application/x-vnd.rv_qurodoc\nallow_3d true\ndepth_sort true\nversion 8\n", "allow_3d false",
         "depth_sort false"},
        {Header(8) + "allow_3d true\ndepth_sort true\n", "allow_3d true", "depth_sort true"},
        {Header(9), "allow_3d true", "depth_sort false"},
    };
    for (const auto& row : rows) {
        LegacyFile file(row.text);
        ASSERT_FALSE(file.Corrupt());
        const std::string text = file.Converted();
        EXPECT_TRUE(HasLine(text, row.allow3D)) << row.text;
        EXPECT_TRUE(HasLine(text, row.depthSort)) << row.text;
    }
}

// The selected layer is picked once the layers are known and is made visible if it was hidden. An
// index past the end goes to the last layer, so 5 with three layers gives 2. With no index or a
// negative one, the search takes the last visible layer, or layer 0 when all are hidden.
TEST(LegacyDocument, SelectedLayer)
{
    const std::string hidden = Section(1, "visible false\n");
    const std::string shown = Section(1, "visible true\n");
    const struct {
        const char* name;
        std::string layers;
        int selected;
        std::vector<std::string> visible;
    } rows[] = {
        {"index beyond the layers",
         "selected_layer 5\n" + hidden + hidden + hidden,
         2,
         {"false", "false", "true"}},
        {"index within", "selected_layer 1\n" + hidden + hidden + hidden, 1, {"false", "true", "false"}},
        {"only the first visible", shown + hidden + hidden, 0, {"true", "false", "false"}},
        {"topmost visible", shown + shown + hidden, 1, {"true", "true", "false"}},
        {"all hidden", hidden + hidden + hidden, 0, {"true", "false", "false"}},
        {"negative index searches",
         "selected_layer -2\n" + hidden + shown + hidden,
         1,
         {"false", "true", "false"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LegacyFile file(Header(10) + row.layers);
        ASSERT_FALSE(file.Corrupt());
        ASSERT_EQ(file.Doc().CountLayers(), 3);
        // The selection is compared as a pointer, so it has to be the document's own layer object.
        EXPECT_EQ(file.Doc().SelLayer(), file.Doc().Layer(row.selected));
        // One value per layer, in file order: this shows that the selected layer was turned
        // visible and that no other layer changed.
        EXPECT_EQ(Values(file.Converted(), "visible"), row.visible);
    }
    // Without layers even a valid-looking index of 0 must give a null selection, and converting
    // the document must still work.
    LegacyFile none(Header(10) + "selected_layer 0\n");
    ASSERT_FALSE(none.Corrupt());
    EXPECT_EQ(none.Doc().SelLayer(), nullptr);
    EXPECT_EQ(none.Converted().find("layer_type"), std::string::npos);
}

TEST(LegacyDocument, SoundtrackPath)
{
    // Only a bare file name is joined to the document's folder. A name with a slash, absolute or
    // relative, stays as written, letter case included, and an empty one stays empty instead of
    // turning into the folder path.
    const struct {
        const char* written;
        bool besideFile;
        const char* kept;
    } rows[] = {
        {"voice.wav", true, "voice.wav"},
        {"/sounds/voice.wav", false, "/sounds/voice.wav"},
        {"sounds/Voice.WAV", false, "sounds/Voice.WAV"},
        {"", false, ""},
    };
    for (const auto& row : rows) {
        LegacyFile file(Header(10) + "soundtrack \"" + row.written + "\"\n");
        ASSERT_FALSE(file.Corrupt()) << row.written;
        // The folder differs on each run, so the expected path is built from the one this file
        // lives in.
        const std::string expected = row.besideFile ? file.Folder().File(row.kept) : row.kept;
        EXPECT_STREQ(file.Doc().Soundtrack(), expected.c_str());
        EXPECT_TRUE(HasLine(file.Converted(), "soundtrack \"" + expected + "\"")) << file.Converted();
    }
}

TEST(LegacyDocument, LimitsAndFailures)
{
    // The limits are tested on both sides: 127 layers pass and 128 fail, at the top level and
    // inside a group alike, and a quoted text may hold 254 characters but not 255. A comment needs
    // its line end, so "# last" at the very end fails. A failure inside one layer makes the whole
    // document corrupt.
    const struct {
        const char* name;
        std::string text;
        bool corrupt;
    } rows[] = {
        {"127 layers", Header(10) + Lines(127, Section(1)), false},
        {"128 layers", Header(10) + Lines(128, Section(1)), true},
        {"127 children", Header(10) + Section(3, Lines(127, Section(1))), false},
        {"128 children", Header(10) + Section(3, Lines(128, Section(1))), true},
        {"comment with a line end", Header(10) + "fps 12\n# last\n", false},
        {"last-line comment without a line end", Header(10) + "fps 12\n# last", true},
        {"version 11", Header(11), true},
        {"version 31", Header(31), true},
        {"version line cut", "application/x-vnd.rv_qurodoc\nversion", true},
        {"wrong header", "application/x-vnd.other\nversion 10\n", true},
        {"empty file", "", true},
        {"value missing", Header(10) + "dimensions 320", true},
        {"colour cut", Header(10) + "back_color 1 2 3", true},
        {"channel cut", Header(10) + "camera_scale 2 0 0 1 1", true},
        {"layer fails", Header(10) + Section(1, "alpha x\n"), true},
        {"layer type missing", Header(10) + "layer", true},
        {"quote too long", Header(10) + "soundtrack \"" + std::string(255, 'a') + "\"\n", true},
        {"quote at its limit", Header(10) + "soundtrack \"" + std::string(254, 'a') + "\"\n", false},
    };
    for (const auto& row : rows) {
        LegacyFile file(row.text);
        EXPECT_EQ(file.Corrupt(), row.corrupt) << row.name;
    }
    // A path that is empty or cannot be opened is reported through the same flag as damaged text,
    // so callers have one check to make.
    EXPECT_TRUE(quro_v4::QuroDoc("").IsCorrupt());
    EXPECT_TRUE(quro_v4::QuroDoc("/nonexistent/folder/old.vlmr").IsCorrupt());

    // The layers read before a failure stay until the document goes.
    LegacyFile partial(Header(10) + Section(1) + Section(1) + "fps");
    // The text stops after "fps" with no value, behind two complete layers.
    EXPECT_TRUE(partial.Corrupt());
    EXPECT_EQ(partial.Doc().CountLayers(), 2);
}

TEST(LegacyDocument, LayerTypesAndTheirBlocks)
{
    // Every type writes its code; a plain layer (type 7) is read but not written.
    LegacyFile file(Header(10) + Section(1) + Section(2) + Section(3) + Section(4) + Section(5) + Section(6) +
                    Section(7, "name \"Plain\"\n") + Section(3, Section(9) + Section(1)));
    ASSERT_FALSE(file.Corrupt());
    // The count takes in the plain layer but not the children of the last group.
    ASSERT_EQ(file.Doc().CountLayers(), 8);
    const std::string text = file.Converted();
    // Seven top-level layers write a code, and the nested type 1 makes the eighth. The plain layer
    // and the group's type 9 child add none, and neither may show up as code 0.
    EXPECT_EQ(Values(text, "layer_type"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "3", "1"}));
    EXPECT_EQ(text.find("Plain"), std::string::npos);
    EXPECT_EQ(text.find("layer_type 0"), std::string::npos);
}

TEST(LegacyDocument, DurationOverCameraAndLayers)
{
    // The duration is the largest last key found in the camera and the layers: 12 from the
    // rotation and 30 from the alpha give 30.
    LegacyFile file(Header(10) + "camera_rotation 2 0 0 1 0 12 1 1\n" +
                    Section(1, "alpha 2 0 0 1 255 30 1 0\n"));
    ASSERT_FALSE(file.Corrupt());
    EXPECT_EQ(file.Doc().AnimDuration(), 30);
    EXPECT_TRUE(HasLine(file.Converted(), "frame_range 1 30"));
    // The layer here has no later keys, so the camera alone sets the end of the range.
    LegacyFile camera(Header(10) + "camera_rotation 2 0 0 1 0 12 1 1\n" + Section(1));
    EXPECT_TRUE(HasLine(camera.Converted(), "frame_range 1 12"));
}

}  // namespace legacy_doc_test

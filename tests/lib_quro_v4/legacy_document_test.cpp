// End to end: version 8, 9 and 10 documents with every layer kind open through the current reader
// from disk, render with the program (pixels read by ImageMagick) and save as current documents
// whose save, load, save gives the same text.
#include "imagemagick_pixel.h"
#include "legacy_doc_text.h"
#include "legacy_mesh_text.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_filestream.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/src/velmora_run.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace legacy_end_to_end_test {

using namespace legacytest;

constexpr const char* kRed = "255 0 0 255";
// The frame is written with a transparent background.
constexpr const char* kNothing = "0 0 0 0";

// A small square (side 0.3) of the colour away from the centre, where the red square lies.
std::string Corner(const std::string& name, const std::string& xy, const std::string& color,
                   const std::string& extra = "")
{
    return Section(1, "name \"" + name + "\"\ntranslation 1 0 0 1 " + xy + "\nscale 1 0 0 1 0.3 0.3\n" +
                          extra + Square(color));
}

// 64 x 48 pixels, the height spanning 2 units: the red unit square in the last (topmost) layer covers
// columns 20 ... 43 and rows 12 ... 35; the other layers stay in the corners or show nothing.
std::string Document(int version, bool withImage)
{
    const std::string camera =
        version <= 8 ? "camera_translation 1 0 0 1 0 0\n" : "camera_translation 1 0 0 1 0 0 1.7321\n";
    std::string text = Header(version) + "dimensions 64 48\nfps 24\nback_color 255 255 255 255\n" + camera;
    text += Section(4, "name \"Rig\"\ncSkeleton\nnum_bones 2\n" + Bone("Root", -1, version) +
                           Bone("Tip", 0, version) + "end_cSkeleton\n" +
                           Corner("Arm", "-1 0.7", "0 0 255 255", "parent_bone 1\n"));
    text += Section(5, "name \"Mouth\"\nswitch \"mouth.txt\"\n" + Corner("A", "1 0.7", "0 128 0 255") +
                           Corner("B", "1 0.7", "0 255 0 255"));
    text +=
        Section(3, "name \"Masked\"\nmask true\nreversed_mask false\ninvisible_mask true\n" +
                       Corner("Mask", "-1 -0.7", "0 0 0 255") + Corner("Inside", "-1 -0.7", "255 255 0 255"));
    if (withImage)
        text +=
            Section(2, "name \"Still\"\nimage \"still.png\"\nshape 0.3 0.3\ntranslation 1 0 0 1 1 -0.7\n");
    text += Section(6,
                    "name \"Sparks\"\nnum_particles 30\npreview_particles 50\nseed 5\n"
                    "particle_activation 1 0 0 1 false\ntranslation 1 0 0 1 5 5\n" +
                        Corner("Spark", "0 0", "255 0 255 255"));
    text += Section(1, "name \"Red\"\n" + Square(kRed));
    return text;
}

std::vector<int> Types(const QuroDoc& doc)
{
    std::vector<int> types;
    for (int i = 0; i < doc.CountLayers(); i++)
        types.push_back(doc.Layer(i)->LayerType());
    return types;
}

// The current image layer takes its own section (its reader is built apart from the legacy one).
bool CurrentReaderTakesImageSections()
{
    ImageLayer layer;
    TextStream in("{\n\tname \"probe\"\nimage \"\"\nshape 1 1\n}\n", 11);
    return layer.Load(in.get());
}

bool WritePng(const std::string& path)
{
    RV_ImageIo::InitImageLoader();
    RV_BaseImage image;
    if (image.Initialize(8, 8, 32) != 0)
        return false;
    uint8_t* row = image.Bits();
    for (int y = 0; y < 8; y++, row += image.RowBytes()) {
        for (int x = 0; x < 8; x++) {
            const uint8_t argb[4] = {255, 0, 200, 200};
            std::copy(argb, argb + 4, row + 4 * x);
        }
    }
    return RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 0) == 0;
}

// Reads the document from disk through the current reader.
std::unique_ptr<QuroDoc> Open(const std::string& path, std::string* error)
{
    RV_FileStream stream;
    if (stream.Open(path.c_str(), true) != 0) {
        *error = "cannot open " + path;
        return nullptr;
    }
    auto doc = std::make_unique<QuroDoc>(&stream);
    *error = stream.ErrorMessage();
    return doc;
}

void CheckDocument(int version, bool withImage)
{
    SCOPED_TRACE("version " + std::to_string(version) + (withImage ? ", with an image layer" : ""));
    RegisterShapeStyles();
    velmoratest::Sandbox box;
    box.Write("mouth.txt", "QuroSwitch1\n1 A\n12 B\n");
    if (withImage) {
        ASSERT_TRUE(WritePng(box.File("still.png")));
    }
    const std::string name = "v" + std::to_string(version);
    const std::string path = box.Write(name + ".vlmr", Document(version, withImage));

    std::string error;
    std::unique_ptr<QuroDoc> doc = Open(path, &error);
    ASSERT_TRUE(doc);
    ASSERT_FALSE(doc->IsCorrupt()) << error;
    std::vector<int> types = {QuroLayer::LT_BONE, QuroLayer::LT_SWITCH, QuroLayer::LT_GROUP,
                              QuroLayer::LT_PARTICLE, QuroLayer::LT_VECTOR};
    if (withImage)
        types.insert(types.begin() + 3, QuroLayer::LT_IMAGE);
    ASSERT_EQ(Types(*doc), types);
    EXPECT_STREQ(doc->Layer(static_cast<int>(types.size()) - 1)->Name(), "Red");
    EXPECT_EQ(doc->Allow3D(), version > 8);

    auto* rig = static_cast<BoneLayer*>(doc->Layer(0));
    EXPECT_EQ(rig->Skeleton()->GetNumBones(), 2);
    ASSERT_EQ(rig->CountLayers(), 1);
    EXPECT_EQ(rig->Layer(0)->LayerParentBone(), 1);

    auto* mouth = static_cast<SwitchLayer*>(doc->Layer(1));
    EXPECT_EQ(mouth->CountLayers(), 2);
    EXPECT_EQ(std::string(mouth->SourceFile()), box.File("mouth.txt"));
    EXPECT_EQ(mouth->SwitchValues()->CountKeys(), 3);

    auto* masked = static_cast<GroupLayer*>(doc->Layer(2));
    EXPECT_EQ(masked->GetGroupMask(), 2);
    ASSERT_EQ(masked->CountLayers(), 2);
    EXPECT_EQ(masked->Layer(0)->MaskingMode(), 4);
    EXPECT_EQ(masked->Layer(1)->MaskingMode(), 0);

    if (withImage) {
        EXPECT_EQ(std::string(static_cast<ImageLayer*>(doc->Layer(3))->SourceImage()), box.File("still.png"));
    }
    auto* sparks = static_cast<ParticleLayer*>(doc->Layer(withImage ? 4 : 3));
    int count = 0;
    int preview = 0;
    sparks->GetNumParticles(&count, &preview);
    EXPECT_EQ(count, 30);
    EXPECT_EQ(preview, 30);
    EXPECT_EQ(sparks->RandomSeed(), 5);
    EXPECT_EQ(sparks->CountLayers(), 1);

    // Saved, it is a current document; save, load, save gives the same text.
    doc->SetPath(box.File("saved1.vlmr").c_str());
    ASSERT_EQ(doc->Save(static_cast<const char*>(nullptr)), 0);
    const std::string first = box.Read("saved1.vlmr");
    EXPECT_TRUE(HasLine(first, "version 32")) << first.substr(0, 200);
    std::unique_ptr<QuroDoc> again = Open(box.File("saved1.vlmr"), &error);
    ASSERT_TRUE(again);
    ASSERT_FALSE(again->IsCorrupt()) << error;
    again->SetPath(box.File("saved2.vlmr").c_str());
    ASSERT_EQ(again->Save(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(box.Read("saved2.vlmr"), first);

    // The program renders the old file itself.
    if (access(kConvert, X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed (tools/install-deps installs it)";
    const velmoratest::Result r = box.Run({"-r", name + ".vlmr", "-f", "png", "-start", "1", "-end", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = box.File(name + "00001.png");
    for (const auto& [x, y] : {std::pair<int, int>{32, 24}, {21, 13}, {42, 34}, {21, 34}})
        EXPECT_EQ(PixelByImageMagick(png, x, y), kRed) << x << "," << y;
    // Outside the squares nothing is drawn; the switch shows its child "A" from frame 1 on; the
    // group's black mask is invisible and shows the yellow child inside it.
    for (const auto& [x, y] : {std::pair<int, int>{32, 4}, {32, 44}})
        EXPECT_EQ(PixelByImageMagick(png, x, y), kNothing) << x << "," << y;
    EXPECT_EQ(PixelByImageMagick(png, 56, 7), "0 128 0 255");
    EXPECT_EQ(PixelByImageMagick(png, 8, 41), "255 255 0 255");
}

class LegacyEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(LegacyEndToEnd, OpensRendersAndSaves)
{
    CheckDocument(GetParam(), false);
}

TEST_P(LegacyEndToEnd, WithAnImageLayer)
{
    if (!CurrentReaderTakesImageSections())
        GTEST_SKIP() << "the current image layer does not read its own section yet";
    CheckDocument(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Versions, LegacyEndToEnd, ::testing::Values(8, 9, 10),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Version" + std::to_string(info.param);
                         });

// The current reader's hand-off: a damaged old file gives one message; nothing is written beside it.
TEST(LegacyHandOff, DamagedOldFilesGiveTheOlderFileMessage)
{
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"value cut", Header(9) + "fps"},
        {"128 layers", Header(10) + Lines(128, Section(1))},
    };
    for (const auto& row : rows) {
        TempFolder folder("legacy-damaged");
        const std::string path = folder.Write("old.vlmr", row.text);
        std::string error;
        std::unique_ptr<QuroDoc> doc = Open(path, &error);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->IsCorrupt()) << row.name;
        EXPECT_EQ(error, "This appears to be an older Velmora file, but it couldn't be opened.") << row.name;
        EXPECT_EQ(imageio_test::ListFiles(folder.Path(), ""), std::vector<std::string>{"old.vlmr"})
            << row.name;
    }
}

// An old file the current reader refuses for a reason of its own (here nested particle layers past
// the bound) says why after the one message; nothing is written beside it either.
TEST(LegacyHandOff, ARefusedOldFileGivesTheReason)
{
    for (int version : {8, 9, 10}) {
        const std::string inner =
            Section(6, "name \"Inner\"\nnum_particles 2048\n" + Corner("Spark", "0 0", "255 0 255 255"));
        const std::string text = Header(version) + "dimensions 64 48\nfps 24\n" +
                                 Section(6, "name \"Outer\"\nnum_particles 1024\n" + inner);
        TempFolder folder("legacy-refused");
        const std::string path = folder.Write("old.vlmr", text);
        std::string error;
        std::unique_ptr<QuroDoc> doc = Open(path, &error);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->IsCorrupt()) << version;
        EXPECT_EQ(error.rfind("This appears to be an older Velmora file, but it couldn't be opened. ", 0), 0u)
            << error;
        EXPECT_NE(error.find("The particle layer 'Inner' would draw more than 1048576 particles"),
                  std::string::npos)
            << error;
        // The converted text's lines are not the file's: no line is named.
        EXPECT_EQ(error.find("line"), std::string::npos) << error;
        EXPECT_EQ(imageio_test::ListFiles(folder.Path(), ""), std::vector<std::string>{"old.vlmr"});
    }
}

}  // namespace legacy_end_to_end_test

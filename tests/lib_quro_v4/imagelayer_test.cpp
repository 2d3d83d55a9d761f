// Legacy image layers: the picture's path is joined to the document's folder when it is a bare
// name read from disk, and the shape is written as read, or -1 -1.
#include "lib_quro_v4/imagelayer.h"

#include "legacy_doc_text.h"
#include "rv_base/rv_filestream.h"

#include <gtest/gtest.h>
#include <string>

namespace legacy_image_test {

using namespace legacytest;

TEST(LegacyImageLayer, BlockLines)
{
    quro_v4::ImageLayer image;
    TextStream in("name \"Still\"\nimage \"pics/a.png\"\nshape 1.5 0.75\nend_layer\n");
    ASSERT_TRUE(image.Open(*in));
    const std::string text = SavedLayer(image);
    EXPECT_EQ(text.rfind("{\n\tname \"Still\"\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nimage \"pics/a.png\"\nshape 1.5 0.75\n}\n"), std::string::npos) << text;

    // Without "shape", and with the end of the data instead of "end_layer".
    quro_v4::ImageLayer bare;
    TextStream in2("image \"b.png\"");
    ASSERT_TRUE(bare.Open(*in2));
    const std::string text2 = SavedLayer(bare);
    EXPECT_TRUE(HasLine(text2, "shape -1 -1")) << text2;
    EXPECT_TRUE(HasLine(text2, "image \"b.png\"")) << text2;

    for (const char* damaged : {"image", "image \"unterminated", "shape 1", "# comment without end"}) {
        quro_v4::ImageLayer layer;
        TextStream bad(damaged);
        EXPECT_FALSE(layer.Open(*bad)) << damaged;
    }
}

TEST(LegacyImageLayer, BareNamesLieBesideTheDocument)
{
    TempFolder folder("legacy-image");
    const struct {
        const char* written;
        std::string expected;
    } rows[] = {
        {"photo.png", folder.File("photo.png")},
        {"", folder.Path()},
        {"/elsewhere/photo.png", "/elsewhere/photo.png"},
        {"sub/photo.png", "sub/photo.png"},
    };
    for (const auto& row : rows) {
        const std::string path = folder.Write("section.txt", std::string("image \"") + row.written + "\"\n");
        RV_FileStream file;
        ASSERT_EQ(file.Open(path.c_str(), true), 0);
        quro_v4::ImageLayer image;
        ASSERT_TRUE(image.Open(file));
        EXPECT_STREQ(image.fSourceImage, row.expected.c_str()) << row.written;
    }
    // From memory a bare name stays bare.
    quro_v4::ImageLayer image;
    TextStream in("image \"photo.png\"\n");
    ASSERT_TRUE(image.Open(*in));
    EXPECT_STREQ(image.fSourceImage, "photo.png");
}

}  // namespace legacy_image_test

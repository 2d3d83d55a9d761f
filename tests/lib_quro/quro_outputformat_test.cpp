#include "lib_quro/quro_outputformat.h"

#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_movieio.h"

#include <gtest/gtest.h>

namespace {

class OutputFormatTest : public ::testing::Test {
protected:
    void SetUp() override { RV_ImageIo::InitImageLoader(); }
};

// Every "-f" word names one format whose index decodes back to it, with the word and extension a
// user sees; the movie row only where the movie library starts.
TEST_F(OutputFormatTest, WordsIndicesAndExtensionsAgree)
{
    ASSERT_EQ(RV_ImageIo::CountWriteFormats(), 4);
    const bool movies = RV_InitQuickTime() == 0;
    struct Row {
        const char* word;
        QuroOutputFormat::Kind kind;
        int index;  // with the movie library; without it SWF is 4
        int writer;
        const char* extension;
    };
    const Row rows[] = {
        {"jpeg", QuroOutputFormat::kImage, 0, 0, "jpg"},  {"bmp", QuroOutputFormat::kImage, 1, 1, "bmp"},
        {"tga", QuroOutputFormat::kImage, 2, 2, "tga"},   {"png", QuroOutputFormat::kImage, 3, 3, "png"},
        {"psd", QuroOutputFormat::kPsd, 4096, -1, "psd"}, {"qt", QuroOutputFormat::kMovie, 4, 0, "mov"},
        {"swf", QuroOutputFormat::kSwf, 5, -1, "swf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        if (row.kind == QuroOutputFormat::kMovie && !movies)
            continue;
        QuroOutputFormat format = QuroOutputFormat::Psd();
        ASSERT_TRUE(QuroOutputFormat::FromWord(row.word, &format));
        EXPECT_EQ(format.GetKind(), row.kind);
        const int index = row.kind == QuroOutputFormat::kSwf && !movies ? 4 : row.index;
        EXPECT_EQ(format.Index(), index);
        EXPECT_EQ(format.WriterIndex(), row.writer);
        EXPECT_STREQ(format.Word(), row.word);
        EXPECT_EQ(std::string(format.Extension()), row.extension);
        EXPECT_TRUE(QuroOutputFormat::FromIndex(index) == format);
    }
    QuroOutputFormat unchanged = QuroOutputFormat::Psd();
    for (const char* word : {"gif", "JPEG", "", "mov"})
        EXPECT_FALSE(QuroOutputFormat::FromWord(word, &unchanged)) << word;
    EXPECT_TRUE(unchanged.IsPsd());
    EXPECT_EQ(QuroOutputFormat::Default(),
              movies ? QuroOutputFormat::QuickTime() : QuroOutputFormat::Image(0));
}

// Indices past the movies are SWF whatever their size (an older caller used n + m + 100); PSD's
// 4096 stays PSD; a negative index is an image format without a writer.
TEST_F(OutputFormatTest, IndicesOutsideTheTableDecodeAsBefore)
{
    const int past = RV_ImageIo::CountWriteFormats() + RV_CountMovieFormats();
    for (int index : {past, past + 100, 4095, 4097})
        EXPECT_TRUE(QuroOutputFormat::FromIndex(index).IsSwf()) << index;
    EXPECT_TRUE(QuroOutputFormat::FromIndex(4096).IsPsd());
    const QuroOutputFormat none = QuroOutputFormat::FromIndex(-1);
    EXPECT_TRUE(none.IsImage());
    EXPECT_EQ(none.WriterIndex(), -1);
    EXPECT_STREQ(none.Word(), "jpeg");
    EXPECT_EQ(std::string(none.Extension()), "jpg");
}

}  // namespace

/*
 * Checks the note layer from three sides: its text and defaults, its saved section, and its
 * pixels. The two stream helpers pass a bare layer section through memory, so text can be compared
 * byte for byte and broken sections can be fed in by hand. The drawing tests share a fixture that
 * puts one note into a small document and swaps the application's global font for an embedded one.
 * They draw on surfaces cleared to zero alpha, so alpha left behind is the evidence of drawing.
 */
#include "lib_quro/notelayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_app.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

std::string Saved(NoteLayer& layer)
{
    RV_MemStream stream;
    stream.OpenWrite();
    layer.Save(&stream);
    // The length comes from the stream, so the copy does not depend on a terminating zero after
    // the data.
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

// Reads a bare section, which has no document header, so the version is set by hand before the
// layer reads. The error is overwritten on success too, so a message from an earlier call does not
// linger.
bool Load(NoteLayer& layer, const std::string& text, std::string* error)
{
    RV_MemStream stream;
    stream.OpenRead(text.data(), static_cast<int>(text.size()));
    stream.SetVersion(31);
    const bool ok = layer.Load(&stream);
    *error = stream.ErrorMessage();
    return ok;
}

}  // namespace

TEST(NoteLayer, NewNoteIsEditOnlyWithDefaultText)
{
    NoteLayer note;
    EXPECT_EQ(note.LayerType(), QuroLayer::LT_NOTE);
    EXPECT_STREQ(note.NoteText(), "Empty note.");
    EXPECT_TRUE(note.IsEditOnly());
    EXPECT_EQ(note.CountRenderPasses(), 1);
}

TEST(NoteLayer, QuotesAreRemovedFromTheText)
{
    NoteLayer note;
    note.SetNoteText("say \"hi\" twice");
    EXPECT_STREQ(note.NoteText(), "say hi twice");
}

TEST(NoteLayer, SectionWritesGenericsThenTheText)
{
    NoteLayer note;
    note.SetNoteText("Line one\nline two");
    const std::string text = Saved(note);
    ASSERT_EQ(text.rfind("{\n\t### generic layer values\n", 0), 0u) << text;
    // The line break inside the note is expected raw between the quotes, so one value spans two
    // lines of the section.
    const std::string tail = "\n\n\t### note layer values\n\tnote_text \"Line one\nline two\"\n}\n";
    // Without this guard a shorter text would make the unsigned subtraction below wrap round, and
    // substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    NoteLayer copy;
    std::string error;
    ASSERT_TRUE(Load(copy, text, &error)) << error;
    EXPECT_STREQ(copy.NoteText(), "Line one\nline two");
    // Saving the copy again compares the whole section, so the generic values must survive the
    // trip as well as the note.
    EXPECT_EQ(Saved(copy), text);
}

TEST(NoteLayer, ReadingRules)
{
    NoteLayer note;
    std::string error;
    // A section without note_text is valid and leaves the constructor's text in place.
    EXPECT_TRUE(Load(note, "{\n\tname \"Memo\"\n}\n", &error)) << error;
    EXPECT_STREQ(note.NoteText(), "Empty note.");
    EXPECT_STREQ(note.Name(), "Memo");

    NoteLayer bad;
    EXPECT_FALSE(Load(bad, "{\n\tnote_text 12\n}\n", &error));
    EXPECT_EQ(error, "Read error at line 2. In code file lib_quro/notelayer, line 41.");
    EXPECT_FALSE(Load(bad, "{\n\tnote_size 12\n}\n", &error));
    EXPECT_EQ(error, "Unknown keyword: note_size at line 2");
}

// ---------------------------------------------------------------------------------------------------
// Drawing and rendering
// ---------------------------------------------------------------------------------------------------

namespace {

// A 61 x 41 document with a note at its centre and the application's bold large font.
class NoteDrawing : public ::testing::Test {
protected:
    // The font global outlives the test, so its old value is kept for TearDown. The note goes to
    // the document, and the fixture does not delete it.
    void SetUp() override
    {
        RV_ImageOps::InitAlphaTables();
        fSavedFont = RV_App::gBoldLargeFont;
        fFont.reset(RV_Font::GetBitmapFontEmbedded(1));
        RV_App::gBoldLargeFont = fFont.get();
        doc.SetShape(61, 41);
        note = new NoteLayer();
        note->SetNoteText("Hi");
        doc.AddLayer(note);
    }
    // Runs before the members are destroyed, so the global no longer points at fFont when that
    // font is freed.
    void TearDown() override { RV_App::gBoldLargeFont = fSavedFont; }
    // A surface over `image` in the centred view.
    void Attach(XGraphics& g, RV_BaseImage& image, int width, int height)
    {
        image.Initialize(width, height, 32);
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        g.AttachToImage(image);
        g.SetViewMode(RV_viewMode::kCentred);
        // Offsets a taller surface so the note keeps its pixel scale: a height of 41 gives zoom 1,
        // and 49 (margin 4) gives 41/49, about 0.84.
        g.SetViewZoom(41.0f / static_cast<float>(height));
        g.BeginDraw();
    }
    static bool Untouched(const RV_BaseImage& image)
    {
        RV_Rect bounds;
        return !RV_ImageOps::HasNonZeroAlpha(image, &bounds);
    }

    QuroDoc doc;
    NoteLayer* note = nullptr;
    std::unique_ptr<RV_Font> fFont;
    RV_Font* fSavedFont = nullptr;
};

}  // namespace

TEST_F(NoteDrawing, OverlayDrawsOnlyTheActiveLayersAxis)
{
    XGraphics g;
    RV_BaseImage image;
    Attach(g, image, 61, 41);
    QuroLayerDrawMode overlay;
    overlay.fType = kDrawOverlay;
    note->DrawMe(&doc, &g, nullptr, &overlay, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Untouched(image));
    // Here the note itself is passed as the current layer, so the draw type alone must keep it
    // from drawing.
    for (int skin : {8, 9}) {
        QuroLayerDrawMode mode;
        mode.fType = static_cast<QuroDrawType>(skin);
        note->DrawMe(&doc, &g, nullptr, &mode, note, nullptr, nullptr);
        EXPECT_TRUE(Untouched(image)) << skin;
    }
    // The default mode on the same surface must leave pixels, which shows that the blank results
    // above did not come from a setup unable to draw.
    QuroLayerDrawMode plain;
    note->DrawMe(&doc, &g, nullptr, &plain, nullptr, nullptr, nullptr);
    EXPECT_FALSE(Untouched(image));
}

TEST_F(NoteDrawing, RenderBlendsTheBoxAtTheOriginIntoTheTarget)
{
    // The box starts at the origin's pixel, (30.5, 20.5) rounded; the same place on a surface with a
    // margin.
    for (int margin : {0, 4}) {
        SCOPED_TRACE(margin);
        XGraphics g;
        RV_BaseImage surface, target;
        Attach(g, surface, 61 + 2 * margin, 41 + 2 * margin);
        // The target stays 61 x 41 for both margins, so with margin 4 the render has to map a 69 x
        // 49 surface back onto it.
        target.Initialize(61, 41, 32);
        RV_ImageOps::Clear(target.Image(), rgb_color{0, 0, 0, 0});
        QuroRenderOptions options;
        options.fMargin = margin;
        note->RenderMe(&doc, &g, target, nullptr, 0, &options);
        EXPECT_EQ(target.PixelPtr(30, 20)[0], 0) << "left of and above the box";
        const uint8_t* corner = target.PixelPtr(31, 21);
        EXPECT_EQ(corner[0], 255) << "the outline";
        // One pixel diagonally in from the corner is already past the outline. Byte 0 is alpha and
        // byte 1 red.
        const uint8_t* inside = target.PixelPtr(32, 22);
        EXPECT_EQ(inside[0], 128) << "half-transparent background";
        // The colour is stored multiplied by its alpha, so the expected red is the table's entry
        // for 128, not the tooltip red itself.
        EXPECT_EQ(inside[1], RV_ImageOps::gAlphaMask[128][RV_ColorOps::ToolTipBackground.r]);
    }
}

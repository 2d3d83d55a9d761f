#include "lib_quro/notelayer.h"

#include <gtest/gtest.h>

#include <string>

#include "rv_base/rv_memstream.h"

namespace {

std::string Saved(NoteLayer& layer)
{
    RV_MemStream stream;
    stream.OpenWrite();
    layer.Save(&stream);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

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
    const std::string tail = "\n\n\t### note layer values\n\tnote_text \"Line one\nline two\"\n}\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    NoteLayer copy;
    std::string error;
    ASSERT_TRUE(Load(copy, text, &error)) << error;
    EXPECT_STREQ(copy.NoteText(), "Line one\nline two");
    EXPECT_EQ(Saved(copy), text);
}

TEST(NoteLayer, ReadingRules)
{
    NoteLayer note;
    std::string error;
    EXPECT_TRUE(Load(note, "{\n\tname \"Memo\"\n}\n", &error)) << error;
    EXPECT_STREQ(note.NoteText(), "Empty note.");
    EXPECT_STREQ(note.Name(), "Memo");

    NoteLayer bad;
    EXPECT_FALSE(Load(bad, "{\n\tnote_text 12\n}\n", &error));
    EXPECT_EQ(error, "Read error at line 2. In code file lib_quro/notelayer, line 41.");
    EXPECT_FALSE(Load(bad, "{\n\tnote_size 12\n}\n", &error));
    EXPECT_EQ(error, "Unknown keyword: note_size at line 2");
}

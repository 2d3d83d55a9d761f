/*
 * Checks RV_FileStream against real files, and the reading rules it shares with the memory stream.
 * The write tests compare buffered output with a plain in-memory copy and make sure that
 * positions, marks and the raw FILE handle take buffered bytes into account. The RV_StreamsTest
 * cases run each input through both stream kinds, so a parsing change in one must be matched in
 * the other. Failure messages and traces name the kind or the random seed, so a failing run can be
 * traced to its input.
 */
#include "rv_base/rv_filestream.h"

#include "stream_fixture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

TEST(RV_FileStreamTest, OpeningResults)
{
    RV_FileStream s;
    // A missing path and a file that cannot be opened have separate codes, -3 and -6, and 0 means
    // success. After these failures the stream is not open and its pathname is an empty string,
    // not null.
    EXPECT_EQ(s.Open(nullptr, true), -3);
    EXPECT_EQ(s.Open("/nonexistent/velmora/file.txt", true), -6);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_STREQ(s.Pathname(), "");
    TempFolder folder;
    EXPECT_EQ(s.Open(folder.File("new.txt").c_str(), false), 0);
    EXPECT_TRUE(s.IsDiskFile());
    EXPECT_EQ(std::string(s.Pathname()), folder.File("new.txt"));
    s.Write("abc");
    // The size has to include the three bytes just written, even if they have not reached the disk
    // yet.
    EXPECT_EQ(s.FileSize(), 3);
    s.Rewind();  // "w+" can be read back through the same handle
    RV_String w;
    ASSERT_TRUE(s.Read(&w));
    EXPECT_STREQ(w, "abc");
}

// The write buffer hands the file every byte in order, across buffer boundaries and across the
// positions asked for in between; a mark, a patch at it and the raw file see what was written.
TEST(RV_FileStreamTest, BufferedWritesMatchPlainWrites)
{
    TempFolder folder;
    const std::string path = folder.File("written.txt");
    // A fixed seed makes each run write the same tokens, and it is printed on failure.
    const uint32_t seed = 1208;
    RV_FileStream file;
    ASSERT_EQ(file.Open(path.c_str(), false), 0);
    PlainStream plain;
    // Positions asked early on, then enough tokens unasked to fill the 64 KiB buffer many times.
    WriteRandomTokens(seed, 60000, &file, &plain, [&](int step) {
        // The position has to count bytes still waiting in the buffer. A failed ASSERT inside the
        // lambda ends only that call, so the token writing goes on after it.
        if (step < 2000) {
            ASSERT_EQ(file.FilePos(), static_cast<int>(plain.text.size()))
                << "seed " << seed << ", step " << step;
        }
    });
    // Guards the test itself: with less than 8 * 65536 = 524288 bytes the buffer would not have
    // been filled often enough to try its boundaries.
    ASSERT_GT(plain.text.size(), 8u * 65536u);
    file.Newline();
    // Marks the start of the tail. The patch overwrites the three characters 000 with 042 and
    // leaves the rest, so the stream must then move to the end before it writes again, or the last
    // text would land on top of the tail.
    file.Mark();
    file.WriteString("000 tail");
    file.GoToMark();
    file.WriteString("042");
    file.SetFilePos(file.FileSize());
    file.WriteString(" end");
    FILE* raw = file.RawFile();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(fflush(raw), 0);
    // The file is read back by its path, so it is closed first to get everything onto the disk.
    file.Close();
    EXPECT_EQ(TempFolder::Read(path), plain.text + "\n042 tail end") << "seed " << seed;
}

// A write the disk refuses still shows in the file's error state once the raw file is asked for,
// whether the bytes waited in the buffer or filled it.
TEST(RV_FileStreamTest, RefusedWritesReachTheFilesErrorState)
{
    // /dev/full is a Linux device that opens normally and refuses every write as if the disk were
    // full.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this machine";
    // Ten bytes stay in the 64 KiB buffer until the raw file is asked for, while 200000 overflow
    // it during the write itself.
    for (const size_t size : {size_t{10}, size_t{200000}}) {
        RV_FileStream file;
        ASSERT_EQ(file.Open("/dev/full", false), 0);
        file.WriteString(std::string(size, 'x').c_str());
        FILE* raw = file.RawFile();
        ASSERT_NE(raw, nullptr);
        // The error may show in either place: the C library can hold the bytes itself and fail
        // only in this flush, or an earlier failed write has already set the error flag.
        EXPECT_TRUE(fflush(raw) != 0 || ferror(raw)) << size << " bytes";
    }
}

TEST(RV_FileStreamTest, AtEOFOnlyAfterReadingIntoTheEnd)
{
    // The newline after the word ends it before the end of the file is met, so AtEOF turns true
    // only with the next, failing read. The memory text below has no newline, so reading its word
    // already reaches the end.
    ReadStream w(StreamKind::File, "word\n");
    RV_String word;
    ASSERT_TRUE(w->Read(&word));
    EXPECT_FALSE(w->AtEOF());
    EXPECT_FALSE(w->Read(&word));
    EXPECT_TRUE(w->AtEOF());

    ReadStream m(StreamKind::Memory, "word");
    ASSERT_TRUE(m->Read(&word));
    EXPECT_TRUE(m->AtEOF());
}

TEST(RV_FileStreamTest, SetFilePosAtEndStaysAtEnd)
{
    ReadStream r(StreamKind::File, "abcd");
    // The position just past the last byte is valid, and reading from there fails instead of
    // returning a stray character.
    r->SetFilePos(r->FileSize());
    EXPECT_EQ(r->FilePos(), 4);
    char c;
    EXPECT_FALSE(r->ReadChar(&c));
}

TEST(RV_FileStreamTest, FloatsTakeExponents)
{
    ReadStream r(StreamKind::File, "1e-3 -2.5");
    float f = 0;
    ASSERT_TRUE(r->ReadFloat(&f));
    EXPECT_FLOAT_EQ(f, 0.001f);
    ASSERT_TRUE(r->ReadFloat(&f));
    // -2.5 has an exact binary form and can be compared exactly, unlike 0.001 above.
    EXPECT_EQ(f, -2.5f);
    EXPECT_FALSE(r->ReadFloat(&f));
}

// Behaviour shared by both streams.
TEST(RV_StreamsTest, BooleanWords)
{
    struct Case {
        const char* word;
        bool ok;
        bool value;
    };
    // Only the start of the word decides: truer and 10 count as true because they begin with true
    // and 1, whereas yes is refused.
    const Case cases[] = {
        {"true", true, true},  {"1", true, true},     {"false", true, false}, {"0", true, false},
        {"truer", true, true}, {"yes", false, false}, {"10", true, true},
    };
    for (const Case& c : cases) {
        for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
            ReadStream r(kind, c.word);
            // Starts with the opposite of the expected value, so a successful read that stored
            // nothing would be caught.
            bool b = !c.value;
            bool ok = r->ReadBool(&b);
            EXPECT_EQ(ok, c.ok) << c.word << " " << KindName(kind);
            if (ok) {
                EXPECT_EQ(b, c.value) << c.word << " " << KindName(kind);
            }
        }
    }
}

TEST(RV_StreamsTest, QuotedStringsAndLines)
{
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        SCOPED_TRACE(KindName(kind));
        {
            // Blanks before the opening quote are skipped, a line break inside the quotes is kept,
            // and the next read goes on after the closing quote.
            ReadStream r(kind, "  \"two\nlines\" after");
            char buf[64];
            ASSERT_TRUE(r->ReadQuoteString(sizeof buf, buf));
            EXPECT_STREQ(buf, "two\nlines");
            RV_String w;
            ASSERT_TRUE(r->Read(&w));
            EXPECT_STREQ(w, "after");
        }
        // An unclosed quote, text in front of the quote, no quote at all and a single quote mark
        // all fail. The second call starts wherever the first one left the stream and must fail
        // from there too.
        for (const char* bad : {"\"open", "x \"", "word", "\""}) {
            ReadStream r(kind, bad);
            char buf[64];
            EXPECT_FALSE(r->ReadQuoteString(sizeof buf, buf)) << bad;
            RV_String s;
            EXPECT_FALSE(r->ReadQuoteString(&s)) << bad;
        }
        {
            ReadStream r(kind, "\"abcdef\"");
            // Six bytes hold five characters and the terminator, so the six letters do not fit.
            // The call reports failure but leaves the shortened, terminated text in the buffer.
            char small[6];
            EXPECT_FALSE(r->ReadQuoteString(sizeof small, small));
            EXPECT_STREQ(small, "abcde");
        }
        {
            // A carriage return and a newline each end a line, so the pair between one and two
            // yields an extra empty line. The last line needs no line end, and only the call after
            // it fails.
            ReadStream r(kind, "one\r\ntwo\nlast");
            char line[16];
            ASSERT_TRUE(r->ReadLine(sizeof line, line));
            EXPECT_STREQ(line, "one");
            ASSERT_TRUE(r->ReadLine(sizeof line, line));
            EXPECT_STREQ(line, "");
            ASSERT_TRUE(r->ReadLine(sizeof line, line));
            EXPECT_STREQ(line, "two");
            ASSERT_TRUE(r->ReadLine(sizeof line, line));
            EXPECT_STREQ(line, "last");
            EXPECT_FALSE(r->ReadLine(sizeof line, line));
        }
        {
            ReadStream r(kind, "abcdef\n");
            char line[6];  // fits at most 4 bytes
            // An overlong line gives false, yet the buffer holds its beginning, properly
            // terminated.
            EXPECT_FALSE(r->ReadLine(sizeof line, line));
            EXPECT_STREQ(line, "abcde");
        }
        {
            ReadStream r(kind, "skip this\nkeep");
            EXPECT_TRUE(r->SkipLine());
            RV_String w;
            ASSERT_TRUE(r->Read(&w));
            EXPECT_STREQ(w, "keep");
            // Nothing is left after the last word, so there is no line to skip.
            EXPECT_FALSE(r->SkipLine());
        }
    }
}

TEST(RV_StreamsTest, WordIsCutToBuffer)
{
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        ReadStream r(kind, "abcdefgh next");
        // Room for three characters and the terminator. Unlike a quoted string, a word that is too
        // long still counts as read, and its rest is dropped: the second read gives nex, not def.
        char buf[4];
        ASSERT_TRUE(r->ReadString(sizeof buf, buf));
        EXPECT_STREQ(buf, "abc") << KindName(kind);
        ASSERT_TRUE(r->ReadString(sizeof buf, buf));
        EXPECT_STREQ(buf, "nex") << KindName(kind);
    }
}

}  // namespace

/*
 * Exercises the BFile stream layer on real files in temporary folders: opening modes, tokens,
 * numbers, raw and logical lines, positions and formatted output. Fixtures are written either
 * through BFile itself, by TempFolder or by the system gzip tool, then read back through OpenFile
 * and compared with literal text. Because readers consume the file as they go, the calls inside a
 * test depend on their order: each expectation describes what the previous read left behind. Two
 * settings, the output compression switch and the special function hook, outlive a single stream,
 * so the tests that change them also set them back.
 */
#include "Base/BFile.h"

#include "Base/BEvalSpecialFunctions.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

typedef std::unique_ptr<BFile> FilePtr;

// The returned pointer owns the stream, so leaving scope or reset() destroys it. It is empty when
// the file cannot be opened, which callers test before use.
FilePtr Open(const std::string& path, BFile::BFileOpenFlags flags = BFile::kBFileRead, bool compress = false)
{
    return FilePtr(BFile::OpenFile(path.c_str(), flags, compress));
}

// Writes `text` through BFile (plain or compressed) and returns the path.
std::string WriteThrough(const TempFolder& tmp, const std::string& name, const std::string& text,
                         bool compress)
{
    std::string path = tmp / name;
    FilePtr f = Open(path, BFile::kBFileWrite | BFile::kBFileCreate, compress);
    EXPECT_TRUE(f);
    // EXPECT_TRUE records a failure but carries on, and the ASSERT macros cannot be used in a
    // function that returns a value, so a null stream has to be skipped by hand.
    if (f) {
        // The text goes in as an argument, not as the format, so a percent sign in it is written
        // literally.
        EXPECT_TRUE(f->printf("%s", text.c_str()));
        // Closing here, instead of leaving it to the destructor, lets the result be checked and
        // finishes the file before the caller reads the path.
        EXPECT_TRUE(f->Close());
    }
    return path;
}

// Reads a file the way the scene parser and the OBJ reader do, one transcript line per token.
std::string Transcript(BFile& f)
{
    std::string out;
    char word[64];
    long l = 0;
    double d = 0;
    char line[256];
    // The results of the token calls are not checked here; a failed read shows up as a wrong line
    // in the transcript instead.
    f.getword(word, sizeof word);
    out += std::string("word:") + word + "\n";
    f.getword(word, sizeof word);
    out += std::string("word:") + word + "\n";
    f.getlong(&l);
    out += "long:" + std::to_string(l) + "\n";
    f.getdouble(&d);
    out += "double:" + std::to_string(d) + "\n";
    int n = f.readUntilEOL(line, sizeof line, true);
    out += "value:" + std::string(line) + ":" + std::to_string(n) + "\n";
    // bfgets keeps the line end in the buffer, so no newline is added as it is for the tokens
    // above.
    while (f.bfgets(line, sizeof line))
        out += "line:" + std::string(line);
    out += "end\n";
    return out;
}

// Mixes CRLF, lone CR and LF line ends, a backslash continuation, quoted text with blanks around
// it and a last line that has no line end.
const char kSample[] =
    "keyword \"two words\" -42 1.5e-3   \"quoted value\"  \r\n"
    "v 1 2 3\r"
    "f 1 2 \\\n"
    "3 4\n"
    "last line\n"
    "unterminated";

// The backslash and the line end after it each turn into a space, so "f 1 2 " and "3 4" join with
// three spaces between 2 and 3. The text "unterminated" is absent because bfgets returns false for
// it by default.
const char kExpected[] =
    "word:keyword\n"
    "word:two words\n"
    "long:-42\n"
    "double:0.001500\n"
    "value:quoted value:12\n"
    "line:v 1 2 3\n"
    "line:f 1 2   3 4\n"
    "line:last line\n"
    "end\n";

TEST(BFile, PlainAndCompressedFilesReadAlike)
{
    TempFolder tmp;
    std::string plain = WriteThrough(tmp, "plain.txt", kSample, false);
    std::string packed = WriteThrough(tmp, "packed.txt.gz", kSample, true);
    EXPECT_EQ(TempFolder::Read(plain), kSample);
    std::string raw = TempFolder::Read(packed);
    // Stops the test before raw[0] and raw[1] are read from a string that is too short.
    ASSERT_GE(raw.size(), 2u);
    // A gzip file starts with the bytes 0x1F 0x8B. The cast matters where char is signed: 0x8B
    // would otherwise compare as a negative number.
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8B);
    for (const std::string& path : {plain, packed}) {
        FilePtr f = Open(path);
        ASSERT_TRUE(f) << path;
        EXPECT_NE(dynamic_cast<BZFile*>(f.get()), nullptr) << "every read goes through gzip";
        EXPECT_EQ(Transcript(*f), kExpected) << path;
    }
}

TEST(BFile, SystemGzipOutputReads)
{
    TempFolder tmp;
    std::string path = tmp.Write("system.txt", kSample);
    // gzip replaces its input with a file of the same name plus ".gz", so the reader below can
    // only be getting the compressed copy.
    const testtools::ToolResult gzip = testtools::RunTool({"gzip", "-9", path});
    ASSERT_EQ(gzip.status, 0) << "gzip failed: " << gzip.out;
    ASSERT_TRUE(TempFolder::Exists(path + ".gz"));
    FilePtr f = Open(path + ".gz");
    ASSERT_TRUE(f);
    EXPECT_EQ(Transcript(*f), kExpected);
}

TEST(BFile, OpeningChoosesTheClass)
{
    TempFolder tmp;
    EXPECT_FALSE(Open(tmp / "missing.txt"));
    // Write with Create gives mode "wb" and starts a new file, while Write alone gives "ab" and
    // adds to the end. The second stream therefore leaves "a 1 2.50" in place and puts "b" after
    // it.
    FilePtr plainWrite = Open(tmp / "w.txt", BFile::kBFileWrite | BFile::kBFileCreate, false);
    ASSERT_TRUE(plainWrite);
    EXPECT_EQ(dynamic_cast<BZFile*>(plainWrite.get()), nullptr);
    EXPECT_STREQ(plainWrite->GetMode(), "wb");
    plainWrite->printf("a %d %.2f\n", 1, 2.5);
    // The stream is destroyed before the file is opened again, so its buffered text is on disk
    // ahead of the appended line.
    plainWrite.reset();
    FilePtr append = Open(tmp / "w.txt", BFile::kBFileWrite, false);
    ASSERT_TRUE(append);
    EXPECT_STREQ(append->GetMode(), "ab");
    append->printf("b\n");
    append.reset();
    EXPECT_EQ(TempFolder::Read(tmp / "w.txt"), "a 1 2.50\nb\n");
    FilePtr text = Open(tmp / "w.txt", BFile::kBFileRead | BFile::kBFileText);
    ASSERT_TRUE(text);
    EXPECT_STREQ(text->GetMode(), "rt");
    BFile::SetCompressOutputFiles(true);
    EXPECT_TRUE(BFile::CompressOutputFiles());
    // The switch is static and shared by the whole process; left on, it could change what later
    // tests write.
    BFile::SetCompressOutputFiles(false);
}

FilePtr Reader(const TempFolder& tmp, const std::string& content)
{
    // Gives each call its own file name, so several readers can be open in one folder without
    // overwriting each other's content.
    static int counter = 0;
    std::string path = tmp.Write("r" + std::to_string(counter++) + ".txt", content);
    return Open(path);
}

TEST(BFile, Words)
{
    TempFolder tmp;
    std::string word63(63, 'w');
    // 63 characters plus the terminator exactly fill the 64-byte buffer, the longest word that
    // fits without being split.
    FilePtr f = Reader(tmp, word63 + " next \"a b\" \" \"x\"y z");
    char buf[64];
    EXPECT_TRUE(f->getword(buf, 64));
    EXPECT_EQ(std::string(buf), word63);
    EXPECT_TRUE(f->getword(buf, 64));
    EXPECT_STREQ(buf, "next");
    EXPECT_TRUE(f->getword(buf, 64));
    EXPECT_STREQ(buf, "a b");
    EXPECT_TRUE(f->getword(buf, 64));  // '" "x"y' is one quoted word
    EXPECT_STREQ(buf, " \"x\"");
    EXPECT_TRUE(f->getword(buf, 64));
    EXPECT_STREQ(buf, "z");
    // At the end of the file the call fails and also empties the buffer, so the previous word does
    // not linger.
    EXPECT_FALSE(f->getword(buf, 64));
    EXPECT_STREQ(buf, "");
    FilePtr lone = Reader(tmp, "\"");
    EXPECT_TRUE(lone->getword(buf, 64));
    EXPECT_STREQ(buf, "\"");
    // A size of 4 leaves room for three characters. The word is split, not truncated: "abc" comes
    // first and "def" stays in the file for the next call.
    FilePtr longer = Reader(tmp, "abcdef");
    EXPECT_TRUE(longer->getword(buf, 4));
    EXPECT_STREQ(buf, "abc");
    EXPECT_TRUE(longer->getword(buf, 4));
    EXPECT_STREQ(buf, "def");
    EXPECT_FALSE(longer->getword(buf, 1));
}

TEST(BFile, Numbers)
{
    TempFolder tmp;
    // Each row gives the input, the expected result, the value afterwards and the text left
    // unread. A leading minus is accepted but a plus is refused without being consumed, and a lone
    // minus counts as 0.
    const struct {
        const char* text;
        bool ok;
        long value;
        const char* rest;
    } longs[] = {
        {"-12x", true, -12, "x"},
        {"+5", false, 99, "+5"},
        {"-", true, 0, ""},
        {"  007 ", true, 7, " "},
        {"99999999999", true, 99999999999L, ""},
    };
    // Shared by all rows, so the empty remainder expected after "-" also shows that gets clears
    // the buffer at the end of the file; it still held "+5" from the row before.
    char rest[32];
    for (const auto& c : longs) {
        FilePtr f = Reader(tmp, c.text);
        // A marker no row would parse to: the "+5" row expects it back, since a failed read must
        // leave the variable alone.
        long v = 99;
        EXPECT_EQ(f->getlong(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        f->gets(rest, sizeof rest);
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
    // Parsing stops at the first character that cannot continue the number, so "1.2.3" gives 1.2
    // and leaves ".3". "-.5E+2x" is -0.5 times 100, or -50. A bare "e" is accepted as 0, but "x"
    // fails and leaves both the value and the text.
    const struct {
        const char* text;
        bool ok;
        double value;
        const char* rest;
    } doubles[] = {
        {"1.5e-3,", true, 0.0015, ","}, {"1.2.3", true, 1.2, ".3"}, {"-.5E+2x", true, -50.0, "x"},
        {"e", true, 0.0, ""},           {"x", false, -1.0, "x"},
    };
    for (const auto& c : doubles) {
        FilePtr f = Reader(tmp, c.text);
        double v = -1.0;
        EXPECT_EQ(f->getdouble(&v), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        f->gets(rest, sizeof rest);
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
    FilePtr ints = Reader(tmp, "99999999999 3.25");
    int i = 0;
    float fl = 0;
    EXPECT_TRUE(ints->getint(&i));
    // 99999999999 does not fit an int, and the result is clamped to the largest int instead of
    // wrapping.
    EXPECT_EQ(i, INT_MAX);
    EXPECT_TRUE(ints->getfloat(&fl));
    EXPECT_FLOAT_EQ(fl, 3.25f);
}

TEST(BFile, RawAndValueLines)
{
    TempFolder tmp;
    // gets keeps the line end as it stands in the file and counts it: "ab" with CRLF is 4, "cd"
    // with a lone CR is 3, "x" with LF is 2 and the blank line is 1. Zero means the end.
    FilePtr f = Reader(tmp, "ab\r\ncd\rx\n\n");
    char buf[16];
    EXPECT_EQ(f->gets(buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "ab\r\n");
    EXPECT_EQ(f->gets(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "cd\r");
    EXPECT_EQ(f->gets(buf, sizeof buf), 2);
    EXPECT_EQ(f->gets(buf, sizeof buf), 1);
    EXPECT_EQ(f->gets(buf, sizeof buf), 0);
    EXPECT_EQ(f->gets(buf, 1), 0);
    FilePtr tight = Reader(tmp, "a\r\nb");
    char three[3];
    EXPECT_EQ(tight->gets(three, 3), 2);  // no room for the LF: it is taken, not stored
    EXPECT_STREQ(three, "a\r");
    EXPECT_EQ(tight->gets(three, 3), 1);
    EXPECT_STREQ(three, "b");

    // Blanks around the value are trimmed, and the quotes go too when the last argument is true. A
    // blank line returns 0 just as the end of the file does, so the count alone cannot tell them
    // apart.
    FilePtr values = Reader(tmp, "  \"name\"  \n   \n\t value\t \r\n");
    char line[64];
    EXPECT_EQ(values->readUntilEOL(line, sizeof line, true), 4);
    EXPECT_STREQ(line, "name");
    EXPECT_EQ(values->readUntilEOL(line, sizeof line, true), 0);
    EXPECT_EQ(values->readUntilEOL(line, sizeof line, false), 5);
    EXPECT_STREQ(line, "value");
    EXPECT_EQ(values->readUntilEOL(line, sizeof line, false), 0);
}

void UpperCaseProc(char* text, int size)
{
    for (int i = 0; i < size && text[i]; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 32);
    }
}

TEST(BFile, ValueLinesPassTheSpecialFunctionHook)
{
    TempFolder tmp;
    FilePtr f = Reader(tmp, "GetStringRes 1031,4\nplain\n");
    char line[64];
    EXPECT_EQ(f->readUntilEOL(line, sizeof line, false), 19);
    EXPECT_STREQ(line, "GetStringRes 1031,4");  // no evaluator installed: unchanged
    // The setter hands back the procedure it replaces. It is kept so that the end of the test can
    // restore it; otherwise later value lines would come out in capitals.
    BEvalSpecialFunctionsProc previous = SetEvalSpecialFunctionsProc(&UpperCaseProc);
    EXPECT_EQ(f->readUntilEOL(line, sizeof line, false), 5);
    EXPECT_STREQ(line, "PLAIN");
    SetEvalSpecialFunctionsProc(previous);
}

TEST(BFile, LogicalLines)
{
    TempFolder tmp;
    // CRLF, CR and LF all arrive as a single "\n". After "d", the backslash and the CRLF become
    // two spaces, and the blank line is still delivered as "\n" with a true result.
    FilePtr f = Reader(tmp, "a\r\nb\rc\nd\\\r\ne\n\nlong line here\nrest");
    char buf[64];
    const char* expected[] = {"a\n", "b\n", "c\n", "d  e\n", "\n"};
    for (const char* e : expected) {
        EXPECT_TRUE(f->bfgets(buf, sizeof buf));
        EXPECT_STREQ(buf, e);
    }
    char small[5];
    EXPECT_TRUE(f->bfgets(small, sizeof small));  // cut: the rest stays in the file
    EXPECT_STREQ(small, "long");
    EXPECT_TRUE(f->bfgets(buf, sizeof buf));
    EXPECT_STREQ(buf, " line here\n");
    EXPECT_FALSE(f->bfgets(buf, sizeof buf));  // a last line without a line end
}

TEST(BFile, LastLineWithoutLineEndOnRequest)
{
    TempFolder tmp;
    FilePtr f = Reader(tmp, "a\nrest");
    // With this set, text after the final line end is returned as it is, without an added "\n".
    // The call after it fails and empties the buffer.
    f->SetDeliverLastLine(true);
    char buf[64];
    EXPECT_TRUE(f->bfgets(buf, sizeof buf));
    EXPECT_STREQ(buf, "a\n");
    EXPECT_TRUE(f->bfgets(buf, sizeof buf));
    EXPECT_STREQ(buf, "rest");
    EXPECT_FALSE(f->bfgets(buf, sizeof buf));
    EXPECT_STREQ(buf, "");
}

TEST(BFile, PositionsAndPushBack)
{
    TempFolder tmp;
    std::string path = WriteThrough(tmp, "pos.txt", "0123456789", false);
    std::string gz = WriteThrough(tmp, "pos.gz", "0123456789", true);
    // Read through OpenFile (gzip streams) and through a plain stdio file.
    for (int kind = 0; kind < 3; ++kind) {
        const std::string& p = kind == 1 ? gz : path;
        // Kind 0 reads a plain file through OpenFile, kind 1 a gzip file, and kind 2 constructs
        // BFile directly for stdio access. The same steps must work for all three.
        FilePtr f = kind == 2 ? FilePtr(new BFile(path.c_str(), "rb")) : Open(p);
        ASSERT_TRUE(f && f->IsOpen());
        EXPECT_EQ(f->getc(), '0');
        EXPECT_EQ(f->getc(), '1');
        EXPECT_EQ(f->tell(), 2) << p;
        EXPECT_TRUE(f->ungetc('1'));
        EXPECT_FALSE(f->ungetc('x'));  // one level only
        EXPECT_EQ(f->tell(), 2);       // the pushed-back character is not counted
        EXPECT_EQ(f->getc(), '1');
        EXPECT_EQ(f->seek(3, SEEK_CUR), kind == 2 ? 0 : 5);  // fseek's status, gzseek's position
        EXPECT_EQ(f->getc(), '5');
        EXPECT_EQ(f->rewind(), 1);
        EXPECT_EQ(f->getc(), '0');
        EXPECT_TRUE(f->Close());
        EXPECT_EQ(f->getc(), -1);
        EXPECT_FALSE(f->getspaces());
    }
    FilePtr plain(new BFile(path.c_str(), "rb"));
    EXPECT_EQ(plain->size(), 10);
    FilePtr packed = Open(gz);
    packed->getc();
    // On a gzip stream size() follows the position, not the content: after one getc it gives 2,
    // although ten characters are stored. The stdio stream above reports the full 10.
    EXPECT_EQ(packed->size(), packed->tell() + 1);
    plain->Close();
    packed->Close();
    // Closed streams answer differently by class: stdio gives -1 throughout, while the gzip stream
    // reports position 0, hence size 1, and a seek result of 0.
    EXPECT_EQ(plain->tell(), -1);
    EXPECT_EQ(plain->size(), -1);
    EXPECT_EQ(plain->seek(0, SEEK_SET), -1);
    EXPECT_EQ(packed->tell(), 0);
    EXPECT_EQ(packed->size(), 1);
    EXPECT_EQ(packed->seek(0, SEEK_SET), 0);
    char buf[8];
    EXPECT_FALSE(packed->bfgets(buf, sizeof buf));
    EXPECT_FALSE(packed->printf("x"));
    BFile::BFileEncoding e = 7;
    packed->SetEncoding(e);
    EXPECT_EQ(packed->GetEncoding(), 7u);
}

TEST(BFile, LongFormattedOutputIsWrittenWhole)
{
    TempFolder tmp;
    // Far longer than a typical formatting buffer, and sent through a single printf call, so any
    // cut in the formatted text would show.
    std::string big(200000, 'q');
    std::string gz = WriteThrough(tmp, "big.gz", big, true);
    FilePtr f = Open(gz);
    ASSERT_TRUE(f);
    std::string back;
    // c is an int so that the end marker -1 stays distinct from every character value.
    for (int c = f->getc(); c != -1; c = f->getc())
        back += static_cast<char>(c);
    EXPECT_EQ(back, big);
}

}  // namespace

// The reason a user reads for a reader's message: the document's line, the part being read and the
// line as the file has it; never the reading code's place.
#include "lib_quro/quro_readerror.h"

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_string.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// The 1-based number of the first line of text holding part.
int LineHolding(const std::string& text, const std::string& part)
{
    // Counting the newlines before the match gives the lines already finished, and one more is the
    // line that holds it: eight newlines before the text give 9. Text that is not found gives 0,
    // which is no line's number. The first match counts, so part must not occur earlier in the
    // text.
    const size_t at = text.find(part);
    return at == std::string::npos ? 0
                                   : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

}  // namespace

// A document whose note layer holds a number where its text belongs, read as the window reads it.
TEST(QuroReadErrorForUser, ADamagedDocumentIsPlacedByItsOwnLineAndPart)
{
    TempFolder folder("velmora-readerror");
    const std::string path = folder.File("memo.vlmr");
    // The damaged line is the ninth and starts with a tab, which the quoted line in the reason
    // leaves out. The expected number is counted from this text, so lines can be added above
    // without editing the check.
    const std::string text =
        "application/x-vnd.rv_qurodoc\nversion 31\ndimensions 64 48\nframe_range 1 3\n"
        "### layers\nlayer_type 7\n{\n\tname \"Memo\"\n\tnote_text 12\n}\n";
    // The output stream is a temporary, destroyed at the end of the statement, so the text is
    // flushed and the file closed before RV_FileStream opens it.
    std::ofstream(path, std::ios::binary) << text;
    RV_FileStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), true), 0);
    QuroDoc doc(&stream);
    // The constructor has done the reading by now. The document tells that it is corrupt, but the
    // message is taken from the stream.
    ASSERT_TRUE(doc.IsCorrupt());
    const std::string message = stream.ErrorMessage();
    // The raw message has to name the code file, or the last check of this test, that the user's
    // text does not, would prove nothing.
    ASSERT_NE(message.find("In code file"), std::string::npos) << message;

    const std::string said = static_cast<const char*>(QuroReadErrorForUser(message.c_str(), path.c_str()));
    EXPECT_EQ(said, "Line " + std::to_string(LineHolding(text, "note_text 12")) +
                        " could not be read as part of a note layer: \"note_text 12\".");
    EXPECT_EQ(said.find("code file"), std::string::npos);
}

TEST(QuroReadErrorForUser, EachFormOfMessageAndLine)
{
    TempFolder folder("velmora-readerror");
    const std::string path = folder.File("scene.vlmr");
    const std::string longLine = std::string(70, 'a');
    std::ofstream(path, std::ios::binary) << "first\n\t  0 x 0  \r\nblur 2\n"
                                          << longLine << "\nbell\a\x01 here\n";
    const std::string missing = folder.File("gone.vlmr");
    const std::string pipe = folder.File("pipe.vlmr");
    // Nothing writes to this pipe, so an ordinary blocking open for reading would wait for a
    // writer and hang the test instead of failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string message;
        std::string document;
        // Where the line cannot be fetched, the quotation is dropped and the sentence ends after
        // the part. A message in neither known form comes back unchanged.
        std::string expected;
    } rows[] = {
        {"a read error in a shape", "Read error at line 2. In code file lib_quro/m_shape.cpp, line 639.",
         path, "Line 2 could not be read as part of a shape: \"0 x 0\"."},
        {"a source named without .cpp", "Read error at line 2. In code file lib_quro/imagelayer, line 541.",
         path, "Line 2 could not be read as part of an image layer: \"0 x 0\"."},
        {"a style effect", "Read error at line 3. In code file lib_quro/styles/ss_shaded, line 80.", path,
         "Line 3 could not be read as part of a style's brush or effect: \"blur 2\"."},
        {"no line of the reading code", "Read error at line 3. In code file lib_quro/grouplayer, line .",
         path, "Line 3 could not be read as part of a group layer: \"blur 2\"."},
        {"an unknown source", "Read error at line 3. In code file lib_quro/elsewhere.cpp, line 9.", path,
         "Line 3 could not be read as part of the document: \"blur 2\"."},
        {"an unknown keyword", "Unknown keyword: blur at line 3", path,
         "Line 3 holds the word \"blur\", which this version does not know: \"blur 2\"."},
        {"a long line is cut", "Read error at line 4. In code file lib_quro/m_point.cpp, line 7.", path,
         "Line 4 could not be read as part of a point: \"" + longLine.substr(0, 60) + "...\"."},
        {"unprintable bytes", "Read error at line 5. In code file lib_quro/m_curve.cpp, line 7.", path,
         "Line 5 could not be read as part of a curve: \"bell?? here\"."},
        {"a line past the end", "Read error at line 40. In code file lib_quro/m_curve.cpp, line 7.", path,
         "Line 40 could not be read as part of a curve."},
        {"a file that is gone", "Read error at line 2. In code file lib_quro/m_shape.cpp, line 639.", missing,
         "Line 2 could not be read as part of a shape."},
        {"a folder", "Read error at line 2. In code file lib_quro/m_shape.cpp, line 639.", folder.File(""),
         "Line 2 could not be read as part of a shape."},
        {"a pipe, never read", "Read error at line 2. In code file lib_quro/m_shape.cpp, line 639.", pipe,
         "Line 2 could not be read as part of a shape."},
        {"no document", "Read error at line 2. In code file lib_quro/m_shape.cpp, line 639.", "",
         "Line 2 could not be read as part of a shape."},
        {"a reason of its own", "The file ends before its end line: it may have been cut short.", path,
         "The file ends before its end line: it may have been cut short."},
        {"no message", "", path, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(std::string(QuroReadErrorForUser(row.message.c_str(), row.document.c_str())), row.expected);
    }
    // Null is checked apart from the rows because their message is a std::string, which cannot be
    // built from a null pointer.
    EXPECT_EQ(std::string(QuroReadErrorForUser(nullptr, path.c_str())), "");
}

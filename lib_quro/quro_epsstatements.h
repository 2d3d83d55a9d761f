// QuroEpsStatements: the file the vector import's statement reader reads for an Illustrator or EPS
// file. Files in the statement form it knows (Illustrator's own, and what potrace, our tracer and
// Ghostscript's ps2ai write) are read as they are. Other EPS (Inkscape's, pdftops', Ghostscript's
// eps2write, DOS EPS with a binary header) is first rewritten into that form by pstoedit's ps2ai
// driver, through RV_Process with a time limit, in a private temporary folder of its own; without
// pstoedit, or when it fails, the file is read as it is.
//
// The document's PostScript runs with Ghostscript's file access closed, so a file cannot write,
// delete or read anything through the conversion. Owns the folder and removes it with its files.
#pragma once

#include <string>

class QuroEpsStatements {
public:
    QuroEpsStatements() = default;
    ~QuroEpsStatements();
    QuroEpsStatements(const QuroEpsStatements&) = delete;
    QuroEpsStatements& operator=(const QuroEpsStatements&) = delete;

    // The path to read for path: a converted copy when the file needed and got one, else path.
    std::string Prepare(const std::string& path, double seconds = kSeconds);

    // Whether a file that begins with head (its first bytes) is read without conversion.
    static bool InStatementForm(const std::string& head);
    // Whether the file at path is a PDF, which the reader refuses with an alert of its own.
    static bool IsPdf(const std::string& path);

    // ps2ai's output made ready for the reader: its colours, written as CMYK with all the black
    // taken out (red = 1 - cyan - black), become "r g b Xa" statements, and its bounding box (the
    // page) becomes the source's box when the source has one.
    static std::string FromPs2ai(const std::string& converted, const std::string& sourceHead);

    static constexpr double kSeconds = 60;

private:
    std::string fFolder;  // the private folder, once made
};

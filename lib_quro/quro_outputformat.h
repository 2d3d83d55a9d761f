// QuroOutputFormat: what a render writes, decoded once from the render options' format index: an
// image file per frame, a layered PSD, a movie or an SWF, with its "-f" word and file extension.
// A plain value; it owns and borrows nothing.
#pragma once

#include "rv_base/rv_string.h"

// Format indices, with n image write formats and m movie formats (both fixed once the image and
// movie libraries have started):
//   0 .. n-1        image write format i
//   n .. n+m-1      movie format i - n
//   4096            PSD (RV_ImageIo::Format_PSD)
//   n+m and beyond  SWF (Index() gives n+m)
// A negative index is an image format without a writer.
class QuroOutputFormat {
public:
    enum Kind { kImage, kPsd, kMovie, kSwf };

    // The format an index of QuroRenderOptions::fOutputFormat stands for.
    static QuroOutputFormat FromIndex(int index);
    // The format a "-f" word names (jpeg, bmp, tga, png, psd, qt, swf; lower case), false for any
    // other word.
    static bool FromWord(const RV_String& word, QuroOutputFormat* format);
    static QuroOutputFormat Image(int writer) { return QuroOutputFormat(kImage, writer); }
    static QuroOutputFormat Psd() { return QuroOutputFormat(kPsd, -1); }
    static QuroOutputFormat QuickTime() { return QuroOutputFormat(kMovie, 0); }
    static QuroOutputFormat Swf() { return QuroOutputFormat(kSwf, -1); }
    // A render without "-f": a QuickTime movie when movies can be written, else JPEG frames.
    static QuroOutputFormat Default();
    // Every "-f" word, in the order the help and the warnings list them.
    static const char* const kWords[];
    static const int kWordCount;

    Kind GetKind() const { return fKind; }
    bool IsImage() const { return fKind == kImage; }
    bool IsPsd() const { return fKind == kPsd; }
    bool IsMovie() const { return fKind == kMovie; }
    bool IsSwf() const { return fKind == kSwf; }
    // The index for QuroRenderOptions::fOutputFormat.
    int Index() const;
    // The image write format or the movie format the writer takes; -1 for PSD and SWF.
    int WriterIndex() const { return fWriter; }
    // The "-f" word ("jpeg" for an image format no word names).
    const char* Word() const;
    // The file extension without its dot ("jpg" for an image format without a writer).
    RV_String Extension() const;
    // Where output asked for at path is written: path itself, except that a movie is never written
    // under a name that says image (the MIME supertype of its extension): the movie's extension is
    // appended to such a name; and image or PSD frames are never written under a name whose
    // extension says another picture format, a movie or SWF: that extension becomes the format's.
    RV_String OutputPath(const char* path) const;
    // A name the user gave without an extension gets the format's, so that the file says what it
    // holds (RV_Path::WithExtension; a save dialog's typed name gets it also over another type's,
    // RV_Path::WithOwnExtension): an existing folder is refused as it stands. The frame numbers go
    // before the added extension.
    RV_String WithExtension(const char* path) const;
    // Whether the file name (past the last '/') has an extension.
    static bool HasExtension(const RV_String& path);

    bool operator==(const QuroOutputFormat& other) const
    {
        return fKind == other.fKind && fWriter == other.fWriter;
    }
    bool operator!=(const QuroOutputFormat& other) const { return !(*this == other); }

private:
    QuroOutputFormat(Kind kind, int writer) : fKind(kind), fWriter(writer) {}

    Kind fKind;
    int fWriter;  // image write format or movie format index; -1 for PSD and SWF
};

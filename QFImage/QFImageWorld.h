// The registry of image formats and the interfaces of a format, a source (a file's images to read)
// and a destination. QFImageWorld owns its formats; sources, destinations and images a caller gets
// are the caller's to delete.
#pragma once

#include "QFImage/QFImage.h"

#include <memory>
#include <string>
#include <vector>

// The images of one file. Image(index) is independent of the source once made.
class QFImageSource {
public:
    virtual ~QFImageSource() = default;
    virtual int32_t Count() { return 1; }
    // A short name of the file type, "" when the format gives none.
    virtual const char* Type() { return ""; }
    // Extension list of the format; none (null).
    virtual const char* const* Types() { return nullptr; }
    // Width, height and bits per pixel of image `index`; 0 on success, non-zero on failure.
    virtual int32_t ImageSize(int32_t index, uint32_t& width, uint32_t& height, uint32_t& bitsPerPixel);
    // A new image the caller owns; null on failure.
    virtual QFImage* Image(int32_t index);
    // Why the last ImageSize or Image call failed; "" when it did not or the format does not say.
    virtual std::string Failure() const { return std::string(); }
    // Failures are kept for Failure only, not written on standard error: for a caller that names
    // the picture itself.
    void KeepFailuresQuiet() { mQuiet = true; }

protected:
    bool mQuiet = false;
};

// A file to write images into. No back end writes through this interface.
class QFImageDestination {
public:
    // 0 when the frame was written; -1: cannot write.
    virtual int32_t AppendFrame(QFImage* image);
    virtual ~QFImageDestination() = default;
    virtual const char* const* Types() { return nullptr; }
    virtual bool CanSaveTiled() { return false; }
};

class QFImageFormat {
public:
    virtual ~QFImageFormat() = default;
    virtual bool IsSource() { return false; }
    virtual bool IsDestination() { return false; }
    // A new source for the file when this format reads it, else null.
    virtual QFImageSource* SourceFromFile(const char* path);
    virtual QFImageDestination* DestinationFromFile(const char* path);
};

// Writes one line on standard error: the picture at path cannot be read, and why.
void QFI_ReportUnreadable(const char* path, const char* why);

// Files go to the reader their magic bytes name: OpenEXR to the OpenEXR format alone, PNM to our
// PNM reader alone; all others to the formats in order: FreeImage, OpenEXR, the system image
// sources (reading only). Built on first use, destroyed at exit; its lists do not change after
// construction, so any thread may ask it.
class QFImageWorld {
public:
    static QFImageWorld& World();

    QFImageWorld(const QFImageWorld&) = delete;
    QFImageWorld& operator=(const QFImageWorld&) = delete;
    ~QFImageWorld();

    // The source of the reader the file's bytes name, else the first a reading format makes; null
    // with a message naming the file when none reads it (a damaged OpenEXR file included).
    QFImageSource* SourceFromFile(const char* path);
    // The same without the message: the reason goes to *why.
    QFImageSource* SourceFromFile(const char* path, std::string* why);
    // The first destination a writing format makes; always the FreeImage one.
    QFImageDestination* DestinationFromFile(const char* path);

private:
    QFImageWorld();

    std::vector<std::unique_ptr<QFImageFormat>> mFormats;  // owns, in registration order
    std::vector<QFImageFormat*> mSources;                  // borrows from mFormats
    std::vector<QFImageFormat*> mDestinations;             // borrows from mFormats
    QFImageFormat* mOpenExr = nullptr;                     // borrows from mFormats
};

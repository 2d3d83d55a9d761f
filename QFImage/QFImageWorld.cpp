/*
 * Picks the reader for a picture file and words the reason when there is none. The constructor
 * fills the format lists once; SourceFromFile then goes by the file's magic bytes, settling
 * OpenEXR and PNM files with one reader each and offering the rest to the source formats in turn.
 * The base class defaults report failure or null, so a format overrides only what it supports.
 */
#include "QFImage/QFImageWorld.h"

#include "QFImage/QFIFreeImage.h"
#include "QFImage/QFIHeaderCheck.h"
#include "QFImage/QFIImageIO.h"
#include "QFImage/QFIOpenEXR.h"
#include "QFImage/QFIPnm.h"

#include <cstdio>
#include <exception>
#include <new>

int32_t QFImageSource::ImageSize(int32_t, uint32_t&, uint32_t&, uint32_t&)
{
    // Non-zero means failure; the three size arguments keep whatever the caller put in them.
    return 1;
}

QFImage* QFImageSource::Image(int32_t)
{
    return nullptr;
}

int32_t QFImageDestination::AppendFrame(QFImage*)
{
    return -1;
}

QFImageSource* QFImageFormat::SourceFromFile(const char*)
{
    return nullptr;
}

QFImageDestination* QFImageFormat::DestinationFromFile(const char*)
{
    return nullptr;
}

QFImageWorld& QFImageWorld::World()
{
    // A function-local static is built by the first caller, and other threads arriving meanwhile
    // wait for it.
    static QFImageWorld world;
    return world;
}

QFImageWorld::QFImageWorld()
{
    // The push order is the order in which formats are asked. mOpenExr has to be taken straight
    // after its own push, while back() is still that format.
    mFormats.push_back(std::make_unique<QFIFreeImageFormat>());
    mFormats.push_back(std::make_unique<QFIOpenEXRFormat>());
    mOpenExr = mFormats.back().get();
    mFormats.push_back(std::make_unique<QFIImageIOFormat>());
    for (const std::unique_ptr<QFImageFormat>& format : mFormats) {
        if (format->IsSource())
            mSources.push_back(format.get());
        if (format->IsDestination())
            mDestinations.push_back(format.get());
    }
}

QFImageWorld::~QFImageWorld() = default;

QFImageSource* QFImageWorld::SourceFromFile(const char* path)
{
    std::string why;
    QFImageSource* source = SourceFromFile(path, &why);
    // A null path gives null without a message, as there is no picture to name.
    if (!source && path)
        QFI_ReportUnreadable(path, why.c_str());
    return source;
}

QFImageSource* QFImageWorld::SourceFromFile(const char* path, std::string* why)
{
    why->clear();
    if (!path) {
        *why = "no path";
        return nullptr;
    }
    switch (QFI_FileMagic(path)) {
        case QFIMagic::kNone:
            *why = "the file is missing or too short to be a picture";
            return nullptr;
        case QFIMagic::kOpenExr: {
            // The library refuses a damaged header at once by throwing.
            std::unique_ptr<QFImageSource> source;
            try {
                source.reset(mOpenExr->SourceFromFile(path));
            } catch (const std::exception& error) {
                *why = std::string("a damaged OpenEXR file (") + error.what() + ")";
                return nullptr;
            }
            uint32_t width = 0, height = 0, bits = 0;
            // The size is probed before the source is handed out; on a refusal the unique_ptr
            // deletes the source.
            if (!source || source->ImageSize(0, width, height, bits) != 0 ||
                !QFI_ImageSizeAllowed(width, height)) {
                *why = "an OpenEXR file beyond the image limits";
                return nullptr;
            }
            return source.release();
        }
        case QFIMagic::kPnm: {
            QFIPnmHeader header;
            const char* reason = nullptr;
            if (!QFI_ReadPnmHeader(path, header, &reason)) {
                *why = std::string("a PNM file: ") + reason;
                return nullptr;
            }
            QFImageSource* source = new (std::nothrow) QFIPnmSource(header);
            if (!source)
                *why = "out of memory";
            return source;
        }
        // These kinds have no dedicated reader here and go on to the format list below.
        case QFIMagic::kPam:
        case QFIMagic::kPhotoshop:
        case QFIMagic::kOther:
            break;
    }
    for (QFImageFormat* format : mSources)
        if (QFImageSource* source = format->SourceFromFile(path))
            return source;
    // Reached once every source format has declined. The check runs first and sets damage; it must
    // do so whenever it returns false, because the pointer is then assigned to a std::string,
    // which cannot take null.
    const char* damage = nullptr;
    *why = QFI_PsdMergedRowsUnpack(path, &damage) ? "no reader knows its format" : damage;
    return nullptr;
}

void QFI_ReportUnreadable(const char* path, const char* why)
{
    std::fprintf(stderr, "The picture \"%s\" cannot be read: %s; it is left out.\n", path ? path : "",
                 why && *why ? why : "unknown reason");
}

QFImageDestination* QFImageWorld::DestinationFromFile(const char* path)
{
    for (QFImageFormat* format : mDestinations)
        if (QFImageDestination* destination = format->DestinationFromFile(path))
            return destination;
    return nullptr;
}

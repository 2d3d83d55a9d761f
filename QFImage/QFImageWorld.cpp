#include "QFImage/QFImageWorld.h"

#include "QFImage/QFIFreeImage.h"
#include "QFImage/QFIImageIO.h"
#include "QFImage/QFIOpenEXR.h"

int32_t QFImageSource::ImageSize(int32_t, uint32_t&, uint32_t&, uint32_t&)
{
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
    static QFImageWorld world;
    return world;
}

QFImageWorld::QFImageWorld()
{
    mFormats.push_back(std::make_unique<QFIFreeImageFormat>());
    mFormats.push_back(std::make_unique<QFIOpenEXRFormat>());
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
    for (QFImageFormat* format : mSources)
        if (QFImageSource* source = format->SourceFromFile(path))
            return source;
    return nullptr;
}

QFImageDestination* QFImageWorld::DestinationFromFile(const char* path)
{
    for (QFImageFormat* format : mDestinations)
        if (QFImageDestination* destination = format->DestinationFromFile(path))
            return destination;
    return nullptr;
}

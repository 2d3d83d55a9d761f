// The level filter of half-float texture files: Image, a multi-channel buffer over a data window
// that owns its channels; QFIMipFilterThread, which halves one half channel in one direction on a
// thread of its own; reduceX and reduceY, one such thread per channel of a pass; storeLevel.
//
// One level (Part of the texture conversion):  reduceX(level -> scratch)  reduceY(scratch -> level)
//   each: a QFIMipFilterThread per channel started at once, joined in creation order; storeLevel.
#pragma once

#include <IlmThread.h>
#include <IlmThreadSemaphore.h>
#include <ImathBox.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfTiledOutputFile.h>
#include <half.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class Image;

// One channel of an Image; borrows the Image it belongs to.
class ImageChannel {
public:
    explicit ImageChannel(Image& image) : mImage(image) {}
    virtual ~ImageChannel() = default;
    // A frame-buffer slice addressing the channel in window coordinates.
    virtual Imf::Slice slice() const = 0;
    // New storage of width x height elements; the values are lost.
    virtual void resize(int width, int height) = 0;
    const Image& image() const { return mImage; }

protected:
    Image& mImage;
};

template <class T>
class TypedImageChannel : public ImageChannel {
public:
    TypedImageChannel(Image& image, int width, int height) : ImageChannel(image) { resize(width, height); }
    Imf::Slice slice() const override;
    void resize(int width, int height) override
    {
        mWidth = width;
        mPixels.reset(new T[size_t(width) * size_t(height)]);
    }
    // Element (x, y) in window coordinates.
    T& at(int x, int y);
    const T& at(int x, int y) const;
    int width() const { return mWidth; }
    T* data() { return mPixels.get(); }

private:
    int mWidth = 0;
    std::unique_ptr<T[]> mPixels;  // owns width x height elements, not initialised
};

class Image {
public:
    Image();
    explicit Image(const Imath::Box2i& dataWindow);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const Imath::Box2i& dataWindow() const { return mDataWindow; }
    int width() const { return mDataWindow.max.x - mDataWindow.min.x + 1; }
    int height() const { return mDataWindow.max.y - mDataWindow.min.y + 1; }
    // Sets the window and resizes every channel (values lost).
    void resize(const Imath::Box2i& dataWindow);
    // A channel of the window's size: UINT, HALF or FLOAT; any other type throws "Unknown channel type.".
    void addChannel(const std::string& name, Imf::PixelType type);
    ImageChannel& channel(const std::string& name) { return *mChannels.at(name); }
    const ImageChannel& channel(const std::string& name) const { return *mChannels.at(name); }
    template <class T>
    TypedImageChannel<T>& typedChannel(const std::string& name)
    {
        return dynamic_cast<TypedImageChannel<T>&>(channel(name));
    }
    template <class T>
    const TypedImageChannel<T>& typedChannel(const std::string& name) const
    {
        return dynamic_cast<const TypedImageChannel<T>&>(channel(name));
    }

private:
    Imath::Box2i mDataWindow;
    std::map<std::string, std::unique_ptr<ImageChannel>> mChannels;  // owns
};

// Resamples every line of a half channel to the destination's size with the kernel 1/8, 3/8, 3/8,
// 1/8; starts at once, and its destruction waits until it has finished. Borrows both channels.
class QFIMipFilterThread : public IlmThread::Thread {
public:
    QFIMipFilterThread(const TypedImageChannel<half>& source, TypedImageChannel<half>& destination,
                       bool horizontal);
    ~QFIMipFilterThread() override;
    void run() override;

private:
    IlmThread::Semaphore mDone{0};
    const TypedImageChannel<half>& mSource;
    TypedImageChannel<half>& mDestination;
    bool mHorizontal;
};

// Halves every listed channel horizontally (reduceX) or vertically (reduceY) from source into
// destination, which the caller has sized; one thread per channel.
void reduceX(const Imf::ChannelList& channels, const Image& source, Image& destination);
void reduceY(const Imf::ChannelList& channels, const Image& source, Image& destination);
// Held by every step that sets the library's process-wide thread count, writes and sets it back, and
// by every reading of the count, so that a file opened meanwhile sees a settled thread pool.
std::mutex& QFI_ThreadCountMutex();
// The library's process-wide thread count, read under QFI_ThreadCountMutex.
int QFI_GlobalThreadCount();
// Writes every tile of a level from the image's channels, with the library's thread count at 4.
void storeLevel(Imf::TiledOutputFile& file, const Imf::ChannelList& channels, int level, const Image& image);

/*
 * Shrinks half-float images along one axis at a time and writes the results as levels of a tiled
 * OpenEXR file. A reduction starts one thread for each listed channel and returns after all have
 * finished. Pixels are addressed in data window coordinates throughout, so source and destination
 * must agree on the axis that is not being reduced. Writing changes OpenEXR's process-wide thread
 * count, which a single mutex guards for writers and readers of it.
 */
#include "QFImage/QFIMipFilter.h"

#include <Iex.h>
#include <ImfThreading.h>
#include <cmath>
#include <mutex>
#include <vector>

std::mutex& QFI_ThreadCountMutex()
{
    // A local static is built on first use, even with several threads calling at once, and so is
    // ready for callers during start-up.
    static std::mutex mutex;
    return mutex;
}

int QFI_GlobalThreadCount()
{
    // storeLevel holds this mutex for its whole write, so a caller here waits for the level to
    // finish and does not see the temporary count.
    const std::lock_guard<std::mutex> lock(QFI_ThreadCountMutex());
    return Imf::globalThreadCount();
}

// ---- channels and images ----

template <class T>
T& TypedImageChannel<T>::at(int x, int y)
{
    // The window need not start at 0, 0: with its minimum at 10, 20 and a width of 5, the pixel
    // 12, 21 is element 1 x 5 + 2 = 7. Coordinates outside the window are not caught.
    const Imath::Box2i& w = mImage.dataWindow();
    return mPixels[size_t(y - w.min.y) * size_t(mWidth) + size_t(x - w.min.x)];
}

template <class T>
const T& TypedImageChannel<T>::at(int x, int y) const
{
    const Imath::Box2i& w = mImage.dataWindow();
    return mPixels[size_t(y - w.min.y) * size_t(mWidth) + size_t(x - w.min.x)];
}

namespace {

// Has no body, so a sample type needs its own specialisation below before slice can use it.
template <class T>
constexpr Imf::PixelType PixelTypeOf();
template <>
constexpr Imf::PixelType PixelTypeOf<half>()
{
    return Imf::HALF;
}
template <>
constexpr Imf::PixelType PixelTypeOf<float>()
{
    return Imf::FLOAT;
}
template <>
constexpr Imf::PixelType PixelTypeOf<unsigned int>()
{
    return Imf::UINT;
}

}  // namespace

template <class T>
Imf::Slice TypedImageChannel<T>::slice() const
{
    // The library adds min y x width + min x elements back, so it addresses window coordinates.
    const Imath::Box2i& w = mImage.dataWindow();
    // The slice points into the channel's own block, which must stay alive and unresized while a
    // frame buffer uses it.
    return Imf::Slice::Make(PixelTypeOf<T>(), mPixels.get(), w, sizeof(T), sizeof(T) * size_t(mWidth));
}

// The member templates are defined in this source file, so the sample types in use are
// instantiated here for other files to link to.
template class TypedImageChannel<half>;
template class TypedImageChannel<float>;
template class TypedImageChannel<unsigned int>;

// Both corners of a data window belong to it, so this default covers one pixel and is not empty.
Image::Image() : mDataWindow(Imath::V2i(0, 0), Imath::V2i(0, 0)) {}

Image::Image(const Imath::Box2i& dataWindow) : mDataWindow(dataWindow) {}

void Image::resize(const Imath::Box2i& dataWindow)
{
    mDataWindow = dataWindow;
    for (auto& entry : mChannels)
        entry.second->resize(width(), height());
}

void Image::addChannel(const std::string& name, Imf::PixelType type)
{
    switch (type) {
        case Imf::UINT:
            // Adding a name again replaces its channel and destroys the old one, so references to
            // that one become invalid.
            mChannels[name] = std::make_unique<TypedImageChannel<unsigned int>>(*this, width(), height());
            break;
        case Imf::HALF:
            mChannels[name] = std::make_unique<TypedImageChannel<half>>(*this, width(), height());
            break;
        case Imf::FLOAT:
            mChannels[name] = std::make_unique<TypedImageChannel<float>>(*this, width(), height());
            break;
        default:
            throw Iex::ArgExc("Unknown channel type.");
    }
}

// ---- the filter ----

QFIMipFilterThread::QFIMipFilterThread(const TypedImageChannel<half>& source,
                                       TypedImageChannel<half>& destination, bool horizontal)
    : mSource(source), mDestination(destination), mHorizontal(horizontal)
{
    // Comes last, since run may begin at once on the new thread and reads the members set above.
    start();
}

QFIMipFilterThread::~QFIMipFilterThread()
{
    // Blocks until run has posted, so the two channels need to outlive this object but no longer.
    mDone.wait();
}

namespace {

// One line of n source samples (read through `in`, indices held to 0 .. n - 1) to n' samples
// (written through `out`): the kernel 1/8, 3/8, 3/8, 1/8 centred at j x step + 0.5.
template <class In, class Out>
void FilterLine(int n, int outCount, In in, Out out)
{
    // A single output sample would divide by zero, so its step is fixed at 1 and it sits at the
    // line's start. For n = 2 it gets s(0), s(0), s(1), s(1) under the kernel, the mean of both
    // samples.
    const float step = outCount > 1 ? float(n - 3) / float(outCount - 1) : 1.0f;
    auto s = [&](int i) { return float(in(i < 0 ? 0 : (i > n - 1 ? n - 1 : i))); };
    for (int j = 0; j < outCount; ++j) {
        // The four taps fall between source samples, so each is interpolated between two
        // neighbours. With 8 samples to 4 the step is 5 / 3; j = 1 gives g = 1 and weights of
        // about 0.33 and 0.67, so the first tap mixes s(0) and s(1). Indices past either end
        // repeat the edge sample.
        const float f = float(j) * step;
        const int g = int(std::floor(f));
        const float w0 = float(g + 1) - f, w1 = 1.0f - w0;
        const float a = w0 * s(g - 1) + w1 * s(g);
        const float b = w0 * s(g) + w1 * s(g + 1);
        const float c = w0 * s(g + 1) + w1 * s(g + 2);
        const float d = w0 * s(g + 2) + w1 * s(g + 3);
        out(j, half(0.125f * a + 0.375f * b + 0.375f * c + 0.125f * d));
    }
}

}  // namespace

void QFIMipFilterThread::run()
{
    const Image& from = mSource.image();
    const Image& to = mDestination.image();
    const Imath::Box2i& in = from.dataWindow();
    const Imath::Box2i& out = to.dataWindow();
    // The other axis is walked by the destination's window and read at the same coordinate in the
    // source. Each thread writes to its own channel alone, so the pixels need no lock.
    if (mHorizontal) {
        const int n = from.width(), count = to.width();
        if (count > 0)
            for (int y = out.min.y; y <= out.max.y; ++y)
                FilterLine(
                    n, count, [&](int i) { return mSource.at(in.min.x + i, y); },
                    [&](int j, half v) { mDestination.at(out.min.x + j, y) = v; });
    } else {
        const int n = from.height(), count = to.height();
        if (count >= 1)
            for (int x = out.min.x; x <= out.max.x; ++x)
                FilterLine(
                    n, count, [&](int i) { return mSource.at(x, in.min.y + i); },
                    [&](int j, half v) { mDestination.at(x, out.min.y + j) = v; });
    }
    // Must stay the last step: the waiting destructor may end the object's life as soon as this is
    // posted.
    mDone.post();
}

namespace {

void Reduce(const Imf::ChannelList& channels, const Image& source, Image& destination, bool horizontal)
{
    // Each thread starts as it is constructed, so the channels are filtered side by side. Should a
    // later one throw while being set up, the vector's destructor still waits for those already
    // running.
    std::vector<std::unique_ptr<QFIMipFilterThread>> threads;
    for (Imf::ChannelList::ConstIterator it = channels.begin(); it != channels.end(); ++it)
        threads.push_back(std::make_unique<QFIMipFilterThread>(
            source.typedChannel<half>(it.name()), destination.typedChannel<half>(it.name()), horizontal));
    for (std::unique_ptr<QFIMipFilterThread>& thread : threads)
        thread.reset();  // waits for it
}

}  // namespace

void reduceX(const Imf::ChannelList& channels, const Image& source, Image& destination)
{
    Reduce(channels, source, destination, true);
}

void reduceY(const Imf::ChannelList& channels, const Image& source, Image& destination)
{
    Reduce(channels, source, destination, false);
}

void storeLevel(Imf::TiledOutputFile& file, const Imf::ChannelList& channels, int level, const Image& image)
{
    // Holds pointers into the image's channels, not copies, so the image must stay unchanged until
    // the tiles are written.
    Imf::FrameBuffer frame;
    for (Imf::ChannelList::ConstIterator it = channels.begin(); it != channels.end(); ++it)
        frame.insert(it.name(), image.channel(it.name()).slice());
    file.setFrameBuffer(frame);
    // Two conversions on two threads must not undo each other's count in the middle of a level.
    const std::lock_guard<std::mutex> lock(QFI_ThreadCountMutex());
    Imf::setGlobalThreadCount(4);
    try {
        // Tile ranges include both ends, hence the - 1.
        file.writeTiles(0, file.numXTiles(level) - 1, 0, file.numYTiles(level) - 1, level);
    } catch (const std::exception&) {
        // The count goes back to 0 on failure as on success, and the lock is released after that,
        // so the next holder never finds the 4 left behind.
        Imf::setGlobalThreadCount(0);
        throw;
    }
    Imf::setGlobalThreadCount(0);
}

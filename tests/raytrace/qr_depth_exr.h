#pragma once

// Depth images of ray tests as float OpenEXR files that exrheader and ImageMagick can both read.

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <string>
#include <vector>

namespace qrtest {

// Depth goes in Z; ImageMagick reads no Z channel and clamps to 0..1, so the depth over `scale`
// rides along as luminance for its comparisons.
inline void WriteDepthExr(const std::string& file, int width, int height, const std::vector<float>& depth,
                          float scale)
{
    std::vector<float> z = depth, luminance(depth.size());
    for (size_t k = 0; k < depth.size(); ++k) {
        luminance[k] = depth[k] / scale;
    }
    Imf::Header header(width, height);
    header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
    header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
    Imf::OutputFile out(file.c_str(), header);
    Imf::FrameBuffer buffer;
    const size_t row = sizeof(float) * static_cast<size_t>(width);
    buffer.insert("Z", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(z.data()), sizeof(float), row));
    buffer.insert("Y", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(luminance.data()), sizeof(float), row));
    out.setFrameBuffer(buffer);
    out.writePixels(height);
}

inline std::vector<float> ReadDepthExr(const std::string& file, int width, int height)
{
    std::vector<float> depth(static_cast<size_t>(width) * static_cast<size_t>(height), -1);
    Imf::InputFile in(file.c_str());
    Imf::FrameBuffer buffer;
    buffer.insert("Z", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(depth.data()), sizeof(float),
                                  sizeof(float) * static_cast<size_t>(width)));
    in.setFrameBuffer(buffer);
    in.readPixels(0, height - 1);
    return depth;
}

// True where this ImageMagick reads OpenEXR (its EXR coder comes with a separate package).
inline bool MagickReadsExr(const std::string& formats)
{
    return formats.find("EXR") != std::string::npos;
}

}  // namespace qrtest

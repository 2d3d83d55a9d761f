// Draw calls of the render context: the primitive calls forward to the current decoder (the
// clipped one while a vertex lies nearer than the clip depth), the indexed forms bracket them with
// the normal and texture index arrays, and the immediate 2D calls plot into the line scanner.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

namespace {

// Alpha for the line scanner: negative 0, truncated, at most 2^32 - 1.
unsigned AlphaOf(float alpha)
{
    // Written as a negation so that NaN gives 0 too.
    if (!(alpha > 0.0f))
        return 0;
    // The constant rounds to 2^32 as a float, so the conversion sees just values that fit;
    // converting a larger one would be undefined. An alpha of 127.9 gives 127.
    return alpha >= 4294967295.0f ? 0xFFFFFFFFu : unsigned(alpha);
}

}  // namespace

// Makes the two index arrays current for the length of one draw call. Afterwards they are set to
// null, not to their former values, so a plain draw that follows does not pick up stale indices,
// and indices set by hand before an indexed call are gone after it.
template <class Call>
bool CPB_Context3d::WithIndices(unsigned int const* normalIndices, unsigned int const* textureIndices,
                                Call&& call)
{
    SetNormalIndices(normalIndices);
    SetTextureIndices(textureIndices);
    // The result is held back because the index arrays must be cleared before returning.
    const bool result = call();
    SetNormalIndices(nullptr);
    SetTextureIndices(nullptr);
    return result;
}

// Generates two overloads for one primitive. The first picks the decoder by mZClipped and casts it
// to its concrete type, which is where the decode function is called; it returns true whatever the
// decoder did. The second runs the first inside WithIndices, the three arguments in the lambda
// selecting the plain overload. The chosen decoder must exist, as there is no null test.
#define PB_FORWARD(Call, Decode)                                                                          \
    bool CPB_Context3d::Call(unsigned int const* indices, unsigned int count, CPB_Point3d* colour)        \
    {                                                                                                     \
        if (mZClipped)                                                                                    \
            static_cast<DecoderClipped*>(mDecoderClipped)->Decode(indices, count, colour);                \
        else                                                                                              \
            static_cast<Decoder*>(mDecoder)->Decode(indices, count, colour);                              \
        return true;                                                                                      \
    }                                                                                                     \
    bool CPB_Context3d::Call(unsigned int const* indices, unsigned int const* normalIndices,              \
                             unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour) \
    {                                                                                                     \
        return WithIndices(normalIndices, textureIndices, [&] { return Call(indices, count, colour); });  \
    }

// Six uses give twelve methods. A new primitive needs a decode function of the same signature in
// both decoder types.
PB_FORWARD(RenderTriangles, DecodeTriangles)
PB_FORWARD(RenderQuads, DecodeQuads)
PB_FORWARD(RenderTriStrip, DecodeTriStrip)
PB_FORWARD(RenderQuadStrip, DecodeQuadStrip)
PB_FORWARD(RenderTriFan, DecodeTriFan)
PB_FORWARD(RenderPointCloud, DecodePointCloud)
#undef PB_FORWARD

bool CPB_Context3d::RenderPolygon(unsigned int const* indices, unsigned int count, CPB_Point3d* colour)
{
    // DecodePolygon is reached through the base class, so no cast is needed, and its result is
    // passed on, unlike in the other primitives.
    Decoder_Base* d = mZClipped ? mDecoderClipped : mDecoder;
    return d->DecodePolygon(indices, count, colour) != 0;
}

bool CPB_Context3d::RenderPolygon(unsigned int const* indices, unsigned int const* normalIndices,
                                  unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour)
{
    return WithIndices(normalIndices, textureIndices, [&] { return RenderPolygon(indices, count, colour); });
}

bool CPB_Context3d::RenderLines(unsigned int const* indices, unsigned int count, CPB_Point3d* colour)
{
    // Separate lines and strips share DecodeLineStrip; the last argument tells them apart, 0 here
    // and 1 in RenderLineStrip.
    if (mZClipped)
        static_cast<DecoderClipped*>(mDecoderClipped)->DecodeLineStrip(indices, count, colour, 0);
    else
        static_cast<Decoder*>(mDecoder)->DecodeLineStrip(indices, count, colour, 0);
    return true;
}

bool CPB_Context3d::RenderLineStrip(unsigned int const* indices, unsigned int count, CPB_Point3d* colour)
{
    if (mZClipped)
        static_cast<DecoderClipped*>(mDecoderClipped)->DecodeLineStrip(indices, count, colour, 1);
    else
        static_cast<Decoder*>(mDecoder)->DecodeLineStrip(indices, count, colour, 1);
    return true;
}

bool CPB_Context3d::RenderLines(unsigned int const* indices, unsigned int const* normalIndices,
                                unsigned int const* textureIndices, unsigned int count, CPB_Point3d* colour)
{
    return WithIndices(normalIndices, textureIndices, [&] { return RenderLines(indices, count, colour); });
}

bool CPB_Context3d::RenderLineStrip(unsigned int const* indices, unsigned int const* normalIndices,
                                    unsigned int const* textureIndices, unsigned int count,
                                    CPB_Point3d* colour)
{
    return WithIndices(normalIndices, textureIndices,
                       [&] { return RenderLineStrip(indices, count, colour); });
}

void CPB_Context3d::SetNormalIndices(unsigned int const* indices)
{
    // Stored, not copied: the indices must stay alive until the draws that use them are done.
    // WithIndices sets this back to null.
    mNormalIndices = indices;
}

void CPB_Context3d::SetTextureIndices(unsigned int const* indices)
{
    mTextureIndices = indices;
}

bool CPB_Context3d::RenderLine(float x0, float y0, float x1, float y1, CPB_Point3d* colour, float alpha)
{
    // Immediate lines go straight to the line scanner, past the decoders and the bound vertex
    // arrays. Colour and alpha are set before plotting and remain in the scanner afterwards.
    mLineScanner.SetColor(colour);
    mLineScanner.SetAlpha(AlphaOf(alpha));
    mLineScanner.RealLineTo(x0, y0, x1, y1);
    return true;
}

// Takes the colour as one integer instead of a point. A literal 0 fits both overloads equally
// well, so a caller has to write 0u.
bool CPB_Context3d::RenderLine(float x0, float y0, float x1, float y1, unsigned int colour, float alpha)
{
    mLineScanner.SetColor(colour);
    mLineScanner.SetAlpha(AlphaOf(alpha));
    mLineScanner.RealLineTo(x0, y0, x1, y1);
    return true;
}

bool CPB_Context3d::RenderPoint(float x, float y, CPB_Point3d* colour, float alpha)
{
    mLineScanner.SetColor(colour);
    mLineScanner.SetAlpha(AlphaOf(alpha));
    // Coordinates go to the scanner as they are, without the port scale being applied here.
    mLineScanner.PlotPoint(x, y);
    return true;
}

bool CPB_Context3d::RenderPoint(float x, float y, unsigned int colour, float alpha)
{
    mLineScanner.SetColor(colour);
    mLineScanner.SetAlpha(AlphaOf(alpha));
    mLineScanner.PlotPoint(x, y);
    return true;
}

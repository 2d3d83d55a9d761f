// What a picture file's first bytes name, and the checks of a header against the image limits and
// the file's size that run before a decoder trusts it. Stateless functions; they own nothing.
#pragma once

#include <cstdint>

// The largest image a reader of the library decodes: no side above 65535 pixels, at most 2^27
// pixels (512 MiB at 32 bits a pixel).
constexpr uint64_t kQFI_MaxImageSide = 65535;
constexpr uint64_t kQFI_MaxImagePixels = uint64_t(1) << 27;

inline bool QFI_ImageSizeAllowed(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kQFI_MaxImageSide && height <= kQFI_MaxImageSide &&
           width * height <= kQFI_MaxImagePixels;
}

// The reader a file's magic bytes name. kPnm is what FreeImage would also take for PNM: "P1" to
// "P6" as the first two bytes, whatever follows.
enum class QFIMagic {
    kNone,      // no file, or too short to tell
    kOther,     // a signature none of the kinds below
    kOpenExr,   // 76 2f 31 01
    kPnm,       // P1 to P6
    kPam,       // P7
    kPhotoshop  // "8BPS"
};
QFIMagic QFI_FileMagic(const char* path);

// Whether every packed row of a Photoshop file's merged image unpacks to exactly its row (every raw
// row is there), within the image limits and the file's size: FreeImage's Photoshop decoder trusts
// the header and the rows and overruns its buffers on damaged ones, or fills in a cut file. The file is recognised by its signature, whatever
// its name. True for other files and for the layouts not checked (large documents, zip-coded data).
// why (when given) gets the reason when it answers false.
bool QFI_PsdMergedRowsUnpack(const char* path, const char** why = nullptr);

// Whether a Photoshop file's first extra channel is the transparency of its merged picture: so
// only when its layer count is stored negative; otherwise an extra channel is one the user kept
// (a saved selection, say), and the picture is opaque. False for any other file.
bool QFI_PsdMergedAlphaIsTransparency(const char* path);

// Whether every attribute of an OpenEXR file's headers fits in the file: OpenEXR allocates an
// attribute's value at the size its header states before it reads a byte of it, so a damaged
// size asks for gigabytes. Names at most 255 bytes, sizes from 0 to the bytes left. False for a
// file that is not OpenEXR or cannot be read.
bool QFI_ExrHeadersFit(const char* path);

// Whether a Truevision TGA file is long enough for the pixels its header claims: its raw pixels, or
// for run-length coded files one packet of a count byte and a pixel for every 128 pixels. FreeImage's
// decoder allocates the whole picture and goes on reading past the end of a short file, byte by
// byte, for minutes on a header of a few bytes. False for a file that cannot be read or is too short
// for its header; the decoder judges every other field.
bool QFI_TargaPixelsFit(const char* path);

// The same for a Sun raster file: its rows of bits, each padded to 16 bits, or for byte-encoded
// files one three-byte run for every 256 bytes of them. FreeImage's decoder reads byte by byte past
// the end of a short file as its TGA decoder does.
bool QFI_SunRasterPixelsFit(const char* path);

// The same for an uncompressed Windows bitmap: its rows, each padded to 32 bits. Run-length coded
// ones may end their pixels early and are left to the decoder, which stops at the file's end.
bool QFI_BmpPixelsFit(const char* path);

// Whether a DirectDraw surface's size is within the image limits and its file long enough for its
// top level at the densest coding FreeImage reads (DXT1: 8 bytes a block of 4 x 4). FreeImage reads
// no DDS header alone and allocates what the header names: a 128-byte file once asked for 14 GB.
bool QFI_DdsPixelsFit(const char* path);

// The same for an SGI image (no header alone either): its size within the limits, its file long
// enough for its raw channels or, run-length coded, for the tables of where each row starts.
bool QFI_SgiPixelsFit(const char* path);

// Whether a GIF file's logical screen and every image descriptor it holds are within the image
// limits. FreeImage reads no GIF header alone and allocates the frame a descriptor names: 82 bytes
// once asked for 2.36 GB. A file cut within its blocks is left to the decoder.
bool QFI_GifFramesFit(const char* path);

// The same for a WBMP file (type 0, no extension headers): its size within the limits and its file
// long enough for its rows of bits, each padded to a byte.
bool QFI_WbmpPixelsFit(const char* path);

// The same for an MNG file: the size of the animation and of every PNG or JPEG picture in it within
// the limits, FreeImage decoding its first picture through its PNG and JPEG readers unchecked.
bool QFI_MngFramesFit(const char* path);

// The same for a JPEG 2000 code stream or JP2 file: the code stream's image within the limits,
// with at most four components.
bool QFI_Jpeg2000Fits(const char* path);

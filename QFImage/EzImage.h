// EzImage: the simple image facade. Load gets any image file through the format registry (or
// FreeImage directly) and CopyToARGB32 puts it into a caller's 32-bit pixels; the save functions
// write 32-bit pixels as the format a three-letter name chooses. Owns the decoded image or its own
// raw pixel buffer, never the caller's pixels.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class QFImage;
struct FIBITMAP;

// Pixels here are ARGB32: words 0xAARRGGBB stored little-endian, bytes blue, green, red, alpha.
class EzImage {
public:
    EzImage();
    ~EzImage();
    EzImage(const EzImage&) = delete;
    EzImage& operator=(const EzImage&) = delete;

    // 0 when the file was read (mWidth, mHeight, mBitsPerPixel then describe it), else 1 with a
    // message naming the file; a failed load leaves the facade empty.
    int Load(const char* path);
    // The same without the message: why gets the reason of a failure.
    int Load(const char* path, std::string* why);
    // Decodes through FreeImage alone into the raw buffer, converted to 32 bits (bottom row first,
    // as FreeImage keeps it); 0 or 1, why (when given) telling the reason of a failure.
    int LoadFreeImage(const char* path, std::string* why = nullptr);
    // True exactly when FreeImage does not know the file's type.
    static bool CanLoad(const char* path);
    // A raw buffer of width x height pixels of bitsPerPixel; 1 when bits are no multiple of 8, 5 out
    // of memory, else 0.
    int Alloc(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
    // The loaded pixels into dest, ARGB32 rows destRowBytes apart, the bottom row first when asked.
    // 0; 1 when nothing is loaded (dest is then untouched).
    int CopyToARGB32(char* dest, unsigned destRowBytes, bool bottomFirst);
    // Copies mWidth x mHeight 32-bit pixels: destination byte i of a pixel = source byte map[i].
    int PermuteBlit(const uint8_t* src, int32_t srcRowBytes, uint8_t* dst, int32_t dstRowBytes,
                    const uint8_t map[4]);
    // The same into the raw buffer (row bytes mWidth x 4).
    int PermuteBlit(const uint8_t* src, int32_t srcRowBytes, const uint8_t map[4]);

    // Writes any image as a Radiance file from its float rows: 0, 1 no rows, 4 cannot write, 5 memory.
    static int SaveHDR(const char* path, QFImage* image);
    // Saves ARGB32 pixels as format ("png", "tif", "bmp", "jpg", "tga", "hdr", "xpm", "pbm", "pgm"
    // through FreeImage, "psd" through our writer): 0 saved, 1 no pixels or no bitmap, 4 the write
    // failed, 6 no such format. topDown: the first row in memory is the top one. fullAlpha sets
    // alpha to 255, else invertAlpha turns it to 255 - alpha (for "psd" in the caller's buffer).
    static int SaveARGBAs(const char* path, const char* format, uint8_t* pixels, uint32_t width,
                          uint32_t height, int32_t rowBytes, bool topDown, bool invertAlpha, int flags,
                          bool fullAlpha, float dpiX, float dpiY, bool unused = false);
    // The same into a new byte array (*out, released with delete[]) of *outSize bytes; 4 for a null
    // output pointer, 6 for "psd" and "exr".
    static int SaveARGBAsToBuffer(uint8_t** out, size_t* outSize, const char* format, uint8_t* pixels,
                                  uint32_t width, uint32_t height, int32_t rowBytes, bool topDown,
                                  bool invertAlpha, int flags, bool fullAlpha, float dpiX, float dpiY,
                                  bool unused = false);
    // FreeImage save flags for the format: 0, 1 (run-length BMP), or a JPEG quality 10..100 with the
    // progressive flag; unknown and null names leave them.
    static void EnforceCompressionForFormat(const char* format, int& flags);
    // True for "png"; otherwise unchanged.
    static void EnforceUnpremultiplyForFormat(const char* format, bool& unpremultiply);

    uint32_t mWidth = 0;         // pixels per row of the loaded image
    uint32_t mHeight = 0;        // rows
    uint32_t mBitsPerPixel = 0;  // of the image or the raw buffer
    int32_t mRowBytes = 0;       // of the raw buffer
    uint8_t* mRaw = nullptr;     // owns; from LoadFreeImage or Alloc
    QFImage* mImage = nullptr;   // owns; from the registry

    // Set once FreeImage has been initialised for the facade.
    static std::atomic<bool> mInitialized;

private:
    void Release();
};

// The FreeImage format of a three-letter lower-case name, -1 for any other or null.
int EzImage_FiformatFromFormat(const char* format);
// A new FreeImage bitmap of the pixels for saving as fif (24-bit for JPEG and BMP, float RGB for
// HDR), with the alpha flags applied and the resolution in dots per metre; null when it cannot be
// made.
FIBITMAP* EzImage_SaveARGBAsToBmp(int fif, const uint8_t* pixels, uint32_t width, uint32_t height,
                                  int32_t rowBytes, bool topDown, bool invertAlpha, int flags, bool fullAlpha,
                                  float dpiX, float dpiY, bool unused);

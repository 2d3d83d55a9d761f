// RV_ImageIo: the one entry point for reading and writing still images, over a fixed table of image
// plug-ins (plain function sets). Owns the table; borrows every image and path it is given.
//
// A read runs in two steps so the caller can size the destination in between:
//   StartImgRead(type, path, maxSize) → handle, width, height    (header only)
//   caller's image Initialize(width, height, 32)
//   FinishImgRead(type, handle, image) or CancelImgRead(type, handle)   (both release the handle)
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_writeerror.h"

#include <cstddef>

// One plug-in: its entry points and the type names copied out of them at registration. Every
// index an entry point takes is local to the plug-in.
struct RV_ImgPlugin {
    static constexpr int kMaxTypes = 8;

    long readCount;                 // MIME types read, at most kMaxTypes
    char readTypes[kMaxTypes][32];  // MIME type of each read type
    long (*ReadTypeCount)();
    const char* (*GetReadType)(long type);
    const char* (*GetReadExtn)(long type);  // file extension of a read type

    long writeCount;  // formats written, at most kMaxTypes
    char writeNames[kMaxTypes][16];
    char writeExtns[kMaxTypes][8];
    long (*WriteTypeCount)();
    const char* (*GetWriteName)(long type);
    const char* (*GetWriteExtn)(long type);

    // Opens and reads the header; false means no handle is outstanding. width and height are what
    // FinishImgRead delivers (a plug-in may already reduce them when maxSize > 0). On failure why
    // (kRVi_ReadWhyBytes, or null: the plug-in prints its library's message) says why.
    bool (*StartImgRead)(long type, const char* path, long maxSize, unsigned long* handle, long* width,
                         long* height, bool* hasAlpha, char* why);
    // Decodes into dest (32 bits, the announced size) and releases the handle in every case.
    bool (*FinishImgRead)(long type, unsigned long handle, RV_image* dest, char* why);
    void (*CancelImgRead)(long type, unsigned long handle);
    // Writes a 32-bit image; quality 1 to 100 (JPEG); flag is passed false. On failure *error (when
    // given) holds the call that failed (open, write or close) with its errno, on path.
    bool (*WriteImgFile)(long type, const char* path, RV_image* image, bool flag, int quality,
                         RV_WriteError* error);
};

constexpr int kMaxImgPlugins = 8;
extern RV_ImgPlugin gImgPlugins[kMaxImgPlugins];  // written only by Init/ExitImageLoader
extern int gNumImgPlugins;                        // records in use (2 after InitImageLoader)

// Results: 0, -1 out of memory, -3 null argument, -5 file unreadable, -6 file not opened,
// -7 file not written, -8 unknown format (rv_base/rv_result.h).
//
// After InitImageLoader the table is read-only, so loads and saves may run on several threads at
// once (each read keeps its state in its own handle).
class RV_ImageIo {
public:
    // Write-format indices: the write formats of all plug-ins numbered in table order (JPEG 0,
    // BMP 1, Targa 2, PNG 3); Format_PSD is not a plug-in format. -1 until InitImageLoader.
    static int Format_JPEG;
    static int Format_BMP;
    static int Format_TGA;
    static int Format_PNG;
    static constexpr int Format_PSD = 4096;

    // "*.jpg;*.bmp;*.gif;*.tga;*.png;*.jpeg;*.psd;*.tif;*.tiff" with the built-in plug-ins: one
    // pattern per read type in table order, then "*.jpeg", then the PSD and TIFF patterns.
    static RV_String ReadFormatList;

    // Registers the built-in plug-ins (JPEG, then PNG), releasing an earlier registration first.
    static void InitImageLoader();
    // Forgets every plug-in: afterwards no format is known and every save gives -8.
    static void ExitImageLoader();

    // Reads any image file into image at 32 bits (bytes alpha, red, green, blue).
    //  - "file.psd*N*" names layer N of a Photoshop file; "file.png*2*" reads file.png itself.
    //  - With fillTransparent, a pixel of alpha 0 takes the rounded average colour of the pixels of
    //    its 3 × 3 neighbourhood whose alpha is not 0 (its alpha stays 0).
    //  - With maxSize > 0 a larger image is shrunk (smoothly) so that its longer side is maxSize
    //    and the other round(maxSize × short / long), at least 1: 4000 × 1000 at 500 is 500 × 125.
    // On failure the image is untouched (-8, -6) or holds undefined pixels (-5, -1; -1 only when
    // memory for the pixels ran out), and why (when given) gets the reason in words: the system's
    // for a file that is not there or not a file,
    // else the reader's ("Not a PNG file", "a damaged Photoshop file: ..."); then no reader prints
    // its own message.
    static int LoadImage(const char* path, RV_BaseImage* image, int maxSize, bool fillTransparent,
                         RV_String* why = nullptr);
    // The one line naming an unreadable picture and why, on standard error.
    static void ReportUnreadable(const char* path, const char* why);
    // Like LoadImage through the plug-ins only; a larger image is shrunk without smoothing.
    static int LoadThumbnail(const char* path, RV_BaseImage* image, int maxSize);
    // Writes the whole image in a global write format; 0, -7 (not written) or -8 (no such format).
    // With premultiplied the file gets straight colour (as after PrepForBlackAlpha): the PNG
    // writer converts while it writes and leaves the image alone, the others get the image
    // converted in place first. *error (when given) says why a file was not written, or that it
    // was but its folder could not be flushed (inPlace: the call still fails).
    static int SaveImage(const char* path, RV_BaseImage* image, int format, int quality,
                         bool premultiplied = false, RV_WriteError* error = nullptr);

    static int CountWriteFormats();
    // Name ("JPEG") or extension ("jpg") of a global write format; "" out of range.
    static const char* GetWriteFormatName(int format);
    static const char* GetWriteFormatExtension(int format);

    // File-dialog filters, cut to fit size bytes (always NUL-terminated when size > 0):
    // write "JPG|*.jpg|BMP|*.bmp|TGA|*.tga|PNG|*.png||",
    // read "Image Files|*.jpg;*.bmp;*.gif;*.tga;*.png|All Files (*.*)|*.*||".
    static void GetWriteFilter(char* buffer, size_t size);
    static void GetReadFilter(char* buffer, size_t size);

    // Whether the lower-cased text after the path's last "." is a write or read extension.
    static bool CanWriteImage(const char* path);
    static bool CanReadImage(const char* path);
};

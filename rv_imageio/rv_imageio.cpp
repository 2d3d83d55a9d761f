/*
 * Loads and saves pictures by sending each path to a registered plug-in, to the Photoshop layer
 * reader or to the general loader. InitImageLoader has to run first: it fills the plug-in table
 * that the lookups, the format numbers and the file dialog filters are drawn from. A load picks
 * its reader by the path's type, decodes into 32-bit pixels with the bytes alpha, red, green,
 * blue, and then optionally fills transparent pixels and shrinks. A save turns a global format
 * number back into a plug-in and its local type, writes a temporary file and lets that replace the
 * old one. The table is shared state without a lock here.
 */
#include "rv_imageio/rv_imageio.h"

#include "QFImage/EzImage.h"
#include "QFImage/QFIHeaderCheck.h"
#include "QFImage/QFImageWorld.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imagelimits.h"
#include "rv_imageio/rv_jpegplugin.h"
#include "rv_imageio/rv_pngplugin.h"
#include "rv_imageio/rv_psdreader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <sys/stat.h>

// Entries 0 to gNumImgPlugins − 1 are in use. Their order decides which reader wins when two claim
// a type, and it fixes the global write format numbers.
RV_ImgPlugin gImgPlugins[kMaxImgPlugins];
int gNumImgPlugins = 0;

// These hold global write format numbers. They start at −1, which FindWriter refuses, and Register
// sets them when it meets a writer with the matching extension.
int RV_ImageIo::Format_JPEG = -1;
int RV_ImageIo::Format_BMP = -1;
int RV_ImageIo::Format_TGA = -1;
int RV_ImageIo::Format_PNG = -1;
RV_String RV_ImageIo::ReadFormatList;

namespace {

// ---- Registration ---------------------------------------------------------------------------

struct PluginEntryPoints {
    // The indices passed to these functions are local to the plug-in and start at 0; only
    // FindWriter deals in global numbers.
    long (*ReadTypeCount)();
    const char* (*GetReadType)(long);
    const char* (*GetReadExtn)(long);
    long (*WriteTypeCount)();
    const char* (*GetWriteName)(long);
    const char* (*GetWriteExtn)(long);
    bool (*StartImgRead)(long, const char*, long, unsigned long*, long*, long*, bool*, char*);
    bool (*FinishImgRead)(long, unsigned long, RV_image*, char*);
    void (*CancelImgRead)(long, unsigned long);
    bool (*WriteImgFile)(long, const char*, RV_image*, bool, int, RV_WriteError*);
};

// The order matters: the write formats of the first entry take the global numbers from 0, and
// those of the next entry follow on.
const PluginEntryPoints kBuiltInPlugins[] = {
    {JPEG_ReadTypeCount, JPEG_GetReadType, JPEG_GetReadExtn, JPEG_WriteTypeCount, JPEG_GetWriteName,
     JPEG_GetWriteExtn, JPEG_StartImgRead, JPEG_FinishImgRead, JPEG_CancelImgRead, JPEG_WriteImgFile},
    {PNG_ReadTypeCount, PNG_GetReadType, PNG_GetReadExtn, PNG_WriteTypeCount, PNG_GetWriteName,
     PNG_GetWriteExtn, PNG_StartImgRead, PNG_FinishImgRead, PNG_CancelImgRead, PNG_WriteImgFile},
};

// Copies text (null gives "") into a buffer of size bytes, cut to fit.
void CopyName(char* buffer, size_t size, const char* text)
{
    // Going through "%s" keeps a percent sign in a name literal, and snprintf ends the text with a
    // null even when it cuts it.
    snprintf(buffer, size, "%s", text ? text : "");
}

long ClampCount(long count)
{
    // The result bounds the loops that fill and search the per-type name arrays, so types a
    // plug-in reports beyond kMaxTypes are ignored and a negative count means none.
    return count < 0 ? 0 : (count > RV_ImgPlugin::kMaxTypes ? RV_ImgPlugin::kMaxTypes : count);
}

// Fills the next table entry and numbers its write types. On entry *formatsBefore is the number of
// write types of the earlier plug-ins, and on return it includes this one's: with 3 before, local
// type 0 becomes global format 3. FindWriter reverses this sum, so both must walk the table in the
// same order.
void Register(const PluginEntryPoints& e, int* formatsBefore)
{
    RV_ImgPlugin& p = gImgPlugins[gNumImgPlugins];
    p = RV_ImgPlugin{};
    p.ReadTypeCount = e.ReadTypeCount;
    p.GetReadType = e.GetReadType;
    p.GetReadExtn = e.GetReadExtn;
    p.WriteTypeCount = e.WriteTypeCount;
    p.GetWriteName = e.GetWriteName;
    p.GetWriteExtn = e.GetWriteExtn;
    p.StartImgRead = e.StartImgRead;
    p.FinishImgRead = e.FinishImgRead;
    p.CancelImgRead = e.CancelImgRead;
    p.WriteImgFile = e.WriteImgFile;

    p.readCount = ClampCount(p.ReadTypeCount());
    for (long i = 0; i < p.readCount; i++)
        CopyName(p.readTypes[i], sizeof p.readTypes[i], p.GetReadType(i));

    p.writeCount = ClampCount(p.WriteTypeCount());
    for (long i = 0; i < p.writeCount; i++) {
        CopyName(p.writeNames[i], sizeof p.writeNames[i], p.GetWriteName(i));
        CopyName(p.writeExtns[i], sizeof p.writeExtns[i], p.GetWriteExtn(i));
        const int global = *formatsBefore + static_cast<int>(i);
        const char* extension = p.writeExtns[i];
        // The format is recognised by its extension, in exactly this lower-case spelling, and not
        // by its display name. If two plug-ins write the same extension, the one registered later
        // sets the number.
        if (strcmp(extension, "jpg") == 0)
            RV_ImageIo::Format_JPEG = global;
        else if (strcmp(extension, "bmp") == 0)
            RV_ImageIo::Format_BMP = global;
        else if (strcmp(extension, "tga") == 0)
            RV_ImageIo::Format_TGA = global;
        else if (strcmp(extension, "png") == 0)
            RV_ImageIo::Format_PNG = global;
    }
    *formatsBefore += static_cast<int>(p.writeCount);
    // Raised last, because the lookups stop at this count and the entry has to be complete before
    // they reach it.
    gNumImgPlugins++;
}

// ---- Lookup ---------------------------------------------------------------------------------

// The first plug-in and local read type whose MIME type equals the path's, by its extension.
const RV_ImgPlugin* FindReader(const char* path, long* type)
{
    const RV_String mime = RV_Path(path).Type();
    for (int i = 0; i < gNumImgPlugins; i++) {
        const RV_ImgPlugin& p = gImgPlugins[i];
        for (long t = 0; t < p.readCount; t++) {
            if (mime == p.readTypes[t]) {
                *type = t;
                return &p;
            }
        }
    }
    // *type keeps the caller's value here. LoadImage takes the null as its cue for the general
    // loader, LoadThumbnail as an unknown format.
    return nullptr;
}

// The plug-in and local index of a global write format, or null.
const RV_ImgPlugin* FindWriter(int format, long* type)
{
    if (format < 0)
        return nullptr;
    // Subtracts the write counts of the plug-ins passed over. With counts of 3 and 1, format 3 is
    // not below 3, becomes 0 and selects type 0 of the second plug-in; format 4 runs off the end
    // and gives null.
    long local = format;
    for (int i = 0; i < gNumImgPlugins; i++) {
        const RV_ImgPlugin& p = gImgPlugins[i];
        if (local < p.writeCount) {
            *type = local;
            return &p;
        }
        local -= p.writeCount;
    }
    return nullptr;
}

// The lower-cased text after the path's last "."; empty without one.
RV_String LowerExtension(const char* path)
{
    RV_String text(path);
    RV_String extension = text.Find('.') >= 0 ? text.RightAfter('.') : RV_String();
    // Only the path's side is lowered, so a plug-in's extension has to be lower case to match in
    // CanReadImage and CanWriteImage.
    extension.ToLower();
    return extension;
}

// ---- Pixels ---------------------------------------------------------------------------------

void CopyPixels(const RV_image& src, const RV_image& dst)
{
    // Copies row by row because the two row strides may differ, and leaves any padding alone. The
    // destination must be at least as wide and as high as the source, which nothing here checks;
    // the callers give it the same size.
    const size_t bytes = static_cast<size_t>(src.width) * 4;
    for (int32_t y = 0; y < src.height; y++)
        memcpy(dst.pixels + static_cast<size_t>(y) * dst.rowBytes,
               src.pixels + static_cast<size_t>(y) * src.rowBytes, bytes);
}

// Size that fits maxSize: the longer side maxSize, the other round(maxSize × short / long), half
// away from zero, clamped to 1..maxSize.
void FittedSize(int width, int height, int maxSize, int* fitWidth, int* fitHeight)
{
    const int64_t longer = width > height ? width : height;
    const int64_t shorter = width > height ? height : width;
    // Adding half the divisor before dividing rounds to nearest: 200 × 5 fitted to 100 gives (1000
    // + 200) / 400 = 3 for an exact 2.5. The 64-bit type keeps the product from overflowing. The
    // longer side must not be 0; both callers come here only when a side exceeds a positive
    // maxSize.
    int64_t other = (2 * int64_t(maxSize) * shorter + longer) / (2 * longer);
    // A long thin picture can round to nothing: 5000 × 10 fitted to 100 gives (2000 + 5000) /
    // 10000 = 0, and a side of 0 would leave no picture.
    if (other < 1)
        other = 1;
    if (other > maxSize)
        other = maxSize;
    *fitWidth = width >= height ? maxSize : static_cast<int>(other);
    *fitHeight = width >= height ? static_cast<int>(other) : maxSize;
}

// Gives each pixel of alpha 0 the average colour of the non-transparent pixels of its 3 × 3
// neighbourhood (each channel rounded half away from zero); pixels filled earlier in the pass keep
// alpha 0 and so do not count.
void FillTransparent(const RV_image& image)
{
    // Works in place in a single pass. Since a filled pixel keeps alpha 0 and is never read as a
    // source, the result does not depend on the scan order and the colour spreads by one pixel
    // only.
    const int32_t w = image.width;
    const int32_t h = image.height;
    for (int32_t y = 0; y < h; y++) {
        uint8_t* row = image.pixels + static_cast<size_t>(y) * image.rowBytes;
        for (int32_t x = 0; x < w; x++) {
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            if (p[0] != 0)
                continue;
            uint32_t n = 0;
            uint32_t r = 0;
            uint32_t g = 0;
            uint32_t b = 0;
            for (int32_t ny = y - 1; ny <= y + 1; ny++) {
                // Neighbours beyond the edge are left out, not mirrored, so a corner pixel
                // averages at most 3 others.
                if (ny < 0 || ny >= h)
                    continue;
                const uint8_t* nrow = image.pixels + static_cast<size_t>(ny) * image.rowBytes;
                for (int32_t nx = x - 1; nx <= x + 1; nx++) {
                    if (nx < 0 || nx >= w)
                        continue;
                    const uint8_t* q = nrow + static_cast<size_t>(nx) * 4;
                    if (q[0] == 0)
                        continue;
                    n++;
                    r += q[1];
                    g += q[2];
                    b += q[3];
                }
            }
            // Without a visible neighbour the pixel keeps its stored colour; this also avoids
            // dividing by zero below.
            if (n == 0)
                continue;
            // Twice the sum plus n over 2n rounds the average: two neighbours of 10 and 13 give
            // (46 + 2) / 4 = 12 for 11.5.
            p[1] = static_cast<uint8_t>((2 * r + n) / (2 * n));
            p[2] = static_cast<uint8_t>((2 * g + n) / (2 * n));
            p[3] = static_cast<uint8_t>((2 * b + n) / (2 * n));
        }
    }
}

// Shrinks the image smoothly to its fitted size when a side exceeds maxSize (> 0).
int Shrink(RV_BaseImage* image, int maxSize)
{
    // Never enlarges: a picture that already fits, or a maxSize of 0 or less, leaves the image as
    // it is.
    if (maxSize <= 0 || (image->Width() <= maxSize && image->Height() <= maxSize))
        return RV_OK;
    int width = 0;
    int height = 0;
    FittedSize(image->Width(), image->Height(), maxSize, &width, &height);
    // The scaled pixels need a buffer of their own, because giving the image its new size below
    // discards the pixels they are made from. They are copied back afterwards.
    RV_BaseImage scaled;
    if (scaled.Initialize(width, height, 32) != RV_OK) {
        image->Free();
        return RVi_Error(RV_ERR_NO_MEMORY);
    }
    RV_ImageOps::StretchBlit(image->Image(), scaled.Image(), 0, 0, width, height, true);
    if (image->Initialize(width, height, 32) != RV_OK)
        return RVi_Error(RV_ERR_NO_MEMORY);
    CopyPixels(*scaled.Image(), *image->Image());
    return RV_OK;
}

// The general loader takes a Photoshop file's first extra channel for transparency, whatever the
// file says it is, and keeps the colours of a transparent merged picture as they are stored: blended
// over white. An extra channel that is no transparency leaves the picture opaque; a transparent one
// gets its colours back from the white.
void FixPhotoshopTransparency(const RV_image& d, bool transparency)
{
    for (int32_t y = 0; y < d.height; y++) {
        uint8_t* p = d.pixels + static_cast<size_t>(y) * d.rowBytes;
        for (int32_t x = 0; x < d.width; x++, p += 4) {
            const int a = p[0];
            if (!transparency) {
                p[0] = 255;
                continue;
            }
            // At alpha 255 no white was mixed in, and at 0 nothing of the colour is left to
            // recover and the division below would be by zero.
            if (a == 0 || a == 255)
                continue;
            for (int c = 1; c < 4; c++) {
                // Blending over white stores colour × a / 255 + (255 − a); this solves for the
                // colour, with a / 2 added for rounding. For a = 128 and a stored 177: (177 − 127)
                // × 255 + 64 = 12814, and 12814 / 128 gives 100. A stored value below 255 − a
                // comes out negative, hence the clamp.
                const int colour = ((p[c] - (255 - a)) * 255 + a / 2) / a;
                p[c] = static_cast<uint8_t>(std::clamp(colour, 0, 255));
            }
        }
    }
}

// Through the general image loader: its ARGB words byte-swapped into the bytes alpha, red, green,
// blue.
int LoadThroughEzImage(const char* path, RV_BaseImage* image, std::string* why)
{
    // This check runs before the general loader is given the file, and its failure ends the load
    // with the message it left in damage.
    const char* damage = nullptr;
    if (!QFI_PsdMergedRowsUnpack(path, &damage)) {
        *why = damage;
        return RVi_Error(RV_ERR_UNREADABLE_FILE);
    }
    EzImage ez;
    int loaded = 1;
    // Exceptions end here and become result codes. bad_alloc is caught first because it derives
    // from std::exception and would otherwise be reported as a damaged file.
    try {
        loaded = ez.Load(path, why);
    } catch (const std::bad_alloc&) {
        *why = "out of memory";
        return RVi_Error(RV_ERR_NO_MEMORY);
    } catch (const std::exception& error) {
        // A damaged OpenEXR file (the library throws): unreadable like any other.
        *why = std::string("a damaged OpenEXR file (") + error.what() + ")";
        return RVi_Error(RV_ERR_UNREADABLE_FILE);
    }
    if (loaded != 0)
        return RVi_Error(RV_ERR_UNKNOWN_FORMAT);
    // Has to come before the conversions to int in the next step, which a very large unsigned size
    // would not survive.
    if (!RVi_ImageSizeAllowed(ez.mWidth, ez.mHeight)) {
        *why = "a picture beyond the image limits";
        return RVi_Error(RV_ERR_UNREADABLE_FILE);
    }
    if (image->Initialize(static_cast<int>(ez.mWidth), static_cast<int>(ez.mHeight), 32) != RV_OK) {
        *why = "out of memory";
        return RVi_Error(RV_ERR_NO_MEMORY);
    }
    const RV_image& d = *image->Image();
    if (ez.CopyToARGB32(reinterpret_cast<char*>(d.pixels), static_cast<unsigned>(d.rowBytes), false) != 0) {
        *why = "its pixels cannot be converted to 8-bit colour";
        return RVi_Error(RV_ERR_UNREADABLE_FILE);
    }
    // On a little-endian machine the word 0x80FF4000 (alpha 80, red FF, green 40, blue 00) lies in
    // memory as 00 40 FF 80; swapped, its bytes read 80 FF 40 00, the order the rest of this code
    // expects.
    for (int32_t y = 0; y < d.height; y++) {
        uint32_t* word = reinterpret_cast<uint32_t*>(d.pixels + static_cast<size_t>(y) * d.rowBytes);
        for (int32_t x = 0; x < d.width; x++)
            word[x] = __builtin_bswap32(word[x]);
    }
    // Must follow the swap, since the correction looks for alpha in the first byte of each pixel.
    if (QFI_FileMagic(path) == QFIMagic::kPhotoshop)
        FixPhotoshopTransparency(d, QFI_PsdMergedAlphaIsTransparency(path));
    return RV_OK;
}

// Layer layerText (decimal, from 0) of a Photoshop file; any failure gives -5.
int LoadPsdLayer(const char* path, const RV_String& layerText, RV_BaseImage* image, std::string* why)
{
    const char* text = layerText;
    char* end = nullptr;
    // strtol touches errno only on failure, so it is cleared first to tell an overflow from an
    // older error.
    errno = 0;
    const long layer = strtol(text, &end, 10);
    // Refuses text without digits, text with anything after the number such as "3x", negative
    // numbers, and values that would not fit the int the reader takes.
    if (end == text || *end != '\0' || errno != 0 || layer < 0 || layer > INT_MAX) {
        *why = std::string("no layer ") + text;
        return RVi_Error(RV_ERR_UNREADABLE_FILE);
    }
    RV_PsdReader reader;
    if (reader.Open(path) != RV_OK || reader.ReadLayer(static_cast<int>(layer), image) != RV_OK) {
        *why = reader.ErrorMessage() ? reader.ErrorMessage() : "";
        return RVi_Error(RV_ERR_UNREADABLE_FILE);
    }
    return RV_OK;
}

// Through the plug-in that reads the path's type.
int LoadThroughPlugin(const RV_ImgPlugin& plugin, long type, const char* path, RV_BaseImage* image,
                      int maxSize, char* why)
{
    // Reading has two steps: StartImgRead reports the size and hands out a handle, then
    // FinishImgRead decodes into a buffer of that size. Every exit between the two must pass the
    // handle to CancelImgRead; after FinishImgRead, successful or not, no cancel follows.
    unsigned long handle = 0;
    long width = 0;
    long height = 0;
    bool hasAlpha = false;
    if (!plugin.StartImgRead(type, path, maxSize, &handle, &width, &height, &hasAlpha, why))
        return RVi_Error(RV_ERR_FILE_NOT_OPENED);
    // Initialize keeps a plain image's buffer when it already has this size and depth; an
    // image sharing pixels it does not own gets private ones.
    // A picture beyond the limits is the file's fault; memory short is the machine's (-1).
    if (!RVi_ImageSizeAllowed(width, height)) {
        plugin.CancelImgRead(type, handle);
        RVi_GiveReadFailure(why, "a picture beyond the image limits");
        return RVi_Error(RV_ERR_UNREADABLE_FILE);
    }
    if (image->Initialize(static_cast<int>(width), static_cast<int>(height), 32) != RV_OK ||
        !image->IsValid()) {
        plugin.CancelImgRead(type, handle);
        RVi_GiveReadFailure(why, "out of memory");
        return RVi_Error(RV_ERR_NO_MEMORY);
    }
    // dest describes the image's own buffer, so the plug-in decodes straight into it without a
    // copy.
    RV_image dest;
    image->FillImage(&dest);
    if (!plugin.FinishImgRead(type, handle, &dest, why))
        return RVi_Error(RV_ERR_UNREADABLE_FILE);
    return RV_OK;
}

// Why the file at path failed to load: the system's word when it is not there or not a file, else
// the reader's, else the result's.
std::string FailureReason(const char* path, const std::string& reader, int result)
{
    // Asked first, so that a missing file is reported as missing whatever the reader made of it.
    // The switch below speaks only when the reader gave no reason.
    struct stat info;
    if (stat(path, &info) != 0)
        return strerror(errno);
    if (S_ISDIR(info.st_mode))
        return strerror(EISDIR);
    if (!reader.empty())
        return reader;
    switch (result) {
        case RV_ERR_NO_MEMORY:
            return "out of memory";
        case RV_ERR_UNKNOWN_FORMAT:
            return "no reader knows its format";
        case RV_ERR_FILE_NOT_OPENED:
            return "the file cannot be opened";
        default:
            return "the file is damaged or cut short";
    }
}

}  // namespace

// ---- Registration ---------------------------------------------------------------------------

void RV_ImageIo::InitImageLoader()
{
    // A repeated call starts over, so that plug-ins are not listed twice and the format numbers
    // begin at 0 again.
    if (gNumImgPlugins > 0)
        ExitImageLoader();
    int formats = 0;
    for (const PluginEntryPoints& plugin : kBuiltInPlugins)
        Register(plugin, &formats);

    RV_String list;
    for (int i = 0; i < gNumImgPlugins; i++) {
        const RV_ImgPlugin& p = gImgPlugins[i];
        for (long t = 0; t < p.readCount; t++) {
            list += "*.";
            list += p.GetReadExtn(t);
            list += ";";
        }
    }
    // Adds patterns beyond the plug-ins' own extensions. Each entry before it ends in ";", so the
    // list needs no separator here.
    list += "*.jpeg;*.psd;*.tif;*.tiff";
    ReadFormatList = list;
}

// Afterwards the lookups find no plug-in: SaveImage reports an unknown format, and LoadImage
// passes ordinary files to the general loader.
void RV_ImageIo::ExitImageLoader()
{
    for (int i = 0; i < gNumImgPlugins; i++)
        gImgPlugins[i] = RV_ImgPlugin{};
    gNumImgPlugins = 0;
}

// ---- Loading --------------------------------------------------------------------------------

int RV_ImageIo::LoadImage(const char* path, RV_BaseImage* image, int maxSize, bool fillTransparent,
                          RV_String* why)
{
    if (!path || !image)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);

    // "file*N*": layer N of file, when the text between the first two "*" is not empty.
    const RV_String full(path);
    RV_String filePath = full;
    RV_String layerText;
    bool hasLayer = false;
    const int length = full.Length();
    if (length > 0 && full.GetAt(length - 1) == '*') {
        // For "a.psd*2*" first is 5 and second is 7, which gives layer "2" of "a.psd". For
        // "a.psd**" second is 6, not above first + 1, and for a lone closing "*" the failed search
        // gives second = first; in both cases the whole path is taken as the file name.
        const int first = full.Find('*');
        const int second = first + 1 + full.Slice(first + 1, length).Find('*');
        if (second > first + 1) {
            hasLayer = true;
            layerText = full.Slice(first + 1, second);
            filePath = full.Left(first);
        }
    }

    long type = 0;
    int result = RV_OK;
    std::string reason;
    char pluginWhy[kRVi_ReadWhyBytes] = "";
    // The layer text counts only for a Photoshop file. With another type it is dropped and the
    // file before the first "*" is loaded whole.
    if (hasLayer && RV_Path(filePath).Type() == "image/x-photoshop") {
        result = LoadPsdLayer(filePath, layerText, image, &reason);
    } else if (const RV_ImgPlugin* plugin = FindReader(filePath, &type)) {
        result = LoadThroughPlugin(*plugin, type, filePath, image, maxSize, why ? pluginWhy : nullptr);
        reason = pluginWhy;
    } else {
        result = LoadThroughEzImage(filePath, image, &reason);
    }
    if (result != RV_OK) {
        if (why)
            *why = FailureReason(filePath, reason, result).c_str();
        return result;
    }

    // Filling comes before shrinking, so the scaler works on pixels that already carry their
    // neighbours' colours.
    if (fillTransparent)
        FillTransparent(*image->Image());
    // Only the plug-in was told maxSize; the layer reader and the general loader deliver full
    // size. This step brings down whatever is still too large, and its result becomes the result
    // of the load.
    return Shrink(image, maxSize);
}

void RV_ImageIo::ReportUnreadable(const char* path, const char* why)
{
    QFI_ReportUnreadable(path, why);
}

// Loads through the plug-ins only: without the general loader, a path whose type no plug-in reads
// gives an unknown format, and a "*N*" suffix has no special meaning here.
int RV_ImageIo::LoadThumbnail(const char* path, RV_BaseImage* image, int maxSize)
{
    if (!path || !image)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    long type = 0;
    const RV_ImgPlugin* plugin = FindReader(path, &type);
    if (!plugin)
        return RVi_Error(RV_ERR_UNKNOWN_FORMAT);
    unsigned long handle = 0;
    long width = 0;
    long height = 0;
    bool hasAlpha = false;
    if (!plugin->StartImgRead(type, path, maxSize, &handle, &width, &height, &hasAlpha, nullptr))
        return RVi_Error(RV_ERR_FILE_NOT_OPENED);
    // Decoding goes into a buffer of its own, so the caller's image keeps its content until the
    // file has been read completely.
    RV_BaseImage full;
    if (!RVi_ImageSizeAllowed(width, height) ||
        full.Initialize(static_cast<int>(width), static_cast<int>(height), 32) != RV_OK) {
        plugin->CancelImgRead(type, handle);
        return RVi_Error(RV_ERR_NO_MEMORY);
    }
    RV_image dest;
    full.FillImage(&dest);
    if (!plugin->FinishImgRead(type, handle, &dest, nullptr))
        return RVi_Error(RV_ERR_UNREADABLE_FILE);

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    if (maxSize <= 0 || (w <= maxSize && h <= maxSize)) {
        if (image->Initialize(w, h, 32) != RV_OK)
            return RVi_Error(RV_ERR_NO_MEMORY);
        CopyPixels(*full.Image(), *image->Image());
        return RV_OK;
    }
    int fitWidth = 0;
    int fitHeight = 0;
    FittedSize(w, h, maxSize, &fitWidth, &fitHeight);
    if (image->Initialize(fitWidth, fitHeight, 32) != RV_OK)
        return RVi_Error(RV_ERR_NO_MEMORY);
    // Scales directly into the caller's image. Shrink needs a third buffer because its source and
    // target are the same image; here the source is separate.
    RV_ImageOps::StretchBlit(full.Image(), image->Image(), 0, 0, fitWidth, fitHeight, false);
    return RV_OK;
}

// ---- Saving ---------------------------------------------------------------------------------

int RV_ImageIo::SaveImage(const char* path, RV_BaseImage* image, int format, int quality, bool premultiplied,
                          RV_WriteError* error)
{
    // Stands in when the caller wants no details, so the code below can write through error
    // without testing it.
    RV_WriteError unused;
    if (!error)
        error = &unused;
    error->Clear();
    long type = 0;
    const RV_ImgPlugin* plugin = FindWriter(format, &type);
    if (!plugin)
        return RVi_Error(RV_ERR_UNKNOWN_FORMAT);
    if (!path || !image) {
        error->Set(EINVAL, "open", "");
        return RVi_Error(RV_ERR_FILE_NOT_WRITTEN);
    }
    RV_image whole;
    image->FillImage(&whole);
    // The PNG writer is told that the pixels are premultiplied and deals with that itself. For the
    // other writers PrepForBlackAlpha is run first and the flag is passed as false, so exactly one
    // of the two handles it.
    const bool writerStraightens = plugin->WriteImgFile == PNG_WriteImgFile;
    if (premultiplied && !writerStraightens)
        RV_ImageOps::PrepForBlackAlpha(&whole);
    // The writer fills a new file beside the old one, which it replaces only once whole: a failed
    // write (a full disk) keeps the older file of that name. errno and *error tell the caller why.
    RV_ReplacingFile file(path);
    if (!file.IsMade()) {
        *error = file.Error();
        errno = error->error;
        return RVi_Error(RV_ERR_FILE_NOT_WRITTEN);
    }
    // Cleared so that a writer that fails without setting errno does not pass on an older error.
    errno = 0;
    RV_WriteError written;
    if (!plugin->WriteImgFile(type, file.TempPath(), &whole, premultiplied && writerStraightens, quality,
                              &written)) {
        // The plug-in names the call that failed on the name it was given: the temporary's, which
        // is told as the replacing file tells its own writes.
        if (!written.IsSet())
            written.Take("write", "");
        written.path = file.WrittenPath();
        *error = written;
        // Set after the copies above, which could change errno themselves.
        errno = error->error;
        return RVi_Error(RV_ERR_FILE_NOT_WRITTEN);
    }
    // The older file is replaced only here, so every failure above returns before this step.
    if (!file.Commit()) {
        *error = file.Error();
        errno = error->error;
        return RVi_Error(RV_ERR_FILE_NOT_WRITTEN);
    }

    // Matched against the name the plug-in registered, so the spelling has to agree with it
    // exactly. A format that is not listed is saved all the same, but gets no type set.
    static const struct {
        const char* name;
        const char* mime;
    } kFileTypes[] = {
        {"JPEG", "image/jpeg"}, {"BMP", "image/x-bmp"}, {"Targa", "image/x-targa"},
        {"PNG", "image/png"},   {"GIF", "image/gif"},
    };
    for (const auto& fileType : kFileTypes) {
        if (strcmp(plugin->writeNames[type], fileType.name) == 0) {
            // Done after Commit, because the type belongs to the file at its final path. Its
            // outcome does not affect the result of the save.
            RV_Path(path).SetType(fileType.mime);
            break;
        }
    }
    return RV_OK;
}

// ---- Formats and filters --------------------------------------------------------------------

int RV_ImageIo::CountWriteFormats()
{
    // The valid global format numbers are 0 up to this sum − 1.
    int count = 0;
    for (int i = 0; i < gNumImgPlugins; i++)
        count += static_cast<int>(gImgPlugins[i].writeCount);
    return count;
}

// An unknown number gives "" and not null. The pointer leads into the plug-in table, so its text
// lasts only until ExitImageLoader clears the entry.
const char* RV_ImageIo::GetWriteFormatName(int format)
{
    long type = 0;
    const RV_ImgPlugin* plugin = FindWriter(format, &type);
    return plugin ? plugin->writeNames[type] : "";
}

const char* RV_ImageIo::GetWriteFormatExtension(int format)
{
    long type = 0;
    const RV_ImgPlugin* plugin = FindWriter(format, &type);
    return plugin ? plugin->writeExtns[type] : "";
}

// Builds pairs of label and pattern with a closing extra bar, such as "JPG|*.jpg|PNG|*.png||". The
// pairs follow the table order, so a pair's position, counted from 0, is its global format number.
// A buffer too small cuts the text and loses the closing bars.
void RV_ImageIo::GetWriteFilter(char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    RV_String filter;
    for (int i = 0; i < gNumImgPlugins; i++) {
        const RV_ImgPlugin& p = gImgPlugins[i];
        for (long t = 0; t < p.writeCount; t++) {
            RV_String upper(p.writeExtns[t]);
            upper.ToUpper();
            filter += upper;
            filter += "|*.";
            filter += p.writeExtns[t];
            filter += "|";
        }
    }
    filter += "|";
    CopyName(buffer, size, filter);
}

// Joins all plug-in patterns under one label, as in "Image Files|*.jpg;*.png|All Files
// (*.*)|*.*||". The extra patterns of ReadFormatList are not included.
void RV_ImageIo::GetReadFilter(char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    RV_String filter("Image Files|");
    bool first = true;
    for (int i = 0; i < gNumImgPlugins; i++) {
        const RV_ImgPlugin& p = gImgPlugins[i];
        for (long t = 0; t < p.readCount; t++) {
            if (!first)
                filter += ";";
            first = false;
            filter += "*.";
            filter += p.GetReadExtn(t);
        }
    }
    filter += "|All Files (*.*)|*.*||";
    CopyName(buffer, size, filter);
}

// Judges by the extension alone and does not touch the file; a path without one matches no writer
// that has an extension.
bool RV_ImageIo::CanWriteImage(const char* path)
{
    if (!path)
        return false;
    const RV_String extension = LowerExtension(path);
    for (int i = 0; i < gNumImgPlugins; i++) {
        for (long t = 0; t < gImgPlugins[i].writeCount; t++) {
            if (extension == gImgPlugins[i].writeExtns[t])
                return true;
        }
    }
    return false;
}

// Knows the plug-ins' extensions only. False does not mean that LoadImage must fail, since that
// goes on to the general loader.
bool RV_ImageIo::CanReadImage(const char* path)
{
    if (!path)
        return false;
    const RV_String extension = LowerExtension(path);
    for (int i = 0; i < gNumImgPlugins; i++) {
        const RV_ImgPlugin& p = gImgPlugins[i];
        for (long t = 0; t < p.readCount; t++) {
            const char* readExtension = p.GetReadExtn(t);
            // A plug-in may give null for a type's extension; such a type is passed over before
            // the comparison.
            if (readExtension && extension == readExtension)
                return true;
        }
    }
    return false;
}

/*
 * Splits a path by searching backwards for its last "/" and last "." and slicing around those
 * positions, so the results are new values and the path stays unchanged. Type questions run from
 * Supertype() through Type() to TypeFromExtension(), which looks the extension up in a fixed table
 * and asks the file system whether the path is a link. The assignments forward to RV_String and
 * return the path itself. UTF8_To_UTF16 stands apart: it takes no path object and keeps its
 * results in per-thread buffers.
 */
#include "rv_base/rv_path.h"

#include "rv_base/ConvertUTF.h"

#include <cstdint>
#include <cstring>
#include <utility>

const char gProjMimeType[] = "application/x-vnd.rv_qurodoc";

namespace {

struct MimeEntry {
    const char* extension;
    const char* type;
};

// Looked up in order; anything else is "application/octet-stream".
const MimeEntry kMimeTypes[] = {
    {"txt", "text/plain"},      {"vlmr", gProjMimeType},   {"quro", gProjMimeType},
    {"gif", "image/gif"},       {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},
    {"png", "image/png"},       {"tga", "image/x-targa"},  {"bmp", "image/x-bmp"},
    {"tif", "image/tiff"},      {"tiff", "image/tiff"},    {"psd", "image/x-photoshop"},
    {"mov", "video/quicktime"}, {"qt", "video/quicktime"}, {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},     {"mp4", "video/mpeg"},     {"m4v", "video/mpeg"},
    {"avi", "video/x-msvideo"}, {"wav", "audio/x-wav"},    {"au", "audio/basic"},
    {"snd", "audio/basic"},     {"aif", "audio/x-aiff"},   {"aiff", "audio/x-aiff"},
    {"aifc", "audio/x-aiff"},   {"mp3", "audio/mpeg"},     {"m4a", "audio/mpeg"},
    {"m4p", "audio/mpeg"},      {"m4b", "audio/mpeg"},     {"mid", "audio/mid"},
    {"midi", "audio/mid"},
};

const char* MimeTypeOf(const RV_String& extension)
{
    // The comparison is exact, so callers lower-case the extension first. The returned text is a
    // constant and needs no freeing.
    for (const MimeEntry& entry : kMimeTypes) {
        if (extension == entry.extension)
            return entry.type;
    }
    return "application/octet-stream";
}

}  // namespace

// ---- Construction and assignment ----

RV_Path::RV_Path() = default;
RV_Path::RV_Path(const char* text) : RV_String(text) {}
RV_Path::RV_Path(const RV_String& text) : RV_String(text) {}
RV_Path::RV_Path(const RV_Path& other) : RV_String(other) {}
RV_Path::RV_Path(RV_Path&& other) noexcept : RV_String(std::move(other)) {}
RV_Path::~RV_Path() = default;

RV_Path& RV_Path::operator=(const char* text)
{
    RV_String::operator=(text);
    return *this;
}

RV_Path& RV_Path::operator=(const RV_String& text)
{
    RV_String::operator=(text);
    return *this;
}

RV_Path& RV_Path::operator=(const RV_Path& other)
{
    RV_String::operator=(other);
    return *this;
}

RV_Path& RV_Path::operator=(RV_Path&& other) noexcept
{
    RV_String::operator=(std::move(other));
    return *this;
}

RV_Path& RV_Path::operator=(char c)
{
    RV_String::operator=(c);
    return *this;
}

// ---- Taking apart ----

RV_Path RV_Path::Name() const
{
    const int slash = ReverseFind(separator);
    if (slash < 0)
        return *this;
    // For "a/b.txt" the slash is at 1 and the slice from 2 to 7 gives "b.txt"; for "a/" the slice
    // is empty.
    return RV_Path(Slice(slash + 1, Length()));
}

RV_Path RV_Path::BaseName() const
{
    // Without a "/" the search gives -1, so the slice starts at 0. Cutting out the component first
    // keeps a dot in a folder name from counting: "v1.2/notes" has no dot left and gives an empty
    // path, while "a/c.tar.gz" gives "c.tar".
    RV_String component = Slice(ReverseFind(separator) + 1, Length());
    int dot = component.ReverseFind('.');
    if (dot < 0)
        return RV_Path();
    return RV_Path(component.Left(dot));
}

RV_String RV_Path::Extension() const
{
    int dot = ReverseFind('.');
    // In "a.d/file" the dot at 1 lies before the slash at 3, so there is no extension. A leading
    // dot does count here: ".hidden" gives "hidden", unlike in WithExtension().
    if (dot < 0 || dot < ReverseFind(separator))
        return RV_String();
    RV_String extension = Slice(dot + 1, Length());
    extension.ToLower();
    return extension;
}

RV_Path RV_Path::Parent() const
{
    int slash = ReverseFind(separator);
    // Zero is included, so "/file" gives an empty path rather than "/"; "/a/b" gives "/a".
    if (slash <= 0)
        return RV_Path();
    return RV_Path(Left(slash));
}

RV_String RV_Path::Type() const
{
    return TypeFromExtension();
}

RV_String RV_Path::Supertype() const
{
    RV_String type = Type();
    int slash = type.Find('/');
    return slash < 0 ? type : type.Left(slash);
}

RV_String RV_Path::TypeFromExtension() const
{
    // The text after the last "." of the whole path: a dot in a folder name with none in the file
    // name gives a text that matches nothing.
    RV_String extension;
    int dot = ReverseFind('.');
    if (dot >= 0) {
        extension = Slice(dot + 1, Length());
        extension.ToLower();
    }
    // This examines the file system on each call. A link that does not resolve comes back
    // unchanged from OriginalFile(), so its own extension decides.
    if (IsAlias())
        extension = OriginalFile().Extension();
    return RV_String(MimeTypeOf(extension));
}

// ---- Building ----

void RV_Path::Append(const char* part)
{
    if (!part)
        return;
    // The addresses are compared as integers because C++ leaves the order of pointers into
    // unrelated arrays unspecified.
    const uintptr_t at = reinterpret_cast<uintptr_t>(part);
    const uintptr_t own = reinterpret_cast<uintptr_t>(mChars);
    if (mChars && at >= own && at < own + static_cast<uintptr_t>(mCapacity)) {
        // Part of our own text: adding the separator may move the array under it.
        RV_String copy(part);
        Append(copy);
        return;
    }
    // "a" and "b" give "a/b", but "a/" and "/b" give "a//b", since existing separators are not
    // merged. An empty part still adds the separator: "a" becomes "a/".
    if (!IsEmpty() && GetAt(Length() - 1) != separator && part[0] != separator)
        *this += separator;
    *this += part;
}

void RV_Path::GoNative()
{
    // The platform separator is "/": nothing to convert.
}

// ---- UTF-16 names ----

const unsigned short* UTF8_To_UTF16(const char* text)
{
    constexpr int kBuffers = 4;
    constexpr size_t kUnits = 2048;
    thread_local UTF16 buffers[kBuffers][kUnits];
    thread_local int next = 0;
    UTF16* result = buffers[next];
    // The rotation advances before the null check, so a null or ill-formed text uses up a buffer
    // too.
    next = (next + 1) % kBuffers;
    result[0] = 0;
    if (!text)
        return result;

    const UTF8* source = reinterpret_cast<const UTF8*>(text);
    const UTF8* sourceEnd = source + strnlen(text, kUnits - 1);
    UTF16* target = result;
    // The target limit holds back room for the terminator: 2047 ASCII bytes stop after 2046 units
    // and the zero goes to index 2046. The conversion moves target past the last unit written,
    // which is where the zero belongs unless the input was ill-formed.
    const ConversionResult status =
        ConvertUTF8toUTF16(&source, sourceEnd, &target, result + kUnits - 2, strictConversion);
    *(status == sourceIllegal ? result : target) = 0;
    return result;
}

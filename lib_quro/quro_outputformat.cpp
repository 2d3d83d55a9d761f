#include "lib_quro/quro_outputformat.h"

#include "rv_base/rv_path.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_movieio.h"

const char* const QuroOutputFormat::kWords[] = {"jpeg", "png", "bmp", "tga", "psd", "qt", "swf"};
const int QuroOutputFormat::kWordCount = sizeof kWords / sizeof kWords[0];

QuroOutputFormat QuroOutputFormat::FromIndex(int index)
{
    const int images = RV_ImageIo::CountWriteFormats();
    const int movies = RV_CountMovieFormats();
    if (index == RV_ImageIo::Format_PSD)
        return Psd();
    if (index < images)
        return Image(index < 0 ? -1 : index);
    if (index < images + movies)
        return QuroOutputFormat(kMovie, index - images);
    return Swf();
}

bool QuroOutputFormat::FromWord(const RV_String& word, QuroOutputFormat* format)
{
    // The image registry numbers its formats at start-up, so the indices are looked up when asked.
    const struct {
        const char* word;
        QuroOutputFormat format;
    } kNamed[] = {
        {"jpeg", Image(RV_ImageIo::Format_JPEG)},
        {"png", Image(RV_ImageIo::Format_PNG)},
        {"bmp", Image(RV_ImageIo::Format_BMP)},
        {"tga", Image(RV_ImageIo::Format_TGA)},
        {"psd", Psd()},
        {"qt", QuickTime()},
        {"swf", Swf()},
    };
    for (const auto& named : kNamed) {
        if (word == named.word) {
            *format = named.format;
            return true;
        }
    }
    return false;
}

QuroOutputFormat QuroOutputFormat::Default()
{
    return RV_QuickTimeAvailable() ? QuickTime() : Image(RV_ImageIo::Format_JPEG);
}

int QuroOutputFormat::Index() const
{
    const int images = RV_ImageIo::CountWriteFormats();
    switch (fKind) {
        case kImage:
            return fWriter;
        case kPsd:
            return RV_ImageIo::Format_PSD;
        case kMovie:
            return images + fWriter;
        case kSwf:
            break;
    }
    return images + RV_CountMovieFormats();
}

const char* QuroOutputFormat::Word() const
{
    switch (fKind) {
        case kPsd:
            return "psd";
        case kMovie:
            return "qt";
        case kSwf:
            return "swf";
        case kImage:
            break;
    }
    if (fWriter >= 0) {
        if (fWriter == RV_ImageIo::Format_PNG)
            return "png";
        if (fWriter == RV_ImageIo::Format_BMP)
            return "bmp";
        if (fWriter == RV_ImageIo::Format_TGA)
            return "tga";
    }
    return "jpeg";
}

RV_String QuroOutputFormat::Extension() const
{
    switch (fKind) {
        case kPsd:
            return "psd";
        case kMovie:
            return RV_GetMovieFormatExtension(fWriter);
        case kSwf:
            return "swf";
        case kImage:
            break;
    }
    const char* extension = RV_ImageIo::GetWriteFormatExtension(fWriter);
    return *extension ? extension : "jpg";
}

namespace {

// Whether the name's extension names a picture, a movie or an SWF file of another kind than one
// with the extension own: a file of that kind would be looked for under the name.
bool NamesAnotherFormat(const RV_Path& name, const RV_String& own)
{
    const RV_String kind = name.Supertype();
    const bool media = kind == "image" || kind == "video" || name.Extension() == "swf";
    return media && !(name.Type() == RV_Path(RV_String("x.") + own).Type());
}

}  // namespace

RV_String QuroOutputFormat::OutputPath(const char* path) const
{
    RV_String result(path ? path : "");
    if (fKind == kMovie && RV_Path(result).Supertype() == "image") {
        result += ".";
        result += Extension();
    } else if ((fKind == kImage || fKind == kPsd) && NamesAnotherFormat(RV_Path(result), Extension())) {
        // The frames' numbers go before the extension, so the other format's extension is
        // replaced rather than kept in front of every number.
        result = result.LeftToLast('.') + "." + Extension();
    }
    return result;
}

bool QuroOutputFormat::HasExtension(const RV_String& path)
{
    const int slash = path.ReverseFind('/');
    const int dot = path.ReverseFind('.');
    return dot > slash + 1;
}

RV_String QuroOutputFormat::WithExtension(const char* path) const
{
    return RV_Path(path).WithExtension(Extension());
}

#include "lib_quro_v4/imagelayer.h"

#include "rv_base/rv_iostream.h"

#include <cstring>

namespace quro_v4 {

ImageLayer::~ImageLayer() {}

bool ImageLayer::Open(RV_IoStream& stream)
{
    return OpenSection(stream, false, [&](const char* word) {
        if (std::strcmp(word, "image") == 0) {
            RV_String path;
            if (!ReadLegacyQuote(&stream, 256, &path))
                return -1;
            fSourceImage = path;
            ResolveBesideFile(stream, &fSourceImage, true);
            return 1;
        }
        if (std::strcmp(word, "shape") == 0)
            return stream.ReadFloat(&fShapeWidth) && stream.ReadFloat(&fShapeHeight) ? 1 : -1;
        return 0;
    });
}

void ImageLayer::Save(RV_IoStream& s)
{
    s.WriteString("{");
    s.Newline();
    SaveGenerics(s);
    s.WriteString("image ");
    s.WriteQuoteString(fSourceImage);
    s.Newline();
    s.WriteString("shape ");
    s.WriteFloat(fShapeWidth);
    s.Space();
    s.WriteFloat(fShapeHeight);
    s.Newline();
    s.WriteString("}");
    s.Newline();
}

}  // namespace quro_v4

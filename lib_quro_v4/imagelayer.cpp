/*
 * Converts an image section by reading its path and two-number shape and writing both back, in a
 * fixed order, between the shared block lines.
 */
#include "lib_quro_v4/imagelayer.h"

#include "rv_base/rv_iostream.h"

#include <cstring>

namespace quro_v4 {

ImageLayer::~ImageLayer() {}

bool ImageLayer::Open(RV_IoStream& stream)
{
    return OpenSection(stream, false, [&](const char* word) {
        if (std::strcmp(word, "image") == 0)
            return ReadLegacyPath(stream, &fSourceImage, true) ? 1 : -1;
        if (std::strcmp(word, "shape") == 0)
            return stream.ReadFloat(&fShapeWidth) && stream.ReadFloat(&fShapeHeight) ? 1 : -1;
        // Zero reports that the word is neither of these two, while -1 reports a value that could
        // not be read.
        return 0;
    });
}

void ImageLayer::Save(RV_IoStream& s)
{
    SaveBlockStart(s, false);
    s.WriteString("image ");
    s.WriteQuoteString(fSourceImage);
    s.Newline();
    s.WriteString("shape ");
    s.WriteFloat(fShapeWidth);
    s.Space();
    s.WriteFloat(fShapeHeight);
    s.Newline();
    SaveBlockEnd(s, false);
}

}  // namespace quro_v4

// quro_v4::ImageLayer: the image layer of a version 8 to 10 document: a picture file and the size of
// its rectangle. The picture is never loaded; only its path and shape are converted.
#pragma once

#include "lib_quro_v4/qurolayer.h"
#include "rv_base/rv_path.h"

namespace quro_v4 {

class ImageLayer : public QuroLayer {
public:
    ImageLayer() {}
    ~ImageLayer() override;

    int LayerType() const override { return LT_IMAGE; }
    void Save(RV_IoStream& stream) override;
    bool Open(RV_IoStream& stream) override;

    RV_Path fSourceImage;       // a bare name read from disk lies beside the document
    float fShapeWidth = -1.0f;  // layer units; -1 until the section gives the shape
    float fShapeHeight = -1.0f;
};

}  // namespace quro_v4

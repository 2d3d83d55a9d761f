// ImageLayer: shows a still image, one layer of a PSD file, or a movie as a rectangle in the layer.
// Owns its source path. This is the kind's core: its type code and source on top of the audio layer;
// loading, movie timing, masking, drawing and the file section build on it.
#pragma once

#include "lib_quro/audiolayer.h"
#include "rv_base/rv_path.h"

class ImageLayer : public AudioLayer {
public:
    ImageLayer() {}
    ~ImageLayer() override;

    int LayerType() const override { return LT_IMAGE; }

    const char* SourceImage() const { return fSource; }
    void SetSourceImage(const char* path) { fSource = path; }
    // The source's MIME supertype is "video".
    bool IsMovieLayer() const { return fSource.Supertype() == "video"; }

protected:
    RV_Path fSource;                            // image or movie path; "file*index*" for a PSD layer
};

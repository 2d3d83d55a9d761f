// The frame driver for tests: opens a document file and renders one frame of its top-level layers
// into an image over the document's background, calling each layer as the render manager does
// (PreRender, RenderMe per pass, PostRender, blend by the layer's blending mode). Owns nothing it
// is given; the document it opens belongs to the caller.
#pragma once

#include "lib_quro/quro_records.h"
#include "rv_base/rv_baseimage.h"

#include <memory>
#include <string>

class QuroDoc;

namespace framedriver {

// The render settings a test chooses; the rest of the options stay as a new record has them.
struct Settings {
    bool antialias = true;
    bool shapeEffects = false;
    bool layerEffects = false;
    bool useRenderStyle = true;  // the document's global render style goes into the options
    bool fewParticles = false;   // particle layers render their preview set only
};

// Work images kept from frame to frame, as the render manager keeps its canvases.
struct Workspace {
    RV_BaseImage canvas;
    RV_BaseImage scratch;
    RV_BaseImage buffer;
};

// The document in the file, or null with *error holding the reader's message.
std::unique_ptr<QuroDoc> OpenDocument(const std::string& path, std::string* error);

// Sets the document to `frame` and renders it at the document's size into `out` (32-bit, made
// here): the background colour (alpha 0) and every visible top-level layer in drawing order. The
// work surface has the render manager's margin: 64 pixels with shape or layer effects, else 2.
// False when an image cannot be allocated. Without a workspace the work images are made for the call.
bool RenderFrame(QuroDoc* doc, int frame, const Settings& settings, RV_BaseImage* out,
                 Workspace* workspace = nullptr);

}  // namespace framedriver

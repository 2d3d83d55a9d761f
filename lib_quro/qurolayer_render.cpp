// QuroLayer's pre-render step: the decision whether a layer is drawn into an off-screen buffer of its
// own (for its layer effects) or straight into the picture.
#include "lib_quro/qurolayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imagecache.h"

#include <algorithm>
#include <cmath>

// The motion-blur trail drawn before the frame comes with the layer effects' own code.
bool QuroLayer::PreRender(QuroDoc* doc, XGraphics* graphics, const RV_image*, const RV_image*, RV_BaseImage* buffer,
                          QuroRenderOptions* options)
{
    SetCurFrameFromDoc(doc);
    // Groups do not store group masking yet, so no layer masks as a group.
    const bool masksAsGroup = false;

    // Blur, with the depth-of-field share of vector, image and 3D layers.
    float blur = fBlur.value;
    float focus = 0.0f, range = 0.0f, maxBlur = 0.0f;
    const int type = LayerType();
    if ((type == LT_VECTOR || type == LT_IMAGE || type == LT_3D) && !fImmuneToCamera && !fImmuneToDof && doc &&
        doc->GetDepthOfField(&focus, &range, &maxBlur)) {
        RV_Matrix worldFromLayer;
        GetFullTransform(fCurFrame - TotalTimingOffset(), &worldFromLayer, nullptr);
        RV_Vector3 p(fOrigin.x, fOrigin.y, 0.0f);
        worldFromLayer.Transform(p);
        const RV_Vector3 d = p - doc->fCameraTrack.value;
        const float e = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const float nearest = focus - range / 2.0f;
        const float farthest = focus + range / 2.0f;
        if (e < nearest && nearest != 0.0f)
            blur += maxBlur * (1.0f - e / nearest);
        else if (e > farthest && farthest > 0.0f)
            blur += maxBlur * (std::min(e, 5.0f * farthest) - farthest) / (4.0f * farthest);
    }
    const float alpha = std::clamp(fAlpha.value * 255.0f, 0.0f, 255.0f);

    bool shadow = fLayerShadow.value;
    const bool shading = fLayerShading.value;
    const bool perspective = fPerspectiveShadow.value;
    bool outline = fLayerOutline.value;
    if (options && options->fRenderStyle && QuroRenderStyle::ProcessThisLayer(this)) {
        if (options->fRenderStyle->fLayerStyle == QuroRenderStyle::RS_LAYER_HEAVY_OUTLINE)
            outline = true;
        else if (options->fRenderStyle->fLayerStyle == QuroRenderStyle::RS_LAYER_CUTOUT)
            shadow = outline = true;
    }
    if (!fHsvImagePath.IsEmpty() && !fHsvImage.IsValid()) {
        if (RV_ImageCache* cache = RV_ImageCache::Instance())
            cache->LoadImage(fHsvImagePath, &fHsvImage, 0, true);
    }

    if (!options || !options->fLayerEffects)
        return false;
    const bool plain = alpha >= 255.0f && blur <= 1e-6f && fAmbientOcclusion.value < 1e-6f && !shadow && !shading &&
                       !perspective && !outline && !fHsvImage.IsValid() && fBlendingMode == BM_NORMAL &&
                       type != LT_3D && !options->fPsdWriter && !masksAsGroup;
    if (plain || !buffer)
        return false;
    if (buffer->IsValid())
        return true;
    if (!graphics || buffer->Initialize(graphics->Width(), graphics->Height(), 32) != 0)
        return false;
    RV_ImageOps::Clear(buffer->Image(), rgb_color{0, 0, 0, 0});
    return true;
}

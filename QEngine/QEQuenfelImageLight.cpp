// Image-based light coefficients: the light's root node drawn by the node preview into a square
// float image, its brightness shaped by a contrast curve and scaled, then projected onto nine
// spherical-harmonic colour triples that the renderer receives instead of the image.
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_Offscreen.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_HDRI.h"
#include "raytrace/QR_Platform.h"

#include <cmath>
#include <memory>

namespace {
const char* const kQEQuenfelImageLightSrc = "QEngine/QEQuenfelImageLight.cpp";

constexpr int kDefaultResolution = 256;
constexpr float kDefaultContrast = 4.0f;
constexpr float kBrightnessScale = 0.11111111f;
// An image larger than this on a side is refused rather than allocated.
constexpr int kMaxResolution = 4096;

double ContrastCurve(double v, double c)
{
    if (!(v < 0.5))
        return 0.5 * std::pow(2 * (v - 0.5), 1 / c) + 0.5;
    return 0.5 * std::pow(2 * v, c);
}

// The preview of a lighting root asks for every light's coefficients again; a computation already
// running on this thread is not started twice.
thread_local bool tComputing = false;
}  // namespace

void ApplyContrastToFloatArray(float* rgb, float contrast, float gain, int width, int height)
{
    if (rgb == nullptr || width <= 0 || height <= 0)
        return;
    const long count = long(width) * long(height);
    for (long i = 0; i < count; ++i, rgb += 3) {
        QR_hsvColor hsv = rgb2hsv({rgb[0], rgb[1], rgb[2]});
        hsv.v = float(ContrastCurve(hsv.v, contrast)) * gain;
        const QR_rgbColor c = hsv2rgb(hsv);
        rgb[0] = c.r;
        rgb[1] = c.g;
        rgb[2] = c.b;
    }
}

void ComputeIBLCoefficients(QELight* light, bool force)
{
    if (light == nullptr || !light->IsLightOn() || light->mLightType != QELight::kImageBased ||
        !(force || light->mImageCoefficientsStale != 0) || tComputing)
        return;
    // A bridge made here for a light without scene outlives the restoring of its settings below.
    std::unique_ptr<QEQuenfelInterface> made;
    struct Done {
        QELight* light;
        QEQuenfelOptions* options = nullptr;
        bool cache = false;
        ~Done()
        {
            if (options != nullptr)
                options->useTextureCache = cache;
            light->mImageCoefficientsStale = 0;
            tComputing = false;
        }
    } done{light};
    tComputing = true;

    float coefficients[9][3] = {};
    MEMaterial* material = light->GetMaterialPtr();
    if (material == nullptr) {
        PB_CallAssert_(kQEQuenfelImageLightSrc, __LINE__);
        return;
    }
    QEScene* scene = light->mScene;
    // The scene keeps the bridge it makes; a light outside any scene borrows one for this
    // computation.
    if (scene != nullptr && scene->mQuenfelInterface == nullptr && scene->InitQuenfelInterface() != 0)
        return;
    QEQuenfelInterface* bridge = scene != nullptr ? scene->mQuenfelInterface : nullptr;
    if (bridge == nullptr) {
        made.reset(new QEQuenfelInterface(nullptr));
        bridge = made.get();
    }
    if (bridge->mRenderWorld == nullptr && !bridge->InitWorld())
        return;
    if (QEQuenfelOptions* options = bridge->QuenfelOptionsPtr()) {
        done.options = options;
        done.cache = options->useTextureCache;
        options->useTextureCache = false;
    }
    bridge->UpdateMaterial(material, true, light);
    auto* graph = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
    if (graph == nullptr) {
        PB_CallAssert_(kQEQuenfelImageLightSrc, __LINE__);
        return;
    }
    QEQuenfelShaderNode* root = graph->NumNodes() > 0 ? graph->Node(0) : nullptr;
    int resolution = kDefaultResolution;
    float contrast = kDefaultContrast;
    if (root != nullptr) {
        if (const QEQuenfelInput* input = root->InputByInternalName("ImageResolution")) {
            const float side = input->mValues[0];
            resolution = std::isfinite(side) && side > 0 && side <= float(kMaxResolution) ? int(side) : 0;
        }
        if (const QEQuenfelInput* input = root->InputByInternalName("ImageContrast"))
            contrast = input->mValues[0];
    }
    // Without a root there is nothing to render; the old coefficients stay.
    if (root == nullptr || resolution <= 0)
        return;

    auto offscreen = std::make_unique<CPB_Offscreen>(unsigned(resolution), unsigned(resolution), 32, 0, 0);
    if (!offscreen->mAllocated)
        return;
    const long frame =
        scene != nullptr && scene->mMovie != nullptr ? long(scene->mMovie->GetCurrentFrame()) : 0;
    const auto count = static_cast<unsigned long>(resolution) * static_cast<unsigned long>(resolution) * 3;
    auto* image = static_cast<float*>(QR_platform_calloc(nullptr, count, sizeof(float)));
    if (image == nullptr)
        return;
    root->RenderPreviewOffscreen(offscreen.get(), frame, false, true, image);
    ApplyContrastToFloatArray(image, contrast, kBrightnessScale, resolution, resolution);
    QR_HDRI_prefilter(resolution, image, coefficients);
    light->SetImageCoefficients(coefficients);
    QR_platform_free(nullptr, image);
}

// QERenderOptions: the render settings a scene keeps for its next render: renderer, output size
// and resolution scale, shadow-map reuse, how the output follows the view. Setting the size or
// scale keeps the engine's output size (gOutputResX, gOutputResY) in step; choosing a renderer
// sets the ray-renderer flag of gHidLineResolver. A plain value; owns nothing.
// QEControlProp: a prop that takes no part in shading (no shadow, not in reflections, not in the
// depth calculation, no z-buffer), written as a "controlProp" block.
#pragma once

#include "Base/BString.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEProp.h"

#include <cstdint>

class BFile;

// The engine's output size in pixels, after the resolution scale: 640 x 480 at start.
extern int32_t gOutputResX;
extern int32_t gOutputResY;

class QERenderOptions {
public:
    enum E_Renderer : int32_t { kFlarion = 0, kKorvu4 = 1, kSketch = 2, kPreview = 3 };
    // 0 full size, 1 half, 2 quarter; any other value acts as full size.
    enum E_ResScale : int32_t { kFullSize = 0, kHalfSize = 1, kQuarterSize = 2 };

    QERenderOptions() { Init(); }
    // The initial values; the globals are left alone.
    void Init();

    int32_t Renderer() const { return mRenderer; }
    void SetRenderer(int32_t renderer);
    // The output size scaled: half (v + 1) / 2, quarter (v + 3) / 4.
    int32_t RenderResolutionX() const { return Scaled(mOutputResX); }
    int32_t RenderResolutionY() const { return Scaled(mOutputResY); }
    void SetOutputResX(int32_t width);
    void SetOutputResY(int32_t height);
    void SetResScale(E_ResScale scale);
    int32_t Scaled(int32_t v) const;

    bool mReuseShadowMaps;     // "reuseShadowMaps"; false
    int32_t mRenderer;         // E_Renderer, "useRenderer"; 0
    int32_t mResScale;         // E_ResScale, "resScale"; 0
    int32_t mOutputResX;       // "newWinWidth", before scaling; 640
    int32_t mOutputResY;       // "newWinHeight"; 480
    int32_t mAutoScaleToView;  // "autoScaleToView"; 2
};

// The renderer's display name: string (143, renderer) of the engine's table when it has it, else
// the English name; "" (and an internal check) for a value outside the four.
BString RendererStrFromEnum(QERenderOptions::E_Renderer renderer);

class QEControlProp : public QEProp {
public:
    static constexpr ID kID = 0x20c008a;
    QEControlProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEControlProp() override;
    // The prop's initialisation, then no shadow, no reflections, no depth calculation, no z-buffer.
    virtual void IControlProp();
    // The "controlProp" block: nothing while gIOFlags2 bit 0x1 is set, or for an unselected prop
    // while only selected actors are written. False when a write failed.
    bool DoSave(BFile* file) override;
    // The block is read by the generic actor block reader; 0.
    int DoRead(BFile*) override { return 0; }
};

// Enters the control prop 0x20c008a in the object factory's table.
void RegisterControlPropObjects();

// QEHidLineResolver: the settings of the scanline (hidden-line) renderer: surface factors, texture
// and bump use, shadows and what the render is drawn over. One process-wide instance,
// gHidLineResolver, a plain value alive for the whole run (so every reader and renderer may use
// it at any time); render-settings blocks set it, the renderers and cameras read it.
#pragma once

#include <cstdint>

class QEHidLineResolver {
public:
    void SetKd(float v) { mKd = v; }
    void SetKs(float v) { mKs = v; }
    void SetNs(float v) { mNs = v; }
    void SetTextureStrength(float v) { mTextureStrength = v; }
    void SetBumpStrength(float v) { mBumpStrength = v; }
    // True for any non-zero value.
    void SetAntialiasing(unsigned char v) { mAntialiasing = v != 0; }
    float GetKd() const { return mKd; }
    float GetKs() const { return mKs; }
    float GetNs() const { return mNs; }
    float GetTextureStrength() const { return mTextureStrength; }
    float GetBumpStrength() const { return mBumpStrength; }
    bool GetAntialiasing() const { return mAntialiasing; }
    void UseTexture(unsigned char v) { mUseTexture = v; }
    void UseBump(unsigned char v) { mUseBump = v; }
    // Each makes its own render-over byte 1 and the other three 0.
    void SetRenderOnBlack() { SetRenderOn(1, 0, 0, 0); }
    void SetRenderOnBGColor() { SetRenderOn(0, 1, 0, 0); }
    void SetRenderOnBGPict() { SetRenderOn(0, 0, 1, 0); }
    void SetRenderOnBGShader() { SetRenderOn(0, 0, 0, 1); }

    float mKd = 1.0f;
    float mKs = 1.0f;
    float mNs = 1.0f;
    float mTextureStrength = 1.0f;
    float mBumpStrength = 1.0f;
    bool mAntialiasing = true;
    uint8_t mUseTexture = 1;
    uint8_t mUseBump = 1;
    uint8_t castShadows = 1;
    uint8_t renderToNewWindow = 0;
    // The version-4 (ray) renderer is chosen: set by QERenderOptions::SetRenderer.
    uint8_t rayRenderer = 1;
    // One of the two production renderers is chosen (not the sketch or preview renderer): set by
    // QERenderOptions::SetRenderer. Texture maps moved away from their paths are searched for it.
    uint8_t productionRenderer = 1;
    // Texture maps are loaded for a renderer whatever the display mode; nothing sets it yet.
    uint8_t rendererTextures = 0;
    uint8_t renderOnBlack = 0;
    uint8_t renderOnBGColor = 1;
    uint8_t renderOnBGPict = 0;
    uint8_t renderOnBGShader = 0;
    uint8_t hiddenLinePass = 0;  // a custom render runs its hidden-line pass
    // The custom renderer's preparation: busy while it resolves; vertices kept in world space
    // (not the camera's); bump spaces forced, and then only for bump-mapped materials.
    uint8_t busy = 0;
    uint8_t worldSpace = 0;
    uint8_t forceBump = 0;
    uint8_t bumpOnlyBumpMapped = 0;

private:
    void SetRenderOn(uint8_t black, uint8_t color, uint8_t pict, uint8_t shader)
    {
        renderOnBlack = black;
        renderOnBGColor = color;
        renderOnBGPict = pict;
        renderOnBGShader = shader;
    }
};

extern QEHidLineResolver gHidLineResolver;

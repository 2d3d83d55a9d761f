// quro_v4::M_ShapeStyle and its nine effects: the shape effects of version 8 to 10 documents as plain
// parameter records. Each reads its parameters in the legacy form and writes them in the form the
// current effects read at version 11; nothing here draws. An effect owns its fields; the shape that
// holds it owns the effect.
#pragma once

#include "lib_quro_v4/animchannel.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_path.h"

#include <cstdint>

class RV_IoStream;

namespace quro_v4 {

class M_ShapeStyle {
public:
    M_ShapeStyle() {}
    virtual ~M_ShapeStyle() {}
    M_ShapeStyle(const M_ShapeStyle&) = delete;
    M_ShapeStyle& operator=(const M_ShapeStyle&) = delete;

    // The same id as the current effect of the same name.
    virtual int StyleID() const = 0;
    // Parameters as whitespace-separated tokens in field order; false at the first one missing
    // (the fields read so far keep their new values).
    virtual bool Load(RV_IoStream* stream) = 0;
    // Each field followed by one space.
    virtual void Save(RV_IoStream* stream) = 0;
    // Last keyed frame of the effect's channels.
    virtual int Duration() { return 0; }
};

// A new effect of the id (0 ... 8) with its defaults, or null; the caller owns it.
M_ShapeStyle* CreateShapeStyle_v4(int id);

// Lengths are fractions of the document height, angles radians.
class SS_Shaded : public M_ShapeStyle {
public:
    int StyleID() const override { return 0; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;

    float fLightAngle = 2.3561945f;
    float fOffset = 0.033333335f;
    float fBlur = 0.033333335f;
    rgb_color fShadowColor = {0, 0, 0, 128};
    bool fShadowOnly = false;
};

class SS_Splotchy : public M_ShapeStyle {
public:
    int StyleID() const override { return 1; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;

    int32_t fMagnitude = 24;
    float fScale = 0.13333334f;
    bool fMonochrome = true;
};

class SS_Soft : public M_ShapeStyle {
public:
    int StyleID() const override { return 2; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;

    float fBlurRadius = 0.016666668f;
};

class SS_Spots : public M_ShapeStyle {
public:
    int StyleID() const override { return 3; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;

    float fSpotLength = 0.06666667f;
    float fSpotWidth = 0.016666668f;
    float fLengthSpacing = 0.13333334f;
    float fWidthSpacing = 0.033333335f;
    float fAngle = RV_Math::kPi / 4.0f;
    rgb_color fSpotColor = {255, 0, 0, 255};
};

class SS_Halo : public M_ShapeStyle {
public:
    int StyleID() const override { return 4; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;

    float fInsetRadius = 0.016666668f;
    float fBlurRadius = 0.033333335f;
    rgb_color fHaloColor = {255, 255, 0, 255};
    bool fHaloOnly = false;
};

class SS_Gradient : public M_ShapeStyle {
public:
    SS_Gradient();
    int StyleID() const override { return 5; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    int Duration() override;

    AnimVal fAngle;     // frame 0: 3 pi / 2
    AnimColor fColor1;  // frame 0: white
    AnimColor fColor2;  // frame 0: black
    bool fRadial = false;
};

class SS_Texture : public M_ShapeStyle {
public:
    int StyleID() const override { return 6; }
    bool Load(RV_IoStream* stream) override;  // the path as read: at most 510 bytes
    void Save(RV_IoStream* stream) override;

    RV_Path fImagePath;
    int32_t fFillMode = 0;
};

class SS_Sketchy : public M_ShapeStyle {
public:
    int StyleID() const override { return 7; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;

    float fRadius = 0.004166667f;
};

class SS_AngledPen : public M_ShapeStyle {
public:
    int StyleID() const override { return 8; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;

    float fRadius = 0.016666668f;
    float fAngle = RV_Math::kPi / 4.0f;
};

}  // namespace quro_v4

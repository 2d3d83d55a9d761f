// M_ShapeStyle: the base of the shape effects a style holds (two fill slots and a line slot), and
// the factory that makes an effect from its id. SS_StoredEffect keeps an effect's settings in the
// effect's own token layout so styles read and write them faithfully; it draws nothing. Each effect
// owns its settings and channels.
//
// Effect ids: 0 shaded, 1 splotchy, 2 soft edge, 3 spots, 4 halo, 5 gradient, 6 texture, 7 sketchy,
// 8 angled pen, 9 gradient with stops, 10 image texture, 11 drop shadow, 12 crayon.
#pragma once

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_string.h"

class RV_IoStream;

class M_ShapeStyle {
public:
    M_ShapeStyle() {}
    virtual ~M_ShapeStyle() {}
    M_ShapeStyle(const M_ShapeStyle&) = delete;
    M_ShapeStyle& operator=(const M_ShapeStyle&) = delete;

    virtual int StyleID() const { return 0; }
    // The effect's own tokens (positional, no keywords), as written by Save; false on failure.
    virtual bool Load(RV_IoStream*) { return true; }
    virtual void Save(RV_IoStream*) {}
    // Frame of the last key the effect reports, 0 when none.
    virtual int Duration() { return 0; }
    // The look depends on where the shape lies, so a move needs a redraw.
    virtual bool IsPositionDependent() const { return false; }
};

// A new effect with its default settings for ids 0 to 12, else null. The caller owns it.
M_ShapeStyle* CreateShapeStyle(int id);

class SS_StoredEffect : public M_ShapeStyle {
public:
    // One setting of an effect, in token order.
    struct Setting {
        enum Kind { kNumberChannel, kColorChannel, kBool, kInt, kFloat, kColor, kPath, kStops };

        Kind kind = kBool;
        int minVersion = INT_MIN;     // read only from streams of this version on; kept otherwise
        int plainUpTo = INT_MIN;      // channels: a plain value at frame 0 from streams up to this version
        const char* separator = " ";  // written after the setting
        std::unique_ptr<AnimVal> number;
        std::unique_ptr<AnimColor> color;
        bool flag = false;
        int integer = 0;
        float real = 0.0f;
        rgb_color rgb = {0, 0, 0, 255};
        RV_String path;
        // kStops: the count, then for each stop its position and colour channels.
        std::vector<std::pair<std::unique_ptr<AnimVal>, std::unique_ptr<AnimColor>>> stops;
    };

    // The effect of that id (0 ... 12) with its defaults at frame 0.
    explicit SS_StoredEffect(int id);
    ~SS_StoredEffect() override;

    int StyleID() const override { return fID; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    // The gradients (5 and 9) report their channels' last key; the other effects 0.
    int Duration() override;
    bool IsPositionDependent() const override { return fID == 9 || fID == 10; }

    int CountSettings() const { return static_cast<int>(fSettings.size()); }
    // Null when out of range.
    const Setting* GetSetting(int i) const;

protected:
    int fID;
    std::vector<Setting> fSettings;
};

// Shading (id 0): light angle, offset, blur, shadow colour, shadow-only flag.
class SS_Shaded : public SS_StoredEffect {
public:
    SS_Shaded();
    // The four values keyed at frame 0 (angle in radians, distances as fractions of the document
    // height); shadow-only false.
    SS_Shaded(float angle, float offset, float blur, rgb_color color);
};

// Soft edge (id 2): blur radius.
class SS_Soft : public SS_StoredEffect {
public:
    SS_Soft();
    explicit SS_Soft(float radius);                    // keyed at frame 0
};

// Drop shadow (id 11): light angle, offset, blur, shadow colour.
class SS_Shadow : public SS_StoredEffect {
public:
    SS_Shadow();
    SS_Shadow(float angle, float offset, float blur, rgb_color color);   // keyed at frame 0
};

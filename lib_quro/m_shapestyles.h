// M_ShapeStyle: the base of the shape effects a style holds (two fill slots and a line slot), the
// factory that makes an effect from its id or menu code, and the two effect menus. SS_StoredEffect
// keeps an effect's settings in the effect's own token layout so styles read and write them
// faithfully; it draws nothing. Each effect owns its settings and channels; the caller owns what the
// factory and the menu makers return.
//
// Processing, as drawing and rendering call it:
//   Process2(g, image, bounds, box, scratch, doc, layer, scale, shape, rendering)
//     base: bounds moved to (0, 0), scratch narrowed to image's size
//       -> Process(image, bounds, scratch, doc, scale)
// Pixels are 32-bit, alpha in the low byte, not premultiplied. Distances are fractions of the
// document height; target pixels = value x document height x scale. Effects never fail.
//
// Effect ids: 0 shaded, 1 splotchy, 2 soft edge, 3 spots, 4 halo, 5 gradient, 6 texture, 7 sketchy,
// 8 angled pen, 9 gradient with stops, 10 image texture, 11 drop shadow, 12 crayon.
#pragma once

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class AnimChannel;
class M_Shape;
class MeshLayer;
class QuroDoc;
class RV_IoStream;
class RV_Wnd;
class XGraphics;
struct RV_image;

// Menu codes: plain (no effect) 10202, effect id n is 10203 + n.
enum { kShapeStylePlainCode = 10202, kShapeStyleFirstCode = 10203, kShapeStyleLastCode = 10215 };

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
    // The older, image-only entry: image is the target covering bounds; scratch a work area.
    virtual void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                         float scale);
    // The entry drawing and rendering call. g draws into the whole target; image covers bounds
    // (pixels of g's image, right and bottom inclusive); box is the shape's box in layer units;
    // scratch is at least g's image's size, its pixels undefined; layer and shape are null in the
    // editor preview; rendering is false on the editing canvas. The base adapts to Process.
    virtual void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box,
                          const RV_image* scratch, QuroDoc* doc, MeshLayer* layer, float scale,
                          M_Shape* shape, bool rendering);
    // Opens the effect's modal editor; the base has none.
    virtual void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
                      QuroDoc* doc);
    // Frame of the last key the effect reports, 0 when none.
    virtual int Duration() { return 0; }
    // How far the effect reaches outside the shape, fraction of the document height.
    virtual float Padding() { return 0.0f; }
    // The look depends on where the shape lies, so a move needs a redraw.
    virtual bool IsPositionDependent() const { return false; }
    virtual bool CanDisplayOnCanvas() const { return false; }
    // The animated channels the timeline lists for the effect.
    virtual int CountChannels() { return 0; }
    virtual AnimChannel* GetChannel(int) { return nullptr; }
    // Copies external media files into the gather folder; the base uses none.
    virtual void GatherMediaFiles(QuroDoc*, const char*) {}
};

// A new effect with its default settings for menu codes 10203 to 10215, else null (10202, "plain",
// included). The caller owns it.
M_ShapeStyle* CreateShapeStyleFromMenu(int code);
// CreateShapeStyleFromMenu(id + 10203): ids 0 to 12, else null.
M_ShapeStyle* CreateShapeStyle(int id);

// The constructors of the effect classes that live in lib_quro_styles, which links this library (never
// the reverse). RegisterShapeStyles() there installs them once, before any document is read or drawn;
// an id without a constructor makes an SS_StoredEffect, so its tokens still survive.
struct M_ShapeStyleMakers {
    static constexpr int kCount = kShapeStyleLastCode - kShapeStyleFirstCode + 1;
    M_ShapeStyle* (*byId[kCount])() = {};
    // The shading and soft edge styles add through scripts: values keyed at frame 0.
    M_ShapeStyle* (*shaded)(float angle, float offset, float blur, rgb_color color) = nullptr;
    M_ShapeStyle* (*soft)(float radius) = nullptr;
    M_ShapeStyle* (*shadow)(float angle, float offset, float blur, rgb_color color) = nullptr;
};
// Copies the table; later calls replace it. Call it before rendering starts on any thread.
void SetShapeStyleMakers(const M_ShapeStyleMakers& makers);

// Shading (id 0) with the light angle (radians), offset and blur (fractions of the document height)
// and colour keyed at frame 0, shadow-only false; soft edge (id 2) with its radius keyed at frame 0.
// The caller owns the result.
M_ShapeStyle* CreateShadedStyle(float angle, float offset, float blur, rgb_color color);
M_ShapeStyle* CreateSoftStyle(float radius);

// One item of an effect menu; an empty label is a separator.
struct M_ShapeStyleMenuItem {
    RV_String label;
    int32_t code = 0;
    bool checked = false;
};

// The item list of an effect menu, built with the framework menu's calls (AddItem, SetChecked) so
// the style window can hand it to its menu widget. Owns its items.
class M_ShapeStyleMenu {
public:
    explicit M_ShapeStyleMenu(const char* title) : fTitle(title ? title : "") {}
    // shortcut and flags are accepted for the framework menu's signature; the effect menus use none.
    void AddItem(const char* label, const char* shortcut, int code, int flags);
    // Checks or clears every item with that code.
    void SetChecked(int code, bool checked);
    const char* Title() const { return fTitle; }
    int CountItems() const { return static_cast<int>(fItems.size()); }
    const M_ShapeStyleMenuItem* Item(int i) const;  // null when out of range

private:
    RV_String fTitle;
    std::vector<M_ShapeStyleMenuItem> fItems;
};

// "Line Style": plain (checked), a separator, Shaded, Soft Edge, Halo, Gradient, Image Texture,
// Drop Shadow. "Fill Style": the same with "/Menus/FillStyle/" labels and Crayon last. Labels are
// localised; the caller owns the menu.
M_ShapeStyleMenu* CreateLineStyleMenu();
M_ShapeStyleMenu* CreateFillStyleMenu();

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
    // The frame-0 value of a number or colour channel setting; nothing for other settings.
    void SetChannelValue(int i, float value);
    void SetColorValue(int i, rgb_color value);

protected:
    int fID;
    std::vector<Setting> fSettings;
};

// What a render style sets on its temporary crayon (id 12), whichever class draws it: the saved
// settings through the effect's own accessors, and four that nothing saves.
class M_CrayonSettings {
public:
    virtual ~M_CrayonSettings() {}

    // The frame-0 values of the channels; line width a fraction of the document height.
    virtual void SetLineWidth(float width) = 0;
    virtual void SetDensity(float density) = 0;
    virtual float LineWidth() = 0;
    virtual float Density() = 0;
    virtual bool EraseToBackground() const = 0;
    virtual void SetEraseToBackground(bool on) = 0;
    virtual bool MinimizeRandomness() const = 0;
    virtual void SetMinimizeRandomness(bool on) = 0;
    virtual int RandomSeed() const = 0;
    virtual void SetRandomSeed(int seed) = 0;

    bool fSkipFirstErase = false;     // erasing to background leaves out its erase strokes
    bool fBrushStrokes = true;        // off: thick Bezier strokes
    int32_t fStrokeAlpha = 255;       // 0 ... 255, the stroke colour's alpha
    bool fHorizontalStrokes = false;  // flat horizontal hatching
};

// The crayon's tokens in a process that never registered the effect classes; it draws nothing.
class SS_StoredCrayon : public SS_StoredEffect, public M_CrayonSettings {
public:
    SS_StoredCrayon();

    void SetLineWidth(float width) override { SetChannelValue(0, width); }
    void SetDensity(float density) override { SetChannelValue(1, density); }
    float LineWidth() override;
    float Density() override;
    bool EraseToBackground() const override { return fSettings[2].flag; }
    void SetEraseToBackground(bool on) override { fSettings[2].flag = on; }
    bool MinimizeRandomness() const override { return fSettings[3].flag; }
    void SetMinimizeRandomness(bool on) override { fSettings[3].flag = on; }
    int RandomSeed() const override { return fSettings[4].integer; }
    void SetRandomSeed(int seed) override { fSettings[4].integer = seed; }
};

// A drop shadow (id 11) with the light angle (radians), offset and blur (fractions of the document
// height) and colour keyed at frame 0. The caller owns the result.
M_ShapeStyle* CreateShadowStyle(float angle, float offset, float blur, rgb_color color);

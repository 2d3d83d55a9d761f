// StyleDlog: the base of the shape-effect editors: a modal dialog with a 180 x 180 preview of a disc
// (fill effect) or ring (line effect) in the shape's colour with the effect applied, the effect's
// controls beside it, and OK and Cancel. Owns the two preview images; borrows the document, the
// effect it previews (the derived dialog's private copy) and the preview view (in its view tree).
//
//   DoModal -> OnPreModal: layout, AddControls (derived), preview images
//              UpdateData(false) (derived: the private copy into the controls)
//   a control changes (10200) -> HandleMessage: ValidateData, UpdateData(true), UpdatePreview
//   OK -> ValidateData (false: beep, stays) -> UpdateData(true) -> OnEndDialog -> ApplyStyle
//         (derived: the private copy into the document's effect)
#pragma once

#include "lib_quro/quro_apptext.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_widgets/rv_dialog.h"

#include <limits>
#include <string>

class AnimColor;
class AnimVal;
class M_ShapeStyle;
class QuroDoc;
class RV_AngleWidget;
class RV_Button;
class RV_CheckBox;
class RV_ColorSwatch;
class RV_LayoutView;
class RV_PadView;
class RV_Path;
class RV_RadioButton;
class RV_TextControl;

// The code every effect control sends when it changes, and the one that rereads the controls only.
constexpr int kStyleDlogChanged = 10200;
constexpr int kStyleDlogReread = 10201;

class StyleDlog : public RV_Dialog {
public:
    static constexpr int kPreviewSize = 180;  // pixels, both sides
    static constexpr int kShapeInset = 32;    // pixels between the preview's edge and the shape

    // backColor's alpha is forced to 0; lineWidth is in document pixels (below 1e-6: a fill effect).
    StyleDlog(const char* title, RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
              float lineWidth, M_ShapeStyle* style);
    ~StyleDlog() override;

    void HandleMessage(RV_Message* message) override;
    void InitBackground() override;
    void OnPreModal() override;
    // OK applies the private copy to the document's effect; every other code changes nothing.
    void OnEndDialog(int code) override;
    virtual void AddControls(RV_LayoutView* layout);
    virtual void ApplyStyle();

    // The preview view's frame in the dialog's (layer) coordinates; empty before OnPreModal.
    RV_Rect PreviewRect() const;
    // The preview shape with the effect, into the dialog's backing image (nothing without one).
    void DrawPreview();
    // DrawPreview, then the preview's area to the window.
    void UpdatePreview();

    QuroDoc* Doc() const { return fDoc; }
    const RV_image* ShapeImage() const { return fShapeImage.Image(); }

    // Runs the editor modally (it no longer exists afterwards); OK clears the document's undo
    // history, which cannot restore effects, and marks the document changed.
    static void Run(StyleDlog* dialog, QuroDoc* doc);

    // The effect's tokens written at the current document version and read back into another
    // effect of the same class (its virtual Load).
    static void CopyThroughStream(M_ShapeStyle* from, M_ShapeStyle* to);

    // The file dialog's ";"-separated patterns of the readable image files.
    static std::string ReadPatterns();

protected:
    // The frame the private copy's channels show on opening: the selected layer's, else the
    // document's.
    int OpenFrame() const;
    // The document's effect copied into the private copy, whose channels then show OpenFrame().
    void OpenCopy(M_ShapeStyle* docStyle, M_ShapeStyle* copy) const;
    // A distance (fraction of the document height) in whole document pixels, at least minimum,
    // and back.
    int DocPixels(float value, float minimum = std::numeric_limits<float>::lowest()) const;
    float FromDocPixels(RV_TextControl* field) const;

    // One labelled control each, added to the innermost open column of layout.
    RV_TextControl* AddNumberField(RV_LayoutView* layout, const char* labelKey);
    RV_AngleWidget* AddAngle(RV_LayoutView* layout, const char* labelKey);
    RV_ColorSwatch* AddColorSwatch(RV_LayoutView* layout, const char* labelKey);
    // The check box carries its own label.
    RV_CheckBox* AddCheckBox(RV_LayoutView* layout, const char* labelKey);

    // The texture editors' file button and fill-mode pair: the button shows the path's file name
    // when there is one; store reads the mode from the buttons (tile 0, other 1), else sets them.
    static void UpdateFileAndFillMode(bool store, const RV_Path& path, int* fillMode, RV_Button* select,
                                      RV_RadioButton* tile, RV_RadioButton* other);

    QuroDoc* fDoc;  // borrows
    rgb_color fShapeColor;
    rgb_color fBackColor;      // alpha 0
    float fLineWidth;          // document pixels; < 1e-6 previews a filled disc
    M_ShapeStyle* fStyle;      // borrows: the derived dialog's private copy
    RV_PadView* fPreview;      // borrows: in the view tree
    RV_BaseImage fShapeImage;  // the preview shape, 180 x 180, 32 bits
    RV_BaseImage fWorkImage;   // the effect's scratch, 180 x 180, 32 bits
};

// The controls of a cast shadow, which the shaded and shadow effects edit alike: light angle,
// offset, blur and shadow colour.
class CastShadowDlog : public StyleDlog {
public:
    using StyleDlog::StyleDlog;

    RV_AngleWidget* fLightAngle = nullptr;
    RV_TextControl* fOffset = nullptr;
    RV_TextControl* fBlur = nullptr;
    RV_ColorSwatch* fShadowColor = nullptr;

protected:
    // The shadow's channels of the private copy.
    struct ShadowChannels {
        AnimVal& lightAngle;
        AnimVal& offset;
        AnimVal& blur;
        AnimColor& color;
    };
    // The four controls under their labels, in that order, added to the innermost open column.
    void AddShadowControls(RV_LayoutView* layout, const char* angleKey, const char* offsetKey,
                           const char* blurKey, const char* colorKey);
    // store: the controls into the channels at the angle channel's frame; else the other way, the
    // offset shown no lower than offsetMinimum document pixels.
    void UpdateShadow(bool store, const ShadowChannels& channels, float offsetMinimum);
    // Offset offsetMinimum to 256, blur 0 to 256 document pixels.
    bool ValidateShadow(int offsetMinimum);
};

// The texture effects' editors: a button that opens the file dialog and then shows the file's name,
// over a "Fill mode:" label and two radio buttons that exclude each other, Tile and another mode.
class TextureFileDlog : public StyleDlog {
public:
    static constexpr int kSelectImageCode = -454;  // also the file dialog's reply, with "path"
    static constexpr int kTileCode = -455;
    static constexpr int kOtherModeCode = -456;

    // A texture editor's string keys (with their defaults): its title and its controls' labels.
    struct Keys {
        const char* title;
        const char* selectImage;
        const char* fillMode;
        const char* tile;
        const char* otherMode;
    };

    using StyleDlog::StyleDlog;

    // The button opens the file dialog, its reply sets the path; the radio buttons exclude each
    // other. Each then rereads the controls and redraws the preview.
    void HandleMessage(RV_Message* message) override;

    RV_Button* fSelectImage = nullptr;
    RV_RadioButton* fTile = nullptr;

protected:
    // The controls, in an open column of their own; returns the other mode's button.
    RV_RadioButton* AddFileControls(RV_LayoutView* layout, const char* selectKey, const char* fillModeKey,
                                    const char* tileKey, const char* otherKey);
    virtual RV_RadioButton* OtherModeButton() const = 0;
    // The file dialog's ";"-separated patterns.
    virtual std::string FilePatterns() const { return ReadPatterns(); }
    // The private copy takes the chosen file.
    virtual void TakeFile(const RV_Path& path) = 0;
};

// A texture effect's editor over its private copy: the path and fill mode copied from the
// document's effect on opening and back on OK, both copies' caches reset at each, so no image
// record is ever shared between them. Style has fPath, fFillMode and ResetCache(). Borrows the
// document's effect, owns the copy.
template <class Style>
class TextureStyleDlog : public TextureFileDlog {
public:
    TextureStyleDlog(const Keys& keys, RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                     float lineWidth, Style* docStyle)
        : TextureFileDlog(QuroAppString(keys.title), owner, doc, shapeColor, backColor, lineWidth,
                          &fStyleCopy),
          fDocStyle(docStyle),
          fKeys(keys)
    {
        fDocStyle->ResetCache();
        fStyleCopy.fPath = fDocStyle->fPath;
        fStyleCopy.fFillMode = fDocStyle->fFillMode;
    }

    void AddControls(RV_LayoutView* layout) override
    {
        fOtherMode = AddFileControls(layout, fKeys.selectImage, fKeys.fillMode, fKeys.tile, fKeys.otherMode);
    }

    void UpdateData(bool store) override
    {
        UpdateFileAndFillMode(store, fStyleCopy.fPath, &fStyleCopy.fFillMode, fSelectImage, fTile,
                              OtherModeButton());
    }
    bool ValidateData() override { return true; }
    void ApplyStyle() override
    {
        fStyleCopy.ResetCache();
        fDocStyle->ResetCache();
        fDocStyle->fPath = fStyleCopy.fPath;
        fDocStyle->fFillMode = fStyleCopy.fFillMode;
    }

    Style* fDocStyle;  // borrows
    Style fStyleCopy;
    RV_RadioButton* fOtherMode = nullptr;

protected:
    RV_RadioButton* OtherModeButton() const override { return fOtherMode; }
    void TakeFile(const RV_Path& path) override
    {
        fStyleCopy.fPath = path;
        fStyleCopy.ResetCache();
    }

private:
    Keys fKeys;
};

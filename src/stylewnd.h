// StyleWnd: the Style palette: shows and edits the fill, line, width, effects and brush of one item
// (the defaults for new shapes, the selected shape's own style, a named style of the document or a
// 3D layer's material) and publishes the defaults that drawing tools give new shapes. Owns its
// clipboard copies; the controls are owned through the view tree; borrows the document, the
// edited shape, style, brush and material, and the owner window.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_dockingview.h"

#include <memory>

class M_Brush;
class M_Material3D;
class M_Shape;
class M_Style;
class Mesh3DLayer;
class QuroDoc;
class QuroLayer;
class RV_CheckBox;
class RV_ColorSwatch;
class RV_DynamicText;
class RV_LayoutView;
class RV_Menu;
class RV_PadView;
class RV_PopupMenu;
class RV_ShortButton;
class RV_TextControl;

// The style palette shows its advanced layout ("AdvancedStyle" preference).
extern bool gAdvancedStyleWnd;
// The width of the style palette's last layout, in pixels; the main layer sizes the right palette
// column by it and the next palette starts at it.
extern int gStyleWndW;
// The named style the palette edits, or null: new shapes take it instead of the new-shape
// properties. Borrows a style of the document.
extern M_Style* gSelectedStyle;
// Set once the defaults' colours and width have been taken from the preferences.
extern bool gDefaultShapeInit;
// The defaults for new shapes: a shape that belongs to no document, made at first use.
M_Shape* DefaultShape();

// Edited item by mode (current shape / current style / current material):
//   defaults      DefaultShape()     its own style           none
//   shape         a selected shape   its own style           none
//   named style   none               a document style        none   (gSelectedStyle == style)
//   3D material   kept               kept                    a material of the selected 3D layer
//
// Message flow: every handled code looks at the document's selected layer first; a change of the
// model records an undo step (QuroDoc::PrepUndo of the selected layer) or clears the history
// (deleting and renaming named styles), then sends 1001; 1006 goes to the owner window after
// changes other palettes show, and comes back here to pick the edited item again.
//
// Palette coordinates are pixels, y down, rectangles inclusive. Widths are shown in pixels:
// fLineWidth (document units) x the document height (240 without a document).
class StyleWnd : public RV_DockingView {
public:
    StyleWnd(RV_Wnd* owner, QuroDoc* doc);
    ~StyleWnd() override;

    void SetDoc(QuroDoc* doc);
    void SetCurShape(M_Shape* shape);
    void SetCurStyle(M_Style* style);
    void UpdateControls();
    void UpdateAnimatedColors();
    void IncreaseLineWidth();
    void DecreaseLineWidth();
    void HandleMessage(RV_Message* message) override;
    void OnClose() override;

    // ---- Layouts, swatches and the brush box (stylewnd_layouts.cpp) ----

    void DoLayoutAdvanced();
    void DoLayoutSimple();
    void NullControls();
    // Where the swatch image is drawn, in palette coordinates; sets the swatch image scale.
    RV_Rect PaletteRect();
    // The image rectangle for an image of imageW x imageH in area (inclusive), and its scale.
    static RV_Rect FitImage(RV_Rect area, int imageW, int imageH, float* scale);
    void DrawPalette();
    void DrawBrush();
    void InitBackground() override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;

    // The swatch files of the application folder's "swatches" (8500 + k, alphabetical), a separator
    // and "Custom Image..." (8020); shared by every palette of the run.
    static RV_Menu* fSwatchMenu;  // owns (process lifetime)
    static bool fSwatchMenuInitialized;
    static RV_BaseImage fPaletteImg;  // 32-bit swatch image; invalid until one loads
    static RV_String fSwatchFolder;   // the folder the menu was built from
    // Builds fSwatchMenu from folder (the application folder's "swatches" when null); at most 100
    // image files, listed sorted by name so that the codes stay the same from run to run.
    static void BuildSwatchMenu(const char* folder);
    // Forgets the menu, the image and the built flag (the next palette builds them again).
    static void ResetSwatchState();

    // ---- State the tests and the main layer read ----

    QuroDoc* Doc() const { return fDoc; }
    M_Shape* CurShape() const { return fCurShape; }
    M_Style* CurStyle() const { return fCurStyle; }
    M_Brush* CurBrush() const { return fCurBrush; }
    M_Material3D* CurMaterial() const { return fCurMaterial; }
    float SwatchScale() const { return fSwatchScale; }
    bool IsAdvanced() const { return fNameField != nullptr; }

    RV_CheckBox* AdvancedBox() const { return fAdvancedBox; }
    RV_CheckBox* FillBox() const { return fFillBox; }
    RV_ColorSwatch* FillSwatch() const { return fFillSwatch; }
    RV_CheckBox* StrokeBox() const { return fStrokeBox; }
    RV_ColorSwatch* LineSwatch() const { return fLineSwatch; }
    RV_TextControl* WidthField() const { return fWidthField; }
    RV_CheckBox* RoundCapsBox() const { return fRoundCapsBox; }
    RV_PadView* BrushBox() const { return fBrushBox; }
    RV_PopupMenu* Style1Popup() const { return fStyle1Popup; }
    RV_ShortButton* ResetButton() const { return fResetButton; }
    RV_ShortButton* CopyButton() const { return fCopyButton; }
    RV_ShortButton* PasteButton() const { return fPasteButton; }
    RV_PopupMenu* SwatchPopup() const { return fSwatchPopup; }
    RV_PadView* SwatchArea() const { return fSwatchArea; }
    RV_PopupMenu* ShapesPopup() const { return fShapesPopup; }
    RV_PopupMenu* StylesPopup() const { return fStylesPopup; }
    RV_DynamicText* NameLabel() const { return fNameLabel; }
    RV_TextControl* NameField() const { return fNameField; }
    RV_CheckBox* FillDefineBox() const { return fFillDefineBox; }
    RV_PopupMenu* FillEffect1Popup() const { return fFillEffect1Popup; }
    RV_ShortButton* FillEffect1Button() const { return fFillEffect1Button; }
    RV_PopupMenu* FillEffect2Popup() const { return fFillEffect2Popup; }
    RV_ShortButton* FillEffect2Button() const { return fFillEffect2Button; }
    RV_CheckBox* LineDefineBox() const { return fLineDefineBox; }
    RV_CheckBox* WidthDefineBox() const { return fWidthDefineBox; }
    RV_PopupMenu* Style2Popup() const { return fStyle2Popup; }
    RV_PopupMenu* LineEffectPopup() const { return fLineEffectPopup; }
    RV_ShortButton* LineEffectButton() const { return fLineEffectButton; }
    RV_TextControl* ThicknessField() const { return fThicknessField; }

private:
    // ---- stylewnd.cpp ----
    QuroLayer* SelLayer() const;
    // The document height in pixels, 240 without a document.
    float DocHeight() const;
    void PrepUndo();
    void ClearUndo();
    void SendOwner(int code);
    void RefreshMenus();
    void ChooseShape(int code);
    void ChooseStyle(int code);
    void LinkStyle(int code, bool second);
    // HandleMessage's parts; each answers whether the code was its own.
    bool HandleEditMessage(int code);
    bool HandleStyleListMessage(int code, RV_Message* message);
    bool HandleChoiceMessage(int code);
    void SetHasFill();
    void SetHasStroke();
    void SetRoundCaps();
    void SetDefineFlags();
    void SetColor(bool fill);
    void SetWidth();
    void SetThickness();
    void Effect(int code);
    // recordUndo false: the effect was just put in, whose step already covers the edit.
    void EditEffect(int slot, bool recordUndo);
    void EditBrush();
    void NewStyle();
    void DeleteStyle();
    void DeleteUnused();
    void Rename();
    void Copy();
    void Paste();
    void Reset();
    void FillStyleMenu(RV_PopupMenu* popup, int firstCode);
    void ApplyLinks(bool* editable);
    void UpdateEffectPopups(bool fillOn, bool lineOn);
    // UpdateControls' parts: the selected material of a 3D layer, the name label, the controls
    // without a shape, with a style (a shape's, a material's or a named one's) and without one.
    void SelectCurrentMaterial(Mesh3DLayer* layer3D);
    void UpdateNameLabel(M_Shape* defaults);
    void ShowNoShape();
    void ShowStyle(QuroLayer* layer, Mesh3DLayer* layer3D, M_Shape* defaults, bool advanced);
    void ShowShape(QuroLayer* layer, Mesh3DLayer* layer3D, M_Shape* defaults);
    void ShowMaterial(Mesh3DLayer* layer3D);
    void ShowNoStyle(bool advanced);
    void OpenFillAndLineControls();
    void ClearThicknessField();
    void DisableEffectPopups();

    // ---- stylewnd_layouts.cpp ----
    void FinishLayout();
    // The advanced layout's sections, top to bottom.
    void AddAdvancedHeader(RV_LayoutView* root);
    void AddAdvancedFill(RV_LayoutView* root);
    void AddAdvancedStroke(RV_LayoutView* root);
    void AddAdvancedStyles(RV_LayoutView* root);
    void SwitchLayout();
    void LoadSwatch(const char* path);
    void ChooseSwatch(int code);
    void CustomSwatch(RV_Message* message);
    void Pick(RV_Point where, unsigned int modifiers);
    bool InBrushBox(RV_Point where) const;

    QuroDoc* fDoc;               // borrows; may be null
    M_Shape* fCurShape;          // borrows
    M_Style* fCurStyle;          // borrows
    M_Brush* fCurBrush;          // borrows (the application's brush list)
    M_Material3D* fCurMaterial;  // borrows
    RV_LayoutView* fRoot;        // owned through the view tree
    RV_CheckBox* fAdvancedBox;
    RV_CheckBox* fFillBox;
    RV_ColorSwatch* fFillSwatch;
    RV_CheckBox* fStrokeBox;
    RV_ColorSwatch* fLineSwatch;
    RV_TextControl* fWidthField;
    RV_CheckBox* fRoundCapsBox;
    RV_PadView* fBrushBox;
    bool fBrushClickArmed;
    RV_PopupMenu* fStyle1Popup;
    RV_ShortButton* fResetButton;
    RV_ShortButton* fCopyButton;
    RV_ShortButton* fPasteButton;
    std::unique_ptr<M_Shape> fCopiedShape;  // owns
    std::unique_ptr<M_Style> fCopiedStyle;  // owns
    RV_PopupMenu* fSwatchPopup;
    RV_PadView* fSwatchArea;
    float fSwatchScale;
    bool fSwatchPickArmed;
    unsigned int fPickButton;  // the button of the press that armed the pick
    RV_PopupMenu* fShapesPopup;
    RV_PopupMenu* fStylesPopup;
    RV_DynamicText* fNameLabel;
    RV_TextControl* fNameField;
    RV_CheckBox* fFillDefineBox;
    RV_PopupMenu* fFillEffect1Popup;
    RV_ShortButton* fFillEffect1Button;
    int fFillEffect1Pos;
    RV_PopupMenu* fFillEffect2Popup;
    RV_ShortButton* fFillEffect2Button;
    int fFillEffect2Pos;
    RV_CheckBox* fLineDefineBox;
    RV_CheckBox* fWidthDefineBox;
    RV_PopupMenu* fStyle2Popup;
    RV_PopupMenu* fLineEffectPopup;
    RV_ShortButton* fLineEffectButton;
    int fLineEffectPos;
    RV_TextControl* fThicknessField;
    RV_Wnd* fOwnerWnd;  // borrows
};

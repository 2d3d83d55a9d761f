/*
 * Shows and edits the fill, line, brush and effects of one item at a time: a shape (fCurShape with
 * its own style), a named style (fCurShape null, fCurStyle set), or the defaults for new shapes.
 * On a 3D layer the selected material's values appear in the same controls. Menu and control codes
 * arrive in HandleMessage, which passes them to a setter; a setter changes the item and then
 * redraws the views. SetCurShape and SetCurStyle switch the item, RefreshMenus rebuilds the lists
 * and picks the selected shape again, and both ways end in UpdateControls, which copies the item's
 * values into the controls. Control pointers may be null, because the simple and advanced layouts
 * differ.
 */
#include "src/stylewnd.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_mesh3d.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_padview.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/brushdlog.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/scripting/rv_pkg_quro.h"

#include <cmath>
#include <mutex>
#include <string>

// Read by the constructor to choose between the advanced and the simple layout.
bool gAdvancedStyleWnd = false;
// Width of the docking rectangle the constructor asks for: with 220 it runs from x 600 to 820.
int gStyleWndW = 220;
// The named style being edited, borrowed. SetCurShape and SetCurStyle clear it first and set it
// again only when a named style stays or becomes the edited item, so it is null while a shape is
// edited.
M_Style* gSelectedStyle = nullptr;
// True once the defaults have had their first colours and width; a window opened later then leaves
// them as they are.
bool gDefaultShapeInit = false;

// Gives the one shape that holds the properties for new shapes. It is not deleted here and its
// address stays the same, so comparing fCurShape with it tells whether the defaults are being
// edited.
M_Shape* DefaultShape()
{
    // Made on first use rather than as a static object, whose construction order is unknown.
    static std::once_flag once;
    static M_Shape* shape = nullptr;
    std::call_once(once, [] { shape = new M_Shape(0); });
    return shape;
}

namespace {

// Keeps the item codes inside their ranges: the items after "<None>" get first code + 1 to first
// code + 99.
constexpr int kMaxListed = 99;      // styles, shapes and materials the pop-ups list
// The field's limits are pixels, while styles store the width as a fraction of the document
// height: 6 pixels in a height of 240 are kept as 0.025.
constexpr float kMinWidth = 0.25f;  // pixels
constexpr float kMaxWidth = 256.0f;
constexpr float kMinThickness = 0.001f;
constexpr float kMaxThickness = 100.0f;
constexpr float kDefaultsWidth = 0.008230452f;  // two pixels of a 243-pixel-high document

const char* StylewndText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

// Out-of-range entries are written back clamped, so the field shows the value in use.
float ClampFieldValue(RV_TextControl* field, float lo, float hi)
{
    float v = field->FloatValue();
    // An entry of 300 in the width field becomes 256, and 0 becomes 0.25; an entry within the
    // limits leaves the field untouched.
    if (v < lo || v > hi) {
        v = v < lo ? lo : hi;
        field->SetValue(v);
    }
    return v;
}

// Drops every double quote and keeps all other characters, so a"b becomes ab. A null text gives an
// empty string, as does one made of quotes only, which Rename then treats as no name typed.
std::string StylewndWithoutQuotes(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p != '"')
            out += *p;
    }
    return out;
}

// Half away from zero, to two decimals.
float RoundTo2(float v)
{
    // 1.236 becomes 123.6, is rounded to 124 and returns as 1.24.
    return std::round(v * 100.0f) / 100.0f;
}

// Makes code the only checked item, as in a radio group: the old mark has to go first, or
// CheckedPos could still find it. Does nothing for a popup the layout lacks.
void Check(RV_PopupMenu* popup, int code)
{
    if (popup && popup->Menu()) {
        popup->Menu()->UncheckAll();
        popup->Menu()->SetChecked(code, true);
        popup->Redraw(true);
    }
}

// The same by label, for the style links: a linked style is known by its name, while its item code
// depends on its place in the list.
void Check(RV_PopupMenu* popup, const char* label)
{
    if (popup && popup->Menu()) {
        popup->Menu()->UncheckAll();
        popup->Menu()->SetChecked(label, true);
        popup->Redraw(true);
    }
}

// Calls Enable only when the state really changes, so UpdateControls can pass over all controls
// again and again. A null view is skipped.
void EnableView(RV_View* view, bool on)
{
    if (view && view->IsEnabled() != on)
        view->Enable(on);
}

// Sets the mark even when the box ends up disabled, so a fixed property still shows its value.
void SetBox(RV_CheckBox* box, bool value, bool enabled)
{
    if (!box)
        return;
    box->SetValue(value);
    EnableView(box, enabled);
}

// Position of the checked item. A missing popup or menu also gives 0, the position Effect reads as
// the plain item.
int CheckedPos(RV_PopupMenu* popup)
{
    return popup && popup->Menu() ? popup->Menu()->FirstChecked() : 0;
}

// The slot's effect id + 10203, or the plain code.
int EffectCode(const std::unique_ptr<M_ShapeStyle>& effect)
{
    return effect ? kShapeStyleFirstCode + effect->StyleID() : kShapeStylePlainCode;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

StyleWnd::StyleWnd(RV_Wnd* owner, QuroDoc* doc)
    : RV_DockingView(StylewndText("/Windows/Style/Title=Style"), RV_Rect(600, 32, 600 + gStyleWndW, 288),
                     false, 5, owner, "StyleWnd"),
      fDoc(doc),
      fCurShape(nullptr),
      fCurStyle(nullptr),
      fCurBrush(nullptr),
      fCurMaterial(nullptr),
      fRoot(nullptr),
      fBrushClickArmed(false),
      fSwatchScale(1.0f),
      fSwatchPickArmed(false),
      fPickButton(0),
      fFillEffect1Pos(0),
      fFillEffect2Pos(0),
      fLineEffectPos(0),
      fOwnerWnd(owner)
{
    // All control pointers are cleared before a layout runs, because the rest of the class reads
    // null as a control this layout does not have.
    NullControls();
    fAdvancedBox = fFillBox = fStrokeBox = nullptr;
    fFillSwatch = fLineSwatch = nullptr;
    fWidthField = nullptr;
    fBrushBox = fSwatchArea = nullptr;
    fResetButton = fCopyButton = fPasteButton = nullptr;
    fSwatchPopup = fFillEffect1Popup = nullptr;
    fFillEffect1Button = nullptr;

    // Remembered before building, since the flag decides further down whether this window also has
    // to pick the first swatch.
    const bool builtMenu = !fSwatchMenuInitialized;
    if (builtMenu)
        BuildSwatchMenu(nullptr);
    // The controls have to exist before SetDoc, which already fills them through UpdateControls.
    if (gAdvancedStyleWnd)
        DoLayoutAdvanced();
    else
        DoLayoutSimple();
    // Only the window that built the menu checks its first item and sends that item's code, so the
    // swatch is loaded the same way as by a user's choice.
    if (builtMenu && fSwatchMenu && fSwatchMenu->CountItems() > 0) {
        fSwatchMenu->UncheckAll();
        const int first = fSwatchMenu->ItemMessage(0);
        fSwatchMenu->SetChecked(first, true);
        SendMessage(first);
    }
    // Before SetDoc, whose refresh may pick a selected shape that new shapes should then copy.
    QuroGlobals::NewShapeProperties = DefaultShape();
    SetDoc(doc);
    // Runs once for the whole program and after SetDoc, which with a document sets the defaults'
    // width to 4 pixels; the width written here would otherwise be lost.
    if (!gDefaultShapeInit) {
        gDefaultShapeInit = true;
        M_Style& style = DefaultShape()->fMyStyle;
        style.fFillCol.SetValue(0, QuroGlobals::FillCol);
        style.fLineCol.SetValue(0, QuroGlobals::LineCol);
        style.fLineWidth = kDefaultsWidth;
    }
    if (!fCurShape)
        SetCurShape(DefaultShape());
    UpdateControls();
}

StyleWnd::~StyleWnd()
{
    // The popup lets go of fSwatchMenu before the window's views are destroyed; a popup that shows
    // another menu keeps it.
    if (fSwatchPopup && fSwatchPopup->Menu() == fSwatchMenu)
        fSwatchPopup->DetachMenu();
    // Clears the global only when this window is editing that named style, so a selection made
    // elsewhere stays.
    if (gSelectedStyle == fCurStyle && !fCurShape)
        gSelectedStyle = nullptr;
}

void StyleWnd::OnClose()
{
    // An owner of another window class is simply not told.
    if (auto* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd))
        wnd->FloaterClosed(this);
}

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

QuroLayer* StyleWnd::SelLayer() const
{
    return fDoc ? fDoc->SelLayer() : nullptr;
}

// Factor between stored widths and pixels. Without a document it is 240, so the divisions by it
// stay defined.
float StyleWnd::DocHeight() const
{
    return fDoc ? static_cast<float>(fDoc->Height()) : 240.0f;
}

// Marks the document changed and records the selected layer. Call it before the change, so that
// the step holds the old state. Does nothing without a document.
void StyleWnd::PrepUndo()
{
    if (!fDoc)
        return;
    fDoc->SetDirty();
    fDoc->PrepUndo(SelLayer());
}

// Counterpart of PrepUndo for edits of the document's list of styles, which belong to no single
// layer: it passes no layer. Deleting and renaming named styles go through here.
void StyleWnd::ClearUndo()
{
    if (!fDoc)
        return;
    fDoc->SetDirty();
    fDoc->PrepUndo(nullptr);
}

// Reaches the owner window, while a plain SendMessage goes to this one; without an owner the code
// is dropped.
void StyleWnd::SendOwner(int code)
{
    if (fOwnerWnd)
        fOwnerWnd->SendMessage(code);
}

// ---------------------------------------------------------------------------------------------
// The edited item
// ---------------------------------------------------------------------------------------------

void StyleWnd::SetDoc(QuroDoc* doc)
{
    gSelectedStyle = nullptr;
    M_Shape* defaults = DefaultShape();
    // A document keeps the defaults' colours but drops their other keys: the values are read
    // before Clear and set again at frame 0. Without a document only the style links are removed.
    if (doc) {
        M_Style& style = defaults->fMyStyle;
        const rgb_color fill = style.fFillCol.value;
        const rgb_color line = style.fLineCol.value;
        style.fFillCol.Clear(0);
        style.fFillCol.SetValue(0, fill);
        style.fLineCol.Clear(0);
        style.fLineCol.SetValue(0, line);
        // Four pixels as a fraction of the height: 4 / 240 is about 0.0167. A height of zero or
        // less counts as 240, which keeps the division defined.
        style.fLineWidth = 4.0f / static_cast<float>(doc->Height() > 0 ? doc->Height() : 240);
        defaults->f3DThickness.Clear(0);
        defaults->f3DThickness.SetValue(0, 0.125f);
    } else {
        defaults->RemoveStyles();
    }
    fDoc = doc;
    // Ends in SetCurShape with the defaults, so the item edited in the previous document is let
    // go.
    SetCurStyle(nullptr);
    SendMessage(kRedrawPalettesMsg);
}

// Makes shape the edited item; null means nothing is selected. Null keeps a named style that is
// being edited and otherwise leads to the defaults. The shape also becomes the source for new
// shapes.
void StyleWnd::SetCurShape(M_Shape* shape)
{
    gSelectedStyle = nullptr;
    M_Shape* defaults = DefaultShape();
    // On the way back to the defaults they first take over the properties of the shape edited
    // last, so new shapes continue with its look. The copy is skipped when the source is the
    // defaults themselves.
    if ((!shape || shape == defaults) && QuroGlobals::NewShapeProperties &&
        QuroGlobals::NewShapeProperties != defaults)
        defaults->CopyStyleProperties(QuroGlobals::NewShapeProperties);
    if (!shape) {
        // A named style is being edited: it stays, and the global cleared above is put back. The
        // controls are not updated on this path, so RefreshMenus calls UpdateControls itself.
        if (!fCurShape && fCurStyle) {
            gSelectedStyle = fCurStyle;
            return;
        }
        shape = defaults;
    }
    // Choosing the same shape again needs no update. The defaults are exempt, because the copy
    // above may just have changed them.
    if (shape == fCurShape && shape != defaults)
        return;
    fCurShape = shape;
    fCurStyle = &shape->fMyStyle;
    fCurBrush = M_Brush::FindBrush(fCurStyle->fBrushName);
    QuroGlobals::NewShapeProperties = shape;
    UpdateControls();
}

// Makes a named style the edited item. Null goes to the defaults instead, so fCurStyle is not left
// null.
void StyleWnd::SetCurStyle(M_Style* style)
{
    gSelectedStyle = nullptr;
    if (!style) {
        SetCurShape(DefaultShape());
        return;
    }
    fCurShape = nullptr;
    fCurStyle = style;
    gSelectedStyle = style;
    fCurBrush = M_Brush::FindBrush(style->fBrushName);
    UpdateControls();
}

// Meant for frame changes: a colour with one key or none looks the same at each frame, so the
// controls are updated only when fill or line has at least two.
void StyleWnd::UpdateAnimatedColors()
{
    if (fCurStyle && (fCurStyle->fFillCol.CountKeys() > 1 || fCurStyle->fLineCol.CountKeys() > 1))
        UpdateControls();
}

// Steps the shown width by one pixel and then takes the same path as a typed entry, so SetWidth
// clamps it and records the undo step.
void StyleWnd::IncreaseLineWidth()
{
    if (!fWidthField)
        return;
    fWidthField->SetValue(fWidthField->FloatValue() + 1.0f);
    SendMessage(kStyleWidthMsg);
}

void StyleWnd::DecreaseLineWidth()
{
    if (!fWidthField)
        return;
    // From a width of 1 this gives 0, which SetWidth turns into the minimum of 0.25.
    fWidthField->SetValue(fWidthField->FloatValue() - 1.0f);
    SendMessage(kStyleWidthMsg);
}

// ---------------------------------------------------------------------------------------------
// Refresh: the style, shape and material menus
// ---------------------------------------------------------------------------------------------

void StyleWnd::FillStyleMenu(RV_PopupMenu* popup, int firstCode)
{
    if (!popup || !popup->Menu())
        return;
    RV_Menu* menu = popup->Menu();
    // A copy of the label, taken before the items go. The mark is restored by label because an
    // added or removed style shifts the codes of those behind it.
    const std::string checked = menu->FirstCheckedLabel();
    menu->RemoveAllItems();
    menu->AddItem(StylewndText("/Windows/Style/None=<None>"), 0, firstCode, 0);
    const int count = fDoc ? fDoc->CountStyles() : 0;
    // Style i gets firstCode + 1 + i; firstCode itself is "<None>".
    for (int i = 0; i < count && i < kMaxListed; ++i)
        menu->AddItem(fDoc->Style(i)->fName, 0, firstCode + 1 + i, 0);
    if (!checked.empty())
        menu->SetChecked(checked.c_str(), true);
    popup->Redraw(true);
}

// Rebuilds the style, shape and material lists from the document and then settles the edited item
// by the layer's selection. Runs for each palette redraw message, so it also picks up selections
// made outside this window.
void StyleWnd::RefreshMenus()
{
    if (fStylesPopup && fStylesPopup->Menu()) {
        RV_Menu* menu = fStylesPopup->Menu();
        menu->RemoveAllItems();
        menu->AddItem(StylewndText("/Windows/Style/New=New"), 0, kNewStyleMsg, 0);
        menu->AddItem(StylewndText("/Windows/Style/Delete=Delete"), 0, kDeleteStyleMsg, 0);
        menu->AddItem(StylewndText("/Windows/Style/DeleteUnused=Delete Unused"), 0, kDeleteUnusedStylesMsg,
                      0);
        menu->AddItem(nullptr, 0, 0, 0);
        menu->AddItem(StylewndText("/Windows/Style/None=<None>"), 0, kFirstStyleChoiceMsg, 0);
        const int count = fDoc ? fDoc->CountStyles() : 0;
        for (int i = 0; i < count && i < kMaxListed; ++i)
            menu->AddItem(fDoc->Style(i)->fName, 0, kFirstStyleChoiceMsg + 1 + i, 0);
        menu->SetEnabled(kNewStyleMsg, fDoc != nullptr);
        menu->SetEnabled(kDeleteUnusedStylesMsg, count > 0);
        // Only a named style can be deleted here; a shape's own style goes with its shape.
        menu->SetEnabled(kDeleteStyleMsg, !fCurShape && fCurStyle);
    }
    FillStyleMenu(fStyle1Popup, kFirstStyle1LinkMsg);
    FillStyleMenu(fStyle2Popup, kFirstStyle2LinkMsg);

    QuroLayer* layer = SelLayer();
    RV_Menu* shapes = fShapesPopup ? fShapesPopup->Menu() : nullptr;
    if (shapes) {
        shapes->RemoveAllItems();
        shapes->AddItem(StylewndText("/Windows/Style/None=<None>"), 0, kFirstShapeChoiceMsg, 0);
    }
    if (layer && layer->LayerType() == QuroLayer::LT_3D) {
        M_Mesh3D* mesh = static_cast<Mesh3DLayer*>(layer)->Mesh();
        for (int i = 0; shapes && i < mesh->CountMaterials() && i < kMaxListed; ++i) {
            M_Material3D* material = mesh->Material(i);
            const char* name = material->name.IsEmpty() ? StylewndText("/Windows/Style/Default=Default")
                                                        : static_cast<const char*>(material->name);
            shapes->AddItem(name, 0, kFirstShapeChoiceMsg + 1 + i, 0);
        }
    } else if (layer && layer->LayerType() == QuroLayer::LT_VECTOR) {
        M_Mesh* mesh = static_cast<MeshLayer*>(layer)->Mesh();
        // Counts listed shapes, not all shapes: unnamed ones take no code. With shapes "A",
        // unnamed and "B", B gets the second code, so ChooseShape has to search by label rather
        // than by index.
        int code = kFirstShapeChoiceMsg + 1;
        M_Shape* selected = nullptr;
        for (int i = 0; i < mesh->GetNumShapes(); ++i) {
            M_Shape* shape = mesh->GetShape(i);
            // A full list only stops the adding; the loop goes on, since the selected shape may
            // come later or have no name.
            if (shapes && !shape->fName.IsEmpty() && code <= kLastShapeChoiceMsg)
                shapes->AddItem(shape->fName, 0, code++, 0);
            // With several shapes selected the first one in mesh order is edited.
            if (!selected && shape->fSelected)
                selected = shape;
        }
        // Clearing the current shape makes a still selected shape update the controls again; a
        // named style stays the edited item when nothing is selected.
        const bool namedStyle = !fCurShape;
        fCurShape = nullptr;
        if (selected)
            SetCurShape(selected);
        else
            SetCurShape(namedStyle ? nullptr : DefaultShape());
    } else {
        SetCurShape(nullptr);
    }
    // Needed because SetCurShape returns without an update when a named style stays the edited
    // item.
    UpdateControls();
}

// Selects the shape or material behind a menu item. The match is by label, as the codes do not map
// to indexes; among equal names the first one wins.
void StyleWnd::ChooseShape(int code)
{
    QuroLayer* layer = SelLayer();
    if (!layer)
        return;
    const char* label = fShapesPopup && fShapesPopup->Menu() ? fShapesPopup->Menu()->ItemLabel(code) : "";
    if (layer->LayerType() == QuroLayer::LT_VECTOR) {
        M_Mesh* mesh = static_cast<MeshLayer*>(layer)->Mesh();
        // The old selection goes first, so "<None>" leaves no shape selected and a choice leaves
        // at most one.
        for (int i = 0; i < mesh->GetNumShapes(); ++i)
            mesh->GetShape(i)->fSelected = false;
        if (code == kFirstShapeChoiceMsg) {
            SetCurShape(DefaultShape());
        } else if (fShapesPopup) {
            for (int i = 0; i < mesh->GetNumShapes(); ++i) {
                M_Shape* shape = mesh->GetShape(i);
                if (shape->fName == label) {
                    shape->fSelected = true;
                    SetCurShape(shape);
                    break;
                }
            }
        }
    } else if (layer->LayerType() == QuroLayer::LT_3D) {
        M_Mesh3D* mesh = static_cast<Mesh3DLayer*>(layer)->Mesh();
        for (int i = 0; i < mesh->CountMaterials(); ++i)
            mesh->Material(i)->selected = false;
        M_Material3D* chosen = nullptr;
        if (code == kFirstShapeChoiceMsg) {
            // On a 3D layer "<None>" means the first material, since SelectCurrentMaterial falls
            // back to it as well.
            chosen = mesh->Material(0);
        } else if (fShapesPopup) {
            for (int i = 0; i < mesh->CountMaterials() && !chosen; ++i) {
                M_Material3D* m = mesh->Material(i);
                // Has to build the same text as RefreshMenus, or the unnamed material's item would
                // match nothing.
                const char* name = m->name.IsEmpty() ? StylewndText("/Windows/Style/Default=Default")
                                                     : static_cast<const char*>(m->name);
                if (std::string(name) == label)
                    chosen = m;
            }
        }
        if (chosen) {
            chosen->selected = true;
            fCurMaterial = chosen;
        }
        // SelectCurrentMaterial looks for the selected flag again in here, so the flag and not
        // fCurMaterial carries the choice.
        UpdateControls();
    } else {
        return;
    }
    SendMessage(kRedrawViewsMsg);
    // The owner passes the new selection on to the other palettes; the message above only asks for
    // the views.
    SendOwner(kRedrawPalettesMsg);
}

void StyleWnd::ChooseStyle(int code)
{
    if (!fDoc || !fStylesPopup)
        return;
    QuroLayer* layer = SelLayer();
    if (layer && layer->LayerType() == QuroLayer::LT_VECTOR) {
        // A shape left selected would be picked again by the next RefreshMenus and push the named
        // style out.
        static_cast<MeshLayer*>(layer)->Mesh()->SelectNone();
        SendMessage(kRedrawViewsMsg);
    }
    if (code == kFirstStyleChoiceMsg)
        SetCurStyle(nullptr);
    else
        SetCurStyle(fDoc->Style(fStylesPopup->Menu()->ItemLabel(code)));
    SendOwner(kRedrawPalettesMsg);
}

// ---------------------------------------------------------------------------------------------
// Control states
// ---------------------------------------------------------------------------------------------

// Which of fill colour, line colour and width the linked styles leave editable; enables the define
// boxes to match. Style 2 is applied after Style 1, so it wins where both define a property.
void StyleWnd::ApplyLinks(bool* editable)
{
    bool boxEnabled[3] = {false, false, false};
    // Without any link everything is editable and the define boxes are closed, as there is nothing
    // to override.
    editable[0] = editable[1] = editable[2] = true;
    const bool own[3] = {fCurStyle->fDefineFillCol, fCurStyle->fDefineLineCol, fCurStyle->fDefineLineWidth};
    M_Style* links[2] = {fCurShape->fInheritedStyle, fCurShape->fInheritedStyle2};
    RV_PopupMenu* popups[2] = {fStyle1Popup, fStyle2Popup};
    const int none[2] = {kFirstStyle1LinkMsg, kFirstStyle2LinkMsg};
    for (int k = 0; k < 2; ++k) {
        M_Style* link = links[k];
        if (!link) {
            Check(popups[k], none[k]);
            continue;
        }
        Check(popups[k], static_cast<const char*>(link->fName));
        const bool defines[3] = {link->fDefineFillCol, link->fDefineLineCol, link->fDefineLineWidth};
        for (int p = 0; p < 3; ++p) {
            if (defines[p]) {
                boxEnabled[p] = true;
                // A property a link defines can be edited only where the shape's own style defines
                // it too. If Style 1 defines the fill and the shape does not, the fill box is
                // enabled so it can be ticked, and the fill swatch stays closed.
                editable[p] = own[p];
            } else if (k == 0) {
                // Only the first link may reset to the open state. A second link that does not
                // define the property leaves the first one's result alone.
                boxEnabled[p] = false;
                editable[p] = true;
            }
        }
    }
    EnableView(fFillDefineBox, boxEnabled[0]);
    EnableView(fLineDefineBox, boxEnabled[1]);
    EnableView(fWidthDefineBox, boxEnabled[2]);
}

// Shows each slot's effect in its popup. The two fill slots follow fillOn, the line slot lineOn;
// an edit button also needs an effect to open.
void StyleWnd::UpdateEffectPopups(bool fillOn, bool lineOn)
{
    RV_PopupMenu* popups[3] = {fFillEffect1Popup, fFillEffect2Popup, fLineEffectPopup};
    RV_ShortButton* buttons[3] = {fFillEffect1Button, fFillEffect2Button, fLineEffectButton};
    const std::unique_ptr<M_ShapeStyle>* slots[3] = {&fCurStyle->fFillEffect1, &fCurStyle->fFillEffect2,
                                                     &fCurStyle->fLineEffect};
    for (int i = 0; i < 3; ++i) {
        const bool on = i < 2 ? fillOn : lineOn;
        Check(popups[i], EffectCode(*slots[i]));
        EnableView(popups[i], on);
        EnableView(buttons[i], on && *slots[i]);
    }
}

// Copies the edited item into the controls and changes no style values. The steps build on each
// other: the material is found first, because the label and ShowStyle test it, and the popup
// positions are read last, after the popups have been set.
void StyleWnd::UpdateControls()
{
    // Takes the focus from whichever field has it. A caller that wants a field focused has to do
    // so after this call, as NewStyle does.
    if (RV_Layer* layer = Layer())
        layer->SetFocus(nullptr);
    const bool advanced = IsAdvanced();
    if (advanced && fStylesPopup && fStylesPopup->Menu()) {
        fStylesPopup->Menu()->SetEnabled(kNewStyleMsg, fDoc != nullptr);
        fStylesPopup->Menu()->SetEnabled(kDeleteUnusedStylesMsg, fDoc && fDoc->CountStyles() > 0);
    }
    QuroLayer* layer = SelLayer();
    Mesh3DLayer* layer3D =
        layer && layer->LayerType() == QuroLayer::LT_3D ? static_cast<Mesh3DLayer*>(layer) : nullptr;
    SelectCurrentMaterial(layer3D);
    M_Shape* defaults = DefaultShape();
    UpdateNameLabel(defaults);
    DrawBrush();

    // Comes before ShowStyle on purpose: it closes Copy and Paste, and ShowStyle opens them again
    // when there is a style.
    if (!fCurShape)
        ShowNoShape();
    if (fCurStyle)
        ShowStyle(layer, layer3D, defaults, advanced);
    else
        ShowNoStyle(advanced);
    // Effect compares against these positions to find out which of the three popups was used.
    fFillEffect1Pos = CheckedPos(fFillEffect1Popup);
    fFillEffect2Pos = CheckedPos(fFillEffect2Popup);
    fLineEffectPos = CheckedPos(fLineEffectPopup);
}

// Finds the 3D layer's selected material and leaves fCurMaterial null for other layers or an empty
// material list. If several are selected, the last one wins.
void StyleWnd::SelectCurrentMaterial(Mesh3DLayer* layer3D)
{
    fCurMaterial = nullptr;
    if (!layer3D || layer3D->Mesh()->CountMaterials() <= 0)
        return;
    M_Mesh3D* mesh = layer3D->Mesh();
    for (int i = 0; i < mesh->CountMaterials(); ++i) {
        if (mesh->Material(i)->selected)
            fCurMaterial = mesh->Material(i);
    }
    // Nothing selected: the first material is taken and marked, so ChooseShape and RefreshMenus
    // agree with the controls afterwards.
    if (!fCurMaterial)
        fCurMaterial = mesh->Material(0);
    fCurMaterial->selected = true;
}

void StyleWnd::UpdateNameLabel(M_Shape* defaults)
{
    if (!fNameLabel)
        return;
    // A material goes before the shape and style tests, because on a 3D layer the controls show
    // its values even though fCurShape is set.
    if (fCurMaterial)
        fNameLabel->SetValue(fCurMaterial->name.IsEmpty()
                                 ? StylewndText("/Windows/Style/Default3DMaterial=Default 3D Material")
                                 : static_cast<const char*>(fCurMaterial->name));
    else if (!fCurShape)
        fNameLabel->SetValue(StylewndText("/Windows/Style/STYLE=STYLE"));
    else if (fCurShape == defaults)
        fNameLabel->SetValue(StylewndText("/Windows/Style/DefaultsForNewShapes=DEFAULTS (For new shapes)"));
    else
        fNameLabel->SetValue(StylewndText("/Windows/Style/SHAPE=SHAPE"));
}

// State for a named style: the style links, the 3D thickness and the fill and outline switches
// belong to shapes, so they are closed or fixed.
void StyleWnd::ShowNoShape()
{
    Check(fStyle1Popup, kFirstStyle1LinkMsg);
    Check(fStyle2Popup, kFirstStyle2LinkMsg);
    EnableView(fStyle1Popup, false);
    EnableView(fStyle2Popup, false);
    OpenFillAndLineControls();
    ClearThicknessField();
    EnableView(fCopyButton, false);
    EnableView(fPasteButton, false);
}

// Fill and line both on and fixed, their swatches, the width and the caps open.
void StyleWnd::OpenFillAndLineControls()
{
    SetBox(fFillBox, true, false);
    EnableView(fFillSwatch, true);
    SetBox(fStrokeBox, true, false);
    EnableView(fLineSwatch, true);
    EnableView(fWidthField, true);
    EnableView(fRoundCapsBox, true);
}

// Blanks the field as well, so that no thickness from an earlier shape stays in view.
void StyleWnd::ClearThicknessField()
{
    if (fThicknessField) {
        fThicknessField->SetValue("");
        EnableView(fThicknessField, false);
    }
}

// Shows the plain item in all three popups and closes them and their buttons; the style's effect
// slots are left as they are.
void StyleWnd::DisableEffectPopups()
{
    RV_PopupMenu* popups[3] = {fFillEffect1Popup, fFillEffect2Popup, fLineEffectPopup};
    RV_ShortButton* buttons[3] = {fFillEffect1Button, fFillEffect2Button, fLineEffectButton};
    for (int i = 0; i < 3; ++i) {
        Check(popups[i], kShapeStylePlainCode);
        EnableView(popups[i], false);
        EnableView(buttons[i], false);
    }
}

// The current style's (or 3D material's) values, the shape's or the named style's controls, the
// effect popups and copy and paste.
void StyleWnd::ShowStyle(QuroLayer* layer, Mesh3DLayer* layer3D, M_Shape* defaults, bool advanced)
{
    const float h = DocHeight();
    if (advanced) {
        EnableView(fNameField, fCurShape != defaults);
        // The box's present enabled state is passed back in, so only the mark changes here.
        // Whether it is open is decided later, by ApplyLinks for a shape or below for a named
        // style.
        SetBox(fFillDefineBox, fCurStyle->fDefineFillCol, fFillDefineBox && fFillDefineBox->IsEnabled());
        SetBox(fLineDefineBox, fCurStyle->fDefineLineCol, fLineDefineBox && fLineDefineBox->IsEnabled());
        SetBox(fWidthDefineBox, fCurStyle->fDefineLineWidth, fWidthDefineBox && fWidthDefineBox->IsEnabled());
    }
    // A material's colours and edge width replace those of the style. Stored widths are multiplied
    // by the document height: 0.025 in a height of 240 shows as 6.
    if (fCurMaterial) {
        if (fFillSwatch)
            fFillSwatch->SetValue(fCurMaterial->color);
        if (fLineSwatch)
            fLineSwatch->SetValue(fCurMaterial->edgeColor);
        if (fWidthField)
            fWidthField->SetValue(RoundTo2(fCurMaterial->edgeWidth * h));
        EnableView(fRoundCapsBox, false);
    } else {
        if (fFillSwatch)
            fFillSwatch->SetValue(fCurStyle->fFillCol.value);
        if (fLineSwatch)
            fLineSwatch->SetValue(fCurStyle->fLineCol.value);
        if (fWidthField)
            fWidthField->SetValue(RoundTo2(fCurStyle->fLineWidth * h));
        if (fRoundCapsBox)
            SetBox(fRoundCapsBox, fCurStyle->fLineCaps == 1, true);
    }
    if (fCurShape) {
        ShowShape(layer, layer3D, defaults);
    } else if (advanced) {
        if (fStylesPopup && fStylesPopup->Menu())
            fStylesPopup->Menu()->SetEnabled(kDeleteStyleMsg, true);
        if (fNameField)
            fNameField->SetValue(fCurStyle->fName);
        EnableView(fFillDefineBox, true);
        EnableView(fLineDefineBox, true);
        EnableView(fWidthDefineBox, true);
    }
    // Runs after the fill and stroke boxes have been set, because it reads them. A layout without
    // such a box counts as switched on.
    if (!fCurMaterial)
        UpdateEffectPopups(!fFillBox || fFillBox->Value(), !fStrokeBox || fStrokeBox->Value());
    EnableView(fCopyButton, true);
    // Either kind of copy opens the button; Paste itself checks whether it fits the edited item.
    EnableView(fPasteButton, fCopiedShape || fCopiedStyle);
}

void StyleWnd::ShowShape(QuroLayer* layer, Mesh3DLayer* layer3D, M_Shape* defaults)
{
    if (fStylesPopup && fStylesPopup->Menu())
        fStylesPopup->Menu()->SetEnabled(kDeleteStyleMsg, false);
    if (fNameField)
        fNameField->SetValue(fCurShape->fName);
    bool editable[3];
    // Also sets the two link popups and opens or closes the define boxes; the result is used for
    // the swatches and the width below.
    ApplyLinks(editable);
    if (fCurMaterial) {
        ShowMaterial(layer3D);
        return;
    }
    // The defaults show fill and line as on and fixed, since having a fill or an outline is a
    // matter of the real shape.
    if (fCurShape == defaults) {
        OpenFillAndLineControls();
    } else {
        const bool lineOK = fCurShape->fHasOutline;
        SetBox(fFillBox, fCurShape->fHasFill, fCurShape->fFillAllowed);
        // Open only when the shape has a fill and no linked style decides its colour. The line
        // swatch and the width follow the same rule with the outline.
        EnableView(fFillSwatch, editable[0] && fCurShape->fHasFill);
        SetBox(fStrokeBox, fCurShape->fHasOutline, true);
        EnableView(fLineSwatch, editable[1] && lineOK);
        EnableView(fWidthField, editable[2] && lineOK);
        EnableView(fRoundCapsBox, true);
    }
    if (fThicknessField) {
        // The thickness matters only on a vector layer in 3D mode 1 or 3; elsewhere the field is
        // emptied and closed.
        const bool thick =
            layer && layer->LayerType() == QuroLayer::LT_VECTOR &&
            (static_cast<MeshLayer*>(layer)->f3DMode == 1 || static_cast<MeshLayer*>(layer)->f3DMode == 3);
        EnableView(fThicknessField, thick);
        if (thick)
            fThicknessField->SetValue(fCurShape->f3DThickness.value);
        else
            fThicknessField->SetValue("");
    }
    EnableView(fStyle1Popup, true);
    EnableView(fStyle2Popup, true);
}

// A 3D layer's material: fill and edges, no caps, thickness or effects.
void StyleWnd::ShowMaterial(Mesh3DLayer* layer3D)
{
    SetBox(fFillBox, true, false);
    EnableView(fFillSwatch, true);
    bool edges = fCurMaterial->drawEdges;
    // The first material's edges are kept in the layer's options. One of the three kinds is enough
    // to tick the box; SetHasStroke then writes all three, so unticking it clears them together.
    if (layer3D && fCurMaterial == layer3D->Mesh()->Material(0)) {
        const Mesh3DOptions& o = layer3D->f3DOptions;
        edges = o.fSilhouetteEdges || o.fMaterialEdges || o.fCreaseEdges;
    }
    SetBox(fStrokeBox, edges, true);
    EnableView(fLineSwatch, true);
    EnableView(fWidthField, true);
    EnableView(fRoundCapsBox, false);
    ClearThicknessField();
    DisableEffectPopups();
    EnableView(fStyle1Popup, false);
    EnableView(fStyle2Popup, false);
}

// No style: the new-shape colours and width, nothing to name, copy or paste.
void StyleWnd::ShowNoStyle(bool advanced)
{
    if (advanced) {
        if (fStylesPopup && fStylesPopup->Menu())
            fStylesPopup->Menu()->SetEnabled(kDeleteStyleMsg, false);
        if (fNameField) {
            fNameField->SetValue("");
            EnableView(fNameField, false);
        }
        SetBox(fFillDefineBox, false, false);
        SetBox(fLineDefineBox, false, false);
        SetBox(fWidthDefineBox, false, false);
    }
    if (fFillSwatch)
        fFillSwatch->SetValue(QuroGlobals::FillCol);
    if (fLineSwatch)
        fLineSwatch->SetValue(QuroGlobals::LineCol);
    // A fixed display value, as there is no style to read a width from.
    if (fWidthField)
        fWidthField->SetValue(1.0f);
    if (fRoundCapsBox)
        fRoundCapsBox->SetValue(true);
    if (advanced)
        DisableEffectPopups();
    EnableView(fCopyButton, false);
    EnableView(fPasteButton, false);
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

void StyleWnd::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    // Stops at the first handler that takes the code; what none of them takes goes to the docking
    // base class.
    if (HandleEditMessage(code) || HandleStyleListMessage(code, message) || HandleChoiceMessage(code))
        return;
    RV_DockingView::HandleMessage(message);
}

// The controls that edit the current shape, material or style.
bool StyleWnd::HandleEditMessage(int code)
{
    switch (code) {
        case kStyleNameMsg:
            Rename();
            return true;
        case kStyleFillBoxMsg:
            SetHasFill();
            return true;
        case kStyleFillColorMsg:
            SetColor(true);
            return true;
        case kStyleLineColorMsg:
            SetColor(false);
            return true;
        case kStyleFillEffect1Msg:
            // Opened from its button, the dialog needs an undo step of its own. Effect passes
            // false instead, as it has already recorded one.
            EditEffect(0, true);
            return true;
        case kStyleFillEffect2Msg:
            EditEffect(1, true);
            return true;
        case kStyleLineEffectMsg:
            EditEffect(2, true);
            return true;
        case kStyleStrokeBoxMsg:
            SetHasStroke();
            return true;
        case kStyleWidthMsg:
            SetWidth();
            return true;
        case kStyleRoundCapsMsg:
            SetRoundCaps();
            return true;
        case kStyleDefineBoxesMsg:
            SetDefineFlags();
            return true;
        case kStyleBrushMsg:
            EditBrush();
            return true;
        case kStyleThicknessMsg:
            SetThickness();
            return true;
        default:
            return false;
    }
}

// The palette redraw, the Styles menu, copy, paste and reset, the swatch and the layout.
bool StyleWnd::HandleStyleListMessage(int code, RV_Message* message)
{
    switch (code) {
        case kRedrawPalettesMsg:
            RefreshMenus();
            return true;
        case kNewStyleMsg:
            NewStyle();
            return true;
        case kDeleteStyleMsg:
            DeleteStyle();
            return true;
        case kDeleteUnusedStylesMsg:
            DeleteUnused();
            return true;
        case kStyleCopyMsg:
            Copy();
            return true;
        case kStylePasteMsg:
            Paste();
            return true;
        case kStyleResetMsg:
            Reset();
            return true;
        case kCustomSwatchMsg:
            CustomSwatch(message);
            return true;
        case kStyleAdvancedMsg:
            SwitchLayout();
            return true;
        default:
            return false;
    }
}

// The pop-ups' item ranges: shapes, named styles, the two style links, swatches and effects.
bool StyleWnd::HandleChoiceMessage(int code)
{
    // Codes of this range count as handled even when the layer has no shapes or materials, so they
    // do not reach the base class.
    if (code >= kFirstShapeChoiceMsg && code <= kLastShapeChoiceMsg) {
        QuroLayer* layer = SelLayer();
        const bool editable =
            layer && (layer->LayerType() == QuroLayer::LT_VECTOR || layer->LayerType() == QuroLayer::LT_3D);
        if (fDoc && editable)
            ChooseShape(code);
        return true;
    }
    if (code >= kFirstStyleChoiceMsg && code <= kLastStyleChoiceMsg) {
        if (IsAdvanced() && fDoc)
            ChooseStyle(code);
        return true;
    }
    // One test spans both link ranges, which relies on those of Style 2 following directly on
    // those of Style 1. The second argument tells them apart.
    if (code >= kFirstStyle1LinkMsg && code <= kLastStyle2LinkMsg) {
        LinkStyle(code, code >= kFirstStyle2LinkMsg);
        return true;
    }
    if (code >= kFirstSwatchMsg && code <= kLastSwatchMsg) {
        ChooseSwatch(code);
        return true;
    }
    // The three effect popups share these codes, so Effect has to work out itself which one was
    // used.
    if (code >= kShapeStylePlainCode && code <= kShapeStyleLastCode) {
        Effect(code);
        return true;
    }
    return false;
}

void StyleWnd::SetHasFill()
{
    if (!fCurShape || !fFillBox)
        return;
    PrepUndo();
    fCurShape->fHasFill = fFillBox->Value();
    SendMessage(kRedrawViewsMsg);
    // Opens or closes the fill swatch and the effect popups to match the new state.
    UpdateControls();
}

// The shape's outline, or a 3D material's edges (all three edge kinds for the layer's first
// material).
void StyleWnd::SetHasStroke()
{
    if (!fStrokeBox)
        return;
    QuroLayer* layer = SelLayer();
    Mesh3DLayer* layer3D =
        layer && layer->LayerType() == QuroLayer::LT_3D ? static_cast<Mesh3DLayer*>(layer) : nullptr;
    // The material is tested first, because fCurShape is usually set on a 3D layer too.
    if (fCurMaterial && layer3D) {
        PrepUndo();
        const bool on = fStrokeBox->Value();
        if (fCurMaterial == layer3D->Mesh()->Material(0)) {
            layer3D->f3DOptions.fSilhouetteEdges = on;
            layer3D->f3DOptions.fMaterialEdges = on;
            layer3D->f3DOptions.fCreaseEdges = on;
        } else {
            fCurMaterial->drawEdges = on;
        }
    } else if (fCurShape) {
        PrepUndo();
        fCurShape->fHasOutline = fStrokeBox->Value();
    } else {
        return;
    }
    SendMessage(kRedrawViewsMsg);
    UpdateControls();
}

void StyleWnd::SetRoundCaps()
{
    if (!fCurStyle || !fDoc || !fRoundCapsBox)
        return;
    fDoc->SetDirty();
    // The document is marked changed in either case, but only a shape's style gets an undo step on
    // the layer.
    if (fCurShape)
        fDoc->PrepUndo(SelLayer());
    fCurStyle->fLineCaps = fRoundCapsBox->Value() ? 1 : 0;
    SendMessage(kRedrawViewsMsg);
}

void StyleWnd::SetDefineFlags()
{
    // The advanced-layout test stands in for null tests on the three define boxes read below.
    if (!IsAdvanced() || !fDoc || !fCurStyle)
        return;
    PrepUndo();
    fCurStyle->fDefineFillCol = fFillDefineBox->Value();
    fCurStyle->fDefineLineCol = fLineDefineBox->Value();
    fCurStyle->fDefineLineWidth = fWidthDefineBox->Value();
    // Through ApplyLinks this also opens or closes the swatches and the width for the properties
    // just ticked or unticked.
    UpdateControls();
    SendMessage(kRedrawViewsMsg);
}

// ---------------------------------------------------------------------------------------------
// Simple edits and widths
// ---------------------------------------------------------------------------------------------

void StyleWnd::SetColor(bool fill)
{
    RV_ColorSwatch* swatch = fill ? fFillSwatch : fLineSwatch;
    if (!fCurStyle || !swatch)
        return;
    const rgb_color c = swatch->Value();
    QuroLayer* layer = SelLayer();
    if (fDoc) {
        fDoc->SetDirty();
        // An undo step needs something that lives in the layer. Changing the fill or line colour
        // of a named style on a vector layer only marks the document changed.
        const bool undo = fill ? (fCurShape || fCurMaterial)
                               : ((layer && layer->LayerType() == QuroLayer::LT_3D) || fCurShape);
        // A drag through the swatch image recorded its one step at the mouse-down.
        if (!fSwatchPickArmed && undo)
            fDoc->PrepUndo(layer);
    }
    AnimColor& channel = fill ? fCurStyle->fFillCol : fCurStyle->fLineCol;
    // StoreValue works on the channel's current value, so value has to be set first.
    channel.value = c;
    channel.StoreValue();
    // A material has colours of its own; the style above has been given the same one.
    if (fCurMaterial) {
        if (fill)
            fCurMaterial->color = c;
        else
            fCurMaterial->edgeColor = c;
    }
    SendMessage(kRedrawViewsMsg);
    if (fDoc)
        ScriptInterface::NewKeyframe(fill ? 10034 : 10036);
}

void StyleWnd::SetWidth()
{
    if (!fWidthField)
        return;
    // Clamped before the early return, so the field shows a valid width even when there is nothing
    // to change.
    const float v = ClampFieldValue(fWidthField, kMinWidth, kMaxWidth);
    if (!fCurStyle || !fDoc)
        return;
    const float h = DocHeight();
    QuroLayer* layer = SelLayer();
    fDoc->SetDirty();
    if (fCurShape || (layer && layer->LayerType() == QuroLayer::LT_3D)) {
        fDoc->PrepUndo(layer);
        // Gets the new and the old width, so it has to run before fLineWidth is overwritten below.
        if (fCurShape && layer && layer->LayerType() == QuroLayer::LT_VECTOR)
            fCurShape->ScaleShapeWidth(v / h, fCurStyle->fLineWidth);
        if (fCurMaterial)
            fCurMaterial->edgeWidth = v / h;
    }
    // Stored relative to the height: 6 pixels in a document 240 high become 0.025.
    fCurStyle->fLineWidth = v / h;
    SendMessage(kRedrawViewsMsg);
}

void StyleWnd::SetThickness()
{
    if (!fThicknessField)
        return;
    // Used as typed within 0.001 to 100; unlike the line width it is not divided by the document
    // height.
    const float v = ClampFieldValue(fThicknessField, kMinThickness, kMaxThickness);
    if (!fCurShape || !fDoc)
        return;
    QuroLayer* layer = SelLayer();
    PrepUndo();
    if (layer && layer->LayerType() == QuroLayer::LT_VECTOR) {
        // Only vector layers show a thickness, so on other layers the value is left alone.
        fCurShape->f3DThickness.value = v;
        fCurShape->f3DThickness.StoreValue();
    }
    SendMessage(kRedrawViewsMsg);
    ScriptInterface::NewKeyframe(10046);
}

// ---------------------------------------------------------------------------------------------
// Effects and the brush
// ---------------------------------------------------------------------------------------------

void StyleWnd::Effect(int code)
{
    if (!fCurStyle)
        return;
    if (fDoc)
        PrepUndo();
    RV_PopupMenu* popups[3] = {fFillEffect1Popup, fFillEffect2Popup, fLineEffectPopup};
    RV_ShortButton* buttons[3] = {fFillEffect1Button, fFillEffect2Button, fLineEffectButton};
    int* positions[3] = {&fFillEffect1Pos, &fFillEffect2Pos, &fLineEffectPos};
    std::unique_ptr<M_ShapeStyle>* slots[3] = {&fCurStyle->fFillEffect1, &fCurStyle->fFillEffect2,
                                               &fCurStyle->fLineEffect};
    // The code does not say which popup sent it, so each popup's checked position is compared with
    // the one remembered. With 0, 3, 0 remembered and 2, 3, 0 now, only the first slot changes.
    for (int i = 0; i < 3; ++i) {
        if (!popups[i])
            continue;
        const int pos = CheckedPos(popups[i]);
        if (code == kShapeStylePlainCode) {
            // For the plain item the slot is the one that still holds an effect while its popup
            // already stands at position 0.
            if (*slots[i] && pos == 0) {
                slots[i]->reset();
                *positions[i] = 0;
                EnableView(buttons[i], false);
            }
        } else if (pos != *positions[i]) {
            // The slot owns its effect, so reset also deletes the previous one. A code that
            // creates nothing leaves the slot empty and the button closed.
            slots[i]->reset(CreateShapeStyleFromMenu(code));
            *positions[i] = pos;
            EnableView(buttons[i], *slots[i] != nullptr);
            // A new effect opens its dialog at once, without a second undo step, so choosing and
            // adjusting it are undone together.
            if (*slots[i])
                EditEffect(i, false);
        }
    }
    SendMessage(kRedrawViewsMsg);
}

void StyleWnd::EditEffect(int slot, bool recordUndo)
{
    if (!fCurStyle || !fDoc)
        return;
    std::unique_ptr<M_ShapeStyle>* slots[3] = {&fCurStyle->fFillEffect1, &fCurStyle->fFillEffect2,
                                               &fCurStyle->fLineEffect};
    // An empty slot has nothing to edit; it returns before an undo step is recorded.
    M_ShapeStyle* effect = slots[slot]->get();
    if (!effect)
        return;
    if (recordUndo)
        PrepUndo();
    const bool line = slot == 2;
    const rgb_color colour = line ? fCurStyle->fLineCol.value : fCurStyle->fFillCol.value;
    // The line effect gets the line's colour and its width in pixels, the fill effects the fill
    // colour and a width of 0.
    effect->Edit(colour, fDoc->BackCol(), line ? fCurStyle->fLineWidth * DocHeight() : 0.0f, Window(), fDoc);
    SendMessage(kRedrawViewsMsg);
    SendOwner(kRedrawPalettesMsg);
}

void StyleWnd::EditBrush()
{
    if (!fCurStyle)
        return;
    // A shape without an outline has no use for a brush. The defaults are exempt, as their outline
    // is shown as fixed on.
    if (fCurShape && fCurShape != DefaultShape() && !fCurShape->fHasOutline)
        return;
    if (fDoc)
        PrepUndo();
    // Resolved again by name when next needed, whatever the dialog ends with.
    fCurStyle->fBrush = nullptr;
    fCurStyle->fBrushStamp = nullptr;
    fCurStyle->fBrushStampCopy = nullptr;
    BrushDlog* dialog = new BrushDlog(fCurStyle, Window());
    if (dialog->DoModal() == MSG_OK) {
        // Only a confirmed dialog links the style to the brush again. The stamp pointers point
        // into the brush itself, so they are set only when the name finds one; otherwise all three
        // stay null.
        fCurBrush = M_Brush::FindBrush(fCurStyle->fBrushName);
        if (fCurBrush) {
            fCurStyle->fBrush = fCurBrush;
            fCurStyle->fBrushStamp = &fCurBrush->fStamp;
            fCurStyle->fBrushStampCopy = &fCurBrush->fStampCopy;
            fCurStyle->fBrushIsColor = fCurBrush->fIsColor;
        }
    }
    UpdateControls();
    SendMessage(kRedrawViewsMsg);
}

// ---------------------------------------------------------------------------------------------
// Named styles and names
// ---------------------------------------------------------------------------------------------

void StyleWnd::NewStyle()
{
    if (!IsAdvanced() || !fDoc)
        return;
    // The edited item is copied before the new style takes its place, and pasted into it further
    // down, so the new style starts with the present look. What was copied before is replaced.
    SendMessage(kStyleCopyMsg);
    fDoc->SetDirty();
    const int count = fDoc->CountStyles();
    auto* style = new M_Style(fDoc->CurFrame());
    style->fLineWidth = 4.0f / DocHeight();
    const std::string base = std::string(StylewndText("/Windows/Style/Style=Style")) + " ";
    // Starts one above the number of styles and counts on past taken names: with two styles it
    // tries "Style 3", and if that exists "Style 4".
    for (int n = count + 1;; ++n) {
        const std::string name = base + std::to_string(n);
        if (!fDoc->Style(name.c_str())) {
            style->fName = name.c_str();
            break;
        }
    }
    fDoc->AddStyle(style);
    // The shape being edited is linked to the new style, but only when its first link is free; the
    // defaults are not linked.
    if (fCurShape && fCurShape != DefaultShape() && !fCurShape->fInheritedStyle) {
        fCurShape->fInheritedStyle = style;
        fCurShape->fInheritedStyleName = style->fName;
    }
    // The menu has to contain the new style before ChooseStyle reads its label. After AddStyle the
    // newest of three styles has index 2 and so the first code + 3.
    SendOwner(kRedrawPalettesMsg);
    // Beyond the menu's 99 styles the code names no item and the defaults become the edited item.
    ChooseStyle(kFirstStyleChoiceMsg + fDoc->CountStyles());
    // ChooseStyle has cleared fCurShape, so the paste takes the style copy and keeps the new
    // style's name.
    SendMessage(kStylePasteMsg);
    // Set after the paste, which loads the flags of the copied style over those of the new one.
    style->fDefineFillCol = style->fDefineLineCol = style->fDefineLineWidth = true;
    UpdateControls();
    if (fNameField) {
        // Comes after UpdateControls, which takes the focus away; the new name can then be typed
        // over.
        fNameField->Focus(true);
        fNameField->SelectAll();
    }
}

void StyleWnd::DeleteStyle()
{
    if (!IsAdvanced() || !fDoc || fCurShape || !fCurStyle)
        return;
    ClearUndo();
    M_Style* style = fCurStyle;
    // Both borrowed pointers are dropped before the style is deleted, so nothing run from here on
    // reads it. SetCurStyle then brings in the defaults.
    fCurStyle = nullptr;
    gSelectedStyle = nullptr;
    fDoc->RemoveStyle(style);
    delete style;
    SetCurStyle(nullptr);
    SendOwner(kRedrawPalettesMsg);
    SendMessage(kRedrawViewsMsg);
}

void StyleWnd::DeleteUnused()
{
    if (!IsAdvanced() || !fDoc)
        return;
    ClearUndo();
    M_Shape* defaults = DefaultShape();
    // Goes backwards, so removing a style does not shift the indexes still to be visited.
    for (int i = fDoc->CountStyles() - 1; i >= 0; --i) {
        M_Style* style = fDoc->Style(i);
        // Done for kept styles too: afterwards the defaults link to none of the document's styles,
        // and no link to a deleted one remains.
        if (defaults->fInheritedStyle == style) {
            defaults->fInheritedStyle = nullptr;
            defaults->fInheritedStyleName = "";
        }
        if (defaults->fInheritedStyle2 == style) {
            defaults->fInheritedStyle2 = nullptr;
            defaults->fInheritedStyleName2 = "";
        }
        if (!fDoc->IsStyleUsed(style)) {
            if (fCurStyle == style) {
                fCurStyle = nullptr;
                gSelectedStyle = nullptr;
            }
            fDoc->RemoveStyle(style);
            delete style;
        }
    }
    // The edited named style may be gone; the defaults take over either way.
    fCurShape = nullptr;
    // With both pointers cleared, SetCurShape has no named style to keep and takes up the
    // defaults.
    fCurStyle = nullptr;
    SetCurStyle(nullptr);
    SendOwner(kRedrawPalettesMsg);
}

// Renames the edited shape or named style and strips double quotes. Style names are kept unique,
// since menus and links find styles by name; shapes get the name without a test for duplicates.
// The defaults cannot be renamed.
void StyleWnd::Rename()
{
    if (!fNameField || !fDoc)
        return;
    if (fCurShape) {
        if (fCurShape == DefaultShape())
            return;
        PrepUndo();
        fCurShape->SetName(StylewndWithoutQuotes(fNameField->Value()).c_str());
        fNameField->SetValue(fCurShape->fName);
        SendOwner(kRedrawPalettesMsg);
        return;
    }
    if (!fCurStyle)
        return;
    ClearUndo();
    const std::string typed = StylewndWithoutQuotes(fNameField->Value());
    std::string name = typed;
    std::string base = typed;
    // An empty entry is numbered from the count of styles: with three it tries "Style 3", then
    // "Style 4".
    int n = fDoc->CountStyles();
    if (name.empty()) {
        base = std::string(StylewndText("/Windows/Style/Style=Style")) + " ";
        name = base + std::to_string(n);
    }
    // The edited style does not count as taken, so entering its present name again leaves it
    // without a number.
    auto takenByOther = [this](const std::string& candidate) {
        M_Style* other = fDoc->Style(candidate.c_str());
        return other && other != fCurStyle;
    };
    if (typed.empty()) {
        // The number of styles may itself be taken: count on until the name is free.
        while (takenByOther(name))
            name = base + std::to_string(++n);
    } else {
        // A typed name gets a number only when needed: if "Sky" is taken the next try is "Sky 2",
        // then "Sky 3".
        for (int k = 2; takenByOther(name); ++k)
            name = base + " " + std::to_string(k);
    }
    // Copied before the name is overwritten, because RenameStyle needs the old name as well as the
    // new one.
    const std::string old = static_cast<const char*>(fCurStyle->fName);
    fCurStyle->fName = name.c_str();
    fDoc->RenameStyle(old.c_str(), name.c_str());
    fNameField->SetValue(name.c_str());
    SendOwner(kRedrawPalettesMsg);
}

void StyleWnd::LinkStyle(int code, bool second)
{
    if (!fDoc || !fCurShape)
        return;
    RV_PopupMenu* popup = second ? fStyle2Popup : fStyle1Popup;
    // References to the chosen link and its stored name, so one body serves both links and always
    // changes the two together.
    M_StyleLink& link = second ? fCurShape->fInheritedStyle2 : fCurShape->fInheritedStyle;
    RV_String& name = second ? fCurShape->fInheritedStyleName2 : fCurShape->fInheritedStyleName;
    const int none = second ? kFirstStyle2LinkMsg : kFirstStyle1LinkMsg;
    if (code == none || !popup || !popup->Menu()) {
        link = nullptr;
        name = "";
    } else {
        M_Style* style = fDoc->Style(popup->Menu()->ItemLabel(code));
        link = style;
        // A label that finds no style clears the link and the name alike.
        name = style ? static_cast<const char*>(style->fName) : "";
    }
    UpdateControls();
    SendMessage(kRedrawViewsMsg);
}

// ---------------------------------------------------------------------------------------------
// Copy, Paste, Reset
// ---------------------------------------------------------------------------------------------

void StyleWnd::Copy()
{
    fCopiedShape.reset();
    fCopiedStyle.reset();
    // The shape's properties go into a separate shape, so the copy survives later changes to the
    // original and its deletion.
    if (fCurShape) {
        fCopiedShape = std::make_unique<M_Shape>(0);
        fCopiedShape->CopyStyleProperties(fCurShape);
    }
    if (fCurStyle) {
        // The style is copied by saving it to memory and loading it into a new one. The version is
        // set before Save, and Rewind lets Load start at the beginning.
        RV_MemStream stream;
        if (stream.OpenWrite() == 0) {
            stream.SetVersion(gProjFileVersion);
            fCurStyle->Save(&stream);
            stream.Rewind();
            auto copy = std::make_unique<M_Style>(0);
            // A failed load leaves no copied style rather than a half-filled one.
            if (copy->Load(&stream))
                fCopiedStyle = std::move(copy);
        }
    }
    // Opens the Paste button now that there is something to paste.
    UpdateControls();
}

void StyleWnd::Paste()
{
    // A shape takes the shape copy if there is one. Otherwise the style copy goes into the current
    // style, which may be a named style; with neither the method returns before it records an undo
    // step.
    const bool shape = fCurShape && fCopiedShape;
    const bool style = fCurStyle && fCopiedStyle;
    if (!shape && !style)
        return;
    if (fDoc)
        PrepUndo();
    if (shape) {
        fCurShape->CopyStyleProperties(fCopiedShape.get());
    } else {
        // Load replaces the whole style including its name, so the name is saved here and put back
        // afterwards. Otherwise links that look the style up by name would miss it.
        const RV_String name = fCurStyle->fName;
        RV_MemStream stream;
        if (stream.OpenWrite() == 0) {
            stream.SetVersion(gProjFileVersion);
            fCopiedStyle->Save(&stream);
            stream.Rewind();
            fCurStyle->Load(&stream);
        }
        fCurStyle->fName = name;
    }
    // The brush name may have changed with the paste, so the style's brush and the window's are
    // both looked up again.
    fCurStyle->UpdateBrush();
    fCurBrush = M_Brush::FindBrush(fCurStyle->fBrushName);
    UpdateControls();
    SendMessage(kRedrawViewsMsg);
}

void StyleWnd::Reset()
{
    M_Shape* defaults = DefaultShape();
    // The defaults belong to no document, so they are reset at frame 0 without an undo step and
    // even when no document is open.
    if (fCurShape == defaults) {
        defaults->fMyStyle.Reset(0);
        defaults->RemoveStyles();
    } else {
        if (!fDoc || (!fCurShape && !fCurStyle))
            return;
        PrepUndo();
        if (fCurShape) {
            QuroLayer* layer = SelLayer();
            // A shape is reset at the selected layer's current frame, or at the document's without
            // a layer; a named style is reset at frame 0.
            fCurShape->fMyStyle.Reset(layer ? layer->CurFrame() : fDoc->CurFrame());
            fCurShape->RemoveStyles();
        } else {
            fCurStyle->Reset(0);
        }
    }
    fCurBrush = nullptr;
    UpdateControls();
    SendMessage(kRedrawViewsMsg);
}

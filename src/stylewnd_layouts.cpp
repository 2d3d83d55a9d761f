// The Style palette's two layouts, the swatch menu and image with colour picking, and the brush box.
#include "src/stylewnd.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/m_style.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_path.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingwnd.h"
#include "rv_platform/rv_filelister.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_divider.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_padview.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Builds one of two widget trees for the palette and handles what is drawn and clicked by hand
// inside it. Both layouts fill the same control members and finish through FinishLayout, and
// SwitchLayout swaps one tree for the other. The swatch menu and image are static, so they outlive
// a layout and are shared by the palettes, which is why the menu is detached before a tree is
// deleted. PaletteRect links drawing and picking: it places the image and sets the scale that Pick
// uses to find the pixel under the mouse. Picks and brush clicks change no model here; they end as
// messages sent with the palette's own codes.
RV_Menu* StyleWnd::fSwatchMenu = nullptr;
bool StyleWnd::fSwatchMenuInitialized = false;
RV_BaseImage StyleWnd::fPaletteImg;
RV_String StyleWnd::fSwatchFolder;

namespace {

constexpr unsigned kStylewndLayoutsFlags = 3;
// Caps the codes given to swatch files: with the first at 8500, the last possible one is 8599.
constexpr int kMaxSwatchFiles = 100;

// The argument holds the key and the fallback text in one string, split at the equals sign, as in
// "/Windows/Style/Copy=Copy".
const char* StylewndLayoutsText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

// Rounds to the nearest integer with halves away from zero, so 41.5 gives 42 and -0.5 gives -1.
int StylewndLayoutsRound(float v)
{
    return static_cast<int>(std::lround(v));
}

// An effect menu of the lib_quro item list as a framework menu; the caller owns it.
RV_Menu* EffectMenu(bool fill)
{
    // The item list is only a source for the framework menu and is freed on return; the new menu
    // goes to the caller.
    std::unique_ptr<M_ShapeStyleMenu> items(fill ? CreateFillStyleMenu() : CreateLineStyleMenu());
    auto* menu = new RV_Menu(items->Title());
    for (int i = 0; i < items->CountItems(); ++i) {
        const M_ShapeStyleMenuItem* item = items->Item(i);
        menu->AddItem(item->label, 0, item->code, 0);
        // The check mark is set by code, so the item has to be in the menu first.
        if (item->checked)
            menu->SetChecked(item->code, true);
    }
    return menu;
}

// Hands an existing menu to a new popup. The effect popups get a menu made for them alone, while
// the swatch popup gets the shared fSwatchMenu, which must be detached before that popup is
// deleted.
RV_PopupMenu* Popup(int width, bool showChecked, RV_Menu* menu)
{
    auto* popup = new RV_PopupMenu(width, showChecked, kStylewndLayoutsFlags);
    popup->SetMenu(menu);
    return popup;
}

// A label as wide as the "Swatches" label, so that the left column lines up across sections.
RV_DynamicText* SwatchSizedLabel(const char* text)
{
    // The label is created with the "Swatches" text to get its width, and only then is the visible
    // text put in. Creating it with the short text would let the column shrink to that text.
    auto* label = new RV_DynamicText(StylewndLayoutsText("/Windows/Style/Swatches=Swatches"), 0,
                                     RV_Graphics::kAlignLeft, kStylewndLayoutsFlags);
    label->SetValue(text);
    return label;
}

RV_StaticText* StylewndLayoutsLabel(const char* text)
{
    return new RV_StaticText(text, RV_Graphics::kAlignLeft, kStylewndLayoutsFlags);
}

// The sample is the widest text the field is meant to show and serves to size it. The wheel step
// is 1 with whole numbers for the line width and 0.005 with fractions for the thickness.
RV_TextControl* NumberField(const char* sample, float wheelStep, bool wholeNumbers)
{
    auto* field = new RV_TextControl(0, sample, 0, FIELD_UFLOAT, kStylewndLayoutsFlags);
    field->SetWheelInc(wheelStep);
    field->SetWheelInteger(wholeNumbers);
    return field;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layouts
// ---------------------------------------------------------------------------------------------

void StyleWnd::NullControls()
{
    // Clears the controls that only the advanced layout creates, so that none of them points into
    // a deleted tree once the simple layout is up. The members left out here are assigned by both
    // layouts. A control added to the advanced layout alone must be cleared here too; IsAdvanced
    // depends on fNameField being null in the simple one.
    fRoundCapsBox = nullptr;
    fStyle1Popup = nullptr;
    fShapesPopup = nullptr;
    fStylesPopup = nullptr;
    fNameLabel = nullptr;
    fNameField = nullptr;
    fFillDefineBox = nullptr;
    fFillEffect2Popup = nullptr;
    fFillEffect2Button = nullptr;
    fLineDefineBox = nullptr;
    fWidthDefineBox = nullptr;
    fStyle2Popup = nullptr;
    fLineEffectPopup = nullptr;
    fLineEffectButton = nullptr;
    fThicknessField = nullptr;
}

// The rows both layouts end with: the swatch area, Copy / Paste / Reset and the Advanced box.
static void AddTail(RV_LayoutView* root, RV_PadView** area, RV_ShortButton** copy, RV_ShortButton** paste,
                    RV_ShortButton** reset, RV_CheckBox** advanced)
{
    *area = new RV_PadView(8, 111, kStylewndLayoutsFlags);
    // The pad asks for only 8 pixels of width and is stretched to the column, so the other rows
    // decide how wide the palette gets.
    root->AddChild(*area, ALIGN_FILL, 0);
    root->PushH(ALIGN_CENTER, 8, RV_Point(0, 0), kStylewndLayoutsFlags);
    *copy = new RV_ShortButton(StylewndLayoutsText("/Windows/Style/Copy=Copy"), kStyleCopyMsg, 0,
                               kStylewndLayoutsFlags);
    *paste = new RV_ShortButton(StylewndLayoutsText("/Windows/Style/Paste=Paste"), kStylePasteMsg, 0,
                                kStylewndLayoutsFlags);
    *reset = new RV_ShortButton(StylewndLayoutsText("/Windows/Style/Reset=Reset"), kStyleResetMsg, 0,
                                kStylewndLayoutsFlags);
    root->AddChild(*copy, ALIGN_LEFT, 0);
    root->AddChild(*paste, ALIGN_LEFT, 0);
    root->AddChild(*reset, ALIGN_LEFT, 0);
    root->Pop();
    *advanced = new RV_CheckBox(StylewndLayoutsText("/Windows/Style/Advanced=Advanced"), kStyleAdvancedMsg,
                                kStylewndLayoutsFlags);
    (*advanced)->SetValue(gAdvancedStyleWnd);
    root->AddChild(*advanced, ALIGN_LEFT, 0);
}

// The shape and style menus over the selection's name and its field.
void StyleWnd::AddAdvancedHeader(RV_LayoutView* root)
{
    const RV_Point none(0, 0);
    // Each PushH or PushV opens a nested row or column that takes the children added until its
    // Pop. The pairs must balance within a section, or the next section lands inside this one.
    root->PushH(ALIGN_CENTER, 8, none, kStylewndLayoutsFlags);
    fShapesPopup = Popup(96, false, new RV_Menu(StylewndLayoutsText("/Windows/Style/Shapes=Shapes")));
    fStylesPopup = Popup(96, false, new RV_Menu(StylewndLayoutsText("/Windows/Style/Styles=Styles")));
    root->AddChild(fShapesPopup, ALIGN_FILL, 0);
    root->AddChild(fStylesPopup, ALIGN_FILL, 0);
    root->Pop();

    fNameLabel = new RV_DynamicText("...", 0, RV_Graphics::kAlignCenter, kStylewndLayoutsFlags);
    // Falls back to the label's own font when the application has no bold font.
    fNameLabel->SetFont(RV_App::gBoldFont ? RV_App::gBoldFont : fNameLabel->Font());
    root->AddChild(fNameLabel, ALIGN_FILL, 0);

    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    root->AddChild(StylewndLayoutsLabel(StylewndLayoutsText("/Windows/Style/Name=Name")), ALIGN_FILL, 0);
    // The long sample text sizes the field; the empty value set right after it keeps the sample
    // from showing.
    fNameField =
        new RV_TextControl(0, "Big long name goes here", kStyleNameMsg, FIELD_TEXT, kStylewndLayoutsFlags);
    fNameField->SetValue("");
    root->AddChild(fNameField, ALIGN_LEFT, 0);
    root->Pop();
}

// The fill: its box, colour and two effects.
void StyleWnd::AddAdvancedFill(RV_LayoutView* root)
{
    const int h = RV_BaseWidget::BaseWidgetHeight();
    const RV_Point none(0, 0);
    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    fFillBox = new RV_CheckBox(StylewndLayoutsText("/Windows/Style/Fill=Fill"), kStyleFillBoxMsg,
                               kStylewndLayoutsFlags);
    root->AddChild(fFillBox, ALIGN_LEFT, 0);
    root->AddChild(StylewndLayoutsLabel(StylewndLayoutsText("/Windows/Style/FillEffect1=Effect 1")),
                   ALIGN_LEFT, 0);
    root->AddChild(SwatchSizedLabel(StylewndLayoutsText("/Windows/Style/FillEffect2=Effect 2")), ALIGN_LEFT,
                   0);
    root->Pop();
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    fFillSwatch = new RV_ColorSwatch(QuroGlobals::FillCol, kStyleFillColorMsg, true, kStylewndLayoutsFlags);
    // The forced 64 pixels match the line swatch and the width field in the stroke section, so the
    // boxes line up down the palette.
    fFillSwatch->SetShapeForced(64, h);
    root->AddChild(fFillSwatch, ALIGN_CENTER, 0);
    fFillDefineBox = new RV_CheckBox("", kStyleDefineBoxesMsg, kStylewndLayoutsFlags);
    root->AddChild(fFillDefineBox, ALIGN_CENTER, 0);
    root->Pop();
    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    // Each effect popup gets a freshly made menu, because check marks live in the menu: with a
    // shared one, choosing effect 1 would also mark it in effect 2.
    fFillEffect1Popup = Popup(108, true, EffectMenu(true));
    fFillEffect1Button = new RV_ShortButton("...", kStyleFillEffect1Msg, 0, kStylewndLayoutsFlags);
    root->AddChild(fFillEffect1Popup, ALIGN_CENTER, 0);
    root->AddChild(fFillEffect1Button, ALIGN_CENTER, 0);
    root->Pop();
    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    fFillEffect2Popup = Popup(108, true, EffectMenu(true));
    fFillEffect2Button = new RV_ShortButton("...", kStyleFillEffect2Msg, 0, kStylewndLayoutsFlags);
    root->AddChild(fFillEffect2Popup, ALIGN_LEFT, 0);
    root->AddChild(fFillEffect2Button, ALIGN_LEFT, 0);
    root->Pop();
    root->Pop();
    root->Pop();
}

// The stroke: its box, colour, width, brush, effect and caps.
void StyleWnd::AddAdvancedStroke(RV_LayoutView* root)
{
    const int h = RV_BaseWidget::BaseWidgetHeight();
    const RV_Point none(0, 0);
    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    fStrokeBox = new RV_CheckBox(StylewndLayoutsText("/Windows/Style/Stroke=Stroke"), kStyleStrokeBoxMsg,
                                 kStylewndLayoutsFlags);
    root->AddChild(fStrokeBox, ALIGN_LEFT, 0);
    root->AddChild(SwatchSizedLabel(StylewndLayoutsText("/Windows/Style/Width=Width")), ALIGN_LEFT, 0);
    root->Pop();
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    fLineSwatch = new RV_ColorSwatch(QuroGlobals::LineCol, kStyleLineColorMsg, true, kStylewndLayoutsFlags);
    fLineSwatch->SetShapeForced(64, h);
    root->AddChild(fLineSwatch, ALIGN_CENTER, 0);
    fWidthField = NumberField("00.000", 1.0f, true);
    // Removes the sample text; the field stays empty until UpdateControls fills it.
    fWidthField->SetValue("");
    fWidthField->SetShapeForced(64, h);
    root->AddChild(fWidthField, ALIGN_LEFT, 0);
    root->Pop();
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    fLineDefineBox = new RV_CheckBox("", kStyleDefineBoxesMsg, kStylewndLayoutsFlags);
    fWidthDefineBox = new RV_CheckBox("", kStyleDefineBoxesMsg, kStylewndLayoutsFlags);
    root->AddChild(fLineDefineBox, ALIGN_LEFT, 0);
    root->AddChild(fWidthDefineBox, ALIGN_LEFT, 0);
    root->Pop();
    // The brush box is two widget rows high plus the 4 pixel gap between them, so it spans the
    // colour and width rows beside it. With a widget height of 20 it is 44 by 44.
    fBrushBox = new RV_PadView(2 * h + 4, 2 * h + 4, kStylewndLayoutsFlags);
    root->AddChild(fBrushBox, ALIGN_RIGHT, 0);
    root->Pop();

    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    root->AddChild(SwatchSizedLabel(StylewndLayoutsText("/Windows/Style/LineEffect=Effect")), ALIGN_CENTER,
                   0);
    fLineEffectPopup = Popup(108, true, EffectMenu(false));
    fLineEffectButton = new RV_ShortButton("...", kStyleLineEffectMsg, 0, kStylewndLayoutsFlags);
    root->AddChild(fLineEffectPopup, ALIGN_CENTER, 0);
    root->AddChild(fLineEffectButton, ALIGN_CENTER, 0);
    root->Pop();

    fRoundCapsBox = new RV_CheckBox(StylewndLayoutsText("/Windows/Style/RoundCaps=Round caps"),
                                    kStyleRoundCapsMsg, kStylewndLayoutsFlags);
    root->AddChild(fRoundCapsBox, ALIGN_LEFT, 0);
}

// The two styles, the thickness and the swatch set.
void StyleWnd::AddAdvancedStyles(RV_LayoutView* root)
{
    const RV_Point none(0, 0);
    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    root->AddChild(StylewndLayoutsLabel(StylewndLayoutsText("/Windows/Style/Style1=Style 1")), ALIGN_LEFT, 0);
    root->AddChild(StylewndLayoutsLabel(StylewndLayoutsText("/Windows/Style/Style2=Style 2")), ALIGN_LEFT, 0);
    root->AddChild(StylewndLayoutsLabel(StylewndLayoutsText("/Windows/Style/Thickness=Thickness")),
                   ALIGN_LEFT, 0);
    root->AddChild(StylewndLayoutsLabel(StylewndLayoutsText("/Windows/Style/Swatches=Swatches")), ALIGN_LEFT,
                   0);
    root->Pop();
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    fStyle1Popup =
        Popup(128, true, new RV_Menu(StylewndLayoutsText("/Windows/Style/SelectStyle=Select Style")));
    fStyle2Popup =
        Popup(128, true, new RV_Menu(StylewndLayoutsText("/Windows/Style/SelectStyle=Select Style")));
    root->AddChild(fStyle1Popup, ALIGN_LEFT, 0);
    root->AddChild(fStyle2Popup, ALIGN_LEFT, 0);
    fThicknessField = NumberField("000.000", 0.005f, false);
    fThicknessField->SetValue("");
    root->AddChild(fThicknessField, ALIGN_LEFT, 0);
    // The popup takes whatever fSwatchMenu holds at this moment, so BuildSwatchMenu has to run
    // before a layout is made.
    fSwatchPopup = Popup(128, true, fSwatchMenu);
    root->AddChild(fSwatchPopup, ALIGN_FILL, 0);
    root->Pop();
    root->Pop();
}

void StyleWnd::DoLayoutAdvanced()
{
    // Comes before any control is created; run later, it would wipe the pointers just stored.
    NullControls();
    auto* root = new RV_LayoutView(1, 4, RV_Point(8, 8), kStylewndLayoutsFlags);
    fRoot = root;
    AddAdvancedHeader(root);
    root->AddChild(new RV_Divider(false, kStylewndLayoutsFlags), ALIGN_FILL, 0);
    AddAdvancedFill(root);
    root->AddChild(new RV_Divider(false, kStylewndLayoutsFlags), ALIGN_FILL, 0);
    AddAdvancedStroke(root);
    root->AddChild(new RV_Divider(false, kStylewndLayoutsFlags), ALIGN_FILL, 0);
    AddAdvancedStyles(root);
    // The tail takes the addresses of the members, so both layouts store the shared controls in
    // the same places.
    AddTail(root, &fSwatchArea, &fCopyButton, &fPasteButton, &fResetButton, &fAdvancedBox);
    FinishLayout();
}

void StyleWnd::DoLayoutSimple()
{
    NullControls();
    const int h = RV_BaseWidget::BaseWidgetHeight();
    const RV_Point none(0, 0);
    auto* root = new RV_LayoutView(1, 4, RV_Point(8, 8), kStylewndLayoutsFlags);
    fRoot = root;

    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    fFillBox = new RV_CheckBox(StylewndLayoutsText("/Windows/Style/Fill=Fill"), kStyleFillBoxMsg,
                               kStylewndLayoutsFlags);
    fStrokeBox = new RV_CheckBox(StylewndLayoutsText("/Windows/Style/Stroke=Stroke"), kStyleStrokeBoxMsg,
                                 kStylewndLayoutsFlags);
    root->AddChild(fFillBox, ALIGN_LEFT, 0);
    root->AddChild(fStrokeBox, ALIGN_LEFT, 0);
    root->AddChild(StylewndLayoutsLabel(StylewndLayoutsText("/Windows/Style/Width=Width")), ALIGN_LEFT, 0);
    root->AddChild(StylewndLayoutsLabel(StylewndLayoutsText("/Windows/Style/Effect=Effect")), ALIGN_LEFT, 0);
    root->Pop();
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    fFillSwatch = new RV_ColorSwatch(QuroGlobals::FillCol, kStyleFillColorMsg, true, kStylewndLayoutsFlags);
    fFillSwatch->SetShapeForced(70, h);
    fLineSwatch = new RV_ColorSwatch(QuroGlobals::LineCol, kStyleLineColorMsg, true, kStylewndLayoutsFlags);
    fLineSwatch->SetShapeForced(70, h);
    root->AddChild(fFillSwatch, ALIGN_CENTER, 0);
    root->AddChild(fLineSwatch, ALIGN_CENTER, 0);
    fWidthField = NumberField("00.000", 1.0f, true);
    fWidthField->SetValue("");
    fWidthField->SetShapeForced(70, h);
    root->AddChild(fWidthField, ALIGN_LEFT, 0);
    // The simple layout offers the first fill effect only; the second fill effect and the line
    // effect stay null, and code that uses them must check.
    fFillEffect1Popup = Popup(70, true, EffectMenu(true));
    root->AddChild(fFillEffect1Popup, ALIGN_FILL, 0);
    root->Pop();
    root->PushV(ALIGN_BOTTOM, 4, none, kStylewndLayoutsFlags);
    fBrushBox = new RV_PadView(48, 48, kStylewndLayoutsFlags);
    fFillEffect1Button = new RV_ShortButton("...", kStyleFillEffect1Msg, 0, kStylewndLayoutsFlags);
    root->AddChild(fBrushBox, ALIGN_LEFT, 0);
    root->AddChild(fFillEffect1Button, ALIGN_LEFT, 0);
    root->Pop();
    root->Pop();

    root->AddChild(new RV_Divider(false, kStylewndLayoutsFlags), ALIGN_FILL, 0);

    root->PushH(ALIGN_LEFT, 8, none, kStylewndLayoutsFlags);
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    root->AddChild(StylewndLayoutsLabel(StylewndLayoutsText("/Windows/Style/Swatches=Swatches")), ALIGN_LEFT,
                   0);
    root->Pop();
    root->PushV(ALIGN_LEFT, 4, none, kStylewndLayoutsFlags);
    fSwatchPopup = Popup(128, true, fSwatchMenu);
    root->AddChild(fSwatchPopup, ALIGN_FILL, 0);
    root->Pop();
    root->Pop();

    AddTail(root, &fSwatchArea, &fCopyButton, &fPasteButton, &fResetButton, &fAdvancedBox);
    FinishLayout();
}

void StyleWnd::FinishLayout()
{
    // The root knows its size only after its layout is done, so this must precede reading Shape.
    // The palette then takes exactly that size, and the width is published for the column and the
    // next palette.
    fRoot->DoLayout();
    const RV_Point size = fRoot->Shape();
    SetShape(size.x, size.y);
    gStyleWndW = size.x;
    AddChild(fRoot);
}

void StyleWnd::SwitchLayout()
{
    // The focused control may be one of those about to be deleted, so the layer lets go of it
    // first.
    if (RV_Layer* layer = Layer())
        layer->SetFocus(nullptr);
    // The choice is read while the check box still exists; the box is deleted with the old tree,
    // and the new one takes its value from this flag.
    gAdvancedStyleWnd = fAdvancedBox && fAdvancedBox->Value();
    // The menu belongs to the whole run, not to this popup. Detaching it keeps the deletion of the
    // tree below from taking it along, and the next layout hands it to a new popup.
    if (fSwatchPopup && fSwatchPopup->Menu() == fSwatchMenu)
        fSwatchPopup->DetachMenu();
    if (fRoot) {
        // The tree is taken out of the palette before it is deleted, so the palette keeps no child
        // that is gone. Deleting the root also deletes the controls in it.
        RemoveChild(fRoot);
        delete fRoot;
        fRoot = nullptr;
    }
    if (gAdvancedStyleWnd)
        DoLayoutAdvanced();
    else
        DoLayoutSimple();
    // The new layout usually has another size. A docked palette is docked again so that its layer
    // can make room; a floating one resizes its window instead.
    if (RV_Layer* dock = DockLayer()) {
        dock->DockView(this);
        dock->InitBackground();
        dock->Refresh();
    } else if (RV_DockingWnd* window = FloatingWindow()) {
        // The window is asked for the layout's size, and the view then takes the size its layer
        // really has, which keeps the two equal if the window settles on another one.
        const RV_Point size = Shape();
        window->SetShape(size.x, size.y);
        if (RV_Layer* layer = Layer())
            SetShape(layer->Bounds().Width(), layer->Bounds().Height());
    }
    InitBackground();
    Refresh();
    SendMessage(kRedrawPalettesMsg);
    // The new controls hold no values yet, so they are filled from the edited item last.
    UpdateControls();
}

// ---------------------------------------------------------------------------------------------
// The swatch menu and image
// ---------------------------------------------------------------------------------------------

void StyleWnd::ResetSwatchState()
{
    // Popups hold a plain pointer to this menu, so no living palette may still show it when this
    // runs.
    delete fSwatchMenu;
    fSwatchMenu = nullptr;
    fSwatchMenuInitialized = false;
    fPaletteImg.Free();
    fSwatchFolder = "";
}

void StyleWnd::BuildSwatchMenu(const char* folder)
{
    RV_Path path;
    if (folder) {
        path = folder;
    } else {
        // Without a given folder the "swatches" folder beside the application is used.
        path = RV_App::AppDir();
        path.Append("swatches");
    }
    // ChooseSwatch joins this folder with an item's label to get the file, so it must always be
    // the folder the listed names came from.
    fSwatchFolder = path;
    if (!fSwatchMenu)
        fSwatchMenu = new RV_Menu("Color Swatches");
    // An existing menu object is emptied and reused rather than replaced, so popups that already
    // hold it stay valid.
    fSwatchMenu->RemoveAllItems();
    RV_FileLister lister(path, RV_FileLister::kSorted);
    int k = 0;
    while (const char* name = lister.GetNextFile()) {
        if (k >= kMaxSwatchFiles)
            break;
        RV_Path file = path;
        file.Append(name);
        // Files that are not images are skipped before a code is used, so they leave no gaps. For
        // a.png, notes.txt and b.png the codes are 8500 for a.png and 8501 for b.png.
        if (file.Supertype() != "image")
            continue;
        fSwatchMenu->AddItemAlphabetically(name, 0, kFirstSwatchMsg + k, 0);
        // The first file that loads becomes the current image and is checked; after that the image
        // is valid and no further file is read. If a.png fails to load it keeps its item, and
        // b.png is tried next.
        if (!fPaletteImg.IsValid() && RV_ImageIo::LoadImage(file, &fPaletteImg, 0, false) == 0)
            fSwatchMenu->SetChecked(kFirstSwatchMsg + k, true);
        ++k;
    }
    // An item without a label is the separator.
    fSwatchMenu->AddItem(nullptr, 0, 0, 0);
    fSwatchMenu->AddItem(StylewndLayoutsText("/Windows/Style/CustomImage=Custom Image..."), 0,
                         kCustomSwatchMsg, 0);
    fSwatchMenuInitialized = true;
}

void StyleWnd::LoadSwatch(const char* path)
{
    // Loading goes into a local image first, so a file that cannot be read leaves the current
    // swatches as they were.
    RV_BaseImage loaded;
    if (RV_ImageIo::LoadImage(path, &loaded, 0, false) != 0 || !loaded.IsValid())
        return;
    if (fPaletteImg.Initialize(loaded.Width(), loaded.Height(), 32) != 0)
        return;
    // Rows are copied one by one through RowPtr, so the two images need not have the same distance
    // between rows. A row of 200 pixels is 800 bytes.
    for (int y = 0; y < loaded.Height(); ++y)
        std::copy_n(loaded.RowPtr(y), static_cast<size_t>(loaded.Width()) * 4, fPaletteImg.RowPtr(y));
    // The whole palette background is redrawn, not just the image, since the new image may cover
    // less than the old one and would leave its edges standing.
    InitBackground();
    if (RV_Layer* layer = Layer())
        layer->Refresh();
}

void StyleWnd::ChooseSwatch(int code)
{
    if (!fSwatchMenu)
        return;
    // The label doubles as the file name, so swatch items must keep the plain name from the
    // folder. A code without an item gives no label and changes nothing.
    const char* label = fSwatchMenu->ItemLabel(code);
    if (!label || !*label)
        return;
    RV_Path path = fSwatchFolder;
    path.Append(label);
    LoadSwatch(path);
}

void StyleWnd::CustomSwatch(RV_Message* message)
{
    // Works in two passes. The menu's message carries no path and opens the dialog; the dialog is
    // given this palette and the same code, so its answer comes back here with the path and is
    // loaded.
    RV_String path;
    if (message->Get("path", &path) && !path.IsEmpty()) {
        LoadSwatch(path);
        return;
    }
    if (RV_App::gApp)
        RV_App::gApp->OpenFileDialog(Window(), StylewndLayoutsText("/Windows/Style/SelectImage=Select Image"),
                                     this, kCustomSwatchMsg, "Image Files", RV_ImageIo::ReadFormatList,
                                     Quro::DialogFolderFor(fDoc ? fDoc->Path() : nullptr));
}

// Shrinks an image to fit but does not enlarge it. An image without size returns the whole area at
// scale 1, which also avoids dividing by zero.
RV_Rect StyleWnd::FitImage(RV_Rect area, int imageW, int imageH, float* scale)
{
    *scale = 1.0f;
    if (imageW <= 0 || imageH <= 0)
        return area;
    const int areaW = area.Width();
    const int areaH = area.Height();
    RV_Rect r = area;
    // An image that fits both ways keeps scale 1, centred across but at the top of the area. In an
    // area 276 by 111, a 100 by 50 image starts 88 pixels in from the left.
    if (areaW >= imageW && areaH >= imageH) {
        r.left = area.left + (areaW - imageW) / 2;
        r.top = area.top;
        r.right = r.left + imageW - 1;
        r.bottom = r.top + imageH - 1;
        return r;
    }
    const float imageRatio = static_cast<float>(imageW) / static_cast<float>(imageH);
    const float areaRatio = static_cast<float>(areaW) / static_cast<float>(areaH);
    // The image is wider in proportion than the area, so the width sets the scale and the rest is
    // split above and below. For 1000 by 100 in 276 by 111 the scale is 0.276, the height 27.6 and
    // the top moves down by 42.
    if (imageRatio > areaRatio) {
        *scale = static_cast<float>(areaW) / static_cast<float>(imageW);
        r.top = area.top + StylewndLayoutsRound((areaH - imageH * *scale) / 2.0f);
        r.bottom = r.top + StylewndLayoutsRound(imageH * *scale);
    } else {
        *scale = static_cast<float>(areaH) / static_cast<float>(imageH);
        // Here the height sets the scale. For 800 by 600 in 276 by 111 the scale is 0.185, the
        // width 148 and the left edge moves in by 64.
        r.left = area.left + StylewndLayoutsRound((areaW - imageW * *scale) / 2.0f);
        r.right = r.left + StylewndLayoutsRound(imageW * *scale);
    }
    return r;
}

// Besides returning the rectangle it resets and sets fSwatchScale, so call it before using the
// scale; an older value may belong to another image or layout.
RV_Rect StyleWnd::PaletteRect()
{
    fSwatchScale = 1.0f;
    // With inclusive edges, a right edge of -1 from a left of 0 makes an empty rectangle that
    // contains no point.
    if (!fSwatchArea)
        return RV_Rect(0, 0, -1, -1);
    RV_Rect area = fSwatchArea->Frame();
    // The area is a child of the layout root; the palette's coordinates add the root's place.
    if (fRoot)
        area.OffsetBy(fRoot->Frame().left, fRoot->Frame().top);
    if (!fPaletteImg.IsValid())
        return area;
    return FitImage(area, fPaletteImg.Width(), fPaletteImg.Height(), &fSwatchScale);
}

void StyleWnd::DrawPalette()
{
    RV_Graphics* g = ViewGraphics();
    if (!g || !fPaletteImg.IsValid())
        return;
    const RV_Rect r = PaletteRect();
    g->SetColor(RV_ColorOps::WindowBackground);
    g->FillRect(r);
    // At the original size the pixels are copied one to one; any other size goes through the
    // stretching draw.
    if (r.Width() == fPaletteImg.Width() && r.Height() == fPaletteImg.Height())
        g->Blit(fPaletteImg, static_cast<float>(r.left), static_cast<float>(r.top));
    else
        g->StretchBlit(fPaletteImg, static_cast<float>(r.left), static_cast<float>(r.top),
                       static_cast<float>(r.Width()), static_cast<float>(r.Height()), true);
    g->SetColor(RV_ColorOps::Black);
    g->FrameRect(r);
}

void StyleWnd::DrawBrush()
{
    if (!fBrushBox)
        return;
    RV_Graphics* g = fBrushBox->ViewGraphics();
    if (!g)
        return;
    // The box is drawn in its own graphics, so its coordinates start at 0, and the size less one
    // gives the inclusive edge.
    const RV_Rect box(0, 0, fBrushBox->Shape().x - 1, fBrushBox->Shape().y - 1);
    g->SetColor(RV_ColorOps::TextBackground);
    g->FillRect(box);
    if (fCurBrush && fCurBrush->fImage.IsValid()) {
        const float w = static_cast<float>(box.Width());
        const float hgt = static_cast<float>(box.Height());
        if (fCurStyle && fCurStyle->fBrushIsColor)
            g->StretchBlitAlpha(fCurBrush->fImage, 0.0f, 0.0f, w, hgt, true, false);
        else
            g->StretchBlit(fCurBrush->fImage, 0.0f, 0.0f, w, hgt, true);
    } else if (RV_Font* bold = RV_App::gBoldFont ? RV_App::gBoldFont : RV_App::gRegularFont) {
        // Without a usable brush image the two words are set in one line above the middle and one
        // below it. In a 48 pixel box with a line height of 15, "No" spans 9 to 24 and "Brush" 24
        // to 39.
        const int line = bold->LineToLineHeight();
        const int middle = box.top + box.Width() / 2;
        g->SetFont(bold);
        g->SetColor(RV_ColorOps::Black);
        g->DrawString(StylewndLayoutsText("/Windows/Style/NoBrush1=No"),
                      RV_Rect(box.left, middle - line, box.right, middle), RV_Graphics::kAlignCenter,
                      RV_Graphics::kAlignCenter);
        g->DrawString(StylewndLayoutsText("/Windows/Style/NoBrush2=Brush"),
                      RV_Rect(box.left, middle, box.right, middle + line), RV_Graphics::kAlignCenter,
                      RV_Graphics::kAlignCenter);
    }
    // A half transparent cover, alpha 128 of 255, dims the brush of a shape that has no outline.
    // It is drawn after the image so that it lies on top. The defaults are exempt and show their
    // brush undimmed.
    if (fCurShape && fCurShape != DefaultShape() && !fCurShape->fHasOutline) {
        rgb_color cover = RV_ColorOps::DisabledTextBackground;
        cover.a = 128;
        g->SetColor(cover);
        g->FillRect(box);
    }
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRect(box);
    // The box is a view of its own, so it has to be refreshed apart from the palette.
    fBrushBox->Refresh();
}

void StyleWnd::InitBackground()
{
    if (RV_Graphics* g = ViewGraphics()) {
        // The order matters: clear, let the base class draw, then put the brush and the swatches
        // on top, where the background can no longer cover them.
        g->Clear(RV_ColorOps::WindowBackground);
        RV_DockingView::InitBackground();
        DrawBrush();
        DrawPalette();
        return;
    }
    RV_DockingView::InitBackground();
}

// ---------------------------------------------------------------------------------------------
// The mouse: the brush click and colour picking
// ---------------------------------------------------------------------------------------------

bool StyleWnd::InBrushBox(RV_Point where) const
{
    if (!fBrushBox)
        return false;
    // The box sits deeper in the view tree than the palette, so both are compared in layer
    // coordinates: the point is moved by the palette's own place in the layer.
    RV_Rect box = fBrushBox->LayerFrame();
    const RV_Rect mine = LayerFrame();
    RV_Point p = where;
    p.OffsetBy(mine.left, mine.top);
    return box.Contains(p);
}

void StyleWnd::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_DockingView::OnMouseDown(where, button, modifiers, message);
    // Both flags are cleared on each press, so a press that ended without a release here cannot
    // carry over into the next one.
    fBrushClickArmed = false;
    fSwatchPickArmed = false;
    // The brush click only arms here and is carried out on release, so dragging out of the box
    // cancels it.
    if (InBrushBox(where) && fCurStyle) {
        fBrushClickArmed = true;
        return;
    }
    if (fPaletteImg.IsValid() && PaletteRect().Contains(where)) {
        fSwatchPickArmed = true;
        // Kept for the whole drag, because move events bring the modifiers but not the button.
        fPickButton = button;
        // The undo step is recorded before the first pick changes the colour, and only on the
        // press, so dragging over many swatches does not record one here for each move.
        if (fDoc)
            fDoc->PrepUndo(fDoc->SelLayer());
        Pick(where, modifiers);
    }
}

void StyleWnd::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    RV_DockingView::OnMouseMove(where, modifiers, message);
    if (fBrushClickArmed || !fSwatchPickArmed)
        return;
    Pick(where, modifiers);
}

void StyleWnd::Pick(RV_Point where, unsigned int modifiers)
{
    if (!fPaletteImg.IsValid())
        return;
    // Also refreshes fSwatchScale, by which the offsets below are divided.
    const RV_Rect r = PaletteRect();
    if (!r.Contains(where))
        return;
    // Turns the offset in the drawn image into an image column. At scale 0.185 an offset of 37
    // gives column 200. The clamp is needed at the far edge: in an 800 pixel wide image an offset
    // of 148 gives 800, one past the last column, and becomes 799.
    const int x =
        std::clamp(StylewndLayoutsRound((where.x - r.left) / fSwatchScale), 0, fPaletteImg.Width() - 1);
    const int y =
        std::clamp(StylewndLayoutsRound((where.y - r.top) / fSwatchScale), 0, fPaletteImg.Height() - 1);
    const uint8_t* p = fPaletteImg.PixelPtr(x, y);  // bytes A, R, G, B
    RV_ColorSwatch* target = nullptr;
    int code = 0;
    // Button 2, or a modifier with any button, picks the line colour. If the line swatch is
    // disabled, button 1 with a modifier falls through to the fill, while button 2 picks nothing.
    // Modifiers are read anew on each move, so pressing one during a drag changes the target.
    if ((fPickButton == 2 || modifiers != 0) && fLineSwatch && fLineSwatch->IsEnabled()) {
        target = fLineSwatch;
        code = kStyleLineColorMsg;
    } else if (fPickButton == 1 && fFillSwatch && fFillSwatch->IsEnabled()) {
        target = fFillSwatch;
        code = kStyleFillColorMsg;
    }
    if (!target)
        return;
    // Starts from the swatch's present colour so that its alpha stays; only red, green and blue
    // come from the image.
    rgb_color c = target->Value();
    c.r = p[1];
    c.g = p[2];
    c.b = p[3];
    // The swatch must hold the new colour before the message goes out, since the message carries
    // only the code.
    target->SetValue(c);
    SendMessage(code);
}

void StyleWnd::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_DockingView::OnMouseUp(where, button, modifiers, message);
    // A click counts only when both press and release fall in the box and a style is being edited.
    // With a 3D layer's material no brush message is sent.
    if (InBrushBox(where) && fCurStyle && fBrushClickArmed && !fCurMaterial)
        SendMessage(kStyleBrushMsg);
    fBrushClickArmed = false;
    fSwatchPickArmed = false;
}

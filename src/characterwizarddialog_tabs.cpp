// The five pages of the character wizard dialog, each a layout of titled boxes with a column of
// labels beside a column of controls, and the slider mapping (parameter value x 1000).
#include "src/characterwizarddialog.h"

#include "lib_quro/quro_apptext.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_padview.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"

#include <string>
#include <vector>

namespace {

// Given to the boxes, layouts, pushed containers, labels and controls created directly in these
// functions, so a change here reaches all five pages at once.
constexpr unsigned kCharacterwizarddialogTabsFlags = 3;
using Param = CharacterWizardParam CharacterWizard::*;

// "/Dialogs/CharacterWizardDialog/" + key, e.g. "BodyTab/Height=Height".
const char* CharacterwizarddialogTabsText(const char* key)
{
    // Callers pass only the tail of the path. The None and Walk texts in HeadTab and MovementTab
    // are looked up with the whole path spelled out instead, so a change of prefix has to be made
    // there too.
    const std::string request = std::string("/Dialogs/CharacterWizardDialog/") + key;
    return QuroAppString(request.c_str());
}

RV_StaticText* CharacterwizarddialogTabsLabel(const char* key)
{
    return new RV_StaticText(CharacterwizarddialogTabsText(key), 0, kCharacterwizarddialogTabsFlags);
}

// One line of a box: the label's key, without the dialog prefix, and a control that is already
// built. The control may not be null, because Rows reads its preferred size before adding it.
struct Row {
    const char* labelKey;
    RV_View* control;
};

// Labels in one column, their controls in the next, row for row; each label is as tall as its
// control so the rows line up.
void Rows(RV_LayoutView* layout, const std::vector<Row>& rows)
{
    // The outer row stays open while the two columns are filled one after the other, which is what
    // puts them side by side.
    layout->PushH(0, 8, RV_Point(0, 0), kCharacterwizarddialogTabsFlags);
    layout->PushV(0, 8, RV_Point(0, 0), kCharacterwizarddialogTabsFlags);
    for (const Row& row : rows) {
        RV_StaticText* label = CharacterwizarddialogTabsLabel(row.labelKey);
        // The control's height is read once, here, so a control needs its final preferred size
        // before it is passed in. A label keeps its own width. Both columns use the same gap of 8,
        // so equal heights are enough to keep row n level in both.
        label->SetPreferredSize(label->PreferredSize().x, row.control->PreferredSize().y);
        layout->AddChild(label, 0, 0);
    }
    // Closes only the label column. Without this Pop the control column would nest inside it,
    // under the last label.
    layout->Pop();
    layout->PushV(0, 8, RV_Point(0, 0), kCharacterwizarddialogTabsFlags);
    for (const Row& row : rows)
        layout->AddChild(row.control, 0, 0);
    layout->Pop();
    // Three pushes are matched by three pops, so the caller's container is the open one again and
    // views added later, such as the notes in MovementTab, follow the rows.
    layout->Pop();
}

// A titled box holding the rows, added to the layout's innermost open container.
void BoxOfRows(RV_LayoutView* layout, const char* titleKey, const std::vector<Row>& rows)
{
    RV_Box* box = new RV_Box(CharacterwizarddialogTabsText(titleKey), kCharacterwizarddialogTabsFlags);
    // The rows get a layout of their own, so their pushes and pops never touch the containers open
    // in the page. The box itself lands in whichever container the page has open at the time of
    // the call.
    RV_LayoutView* inner = new RV_LayoutView(1, 8, RV_Point(8, 8), kCharacterwizarddialogTabsFlags);
    Rows(inner, rows);
    box->AddChild(inner);
    layout->AddChild(box, 0, 0);
}

// A colour button that reports a change with kValueChanged, the same message the sliders send. The
// preferred size repeats the shape because Rows takes the label's height from it; using the slider
// height keeps colour rows as tall as slider rows.
RV_ColorSwatch* Swatch(rgb_color colour)
{
    RV_ColorSwatch* swatch = new RV_ColorSwatch(colour, CharacterWizardDialog::kValueChanged, false,
                                                kCharacterwizarddialogTabsFlags);
    swatch->SetShape(70, RV_Slider::WidgetHeight());
    swatch->SetPreferredSize(70, RV_Slider::WidgetHeight());
    return swatch;
}

// The two items send consecutive commands, so the command minus kFirstDocument is 0 for Short and
// 1 for Long. The order is therefore part of the meaning, and a further length has to go at the
// end with the next number.
RV_PopupMenu* ClothingMenu(const char* name)
{
    RV_PopupMenu* popup = new RV_PopupMenu(128, true, kCharacterwizarddialogTabsFlags);
    RV_Menu* menu = new RV_Menu(name);
    menu->AddItem(CharacterwizarddialogTabsText("ClothingTab/Short=Short"), 0,
                  CharacterWizardDialog::kFirstDocument, 0);
    menu->AddItem(CharacterwizarddialogTabsText("ClothingTab/Long=Long"), 0,
                  CharacterWizardDialog::kFirstDocument + 1, 0);
    popup->SetMenu(menu);
    return popup;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sliders
// ---------------------------------------------------------------------------------------------

RV_Slider* CharacterWizardDialog::NewSlider(Param param)
{
    // Makes the slider for one wizard parameter and records the pair for SliderOf. Only the range
    // is set here; the position comes from ValueToSlider. With the factor of 1000, a parameter
    // running from 0.25 to 2.0 would give positions 250 to 2000.
    RV_Slider* slider = new RV_Slider(200, false, false, kValueChanged, kCharacterwizarddialogTabsFlags);
    const CharacterWizardParam& p = fWizard.*param;
    slider->SetRange(CharacterWizard::SliderPosition(p.min), CharacterWizard::SliderPosition(p.max));
    // When the table is full the slider is still returned and shown, but SliderOf cannot find it.
    // The pages make 34 of these calls (14 body, 15 head, 5 movement), so kSliderCount has to grow
    // with each slider added.
    if (fSliderCount < kSliderCount)
        fSliders[fSliderCount++] = SliderEntry{slider, param};
    return slider;
}

// A null slider is ignored, so the result of SliderOf can be passed straight in.
void CharacterWizardDialog::ValueToSlider(RV_Slider* slider, const CharacterWizardParam& param)
{
    if (slider)
        slider->SetValue(CharacterWizard::SliderPosition(param.value));
}

// The inverse of ValueToSlider: position 1250 stands for 1.25. Without a slider the parameter
// keeps its value.
void CharacterWizardDialog::SliderToValue(RV_Slider* slider, CharacterWizardParam& param)
{
    if (slider)
        param.value = CharacterWizard::SliderValue(slider->Value());
}

// Compares pointers to members, so the order in which the pages were built does not matter. Only
// the filled entries are searched; a parameter whose page has not been built yet gives null, which
// both conversion functions accept.
RV_Slider* CharacterWizardDialog::SliderOf(Param param) const
{
    for (int i = 0; i < fSliderCount; ++i) {
        if (fSliders[i].param == param)
            return fSliders[i].slider;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------------------------

RV_LayoutView* CharacterWizardDialog::BodyTab()
{
    using W = CharacterWizard;
    RV_LayoutView* page = new RV_LayoutView(0, 8, RV_Point(8, 8), kCharacterwizarddialogTabsFlags);
    // This column holds Proportions and Arms, one above the other.
    page->PushV(0, 8, RV_Point(0, 0), kCharacterwizarddialogTabsFlags);
    // The Height row edits Scale, which the preview multiplies by 1.25 to size the whole figure in
    // the body view. The head, torso and leg values act there as shares of their sum: head 1,
    // torso 2 and legs 3 give a vertical shift of 3/6 - 0.7 = -0.2.
    BoxOfRows(page, "BodyTab/Proportions=Proportions",
              {{"BodyTab/Height=Height", NewSlider(&W::Scale)},
               {"BodyTab/TorsoHeight=Torso height", NewSlider(&W::TorsoHeight)},
               {"BodyTab/LegLength=Leg length", NewSlider(&W::LegLength)},
               {"BodyTab/HeadHeight=Head height", NewSlider(&W::HeadHeight)},
               {"BodyTab/BellyWidth=Belly width", NewSlider(&W::BellyWidth)}});
    // Made before its box because the row needs the finished control; fPartMenus keeps a pointer
    // so the menu can be reached later by part.
    fPartMenus[kHands] = NewDocMenu("Hands", &fHands, true, nullptr);
    BoxOfRows(page, "BodyTab/Arms=Arms",
              {{"BodyTab/ArmLength=Arm length", NewSlider(&W::ArmLength)},
               {"BodyTab/ShoulderWidth=Shoulder width", NewSlider(&W::ShoulderWidth)},
               {"BodyTab/ArmWidth=Arm width", NewSlider(&W::ArmWidth)},
               {"BodyTab/ArmMuscles=Arm muscles", NewSlider(&W::ArmMuscles)},
               {"BodyTab/HandLength=Hand length", NewSlider(&W::HandLength)},
               {"BodyTab/Hands=Hands", fPartMenus[kHands]}});
    // Ends the column, so the Legs box goes into the page's own container and not under Arms.
    page->Pop();
    fPartMenus[kFeet] = NewDocMenu("Feet", &fFeet, true, nullptr);
    BoxOfRows(page, "BodyTab/Legs=Legs",
              {{"BodyTab/HipWidth=Hip width", NewSlider(&W::HipWidth)},
               {"BodyTab/LegWidth=Leg width", NewSlider(&W::LegWidth)},
               {"BodyTab/LegMuscles=Leg muscles", NewSlider(&W::LegMuscles)},
               {"BodyTab/FootLength=Foot length", NewSlider(&W::FootLength)},
               {"BodyTab/Feet=Feet", fPartMenus[kFeet]}});
    return page;
}

RV_LayoutView* CharacterWizardDialog::HeadTab()
{
    using W = CharacterWizard;
    // One text serves the eyes, mouths, noses and head props menus, and it is used after many
    // other lookups, so it has to stay valid across them. Heads gets null in its place, as Hands
    // and Feet do.
    const char* none = QuroAppString("/Dialogs/CharacterWizardDialog/None=<None>");
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kCharacterwizarddialogTabsFlags);
    // The upper part is a row of two columns: head and eyes in the first, mouth, nose and head
    // prop in the second.
    page->PushH(0, 8, RV_Point(0, 0), kCharacterwizarddialogTabsFlags);
    page->PushV(0, 8, RV_Point(0, 0), kCharacterwizarddialogTabsFlags);
    fPartMenus[kHeads] = NewDocMenu("Heads", &fHeads, true, nullptr);
    BoxOfRows(page, "HeadTab/Head=Head",
              {{"HeadTab/Head=Head", fPartMenus[kHeads]},
               {"HeadTab/NeckWidth=Neck width", NewSlider(&W::NeckWidth)},
               {"HeadTab/HeadTop=Head top", NewSlider(&W::TopHeadScale)},
               {"HeadTab/HeadMiddle=Head middle", NewSlider(&W::MiddleHeadScale)},
               {"HeadTab/HeadBottom=Head bottom", NewSlider(&W::BottomHeadScale)}});
    fPartMenus[kEyes] = NewDocMenu("Eyes", &fEyes, true, none);
    BoxOfRows(page, "HeadTab/Eyes=Eyes",
              {{"HeadTab/Eyes=Eyes", fPartMenus[kEyes]},
               {"HeadTab/Size=Size", NewSlider(&W::EyeSize)},
               {"HeadTab/Height=Height", NewSlider(&W::EyeHeight)},
               {"HeadTab/Spacing=Spacing", NewSlider(&W::EyeSpacing)}});
    // Closes the first column but leaves the row open, so the next PushV starts the second column
    // beside it.
    page->Pop();
    page->PushV(0, 8, RV_Point(0, 0), kCharacterwizarddialogTabsFlags);
    fPartMenus[kMouths] = NewDocMenu("Mouths", &fMouths, true, none);
    BoxOfRows(page, "HeadTab/Mouth=Mouth",
              {{"HeadTab/Mouth=Mouth", fPartMenus[kMouths]},
               {"HeadTab/Size=Size", NewSlider(&W::MouthSize)},
               {"HeadTab/Height=Height", NewSlider(&W::MouthHeight)}});
    fPartMenus[kNoses] = NewDocMenu("Noses", &fNoses, true, none);
    BoxOfRows(page, "HeadTab/Nose=Nose",
              {{"HeadTab/Nose=Nose", fPartMenus[kNoses]},
               {"HeadTab/Size=Size", NewSlider(&W::NoseSize)},
               {"HeadTab/Height=Height", NewSlider(&W::NoseHeight)}});
    fPartMenus[kHeadProps] = NewDocMenu("Head Props", &fHeadProps, true, none);
    BoxOfRows(page, "HeadTab/HeadProp=Head Prop",
              {{"HeadTab/Prop=Prop", fPartMenus[kHeadProps]},
               {"HeadTab/Size=Size", NewSlider(&W::HeadPropSize)},
               {"HeadTab/Height=Height", NewSlider(&W::HeadPropHeight)}});
    page->Pop();
    // The second of two pops: the first ends the right column, this one the row around both, so
    // the adjustment sliders get a row of their own.
    page->Pop();
    page->PushH(0, 8, RV_Point(0, 0), kCharacterwizarddialogTabsFlags);
    page->AddChild(CharacterwizarddialogTabsLabel("HeadTab/HorizontalAdjustment=Horizontal adjustment:"), 0,
                   0);
    // Added directly and not through Rows, yet still made by NewSlider, so the two adjustment
    // sliders are in the table like all the others.
    page->AddChild(NewSlider(&W::FacialHorizontalCorrection), 0, 0);
    page->AddChild(CharacterwizarddialogTabsLabel("HeadTab/VerticalAdjustment=Vertical adjustment:"), 0, 0);
    page->AddChild(NewSlider(&W::FacialVerticalCorrection), 0, 0);
    page->Pop();
    return page;
}

RV_LayoutView* CharacterWizardDialog::MovementTab()
{
    using W = CharacterWizard;
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kCharacterwizarddialogTabsFlags);
    // Walk takes the place that None has on the head page: with no action document chosen, the
    // preview plays the walk.
    fPartMenus[kActions] = NewDocMenu("Actions", &fActions, true,
                                      QuroAppString("/Dialogs/CharacterWizardDialog/MovementTab/Walk=Walk"));
    Rows(page, {{"MovementTab/Actions=Actions", fPartMenus[kActions]},
                {"MovementTab/StepsPerSecond=Steps per second", NewSlider(&W::StepsPerSecond)},
                {"MovementTab/StepDistance=Step distance", NewSlider(&W::StepDistance)},
                {"MovementTab/StepHeight=Step height", NewSlider(&W::StepHeight)},
                {"MovementTab/ArmSwing=Arm swing", NewSlider(&W::ArmSwing)},
                {"MovementTab/TorsoBend=Torso bend", NewSlider(&W::TorsoBend)}});
    page->AddChild(new RV_PadView(0, 24, kCharacterwizarddialogTabsFlags), 0, 0);
    // The sentence is split over two texts with separate keys, one for each centred line, so a
    // change of wording has to keep both halves fitting together.
    page->AddChild(
        new RV_StaticText(CharacterwizarddialogTabsText(
                              "MovementTab/UsingActions1=To view and use these actions, bring up the"),
                          1, kCharacterwizarddialogTabsFlags),
        ALIGN_CENTER, 0);
    page->AddChild(new RV_StaticText(CharacterwizarddialogTabsText(
                                         "MovementTab/UsingActions2=Actions palette from the Window menu."),
                                     1, kCharacterwizarddialogTabsFlags),
                   ALIGN_CENTER, 0);
    return page;
}

RV_LayoutView* CharacterWizardDialog::ClothingTab()
{
    RV_LayoutView* page = new RV_LayoutView(0, 8, RV_Point(8, 8), kCharacterwizarddialogTabsFlags);
    fPantsTypeMenu = ClothingMenu("Pants Type");
    // The swatch starts with the wizard's present colour. No length is selected in the type menus
    // here; the preview calls ShowClothingTypes after each successful build.
    fPantsColor = Swatch(fWizard.PantsColor);
    BoxOfRows(page, "ClothingTab/Pant=Pants",
              {{"ClothingTab/Type=Type", fPantsTypeMenu}, {"ClothingTab/Color=Color", fPantsColor}});
    fShirtTypeMenu = ClothingMenu("Shirt Type");
    fShirtColor = Swatch(fWizard.ShirtColor);
    BoxOfRows(page, "ClothingTab/Shirt=Shirt",
              {{"ClothingTab/Type=Type", fShirtTypeMenu}, {"ClothingTab/Color=Color", fShirtColor}});
    return page;
}

RV_LayoutView* CharacterWizardDialog::StyleTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kCharacterwizarddialogTabsFlags);
    // Unlike the clothing swatches, these start from fixed opaque white and black; nothing on this
    // page is read from fWizard while it is built.
    fSkinColor = Swatch(rgb_color{255, 255, 255, 255});
    fHairColor = Swatch(rgb_color{255, 255, 255, 255});
    fLineColor = Swatch(rgb_color{0, 0, 0, 255});
    fLineWidth = new RV_TextControl(32, "0000", kValueChanged, FIELD_UFLOAT, kCharacterwizarddialogTabsFlags);
    fLineWidth->SetWheelInc(1.0f);
    fLineWidth->SetConstantMessages(true);
    // A Row holds a single control, so the field and its button are wrapped in one layout. Both
    // are added before Rows runs, because the label's height is taken from this layout's preferred
    // size.
    RV_LayoutView* widthRow = new RV_LayoutView(0, 8, RV_Point(0, 0), kCharacterwizarddialogTabsFlags);
    widthRow->AddChild(fLineWidth, 0, 0);
    // Has its own command, so storing a default can be told apart from editing the width, which
    // sends kValueChanged.
    widthRow->AddChild(
        new RV_ShortButton(CharacterwizarddialogTabsText("StyleTab/SetAsDefault=Set As Default"),
                           kSetDefaultWidth, 0, kCharacterwizarddialogTabsFlags),
        0, 0);
    Rows(page, {{"StyleTab/SkinColor=Skin color", fSkinColor},
                {"StyleTab/HairColor=Hair color", fHairColor},
                {"StyleTab/StrokeColor=Stroke color", fLineColor},
                {"StyleTab/StrokeWidth=Stroke width", widthRow}});
    fRandomizeLineWidth =
        new RV_CheckBox(CharacterwizarddialogTabsText("StyleTab/RandomizeLineWidth=Randomize line width"),
                        kValueChanged, kCharacterwizarddialogTabsFlags);
    fScaleCompensation =
        new RV_CheckBox(CharacterwizarddialogTabsText("StyleTab/ScaleCompensation=Scale compensation"),
                        kValueChanged, kCharacterwizarddialogTabsFlags);
    // The check boxes carry their own text, so they go below the rows and need no label column.
    page->AddChild(fRandomizeLineWidth, 0, 0);
    page->AddChild(fScaleCompensation, 0, 0);
    return page;
}

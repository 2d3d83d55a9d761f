// The pages of the Layer Settings dialog: one builder per tab, each returning its layout view.
#include "src/layerdlog.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_divider.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/noisepreview.h"

#include <string>

namespace {

// Shared last argument of the widgets, layouts and pushes in this file, so a change here reaches
// all the pages at once.
constexpr unsigned kFlags = 3;

// "/Dialogs/LayerSettings/" + key, e.g. "GeneralTab/Name=Name".
const char* LayerdlogTabsText(const char* key)
{
    // For "GeneralTab/Name=Name" the request becomes
    // "/Dialogs/LayerSettings/GeneralTab/Name=Name". Menu texts go straight to QuroAppString
    // instead, because their keys already start with "/Menus/" and must not get this prefix.
    const std::string request = std::string("/Dialogs/LayerSettings/") + key;
    return QuroAppString(request.c_str());
}

// Takes the short key, as Check and Radio do: a full path would be prefixed a second time.
RV_StaticText* Label(const char* key)
{
    return new RV_StaticText(LayerdlogTabsText(key), 0, kFlags);
}

// Callers pass 0 as the message for a box that has no message constant of its own.
RV_CheckBox* Check(const char* key, int message)
{
    return new RV_CheckBox(LayerdlogTabsText(key), message, kFlags);
}

// Sets up no grouping: the callers put the alternatives of one choice into the same box layout.
RV_RadioButton* Radio(const char* key, int message)
{
    return new RV_RadioButton(LayerdlogTabsText(key), message, kFlags);
}

// An empty field 48 wide with message 0. The kind decides what may be typed: FIELD_UINT for whole
// numbers, FIELD_UFLOAT for unsigned fractions, FIELD_FLOAT for signed ones. Fields that need a
// message, another width or a sample text are built without this helper.
RV_TextControl* Field(unsigned kind)
{
    return new RV_TextControl(48, "", 0, kind, kFlags);
}

// Starts black with the given alpha: 255 for the outline, 128 (about half) for the shadows. The
// size is set both as shape and as preferred size, so change the two together.
RV_ColorSwatch* Swatch(unsigned char alpha, bool alphaEditable)
{
    RV_ColorSwatch* swatch = new RV_ColorSwatch(rgb_color{0, 0, 0, alpha}, 0, alphaEditable, kFlags);
    swatch->SetShape(64, 32);
    swatch->SetPreferredSize(64, 32);
    return swatch;
}

// A box holding a fresh vertical layout; returns the layout to fill.
RV_LayoutView* BoxIn(RV_LayoutView* parent, const char* key)
{
    // The box goes into whatever row or column is open on the parent at this moment, so a caller
    // opens that row or column first. The layout returned has its own push levels: filling it
    // leaves the parent's open row as it was.
    RV_Box* box = new RV_Box(LayerdlogTabsText(key), kFlags);
    RV_LayoutView* inner = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    box->AddChild(inner);
    parent->AddChild(box, 0, 0);
    return inner;
}

// Labels in one column, their fields in the next.
void LabelledFields(RV_LayoutView* layout, const char* const* keys, RV_TextControl* const* fields, int count)
{
    // The outer row holds two columns, and a label meets its field only by having the same
    // position in both arrays. Both need at least count entries, and the fields must already be
    // built, since their pointers are read here. The three pops match the three pushes, which
    // leaves the layout at the level the caller had open.
    layout->PushH(0, 8, RV_Point(0, 0), kFlags);
    layout->PushV(0, 8, RV_Point(0, 0), kFlags);
    for (int i = 0; i < count; ++i)
        layout->AddChild(Label(keys[i]), 0, 0);
    layout->Pop();
    layout->PushV(0, 8, RV_Point(0, 0), kFlags);
    for (int i = 0; i < count; ++i)
        layout->AddChild(fields[i], 0, 0);
    layout->Pop();
    // Closes the outer row; without it, whatever the caller adds next would land beside the fields
    // instead of below them.
    layout->Pop();
}

// A 64-pixel field shown with a sample text until the dialog is filled.
RV_TextControl* WideField(unsigned kind)
{
    return new RV_TextControl(64, "1000.00", 0, kind, kFlags);
}

// A row of a label and its control.
void LabelledRow(RV_LayoutView* layout, const char* key, RV_View* control)
{
    // A row of its own per call, so the controls of successive calls follow their own labels and
    // do not share a column as in LabelledFields. Any view fits: a field, a popup, a swatch or an
    // angle widget.
    layout->PushH(0, 8, RV_Point(0, 0), kFlags);
    layout->AddChild(Label(key), 0, 0);
    layout->AddChild(control, 0, 0);
    layout->Pop();
}

// One entry of a popup that is known at compile time.
struct MenuItem {
    // The full text request, from "/Menus/" on; Popup adds no prefix.
    const char* request;
    // Handed to the menu as the entry's code, which is what tells the entries apart.
    int code;
};

// Fills the menu in array order and then attaches it to the popup. The title goes in as it is,
// without a text lookup, and count must not exceed the array's length.
RV_PopupMenu* Popup(const char* title, int width, const MenuItem* items, int count)
{
    RV_Menu* menu = new RV_Menu(title);
    for (int i = 0; i < count; ++i)
        menu->AddItem(QuroAppString(items[i].request), 0, items[i].code, 0);
    RV_PopupMenu* popup = new RV_PopupMenu(width, true, kFlags);
    popup->SetMenu(menu);
    return popup;
}

}  // namespace

// Builds, from top to bottom, the name row, three boxes, a row with the compositing and outline
// groups, and the options. It reads the type of fLayer, so the layer must be set before. The
// controls are kept in members and get no values of the layer here.
RV_View* LayerDlog::GeneralTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    page->PushH(0, 8, RV_Point(0, 0), kFlags);
    page->AddChild(Label("GeneralTab/Name=Name"), 0, 0);
    fName = new RV_TextControl(256, "", 0, FIELD_TEXT, kFlags);
    // The name field is built for patch layers too and only disabled, so fName is set whatever the
    // type.
    fName->Enable(fLayer->LayerType() != QuroLayer::LT_PATCH);
    page->AddChild(fName, 0, 0);
    page->Pop();
    fHideInEdit = Check("GeneralTab/HideInEditView=Hide in editing view", 0);
    fDontRender = Check("GeneralTab/DontRender=Don't render this layer", 0);
    fAnimatedEffects = Check("GeneralTab/AllowAnimatedLayerEffects=Allow animated layer effects", 0);
    page->AddChild(fHideInEdit, 0, 0);
    page->AddChild(fDontRender, 0, 0);
    page->AddChild(fAnimatedEffects, 0, 0);

    // This row stays open on the page while the two groups are filled through their own layouts,
    // which puts them side by side. The pop after the outline group closes it.
    page->PushH(0, 8, RV_Point(0, 0), kFlags);
    RV_LayoutView* comp = BoxIn(page, "GeneralTab/CompositingEffects=Compositing Effects (animated)");
    fVisible = Check("GeneralTab/Visible=Visible", 0);
    comp->AddChild(fVisible, 0, 0);
    fBlur = Field(FIELD_UINT);
    fOpacity = Field(FIELD_UINT);
    fAutoShading = Field(FIELD_UINT);
    const char* compKeys[] = {"GeneralTab/BlurRadius=Blur radius", "GeneralTab/Opacity=Opacity (%)",
                              "GeneralTab/AutoShading=Auto shading radius"};
    // The array copies the pointers, so the three members must be assigned before this line. The
    // order has to match compKeys: index 1 pairs the opacity label with fOpacity.
    RV_TextControl* compFields[] = {fBlur, fOpacity, fAutoShading};
    LabelledFields(comp, compKeys, compFields, 3);
    fFlipH = Check("GeneralTab/FlipHorizontally=Flip horizontally", 0);
    fFlipV = Check("GeneralTab/FlipVertically=Flip vertically", 0);
    comp->AddChild(fFlipH, 0, 0);
    comp->AddChild(fFlipV, 0, 0);

    RV_LayoutView* outline = BoxIn(page, "GeneralTab/Outline=Outline (animated)");
    fOutlineOn = Check("GeneralTab/OutlineOn=Outline on", kOutlineOn);
    outline->AddChild(fOutlineOn, 0, 0);
    fOutlineWidth = Field(FIELD_UINT);
    const char* widthKey[] = {"GeneralTab/Width=Width"};
    // The address of the single member serves as an array of one; a larger count would read past
    // it.
    LabelledFields(outline, widthKey, &fOutlineWidth, 1);
    outline->AddChild(Label("GeneralTab/Color=Color"), 0, 0);
    fOutlineColor = Swatch(255, true);
    outline->AddChild(fOutlineColor, 0, 0);
    // Closes the row of the two groups, so the options come below them.
    page->Pop();

    RV_LayoutView* options = BoxIn(page, "GeneralTab/Options=Options");
    // One row with two columns of boxes. The first pop below ends the left column, the next the
    // right one, and the third the row, after which the blend mode gets a row of its own.
    options->PushH(0, 8, RV_Point(0, 0), kFlags);
    options->PushV(0, 8, RV_Point(0, 0), kFlags);
    fRotateToFollow = Check("GeneralTab/RotateToFollowPath=Rotate to follow path", 0);
    fFaceCamera = Check("GeneralTab/RotateToFaceCamera=Rotate to face camera", 0);
    fHsvBox = Check("GeneralTab/UseHSVModifierImage=Use HSV modifier image", kHsvImage);
    fScriptBox = Check("GeneralTab/UseEmbeddedScriptFile=Embedded script file", kScript);
    options->AddChild(fRotateToFollow, 0, 0);
    options->AddChild(fFaceCamera, 0, 0);
    options->AddChild(fHsvBox, 0, 0);
    options->AddChild(fScriptBox, 0, 0);
    options->Pop();
    options->PushV(0, 8, RV_Point(0, 0), kFlags);
    fScaleCompensation = Check("GeneralTab/ScaleCompensation=Scale compensation", 0);
    fImmuneToCamera = Check("GeneralTab/ImmuneToCameraMovements=Immune to camera movements", 0);
    fImmuneToDof = Check("GeneralTab/ImmuneToDepthOfField=Immune to depth of field", 0);
    options->AddChild(fScaleCompensation, 0, 0);
    options->AddChild(fImmuneToCamera, 0, 0);
    options->AddChild(fImmuneToDof, 0, 0);
    options->Pop();
    options->Pop();
    options->PushH(0, 8, RV_Point(0, 0), kFlags);
    options->AddChild(Label("GeneralTab/LayerBlendMode=Layer blending mode"), 0, 0);
    // The codes follow the entries without a gap, so a code less 6030 is the entry's index:
    // Overlay, 6033, has index 3. The loop below visits kBlendingCount entries; a count larger
    // than this list would leave entries with a null request at its end, so change both together.
    static const MenuItem kBlending[kBlendingCount] = {
        {"/Menus/LayerBlendMode/Normal=Normal", 6030}, {"/Menus/LayerBlendMode/Multiply=Multiply", 6031},
        {"/Menus/LayerBlendMode/Screen=Screen", 6032}, {"/Menus/LayerBlendMode/Overlay=Overlay", 6033},
        {"/Menus/LayerBlendMode/Add=Add", 6034},       {"/Menus/LayerBlendMode/Difference=Difference", 6035},
        {"/Menus/LayerBlendMode/Hue=Hue", 6036},       {"/Menus/LayerBlendMode/Saturation=Saturation", 6037},
        {"/Menus/LayerBlendMode/Color=Color", 6038},   {"/Menus/LayerBlendMode/Luminosity=Luminosity", 6039},
    };
    RV_Menu* menu = new RV_Menu("Blending");
    for (const MenuItem& item : kBlending)
        menu->AddItem(QuroAppString(item.request), 0, item.code, 0);
    fBlending = new RV_PopupMenu(96, true, kFlags);
    fBlending->SetMenu(menu);
    options->AddChild(fBlending, 0, 0);
    options->Pop();
    return page;
}

// Two columns: the layer shadow above the layer shading on the left, the perspective shadow on the
// right. The left groups have the same controls and come from one loop over a table.
RV_View* LayerDlog::ShadowTab()
{
    RV_LayoutView* page = new RV_LayoutView(0, 8, RV_Point(8, 8), kFlags);
    page->PushV(0, 8, RV_Point(0, 0), kFlags);
    // Holds just what differs between the two groups; the offset and blur labels are the same for
    // both and stand in the loop.
    struct ShadeKeys {
        const char* box;
        const char* on;
        int message;
        const char* size;
        const char* color;
        const char* direction;
    };
    // The row number is also the index into fShade: 0 holds the controls of the shadow, 1 those of
    // the shading. Reordering the rows would swap them.
    static const ShadeKeys kKeys[2] = {
        {"ShadowTab/LayerShadow=Layer Shadow (animated)", "ShadowTab/ShadowOn=Shadow on", kShadowOn,
         "ShadowTab/Expansion=Expansion", "ShadowTab/ShadowColor=Shadow color",
         "ShadowTab/ShadowDirection=Shadow direction"},
        {"ShadowTab/LayerShading=Layer Shading (animated)", "ShadowTab/ShadingOn=Shading on", kShadingOn,
         "ShadowTab/Contraction=Contraction", "ShadowTab/ShadingColor=Shading color",
         "ShadowTab/ShadingDirection=Shading direction"},
    };
    for (int i = 0; i < 2; ++i) {
        // A reference, so that the assignments below reach the dialog's member; a copy would lose
        // the pointers.
        ShadeControls& c = fShade[i];
        RV_LayoutView* box = BoxIn(page, kKeys[i].box);
        // Within this row come the on box, the labelled fields, 32 of padding and the colour. The
        // row ends before the direction is added, which therefore gets its own row underneath.
        box->PushH(0, 8, RV_Point(0, 0), kFlags);
        box->PushV(0, 8, RV_Point(0, 0), kFlags);
        c.on = Check(kKeys[i].on, kKeys[i].message);
        box->AddChild(c.on, 0, 0);
        box->Pop();
        c.offset = Field(FIELD_UINT);
        c.blur = Field(FIELD_UINT);
        c.size = Field(FIELD_UINT);
        // The third label depends on the group: expansion for the shadow, contraction for the
        // shading. Both are kept in c.size.
        const char* keys[] = {"ShadowTab/Offset=Offset", "ShadowTab/Blur=Blur", kKeys[i].size};
        RV_TextControl* fields[] = {c.offset, c.blur, c.size};
        LabelledFields(box, keys, fields, 3);
        box->AddPadding(32);
        box->PushV(0, 8, RV_Point(0, 0), kFlags);
        box->AddChild(Label(kKeys[i].color), 0, 0);
        c.color = Swatch(128, true);
        box->AddChild(c.color, 0, 0);
        box->Pop();
        box->Pop();
        box->PushH(0, 8, RV_Point(0, 0), kFlags);
        box->AddChild(Label(kKeys[i].direction), 0, 0);
        c.direction = new RV_AngleWidget(0, false, kFlags);
        box->AddChild(c.direction, 0, 0);
        box->Pop();
    }
    // Ends the left column, so that the next push opens the right one beside it.
    page->Pop();
    page->PushV(0, 8, RV_Point(0, 0), kFlags);
    RV_LayoutView* persp = BoxIn(page, "ShadowTab/3DShadow=3D Shadow (animated)");
    fPerspOn = Check("ShadowTab/PerspectiveShadowOn=Perspective shadow on", kPerspectiveOn);
    persp->AddChild(fPerspOn, 0, 0);
    fPerspBlur = Field(FIELD_UINT);
    // Scale and shear take signed fractions, while the blur radius above is an unsigned whole
    // number.
    fPerspScale = Field(FIELD_FLOAT);
    fPerspShear = Field(FIELD_FLOAT);
    const char* keys[] = {"ShadowTab/Blur=Blur", "ShadowTab/Scale=Scale", "ShadowTab/Shear=Shear"};
    RV_TextControl* fields[] = {fPerspBlur, fPerspScale, fPerspShear};
    LabelledFields(persp, keys, fields, 3);
    persp->AddChild(Label("ShadowTab/Color=Color"), 0, 0);
    fPerspColor = Swatch(128, true);
    persp->AddChild(fPerspColor, 0, 0);
    page->Pop();
    return page;
}

// The five number fields live in the array fMotion, whose order is that of the labels: index 0 is
// the frame count, index 4 the blur radius.
RV_View* LayerDlog::MotionBlurTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    RV_LayoutView* box = BoxIn(page, "MotionBlurTab/MotionBlur=Motion Blur (animated)");
    fMotionOn = Check("MotionBlurTab/MotionBlurOn=Motion blur on", kMotionBlurOn);
    box->AddChild(fMotionOn, 0, 0);
    const char* keys[] = {"MotionBlurTab/FrameCount=Frame count", "MotionBlurTab/FrameSkip=Frame skip",
                          "MotionBlurTab/StartOpacity=Start opacity (%)",
                          "MotionBlurTab/EndOpacity=End opacity (%)", "MotionBlurTab/BlurRadius=Blur radius"};
    // The loop variable is a reference to the pointer, so the new field is stored in fMotion
    // itself; by value the array would stay as it was. This must run before LabelledFields reads
    // the array.
    for (RV_TextControl*& field : fMotion)
        field = Field(FIELD_UINT);
    LabelledFields(box, keys, fMotion, 5);
    return page;
}

// The layer masking group is built for any type. The group mask radios are assigned just for group
// and bone layers and the stroke box just for vector layers, so code that uses those members has
// to allow for the other types.
RV_View* LayerDlog::MaskingTab()
{
    const int type = fLayer->LayerType();
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    if (type == QuroLayer::LT_GROUP || type == QuroLayer::LT_BONE) {
        RV_LayoutView* box = BoxIn(page, "MaskingTab/GroupMask=Group Mask");
        const char* keys[] = {"MaskingTab/NoMasking=No masking in this group",
                              "MaskingTab/RevealAll=Reveal all", "MaskingTab/HideAll=Hide all"};
        // The index is the choice: 0 no masking, 1 reveal all, 2 hide all. These radios carry
        // message 0, unlike the layer masking ones below.
        for (int i = 0; i < 3; ++i) {
            fGroupMask[i] = Radio(keys[i], 0);
            box->AddChild(fGroupMask[i], 0, 0);
        }
    }
    RV_LayoutView* box = BoxIn(page, "MaskingTab/LayerMasking=Layer Masking");
    // The position in this list is the index into fMasking, so "Add to mask" is fMasking[2]. Keep
    // the list as long as kMaskingCount: a larger count would leave null keys at the end, and
    // LayerdlogTabsText cannot append a null key.
    const char* keys[kMaskingCount] = {
        "MaskingTab/MaskThisLayer=Mask this layer",
        "MaskingTab/DontMaskThisLayer=Don't mask this layer",
        "MaskingTab/AddToMask=+ Add to mask",
        "MaskingTab/AddInvisiblyToMask=+ Add to mask, but keep invisible",
        "MaskingTab/SubtractInvisiblyFromMask=- Subtract from mask (this layer will be invisible)",
        "MaskingTab/ClearThenAddToMask=+ Clear the mask, then add this layer to it",
        "MaskingTab/ClearThenAddInvisiblyToMask=+ Clear the mask, then add this layer invisibly to it",
    };
    for (int i = 0; i < kMaskingCount; ++i) {
        fMasking[i] = Radio(keys[i], kMaskingRadio);
        box->AddChild(fMasking[i], 0, 0);
    }
    if (type == QuroLayer::LT_VECTOR) {
        fExcludeStrokes = Check("MaskingTab/ExcludeStrokes=Exclude Strokes", 0);
        page->AddChild(fExcludeStrokes, 0, 0);
    }
    return page;
}

RV_View* LayerDlog::GroupTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    RV_LayoutView* box = BoxIn(page, "GroupTab/DepthSorting=Depth Sorting");
    // Of the three boxes, this one alone has a message of its own.
    fSortDepth = Check("GroupTab/SortLayersByDepth=Sort layers by depth", kSortByDepth);
    fSortDistance = Check("GroupTab/SortLayersByTrueDistance=Sort by true distance", 0);
    fLayerOrder = Check("GroupTab/EnableAnimatedLayerOrder=Enable animated layer order", 0);
    box->AddChild(fSortDepth, 0, 0);
    box->AddChild(fSortDistance, 0, 0);
    box->AddChild(fLayerOrder, 0, 0);
    return page;
}

RV_View* LayerDlog::BoneTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    RV_LayoutView* box = BoxIn(page, "BoneTab/BindingMode=Binding Mode");
    // Index 0 is flexible binding and index 1 region binding; both go into one box as the two
    // alternatives.
    fBinding[0] = Radio("BoneTab/FlexibleBinding=Flexible binding", 0);
    fBinding[1] = Radio("BoneTab/RegionBinding=Region binding", 0);
    box->AddChild(fBinding[0], 0, 0);
    box->AddChild(fBinding[1], 0, 0);
    return page;
}

RV_View* LayerDlog::NoteTab()
{
    RV_LayoutView* page = new RV_LayoutView(0, 8, RV_Point(8, 8), kFlags);
    // The label and the field go directly on the page, without a box around them.
    page->AddChild(Label("NoteTab/NoteText=Note text"), 0, 0);
    fNote = new RV_TextControl(256, "", 0, FIELD_TEXT, kFlags);
    page->AddChild(fNote, 0, 0);
    return page;
}

// The noise group has its boxes and number fields in a left column and the preview beside them.
// The two curve boxes follow below the group, indented.
RV_View* LayerDlog::VectorTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    RV_LayoutView* box = BoxIn(page, "VectorTab/NoiseSettings=Noise Settings");
    box->PushH(0, 8, RV_Point(0, 0), kFlags);
    box->PushV(0, 8, RV_Point(0, 0), kFlags);
    const char* boxKeys[4] = {"VectorTab/NoisyOutlines=Noisy outlines", "VectorTab/NoisyFills=Noisy fills",
                              "VectorTab/AnimatedNoise=Animated noise",
                              "VectorTab/ExtraSketchy=Extra sketchy"};
    for (int i = 0; i < 4; ++i) {
        // The message is counted up from kNoisyOutlines, so the four message constants must be
        // consecutive and in the order of boxKeys: "Extra sketchy", i = 3, sends kNoisyOutlines +
        // 3.
        fNoiseBox[i] = Check(boxKeys[i], kNoisyOutlines + i);
        box->AddChild(fNoiseBox[i], 0, 0);
    }
    const char* fieldKeys[3] = {"VectorTab/Offset=Offset (pixels)", "VectorTab/Scale=Scale (pixels)",
                                "VectorTab/LineCount=Line count"};
    for (RV_TextControl*& field : fNoiseField)
        field = Field(FIELD_UINT);
    LabelledFields(box, fieldKeys, fNoiseField, 3);
    box->Pop();
    // The preview gets the dialog itself and the document's frame rate; without a document it runs
    // at 24 frames per second.
    fPreview = new NoisePreview(this, fDoc ? fDoc->Fps() : 24.0f);
    box->AddChild(fPreview, 0, 0);
    box->Pop();
    page->Indent(16);
    fGapFilling = Check("VectorTab/GapFilling=Gap filling", 0);
    fLegacyCurves = Check("VectorTab/LegacyCurves=Legacy curves", 0);
    page->AddChild(fGapFilling, 0, 0);
    page->AddChild(fLegacyCurves, 0, 0);
    // Takes back the indent above, so the two amounts must stay equal.
    page->Unindent(16);
    return page;
}

// Puts the image and toon groups side by side and, for movies, a note below them. The page casts
// fLayer to ImageLayer, so it may be built for image layers only.
RV_View* LayerDlog::ImageTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    page->PushH(0, 8, RV_Point(0, 0), kFlags);
    RV_LayoutView* settings = BoxIn(page, "ImageTab/ImageSettings=Image Settings");
    // This button is not kept in a member; its message, 6130, is the only handle this builder
    // gives it.
    settings->AddChild(
        new RV_Button(LayerdlogTabsText("ImageTab/SourceImage=Source Image..."), 6130, 0, false, kFlags), 0,
        0);
    fAviAlpha = Check("ImageTab/AVIAlpha=AVI movie has alpha", 0);
    fLoopMovie = Check("ImageTab/LoopMovie=Loop movie indefinitely", 0);
    settings->AddChild(fAviAlpha, 0, 0);
    settings->AddChild(fLoopMovie, 0, 0);
    fMovieFps = new RV_TextControl(64, "1000.00", 0, FIELD_UFLOAT, kFlags);
    const char* fpsKey[] = {"ImageTab/MovieFPS=Movie FPS"};
    // A member's address again stands for an array of one, so the count is 1.
    LabelledFields(settings, fpsKey, &fMovieFps, 1);
    fBoneWarp = Check("ImageTab/BoneWarping=Warp using bones", 0);
    fNearest = Check("ImageTab/NearestNeighborSampling=Nearest neighbor sampling", 0);
    settings->AddChild(fBoneWarp, 0, 0);
    settings->AddChild(fNearest, 0, 0);

    RV_LayoutView* toon = BoxIn(page, "ImageTab/ToonSettings=Toon Settings");
    fToonOnBox = Check("ImageTab/ToonEffect=Toon effect", kToonOn);
    toon->AddChild(fToonOnBox, 0, 0);
    const char* keys[kToonFieldCount] = {
        "ImageTab/EdgeLevel=Edge level",   "ImageTab/GrayLevel=Gray level",
        "ImageTab/BlackLevel=Black level", "ImageTab/Saturation=Saturation",
        "ImageTab/Lightness=Lightness",    "ImageTab/Quantization=Quantization"};
    for (int i = 0; i < kToonFieldCount; ++i) {
        // Saturation (3) and lightness (4) may go below zero; the other four levels are unsigned.
        const bool signedField = i == 3 || i == 4;
        // The toon fields are the only text fields in these pages built with a message,
        // kToonEdited; the same one serves all of them.
        fToonField[i] = new RV_TextControl(64, "", kToonEdited, signedField ? FIELD_INT : FIELD_UINT, kFlags);
        // A wheel step changes quantization (5) by 1 and the other fields by 5.
        fToonField[i]->SetWheelInc(i == 5 ? 1.0f : 5.0f);
        fToonField[i]->SetConstantMessages(true);
    }
    LabelledFields(toon, keys, fToonField, kToonFieldCount);
    page->Pop();
    // The cast is unchecked, which is why the layer's type has to be right before this page is
    // built.
    if (static_cast<ImageLayer*>(fLayer)->IsMovieLayer()) {
        // The spacing is 0 instead of 8 because the three labels are the lines of one paragraph.
        // The text is cut at fixed places into separate keys, so a change of wording may have to
        // touch more than one.
        page->PushV(0, 0, RV_Point(0, 0), kFlags);
        page->AddChild(
            Label("ImageTab/ToonMovieInfo1=When applied to movies, the toon effect can run quite slowly."), 0,
            0);
        page->AddChild(
            Label("ImageTab/ToonMovieInfo2=To improve performance, we recommend exporting the movie"), 0, 0);
        page->AddChild(
            Label("ImageTab/ToonMovieInfo3=with the toon effect applied, and then re-importing the result."),
            0, 0);
        page->Pop();
    }
    return page;
}

// The number fields and the boxes stand side by side, with two rows below them that pair an angle
// widget with a number field.
RV_View* LayerDlog::ParticleTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    RV_LayoutView* box = BoxIn(page, "ParticleTab/ParticleSettings=Particle Settings");
    const char* fieldKeys[kParticleFieldCount] = {"ParticleTab/ParticleCount=Particle count",
                                                  "ParticleTab/PreviewParticles=Preview particles",
                                                  "ParticleTab/Lifetime=Lifetime (frames)",
                                                  "ParticleTab/SourceWidth=Source width",
                                                  "ParticleTab/SourceHeight=Source height",
                                                  "ParticleTab/SourceDepth=Source depth",
                                                  "ParticleTab/Velocity=Velocity",
                                                  "ParticleTab/VelocitySpread=Velocity spread",
                                                  "ParticleTab/Damping=Damping"};
    // The first three (particle count, preview particles, lifetime) are whole numbers; from the
    // source width, i = 3, on, fractions are allowed.
    for (int i = 0; i < kParticleFieldCount; ++i)
        fParticleField[i] = Field(i < 3 ? FIELD_UINT : FIELD_UFLOAT);
    box->PushH(0, 8, RV_Point(0, 0), kFlags);
    LabelledFields(box, fieldKeys, fParticleField, kParticleFieldCount);
    // LabelledFields has closed its own levels by now, so this column opens in the row pushed
    // before it, to the right of the fields.
    box->PushV(0, 8, RV_Point(0, 0), kFlags);
    const char* boxKeys[kParticleBoxCount] = {"ParticleTab/OnAtStart=On at start",
                                              "ParticleTab/FullSpeedStart=Full speed start",
                                              "ParticleTab/OrientParticles=Orient particles",
                                              "ParticleTab/FreeFloating=Free-floating",
                                              "ParticleTab/EvenlySpaced=Evenly spaced",
                                              "ParticleTab/RandomizePlayback=Randomize playback"};
    for (int i = 0; i < kParticleBoxCount; ++i) {
        // Only "On at start", at index 0, gets a message; the rest pass 0.
        fParticleBox[i] = Check(boxKeys[i], i == 0 ? kOnAtStart : 0);
        box->AddChild(fParticleBox[i], 0, 0);
    }
    box->Pop();
    box->Pop();
    // Holds the addresses of members, not the widgets, because these do not exist yet: the loop
    // creates them and stores them through these pointers.
    struct AngleRow {
        RV_AngleWidget** angle;
        const char* label;
        const char* fieldLabel;
        RV_TextControl** field;
    };
    // Not static, unlike the other tables: it holds addresses inside this dialog, and a static
    // table would go on pointing into the first dialog that built the page.
    const AngleRow rows[] = {
        {&fParticleDirection, "ParticleTab/Direction=Direction", "ParticleTab/Spread=Spread",
         &fParticleSpread},
        {&fParticleAccelAngle, "ParticleTab/Acceleration=Acceleration", "ParticleTab/Rate=Rate",
         &fParticleRate},
    };
    for (const AngleRow& row : rows) {
        box->PushH(0, 8, RV_Point(0, 0), kFlags);
        *row.angle = new RV_AngleWidget(0, false, kFlags);
        box->AddChild(*row.angle, 0, 0);
        box->AddChild(Label(row.label), 0, 0);
        box->AddPadding(32);
        box->AddChild(Label(row.fieldLabel), 0, 0);
        *row.field = Field(FIELD_UFLOAT);
        box->AddChild(*row.field, 0, 0);
        box->Pop();
    }
    return page;
}

// Two different pages: a group layer gets the gravity settings and returns early, while any other
// layer gets the settings of a body. A call therefore assigns either the gravity members or
// fPhysBox and fPhysField, never both.
RV_View* LayerDlog::PhysicsTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    RV_LayoutView* box = BoxIn(page, "PhysicsTab/PhysicsSettings=Physics Settings");
    if (fLayer->LayerType() == QuroLayer::LT_GROUP) {
        fGravityOn = Check("PhysicsTab/EnablePhysicsAnimated=Enable physics (animated)", kPhysics);
        box->AddChild(fGravityOn, 0, 0);
        fGravityDir = new RV_AngleWidget(0, false, kFlags);
        LabelledRow(box, "PhysicsTab/GravityDirection=Gravity direction", fGravityDir);
        // Gravity may be negative here, while the force field's magnitude further down is
        // unsigned.
        fGravityMagnitude = WideField(FIELD_FLOAT);
        LabelledRow(box, "PhysicsTab/GravityMagnitude=Gravity magnitude", fGravityMagnitude);
        fBaked = Check("PhysicsTab/UseBakedPhysics=Use baked physics (advanced)", 0);
        box->AddChild(fBaked, 0, 0);
        return page;
    }
    // Most boxes on this page share the message kPhysics, so it alone does not tell which of them
    // was clicked. "Start asleep" sends 0.
    fPhysBox[kPhysEnable] = Check("PhysicsTab/EnablePhysics=Enable physics", kPhysics);
    fPhysBox[kPhysStatic] = Check("PhysicsTab/NonMovingObject=Non-moving object", kPhysics);
    fPhysBox[kPhysAsleep] = Check("PhysicsTab/StartAsleep=Start asleep", 0);
    // The list fixes the order on the page, whatever the values of the index constants are.
    for (int i : {kPhysEnable, kPhysStatic, kPhysAsleep})
        box->AddChild(fPhysBox[i], 0, 0);
    fPhysField[kPhysLifetime] = WideField(FIELD_UINT);
    LabelledRow(box, "PhysicsTab/Lifetime=Lifetime (frames)", fPhysField[kPhysLifetime]);
    box->AddChild(new RV_Divider(false, kFlags), 0, 0);

    box->PushH(0, 8, RV_Point(0, 0), kFlags);
    box->AddChild(Label("PhysicsTab/InitialDirection=Initial direction"), 0, 0);
    fPhysInitialDir = new RV_AngleWidget(0, false, kFlags);
    box->AddChild(fPhysInitialDir, 0, 0);
    box->AddPadding(32);
    box->Pop();
    // Names a field by its index in fPhysField and not by address, so the tables of this type hold
    // nothing of a particular dialog and can be static.
    struct FieldRow {
        int index;
        const char* key;
        unsigned kind;
    };
    static const FieldRow kBody[] = {
        {kPhysSpeed, "PhysicsTab/InitialSpeed=Initial speed", FIELD_UFLOAT},
        {kPhysDensity, "PhysicsTab/Density=Density", FIELD_UFLOAT},
        {kPhysFriction, "PhysicsTab/Friction=Friction", FIELD_UFLOAT},
        {kPhysSpring, "PhysicsTab/Springiness=Springiness", FIELD_UFLOAT},
    };
    for (const FieldRow& row : kBody) {
        // The field is stored before LabelledRow reads it back from the same slot.
        fPhysField[row.index] = WideField(row.kind);
        LabelledRow(box, row.key, fPhysField[row.index]);
    }
    box->AddChild(new RV_Divider(false, kFlags), 0, 0);

    fPhysBox[kPhysPivot] = Check("PhysicsTab/PivotOnOrigin=Pivot on origin", kPhysics);
    box->AddChild(fPhysBox[kPhysPivot], 0, 0);
    fPhysBox[kPhysMotor] = Check("PhysicsTab/EnableMotor=Enable motor", kPhysics);
    box->AddChild(fPhysBox[kPhysMotor], 0, 16);
    // The motor speed may be negative, while the torque is unsigned, like the initial speed above.
    static const FieldRow kMotor[] = {
        {kPhysMotorSpeed, "PhysicsTab/MotorSpeed=Motor speed", FIELD_FLOAT},
        {kPhysTorque, "PhysicsTab/MotorTorque=Motor torque", FIELD_UFLOAT},
    };
    box->Indent(32);
    for (const FieldRow& row : kMotor) {
        fPhysField[row.index] = WideField(row.kind);
        LabelledRow(box, row.key, fPhysField[row.index]);
    }
    // Ends the indent that sets the motor's fields below their box; the amount must equal the one
    // given to Indent.
    box->Unindent(32);
    box->AddChild(new RV_Divider(false, kFlags), 0, 0);

    fPhysBox[kPhysForce] = Check("PhysicsTab/ForceField=Force field", kPhysics);
    box->AddChild(fPhysBox[kPhysForce], 0, 0);
    box->PushH(0, 8, RV_Point(0, 0), kFlags);
    box->AddChild(Label("PhysicsTab/ForceDirection=Force direction"), 0, 0);
    fPhysForceDir = new RV_AngleWidget(0, false, kFlags);
    box->AddChild(fPhysForceDir, 0, 0);
    box->AddPadding(32);
    box->Pop();
    fPhysField[kPhysForceMagnitude] = WideField(FIELD_UFLOAT);
    LabelledRow(box, "PhysicsTab/ForceMagnitude=Force magnitude", fPhysField[kPhysForceMagnitude]);
    return page;
}

// Lists None, the document's audio layers and the data file entry in one popup. The audio layers
// are gathered once, while the page is built, so a sound added later does not appear in this menu.
RV_View* LayerDlog::SwitchTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    RV_LayoutView* box = BoxIn(page, "SwitchTab/SwitchSettings=Switch Settings");
    box->AddChild(Label("SwitchTab/SelectLipSyncSource=Select audio sync source:"), 0, 0);
    RV_Menu* menu = new RV_Menu("Lip-Sync");
    menu->AddItem(QuroAppString("/Menus/LayerBlendMode/None=None"), 0, kSwitchNone, 0);
    menu->AddItem(nullptr, 0, 0, 0);
    // Stays empty when there is no document, and the menu then offers just None and the data file.
    RV_ArrayList sounds;
    if (fDoc)
        fDoc->GatherAudioLayers(sounds);
    if (sounds.Count() > 0) {
        for (int i = 0; i < sounds.Count(); ++i) {
            // Codes stop at 6300: the rest are listed without one.
            const int code = i <= kListLast - kListBase ? kListBase + i : 0;
            // The first sound gets kListBase, the next kListBase + 1, up to kListLast. Turning a
            // code back into a layer means subtracting kListBase and looking in a list gathered in
            // the same order.
            menu->AddItem(static_cast<QuroLayer*>(sounds[i])->Name(), 0, code, 0);
        }
        // Added only after at least one sound; otherwise this blank entry would directly follow
        // the one after None.
        menu->AddItem(nullptr, 0, 0, 0);
    }
    menu->AddItem(QuroAppString("/Menus/LayerBlendMode/SwitchDataFile=Switch Data File..."), 0,
                  kSwitchDataFile, 0);
    // None starts out checked whatever source the layer uses, since this builder does not read the
    // layer's setting.
    menu->SetChecked(kSwitchNone, true);
    fSyncPopup = new RV_PopupMenu(160, true, kFlags);
    fSyncPopup->SetMenu(menu);
    box->AddChild(fSyncPopup, 0, 0);
    fInterpolate = Check("SwitchTab/InterpolateSubLayers=Interpolate sub-layers", 0);
    box->AddChild(fInterpolate, 0, 0);
    return page;
}

// Serves vector layers and 3D layers: the conversion popup is for the former, the polygon
// orientation and the bone warp for the latter. Members of controls left out are not assigned
// here.
RV_View* LayerDlog::Model3DTab()
{
    const bool is3D = fLayer->LayerType() == QuroLayer::LT_3D;
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    if (fLayer->LayerType() == QuroLayer::LT_VECTOR) {
        static const MenuItem kModes[] = {
            {"/Menus/Vector3DMode/None=None", 6161},
            {"/Menus/Vector3DMode/Extrude=Extrude", 6162},
            {"/Menus/Vector3DMode/Lathe=Lathe", 6163},
            {"/Menus/Vector3DMode/Inflate=Inflate", 6164},
        };
        // The codes run from 6161 for None to 6164 for Inflate in the order shown; the count must
        // match the table.
        fConversion = Popup("Vector3DMode", 96, kModes, 4);
        LabelledRow(page, "3DTab/3DConversion=3D Conversion", fConversion);
    }
    page->PushH(0, 8, RV_Point(0, 0), kFlags);
    page->PushV(0, 8, RV_Point(0, 0), kFlags);
    RV_LayoutView* edges = BoxIn(page, "3DTab/Edges=Edges");
    fEdgeBox[0] = Check("3DTab/Silhouettes=Silhouettes", kEdges);
    fEdgeBox[1] = Check("3DTab/Materials=Materials", kEdges);
    fEdgeBox[2] = Check("3DTab/Creases=Creases", kEdges);
    edges->AddChild(fEdgeBox[0], 0, 0);
    edges->AddChild(fEdgeBox[1], 0, 0);
    // The crease threshold shares the row of the creases box.
    edges->PushH(0, 8, RV_Point(0, 0), kFlags);
    edges->AddChild(fEdgeBox[2], 0, 0);
    edges->AddChild(Label("3DTab/Threshold=Threshold"), 0, 0);
    fThreshold = Field(FIELD_UFLOAT);
    edges->AddChild(fThreshold, 0, 0);
    edges->Pop();
    fEdgeExtension = Field(FIELD_UINT);
    LabelledRow(edges, "3DTab/EdgeExtension=Edge extension", fEdgeExtension);

    RV_LayoutView* shading = BoxIn(page, "3DTab/Shading=Shading");
    static const MenuItem kShading[] = {
        {"/Menus/3DShadingMode/None=None", 6165},
        {"/Menus/3DShadingMode/Smooth=Smooth", 6166},
        {"/Menus/3DShadingMode/Toon=Toon", 6167},
        {"/Menus/3DShadingMode/Hatched=Hatched", 6168},
    };
    fShadingPopup = Popup("Shading", 96, kShading, 4);
    LabelledRow(shading, "3DTab/Shading=Shading", fShadingPopup);
    // Built without Swatch: the alpha is fixed at 255 and cannot be edited, and the size is not
    // set to 64 by 32.
    fShadingColor3D = new RV_ColorSwatch(rgb_color{0, 0, 0, 255}, 0, false, kFlags);
    LabelledRow(shading, "3DTab/ShadingColor=Shading color", fShadingColor3D);
    fShadingDensity = Field(FIELD_UINT);
    LabelledRow(shading, "3DTab/ShadingDensity=Shading density", fShadingDensity);
    // For a 3D layer the left column ends here and a right one opens, so the "Other" group lands
    // under the orientation. For other layers it stays in the left column, under the shading. One
    // column is open either way, which is why the two pops at the end fit both cases.
    if (is3D) {
        page->Pop();
        page->PushV(0, 8, RV_Point(0, 0), kFlags);
        RV_LayoutView* orientation = BoxIn(page, "3DTab/PolygonOrientation=Polygon Orientation");
        // Index 0 is clockwise, index 1 counter-clockwise.
        fClockwise[0] = Radio("3DTab/Clockwise=Clockwise", 0);
        fClockwise[1] = Radio("3DTab/CounterClockwise=Counter-clockwise", 0);
        fBackfaces = Check("3DTab/RemoveBackfaces=Remove backfaces", 0);
        orientation->AddChild(fClockwise[0], 0, 0);
        orientation->AddChild(fClockwise[1], 0, 0);
        orientation->AddChild(fBackfaces, 0, 0);
    }
    RV_LayoutView* other = BoxIn(page, "3DTab/Other=Other");
    if (is3D) {
        fWarp3D = Check("3DTab/WarpUsingBones=Warp using bones", 0);
        other->AddChild(fWarp3D, 0, 0);
    }
    fResetZ = Check("3DTab/ResetZBuffer=Reset Z buffer", 0);
    other->AddChild(fResetZ, 0, 0);
    page->Pop();
    page->Pop();
    return page;
}

// Also allows for image layers, which get the level, the spatial box and the text but no source
// button; fSourceAudio is then not assigned here.
RV_View* LayerDlog::AudioTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    RV_LayoutView* box = BoxIn(page, "AudioTab/AudioSettings=Audio Settings");
    if (fLayer->LayerType() != QuroLayer::LT_IMAGE) {
        fSourceAudio = new RV_Button(LayerdlogTabsText("AudioTab/SourceAudio=Source Audio..."), kSourceAudio,
                                     0, false, kFlags);
        box->AddChild(fSourceAudio, 0, 0);
    }
    fAudioLevel = WideField(FIELD_FLOAT);
    LabelledRow(box, "AudioTab/AudioLevel=Audio level", fAudioLevel);
    fSpatial = Check("AudioTab/SpatialPositioning=Spatial positioning", 0);
    box->AddChild(fSpatial, 0, 0);
    page->AddChild(Label("AudioTab/LipSyncText1=For more accurate lip-syncing, enter the spoken text below:"),
                   0, 0);
    fAudioText = new RV_TextControl(256, "", 0, FIELD_MULTILINE, kFlags);
    // Shape and preferred size are set to the same square, as in Swatch; change both together.
    fAudioText->SetShape(256, 256);
    fAudioText->SetPreferredSize(256, 256);
    page->AddChild(fAudioText, 0, 0);
    return page;
}

RV_View* LayerDlog::PatchTab()
{
    RV_LayoutView* page = new RV_LayoutView(1, 8, RV_Point(8, 8), kFlags);
    RV_LayoutView* box = BoxIn(page, "PatchTab/PatchSettings=Patch Settings");
    // The popup is placed without a menu, unlike the blending and sync popups, so it holds no
    // targets when this builder returns.
    fTargetPopup = new RV_PopupMenu(256, true, kFlags);
    LabelledRow(box, "PatchTab/Target=Target:", fTargetPopup);
    return page;
}

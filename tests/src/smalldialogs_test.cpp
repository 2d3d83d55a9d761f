// The small dialogs on the headless backend: Brush Settings with its picker and preview stroke,
// Insert Object, Copy Current Frame, Rescale Keyframes, Timeline Settings and Random Line Width,
// each driven through its controls and checked against the documents they change.
#include "lib_quro/animval.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_brush.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_base/rv_filestream.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_textlist.h"
#include "src/brushdlog.h"
#include "src/brushpicker.h"
#include "src/brushpreview.h"
#include "src/copyframedlog.h"
#include "src/hidechannelsdlog.h"
#include "src/insertlayerdlog.h"
#include "src/quro_messagecodes.h"
#include "src/randomthickness.h"
#include "src/scalekeysdlog.h"
#include "src/timelinewnd.h"
#include "tests/common/tree_paths.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/layer_channel_row.h"
#include "tests/src/modal_dialog_of.h"
#include "tests/src/vector_shapes.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Pixel (x, y) of a 32-bit image (bytes A, R, G, B) as its red, green and blue summed.
int Brightness(const RV_image* image, int x, int y)
{
    // The row offset is computed in ptrdiff_t from rowBytes, the stride in memory, which need not
    // equal width times 4. Byte 0, the alpha, is left out of the sum, so results run from 0 for
    // black to 765 for white.
    const uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes + x * 4;
    return p[1] + p[2] + p[3];
}

// ===============================================================================================
// Brush settings
// ===============================================================================================

class BrushDlogTest : public AppWindowTest {
protected:
    // The brush list is shared by the whole process. It is copied aside and emptied here, so a
    // test sees only the brushes it installs itself.
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fSavedList = QuroGlobals::BrushList;
        QuroGlobals::BrushList.Clear();
    }
    // The saved list must be back before the fixture is destroyed: fBrushes owns the test brushes
    // and dies with the fixture, and the shared list would otherwise keep pointers to freed
    // brushes.
    void TearDown() override
    {
        QuroGlobals::BrushList = fSavedList;
        AppWindowTest::TearDown();
    }
    // Installs `count` brushes named "B<i>.png" (no suggestions in the name); even ones grey-scale.
    void InstallBrushes(int count)
    {
        // The list receives raw pointers while fBrushes keeps ownership. Moving a unique_ptr does
        // not move the brush, so the address already added stays valid. Calls append, so a test
        // that wants a fresh set clears both containers first.
        for (int i = 0; i < count; ++i) {
            auto brush = std::make_unique<M_Brush>();
            brush->fName = ("B" + std::to_string(i) + ".png").c_str();
            brush->fIsColor = i % 2 == 1;
            brush->fImage.Initialize(8, 8, 32);
            brush->fStamp.Initialize(8, 8, 32);
            QuroGlobals::BrushList.Add(brush.get());
            fBrushes.push_back(std::move(brush));
        }
    }
    // Turns a cell number into a point 5 pixels inside that 32-pixel cell, ten cells to a row:
    // cell 12 is column 2, row 1, so the click lands at (69, 37). Cell 0 is "None", which puts
    // brush i in cell i + 1.
    static void Click(BrushDlog* dialog, int cell)
    {
        RV_Message message;
        dialog->Picker()->OnMouseDown(RV_Point((cell % 10) * 32 + 5, (cell / 10) * 32 + 5), 1, 0, &message);
    }

    RV_ArrayList fSavedList;
    // Owns the brushes whose raw pointers InstallBrushes puts in the shared list. Clear the list
    // before clearing this vector.
    std::vector<std::unique_ptr<M_Brush>> fBrushes;
    M_Style fStyle{0};
};

// The "None" cell counts towards the rows: 9 brushes make 10 cells and fit one row, while 10
// brushes make 11 cells and need a second.
TEST_F(BrushDlogTest, PickerRowsHoldTenCellsWithNoneFirst)
{
    struct Row {
        int brushes, rows;
    };
    for (const Row& row : {Row{0, 1}, Row{9, 1}, Row{10, 2}, Row{19, 2}, Row{20, 3}})
        EXPECT_EQ(BrushPicker::Rows(row.brushes), row.rows) << row.brushes;
    // The two counts on either side of the row break are repeated on a real dialog. The list is
    // emptied before fBrushes, so it never holds a pointer to a deleted brush.
    for (const Row& row : {Row{9, 1}, Row{10, 2}}) {
        QuroGlobals::BrushList.Clear();
        fBrushes.clear();
        InstallBrushes(row.brushes);
        BrushDlog dialog(&fStyle, nullptr);
        EXPECT_EQ(dialog.Picker()->Shape().x, 320);
        EXPECT_EQ(dialog.Picker()->Shape().y, 32 * row.rows) << row.brushes;
    }
    // The points sit on the cell edges: (319, 31) is the last pixel of the first row, and (0, 32)
    // starts the second. An x of 320 is past the tenth column and must give -1, not wrap round to
    // cell 10.
    EXPECT_EQ(BrushPicker::CellAt(RV_Point(0, 0)), 0);
    EXPECT_EQ(BrushPicker::CellAt(RV_Point(319, 31)), 9);
    EXPECT_EQ(BrushPicker::CellAt(RV_Point(0, 32)), 10);
    EXPECT_EQ(BrushPicker::CellAt(RV_Point(320, 0)), -1);
}

// Picking a brush replaces the style's jitter and spacing with the brush's suggestions, but the
// randomness box must keep what the style said. Both states of the box are tried, so neither can
// pass by being the default.
TEST_F(BrushDlogTest, ClickingABrushTakesItsSuggestionsAndKeepsTheRandomnessBox)
{
    InstallBrushes(3);
    for (bool minimize : {true, false}) {
        SCOPED_TRACE(minimize);
        // The style belongs to the fixture and lives through both rounds, so its fields are set
        // again before each dialog is built.
        fStyle.fBrushName = "";
        fStyle.fBrushJitter = 0.5f;
        fStyle.fBrushSpacing = 0.5f;
        // The box is the inverse of the style's flag: fBrushRandomize false shows as a ticked
        // "minimize" box.
        fStyle.fBrushRandomize = !minimize;
        BrushDlog dialog(&fStyle, nullptr);
        // UpdateData(false) carries the style into the controls, and UpdateData(true) carries the
        // controls back into the style. Without the first call the fields would not show the
        // style's values.
        dialog.UpdateData(false);
        EXPECT_EQ(dialog.SelectedBrush(), nullptr);
        EXPECT_FALSE(dialog.JitterField()->IsEnabled());
        // Spacing is stored as a fraction and shown in percent, so 0.5 reads "50".
        EXPECT_STREQ(dialog.SpacingField()->Value(), "50");
        // Cell 1 is brush 0. Its name holds no suggestions, so the fields take 360 degrees and 25
        // percent in place of the style's 0.5 and 0.5.
        Click(&dialog, 1);
        EXPECT_EQ(dialog.SelectedBrush(), fBrushes[0].get());
        EXPECT_STREQ(dialog.JitterField()->Value(), "360");
        EXPECT_STREQ(dialog.SpacingField()->Value(), "25");
        EXPECT_TRUE(dialog.JitterField()->IsEnabled());
        EXPECT_TRUE(dialog.MinimizeRandomBox()->IsEnabled());
        EXPECT_EQ(dialog.MinimizeRandomBox()->Value(), minimize);
        // Beyond the last brush nothing changes; "None" disables the brush controls.
        Click(&dialog, 4);
        // Three brushes occupy cells 1 to 3. Cell 4 lies inside the picker's row but has no brush
        // behind it, so the earlier choice must survive the click.
        EXPECT_EQ(dialog.SelectedBrush(), fBrushes[0].get());
        Click(&dialog, 0);
        EXPECT_EQ(dialog.SelectedBrush(), nullptr);
        EXPECT_FALSE(dialog.AlignBox()->IsEnabled());
        EXPECT_FALSE(dialog.TintBox()->IsEnabled());
    }
}

// For a grey-scale brush the tint box is disabled and the stored tint is on regardless. For a
// colour brush the box is enabled and its value is what gets stored.
TEST_F(BrushDlogTest, GreyScaleBrushesStoreTintOnAndColourBrushesTheBox)
{
    InstallBrushes(2);  // B0 grey-scale, B1 colour
    struct Row {
        int cell;
        bool tintBefore, tintStored, tintEnabled, colour;
        const char* name;
    };
    for (const Row& row :
         {Row{1, false, true, false, false, "B0.png"}, Row{2, true, false, true, true, "B1.png"}}) {
        SCOPED_TRACE(row.name);
        // The style starts with the opposite of the tint expected afterwards, so a dialog that
        // left the field untouched would fail in both rows.
        fStyle.fBrushTint = row.tintBefore;
        BrushDlog dialog(&fStyle, nullptr);
        dialog.UpdateData(false);
        Click(&dialog, row.cell);
        EXPECT_EQ(dialog.TintBox()->IsEnabled(), row.tintEnabled);
        ASSERT_TRUE(dialog.ValidateData());
        dialog.UpdateData(true);
        EXPECT_STREQ(fStyle.fBrushName, row.name);
        EXPECT_EQ(fStyle.fBrushTint, row.tintStored);
        EXPECT_EQ(fStyle.fBrushIsColor, row.colour);
        // The suggested 360 degrees are stored in radians, 2 pi or about 6.2831855, and the
        // suggested 25 percent as 0.25.
        EXPECT_NEAR(fStyle.fBrushJitter, 6.2831855f, 1e-4f);
        EXPECT_NEAR(fStyle.fBrushSpacing, 0.25f, 1e-6f);
    }
    // A name not in the list opens on "None" and stores an empty name.
    fStyle.fBrushName = "Gone.png";
    // No cell is clicked here, so the selection comes solely from looking up the style's brush
    // name in the list.
    BrushDlog dialog(&fStyle, nullptr);
    dialog.UpdateData(false);
    EXPECT_EQ(dialog.SelectedBrush(), nullptr);
    dialog.UpdateData(true);
    EXPECT_STREQ(fStyle.fBrushName, "");
    // The last row of the loop left this flag true by storing the colour brush B1, so the false
    // seen here was written by this dialog.
    EXPECT_FALSE(fStyle.fBrushIsColor);
}

// ValidateData corrects the fields and returns false whenever it had to change one. A second call
// finds them in range and returns true, so the user sees the corrected values before OK goes
// through.
TEST_F(BrushDlogTest, OutOfRangeFieldsAreClampedAndOkIsRefusedOnce)
{
    struct Row {
        const char* jitter;
        const char* spacing;
        const char* jitterAfter;
        const char* spacingAfter;
    };
    // One field is out of range per row and the other must come through unchanged: jitter stops at
    // 360 degrees and spacing at 1000 percent.
    for (const Row& row : {Row{"400", "25", "360", "25"}, Row{"10", "1200", "10", "1000"}}) {
        BrushDlog dialog(&fStyle, nullptr);
        dialog.UpdateData(false);
        dialog.JitterField()->SetValue(row.jitter);
        dialog.SpacingField()->SetValue(row.spacing);
        EXPECT_FALSE(dialog.ValidateData()) << row.jitter << " " << row.spacing;
        // The texts are compared as numbers, so the check does not depend on how the field formats
        // its decimals.
        EXPECT_EQ(std::stof(dialog.JitterField()->Value()), std::stof(row.jitterAfter));
        EXPECT_EQ(std::stof(dialog.SpacingField()->Value()), std::stof(row.spacingAfter));
        EXPECT_TRUE(dialog.ValidateData());
    }
}

TEST_F(BrushDlogTest, WithNoneThePreviewIsABlackSStrokeOnWhiteThinAtBothEnds)
{
    TestQuroWnd* wnd = OpenWindow();
    // Set inside the callback and checked after DoModal. Without it the test would pass with none
    // of its image checks run if the callback were never called.
    bool seen = false;
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<BrushDlog>(modal);
        // A failed ASSERT here returns from the lambda only, not from the test. Since seen is set
        // after it, the expectation at the end of the test then fails as well.
        ASSERT_NE(dialog, nullptr);
        seen = true;
        BrushPreview* preview = dialog->Preview();
        EXPECT_EQ(preview->Shape().x, 160);
        EXPECT_EQ(preview->Shape().y, 120);
        preview->InitBackground();
        const RV_image* image = preview->ViewImage();
        ASSERT_NE(image, nullptr);
        // Dark pixels per band of columns: the stroke is widest in the middle.
        auto darkIn = [&](int x0, int x1) {
            // Counts pixels darker than half of full brightness (384 of 765) in columns x0 to x1,
            // both included. Rows 0, 1, 118 and 119 of the 120-pixel-high preview are left out.
            int dark = 0;
            for (int y = 2; y < 118; ++y) {
                for (int x = x0; x <= x1; ++x)
                    dark += Brightness(image, x, y) < 3 * 128;
            }
            return dark;
        };
        EXPECT_EQ(Brightness(image, 80, 60), 0) << "black in the centre";
        EXPECT_EQ(Brightness(image, 20, 100), 3 * 255) << "white away from the stroke";
        EXPECT_EQ(Brightness(image, 140, 20), 3 * 255);
        // Each band is 11 columns wide, so the counts can be compared directly. More than 110 dark
        // pixels in the middle means over 10 per column on average, and each end must have less
        // than half the middle's count.
        const int middle = darkIn(75, 85);
        EXPECT_GT(middle, 11 * 10);
        EXPECT_LT(darkIn(12, 22), middle / 2);
        EXPECT_LT(darkIn(138, 148), middle / 2);
        // Escape closes the dialog, which makes the DoModal call below return MSG_CANCEL.
        fBackend.KeyDown(modal, kEscape);
    });
    fStyle.fBrushName = "";
    EXPECT_EQ((new BrushDlog(&fStyle, wnd))->DoModal(), MSG_CANCEL);
    EXPECT_TRUE(seen);
}

// Width and height from a PNG file's header, read apart from the image loader.
bool PngSize(const std::string& path, int* width, int* height)
{
    // A PNG starts with an 8-byte signature, then the IHDR chunk: 4 bytes of length, the name at
    // offset 12, the width at 16 and the height at 20. A missing file, one under 24 bytes or one
    // without IHDR there gives false and leaves the outputs untouched.
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    // PNG numbers have their highest byte first: 00 00 00 40 is 64. The bytes are widened to
    // uint32_t before the shift, because a byte of 128 or more shifted left by 24 would not fit a
    // signed int.
    const auto bigEndian = [&header](int at) {
        return static_cast<int>((uint32_t{header[at]} << 24) | (uint32_t{header[at + 1]} << 16) |
                                (uint32_t{header[at + 2]} << 8) | header[at + 3]);
    };
    *width = bigEndian(16);
    *height = bigEndian(20);
    return true;
}

TEST_F(BrushDlogTest, ShippedBrushesLoadWithTheirModeSizeAndSuggestions)
{
    // Suggestions come from the three numbers in a file name: Leaf_1_30_60 means align on, a
    // jitter of 30 degrees and a spacing of 60 percent. Brush002 has no such numbers and gets
    // align off, 360 degrees and 25 percent.
    struct Row {
        const char* file;
        bool colour;
        int size;  // pixels, width and height
        bool align;
        float jitterDegrees, spacing;
    };
    // The crayon and chalk stamp (grey-scale, no suggestions in its name) and the dialog's three:
    // one colour, two grey-scale.
    const Row rows[] = {
        {"Brush002.png", false, 64, false, 360.0f, 0.25f},
        {"Bristles_1_0_8.png", false, 48, true, 0.0f, 0.08f},
        {"Leaf_1_30_60.png", true, 48, true, 30.0f, 0.60f},
        {"Speckle_0_360_40.png", false, 48, false, 360.0f, 0.40f},
    };
    const std::string folder = std::string(treepaths::SourceDir()) + "/share/velmora/brushes/";
    // <root>/bin/velmora loads <root>/share/velmora/brushes: the shipped folder itself.
    fBackend.SetExecutablePath((std::string(treepaths::SourceDir()) + "/bin/velmora").c_str());
    // Loads in the constructor and releases in the destructor, so the brushes are released even
    // when a failed ASSERT leaves the test early, and before TearDown puts the saved list back.
    // The executable path must be set before this object is made, as the folder is found from it.
    struct Loaded {
        explicit Loaded(Quro* app) : fApp(app) { fApp->LoadBrushes(); }
        ~Loaded() { fApp->ReleaseBrushes(); }
        Quro* fApp;
    } loaded(fApp.get());
    // The count is exact, so a brush file added to the shipped folder needs a row in the table
    // above.
    ASSERT_EQ(QuroGlobals::BrushList.Count(), static_cast<int>(sizeof rows / sizeof rows[0]));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        M_Brush* brush = M_Brush::FindBrush(row.file);
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->fIsColor, row.colour);
        EXPECT_EQ(brush->fDefaultAlign, row.align);
        // The brush holds its jitter in radians, and the table holds it in degrees.
        EXPECT_NEAR(brush->fDefaultJitter * 180.0f / 3.14159265f, row.jitterDegrees, 1e-3f);
        EXPECT_NEAR(brush->fDefaultSpacing, row.spacing, 1e-6f);
        int width = 0, height = 0;
        // The size is read from the file itself as well as from the loaded images, so a loader
        // that rescaled a brush would be noticed.
        ASSERT_TRUE(PngSize(folder + row.file, &width, &height));
        EXPECT_EQ(width, row.size);
        EXPECT_EQ(height, row.size);
        for (const RV_BaseImage* image : {&brush->fImage, &brush->fStamp, &brush->fStampCopy}) {
            EXPECT_EQ(image->Width(), row.size);
            EXPECT_EQ(image->Height(), row.size);
            EXPECT_EQ(image->PixelBits(), 32);
        }
        // The stamp is white with its coverage in alpha (bytes A, R, G, B): clear at the corner,
        // covered somewhere.
        bool white = true, covered = false;
        // One pixel that is not white clears the white flag for good, while a single pixel with
        // alpha of at least 128 is enough to set covered. The pointer is fetched anew for each
        // row, so padding at the end of a row does no harm.
        for (int y = 0; y < brush->fStamp.Height(); ++y) {
            const uint8_t* pixel = brush->fStamp.RowPtr(y);
            for (int x = 0; x < brush->fStamp.Width(); ++x, pixel += 4) {
                white = white && pixel[1] == 255 && pixel[2] == 255 && pixel[3] == 255;
                covered = covered || pixel[0] >= 128;
            }
        }
        EXPECT_TRUE(white);
        EXPECT_TRUE(covered);
        EXPECT_EQ(brush->fStamp.RowPtr(0)[0], 0);
    }
}

// ===============================================================================================
// Insert object
// ===============================================================================================

// A vector layer named `name` with one square whose shape refers to the shared style `styleName`
// (none when empty).
MeshLayer* NamedLayer(const char* name, const char* styleName = "")
{
    // Returns a layer made with new, which the tests pass straight to a document's AddLayer.
    auto* layer = new MeshLayer();
    layer->SetName(name);
    AddPolygon(layer, Square(0.0f, 0.0f, 0.3f), rgb_color{200, 20, 20, 255});
    // Only the name is set here. The pointer to the style, fInheritedStyle, is filled in when the
    // document relinks its styles, which needs both the style and the layer to be in the document.
    layer->Mesh()->GetShape(0)->fInheritedStyleName = styleName;
    return layer;
}

// The result is handed to a document's AddStyle. The line width serves as a marker by which a test
// can recognise a copy of a particular style.
M_Style* NamedStyle(const char* name, float lineWidth = 0.01f)
{
    auto* style = new M_Style(0);
    style->fName = name;
    style->fLineWidth = lineWidth;
    return style;
}

// Names in index order, which is bottom to top and so the reverse of the order in the insert
// dialog's list.
std::vector<std::string> LayerNames(const QuroDoc& doc)
{
    std::vector<std::string> names;
    for (int i = 0; i < doc.CountLayers(); ++i)
        names.push_back(doc.Layer(i)->Name());
    return names;
}

std::vector<std::string> StyleNames(const QuroDoc& doc)
{
    std::vector<std::string> names;
    for (int i = 0; i < doc.CountStyles(); ++i)
        names.push_back(static_cast<const char*>(doc.Style(i)->fName));
    return names;
}

// The target starts with one selected layer, "T", as the place to insert above. The source starts
// empty, and each test fills it as it needs.
class InsertLayerDlogTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        fTarget.AddLayer(NamedLayer("T"), true);
        fTarget.SetSelLayer(fTarget.Layer(0));
    }
    // Runs the dialog without a window on row `row`.
    void Insert(int row)
    {
        // UpdateData(false) fills the list, then the row is chosen, and UpdateData(true) carries
        // out the insertion on the two documents. Choosing the row before the list is filled would
        // have nothing to select.
        InsertLayerDlog dialog(&fTarget, &fSource, nullptr);
        dialog.UpdateData(false);
        dialog.List()->SetSelItem(row, false);
        dialog.UpdateData(true);
    }

    QuroDoc fTarget;
    QuroDoc fSource;
};

// The list shows the source reversed, so row 1 of three is layer index 1, "L2". "T" is still the
// selected layer after "U" is added, which is why "L2" lands between them.
TEST_F(InsertLayerDlogTest, ListsTheSourceTopFirstAndMovesTheChosenRowAboveTheSelection)
{
    for (const char* name : {"L1", "L2", "L3"})
        fSource.AddLayer(NamedLayer(name), true);
    fTarget.AddLayer(NamedLayer("U"), true);
    InsertLayerDlog dialog(&fTarget, &fSource, nullptr);
    dialog.UpdateData(false);
    ASSERT_EQ(dialog.List()->CountItems(), 3);
    EXPECT_STREQ(dialog.List()->GetItem(0), "L3");
    EXPECT_STREQ(dialog.List()->GetItem(1), "L2");
    EXPECT_STREQ(dialog.List()->GetItem(2), "L1");
    EXPECT_EQ(dialog.List()->SelItem(), 0);
    dialog.List()->SetSelItem(1, false);
    dialog.UpdateData(true);
    EXPECT_EQ(LayerNames(fTarget), (std::vector<std::string>{"T", "L2", "U"}));
    // The layer is moved, not copied: the source document loses it.
    EXPECT_EQ(LayerNames(fSource), (std::vector<std::string>{"L1", "L3"}));
    EXPECT_STREQ(fTarget.SelLayer()->Name(), "L2");
}

// A style that the moved layer uses is copied into the target as "<layer> - <style>". If that name
// is taken, the first free number from 2 upwards is added: with "Hero - Red" and "Hero - Red 2"
// present, the copy becomes "Hero - Red 3".
TEST_F(InsertLayerDlogTest, UsedStylesArriveNamedAfterTheLayerAndNumberedOnAClash)
{
    struct Row {
        std::vector<std::string> existing;
        std::string arrives;
    };
    const Row rows[] = {
        {{}, "Hero - Red"},
        {{"Hero - Red"}, "Hero - Red 2"},
        {{"Hero - Red", "Hero - Red 2"}, "Hero - Red 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arrives);
        QuroDoc target;
        QuroDoc source;
        for (const std::string& name : row.existing)
            target.AddStyle(NamedStyle(name.c_str()));
        // Red has a line width of its own, 0.02 against Blue's 0.01, so the copied style can be
        // told apart by more than its name.
        source.AddStyle(NamedStyle("Red", 0.02f));
        source.AddStyle(NamedStyle("Blue"));
        source.AddLayer(NamedLayer("Hero", "Red"), true);
        source.AddLayer(NamedLayer("Other", "Blue"), true);
        // Called once the styles and layers are all in the source. It turns the style names on the
        // shapes into pointers.
        source.RelinkStyles(nullptr);
        InsertLayerDlog dialog(&target, &source, nullptr);
        dialog.UpdateData(false);
        dialog.List()->SetSelItem(1, false);  // Hero, the first layer
        dialog.UpdateData(true);

        std::vector<std::string> expected = row.existing;
        expected.push_back(row.arrives);
        EXPECT_EQ(StyleNames(target), expected) << "Blue is not used by Hero and stays behind";
        M_Style* copy = target.Style(row.arrives.c_str());
        ASSERT_NE(copy, nullptr);
        EXPECT_FLOAT_EQ(copy->fLineWidth, 0.02f);
        auto* hero = dynamic_cast<MeshLayer*>(target.LayerByName("Hero"));
        ASSERT_NE(hero, nullptr);
        M_Shape* shape = hero->Mesh()->GetShape(0);
        // The shape's style name and its style pointer must both move to the renamed copy. A shape
        // left with "Red" would refer to a style that the target does not have.
        EXPECT_STREQ(shape->fInheritedStyleName, row.arrives.c_str());
        EXPECT_EQ(static_cast<M_Style*>(shape->fInheritedStyle), copy);
        EXPECT_EQ(source.CountStyles(), 2) << "the source keeps its styles";
    }
}

// Beyond frame 1 the layer gets an offset of 1 minus the current frame, so that its own frame 1
// falls on the current one. At frame 24 the offset is -23: document frame 24 is layer frame 1,
// visible, and frame 23 is layer frame 0, hidden. At frames 0 and 1 nothing is shifted or keyed.
TEST_F(InsertLayerDlogTest, LaterFramesOffsetTheLayerAndHideItBefore)
{
    struct Row {
        int frame, offset;
        bool keyed;
    };
    for (const Row& row : {Row{24, -23, true}, Row{2, -1, true}, Row{1, 0, false}, Row{0, 0, false}}) {
        SCOPED_TRACE(row.frame);
        QuroDoc target;
        QuroDoc source;
        source.AddLayer(NamedLayer("A"), true);
        target.SetCurFrame(row.frame);
        // Counted before the insertion, because the layer leaves the source document when it is
        // inserted.
        const int keysBefore = source.Layer(0)->fVisibility.CountKeys();
        InsertLayerDlog dialog(&target, &source, nullptr);
        dialog.UpdateData(false);
        // No row is chosen by hand: a filled list opens with row 0 selected.
        dialog.UpdateData(true);
        ASSERT_EQ(target.CountLayers(), 1);
        QuroLayer* layer = target.Layer(0);
        EXPECT_EQ(layer->TimingOffset(), row.offset);
        if (row.keyed) {
            EXPECT_TRUE(layer->fVisibility.HasKey(0));
            EXPECT_TRUE(layer->fVisibility.HasKey(1));
            EXPECT_FALSE(layer->fVisibility.GetValue(0));
            EXPECT_TRUE(layer->fVisibility.GetValue(1));
        } else {
            EXPECT_EQ(layer->fVisibility.CountKeys(), keysBefore);
        }
    }
}

TEST_F(InsertLayerDlogTest, UndoIsEmptyAfterwardsAndAnEmptySourceChangesNothing)
{
    // An undo step is made first, so that the test can tell when the history is kept and when it
    // is cleared.
    fTarget.PrepUndo(fTarget.Layer(0));
    ASSERT_TRUE(fTarget.IsUndoable());
    {
        InsertLayerDlog dialog(&fTarget, &fSource, nullptr);
        dialog.UpdateData(false);
        EXPECT_EQ(dialog.List()->CountItems(), 0);
        // An empty list has no chosen row, so storing must leave both the layers and the undo
        // history as they were.
        dialog.UpdateData(true);
    }
    EXPECT_TRUE(fTarget.IsUndoable()) << "nothing chosen, nothing done";
    EXPECT_EQ(fTarget.CountLayers(), 1);
    fSource.AddLayer(NamedLayer("A"), true);
    fSource.AddLayer(NamedLayer("B"), true);
    // Row 0 is the topmost source layer, "B". Inserting it empties the target's undo history,
    // including the step made at the start.
    Insert(0);
    EXPECT_FALSE(fTarget.IsUndoable());
    EXPECT_EQ(LayerNames(fTarget), (std::vector<std::string>{"T", "B"}));
}

class InsertObjectCommandTest : public AppWindowTest {
protected:
    // Writes a document of the named layers and returns its path.
    std::string WriteSource(const char* file, std::vector<const char*> names)
    {
        QuroDoc doc;
        for (const char* name : names)
            doc.AddLayer(NamedLayer(name), true);
        // The file is written to the fixture's own folder. The stream is closed before the path is
        // returned, so the whole document is on disk when the window opens it.
        const std::string path = fFolder.File(file);
        RV_FileStream stream;
        EXPECT_EQ(stream.Open(path.c_str(), false), 0);
        EXPECT_EQ(doc.Save(&stream, "test"), 0);
        stream.Close();
        return path;
    }
    // The tests look at the document straight after this call, so they rely on the message being
    // handled before SendMessage returns.
    void Send(TestQuroWnd* wnd, const std::string& path)
    {
        RV_Message message(kImportDocumentMsg);
        message.Set("path", path.c_str());
        wnd->SendMessage(&message);
    }
};

// With a single layer there is nothing to choose, so the import goes through at once. With two
// layers the dialog opens, and only the chosen layer comes in.
TEST_F(InsertObjectCommandTest, AOneLayerSourceGoesInWithoutTheDialogAndTwoLayersAsk)
{
    TestQuroWnd* wnd = OpenWindow();
    ASSERT_NE(wnd->Doc(), nullptr);
    const int before = wnd->Doc()->CountLayers();
    Send(wnd, WriteSource("one.vlmr", {"Solo"}));
    ASSERT_EQ(wnd->Doc()->CountLayers(), before + 1);
    EXPECT_STREQ(wnd->Doc()->SelLayer()->Name(), "Solo");
    EXPECT_TRUE(wnd->Saw(1005));
    EXPECT_TRUE(wnd->Saw(1006));

    bool seen = false;
    // The callback is set before Send, because the dialog runs its modal loop inside that call.
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<InsertLayerDlog>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->List()->CountItems(), 2);
        // The list is top first, so row 0 is "Second" and row 1 is "First". Taking the row that is
        // not selected by default shows that the choice is respected.
        dialog->List()->SetSelItem(1, true);
        fBackend.KeyDown(modal, kReturn);
    });
    Send(wnd, WriteSource("two.vlmr", {"First", "Second"}));
    EXPECT_TRUE(seen);
    // One layer from each import: the second file holds two layers, but only "First" is taken.
    ASSERT_EQ(wnd->Doc()->CountLayers(), before + 2);
    EXPECT_STREQ(wnd->Doc()->SelLayer()->Name(), "First");
    EXPECT_FALSE(wnd->Doc()->IsUndoable());
}

// The library's walking humanoid (its insert posts the document as a file drop, which imports a
// document's layers): it goes in as a figure layer on the walk scene that ships beside it.
TEST_F(InsertObjectCommandTest, TheLibrarysWalkingHumanoidGoesInAsAFigureLayer)
{
    const std::string item = std::string(treepaths::SourceDir()) +
                             "/share/velmora/Library/3D/Velmora Figures/Walking Humanoid.vlmr";
    // Checked first, so that a missing library file is reported with its path and not as a wrong
    // layer count further down.
    ASSERT_TRUE(std::ifstream(item).good()) << item;
    TestQuroWnd* wnd = OpenWindow();
    ASSERT_NE(wnd->Doc(), nullptr);
    const int before = wnd->Doc()->CountLayers();
    Send(wnd, item);
    ASSERT_EQ(wnd->Doc()->CountLayers(), before + 1);
    // The cast gives null for any other kind of layer, so the next line also checks the layer's
    // type.
    auto* figure = dynamic_cast<Mesh3DLayer*>(wnd->Doc()->SelLayer());
    ASSERT_NE(figure, nullptr);
    EXPECT_STREQ(figure->Name(), "Walking Humanoid");
    EXPECT_TRUE(figure->IsKorvuLayer()) << figure->SourceMesh();
}

TEST_F(InsertObjectCommandTest, AnUnreadableSourceIsReportedAndChangesNothing)
{
    TestQuroWnd* wnd = OpenWindow();
    const int before = wnd->Doc()->CountLayers();
    const std::string path = fFolder.File("bad.vlmr");
    {
        // Opening and closing without a write leaves an empty file, which exists but cannot be
        // read as a document.
        RV_FileStream stream;
        ASSERT_EQ(stream.Open(path.c_str(), false), 0);
        stream.Close();
    }
    // The answer is queued before Send, because the alert appears and waits while the message is
    // being handled.
    AnswerNextAlert(kReturn);
    Send(wnd, path);
    EXPECT_EQ(wnd->Doc()->CountLayers(), before);
    EXPECT_EQ(fAlerts.size(), 1u);
}

// ===============================================================================================
// Copy frame and rescale keyframes
// ===============================================================================================

// A layer of three listed channels: "Motion" (channel A), "Selected Motion" (selection-based, the
// selected part of A: channel B) and "Other" (C), which starts a new group. It records which
// entries the dialogs ask for.
class ChannelLayer : public QuroLayer {
public:
    int NumChannels() override { return 3; }
    // The info is reset first, so an index outside 0 to 2 returns default values. Rows 0 to 2 get
    // ids 10030 to 10032, and the separator after row 1 makes "Other" begin the next group.
    void GetChannelInfo(int index, QuroLayerChannel* info) override
    {
        *info = QuroLayerChannel();
        const char* names[] = {"Motion", "Selected Motion", "Other"};
        if (index < 0 || index > 2)
            return;
        info->channelID = 10030 + index;
        info->name = names[index];
        info->selectionBased = index == 1;
        info->separatorAfter = index == 1;
    }
    // Each channel has a single part, so any sub other than 0 gives null. The pointers returned
    // are to members of the layer and are valid only as long as the layer is.
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override
    {
        if (sub != 0 || index < 0 || index > 2)
            return nullptr;
        if (doc)  // the dialogs' selected-layer work passes the document; the layer's own walks do not
            asked.push_back(index);
        AnimVal* channels[] = {&a, &b, &c};
        return channels[index];
    }
    AnimVal a, b, c;
    // Row indices in the order they were asked for. Nothing here empties it, so a test clears it
    // before each dialog.
    std::vector<int> asked;
};

// Keys the channel at each (frame, value); keeps the constructor's key at 0.
void KeyAt(AnimVal* channel, std::vector<std::pair<int, float>> keys)
{
    for (const auto& key : keys)
        channel->SetValue(key.first, key.second);
}

// Frames in key order. A new AnimVal already has a key at frame 0, which is why 0 heads most of
// the expected lists.
std::vector<int> KeyFrames(const AnimChannel& channel)
{
    std::vector<int> frames;
    for (int i = 0; i < channel.CountKeys(); ++i)
        frames.push_back(channel.GetKeyWhen(i));
    return frames;
}

// The document is not open in a window: the dialogs get a null parent and are driven through
// UpdateData and ValidateData directly.
class FrameDialogsTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fLayer = new ChannelLayer();
        fDoc.AddLayer(fLayer, true);
        fDoc.SetSelLayer(fLayer);
    }
    QuroDoc fDoc;
    ChannelLayer* fLayer = nullptr;
};

TEST_F(FrameDialogsTest, ChannelRowsAreOnePerListedChannel)
{
    CopyFrameDlog copy(&fDoc, nullptr);
    ScaleKeysDlog scale(&fDoc, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copy.ChannelBox(i), nullptr) << i;
        EXPECT_NE(scale.ChannelBox(i), nullptr) << i;
    }
    EXPECT_EQ(copy.ChannelBox(3), nullptr);
    EXPECT_EQ(scale.ChannelBox(3), nullptr);
    // Ticking the whole document disables the rows.
    copy.EntireDocumentBox()->SetValue(true);
    // Setting the box from code does not run the dialog's reaction to a click, so the message is
    // sent by hand. The handler reads the box, so the same message serves for ticking and
    // unticking.
    RV_Message toggled(CopyFrameDlog::kEntireDocument);
    copy.HandleMessage(&toggled);
    EXPECT_FALSE(copy.ChannelBox(0)->IsEnabled());
    copy.EntireDocumentBox()->SetValue(false);
    copy.HandleMessage(&toggled);
    EXPECT_TRUE(copy.ChannelBox(2)->IsEnabled());
}

// Frame 15 has no key of its own and lies between alpha keys at 10 and 20, so the value written at
// frame 30 has to be the interpolated one.
TEST_F(FrameDialogsTest, CopyWritesCurrentValuesAsKeysAndTheLayerUndoesInOneStep)
{
    QuroDoc doc;
    auto* layer = new MeshLayer();
    doc.AddLayer(layer, true);
    doc.SetSelLayer(layer);
    layer->fAlpha.SetValue(10, 0.2f);
    layer->fAlpha.SetValue(20, 0.6f);
    layer->fBlur.SetValue(20, 0.5f);
    doc.SetCurFrame(15);
    const float inBetween = layer->fAlpha.GetValue(15);
    // The row is looked up by channel id, since its position depends on which channels the layer
    // lists.
    const int alphaRow = RowOf(layer, 10014);
    ASSERT_GE(alphaRow, 0);
    CopyFrameDlog dialog(&doc, nullptr);
    dialog.UpdateData(false);
    EXPECT_STREQ(dialog.TargetField()->Value(), "0");
    dialog.TargetField()->SetValue(30);
    dialog.ChannelBox(alphaRow)->SetValue(true);
    ASSERT_TRUE(dialog.ValidateData());
    const int steps = doc.CountUndoSteps();
    dialog.UpdateData(true);
    EXPECT_EQ(doc.CountUndoSteps(), steps + 1);
    EXPECT_TRUE(doc.IsDirty());
    ASSERT_TRUE(layer->fAlpha.HasKey(30));
    EXPECT_FLOAT_EQ(layer->fAlpha.GetValue(30), inBetween);
    EXPECT_FALSE(layer->fBlur.HasKey(30)) << "unticked rows are left alone";
    doc.Undo();
    // The layer is fetched from the document again after Undo, because the old pointer need not be
    // the object that the document now holds.
    auto* restored = dynamic_cast<MeshLayer*>(doc.Layer(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_FALSE(restored->fAlpha.HasKey(30));
    // The key at 20 shows that the undo took back the copied key and not the ones set before the
    // dialog.
    EXPECT_TRUE(restored->fAlpha.HasKey(20));
}

// A layer's own frame is the document frame plus its offset. With an offset of 5, document frame
// 10 reads layer frame 15, between the keys at 10 and 20, and target 40 becomes a key at 45.
TEST_F(FrameDialogsTest, AnOffsetLayerIsReadAndKeyedInItsOwnFrames)
{
    constexpr int k = 5;
    fLayer->SetTimingOffset(k);
    KeyAt(&fLayer->a, {{10, 2.0f}, {20, 4.0f}});
    fDoc.SetCurFrame(10);
    const float atLayerFrame = fLayer->a.GetValue(10 + k);
    CopyFrameDlog dialog(&fDoc, nullptr);
    dialog.UpdateData(false);
    dialog.TargetField()->SetValue(40);
    dialog.ChannelBox(0)->SetValue(true);
    dialog.UpdateData(true);
    ASSERT_TRUE(fLayer->a.HasKey(40 + k));
    EXPECT_FALSE(fLayer->a.HasKey(40));
    EXPECT_FLOAT_EQ(fLayer->a.GetValue(40 + k), atLayerFrame);
}

// "Selected Motion" is a part of "Motion". If both rows are ticked, only row 0 may be worked on,
// as doing both would copy or rescale the selected part twice. Alone, each row is done as ticked.
TEST_F(FrameDialogsTest, ARowAndTheSelectionRowBelowItAreDoneOnce)
{
    struct Row {
        bool motion, selected;
        std::vector<int> asked;
    };
    const Row rows[] = {
        {true, true, {0}},
        {false, true, {1}},
        {true, false, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.motion) + std::to_string(row.selected));
        {
            // Emptied before the dialog is built, so a lookup made by its constructor or by
            // filling the controls would be counted too.
            fLayer->asked.clear();
            CopyFrameDlog dialog(&fDoc, nullptr);
            dialog.UpdateData(false);
            dialog.ChannelBox(0)->SetValue(row.motion);
            dialog.ChannelBox(1)->SetValue(row.selected);
            dialog.UpdateData(true);
            EXPECT_EQ(fLayer->asked, row.asked) << "copy";
        }
        {
            fLayer->asked.clear();
            ScaleKeysDlog dialog(&fDoc, nullptr);
            dialog.UpdateData(false);
            dialog.ChannelBox(0)->SetValue(row.motion);
            dialog.ChannelBox(1)->SetValue(row.selected);
            dialog.UpdateData(true);
            EXPECT_EQ(fLayer->asked, row.asked) << "rescale";
        }
    }
}

// Covers both a layer's channel and one of the document's own, the camera zoom: the whole-document
// copy must key both at the target frame.
TEST_F(FrameDialogsTest, AWholeDocumentCopyAsksFirstAndClearsUndo)
{
    KeyAt(&fLayer->c, {{10, 7.0f}});
    fDoc.fCameraZoom.SetValue(10, 2.0f);
    fDoc.SetCurFrame(10);
    // Gives the document an undo step, so that the check after the copy shows the history being
    // cleared.
    fDoc.PrepUndo(fLayer);
    CopyFrameDlog dialog(&fDoc, nullptr);
    dialog.UpdateData(false);
    dialog.TargetField()->SetValue(12);
    dialog.EntireDocumentBox()->SetValue(true);
    // The question is asked from ValidateData, so the answer has to be queued before that call.
    // "No" makes it return false, which keeps the dialog from going on; asking again with "Yes"
    // lets it through.
    AnswerNextAlert(kEscape);  // No
    EXPECT_FALSE(dialog.ValidateData());
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Are you sure you want to copy this frame for the entire document?"));
    EXPECT_TRUE(AlertSaid(0, "This action cannot be undone."));
    AnswerNextAlert(kReturn);  // Yes
    EXPECT_TRUE(dialog.ValidateData());
    dialog.UpdateData(true);
    EXPECT_FALSE(fDoc.IsUndoable());
    EXPECT_TRUE(fLayer->c.HasKey(12));
    EXPECT_TRUE(fDoc.fCameraZoom.HasKey(12));
    EXPECT_FLOAT_EQ(fDoc.fCameraZoom.GetValue(12), 2.0f);
}

// The expected frames fit a range counted with both ends: 1..10 is 10 frames and 1..20 is 20, so 1
// goes to 2, 5 to 10 and 10 to 20. Keys after the range move by the change of its end, so 12 goes
// to 22, and keys before it stay. The 0 in each expected list is the key that the channel is
// created with.
TEST(RescaleChannel, MapsTheRangeAndShiftsTheKeysAfterIt)
{
    struct Row {
        const char* name;
        int s0, s1, e0, e1;
        std::vector<int> keys;
        std::vector<int> expected;
        // Needed when a range shrinks and keys meet on one frame: in 1..10 to 1..5 the later key
        // wins, so frame 1 holds the value of old frame 2, and frame 2 that of old frame 4.
        std::vector<std::pair<int, int>> valueFrom;  // (new frame, old frame whose value it holds)
    };
    const Row rows[] = {
        {"1..10 to 1..20",
         1,
         1,
         10,
         20,
         {1, 5, 10, 12},
         {0, 2, 10, 20, 22},
         {{2, 1}, {10, 5}, {20, 10}, {22, 12}}},
        {"1..10 to 1..5",
         1,
         1,
         10,
         5,
         {1, 2, 3, 4, 10, 15},
         {0, 1, 2, 5, 10},
         {{1, 2}, {2, 4}, {5, 10}, {10, 15}}},
        {"5..10 to 5..10", 5, 5, 10, 10, {3, 5, 7, 10, 14}, {0, 3, 5, 7, 10, 14}, {{7, 7}}},
        {"keys before the range stay",
         5,
         5,
         10,
         20,
         {2, 10, 11},
         {0, 2, 20, 21},
         {{2, 2}, {20, 10}, {21, 11}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AnimVal channel;
        // Each value is 100 plus its frame, so a value read after the rescale tells which key it
        // came from.
        for (int frame : row.keys)
            channel.SetValue(frame, 100.0f + frame);
        // Both arrays hold the old frame first and the new one second.
        int starts[2] = {row.s0, row.s1};
        int ends[2] = {row.e0, row.e1};
        ScaleKeysDlog::RescaleChannel(&channel, starts, ends, 0);
        EXPECT_EQ(KeyFrames(channel), row.expected);
        for (const auto& from : row.valueFrom)
            EXPECT_FLOAT_EQ(channel.GetValue(from.first), 100.0f + from.second) << from.first;
    }
}

// The range starts at 0 and its new start is 1, so a plain mapping would move the key at 0. That
// key has to stay with its value, while the key at 4 moves and takes its interpolation mode along.
TEST(RescaleChannel, FrameZeroNeverMovesAndInterpolationTravels)
{
    AnimVal only;
    only.SetValue(0, 5.0f);
    int starts[2] = {0, 1};
    int ends[2] = {10, 20};
    ScaleKeysDlog::RescaleChannel(&only, starts, ends, 0);
    EXPECT_EQ(KeyFrames(only), (std::vector<int>{0}));
    EXPECT_FLOAT_EQ(only.GetValue(0), 5.0f);

    AnimVal channel;
    channel.SetValue(0, 1.0f);
    channel.SetValue(4, 2.0f);
    channel.SetKeyInterp(4, 3, 0.0f, 0.0f);
    ScaleKeysDlog::RescaleChannel(&channel, starts, ends, 0);
    EXPECT_FLOAT_EQ(channel.GetValue(0), 1.0f);
    ASSERT_FALSE(channel.HasKey(4));
    const std::vector<int> frames = KeyFrames(channel);
    // The exact new frame is not the point here. With two keys left and the first at 0, frames[1]
    // must be the moved one.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(channel.GetKeyInterpMode(frames[1]), 3);
}

// The fields are in document frames and the keys in layer frames, 3 higher. Document frame 5 goes
// to 10, so the key at 8 goes to 13; the key at 15, after the range, shifts by 10 to 25. The key
// at layer frame 0 stays.
TEST_F(FrameDialogsTest, RescalingAnOffsetLayerWorksInItsOwnFrames)
{
    constexpr int k = 3;
    fLayer->SetTimingOffset(k);
    KeyAt(&fLayer->a, {{1 + k, 1.0f}, {5 + k, 5.0f}, {10 + k, 10.0f}, {12 + k, 12.0f}});
    ScaleKeysDlog dialog(&fDoc, nullptr);
    dialog.UpdateData(false);
    dialog.StartField()->SetValue(1);
    dialog.NewStartField()->SetValue(1);
    dialog.EndField()->SetValue(10);
    dialog.NewEndField()->SetValue(20);
    dialog.ChannelBox(0)->SetValue(true);
    ASSERT_TRUE(dialog.ValidateData());
    const int steps = fDoc.CountUndoSteps();
    dialog.UpdateData(true);
    EXPECT_EQ(fDoc.CountUndoSteps(), steps + 1);
    EXPECT_EQ(KeyFrames(fLayer->a), (std::vector<int>{0, 2 + k, 10 + k, 20 + k, 22 + k}));
}

// The end fields open on the last key found in any channel: 8 from the first one, not 6 from the
// third.
TEST_F(FrameDialogsTest, RescaleFieldsFollowTheDurationAndClamp)
{
    KeyAt(&fLayer->a, {{8, 1.0f}});
    KeyAt(&fLayer->c, {{6, 1.0f}});
    ScaleKeysDlog dialog(&fDoc, nullptr);
    dialog.UpdateData(false);
    EXPECT_EQ(dialog.StartField()->IntValue(), 1);
    EXPECT_EQ(dialog.NewStartField()->IntValue(), 1);
    EXPECT_EQ(dialog.EndField()->IntValue(), 8);
    EXPECT_EQ(dialog.NewEndField()->IntValue(), 8);
    // Start beyond the duration, end not after start, new end not after new start: all three clamp.
    dialog.StartField()->SetValue(50);
    dialog.EndField()->SetValue(3);
    dialog.NewStartField()->SetValue(6);
    dialog.NewEndField()->SetValue(4);
    EXPECT_FALSE(dialog.ValidateData());
    // The start is corrected before the end is compared with it: 50 becomes 8, the duration, and
    // only then 3 becomes 9, one after the start. The new end becomes 7, one after the new start
    // of 6.
    EXPECT_EQ(dialog.StartField()->IntValue(), 8);
    EXPECT_EQ(dialog.EndField()->IntValue(), 9);
    EXPECT_EQ(dialog.NewEndField()->IntValue(), 7);
}

TEST_F(FrameDialogsTest, AWholeDocumentRescaleSkipsAllChannelsAndClearsUndo)
{
    QuroDoc doc;
    auto* layer = new MeshLayer();
    doc.AddLayer(layer, true);
    doc.SetSelLayer(layer);
    layer->fTranslation.SetValue(5, RV_Vector3(1.0f, 2.0f, 0.0f));
    layer->fAlpha.SetValue(10, 0.5f);
    doc.fCameraZoom.SetValue(5, 2.0f);
    doc.PrepUndo(layer);
    ScaleKeysDlog dialog(&doc, nullptr);
    dialog.UpdateData(false);
    dialog.EntireDocumentBox()->SetValue(true);
    // Sent after ticking the box, as a click would do. The end field is read and changed only
    // afterwards, so the new end of 20 is not overwritten by the dialog's reaction.
    RV_Message toggled(ScaleKeysDlog::kEntireDocument);
    dialog.HandleMessage(&toggled);
    // The latest key in the document is alpha's at frame 10.
    EXPECT_EQ(dialog.EndField()->IntValue(), 10);
    dialog.NewEndField()->SetValue(20);
    AnswerNextAlert(kReturn);
    ASSERT_TRUE(dialog.ValidateData());
    EXPECT_TRUE(AlertSaid(0, "Are you sure you want to rescale all animation in the document?"));
    dialog.UpdateData(true);
    EXPECT_FALSE(doc.IsUndoable());
    // Once, not twice: 5 goes to 10 (twice would give 20).
    EXPECT_EQ(KeyFrames(layer->fTranslation), (std::vector<int>{0, 10}));
    EXPECT_EQ(KeyFrames(layer->fAlpha), (std::vector<int>{0, 20}));
    EXPECT_EQ(KeyFrames(doc.fCameraZoom), (std::vector<int>{0, 10}));
}

// ===============================================================================================
// Timeline settings
// ===============================================================================================

// Five listed channels with ids 10040.. whose second and fourth end a group.
class GroupedLayer : public QuroLayer {
public:
    int NumChannels() override { return 5; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override
    {
        *info = QuroLayerChannel();
        // Only the description of the channels matters here, since the dialog under test lays out
        // its rows from the ids, names and separators.
        info->channelID = 10040 + index;
        info->name = ("C" + std::to_string(index)).c_str();
        info->separatorAfter = index == 1 || index == 3;
    }
};

// The on and off flags and the default interpolation are shared by the whole process, so they are
// saved, set to a known state with every channel on, and put back in TearDown.
class HideChannelsDlogTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        std::copy(std::begin(gChannelOn), std::end(gChannelOn), std::begin(fSaved));
        std::fill(std::begin(gChannelOn), std::end(gChannelOn), true);
        fSavedInterp = QuroGlobals::DefaultInterp;
        fLayer = new MeshLayer();
        fDoc.AddLayer(fLayer, true);
        fDoc.SetSelLayer(fLayer);
    }
    void TearDown() override
    {
        std::copy(std::begin(fSaved), std::end(fSaved), std::begin(gChannelOn));
        QuroGlobals::DefaultInterp = fSavedInterp;
        AppWindowTest::TearDown();
    }
    // Entry i is for channel id 10000 + i. It must be at least as long as gChannelOn, because
    // std::copy fills it without checking its size.
    bool fSaved[150] = {};
    int fSavedInterp = 1;
    QuroDoc fDoc;
    MeshLayer* fLayer = nullptr;
};

// The dialog may write only the flags of the channels that its layer lists. All 150 flags are
// checked: off for the ids collected from the rows, on for the rest.
TEST_F(HideChannelsDlogTest, NoneThenOkHidesTheLayersIdsAndOnlyThose)
{
    gChannelOn[10149 - 10000] = true;
    HideChannelsDlog dialog(&fDoc, nullptr);
    dialog.UpdateData(false);
    std::set<int> ids;
    for (int row = 0; row < fLayer->NumChannels(); ++row) {
        ASSERT_NE(dialog.ChannelBox(row), nullptr) << row;
        EXPECT_TRUE(dialog.ChannelBox(row)->Value());
        ids.insert(dialog.ChannelID(row));
    }
    RV_Message none(HideChannelsDlog::kNone);
    dialog.HandleMessage(&none);
    dialog.UpdateData(true);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(gChannelOn[i], ids.count(10000 + i) == 0) << 10000 + i;
    // Another kind of layer with the same ids shows them off.
    QuroDoc other;
    auto* group = new GroupLayer();
    other.AddLayer(group, true);
    other.SetSelLayer(group);
    HideChannelsDlog second(&other, nullptr);
    second.UpdateData(false);
    for (int row = 0; row < group->NumChannels(); ++row) {
        // The flags go by id and not by layer type, so a group layer's rows for the same ids open
        // unticked. Rows with ids that the first layer lacks are not checked.
        if (ids.count(second.ChannelID(row))) {
            EXPECT_FALSE(second.ChannelBox(row)->Value()) << second.ChannelID(row);
        }
    }
}

TEST_F(HideChannelsDlogTest, AllThenCancelChangesNothing)
{
    // Two flags are off beforehand. If "All" wrote to the shared flags at once, and not only to
    // the boxes, they would be on after the cancel.
    gChannelOn[0] = false;
    gChannelOn[12] = false;
    TestQuroWnd* wnd = OpenWindow();
    bool seen = false;
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<HideChannelsDlog>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        RV_Message all(HideChannelsDlog::kAll);
        dialog->HandleMessage(&all);
        fBackend.KeyDown(modal, kEscape);
    });
    EXPECT_EQ((new HideChannelsDlog(&fDoc, wnd))->DoModal(), MSG_CANCEL);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(gChannelOn[0]);
    EXPECT_FALSE(gChannelOn[12]);
}

TEST_F(HideChannelsDlogTest, TheStoredInterpolationShowsItsItemAndUnknownModesShowSmooth)
{
    struct Row {
        int stored, item, storedOnOk;
    };
    // The item codes do not follow the mode numbers: mode 0 is item 6904 and mode 1 is 6903. Modes
    // 5 and 6 have no item, so they show 6903 and are stored back as 1 on OK even if the user
    // touched nothing.
    const Row rows[] = {{0, 6904, 0}, {1, 6903, 1}, {2, 6906, 2}, {3, 6905, 3}, {4, 6907, 4},
                        {5, 6903, 1}, {6, 6903, 1}, {7, 6908, 7}, {8, 6909, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        QuroGlobals::DefaultInterp = row.stored;
        HideChannelsDlog dialog(&fDoc, nullptr);
        dialog.UpdateData(false);
        RV_Menu* menu = dialog.InterpolationPopup()->Menu();
        // Goes through the whole range of items, so a second ticked item would fail as well as a
        // missing tick.
        for (int code = 6903; code <= 6909; ++code)
            EXPECT_EQ(menu->IsChecked(code), code == row.item) << code;
        dialog.UpdateData(true);
        EXPECT_EQ(QuroGlobals::DefaultInterp, row.storedOnOk);
    }
}

// Separators after rows 1 and 3 split the five rows into {0, 1}, {2, 3} and {4}. A box's parent is
// not yet the column; the column is one level further up.
TEST_F(HideChannelsDlogTest, TwoGroupEndsGiveThreeColumns)
{
    QuroDoc doc;
    auto* layer = new GroupedLayer();
    doc.AddLayer(layer, true);
    doc.SetSelLayer(layer);
    HideChannelsDlog dialog(&doc, nullptr);
    std::vector<RV_View*> columns;
    for (int row = 0; row < 5; ++row) {
        ASSERT_NE(dialog.ChannelBox(row), nullptr);
        columns.push_back(dialog.ChannelBox(row)->Parent()->Parent());
    }
    EXPECT_EQ(columns[0], columns[1]);
    EXPECT_NE(columns[1], columns[2]);
    EXPECT_EQ(columns[2], columns[3]);
    EXPECT_NE(columns[3], columns[4]);
    // The comparisons above only look at neighbouring rows. Three distinct views in all rules out
    // the last group sharing a column with the first.
    EXPECT_EQ(std::set<RV_View*>(columns.begin(), columns.end()).size(), 3u);
    EXPECT_EQ(dialog.ChannelBox(5), nullptr);
}

// ===============================================================================================
// Random line width
// ===============================================================================================

class RandomThicknessTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        fDoc.SetShape(640, 480);
        auto* layer = new MeshLayer();
        fDoc.AddLayer(layer, true);
        fDoc.SetSelLayer(layer);
        AddPolygon(layer, Square(0.0f, 0.0f, 0.3f), rgb_color{0, 0, 0, 255});
        AddLine(layer, RV_Vector2(0.5f, 0.0f), RV_Vector2(0.7f, 0.1f));
        // Every point is reduced to a single key of -1 at frame 0, so any other key or value seen
        // later was written by the dialog. Point 2 alone is left unselected, as the one that must
        // not change.
        for (int i = 0; i < layer->Mesh()->GetNumPoints(); ++i) {
            M_Point* point = layer->Mesh()->GetPoint(i);
            point->fWidth.Clear(0);
            point->fWidth.SetValue(0, -1.0f);
            point->fSelected = i != 2;
        }
        // The last range used is kept in statics that outlive the dialog, so each test puts them
        // back in TearDown.
        fSavedMin = RandomThickness::gMin;
        fSavedMax = RandomThickness::gMax;
    }
    void TearDown() override
    {
        RandomThickness::gMin = fSavedMin;
        RandomThickness::gMax = fSavedMax;
        WidgetTest::TearDown();
    }
    // Looked up through the document on every call, so that no mesh pointer is held across an
    // undo, which may replace the layer.
    M_Mesh* Mesh() { return dynamic_cast<MeshLayer*>(fDoc.Layer(0))->Mesh(); }
    // Sets both fields as text and then sends the message of an edited field by hand. The dialog
    // changes the widths at once, while it is still open.
    static void Apply(RandomThickness* dialog, const char* lo, const char* hi)
    {
        dialog->MinField()->SetValue(lo);
        dialog->MaxField()->SetValue(hi);
        RV_Message edited(RandomThickness::kApply);
        dialog->HandleMessage(&edited);
    }
    // Each point's width keys as (frame, value) pairs.
    std::vector<std::vector<std::pair<int, float>>> Widths()
    {
        // A snapshot for comparing before and after. Floats are compared exactly, which holds
        // because the tests expect either untouched keys or a repeat of the same draws.
        std::vector<std::vector<std::pair<int, float>>> all;
        for (int i = 0; i < Mesh()->GetNumPoints(); ++i) {
            AnimVal& width = Mesh()->GetPoint(i)->fWidth;
            std::vector<std::pair<int, float>> keys;
            for (int k = 0; k < width.CountKeys(); ++k)
                keys.push_back({width.GetKeyWhen(k), width.GetValue(width.GetKeyWhen(k))});
            all.push_back(keys);
        }
        return all;
    }
    QuroDoc fDoc;
    float fSavedMin = 2.0f, fSavedMax = 8.0f;
};

TEST_F(RandomThicknessTest, SelectedPointsGetWholePixelWidthsInTheRangeAtTheCurrentFrame)
{
    fDoc.SetCurFrame(10);
    // Fixed seeds, so that the draws are the same on every run: the widths differ from point to
    // point under each seed and from seed to seed.
    std::set<std::vector<int>> drawings;
    for (int seed : {1, 2, 1234, 20240, 0x7fffffff}) {
        SCOPED_TRACE(seed);
        RandomThickness dialog(&fDoc, nullptr);
        dialog.SetSeed(seed);
        Apply(&dialog, "2", "8");
        // The range just applied is remembered in the statics, from where the next dialog can
        // start.
        EXPECT_FLOAT_EQ(RandomThickness::gMin, 2.0f);
        EXPECT_FLOAT_EQ(RandomThickness::gMax, 8.0f);
        std::vector<int> drawn;
        for (int i = 0; i < Mesh()->GetNumPoints(); ++i) {
            SCOPED_TRACE(i);
            AnimVal& width = Mesh()->GetPoint(i)->fWidth;
            if (i == 2) {
                EXPECT_EQ(KeyFrames(width), (std::vector<int>{0})) << "unselected points are left alone";
                continue;
            }
            // The -1 key at frame 0 goes once a width is keyed at frame 10.
            ASSERT_EQ(KeyFrames(width), (std::vector<int>{10}));
            // A width is stored as a fraction of the document's height, which is 480: 5 pixels is
            // 5 / 480, about 0.0104. Multiplying back must give a whole number from 2 to 8, up to
            // rounding error.
            const float pixels = width.GetValue(10) * 480.0f;
            EXPECT_NEAR(pixels, std::round(pixels), 1e-3f);
            EXPECT_GE(std::lround(pixels), 2);
            EXPECT_LE(std::lround(pixels), 8);
            drawn.push_back(static_cast<int>(std::lround(pixels)));
        }
        EXPECT_GT(std::set<int>(drawn.begin(), drawn.end()).size(), 1u) << "the widths are drawn, not fixed";
        drawings.insert(drawn);
    }
    EXPECT_GT(drawings.size(), 1u) << "each seed draws its own widths";
}

// With equal bounds nothing is drawn, and the remembered range of 3 to 9 is not replaced by 4 and
// 4.
TEST_F(RandomThicknessTest, EqualBoundsChangeNothingAndASingleKeyStays)
{
    RandomThickness::gMin = 3.0f;
    RandomThickness::gMax = 9.0f;
    const auto before = Widths();
    RandomThickness dialog(&fDoc, nullptr);
    dialog.SetSeed(1234);
    Apply(&dialog, "4", "4");
    EXPECT_EQ(Widths(), before);
    EXPECT_FLOAT_EQ(RandomThickness::gMin, 3.0f);
    EXPECT_FLOAT_EQ(RandomThickness::gMax, 9.0f);
    // At frame 0 the width replaces the -1 key: one key, kept.
    Apply(&dialog, "2", "8");
    for (int i : {0, 1, 3})
        EXPECT_EQ(KeyFrames(Mesh()->GetPoint(i)->fWidth), (std::vector<int>{0})) << i;
    // The starting key was -1, so a positive value shows that the width has replaced it.
    EXPECT_GT(Mesh()->GetPoint(0)->fWidth.GetValue(0), 0.0f);
}

// The third run repeats the first with a different range in between. If the random sequence went
// on from where it stopped, the third set of widths would differ from the first.
TEST_F(RandomThicknessTest, EveryApplicationRestartsFromTheDialogsSeed)
{
    fDoc.SetCurFrame(5);
    RandomThickness dialog(&fDoc, nullptr);
    dialog.SetSeed(1234);
    Apply(&dialog, "1", "200");
    const auto first = Widths();
    Apply(&dialog, "1", "20");
    Apply(&dialog, "1", "200");
    EXPECT_EQ(Widths(), first);
}

TEST_F(RandomThicknessTest, BoundsAreClampedOnOk)
{
    struct Row {
        const char* lo;
        const char* hi;
        float loAfter, hiAfter;
    };
    // The minimum is capped at 255 and the maximum at 256, so 300 and 400 become those. A maximum
    // below the minimum is raised to it: 10 and 5 become 10 and 10, since equal bounds are
    // allowed.
    for (const Row& row : {Row{"300", "400", 255.0f, 256.0f}, Row{"10", "5", 10.0f, 10.0f}}) {
        RandomThickness dialog(&fDoc, nullptr);
        dialog.MinField()->SetValue(row.lo);
        dialog.MaxField()->SetValue(row.hi);
        EXPECT_FALSE(dialog.ValidateData()) << row.lo;
        EXPECT_FLOAT_EQ(dialog.MinField()->FloatValue(), row.loAfter);
        EXPECT_FLOAT_EQ(dialog.MaxField()->FloatValue(), row.hiAfter);
        EXPECT_TRUE(dialog.ValidateData());
    }
}

TEST_F(RandomThicknessTest, CancelAfterSeveralEditsRestoresEveryWidthChannel)
{
    // Gives point 1 a second key, so that restoring has to bring back a whole channel and not just
    // one value at frame 0.
    Mesh()->GetPoint(1)->fWidth.SetValue(7, 0.01f);
    fDoc.SetCurFrame(10);
    const auto before = Widths();
    RandomThickness dialog(&fDoc, nullptr);
    dialog.SetSeed(1234);
    Apply(&dialog, "2", "8");
    Apply(&dialog, "3", "30");
    // Makes sure the edits did something; otherwise the comparison after the cancel would prove
    // nothing.
    ASSERT_NE(Widths(), before);
    // The dialog was never run modally, so its ending is called directly with the cancel code. Two
    // edits were made, yet one cancel must bring back the state before the first of them.
    dialog.OnEndDialog(MSG_CANCEL);
    EXPECT_EQ(Widths(), before);
    EXPECT_FALSE(fDoc.IsUndoable()) << "the dialog's own step is the one undone";
}

}  // namespace

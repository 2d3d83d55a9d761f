// The Layers palette's layered Photoshop import on the headless backend: the tree it builds for
// corpus and hand-made files, compared with the tree Debian's python3-psd-tools reads from the same
// file, and the switch keys, blend keys, names and flags of the import.
#include "src/layerwnd.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/layerview.h"
#include "tests/common/corpus.h"
#include "tests/rv_imageio/imageio_test_support.h"
#include "tests/rv_imageio/psd_test_support.h"
#include "tests/src/layer_window_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace psdimport {

// The full path picks the system interpreter whatever PATH says, so the psd_tools module it loads
// is the one installed for that interpreter.
constexpr const char* kPython = "/usr/bin/python3";

// The tree psd-tools sees, written the way the import is expected to rebuild it: one line per row
// from the top, two blanks of indent per level. argv: path, the image layer's default blend mode.
constexpr const char* kExpectedTree = R"PY(
import sys
from psd_tools import PSDImage
path, default_mode = sys.argv[1], int(sys.argv[2])
psd = PSDImage.open(path)
records = psd._record.layer_and_mask_information.layer_info.layer_records
index_of = {id(r): i for i, r in enumerate(records)}
modes = {b'norm': 0, b'mul ': 1, b'scrn': 2, b'over': 3, b'lddg': 4,
         b'diff': 5, b'hue ': 6, b'sat ': 7, b'colr': 8, b'lum ': 9}
def name(layer):
    raw = layer._record.name.encode('macroman')
    return ''.join(chr(b) if b < 0x80 else '?' for b in raw)
def empty(layer):
    return layer.width <= 0 or layer.height <= 0
def emit(layer, depth, in_switch):
    pad = '  ' * depth
    if layer.is_group():
        if not layer.visible:
            return
        kids = list(layer)
        run = []
        for k in kids:
            if k.is_group():
                break
            run.append(k)
        switch = len(run) > 1 and sum(1 for k in run if k.visible) == 1
        state = 'closed' if int(layer._setting.kind) == 2 else 'open'
        line = '%s%s %s %s' % (pad, 'switch' if switch else 'group', name(layer), state)
        if switch:
            value = ''
            for k in kids:
                if not k.is_group() and k.visible and not empty(k):
                    value = name(k)
            line += ' value=' + value
        print(line)
        for k in reversed(kids):
            emit(k, depth + 1, switch)
        return
    if (not layer.visible and not in_switch) or empty(layer):
        return
    print('%simage %s mode=%d index=%d' % (pad, name(layer),
          modes.get(layer.blend_mode.value, default_mode), index_of[id(layer._record)]))
print('bone ' + path.rsplit('/', 1)[-1])
for layer in reversed(list(psd)):
    emit(layer, 1, False)
)PY";

// Blank lines are dropped, so "a\n\nb\n" gives {"a", "b"}: a stray empty line in the script's
// output can't shift the comparison, while the indent at the start of a line is kept because it
// carries the depth.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// The file layer index of an image layer's "file*index*" source, or -1.
int SourceIndex(ImageLayer* image)
{
    const std::string source = image->SourceImage();
    // For an empty source this wraps to the largest size_t. The next test asks empty() first, so
    // the wrapped value is never used as an index.
    const size_t end = source.size() - 1;
    if (source.empty() || source[end] != '*')
        return -1;
    // The search starts just before the closing star and so finds the star that opens the index.
    // In "a.psd*12*" the stars are at 5 and 8, and the 8 - 5 - 1 = 2 characters between them give
    // 12.
    const size_t start = source.rfind('*', end - 1);
    return start == std::string::npos ? -1 : std::atoi(source.substr(start + 1, end - start - 1).c_str());
}

// Writes the rows depth first, each parent before its children, in exactly the text the Python
// script prints. The two lists are compared with ==, so a change to the wording, the indent or the
// order here has to be made in kExpectedTree and in the literal lists of the tests as well.
void DumpLayer(QuroLayer* layer, int depth, std::vector<std::string>* out)
{
    const std::string pad(2 * depth, ' ');
    std::string line = pad;
    const int type = layer->LayerType();
    if (layer->IsGroupType()) {
        auto* group = static_cast<GroupLayer*>(layer);
        // A bone row carries its name alone, because the script prints no open or closed state for
        // the container.
        if (type == QuroLayer::LT_BONE) {
            line += std::string("bone ") + layer->Name();
        } else {
            line += std::string(type == QuroLayer::LT_SWITCH ? "switch " : "group ") + layer->Name() +
                    (group->IsExpanded() ? " open" : " closed");
            // The value is read at frame 0 and is the name of the child being shown, which the
            // script works out as the last visible, non-empty member that is not a group.
            if (type == QuroLayer::LT_SWITCH)
                line += std::string(" value=") + static_cast<SwitchLayer*>(layer)->GetValue(0);
        }
        out->push_back(line);
        // Children are stored bottom first, so counting down lists them as the palette shows them,
        // from the top.
        for (int i = group->CountLayers() - 1; i >= 0; --i)
            DumpLayer(group->Layer(i), depth + 1, out);
        return;
    }
    if (type == QuroLayer::LT_IMAGE) {
        auto* image = static_cast<ImageLayer*>(layer);
        line += std::string("image ") + layer->Name() + " mode=" + std::to_string(layer->BlendingMode()) +
                " index=" + std::to_string(SourceIndex(image));
    } else {
        // The script never prints this word. A layer of an unexpected kind therefore makes the
        // comparison fail, and its name shows up in the message.
        line += "other " + std::string(layer->Name());
    }
    out->push_back(line);
}

// A pixel layer of a hand-made file: w x h pixels of one grey at (left, top), three raw channels.
psd_test::Layer Pixels(const std::string& name, int left, int top, int w, int h, int flags = 0,
                       const std::string& key = "norm")
{
    psd_test::Layer layer;
    layer.name = name;
    layer.left = left;
    layer.top = top;
    // The right and bottom edges are exclusive: left 1 with width 2 gives right 3. A width and
    // height of 0 make the edges meet, which is how the "Empty" layer of MixedFile is built.
    layer.right = left + w;
    layer.bottom = top + h;
    layer.flags = flags;
    layer.key = key;
    // Channels 0, 1 and 2 are filled with 40, 80 and 120. Each holds exactly w * h bytes, so a 2 x
    // 3 layer gets 6 bytes per channel; the count has to match the rectangle set above.
    for (int id = 0; id < 3; ++id)
        layer.channels.push_back(
            {id, 0, std::vector<uint8_t>(size_t(w) * size_t(h), uint8_t(40 * (id + 1))), {}});
    return layer;
}

// A record without pixels that marks one end of a group. Records run bottom first, so a group
// starts with its kind 3 divider, goes on with its members and ends with the record that carries
// the group's name: kind 1 for an open group, kind 2 for a closed one. Leaving out either end
// would unbalance the groups after it.
psd_test::Layer Divider(const std::string& name, int kind, int flags = 0)
{
    psd_test::Layer layer;
    layer.name = name;
    layer.sectionDivider = kind;
    layer.flags = flags;
    // The three channels are present but empty, so a divider has the same channel list as a pixel
    // layer with a rectangle of no size.
    for (int id = 0; id < 3; ++id)
        layer.channels.push_back({id, 0, {}, {}});
    return layer;
}

}  // namespace psdimport

using namespace psdimport;

// Compares up to three views of one file: a tree written out in the test, the tree psd-tools reads
// (Expected) and the tree the palette builds (Imported). All of them are lists of text rows, so a
// mismatch prints as readable lines.
class PsdImportTest : public LayerWindowTest {
protected:
    // The tree psd-tools reads from the file, as the import should rebuild it.
    std::vector<std::string> Expected(const std::string& path)
    {
        std::string output;
        int status = -1;
        // The default blend mode is taken from a newly built image layer and handed to the script.
        // Keys outside the script's table then map to the same number on both sides, and the tests
        // don't fix what that number is.
        const int defaultMode = ImageLayer().BlendingMode();
        if (!imageio_test::RunProgram({kPython, "-c", kExpectedTree, path, std::to_string(defaultMode)},
                                      &output, &status) ||
            status != 0) {
            // The script's output goes into the message, and the empty list tells the caller that
            // there is no tree to compare with.
            ADD_FAILURE() << "psd-tools failed on " << path << ": " << output;
            return {};
        }
        return Lines(output);
    }
    // Imports the file and dumps the container the import made (the selected top-level layer).
    std::vector<std::string> Imported(const std::string& path)
    {
        SelectTopLevel();
        // The import has to add exactly one layer at the top level, however many layers the file
        // holds, since all of them go inside one bone layer.
        const int before = Doc()->CountLayers();
        EXPECT_TRUE(fLayers->ImportPsdLayers(path.c_str())) << path;
        std::vector<std::string> lines;
        if (Doc()->CountLayers() != before + 1) {
            // Fatal assertions can't be used in a function that returns a value, so the failure is
            // recorded here and the empty list returned. The caller's comparison then fails too.
            ADD_FAILURE() << "no container for " << path;
            return lines;
        }
        QuroLayer* container = Container();
        if (container)
            DumpLayer(container, 0, &lines);
        return lines;
    }
    // An import lands beside the selected layer: the top row keeps each import at the top level.
    void SelectTopLevel() { Doc()->SetSelLayer(Doc()->Layer(Doc()->CountLayers() - 1)); }
    // The top-level layer holding the selection: after an import, the import's bone layer.
    QuroLayer* Container() const
    {
        // The import leaves a layer inside the container selected, so the walk goes up until there
        // is no parent. If the layer reached is not a bone layer the result is null, and Imported
        // then returns an empty list.
        QuroLayer* layer = Doc()->SelLayer();
        while (layer && layer->Parent())
            layer = layer->Parent();
        return layer && layer->LayerType() == QuroLayer::LT_BONE ? layer : nullptr;
    }
    // Each call writes to the same "made.psd" in the test's folder, replacing the one before. The
    // fixed name is also why the expected trees start with "bone made.psd".
    std::string HandMade(const psd_test::File& file)
    {
        const std::string path = fFolder.File("made.psd");
        EXPECT_TRUE(imageio_test::WriteFileBytes(path, psd_test::Build(file)));
        return path;
    }
    // Bottom first: a plain layer, a switch group, a group with one hidden member, a one-member
    // group, a hidden group, a non-ASCII name, an empty layer and a hidden top layer.
    psd_test::File MixedFile()
    {
        psd_test::File file;
        file.width = 8;
        file.height = 6;
        // A record's position in this list is the index the dumps print: Back is 0, C is 3, H is
        // 12 and the non-ASCII name is 17. Flag value 2 hides a layer. "Sw" becomes a switch
        // because it has several members and exactly one, C, is visible. "Grp" has two visible
        // members and "Single" has only one member, so both stay plain groups. Inserting a record
        // shifts the indexes after it and so the expected rows.
        file.layers = {Pixels("Back", 0, 0, 8, 6),
                       Divider("</Layer group>", 3),
                       Pixels("B", 1, 1, 2, 2, 2),
                       Pixels("C", 2, 1, 3, 2),
                       Pixels("D", 3, 1, 2, 3, 2),
                       Divider("Sw", 2),
                       Divider("</Layer group>", 3),
                       Pixels("E", 0, 0, 2, 2, 0, "mul "),
                       Pixels("F", 1, 1, 2, 2, 0, "dark"),
                       Pixels("G", 2, 2, 2, 2, 2),
                       Divider("Grp", 1),
                       Divider("</Layer group>", 3),
                       Pixels("H", 0, 0, 3, 3),
                       Divider("Single", 1),
                       Divider("</Layer group>", 3),
                       Pixels("I", 0, 0, 3, 3),
                       Divider("Hidden", 1, 2),
                       Pixels("Caf\xe9 \x80", 4, 4, 2, 2, 0, "scrn"),
                       Pixels("Empty", 0, 0, 0, 0),
                       Pixels("Top", 0, 0, 2, 2, 2)};
        return file;
    }
};

TEST_F(PsdImportTest, CorpusFilesBecomeTheTreePsdToolsReads)
{
    VELMORA_REQUIRE_CORPUS();
    if (!psd_test::PsdToolsAvailable())
        GTEST_SKIP() << "python3-psd-tools is not installed";
    const std::string root = std::string(velmoratest::CorpusRoot()) + "/psd/";
    for (const char* name : {"group.psd", "hidden-layer.psd", "blend-modes/darken.psd",
                             "blend-modes/multiply.psd", "blend-modes/group-divider-blend-mode.psd"}) {
        SCOPED_TRACE(name);
        const std::string path = root + name;
        const std::vector<std::string> expected = Expected(path);
        // An empty list means the script failed, which has been recorded already; comparing it
        // with the import would only add a second failure that points the wrong way.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Imported(path), expected);
    }
}

// The trees are written out here, so this test doesn't need psd-tools. Index 2 for the first layer
// of the group shows that the group's lower divider uses up number 1 although it makes no row.
TEST_F(PsdImportTest, GroupAndHiddenLayerFilesGiveABoneLayerOfTheVisibleLayers)
{
    VELMORA_REQUIRE_CORPUS();
    const std::string root = std::string(velmoratest::CorpusRoot()) + "/psd/";
    const std::vector<std::string> group = Imported(root + "group.psd");
    EXPECT_EQ(group, (std::vector<std::string>{"bone group.psd", "  group Group 1 open",
                                               "    image Shape 1 mode=0 index=2",
                                               "  image Background mode=0 index=0"}));
    const std::vector<std::string> hidden = Imported(root + "hidden-layer.psd");
    // "Shape 2" is hidden in the file.
    EXPECT_EQ(hidden, (std::vector<std::string>{"bone hidden-layer.psd", "  image Shape 1 mode=0 index=1",
                                                "  image Background mode=0 index=0"}));
}

TEST_F(PsdImportTest, HandMadeGroupsBecomeSwitchAndGroupLayersAsPsdToolsReadsThem)
{
    const std::string path = HandMade(MixedFile());
    const int defaultMode = ImageLayer().BlendingMode();
    const std::vector<std::string> expected = {
        "bone made.psd",
        "  image Caf? ? mode=2 index=17",
        "  group Single open",
        "    image H mode=0 index=12",
        "  group Grp open",
        "    image F mode=" + std::to_string(defaultMode) + " index=8",
        "    image E mode=1 index=7",
        "  switch Sw closed value=C",
        "    image D mode=0 index=4",
        "    image C mode=0 index=3",
        "    image B mode=0 index=2",
        "  image Back mode=0 index=0",
    };
    // The hand-written tree is checked against psd-tools first. If only this comparison fails, the
    // list above is at fault; if only the next one fails, the import is. Without psd-tools the
    // import is still held to the list.
    if (psd_test::PsdToolsAvailable()) {
        EXPECT_EQ(Expected(path), expected) << "the hand-made file reads differently in psd-tools";
    }
    EXPECT_EQ(Imported(path), expected);
}

TEST_F(PsdImportTest, BlendKeysSetTheTenModesAndOthersKeepTheDefault)
{
    const int defaultMode = ImageLayer().BlendingMode();
    // Keys are four characters long, the short ones padded with a blank. "dark" and "pass" stand
    // for the keys without a mode of their own, which must leave the image layer's default alone.
    struct Row {
        const char* key;
        int mode;
    } rows[] = {{"norm", 0}, {"mul ", 1}, {"scrn", 2},           {"over", 3},
                {"lddg", 4}, {"diff", 5}, {"hue ", 6},           {"sat ", 7},
                {"colr", 8}, {"lum ", 9}, {"dark", defaultMode}, {"pass", defaultMode}};
    psd_test::File file;
    // One layer per key, added in table order, so the row number in the table is also the layer's
    // index in the file.
    for (const Row& row : rows)
        file.layers.push_back(Pixels(std::string("L ") + row.key, 0, 0, 2, 2, 0, row.key));
    const std::string path = HandMade(file);
    std::vector<std::string> expected = {"bone made.psd"};
    // The file lists layers bottom first and the dump runs from the top, so the expected rows are
    // made backwards: "pass" with index 11 comes first and "norm" with index 0 last.
    for (int i = int(std::size(rows)) - 1; i >= 0; --i) {
        expected.push_back(std::string("  image L ") + rows[i].key + " mode=" + std::to_string(rows[i].mode) +
                           " index=" + std::to_string(i));
    }
    if (psd_test::PsdToolsAvailable()) {
        EXPECT_EQ(Expected(path), expected);
    }
    EXPECT_EQ(Imported(path), expected);
}

TEST_F(PsdImportTest, TheSwitchIsKeyedAtFrameZeroToTheVisibleMemberAndHidesNoStrayKey)
{
    const std::string path = HandMade(MixedFile());
    // The import runs once at frame 0 and once at a later frame, where a key set at the current
    // frame instead of frame 0 would show.
    for (int frame : {0, 5}) {
        SCOPED_TRACE(frame);
        Doc()->SetCurFrame(frame);
        SelectTopLevel();
        ASSERT_TRUE(fLayers->ImportPsdLayers(path.c_str()));
        // This relies on the import leaving a direct child of the bone layer selected. Were the
        // selection deeper down, the loop below would search the wrong group, find no switch and
        // stop at the assertion after it.
        auto* container = static_cast<GroupLayer*>(Doc()->SelLayer()->Parent());
        ASSERT_NE(container, nullptr);
        SwitchLayer* sw = nullptr;
        for (int i = 0; i < container->CountLayers(); ++i) {
            if (container->Layer(i)->LayerType() == QuroLayer::LT_SWITCH)
                sw = static_cast<SwitchLayer*>(container->Layer(i));
        }
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(sw->CountLayers(), 3);
        EXPECT_STREQ(sw->GetValue(0), "C");
        // Twenty frames on there is still only the key at frame 0 to go by, so the value must
        // hold.
        EXPECT_STREQ(sw->GetValue(frame + 20), "C");
        // One line covers both rounds: at frame 0 the key must exist, at frame 5 there must be
        // none. The document frame is turned into the layer's own time before the keys are asked.
        EXPECT_EQ(sw->SwitchValues()->HasKey(sw->LayerTime(frame)), frame == 0);
    }
}

TEST_F(PsdImportTest, ImportedLayersGetNoCameraKeysAndNoNameEditor)
{
    // In-place naming is switched on and the camera is turned away from its default, so that a
    // name editor or camera-facing keys would show up if the import handled its layers like ones
    // made by hand.
    QuroGlobals::InlineLayerNaming = true;
    Doc()->fCameraPanTilt.SetValue(0, RV_Vector2(0.3f, 0.6f));
    Doc()->SetCurFrame(0);
    const std::string path = HandMade(MixedFile());
    ASSERT_TRUE(fLayers->ImportPsdLayers(path.c_str()));
    // Both switches must be on once the import is done, or the next layer made by hand would be
    // placed and announced differently.
    EXPECT_TRUE(fLayers->Orient());
    EXPECT_TRUE(fLayers->Announce());
    // A name field without a parent is not on screen, so no row is being renamed.
    EXPECT_EQ(fLayers->List()->NameField()->Parent(), nullptr);

    // An unused layer supplies the key counts to compare with, so the test doesn't depend on how
    // many keys a new layer starts with.
    ImageLayer fresh;
    // The tree is walked with a list of layers still to visit, starting at the container, so
    // groups at any depth are covered without recursion.
    std::vector<QuroLayer*> pending = {Container()};
    int seen = 0;
    while (!pending.empty()) {
        QuroLayer* layer = pending.back();
        pending.pop_back();
        ++seen;
        SCOPED_TRACE(layer->Name());
        EXPECT_EQ(layer->fRotationX.CountKeys(), fresh.fRotationX.CountKeys());
        EXPECT_EQ(layer->fRotationY.CountKeys(), fresh.fRotationY.CountKeys());
        EXPECT_EQ(layer->fRotationZ.CountKeys(), fresh.fRotationZ.CountKeys());
        EXPECT_EQ(layer->fRotationY.GetValue(0), 0.0f);
        EXPECT_EQ(layer->fRotationX.GetValue(0), 0.0f);
        if (layer->IsGroupType()) {
            auto* group = static_cast<GroupLayer*>(layer);
            for (int i = 0; i < group->CountLayers(); ++i)
                pending.push_back(group->Layer(i));
        }
    }
    // The bone layer and the eleven rows below it in MixedFile's expected tree. The exact count
    // shows that the walk reached the whole import and not just the container.
    EXPECT_EQ(seen, 12);
}

TEST_F(PsdImportTest, TheQuestionChoosesLayersOrOneCompositeImage)
{
    const std::string path = HandMade(MixedFile());
    const int before = Doc()->CountLayers();

    AnswerNextAlert(kReturn);
    fLayers->NewImageLayer(path.c_str());
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Import layers individually?"));
    EXPECT_TRUE(AlertSaid(0, "Or as a composite?"));
    ASSERT_EQ(Doc()->CountLayers(), before + 1);
    EXPECT_EQ(Doc()->SelLayer()->Parent()->LayerType(), QuroLayer::LT_BONE);

    // After the first import the selection is inside the bone layer. Without moving it to the top
    // level the composite would land in there as well, and the parent check below would fail.
    SelectTopLevel();
    AnswerNextAlert(kEscape);
    fLayers->NewImageLayer(path.c_str());
    ASSERT_EQ(fAlerts.size(), 2u);
    ASSERT_EQ(Doc()->CountLayers(), before + 2);
    QuroLayer* composite = Doc()->SelLayer();
    EXPECT_EQ(composite->LayerType(), QuroLayer::LT_IMAGE);
    EXPECT_EQ(composite->Parent(), nullptr);
    EXPECT_STREQ(composite->Name(), "made.psd");
    // The composite's source is the plain path, without the "*index*" ending that a single layer
    // of the file gets.
    EXPECT_STREQ(static_cast<ImageLayer*>(composite)->SourceImage(), path.c_str());

    // Any other file asks nothing.
    const std::string png = fFolder.File("still.png");
    RV_BaseImage still;
    ASSERT_EQ(still.Initialize(4, 3, 32), 0);
    // The size is worked out from RowBytes, the real length of a row in memory, times the 3 rows,
    // and not from the width of 4.
    std::memset(still.Bits(), 255, static_cast<size_t>(still.RowBytes()) * 3);
    ASSERT_EQ(RV_ImageIo::SaveImage(png.c_str(), &still, RV_ImageIo::Format_PNG, 100), 0);
    fLayers->NewImageLayer(png.c_str());
    EXPECT_EQ(fAlerts.size(), 2u);
    EXPECT_EQ(Doc()->CountLayers(), before + 3);
}

TEST_F(PsdImportTest, AFileTheReaderCannotOpenMakesNothing)
{
    const int before = Doc()->CountLayers();
    QuroLayer* sel = Doc()->SelLayer();
    // Neither path exists. The first file was never written; the second adds ".none" to a file
    // that was, so it has a real neighbour but no ".psd" ending.
    for (const std::string& path : {fFolder.File("missing.psd"), HandMade(psd_test::File()) + ".none"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(fLayers->ImportPsdLayers(path.c_str()));
        EXPECT_EQ(Doc()->CountLayers(), before);
        EXPECT_EQ(Doc()->SelLayer(), sel);
        // A failed import has to put both switches back too, not just one that runs to its end.
        EXPECT_TRUE(fLayers->Orient());
        EXPECT_TRUE(fLayers->Announce());
    }
    const std::string junk = fFolder.File("junk.psd");
    // The signature and version are those of a Photoshop file but the header stops there, so the
    // reader has to notice the missing rest and can't refuse the file by its first bytes alone.
    imageio_test::WriteFileBytes(junk, {'8', 'B', 'P', 'S', 0, 1});
    EXPECT_FALSE(fLayers->ImportPsdLayers(junk.c_str()));
    EXPECT_EQ(Doc()->CountLayers(), before);
    // ImportPsdLayers reports failure by its return value only and leaves any message to its
    // caller.
    EXPECT_TRUE(fAlerts.empty());
}

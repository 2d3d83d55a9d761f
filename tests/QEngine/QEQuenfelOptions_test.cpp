/*
 * Checks the render settings set and the bridge that keeps a list of such sets: the text they
 * write, the codes they return on failure and the values they hand back. Written blocks go to disk
 * through a BFile and are judged by a Python script run as a separate process, so the expected
 * format does not come from the class under test. Failure paths use a BFile whose printf fails on
 * a chosen call. The later tests work in memory on preset rows, passes and the bridge's current
 * index, then load a written preset back through a scene.
 */
#include "QEngine/QEQuenfelOptions.h"

#include "Base/BFile.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <clocale>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the outside block checker on a written file: "" when it matches, else its complaint.
std::string CheckBlock(const std::string& path, const std::string& header,
                       std::vector<std::string> extra = {})
{
    // The extra arguments go last: either "field=value" pairs that replace the expected defaults,
    // or the --preset switch for a whole preset file.
    std::vector<std::string> args = {"python3", treepaths::InSource("tests/QEngine/tools/settings_block.py"),
                                     path, header};
    args.insert(args.end(), extra.begin(), extra.end());
    testtools::ToolResult result = testtools::RunTool(args, 60);
    return result.status == 0 ? "" : "status " + std::to_string(result.status) + ": " + result.out;
}

// Returns the file's text as read back from disk. The checks are EXPECT because gtest's ASSERT
// macros can only be used in functions returning void.
std::string WriteBlock(const QEQuenfelOptions& options, const std::string& path)
{
    BFile file(path.c_str(), "w");
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(options.Write(&file));
    // Closed before the file is opened for reading, so that no output is still sitting in a
    // buffer.
    file.Close();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file whose n-th printf fails (counted from 1); 0 never fails.
class FailingFile : public BFile {
public:
    explicit FailingFile(int failAt) : mFailAt(failAt) {}
    bool printf(const char* format, ...) override
    {
        // Counted before the comparison below, so the first call is number 1 and a failAt of 0 can
        // never match.
        ++mCalls;
        va_list args;
        va_start(args, format);
        // Longer output is cut to 511 characters by vsnprintf, so mText holds at most that much of
        // one call.
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        // The text is kept even for the call that reports failure.
        mText += buffer;
        return mCalls != mFailAt;
    }
    int mCalls = 0;
    std::string mText;

private:
    int mFailAt;
};

}  // namespace

TEST(QEQuenfelOptions, BlocksMatchTheFormatListInAnyLocale)
{
    if (!testtools::HaveTool("python3"))
        GTEST_SKIP() << "python3 is missing";
    TempFolder folder("velmora-settings");
    QEQuenfelOptions options;
    options.SetName("Draft");
    const std::string path = folder.Path() + "/block.txt";
    // A new set writes the settings header with its name, and every default.
    const std::string text = WriteBlock(options, path);
    // The 20 characters are 16 for the header line with its tab and newline, and 4 for the two
    // tabs, the brace and the newline.
    EXPECT_EQ(text.substr(0, 20), "\tsettings Draft\n\t\t{\n");
    EXPECT_EQ(CheckBlock(path, "settings Draft"), "");

    // Changed values, written under a locale with a decimal comma.
    options.autoMode = 1;
    options.autoValue = 8;
    options.shadowRenderShadingRate = 0.125f;
    options.minShadingRate = 1.25f;
    options.gamma = 1.8f;
    options.toneExposure = -2.5f;
    options.useGamma = false;
    options.passZDepth = true;
    options.passCustom3 = true;
    options.toonOutlineStyle = 8;
    options.giNumSamples = 12345;
    // One entry for each assignment above, with bools as 0 or 1. A field changed in only one of
    // the two places makes the check below fail.
    const std::vector<std::string> changed = {"auto=1",
                                              "autoValue=8",
                                              "shadowRenderShadingRate=0.125",
                                              "minShadingRate=1.25",
                                              "gamma=1.8",
                                              "toneExposure=-2.5",
                                              "useGamma=0",
                                              "passZDepth=1",
                                              "passCustom3=1",
                                              "toonOutlineStyle=8",
                                              "giNumSamples=12345"};
    // A null locale only asks for the current one. The answer is copied into a string because a
    // later setlocale call may overwrite the storage it points to.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // When the locale is not installed, setlocale returns null and leaves the current one in
    // place, so the block is still written and checked.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    WriteBlock(options, path);
    // Put back at once, since the locale belongs to the whole process and would carry over into
    // later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(CheckBlock(path, "settings Draft", changed), "");
    if (!german)
        std::fprintf(stderr, "the de_DE.UTF-8 locale is not installed: written in the C locale only\n");
    // The checker notices a value that differs.
    EXPECT_NE(CheckBlock(path, "settings Draft"), "");

    // After a block was read into it, the set writes the header of its name.
    struct Header {
        const char* name;
        const char* header;
    };
    // The match on the name is case-sensitive: "Draft" gives draftSettings, but "draft" gets the
    // general form, as does a name of the user's own.
    const Header headers[] = {{"Draft", "draftSettings"},
                              {"Production", "productionSettings"},
                              {"draft", "settings draft"},
                              {"Mine", "settings Mine"}};
    for (const Header& h : headers) {
        SCOPED_TRACE(h.name);
        QEQuenfelOptions read;
        read.SetName(h.name);
        // This flag selects the header: the first set in this test, also named Draft, left it
        // alone and wrote "settings Draft".
        read.notFromFile = false;
        WriteBlock(read, path);
        EXPECT_EQ(CheckBlock(path, h.header), "");
    }
}

TEST(QEQuenfelOptions, PresetFilesAndTheirFailures)
{
    QEQuenfelOptions options;
    options.SetName("Quality");
    // Each stage's failure: its code; a failure inside the block is a failure too.
    struct Case {
        int failAt;  // the printf that fails: 1 the brace, 2..4 the version block, 5 the header,
                     // 6..58 the settings block, 59 its closing brace, 60 the last brace
        int expected;
    };
    // Both ends of the stages are covered: call 5 is the first to give -3 and 59 the last, then 60
    // gives -4.
    const Case cases[] = {{1, -1},  {2, -2},  {4, -2},  {5, -3},  {6, -3},
                          {30, -3}, {58, -3}, {59, -3}, {60, -4}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        // A new file for each case, so the count starts again from 1.
        FailingFile file(c.failAt);
        EXPECT_EQ(options.WritePreset(&file), c.expected);
    }
    FailingFile counting(0);
    ASSERT_EQ(options.WritePreset(&counting), 0);
    // 1 brace, 3 version lines, 1 header, 53 settings, 1 closing brace and 1 last brace make 60. A
    // setting added with its own printf moves this total, the late cases above and the ranges in
    // their comment.
    EXPECT_EQ(counting.mCalls, 60);
    // The cast picks the BFile overload; a bare nullptr would fit the path overload equally well.
    EXPECT_EQ(options.WritePreset(static_cast<BFile*>(nullptr)), -1);

    TempFolder folder("velmora-preset");
    // Opening a file for writing does not create its parent folders, so this path cannot be
    // opened.
    std::string bad = folder.Path() + "/missing/folder/p.txt";
    EXPECT_EQ(options.WritePreset(bad.data()), -2);
    std::string good = folder.Path() + "/quality.txt";
    ASSERT_EQ(options.WritePreset(good.data()), 0);
    // Only this last step needs Python, so the return codes above are tested without it.
    if (testtools::HaveTool("python3")) {
        EXPECT_EQ(CheckBlock(good, "settings Quality", {"--preset"}), "");
    }
}

TEST(QEQuenfelOptions, PresetRowsPassesAndEffectiveValues)
{
    // The table is filled before any row is read. Its valid rows are 0 to 8, and an index on
    // either side gives null.
    QEQuenfelOptions::InitAutoDataPresets();
    EXPECT_EQ(QEQuenfelOptions::AutoData(9), nullptr);
    EXPECT_EQ(QEQuenfelOptions::AutoData(-1), nullptr);
    const QEQuenfelAutoData* best = QEQuenfelOptions::AutoData(8);
    ASSERT_NE(best, nullptr);
    EXPECT_FLOAT_EQ(best->minShadingRate, 0.1f);
    EXPECT_EQ(best->pixelSamples, 6);
    EXPECT_EQ(best->maxTextureRes, 4096);
    EXPECT_EQ(best->maxRayDepth, 6);
    EXPECT_TRUE(best->doShadows && best->allowRayTracing && best->useSumAreaTables);
    EXPECT_EQ(best->maxError, 0.0f);

    // Applying a row copies seven values, not maxError.
    QEQuenfelOptions options;
    // A value unlike the row's 0, so a copied maxError would show.
    options.maxError = 0.77f;
    best->ApplyToQuenfelOptions(&options);
    EXPECT_EQ(options.pixelSamples, 6);
    EXPECT_FLOAT_EQ(options.maxError, 0.77f);
    best->ApplyToQuenfelOptions(nullptr);

    // Effective values: the preset row unless in manual mode; row 3 for a row outside the table.
    QEQuenfelOptions set;
    // 11 differs from row 0's single sample, so each result shows whether it came from the table
    // or from the set itself.
    set.pixelSamples = 11;
    set.autoValue = 0;
    EXPECT_EQ(set.EffectiveValues().pixelSamples, 1);
    set.autoValue = 42;
    EXPECT_EQ(set.EffectiveValues().maxTextureRes, 1280);
    set.autoMode = 1;
    EXPECT_EQ(set.EffectiveValues().pixelSamples, 11);

    // Passes by index, not by their order in the block.
    bool QEQuenfelOptions::*const byIndex[8] = {&QEQuenfelOptions::passNormal,
                                                &QEQuenfelOptions::passToonID,
                                                &QEQuenfelOptions::passZDepth,
                                                &QEQuenfelOptions::passPoint,
                                                &QEQuenfelOptions::passTextureCoordinates,
                                                &QEQuenfelOptions::passCustom1,
                                                &QEQuenfelOptions::passCustom2,
                                                &QEQuenfelOptions::passCustom3};
    for (int i = 0; i < 8; ++i) {
        // A fresh set each time: exactly one pass may be on, which also shows that all eight start
        // off.
        QEQuenfelOptions one;
        one.SetExtraOutput(i, true);
        EXPECT_TRUE(one.*byIndex[i]) << i;
        EXPECT_TRUE(one.ExtraOutput(i)) << i;
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(one.ExtraOutput(j), i == j) << i << " " << j;
    }
    QEQuenfelOptions none;
    // Indices outside 0 to 7 are ignored; the loop below shows that no real pass was switched on
    // instead.
    none.SetExtraOutput(8, true);
    none.SetExtraOutput(-1, true);
    EXPECT_FALSE(none.ExtraOutput(8));
    for (int j = 0; j < 8; ++j)
        EXPECT_FALSE(none.ExtraOutput(j));

    // Names keep at most 255 characters; copies take every field.
    const std::string longName(300, 'n');
    none.SetName(longName.c_str());
    EXPECT_EQ(std::strlen(none.name), 255u);
    none.notFromFile = false;
    none.giBounces = 2;
    QEQuenfelOptions copy;
    // Assigned to a set that already exists, so this runs the assignment operator and not the copy
    // constructor.
    copy = none;
    EXPECT_EQ(std::string(copy.name), std::string(255, 'n'));
    EXPECT_FALSE(copy.notFromFile);
    EXPECT_EQ(copy.giBounces, 2);
}

TEST(QEQuenfelOptions, TheBridgeKeepsItsSets)
{
    // A bridge without a scene still starts with one unnamed set, and that set is current.
    QEQuenfelInterface bridge(nullptr);
    ASSERT_EQ(bridge.OptionsCount(), 1);
    EXPECT_EQ(bridge.OptionsIndex(), 0);
    QEQuenfelOptions* first = bridge.QuenfelOptionsPtr();
    EXPECT_STREQ(first->name, "");

    // Index equal to the count: ignored; -1: the fallback set.
    bridge.SetOptionsIndex(1);
    EXPECT_EQ(bridge.QuenfelOptionsPtr(), first);
    QEQuenfelOptions minimal;
    minimal.pixelSamples = 9;
    QEQuenfelOptions* fallback = bridge.SetMinimalSceneOptions(&minimal);
    bridge.SetOptionsIndex(-1);
    EXPECT_EQ(bridge.QuenfelOptionsPtr(), fallback);
    EXPECT_EQ(bridge.QuenfelOptionsPtr()->pixelSamples, 9);
    // Looking up an index outside the list gives the fallback set too, not null.
    EXPECT_EQ(bridge.QuenfelOptionsPtrByIndex(7), fallback);
    bridge.SetOptionsIndex(0);

    // Twelve more sets, named in order; then removals below half the capacity shrink the storage.
    for (int i = 1; i <= 12; ++i) {
        QEQuenfelOptions* added = bridge.AddOneQuenfelOptions();
        ASSERT_NE(added, nullptr);
        added->SetName(("set" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(bridge.OptionsIndex(), 0);
    // Starts at a value no search gives, so both the hit and the miss must write it: 7 when found,
    // -1 when not.
    long index = 99;
    EXPECT_NE(bridge.FindQuenfelOptionsByName("set7", &index), nullptr);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(bridge.FindQuenfelOptionsByName("SET7", &index), nullptr);
    EXPECT_EQ(index, -1);
    bridge.SetOptionsIndex(5);
    // Each removal moves the next set down into index 2, so set2 to set10 go and 13 - 9 = 4
    // remain. Index 40 is outside the list and removes nothing.
    for (int i = 0; i < 9; ++i)
        bridge.RemoveOneQuenfelOptions(2);
    bridge.RemoveOneQuenfelOptions(40);
    ASSERT_EQ(bridge.OptionsCount(), 4);
    const char* order[] = {"", "set1", "set11", "set12"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(bridge.QuenfelOptionsPtrByIndex(i)->name, order[i]);
    EXPECT_EQ(bridge.OptionsIndex(), 5);  // not moved: now beyond the list, so the fallback set
    EXPECT_EQ(bridge.QuenfelOptionsPtr(), fallback);

    // Reverting copies the defaults into the current set only.
    QEQuenfelOptions draft;
    draft.pixelSamples = 1;
    draft.SetName("D");
    bridge.SetDefaultDraftOptions(&draft);
    bridge.RevertToDefaultDraftOptions();  // no current set: nothing
    // Index 2 holds set11. Its name becomes "D" because the revert copies the name along with the
    // values.
    bridge.SetOptionsIndex(2);
    bridge.RevertToDefaultDraftOptions();
    EXPECT_STREQ(bridge.QuenfelOptionsPtr()->name, "D");
    EXPECT_STREQ(bridge.QuenfelOptionsPtrByIndex(1)->name, "set1");
}

TEST(QEQuenfelOptions, SceneBridgeDefaultsAndPresetLoading)
{
    QEScene scene(nullptr, nullptr);
    // The test owns the bridge while the scene only points to it. Destroying the bridge clears
    // that pointer, so the scene is declared first and outlives it.
    std::unique_ptr<QEQuenfelInterface> bridge(QEQuenfelInterface::CreateForScene(&scene));
    EXPECT_EQ(scene.mQuenfelInterface, bridge.get());
    bridge->RevertToDefaultProductionOptions();
    // Fetched once and read again after the second revert, which works because reverting
    // overwrites the current set in place.
    const QEQuenfelOptions* current = bridge->QuenfelOptionsPtr();
    EXPECT_TRUE(current->smoothPolys);
    EXPECT_TRUE(current->doShadows);
    EXPECT_EQ(current->pixelSamples, 3);
    bridge->RevertToDefaultDraftOptions();
    EXPECT_FALSE(current->smoothPolys);
    EXPECT_FALSE(current->doShadows);
    EXPECT_FLOAT_EQ(current->minShadingRate, 2.0f);
    EXPECT_EQ(current->pixelSamples, 1);
    EXPECT_EQ(current->autoMode, 0);
    EXPECT_EQ(current->autoValue, 3);
    // InitAutoDataPresets is not called in this test, so when it runs alone the rows must already
    // have been filled by this point.
    ASSERT_NE(QEQuenfelOptions::AutoData(4), nullptr);
    EXPECT_EQ(QEQuenfelOptions::AutoData(4)->maxTextureRes, 1536);

    // Refusals leave every set as it was.
    QEQuenfelOptions target;
    // 3 is not the default of 7, so a refused load that still touched the target would show.
    target.giBounces = 3;
    QEQuenfelInterface sceneless(nullptr);
    EXPECT_EQ(sceneless.LoadPresetFile(&target, "/nonexistent"), -1);
    EXPECT_EQ(bridge->LoadPresetFile(nullptr, "/nonexistent"), -1);
    EXPECT_EQ(bridge->LoadPresetFile(&target, "/nonexistent/preset.txt"), -2);
    EXPECT_EQ(bridge->OptionsCount(), 1);
    EXPECT_EQ(target.giBounces, 3);

    // A file is read through the scene reader into a set of its own, copied out and removed.
    TempFolder folder("velmora-preset-load");
    QEQuenfelOptions written;
    written.SetName("Fast");
    std::string path = folder.Path() + "/fast.txt";
    ASSERT_EQ(written.WritePreset(path.data()), 0);
    // A second set is added and made current, so the checks after the load can tell that both the
    // count and the index came back to what they were.
    bridge->AddOneQuenfelOptions();
    bridge->SetOptionsIndex(1);
    EXPECT_EQ(bridge->LoadPresetFile(&target, path.c_str()), 0);
    EXPECT_EQ(bridge->OptionsCount(), 2);
    EXPECT_EQ(bridge->OptionsIndex(), 1);
    EXPECT_FALSE(bridge->LoadingPreset());
    EXPECT_EQ(target.giBounces, 7);  // the new set's values came back
    bridge.reset();
    EXPECT_EQ(scene.mQuenfelInterface, nullptr);
}

TEST(QEQuenfelOptions, RenderPresetsFolderIsInTheUserPreferences)
{
    const BString folder = QEQuenfelInterface::MakeRenderPresetsSearchPath();
    if (folder.IsEmpty())
        GTEST_SKIP() << "no user preferences folder";
    const std::string text = folder.c_str();
    // "/RenderPresets" is 14 characters long, so this compares the end of the path.
    EXPECT_EQ(text.substr(text.size() - 14), "/RenderPresets");
    char buffer[1024];
    QEQuenfelInterface::MakeRenderPresetsSearchPath(buffer);
    EXPECT_EQ(std::string(buffer), text);
    // A null buffer is accepted and nothing is written.
    QEQuenfelInterface::MakeRenderPresetsSearchPath(nullptr);
}

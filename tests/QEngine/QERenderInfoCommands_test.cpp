// Render settings in the scene text ("renderDefaults" with its settings sets, render presets) and
// the illustration settings ("illustrationParms") with the hidden-line renderer's settings.
#include "QEngine/QERenderInfoCommands.h"

#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEIllustrationSettings.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelOptions.h"
#include "QEngine/QERenderOptions.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Gives each test a scene with its bridge, a string table and known global settings. Tests feed
// scene text through Read and then look at the bridge's sets, the scene or the globals. The
// handlers write to globals, so the fixture keeps the old values and puts them back afterwards.
class RenderInfo : public ::testing::Test {
protected:
    RenderInfo()
    {
        // High enough for the GI keywords, which are ignored at 7.0 and read at 8.0. The next line
        // matters as much: the blocks are skipped while a file is being imported.
        gFileVersion = 8.2f;
        gImportingFile = 0;
        strings = std::make_unique<InstalledStringTable>(XMLStringRes::DefaultFilePath(), "English", false);
        bridge.reset(QEQuenfelInterface::CreateForScene(&s.scene));
    }
    ~RenderInfo() override
    {
        // Explicitly first, while the scene it was created for and the string table still exist.
        bridge.reset();
        // The whole struct is copied back, so whatever fields a test changed return together.
        gHidLineResolver = savedResolver;
        gOutputResX = savedX;
        gOutputResY = savedY;
        gOrigOutputResX = savedOrigX;
    }
    // Top-level text through the handlers of both blocks.
    void Read(const std::string& text)
    {
        // A new parser for each call: what carries over from one Read to the next lives in the
        // scene, the bridge and the globals.
        QEParser parser;
        parser.SetScene(&s.scene);
        parser.AddCommand("renderDefaults", tovelDocCmd_renderInfoBlock, 0);
        parser.AddCommand("illustrationParms", tovelDocCmd_illustrationBlock, 0);
        // The outer braces make the text the body of one block, so the two commands registered
        // above are met at its top level.
        MemoryFile file("{\n" + text + "\n}\n");
        parser.ParseAsciiStream(&file);
    }
    // Gives the bridge's own set, not a copy, or null if no set has that name. The index is filled
    // in by the search and not used here.
    QEQuenfelOptions* Set(const char* name)
    {
        long index = -1;
        return bridge->FindQuenfelOptionsByName(name, &index);
    }

    Restore<float> version{gFileVersion};
    Restore<uint8_t> importing{gImportingFile};
    // Copied as a member, before the constructor body and before the test, so it holds the state
    // from outside.
    QEHidLineResolver savedResolver = gHidLineResolver;
    int32_t savedX = gOutputResX, savedY = gOutputResY, savedOrigX = gOrigOutputResX;
    // Declared before strings and bridge, so it is destroyed after them; the bridge works on this
    // scene.
    LayerScene s;
    std::unique_ptr<InstalledStringTable> strings;
    std::unique_ptr<QEQuenfelInterface> bridge;
};

}  // namespace

TEST_F(RenderInfo, NamedSetsAreFoundOrAppendedAndTheOldSetStaysCurrent)
{
    ASSERT_EQ(bridge->OptionsCount(), 1);
    // Pins the current set, so that the check after the read can tell whether reading a set moved
    // it.
    bridge->SetOptionsIndex(0);
    // The name runs to the end of the line, so it may contain spaces.
    Read("renderDefaults\n{\nsettings Night shots\n{\npixelSamples 9\nminShadingRate 0.25\n}\n}\n");
    ASSERT_EQ(bridge->OptionsCount(), 2);
    // The new set is appended at index 1 and the current index stays at 0: reading a set does not
    // select it.
    EXPECT_EQ(bridge->OptionsIndex(), 0);
    QEQuenfelOptions* night = Set("Night shots");
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(night->pixelSamples, 9);
    EXPECT_FLOAT_EQ(night->minShadingRate, 0.25f);
    EXPECT_FALSE(night->notFromFile);
    // A set block without "useGamma" leaves gamma correction off; a new set has it on.
    EXPECT_TRUE(QEQuenfelOptions().useGamma);
    EXPECT_FALSE(night->useGamma);
    // The same name again reads into the same set.
    Read("renderDefaults\n{\nsettings Night shots\n{\nuseGamma 1\nbucketSize 16\n}\n}\n");
    // Still two sets, and the old pointer shows the new values, so the block went into the set
    // already there.
    EXPECT_EQ(bridge->OptionsCount(), 2);
    EXPECT_EQ(night->bucketSize, 16);
    EXPECT_TRUE(night->useGamma);
}

TEST_F(RenderInfo, DraftAndProductionBlocksEndOnTheirPresetRows)
{
    BString draft, production;
    ASSERT_TRUE(gXMLStringRes != nullptr);
    // The sets are named from the string table, so the test looks the names up there instead of
    // spelling them out.
    gXMLStringRes->GetStringResNoAssert(58, 6, draft, false, false);
    gXMLStringRes->GetStringResNoAssert(58, 9, production, false, false);
    Read(
        "renderDefaults\n{\ndraftSettings\n{\nautoValue 5\nauto 0\n}\n"
        "productionSettings\n{\nautoValue 12\nauto 3\n}\n}\n");
    QEQuenfelOptions* d = Set(draft.c_str());
    QEQuenfelOptions* p = Set(production.c_str());
    ASSERT_TRUE(d != nullptr && p != nullptr);
    // The block gave autoValue 5 and auto 0, yet both end as 1: the preset row is applied over
    // what was read.
    EXPECT_EQ(d->autoValue, 1);
    EXPECT_EQ(d->autoMode, 1);
    EXPECT_EQ(p->autoValue, 7);  // 12 was ignored, the row before it lay within the table
    EXPECT_EQ(p->autoMode, 1);
}

TEST_F(RenderInfo, SetKeywordsByFileVersionAndTheirFixedValues)
{
    struct Case {
        float version;
        bool gi;
    };
    // The same text is read under both versions. At 7.0 the three GI keywords must leave the
    // defaults alone, at 8.0 they must take effect.
    for (const Case& c : {Case{7.0f, false}, Case{8.0f, true}}) {
        SCOPED_TRACE(c.version);
        gFileVersion = c.version;
        // A name for each pass, v7 and v8, so the second pass gets a new set and not one filled by
        // the first.
        const std::string name = "v" + std::to_string(static_cast<int>(c.version));
        Read("renderDefaults\n{\nsettings " + name +
             "\n{\nuseGI 1\ngiBounces 2\ngiIntensity 0.5\nocclusionCulling 0\npassZDepth 1\n"
             "autoValue 9\nhdriOutput 4\n}\n}\n");
        QEQuenfelOptions* set = Set(name.c_str());
        ASSERT_NE(set, nullptr);
        // An untouched set supplies the expected defaults, so the test need not repeat their
        // numbers.
        const QEQuenfelOptions fresh;
        EXPECT_EQ(set->useGI, c.gi);
        EXPECT_EQ(set->giBounces, c.gi ? 2 : fresh.giBounces);
        EXPECT_FLOAT_EQ(set->giIntensity, c.gi ? 0.5f : fresh.giIntensity);
        // The text says 0, but this setting stays on whatever the file asks for.
        EXPECT_TRUE(set->occlusionCulling);
        // The passZDepth keyword lands in the extra output with index 2.
        EXPECT_TRUE(set->ExtraOutput(2));
        // Inside a settings block autoValue 9 is passed over and the default remains.
        EXPECT_EQ(set->autoValue, fresh.autoValue);
        // The 4 in the text becomes plain true.
        EXPECT_TRUE(set->hdriOutput);
    }
}

TEST_F(RenderInfo, RendererOutputSizeAndScanlineSettings)
{
    struct Case {
        const char* word;
        int32_t renderer;
    };
    // The words for renderer 0 are kept apart by sketch, so k5 has to switch back from 2 and
    // cannot pass on a value left by k4.
    for (const Case& c : {Case{"k4", 0}, Case{"sketch", 2}, Case{"k5", 0}, Case{"preview", 3}}) {
        Read(std::string("renderDefaults\n{\nuseRenderer ") + c.word + "\n}\n");
        EXPECT_EQ(s.scene.mRenderOptions->Renderer(), c.renderer) << c.word;
        // The resolver's flag follows the renderer: 1 for renderer 0, 0 for the others.
        EXPECT_EQ(gHidLineResolver.rayRenderer, c.renderer == 0 ? 1 : 0) << c.word;
    }
    // An unknown word changes nothing: renderer 3 is left from preview, the last word of the loop.
    Read("renderDefaults\n{\nuseRenderer cartoon\n}\n");
    EXPECT_EQ(s.scene.mRenderOptions->Renderer(), 3);
    EXPECT_EQ(gHidLineResolver.rayRenderer, 0);

    Read(
        "renderDefaults\n{\nresScale 1\nnewWinWidth 800\nnewWinHeight 601\nnewWinDPI 144\n"
        "toNewWindow 1\nKd 0.5\nNs 12\nantialiasing 256\nuseBump 3\ncastShadows 0\nrenderOver black\n"
        "reuseShadowMaps 2\nautoScaleToView 0\n}\n");
    EXPECT_EQ(gOrigOutputResX, 800);
    // With resScale 1 the output is half the size given, rounded up: 800 becomes 400 and 601
    // becomes 301. The size as read stays in the gOrig values.
    EXPECT_EQ(gOutputResX, 400);
    EXPECT_EQ(gOrigOutputResY, 601);
    EXPECT_EQ(gOutputResY, 301);
    EXPECT_EQ(gBgHRes, 144.0);
    // Stays 0 although the text sets toNewWindow to 1.
    EXPECT_EQ(gHidLineResolver.renderToNewWindow, 0);
    EXPECT_FLOAT_EQ(gHidLineResolver.GetKd(), 0.5f);
    EXPECT_FLOAT_EQ(gHidLineResolver.GetNs(), 12.0f);
    EXPECT_FALSE(gHidLineResolver.GetAntialiasing());  // the low byte of 256
    // Kept as the number 3, not reduced to a switch.
    EXPECT_EQ(gHidLineResolver.mUseBump, 3);
    EXPECT_EQ(gHidLineResolver.castShadows, 0);
    EXPECT_EQ(gHidLineResolver.renderOnBlack, 1);
    EXPECT_TRUE(s.scene.mRenderOptions->mReuseShadowMaps);
    EXPECT_EQ(s.scene.mRenderOptions->mAutoScaleToView, 0);
    Read("renderDefaults\n{\nrenderOver paper\n}\n");
    // The word paper selects the background colour, and choosing it turns off the black chosen by
    // the read before.
    EXPECT_EQ(gHidLineResolver.renderOnBlack, 0);
    EXPECT_EQ(gHidLineResolver.renderOnBGColor, 1);
}

TEST_F(RenderInfo, RenderQualityCopiesANamedSetWhenEnoughSetsExist)
{
    bridge->SetOptionsIndex(0);
    // Points at set 0, the one renderQuality copies into, so the result can be read through it
    // after both calls.
    QEQuenfelOptions* current = bridge->QuenfelOptionsPtr();
    current->SetName("Mine");
    // Production becomes index 1, but with two sets in all renderQuality 1 is still ignored.
    Read("renderDefaults\n{\nsettings Production\n{\npixelSamples 7\n}\nrenderQuality 1\n}\n");
    EXPECT_NE(current->pixelSamples, 7) << "two sets are too few";
    // Other brings the count to three, so now renderQuality 1 copies set 1, Production with its 7
    // samples. The 5 after it lies beyond the last set and must not disturb the copy.
    Read("renderDefaults\n{\nsettings Other\n{\n}\nrenderQuality 1\nrenderQuality 5\n}\n");
    EXPECT_EQ(current->pixelSamples, 7);
    // The copy takes the settings but leaves the target its own name.
    EXPECT_STREQ(current->name, "Mine");
}

TEST_F(RenderInfo, BlocksAreSkippedWithoutABridgeOrWhileImporting)
{
    // The width before either read, since the global may hold anything when the test starts.
    const int32_t width = gOrigOutputResX;
    gImportingFile = 1;
    Read("renderDefaults\n{\nnewWinWidth 1234\n}\nillustrationParms\n{\nbgStyle 3\n}\n");
    EXPECT_EQ(gOrigOutputResX, width);
    // 8 is the value a new scene starts with, so the 3 in the text was not read.
    EXPECT_EQ(s.scene.mIllustrationSettings->bgStyle, 8);
    gImportingFile = 0;
    // Importing is off again, so only the lack of a bridge can stop the second read.
    bridge.reset();
    Read("renderDefaults\n{\nnewWinWidth 1234\n}\n");
    EXPECT_EQ(gOrigOutputResX, width);
}

TEST_F(RenderInfo, APresetLoadsBackWithEverySettingEqual)
{
    QEngineRegisterAll();
    QEQuenfelOptions written;
    written.SetName("Everything");
    written.autoMode = 1;
    written.autoValue = 6;
    written.shadowRenderShadingRate = 3.5f;
    written.maxRayDepth = 9;
    written.filterSize = 3;
    written.filterType = 2;
    written.pixelSamples = 5;
    written.bucketSize = 32;
    written.motionSamples = 4;
    written.allowRayTracing = true;
    written.minShadingRate = 0.125f;
    written.maxTextureRes = 2048;
    written.hairShadingRate = 4.0f;
    written.doShadows = false;
    written.smoothPolys = true;
    written.backfaceCull = true;
    written.allowDisplacement = false;
    written.drawToonOutline = true;
    written.toonOutlineStyle = 5;
    written.shadowOnlyRender = true;
    written.giOnlyRender = true;
    written.useK5renderer = false;
    written.motionBlur = true;
    written.useDOF = true;
    written.useSumAreaTables = true;
    written.minDisplacementBounds = 0.75f;
    written.useTextureCache = false;
    written.zipTextureCache = true;
    written.rayAccelerator = 1;
    written.maxError = 0.25f;
    written.maxICSampleSize = 5.5f;
    written.giIntensity = 1.5f;
    written.giNumSamples = 64;
    written.giBounces = 3;
    written.giMaxError = 0.375f;
    written.useGI = true;
    written.hdriOutput = true;
    written.gamma = 1.8f;
    written.useGamma = true;
    written.toneMapper = 2;
    written.toneGain = 0.5f;
    written.toneExposure = 2.25f;
    // Alternating on and off, so an output stored under its neighbour's index shows up.
    for (int i = 0; i < QEQuenfelOptions::kExtraOutputCount; ++i)
        written.SetExtraOutput(i, i % 2 == 0);
    TempFolder folder("qerender-preset");
    // Not const, because WritePreset is handed a writable pointer through data().
    std::string path = folder / "everything.txt";
    ASSERT_EQ(written.WritePreset(path.data()), 0);
    QEQuenfelOptions loaded;
    ASSERT_EQ(bridge->LoadPresetFile(&loaded, path.c_str()), 0);

    // Some fields are compared directly, so these checks do not depend on Write, which the
    // comparison below uses for both sides.
    EXPECT_EQ(loaded.autoMode, 1);
    EXPECT_EQ(loaded.autoValue, 6);
    EXPECT_EQ(loaded.giBounces, 3);
    EXPECT_TRUE(loaded.useGamma);
    EXPECT_FLOAT_EQ(loaded.toneExposure, 2.25f);
    // Every setting: both sets' blocks are the same under the same name.
    loaded.SetName(written.name);
    MemoryOutFile a, b;
    ASSERT_TRUE(written.Write(&a));
    ASSERT_TRUE(loaded.Write(&b));
    EXPECT_EQ(b.text, a.text);
    for (int i = 0; i < QEQuenfelOptions::kExtraOutputCount; ++i)
        EXPECT_EQ(loaded.ExtraOutput(i), i % 2 == 0) << i;
}

// ==== illustration and hidden-line settings =======================================================

TEST_F(RenderInfo, IllustrationBlockReadsAndAFreshSceneWritesItsCreationValues)
{
    QEIllustrationSettings* ill = s.scene.mIllustrationSettings;
    ASSERT_NE(ill, nullptr);
    // Written before anything is read, so the text shows the values the settings are created with.
    MemoryOutFile fresh;
    EXPECT_TRUE(ill->WriteIllustrationParms(&fresh));
    for (const char* line : {"\nillustrationParms \n\t{\n", "\tnormalSegCutOff 255\n", "\tbgStyle 8\n",
                             "\tthresholdGradient 1\n", "\tliteFactor2 1.000000\n",
                             "\tbgStrokeParms\n\t\t{\n\t\tlineLength 20\n\t\tdensity 0.200000\n",
                             "\tfgStrokeParms\n\t\t{\n\t\tlineLength 12\n\t\tdensity 0.120000\n",
                             "\t\tbrushStyle 1\n\t\t}\n\tedgeStrokeParms\n"})
        EXPECT_NE(fresh.text.find(line), std::string::npos) << line << "\n" << fresh.text;

    Read(
        "illustrationParms\n{\nthresholdGradient 0\ncoloredLines 1\ncombineColor 258\nbgStyle 3\n"
        "liteFactor3 0.5\nedgeStrokeParms\n{\ncoloredLines 256\nopacity 0.25\nlineLength 7\n}\n}\n");
    // The 0 in the text is not taken; the value stays at 1.
    EXPECT_EQ(ill->thresholdGradient, 1);
    // One coloredLines at the top of the block reaches all three stroke settings. The edge block
    // comes later in the text, so its own line wins there.
    EXPECT_EQ(ill->mFgStrokeParms.coloredLines, 1);
    EXPECT_EQ(ill->mBgStrokeParms.coloredLines, 1);
    EXPECT_EQ(ill->mEdgeStrokeParms.coloredLines, 0);  // its own line, low byte of 256
    // Only the low byte is kept: 258 is 256 + 2, which leaves 2.
    EXPECT_EQ(ill->combineColor, 2);
    EXPECT_EQ(ill->bgStyle, 3);
    EXPECT_FLOAT_EQ(ill->liteFactor3, 0.5f);
    EXPECT_FLOAT_EQ(ill->mEdgeStrokeParms.opacity, 0.25f);
    EXPECT_EQ(ill->mEdgeStrokeParms.lineLength, 7);

    // Sets all three strokes to 1 again, the edge included, which was 0 until now. The loop below
    // relies on that.
    Read("illustrationParms\n{\ncoloredLines 1\n}\n");
    MemoryOutFile out;
    ill->WriteIllustrationParms(&out);
    // Written in each stroke block only.
    size_t count = 0;
    for (size_t at = out.text.find("coloredLines"); at != std::string::npos;
         at = out.text.find("coloredLines", at + 1)) {
        ++count;
        // Starts two characters early to take in the tabs: 2 tabs, 12 letters, a space, the digit
        // and the newline make 17. A line at the top level would have only one tab and fail.
        EXPECT_EQ(out.text.compare(at - 2, 17, "\t\tcoloredLines 1\n"), 0);
    }
    EXPECT_EQ(count, 3u);

    // Written by the scene writer after the doc block, read back by the scene reader.
    TempFolder folder("qeillustration-scene");
    // Neither the creation value 8 nor the 3 read earlier, so a match at the end can come only
    // from the saved text.
    ill->bgStyle = 5;
    ill->mFgStrokeParms.density = 0.5f;
    std::unique_ptr<BFile> file(
        BFile::OpenFile((folder / "scene.txt").c_str(), BFile::kBFileWrite | BFile::kBFileCreate, false));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(s.scene.DoSaveV2(file.get(), 0), 1);
    const std::string text = TempFolder::Read(folder / "scene.txt");
    const size_t doc = text.find("\ndoc"), illustration = text.find("illustrationParms");
    ASSERT_NE(illustration, std::string::npos) << text;
    // Also fails if there is no doc block, since npos is larger than any position found.
    EXPECT_LT(doc, illustration);
    *ill = QEIllustrationSettings();
    // Cuts out the block up to its closing brace, which has one tab; the stroke blocks close with
    // two and do not match. The 4 takes in the newline, tab, brace and newline. The settings were
    // reset just before, so the values must come from this text.
    Read(text.substr(illustration, text.find("\n\t}\n", illustration) + 4 - illustration));
    EXPECT_EQ(ill->bgStyle, 5);
    EXPECT_FLOAT_EQ(ill->mFgStrokeParms.density, 0.5f);
}

// A plain test on a local resolver, so the fixture and the global one are not involved.
TEST(HidLineResolver, SwitchesAndRenderOverBytes)
{
    QEHidLineResolver r;
    // A number other than 0 and 1 must also read back as on.
    r.SetAntialiasing(2);
    EXPECT_TRUE(r.GetAntialiasing());
    r.SetAntialiasing(0);
    EXPECT_FALSE(r.GetAntialiasing());
    r.SetRenderOnBlack();
    r.SetRenderOnBGPict();
    // The render-over switches exclude each other: the background picture clears the black set
    // just before, so the other three add up to 0.
    EXPECT_EQ(r.renderOnBlack + r.renderOnBGColor + r.renderOnBGShader, 0);
    EXPECT_EQ(r.renderOnBGPict, 1);
    r.SetBumpStrength(0.25f);
    r.SetTextureStrength(0.5f);
    // The two strengths were given different values, so a mix-up between their fields would show.
    EXPECT_FLOAT_EQ(r.GetBumpStrength(), 0.25f);
    EXPECT_FLOAT_EQ(r.GetTextureStrength(), 0.5f);
}

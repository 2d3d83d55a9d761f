// Render options: scaled output sizes and the globals they keep in step, the renderer flag and
// names; the control prop's shading exclusions and its block.
#include "QEngine/QERenderOptions.h"

#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <gtest/gtest.h>

namespace {

// Copies the three globals when it is made and puts them back when it leaves scope, so a test that
// returns early still restores them. Declare it before the first call that may change them,
// because it keeps the values it finds at that moment.
struct SavedOutput {
    SavedOutput() : x(gOutputResX), y(gOutputResY), state(gHidLineResolver) {}
    ~SavedOutput()
    {
        gOutputResX = x;
        gOutputResY = y;
        gHidLineResolver = state;
    }
    int32_t x, y;
    QEHidLineResolver state;
};

TEST(QERenderOptions, ScaledSizesRoundUp)
{
    struct Case {
        int32_t scale;
        int32_t width;
        int32_t scaled;
    };
    // Half and quarter sizes round up: 641 / 2 = 320.5 gives 321 and 641 / 4 = 160.25 gives 161,
    // while 640 divides evenly. Scale 7 is not a known scale and leaves the width as it is.
    const Case cases[] = {{0, 641, 641}, {1, 641, 321}, {2, 641, 161},
                          {1, 640, 320}, {2, 640, 160}, {7, 641, 641}};
    SavedOutput keep;
    for (const Case& c : cases) {
        QERenderOptions options;
        options.mResScale = c.scale;
        options.mOutputResX = c.width;
        EXPECT_EQ(options.RenderResolutionX(), c.scaled) << c.scale << " " << c.width;
    }
}

TEST(QERenderOptions, SizeAndScaleSettersKeepTheGlobalOutputSizeInStep)
{
    SavedOutput keep;
    QERenderOptions options;
    options.SetResScale(QERenderOptions::kHalfSize);
    EXPECT_EQ(gOutputResX, 320);
    EXPECT_EQ(gOutputResY, 240);
    // The member keeps the unscaled 800 while the global gets the size to render, 800 / 2 = 400,
    // because the half scale set before still holds.
    options.SetOutputResX(800);
    EXPECT_EQ(gOutputResX, 400);
    EXPECT_EQ(options.mOutputResX, 800);
    // These members are written directly, past the setters, to give Init values that differ from
    // its defaults.
    options.mRenderer = 2;
    options.mReuseShadowMaps = true;
    options.mAutoScaleToView = 0;
    options.Init();
    EXPECT_EQ(options.Renderer(), 0);
    EXPECT_EQ(options.mResScale, 0);
    EXPECT_EQ(options.mOutputResX, 640);
    EXPECT_EQ(options.mOutputResY, 480);
    EXPECT_EQ(options.mAutoScaleToView, 2);
    EXPECT_FALSE(options.mReuseShadowMaps);
    // After Init the object says 640 at full scale while the global still holds 400 from the
    // earlier setter. Calling Init alone therefore does not bring the two back in step.
    EXPECT_EQ(gOutputResX, 400) << "Init leaves the globals";
    EXPECT_EQ(gOutputResY, 240);
}

TEST(QERenderOptions, TheRendererSetsTheRayRendererFlag)
{
    SavedOutput keep;
    QERenderOptions options;
    options.SetRenderer(2);
    EXPECT_EQ(gHidLineResolver.rayRenderer, 0);
    options.SetRenderer(0);
    EXPECT_EQ(gHidLineResolver.rayRenderer, 1);
    // The production renderers are the first two.
    const uint8_t saved = gHidLineResolver.productionRenderer;
    const int32_t renderers[] = {QERenderOptions::kFlarion, QERenderOptions::kKorvu4,
                                 QERenderOptions::kSketch, QERenderOptions::kPreview};
    // Runs parallel to renderers: entry i is the flag expected after renderers[i] is set.
    const uint8_t production[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        options.SetRenderer(renderers[i]);
        EXPECT_EQ(gHidLineResolver.productionRenderer, production[i]) << renderers[i];
    }
    options.SetRenderer(0);
    gHidLineResolver.productionRenderer = saved;
}

TEST(QERenderOptions, RendererNamesComeFromTheTableOrEnglish)
{
    EXPECT_STREQ(RendererStrFromEnum(QERenderOptions::kPreview).c_str(), "Preview");
    EXPECT_STREQ(RendererStrFromEnum(QERenderOptions::kFlarion).c_str(), "Flarion");
    // The casts make values that have no name, one of them negative. Both must answer an empty
    // string, so a caller can print the result without checking the range first.
    EXPECT_STREQ(RendererStrFromEnum(static_cast<QERenderOptions::E_Renderer>(7)).c_str(), "");
    EXPECT_STREQ(RendererStrFromEnum(static_cast<QERenderOptions::E_Renderer>(-1)).c_str(), "");
}

TEST(QERenderOptions, ASceneOwnsOptionsThatInitRenderOptionsResets)
{
    QEScene scene(nullptr, nullptr);
    ASSERT_NE(scene.mRenderOptions, nullptr);
    QERenderOptions* options = scene.mRenderOptions;
    options->mOutputResX = 100;
    scene.InitRenderOptions();
    // The reset works on the object in place. Code that holds the options pointer can go on using
    // it after InitRenderOptions.
    EXPECT_EQ(scene.mRenderOptions, options);
    EXPECT_EQ(options->mOutputResX, 640);
}

TEST(QEControlProp, TakesNoPartInShadingAndWritesItsBlockUnlessLeftOut)
{
    LayerScene fixture;
    QEControlProp* prop =
        static_cast<QEControlProp*>(QEScene::CreateObject(QEControlProp::kID, &fixture.scene, nullptr));
    ASSERT_NE(prop, nullptr);
    prop->SetInternalName("FocusDistanceControl");
    fixture.scene.AddActorToEnd(prop, false, false);
    prop->IControlProp();
    EXPECT_EQ(prop->mFlags & kActorCastsShadow, 0u);
    EXPECT_EQ(prop->mRenderAttrs->visibleInReflections, 0);
    EXPECT_EQ(prop->mIncludeInDepthCue, 0);
    EXPECT_EQ(prop->mUseZBuffer, 0);

    const uint32_t savedFlags = gIOFlags, savedFlags2 = gIOFlags2;
    struct Case {
        uint32_t flags, flags2;
        bool selected;
        bool written;
    };
    // With kIOSelectedOnly the block is written just for a selected prop. Bit 0x1 in the second
    // flag word suppresses it even when the prop is selected, as the last case shows.
    const Case cases[] = {{0x21, 0, false, true},
                          {0x21 | kIOSelectedOnly, 0, false, false},
                          {0x21 | kIOSelectedOnly, 0, true, true},
                          {0x21, 0x1, true, false}};
    for (const Case& c : cases) {
        ScratchFile scratch;
        gIOFlags = c.flags;
        gIOFlags2 = c.flags2;
        // Sets or clears the selection bit alone, so the other flags of the prop carry over from
        // case to case.
        prop->mFlags = c.selected ? prop->mFlags | kActorInSelection : prop->mFlags & ~kActorInSelection;
        // DoSave answers true in the cases where nothing is written too. Its result reports
        // success, not output, which is why the text itself is searched.
        const std::string text = scratch.Written([&](BFile* file) { EXPECT_TRUE(prop->DoSave(file)); });
        EXPECT_EQ(text.find("\ncontrolProp FocusDistanceControl\n\t{\n") != std::string::npos, c.written)
            << std::hex << c.flags << " " << c.flags2 << " " << text;
    }
    gIOFlags = savedFlags;
    gIOFlags2 = savedFlags2;
}

}  // namespace

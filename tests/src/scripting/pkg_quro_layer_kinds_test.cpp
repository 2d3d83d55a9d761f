#include "lib_quro/audiolayer.h"
#include "lib_quro/imagelayer.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_scripting/rv_lua.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_scripting/lua_snippet.h"

#include <gtest/gtest.h>
#include <string>

// The generated header needs the runtime's declarations first.
// clang-format off
#include <tolua++.h>
#include "src/scripting/pkg_quro.h"
// clang-format on

namespace {

// A layer handed to scripts as the global `layer` under its class name, as the script interface
// hands it out.
template <class Layer>
class LayerScriptTest : public ::testing::Test {
protected:
    explicit LayerScriptTest(const char* className) : lua(host)
    {
        host.InitAll();
        RV_LuaLocker lock;
        lua_State* L = host.State();
        tolua_pkg_quro_open(L);
        tolua_pushusertype(L, &fLayer, className);
        lua_setglobal(L, "layer");
    }
    // The object the script holds in the global, as a pointer.
    void* Global(const char* name)
    {
        RV_LuaLocker lock;
        lua_State* L = host.State();
        lua_getglobal(L, name);
        void* p = lua_isuserdata(L, -1) ? *static_cast<void**>(lua_touserdata(L, -1)) : nullptr;
        lua_pop(L, 1);
        return p;
    }

    RV_Lua host;
    LuaSnippets lua;
    Layer fLayer;
};

class AudioLayerScriptTest : public LayerScriptTest<AudioLayer> {
protected:
    AudioLayerScriptTest() : LayerScriptTest("AudioLayer") {}
};

class ImageLayerScriptTest : public LayerScriptTest<ImageLayer> {
protected:
    ImageLayerScriptTest() : LayerScriptTest("ImageLayer") {}
};

}  // namespace

TEST_F(AudioLayerScriptTest, ChannelFieldsAreTheLayersOwnChannels)
{
    ASSERT_EQ(lua.Error("level = layer.fAudioLevel; jump = layer.fJumpToFrame"), "");
    EXPECT_EQ(Global("level"), static_cast<void*>(&fLayer.fAudioLevel));
    EXPECT_EQ(Global("jump"), static_cast<void*>(&fLayer.fJumpToFrame));
    // Channel number 0 of the layer's list is the level and 2 the translation.
    EXPECT_EQ(fLayer.Channel(0, 0, nullptr), Global("level"));
    EXPECT_EQ(fLayer.Channel(2, 0, nullptr), static_cast<void*>(&fLayer.fTranslation));
}

TEST_F(AudioLayerScriptTest, AssigningAChannelFieldCopiesIntoTheLayersOwn)
{
    fLayer.fJumpToFrame.SetValue(5, 30.0f);
    ASSERT_EQ(lua.Error("layer.fAudioLevel = layer.fJumpToFrame"), "");
    EXPECT_EQ(Global("layer"), static_cast<void*>(&fLayer));
    EXPECT_FLOAT_EQ(fLayer.fAudioLevel.GetValue(5), 30.0f);
    // Still two channels: the copy did not make them one.
    fLayer.fJumpToFrame.SetValue(5, 40.0f);
    EXPECT_FLOAT_EQ(fLayer.fAudioLevel.GetValue(5), 30.0f);
}

TEST_F(AudioLayerScriptTest, MembersReachTheLayer)
{
    EXPECT_EQ(lua.Number("layer:MaxAmplitude()"), 1.0);   // no sound
    EXPECT_EQ(lua.Number("layer:MaxAmplitude()"), 1.0);   // through either registration
    ASSERT_EQ(lua.Error("layer:SetAudioFile('')"), "");
    EXPECT_EQ(lua.Number("layer:GetAmplitude(0, 1)"), 0.0);
    EXPECT_EQ(lua.Text("layer:AudioFile()"), "");
    ASSERT_EQ(lua.Error("layer:SetAudioText('say \"hi\"')"), "");
    EXPECT_EQ(lua.Text("layer:AudioText()"), "say hi");
    EXPECT_TRUE(lua.Boolean("layer:SpatialPositioning()"));
    ASSERT_EQ(lua.Error("layer:SetSpatialPositioning(false)"), "");
    EXPECT_EQ(lua.Number("layer:GetStereoPosition(1)"), 0.0);
    EXPECT_FALSE(lua.Boolean("layer:IsSilent()"));
    EXPECT_EQ(lua.Number("layer:GetAudioLevel(1)"), 1.0);
    EXPECT_NEAR(lua.Number("layer:FrameToAudioTime(25, 1 / 24)"), 1.0, 1e-6);
    EXPECT_NE(lua.Error("layer:GetAmplitude(0)").find("GetAmplitude"), std::string::npos);
}

TEST_F(ImageLayerScriptTest, MembersReachTheLayerAndItsAudioBase)
{
    EXPECT_EQ(lua.Text("layer:SourceImage()"), "");
    EXPECT_FALSE(lua.Boolean("layer:IsMovieLayer()"));
    EXPECT_EQ(lua.Number("layer:PixelWidth()"), double(fLayer.PixelWidth()));
    EXPECT_EQ(lua.Number("layer:MovieFps()"), 0.0);
    ASSERT_EQ(
        lua.Error(
            "layer:SetMovieLooping(true); layer:SetAviAlpha(true); layer:SetSamplingMode(QURO.SM_BILINEAR)"),
        "");
    EXPECT_TRUE(fLayer.MovieLooping());
    EXPECT_TRUE(fLayer.AviHasAlpha());
    EXPECT_EQ(fLayer.SamplingMode(), 1);
    EXPECT_EQ(lua.Number("layer:SamplingMode()"), 1.0);
    // Without an image the result vector is left as it is.
    ASSERT_EQ(lua.Error("p, out = RV.Vector2(), RV.Vector2(); p.x, p.y, out.x, out.y = 1, 2, 7, 8; "
                        "layer:ImageToLayer(p, out)"),
              "");
    EXPECT_EQ(lua.Number("out.x"), 7.0);
    ASSERT_EQ(lua.Error("layer:ClearMaskingPoints(); layer:FinalizeMaskingPoint()"), "");
    // The audio base's members answer too.
    EXPECT_EQ(lua.Number("layer:MaxAmplitude()"), 1.0);
    EXPECT_NE(lua.Error("layer:SetSourceImage()").find("SetSourceImage"), std::string::npos);
}

TEST_F(ImageLayerScriptTest, ToonSettingsComeBackAfterTheOnFlag)
{
    ASSERT_EQ(lua.Error("layer:SetToonEffect(true, 1, 2, 3, 4, 5, 6, 7)"), "");
    EXPECT_TRUE(fLayer.ToonEffect());
    EXPECT_EQ(fLayer.ToonSetting(6), 7);
    ASSERT_EQ(lua.Error("results = {layer:HasToonEffect(0, 0, 0, 0, 0, 0, 0)}"), "");
    EXPECT_EQ(lua.Number("#results"), 8.0);
    EXPECT_TRUE(lua.Boolean("results[1]"));
    EXPECT_EQ(lua.Number("results[2]"), 1.0);
    EXPECT_EQ(lua.Number("results[8]"), 7.0);
    EXPECT_NE(lua.Error("layer:HasToonEffect()").find("HasToonEffect"), std::string::npos);
}

TEST_F(ImageLayerScriptTest, TrackingPointsReachScripts)
{
    // Without an image nothing is added.
    EXPECT_TRUE(lua.Boolean("layer:AddTrackingPoint(RV.Vector2(), 1) == nil"));
    EXPECT_EQ(lua.Number("layer:CountTrackingPoints()"), 0.0);
    EXPECT_TRUE(lua.Boolean("layer:GetTrackingPoint(0) == nil"));

    RV_ImageIo::InitImageLoader();
    TempFolder folder("imagelayer-script");
    ASSERT_TRUE(folder.Made());
    RV_BaseImage picture;
    ASSERT_EQ(picture.Initialize(12, 10, 32), 0);
    RV_ImageOps::Clear(picture.Image(), rgb_color{10, 20, 30, 255});
    const std::string png = folder.Path() + "/still.png";
    ASSERT_EQ(RV_ImageIo::SaveImage(png.c_str(), &picture, RV_ImageIo::Format_PNG, 100), 0);
    ASSERT_EQ(fLayer.SetSourceImage(png.c_str()), 0);

    ASSERT_EQ(lua.Error("p = RV.Vector2(); p.x, p.y = 4, 5; point = layer:AddTrackingPoint(p, 2)"), "");
    ASSERT_EQ(fLayer.CountTrackingPoints(), 1);
    TrackingPoint* point = fLayer.GetTrackingPoint(0);
    EXPECT_EQ(Global("point"), static_cast<void*>(point));
    EXPECT_EQ(lua.Text("point:Name()"), "TrackPoint 1");
    EXPECT_EQ(lua.Number("point:StartFrame()"), 2.0);
    EXPECT_EQ(lua.Number("point.fCompareRadius"), 8.0);
    EXPECT_EQ(lua.Number("point.fAnimPos:GetValue(2).y"), 5.0);
    ASSERT_EQ(lua.Error("point:SetName('Eye \"L\"'); point.fSearchRadius = 12.7; point.fSelected = true"), "");
    EXPECT_STREQ(point->Name(), "Eye L");
    EXPECT_EQ(point->fSearchRadius, 12);
    ASSERT_EQ(lua.Error("layer:StartTracking(layer:GetTrackingPoint(0))"), "");
    EXPECT_EQ(point->fLastFrame, 1000002);
    ASSERT_EQ(lua.Error("layer:DeleteSelectedTrackingPoints()"), "");
    EXPECT_EQ(fLayer.CountTrackingPoints(), 0);
}

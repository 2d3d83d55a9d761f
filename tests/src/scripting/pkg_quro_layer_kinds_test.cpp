/*
 * Runs short Lua snippets against real layer objects and checks that the script bindings reach
 * them. Each fixture owns one layer and publishes its address as the Lua global `layer` under a
 * chosen class name. A test then changes the layer from one side and reads it from the other, or
 * compares addresses to tell a reference from a copy. lua.Error gives an empty text when a snippet
 * ran without error, so set-up snippets are asserted against "". Globals set by one snippet stay
 * for the later snippets of the same test, so the order of the calls matters.
 */
#include "lib_quro/audiolayer.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_scripting/rv_lua.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_scripting/lua_snippet.h"
#include "tests/src/scripting/quro_binding_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A layer handed to scripts as the global `layer` under its class name, as the script interface
// hands it out.
template <class Layer>
class KindScriptTest : public ::testing::Test, protected QuroScriptHost {
protected:
    // The layer is a member, so it is fully built before this body hands its address to the script
    // state. The class name decides which members scripts see, whatever the C++ type is.
    explicit KindScriptTest(const char* className) { Give("layer", &fLayer, className); }

    // Held by value: the test owns the layer and the script global only refers to it. Members go
    // before bases, so it is destroyed before the QuroScriptHost part.
    Layer fLayer;
};

class AudioLayerScriptTest : public KindScriptTest<AudioLayer> {
protected:
    AudioLayerScriptTest() : KindScriptTest("AudioLayer") {}
};

class ImageLayerScriptTest : public KindScriptTest<ImageLayer> {
protected:
    ImageLayerScriptTest() : KindScriptTest("ImageLayer") {}
};

// A group of three vector children named "a", "b" and "c" (index 0 the bottom one).
class GroupLayerScriptTest : public KindScriptTest<GroupLayer> {
protected:
    GroupLayerScriptTest() : KindScriptTest("GroupLayer")
    {
        // Added in this order, so "a" gets index 0 and "c" index 2. Nothing in the fixture deletes
        // the children; only their addresses are kept here.
        for (const char* name : {"a", "b", "c"}) {
            auto* child = new MeshLayer;
            child->SetName(name);
            fLayer.AddLayer(child, true);
            fChildren.push_back(child);
        }
        // Tests compare the console text exactly, so whatever the set-up printed has to be dropped
        // first.
        RV_Lua::ClearConsoleLog();
    }
    // Addresses in the order added, so that fChildren[i] is the child the group gives for index i.
    std::vector<MeshLayer*> fChildren;
};

class SwitchLayerScriptTest : public KindScriptTest<SwitchLayer> {
protected:
    SwitchLayerScriptTest() : KindScriptTest("SwitchLayer") {}
};

class ParticleLayerScriptTest : public KindScriptTest<ParticleLayer> {
protected:
    ParticleLayerScriptTest() : KindScriptTest("ParticleLayer") {}
};

class BoneLayerScriptTest : public KindScriptTest<BoneLayer> {
protected:
    BoneLayerScriptTest() : KindScriptTest("BoneLayer") {}
};

class VectorLayerScriptTest : public KindScriptTest<MeshLayer> {
protected:
    VectorLayerScriptTest() : KindScriptTest("MeshLayer") {}
};

}  // namespace

TEST_F(AudioLayerScriptTest, ChannelFieldsAreTheLayersOwnChannels)
{
    // Reading a channel field must hand out the channel inside the layer. The address comparisons
    // below would fail if the binding returned a copy, and script writes would then be lost.
    ASSERT_EQ(lua.Error("level = layer.fAudioLevel; jump = layer.fJumpToFrame"), "");
    EXPECT_EQ(Global("level"), static_cast<void*>(&fLayer.fAudioLevel));
    EXPECT_EQ(Global("jump"), static_cast<void*>(&fLayer.fJumpToFrame));
    // Channel number 0 of the layer's list is the level and 2 the translation.
    EXPECT_EQ(fLayer.Channel(0, 0, nullptr), Global("level"));
    EXPECT_EQ(fLayer.Channel(2, 0, nullptr), static_cast<void*>(&fLayer.fTranslation));
}

TEST_F(AudioLayerScriptTest, AssigningAChannelFieldCopiesIntoTheLayersOwn)
{
    // Gives the source channel a value of its own at frame 5, so that the copy can be told from
    // the level's default.
    fLayer.fJumpToFrame.SetValue(5, 30.0f);
    ASSERT_EQ(lua.Error("layer.fAudioLevel = layer.fJumpToFrame"), "");
    // The assignment went into the object; it did not rebind the global to something else.
    EXPECT_EQ(Global("layer"), static_cast<void*>(&fLayer));
    EXPECT_FLOAT_EQ(fLayer.fAudioLevel.GetValue(5), 30.0f);
    // Still two channels: the copy did not make them one.
    fLayer.fJumpToFrame.SetValue(5, 40.0f);
    EXPECT_FLOAT_EQ(fLayer.fAudioLevel.GetValue(5), 30.0f);
}

TEST_F(AudioLayerScriptTest, MembersReachTheLayer)
{
    EXPECT_EQ(lua.Number("layer:MaxAmplitude()"), 1.0);  // no sound
    EXPECT_EQ(lua.Number("layer:MaxAmplitude()"), 1.0);  // through either registration
    ASSERT_EQ(lua.Error("layer:SetAudioFile('')"), "");
    EXPECT_EQ(lua.Number("layer:GetAmplitude(0, 1)"), 0.0);
    EXPECT_EQ(lua.Text("layer:AudioFile()"), "");
    // The double quotes are dropped on the way in: say "hi" is stored as say hi.
    ASSERT_EQ(lua.Error("layer:SetAudioText('say \"hi\"')"), "");
    EXPECT_EQ(lua.Text("layer:AudioText()"), "say hi");
    // Spatial positioning starts switched on. It is turned off before the stereo position is asked
    // for, which then reads 0.
    EXPECT_TRUE(lua.Boolean("layer:SpatialPositioning()"));
    ASSERT_EQ(lua.Error("layer:SetSpatialPositioning(false)"), "");
    EXPECT_EQ(lua.Number("layer:GetStereoPosition(1)"), 0.0);
    EXPECT_FALSE(lua.Boolean("layer:IsSilent()"));
    EXPECT_EQ(lua.Number("layer:GetAudioLevel(1)"), 1.0);
    // Frames count from 1, so frame 25 lies 24 frames after the start: (25 - 1) / 24 = 1.0. The
    // tolerance is there because 1 / 24 has no exact binary form.
    EXPECT_NEAR(lua.Number("layer:FrameToAudioTime(25, 1 / 24)"), 1.0, 1e-6);
    // One argument is missing, so the call is refused, and the message has to name the member.
    EXPECT_NE(lua.Error("layer:GetAmplitude(0)").find("GetAmplitude"), std::string::npos);
}

TEST_F(ImageLayerScriptTest, MembersReachTheLayerAndItsAudioBase)
{
    EXPECT_EQ(lua.Text("layer:SourceImage()"), "");
    EXPECT_FALSE(lua.Boolean("layer:IsMovieLayer()"));
    // Compared with what the layer itself answers, so the test does not fix a default width.
    EXPECT_EQ(lua.Number("layer:PixelWidth()"), double(fLayer.PixelWidth()));
    EXPECT_EQ(lua.Number("layer:MovieFps()"), 0.0);
    ASSERT_EQ(
        lua.Error(
            "layer:SetMovieLooping(true); layer:SetAviAlpha(true); layer:SetSamplingMode(QURO.SM_BILINEAR)"),
        "");
    // Set from the script and read in C++, which shows that the setters worked on this layer.
    EXPECT_TRUE(fLayer.MovieLooping());
    EXPECT_TRUE(fLayer.AviHasAlpha());
    EXPECT_EQ(fLayer.SamplingMode(), 1);
    // The constant SM_BILINEAR and both readers have to agree on the value 1.
    EXPECT_EQ(lua.Number("layer:SamplingMode()"), 1.0);
    // Without an image the result vector is left as it is.
    ASSERT_EQ(lua.Error("p, out = RV.Vector2(), RV.Vector2(); p.x, p.y, out.x, out.y = 1, 2, 7, 8; "
                        "layer:ImageToLayer(p, out)"),
              "");
    // out.x was set to 7 beforehand, so a result that was overwritten, even with zero, would show.
    EXPECT_EQ(lua.Number("out.x"), 7.0);
    // Both masking calls have to run without error on a layer that has no image.
    ASSERT_EQ(lua.Error("layer:ClearMaskingPoints(); layer:FinalizeMaskingPoint()"), "");
    // The audio base's members answer too.
    EXPECT_EQ(lua.Number("layer:MaxAmplitude()"), 1.0);
    EXPECT_NE(lua.Error("layer:SetSourceImage()").find("SetSourceImage"), std::string::npos);
}

TEST_F(ImageLayerScriptTest, ToonSettingsComeBackAfterTheOnFlag)
{
    // Seven numbers follow the flag. ToonSetting counts from 0, so index 6 is the seventh number,
    // 7.
    ASSERT_EQ(lua.Error("layer:SetToonEffect(true, 1, 2, 3, 4, 5, 6, 7)"), "");
    EXPECT_TRUE(fLayer.ToonEffect());
    EXPECT_EQ(fLayer.ToonSetting(6), 7);
    // The seven zeros are placeholders for the seven settings. The table collects every returned
    // value: the flag in results[1], then the settings in results[2] to results[8], eight in all.
    ASSERT_EQ(lua.Error("results = {layer:HasToonEffect(0, 0, 0, 0, 0, 0, 0)}"), "");
    EXPECT_EQ(lua.Number("#results"), 8.0);
    EXPECT_TRUE(lua.Boolean("results[1]"));
    EXPECT_EQ(lua.Number("results[2]"), 1.0);
    EXPECT_EQ(lua.Number("results[8]"), 7.0);
    // Without the placeholders the arguments do not fit and the call is an error, even though the
    // values passed would not be used.
    EXPECT_NE(lua.Error("layer:HasToonEffect()").find("HasToonEffect"), std::string::npos);
}

TEST_F(ImageLayerScriptTest, TrackingPointsReachScripts)
{
    // Without an image nothing is added.
    EXPECT_TRUE(lua.Boolean("layer:AddTrackingPoint(RV.Vector2(), 1) == nil"));
    EXPECT_EQ(lua.Number("layer:CountTrackingPoints()"), 0.0);
    EXPECT_TRUE(lua.Boolean("layer:GetTrackingPoint(0) == nil"));

    // From here the test needs a layer with a picture, because AddTrackingPoint gives nil without
    // one. A small picture is written to a temporary folder and loaded back; the image loader is
    // initialised before either step.
    RV_ImageIo::InitImageLoader();
    TempFolder folder("imagelayer-script");
    ASSERT_TRUE(folder.Made());
    RV_BaseImage picture;
    ASSERT_EQ(picture.Initialize(12, 10, 32), 0);
    RV_ImageOps::Clear(picture.Image(), rgb_color{10, 20, 30, 255});
    const std::string png = folder.Path() + "/still.png";
    ASSERT_EQ(RV_ImageIo::SaveImage(png.c_str(), &picture, RV_ImageIo::Format_PNG, 100), 0);
    // A result of 0 means success for the picture calls and for this one. The ASSERT forms stop
    // the test early, since everything below depends on the image.
    ASSERT_EQ(fLayer.SetSourceImage(png.c_str()), 0);

    // Places the point at (4, 5) starting at frame 2. The checks below look for these numbers
    // again.
    ASSERT_EQ(lua.Error("p = RV.Vector2(); p.x, p.y = 4, 5; point = layer:AddTrackingPoint(p, 2)"), "");
    ASSERT_EQ(fLayer.CountTrackingPoints(), 1);
    TrackingPoint* point = fLayer.GetTrackingPoint(0);
    // The script got the layer's own point, so the edits below change the layer and not a copy.
    EXPECT_EQ(Global("point"), static_cast<void*>(point));
    // The name carries the number 1 although the point's index is 0.
    EXPECT_EQ(lua.Text("point:Name()"), "TrackPoint 1");
    EXPECT_EQ(lua.Number("point:StartFrame()"), 2.0);
    EXPECT_EQ(lua.Number("point.fCompareRadius"), 8.0);
    // The animated position already holds the given place at the start frame, so y reads 5 at
    // frame 2.
    EXPECT_EQ(lua.Number("point.fAnimPos:GetValue(2).y"), 5.0);
    // Three writes with three effects: the quotes are dropped from the name, 12.7 is cut to 12 in
    // the integer field, and the selected flag marks the point for the deletion at the end.
    ASSERT_EQ(lua.Error("point:SetName('Eye \"L\"'); point.fSearchRadius = 12.7; point.fSelected = true"),
              "");
    EXPECT_STREQ(point->Name(), "Eye L");
    EXPECT_EQ(point->fSearchRadius, 12);
    ASSERT_EQ(lua.Error("layer:StartTracking(layer:GetTrackingPoint(0))"), "");
    EXPECT_EQ(point->fLastFrame, 1000002);
    ASSERT_EQ(lua.Error("layer:DeleteSelectedTrackingPoints()"), "");
    // The point was selected from the script above, so the deletion took it. The C++ pointer
    // `point` and the script's global must not be used from here on.
    EXPECT_EQ(fLayer.CountTrackingPoints(), 0);
}

// Children by index (truncated), by drawing order and by exact name; out of range the message and
// nil. Children come back typed as the layer base.
TEST_F(GroupLayerScriptTest, ChildrenByIndexDepthAndName)
{
    // One lookup: the Lua expression, the child it should find, and the exact console text it
    // should leave.
    struct Case {
        const char* expression;
        int child;  // index into fChildren, -1 for nil
        const char* console;
    };
    // 0.9 is cut to index 0. Index -1 and the count itself, 3, lie just outside the valid 0 to 2
    // and print a message. A name that is not found prints nothing: 'B' does not match "b", and a
    // nil name matches no child.
    const Case cases[] = {
        {"layer:Layer(0.9)", 0, ""},
        {"layer:Layer(2)", 2, ""},
        {"layer:Layer(-1)", -1, "GroupLayer:Layer - out of range\n"},
        {"layer:Layer(layer:CountLayers())", -1, "GroupLayer:Layer - out of range\n"},
        {"layer:LayerByDepth(3)", -1, "GroupLayer:LayerByDepth - out of range\n"},
        {"layer:LayerByName('b')", 1, ""},
        {"layer:LayerByName('B')", -1, ""},
        {"layer:LayerByName(nil)", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ASSERT_EQ(lua.Error(std::string("found = ") + c.expression), "");
        // A Lua nil comes back from Global as a null pointer, which is what a child of -1 stands
        // for.
        EXPECT_EQ(Global("found"), c.child < 0 ? nullptr : static_cast<void*>(fChildren[c.child]));
        // Reading the console also empties it. Otherwise the message of one case would still be
        // there in the next.
        EXPECT_EQ(Console(), c.console);
    }
    EXPECT_EQ(lua.Number("layer:CountLayers()"), 3);
    EXPECT_EQ(lua.Text("tolua.type(layer:Layer(1))"), "QuroLayer");
    EXPECT_TRUE(lua.Boolean("layer:LayerByDepth(0) ~= nil"));
    EXPECT_TRUE(lua.Boolean("layer:IsLayerValid(layer:Layer(1)) and layer:IsMyChild(layer:Layer(1))"));
    // Joined with `or`, so the result is false only if all three are: nil is neither valid nor a
    // child, and the group does not count as a layer inside itself.
    EXPECT_FALSE(lua.Boolean("layer:IsLayerValid(nil) or layer:IsMyChild(nil) or layer:IsLayerValid(layer)"));
}

TEST_F(GroupLayerScriptTest, SettingsOrderAndSorting)
{
    ASSERT_EQ(
        lua.Error(
            "layer:Expand(true) layer:SetGroupMask(QURO.GROUP_MASK_HIDE_ALL) layer:SetDistanceSorted(true) "
            "layer:EnableLayerOrdering(true)"),
        "");
    EXPECT_TRUE(
        lua.Boolean("layer:IsExpanded() and layer:IsDistanceSorted() and layer:IsLayerOrderingEnabled()"));
    // The constant for hiding all has to arrive as 2 in the layer, seen from the script and from
    // C++.
    EXPECT_EQ(lua.Number("layer:GetGroupMask()"), 2);
    EXPECT_EQ(fLayer.GetGroupMask(), 2);
    ASSERT_EQ(lua.Error("order = layer:GetLayerOrdering()"), "");
    // The ordering channel is handed out as the layer's own object, typed as a string channel.
    EXPECT_EQ(Global("order"), static_cast<void*>(fLayer.GetLayerOrdering()));
    EXPECT_EQ(lua.Text("tolua.type(order)"), "AnimString");
    // Compared with the layer's own answer instead of a fixed value. The boolean becomes text
    // because lua.Text reads strings.
    EXPECT_EQ(lua.Text("tostring(layer:IsLayerOrdered())"), fLayer.IsLayerOrdered() ? "true" : "false");
    // The sorting calls take nil for their argument without error; the group itself is a wrong
    // type there and is refused further down.
    ASSERT_EQ(
        lua.Error(
            "layer:SetDepthSorted(true) layer:FullDepthSort() layer:DepthSort(nil) layer:FullDepthSort(nil)"),
        "");
    EXPECT_TRUE(lua.Boolean("layer:IsDepthSorted()"));
    EXPECT_NE(lua.Error("layer:DepthSort(layer)").find("DepthSort"), std::string::npos);
}

// Frames are the layer's: the total timing offset is added for the switch channel, and the frame
// found comes back in the frames passed in.
TEST_F(GroupLayerScriptTest, PhysicsSwitchAndGravity)
{
    // With an offset of 10, a key set at layer frame 5 is stored at 15 in the channel, and one set
    // at 20 is stored at 30.
    fLayer.SetTimingOffset(10);
    EXPECT_FALSE(lua.Boolean("layer:MultiplePhysicsKeys()"));
    ASSERT_EQ(lua.Error("layer:EnablePhysics(5, true) layer:EnablePhysics(20, false)"), "");
    EXPECT_TRUE(fLayer.fEnablePhysics.HasKey(15));
    EXPECT_TRUE(fLayer.fEnablePhysics.HasKey(30));
    EXPECT_TRUE(lua.Boolean("layer:MultiplePhysicsKeys()"));
    // A layer frame, the key frame expected for it, and whether physics should be on there.
    struct Case {
        int frame;
        int recent;
        bool enabled;
    };
    // Before the first key set here the answer is -10, which is channel frame 0 less the offset of
    // 10, even for frame -30. Frame 4 still gives -10 and frame 5 gives 5. Frame 19 keeps 5, and
    // from 20 on the later key holds.
    const Case cases[] = {{-30, -10, false}, {-10, -10, false}, {4, -10, false}, {5, 5, true},
                          {19, 5, true},     {20, 20, false},   {400, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(lua.Number("layer:MostRecentPhysicsKeyframe(" + std::to_string(c.frame) + ")"), c.recent);
        // IsPhysicsEnabled treats a negative frame as a question about all keys, so only frames
        // from 0 on can be compared with the table.
        if (c.frame >= 0) {
            EXPECT_EQ(lua.Boolean("layer:IsPhysicsEnabled(" + std::to_string(c.frame) + ")"), c.enabled);
        }
    }
    EXPECT_TRUE(lua.Boolean("layer:IsPhysicsEnabled(-1)"));  // some key switches it on

    ASSERT_EQ(
        lua.Error("g = RV.Vector2() g:Set(0, -9.8) layer:SetPhysicsGravity(g) copy = layer:PhysicsGravity() "
                  "copy.y = 4"),
        "");
    // The getter gives a copy: setting copy.y to 4 leaves the stored gravity at -9.8.
    EXPECT_FLOAT_EQ(fLayer.PhysicsGravity().y, -9.8f);
    // Gravity needs a real vector; nil is refused here, unlike in the sorting calls.
    EXPECT_NE(lua.Error("layer:SetPhysicsGravity(nil)").find("SetPhysicsGravity"), std::string::npos);
    ASSERT_EQ(lua.Error("layer:UseBakedPhysics(true)"), "");
    EXPECT_TRUE(lua.Boolean("layer:UsingBakedPhysics()"));
}

TEST_F(BoneLayerScriptTest, TheSkeletonIsTheLayersOwn)
{
    ASSERT_EQ(lua.Error("s = layer:Skeleton()"), "");
    EXPECT_EQ(Global("s"), static_cast<void*>(fLayer.Skeleton()));
    // Asking twice gives equal script values for the same skeleton. The group's CountLayers
    // answers on a bone layer as well.
    EXPECT_TRUE(lua.Boolean("layer:Skeleton() == s and layer:CountLayers() == 0"));
}

// Registered under the group: no Skeleton, though the layer is a bone layer underneath.
TEST_F(SwitchLayerScriptTest, VisemesValuesAndNoSkeleton)
{
    // Looked up on the object and in the class table, so that neither path can still offer the
    // member.
    EXPECT_TRUE(lua.Boolean("layer.Skeleton == nil and QURO.SwitchLayer.Skeleton == nil"));
    EXPECT_TRUE(lua.Boolean("layer:CountLayers() == 0"));  // the group's members answer
    struct Case {
        const char* call;
        const char* expected;
    };
    // Phoneme numbers wrap at 256: 109 + 256 = 365 and 109 - 512 = -403 both end up at 109, the
    // code of the letter m. Codes 0 and 35 have no mouth shape of their own and give "rest". Ranks
    // go through tostring so that one table of texts serves all rows. A nil name ranks 0, the same
    // as 'AI'.
    const Case cases[] = {
        {"layer:PhonemeToViseme(109)", "MBP"},          {"layer:PhonemeToViseme(109 + 256)", "MBP"},
        {"layer:PhonemeToViseme(109 - 512)", "MBP"},    {"layer:PhonemeToViseme(65)", "AI"},
        {"layer:PhonemeToViseme(0)", "rest"},           {"layer:PhonemeToViseme(35)", "rest"},
        {"tostring(layer:RankViseme('AI'))", "0"},      {"tostring(layer:RankViseme('rest'))", "10"},
        {"tostring(layer:RankViseme('MBP'))", "7"},     {"tostring(layer:RankViseme(nil))", "0"},
        {"tostring(layer:ContainsVisemes())", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lua.Text(c.call), c.expected) << c.call;

    // The value is keyed at frame 3 and read back at that frame below.
    ASSERT_EQ(lua.Error("layer:SetValue(3, 'O') layer:SetInterpMode(true) layer:SetSourceFile('')"), "");
    EXPECT_EQ(lua.Text("layer:GetValue(3)"), "O");
    EXPECT_TRUE(lua.Boolean("layer:InterpMode()"));
    ASSERT_EQ(lua.Error("values = layer:SwitchValues()"), "");
    // The value channel is the layer's own object, so edits made through it reach the layer.
    EXPECT_EQ(Global("values"), static_cast<void*>(fLayer.SwitchValues()));
    EXPECT_NE(lua.Error("layer:PhonemeToViseme()").find("PhonemeToViseme"), std::string::npos);
    // Called with a dot and an explicit nil, since the colon form would already fail on indexing
    // nil and never reach the self check.
    EXPECT_NE(
        lua.Error("QURO.SwitchLayer.RankViseme(nil, 'O')").find("invalid 'self' in function 'RankViseme'"),
        std::string::npos);
}

// The Get members need one placeholder per value and give the layer's values back.
TEST_F(ParticleLayerScriptTest, SettingsAndTheirPlaceholders)
{
    // The fractions are 0.5 and 0.25, which floats hold exactly, so the exact comparisons below
    // are sound.
    ASSERT_EQ(lua.Error("layer:SetNumParticles(40, 60) layer:SetDirection(1, 0.5) layer:SetVelocity(3, 0.25) "
                        "layer:SetAcceleration(2, 6) layer:SetLifetime(30) layer:SetDamping(0.5)"),
              "");
    struct Case {
        const char* call;
        double first, second;
    };
    // What is passed in does not matter: the 9s given to GetDirection are replaced by 1 and 0.5.
    // The preview was set to 60 but comes back as 40, cut to the count.
    const Case cases[] = {
        {"layer:GetNumParticles(0, 0)", 40, 40},  // the preview never above the count
        {"layer:GetDirection(9, 9)", 1, 0.5},
        {"layer:GetVelocity(0, 0)", 3, 0.25},
        {"layer:GetAcceleration(0, 0)", 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(lua.Error(std::string("x, y = ") + c.call), "");
        EXPECT_EQ(lua.Number("x"), c.first);
        EXPECT_EQ(lua.Number("y"), c.second);
    }
    // These calls pass fewer than the two placeholders needed and must fail instead of filling the
    // gap themselves.
    for (const char* call : {"layer:GetNumParticles()", "layer:GetNumParticles(1)", "layer:GetDirection()",
                             "layer:GetVelocity(0)", "layer:GetAcceleration()"}) {
        const std::string error = lua.Error(call);
        EXPECT_NE(error.find("error in function"), std::string::npos) << call << ": " << error;
    }
    EXPECT_NE(lua.Error("layer:GetNumParticles()").find("error in function 'GetNumParticles'"),
              std::string::npos);
    // Checks two getters at once: 30 * 10 + 0.5 = 300.5.
    EXPECT_EQ(lua.Number("layer:Lifetime() * 10 + layer:Damping()"), 300.5);

    // A negative count is raised to 0, and finalizing has to work with no particles at all.
    ASSERT_EQ(lua.Error("layer:SetNumParticles(-3, -3) layer:FinalizeSettings() layer:SetRandomSeed(7)"), "");
    EXPECT_EQ(lua.Number("layer:GetNumParticles(0, 0)"), 0);

    // Each flag is given a definite value here, and the combined expression below is true only if
    // all five were kept.
    ASSERT_EQ(
        lua.Error("layer:SetOrientation(false) layer:SetFreeFloating(false) layer:SetEvenlySpaced(true) "
                  "layer:SetRandomStartTime(true) layer:SetFullSpeedStart(false)"),
        "");
    EXPECT_TRUE(
        lua.Boolean("not layer:Orientation() and not layer:FreeFloating() and layer:EvenlySpaced() and "
                    "layer:RandomStartTime() and not layer:FullSpeedStart()"));
    ASSERT_EQ(
        lua.Error("d = RV.Vector3() d.x = 2 layer:SetSourceDimensions(d) copy = layer:SourceDimensions() "
                  "copy.x = 9 track = layer:RunningTrack()"),
        "");
    // SourceDimensions returns a copy, so setting copy.x to 9 leaves the stored 2.
    EXPECT_FLOAT_EQ(fLayer.SourceDimensions().x, 2.0f);
    EXPECT_EQ(Global("track"), static_cast<void*>(fLayer.RunningTrack()));

    // A count no document could hold is kept to the reader's bound instead of being allocated.
    ASSERT_EQ(lua.Error("layer:SetNumParticles(2147483647, 5)"), "");
    // 1 << 20 is 1048576, far below the 2147483647 asked for.
    EXPECT_EQ(lua.Number("layer:GetNumParticles(0, 0)"), 1 << 20);
    // select(2, ...) drops the first result and leaves the preview, 5, which is under the count
    // and so stays as it was.
    EXPECT_EQ(lua.Number("select(2, layer:GetNumParticles(0, 0))"), 5);
    EXPECT_EQ(fLayer.CountParticles(), 1 << 20);
}

// The options record is the layer's own: a field written through it changes the layer; assigning a
// record copies all ten values.
TEST_F(VectorLayerScriptTest, ThreeDOptionsAreTheLayersRecord)
{
    // The density field holds an integer, so 70.6 is cut to 70. The shading constant arrives as 2.
    ASSERT_EQ(lua.Error("o = layer.f3DOptions o.fShadingMode = QURO.SHADING_HATCHED o.fCreaseAngle = 0.25 "
                        "o.fResetZ = true o.fShadingDensity = 70.6"),
              "");
    EXPECT_EQ(Global("o"), static_cast<void*>(&fLayer.f3DOptions));
    EXPECT_EQ(fLayer.f3DOptions.fShadingMode, 2);
    EXPECT_FLOAT_EQ(fLayer.f3DOptions.fCreaseAngle, 0.25f);
    EXPECT_TRUE(fLayer.f3DOptions.fResetZ);
    EXPECT_EQ(fLayer.f3DOptions.fShadingDensity, 70);
    // A nested colour is handed out by reference too, so writing c.r reaches the layer through two
    // steps.
    ASSERT_EQ(lua.Error("c = o.fShadingColor c.r = 9"), "");
    EXPECT_EQ(fLayer.f3DOptions.fShadingColor.r, 9);

    // A separate record whose three changed fields differ from what the layer holds or from the
    // defaults, so a copy can be recognised.
    Mesh3DOptions other;
    other.fShadingMode = 0;
    other.fEdgeExtension = 0.5f;
    other.fSilhouetteEdges = false;
    Give("other", &other, "Mesh3DOptions");
    ASSERT_EQ(lua.Error("layer.f3DOptions = other other.fShadingMode = 1"), "");
    // `other` was changed to 1 after the assignment; the layer still has 0, so the two records
    // stay separate.
    EXPECT_EQ(fLayer.f3DOptions.fShadingMode, 0);
    EXPECT_FLOAT_EQ(fLayer.f3DOptions.fEdgeExtension, 0.5f);
    EXPECT_FALSE(fLayer.f3DOptions.fSilhouetteEdges);
    // `o` was fetched before the assignment and still refers to the layer's record. The three
    // flags were not touched in `other`, so they arrive with its defaults, all true.
    EXPECT_TRUE(lua.Boolean("o.fMaterialEdges and o.fCreaseEdges and o.fBackfaceRemoval"));
    // The colour field takes only a colour; a plain number is refused when it is assigned.
    EXPECT_NE(lua.Error("o.fShadingColor = 3").find("invalid type in variable assignment"),
              std::string::npos);
}

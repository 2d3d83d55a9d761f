// IK chains taken out of play and brought back around a pose read or a BVH take: every chain
// keeps its switch, its goal hangs on its ordinary parent meanwhile, and BVH export and import
// see the figure as it is with the chains off. Pose files: the path a pose name gives, and a pose
// written from a posed shipped figure and read into a fresh one, named and through the temporary
// pose. Hand files read mirrored into the other hand; face files carry only the head's morphs.
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEBVHData.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEMorphReaderManager.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEUniverse.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/common/umask_watch.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

// hip (root) -> lThigh -> lShin -> lFoot, and rThigh -> rShin -> rFoot; a chain per leg with the
// foot as its goal.
struct Legs {
    explicit Legs(FigureScene& s, int frames = 3)
    {
        s.scene.mMovie->SetNumbFrames(frames, kFrameCountQuiet);
        figure = s.NewFigure("Legs", 1);
        s.scene.mCurrentFigure = figure;
        hip = s.Root(figure, "hip", {0, 1, 0}, {0, 0.9f, 0});
        for (int side = 0; side < 2; ++side) {
            const float x = side == 0 ? 0.1f : -0.1f;
            const std::string p = side == 0 ? "l" : "r";
            QEActor3D* thigh = s.Part((p + "Thigh").c_str(), hip, {x, 0.9f, 0}, {x, 0.5f, 0});
            QEActor3D* shin = s.Part((p + "Shin").c_str(), thigh, {x, 0.5f, 0}, {x, 0.1f, 0});
            feet[side] = s.Part((p + "Foot").c_str(), shin, {x, 0.1f, 0}, {x, 0.05f, 0.1f});
            shins[side] = shin;
            chains[side] = figure->GetInkyChain(figure->NewInkyChain());
            chains[side]->SetInternalName(side == 0 ? "LeftLeg" : "RightLeg");
            figure->AddActorToInkyChain(chains[side], thigh, 0);
            figure->AddActorToInkyChain(chains[side], shin, 0);
            figure->AddActorToInkyChain(chains[side], feet[side], 1);
        }
        s.scene.ApplySceneParms();
    }
    QEFigure* figure;
    QEActor3D* hip;
    QEActor3D* shins[2];
    QEActor3D* feet[2];
    QEInkyChain* chains[2];
};

TEST(QEFigureSetFiles, ChainsLeavePlayAndComeBackWithTheirSwitches)
{
    FigureScene s;
    Legs legs(s);
    legs.figure->ActivateInkyChain(legs.chains[0], 0);  // the right leg stays off
    ASSERT_EQ(legs.feet[0]->mParent, legs.hip);
    ASSERT_EQ(legs.feet[1]->mParent, legs.shins[1]);

    legs.figure->TempSetNonInkyParents(0, 2, 0, 0, 0);
    EXPECT_TRUE(legs.chains[0]->GetOnOff());
    EXPECT_FALSE(legs.chains[1]->GetOnOff());
    EXPECT_EQ(legs.feet[0]->mParent, legs.shins[0]);
    EXPECT_EQ(legs.feet[1]->mParent, legs.shins[1]);
    legs.figure->TempRestoreInkyParents(0, 2, 0, 0);
    EXPECT_TRUE(legs.chains[0]->GetOnOff());
    EXPECT_FALSE(legs.chains[1]->GetOnOff());
    EXPECT_EQ(legs.feet[0]->mParent, legs.hip);
    EXPECT_EQ(legs.feet[1]->mParent, legs.shins[1]);

    // Only the goals move, the switches never change.
    legs.figure->TempSetNonInkyParents(0, 0, 1, 0, 1);
    EXPECT_TRUE(legs.chains[0]->GetOnOff());
    EXPECT_EQ(legs.feet[0]->mParent, legs.shins[0]);
    legs.figure->TempRestoreInkyParents(0, 0, 1, 1);
    EXPECT_TRUE(legs.chains[0]->GetOnOff());
    EXPECT_EQ(legs.feet[0]->mParent, legs.hip);

    // With IK switched off globally nothing happens.
    const uint8_t saved = gUseInky;
    gUseInky = 0;
    legs.figure->TempSetNonInkyParents(0, 2, 0, 0, 0);
    EXPECT_EQ(legs.feet[0]->mParent, legs.hip);
    gUseInky = saved;
}

// The same figure, posed the same, exported with the left chain on and with it off: the chain
// is out of play during the export, so both files are the same, and the chain is on afterwards.
TEST(QEFigureSetFiles, BVHExportAndImportSeeTheChainsOutOfPlay)
{
    TempFolder folder;
    std::string texts[2];
    for (int on = 0; on < 2; ++on) {
        FigureScene s;
        Legs legs(s);
        legs.shins[0]->FindParmByCode(1)->SetValue(25.0f);
        legs.shins[0]->AddKey(false);
        if (on)
            legs.figure->ActivateInkyChain(legs.chains[0], 0);
        const std::string path = folder.Path() + "/legs" + std::to_string(on) + ".bvh";
        ASSERT_TRUE(s.scene.ExportBVHFile(path.c_str(), 1));
        texts[on] = FileText(path);
        EXPECT_EQ(legs.chains[0]->GetOnOff(), on != 0);
        EXPECT_EQ(legs.feet[0]->mParent, on ? legs.hip : legs.shins[0]);
    }
    ASSERT_FALSE(texts[0].empty());
    const size_t motion = texts[0].find("MOTION");
    ASSERT_NE(motion, std::string::npos);
    EXPECT_EQ(texts[1].substr(0, motion), texts[0].substr(0, motion));  // lFoot under lShin in both
    EXPECT_NE(texts[0].find("JOINT lFoot"), std::string::npos);

    // Importing the take onto a figure whose chain is on places the foot where it lands on the
    // figure with the chain off, and leaves the chain on with its goal on the IK parent.
    const std::string take = folder.Path() + "/legs0.bvh";
    VERTEX toe[2];
    for (int on = 0; on < 2; ++on) {
        FigureScene s;
        Legs legs(s);
        if (on)
            legs.figure->ActivateInkyChain(legs.chains[0], 0);
        s.Frame(0);
        ASSERT_TRUE(s.scene.ImportBVHFile(take.c_str(), new QEBVHData, 1, 1, 1));
        EXPECT_EQ(legs.chains[0]->GetOnOff(), on != 0);
        EXPECT_EQ(legs.feet[0]->mParent, on ? legs.hip : legs.shins[0]);
        // With the chain on, its solver re-poses the leg after the take to the foot's place; the
        // shin's angle comes back within the solver's accuracy (the toe is checked below).
        EXPECT_NEAR(legs.shins[0]->FindParmByCode(1)->GetValue(), 25.0f, on ? 0.05f : 0.01f);
        s.scene.ApplySceneParms();
        toe[on] = WorldPoint(legs.feet[0], legs.feet[0]->mEndPoint);
    }
    EXPECT_LT(Dist(toe[1], toe[0]), 1e-3f);
}

TEST(QEFigureSetFiles, CompoundFiguresAreConformersTheirTargetsAndFiguresOnFigures)
{
    FigureScene s;
    QEFigure* body = s.NewFigure("Body", 1);
    QEActor3D* hip = s.Root(body, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEFigure* shirt = s.NewFigure("Shirt", 2);
    s.Root(shirt, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEFigure* alone = s.NewFigure("Alone", 3);
    s.Root(alone, "hip", {0, 1, 0}, {0, 0.9f, 0});
    EXPECT_EQ(body->IsCompoundFigure(), 0);

    shirt->SetFigureToConformTo(body);
    EXPECT_EQ(shirt->GroupTopFigure(), body);
    EXPECT_EQ(shirt->IsCompoundFigure(), 1);
    EXPECT_EQ(body->IsCompoundFigure(), 1);
    EXPECT_EQ(alone->IsCompoundFigure(), 0);

    // A figure whose root hangs on another figure's part.
    QEFigure* hat = s.NewFigure("Hat", 4);
    QEActor3D* brim = s.Root(hat, "brim", {0, 1.8f, 0}, {0, 1.9f, 0});
    brim->SetParentByActor(hip, false, false, false, nullptr, false, false, true, -1);
    EXPECT_EQ(hat->GroupTopFigure(), body);
    EXPECT_EQ(hat->IsCompoundFigure(), 1);
    shirt->SetFigureToConformTo(nullptr);
    EXPECT_EQ(shirt->IsCompoundFigure(), 0);
}

}  // namespace

namespace {

std::string ContentFile(const std::string& relative)
{
    return std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string() + "/" + relative;
}

std::string PoseName(const char* name, const char* folder, bool exactPath)
{
    char dst[1024];
    EXPECT_EQ(BuildPoseSetName(dst, const_cast<char*>(name), const_cast<char*>(folder), exactPath), 1);
    return dst;
}

// Channel values of the body parts by internal name and channel index, at the frames the pose keys.
using Values = std::map<std::string, std::vector<float>>;
const int kFrames[] = {0, 7, 19};

struct PoseSetFiles : ::testing::Test {
    PoseSetFiles() : shipped(XMLStringRes::DefaultFilePath().c_str(), false), table(gXMLStringRes)
    {
        gXMLStringRes = &shipped;
        ReadGlobalStrings();
        gIOFlags = kIOIdle;
        gIOFlags2 = 0;
        QEUniverse::SetKorvuTempPath(BPath(temp.Path().c_str()));
    }
    ~PoseSetFiles() override
    {
        QEUniverse::SetKorvuTempPath(BPath());
        gXMLStringRes = table;
    }

    // The shipped figure read into s; null when it is not there.
    QEFigure* ReadFigure(FigureScene& s)
    {
        gIOFlags = kIOStandard;
        const int read = s.scene.ReadScript(figureFile.c_str(), 0, nullptr, 1, 0, 0);
        gIOFlags = kIOIdle;
        EXPECT_EQ(read, 0);
        return s.scene.mFigureList.Count() > 0 ? s.scene.mFigureList.NthItem(1) : nullptr;
    }
    static Values ChannelValues(FigureScene& s, QEFigure* figure)
    {
        Values out;
        BDynamicArray<QEActor3D*>* all = s.scene.CreateAllActorList();
        for (int32_t i = 1; i <= all->Count(); ++i) {
            QEActor3D* a = all->NthItem(i);
            if (a->mFigure != figure || a->GetType() != QESceneObject::kBodyPartID)
                continue;
            std::vector<float>& v = out[a->GetInternalName()];
            for (int32_t p = 1; p <= a->mParmList->Count(); ++p)
                for (int frame : kFrames)
                    v.push_back(static_cast<QEParm*>(a->mParmList->NthItem(p))->GetValueFrame(float(frame)));
        }
        delete all;
        return out;
    }
    // Keys what a pose carries, every rotation and translation of the body parts, with a different
    // value at each frame.
    static void Pose(FigureScene& s, QEFigure* figure)
    {
        BDynamicArray<QEActor3D*>* all = s.scene.CreateAllActorList();
        float value = 1.0f;
        for (int32_t i = 1; i <= all->Count(); ++i) {
            QEActor3D* a = all->NthItem(i);
            if (a->mFigure != figure || a->GetType() != QESceneObject::kBodyPartID)
                continue;
            for (int32_t p = 1; p <= a->mParmList->Count(); ++p) {
                QEParm* channel = static_cast<QEParm*>(a->mParmList->NthItem(p));
                const char* kind = QEParmKindKeyword(channel);
                const std::string k = kind != nullptr ? kind : "";
                if (k.rfind("rotate", 0) != 0 && k.rfind("translate", 0) != 0)
                    continue;
                for (int frame : kFrames) {
                    channel->SetValueFrame(value, frame);
                    value = value > 40.0f ? 1.0f : value + 1.25f;
                }
            }
        }
        delete all;
    }

    XMLStringRes shipped;
    XMLStringRes* table;
    TempFolder temp;
    TempFolder folder;
    const std::string figureFile = ContentFile("Runtime/libraries/character/TestFigure.wf2");
};

TEST_F(PoseSetFiles, ANameGetsThePoseExtensionUnlessItEndsInAnAcceptedForm)
{
    const struct {
        const char* name;
        const char* folder;
        bool exactPath;
        std::string path;
    } cases[] = {
        {"wave", nullptr, true, "wave.wo2"},
        {"wave.WOZ", nullptr, true, "wave.WOZ"},
        {"wave.woz", nullptr, true, "wave.woz"},
        {"wave.WO2", nullptr, true, "wave.WO2"},
        {"wave.wo2", nullptr, true, "wave.wo2"},
        {"wave.Wo2", nullptr, true, "wave.Wo2.wo2"},
        {"wave.wo2.txt", nullptr, true, "wave.wo2.txt.wo2"},
        {"/a.b/wave", "ignored", true, "/a.b/wave.wo2"},
        {"wave", nullptr, false, ":Runtime:libraries:pose:wave.wo2"},
        {"wave", "", false, ":Runtime:libraries:pose:wave.wo2"},
        {"wave.WOZ", "Hands", false, ":Runtime:libraries:pose:Hands:wave.WOZ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PoseName(c.name, c.folder, c.exactPath), c.path) << c.name;

    // No name: the temporary pose in the engine's temporary folder, whatever the other arguments.
    EXPECT_EQ(PoseName(nullptr, "Hands", false), temp / "_KORVU_TMP_.wo2");
    EXPECT_EQ(PoseName(nullptr, nullptr, true), temp / "_KORVU_TMP_.wo2");
    EXPECT_EQ(BuildPoseSetName(nullptr, nullptr, nullptr, true), 0);
    // A path longer than the buffer is cut, not overrun.
    const std::string longName(2000, 'x');
    EXPECT_EQ(PoseName(longName.c_str(), nullptr, true), longName.substr(0, 1023));
}

TEST_F(PoseSetFiles, APoseWrittenFromAPosedFigureReadsIntoAFreshOneWithEqualValues)
{
    if (!std::filesystem::exists(figureFile))
        GTEST_SKIP() << "no shipped content at " << figureFile;
    // Through a named file and through the temporary pose of a null name.
    for (bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "temporary");
        const std::string name = folder / "wave";
        char* nameArg = named ? const_cast<char*>(name.c_str()) : nullptr;
        Values posed, unposed;
        {
            FigureScene s(30);
            QEFigure* figure = ReadFigure(s);
            ASSERT_NE(figure, nullptr);
            unposed = ChannelValues(s, figure);
            Pose(s, figure);
            posed = ChannelValues(s, figure);
            ASSERT_EQ(figure->WritePoseSet(nameArg, nullptr, 1, 0, 1), 1);
            EXPECT_EQ(gIOFlags, kIOIdle);
        }
        const std::string written = named ? name + ".wo2" : temp / "_KORVU_TMP_.wo2";
        ASSERT_TRUE(std::filesystem::exists(written)) << written;
        ASSERT_EQ(posed.size(), unposed.size());
        EXPECT_NE(posed, unposed) << "the pose changes the figure";

        FigureScene fresh(30);
        QEFigure* figure = ReadFigure(fresh);
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(ChannelValues(fresh, figure), unposed);
        EXPECT_EQ(figure->ReadPoseSet(nameArg, nullptr, 0, 0, 0, 1, 0), 1);
        EXPECT_EQ(gIOFlags, kIOIdle);
        const Values read = ChannelValues(fresh, figure);
        ASSERT_EQ(read.size(), posed.size());
        for (const auto& [actor, values] : posed) {
            ASSERT_EQ(read.count(actor), 1u) << actor;
            const std::vector<float>& got = read.at(actor);
            ASSERT_EQ(got.size(), values.size()) << actor;
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_NEAR(got[i], values[i], 1e-4f)
                    << actor << " channel " << i / 3 << " frame " << kFrames[i % 3];
        }
        EXPECT_EQ(fresh.scene.mFigureList.Count(), 1) << "the pose updates the figure, it adds none";
    }
}

TEST_F(PoseSetFiles, APoseReadIntoALayerStartsAnEmptyLayerAtTheFrameAndPutsTheSceneBack)
{
    if (!std::filesystem::exists(figureFile))
        GTEST_SKIP() << "no shipped content at " << figureFile;
    const std::string name = folder / "layered";
    {
        FigureScene s(30);
        QEFigure* figure = ReadFigure(s);
        ASSERT_NE(figure, nullptr);
        Pose(s, figure);
        ASSERT_EQ(figure->WritePoseSet(const_cast<char*>(name.c_str()), nullptr, 1, 0, 1), 1);
    }
    FigureScene s(30);
    QEFigure* figure = ReadFigure(s);
    ASSERT_NE(figure, nullptr);
    QEAnimationLayer* layer = s.scene.mLayerManager->CreateNewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(s.scene.mLayerManager->SetCurrentLayer(layer));
    ASSERT_EQ(layer->mLength, 0);
    s.scene.mMovie->GoToFrame(7);
    // A render bridge without a world gets one for the read only; the scene's layer-only flag is
    // clear after the read, as it was before.
    std::unique_ptr<QEQuenfelInterface> bridge(QEQuenfelInterface::CreateForScene(&s.scene));
    ASSERT_NE(bridge, nullptr);
    bridge->ClearWorld();
    s.scene.mQuenfelInterface = bridge.get();
    EXPECT_EQ(figure->ReadPoseSet(const_cast<char*>(name.c_str()), nullptr, 0, 0, 0, 1, 0), 1);
    EXPECT_EQ(layer->GetStartFrame(), 7);
    EXPECT_EQ(s.scene.mFlags & kSceneCurrentLayerOnly, 0u);
    EXPECT_EQ(bridge->mRenderWorld, nullptr);

    // A layer that already has a range keeps its start; a world the bridge had stays.
    s.scene.mMovie->GoToFrame(12);
    ASSERT_TRUE(bridge->InitWorld());
    QR_World* world = bridge->mRenderWorld;
    EXPECT_EQ(figure->ReadPoseSet(const_cast<char*>(name.c_str()), nullptr, 0, 0, 0, 1, 0), 1);
    EXPECT_EQ(layer->GetStartFrame(), 7);
    EXPECT_EQ(bridge->mRenderWorld, world);
    s.scene.mQuenfelInterface = nullptr;
}
TEST_F(PoseSetFiles, AWriteThatCannotBeMadeReturnsZeroAndLeavesNoFile)
{
    FigureScene s(5);
    QEFigure* figure = s.NewFigure("Figure 1", 1);
    s.Root(figure, "hip", {0, 0, 0}, {0, 0.1f, 0});
    const std::string missing = folder / "no/such/folder/wave";
    EXPECT_EQ(figure->WritePoseSet(const_cast<char*>(missing.c_str()), nullptr, 0, 0, 1), 0);
    EXPECT_EQ(gIOFlags, kIOIdle);
    QEFigure* empty = s.NewFigure("Figure 2", 2);
    const std::string name = folder / "empty";
    EXPECT_EQ(empty->WritePoseSet(const_cast<char*>(name.c_str()), nullptr, 0, 0, 1), 0);
    EXPECT_EQ(gIOFlags, kIOIdle);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "no file and no temporary is left";
}

}  // namespace

namespace {

// hip -> rHand -> rIndex1 and hip -> lHand -> lIndex1.
struct Hands {
    explicit Hands(FigureScene& s, bool withLeft = true)
    {
        figure = s.NewFigure("Hands", 1);
        s.scene.mCurrentFigure = figure;
        hip = s.Root(figure, "hip", {0, 1, 0}, {0, 1.1f, 0});
        rHand = Part(s, "rHand", hip, {-0.5f, 1, 0}, {-0.6f, 1, 0});
        rIndex = Part(s, "rIndex1", rHand, {-0.6f, 1, 0}, {-0.65f, 1, 0});
        if (withLeft) {
            lHand = Part(s, "lHand", hip, {0.5f, 1, 0}, {0.6f, 1, 0});
            lIndex = Part(s, "lIndex1", lHand, {0.6f, 1, 0}, {0.65f, 1, 0});
        }
    }
    // A body part of the figure, named as a read figure names it ("rHand:1").
    QEActor3D* Part(FigureScene& s, const char* name, QEActor3D* parent, VERTEX origin, VERTEX end)
    {
        QEActor3D* a = s.Part(name, parent, origin, end);
        a->mFigure = figure;
        figure->AppendActor(a);
        a->SetInternalName((std::string(name) + ":1").c_str());
        return a;
    }
    // Channel codes 1, 2 and 3 are the x, y and z rotations.
    static float Value(QEActor3D* a, const char* axis)
    {
        QEParm* p = a->FindParmByCode(1 + (axis[0] - 'x'));
        EXPECT_NE(p, nullptr) << axis;
        return p != nullptr ? p->GetValue() : -999.0f;
    }
    static void Set(QEActor3D* a, float x, float y, float z)
    {
        a->FindParmByCode(1)->SetValue(x);
        a->FindParmByCode(2)->SetValue(y);
        a->FindParmByCode(3)->SetValue(z);
    }
    QEFigure* figure = nullptr;
    QEActor3D *hip = nullptr, *rHand = nullptr, *rIndex = nullptr, *lHand = nullptr, *lIndex = nullptr;
};

TEST_F(PoseSetFiles, AHandWrittenFromTheRightHandReadsMirroredIntoTheLeft)
{
    const std::string name = folder / "fist";
    {
        FigureScene s(1);
        Hands h(s);
        Hands::Set(h.rHand, 30, 10, 20);
        Hands::Set(h.rIndex, 5, 6, 7);
        Hands::Set(h.lHand, 1, 2, 3);
        gIOStartFrame = gIOEndFrame = 0;  // a one-frame movie keeps the range held
        ASSERT_EQ(h.figure->WriteHandSet(const_cast<char*>(name.c_str()), nullptr, 0, 1, 0), 1);
        EXPECT_EQ(gIOFlags, kIOIdle);
    }
    std::ifstream in(name + ".wn2");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nclearFigureKeys 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("actor rHand"), std::string::npos);
    EXPECT_NE(text.find("actor rIndex1"), std::string::npos);
    EXPECT_EQ(text.find("actor lHand"), std::string::npos) << "only the hand and what hangs on it";
    EXPECT_EQ(text.find("actor hip"), std::string::npos);
    EXPECT_EQ(text.find("translate"), std::string::npos) << "a hand carries no translations";

    FigureScene fresh(1);
    Hands h(fresh);
    ASSERT_EQ(h.figure->ReadHandSet(const_cast<char*>(name.c_str()), nullptr, 1, 1), 1);
    EXPECT_EQ(gIOFlags, kIOIdle);
    // The left hand gets the right hand's rotations with y and z negated; the right stays.
    EXPECT_FLOAT_EQ(Hands::Value(h.lHand, "xrot"), 30);
    EXPECT_FLOAT_EQ(Hands::Value(h.lHand, "yrot"), -10);
    EXPECT_FLOAT_EQ(Hands::Value(h.lHand, "zrot"), -20);
    EXPECT_FLOAT_EQ(Hands::Value(h.lIndex, "xrot"), 5);
    EXPECT_FLOAT_EQ(Hands::Value(h.lIndex, "yrot"), -6);
    EXPECT_FLOAT_EQ(Hands::Value(h.lIndex, "zrot"), -7);
    EXPECT_FLOAT_EQ(Hands::Value(h.rHand, "yrot"), 0);
    // Read as it was written, into the right hand.
    ASSERT_EQ(h.figure->ReadHandSet(const_cast<char*>(name.c_str()), nullptr, 0, 1), 1);
    EXPECT_FLOAT_EQ(Hands::Value(h.rHand, "yrot"), 10);
    EXPECT_FLOAT_EQ(Hands::Value(h.rIndex, "zrot"), 7);
}

TEST_F(PoseSetFiles, AHandThatTheSceneLacksIsNeitherReadNorWritten)
{
    FigureScene s(1);
    Hands h(s, false);
    Hands::Set(h.rHand, 1, 2, 3);
    const std::string name = folder / "fist.wn2";
    EXPECT_EQ(h.figure->WriteHandSet(const_cast<char*>(name.c_str()), nullptr, 1, 1, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(h.figure->WriteHandSet(const_cast<char*>(name.c_str()), nullptr, 0, 1, 0), 1);
    const unsigned char redraw = reDrawOff;
    EXPECT_EQ(h.figure->ReadHandSet(const_cast<char*>(name.c_str()), nullptr, 1, 1), 0);
    EXPECT_EQ(reDrawOff, redraw);
    EXPECT_EQ(gIOFlags, kIOIdle);
    EXPECT_FLOAT_EQ(Hands::Value(h.rHand, "yrot"), 2);
}

}  // namespace

namespace {

// A head with its rotations and two morph targets.
struct Face {
    explicit Face(FigureScene& s)
    {
        figure = s.NewFigure("Face", 1);
        s.scene.mCurrentFigure = figure;
        head = s.Root(figure, "head", {0, 1.6f, 0}, {0, 1.8f, 0});
        for (const char* name : {"smile", "frown"}) {
            QEParm* target = QECreateParmOfKind("targetGeom", name, head);
            target->SetInternalName(name);
            head->AddParm(target, true);
        }
    }
    float Morph(const char* name) { return head->FindParmByInternalName(name)->GetValue(); }
    QEFigure* figure = nullptr;
    QEActor3D* head = nullptr;
};

TEST_F(PoseSetFiles, AFaceCarriesTheHeadsMorphTargetsAndNothingElse)
{
    const std::string all = folder / "grin", chosen = folder / "chosen.WEZ";
    {
        FigureScene s(12);
        Face f(s);
        f.head->FindParmByInternalName("smile")->SetValue(0.7f);
        f.head->FindParmByInternalName("frown")->SetValue(0.3f);
        f.head->FindParmByCode(1)->SetValue(25.0f);
        ASSERT_EQ(f.figure->WriteFaceSet(const_cast<char*>(all.c_str()), nullptr, f.head, 0, 1, 0), 1);
        EXPECT_EQ(gIOFlags, kIOIdle);
        EXPECT_EQ(gIOStartFrame, 0);
        EXPECT_EQ(gIOEndFrame, 11);
        // Only the selected target; the range held is counted with noRange.
        f.head->mFlags |= kActorInSelection;
        f.head->FindParmByInternalName("frown")->mFlags |= kParmInSelection;
        gIOStartFrame = 2;
        gIOEndFrame = 4;
        ASSERT_EQ(f.figure->WriteFaceSet(const_cast<char*>(chosen.c_str()), nullptr, f.head, 1, 1, 1), 1);
        EXPECT_EQ(f.figure->WriteFaceSet(const_cast<char*>(all.c_str()), nullptr, nullptr, 0, 1, 0), 0);
    }
    std::ifstream in(all + ".we2"), inChosen(chosen);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string chosenText((std::istreambuf_iterator<char>(inChosen)),
                                 std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nclearFigureKeys 12\n"), std::string::npos) << text;
    EXPECT_NE(text.find("smile"), std::string::npos);
    EXPECT_NE(text.find("frown"), std::string::npos);
    EXPECT_EQ(text.find("rotateX"), std::string::npos) << "a face carries no rotations";
    EXPECT_NE(chosenText.find("\nclearFigureKeys 3\n"), std::string::npos) << chosenText;
    EXPECT_NE(chosenText.find("frown"), std::string::npos);
    EXPECT_EQ(chosenText.find("smile"), std::string::npos) << chosenText;

    FigureScene fresh(12);
    Face f(fresh);
    ASSERT_EQ(f.figure->ReadFaceSet(const_cast<char*>(all.c_str()), nullptr, 1), 1);
    EXPECT_EQ(gIOFlags, kIOIdle);
    EXPECT_FLOAT_EQ(f.Morph("smile"), 0.7f);
    EXPECT_FLOAT_EQ(f.Morph("frown"), 0.3f);
    EXPECT_FLOAT_EQ(f.head->FindParmByCode(1)->GetValue(), 0.0f);
}

}  // namespace

namespace {

// Sets every channel of the body parts whose kind keyword starts with `prefix` to a value of its
// own at each of the frames; the values set, by actor.
Values KeyChannels(FigureScene& s, QEFigure* figure, const std::string& prefix, float start)
{
    Values set;
    BDynamicArray<QEActor3D*>* all = s.scene.CreateAllActorList();
    float value = start;
    for (int32_t i = 1; i <= all->Count(); ++i) {
        QEActor3D* a = all->NthItem(i);
        if (a->mFigure != figure || a->GetType() != QESceneObject::kBodyPartID)
            continue;
        for (int32_t p = 1; p <= a->mParmList->Count(); ++p) {
            QEParm* channel = static_cast<QEParm*>(a->mParmList->NthItem(p));
            const char* kind = QEParmKindKeyword(channel);
            if (kind == nullptr || std::string(kind).rfind(prefix, 0) != 0)
                continue;
            for (int frame : kFrames) {
                channel->SetValueFrame(value, frame);
                set[a->GetInternalName()].push_back(value);
                value = value > 2.0f ? 0.6f : value + 0.05f;
            }
        }
    }
    delete all;
    return set;
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

namespace {

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST_F(PoseSetFiles, AScaleSetCarriesTheScalesAndNothingElse)
{
    if (!std::filesystem::exists(figureFile))
        GTEST_SKIP() << "no shipped content at " << figureFile;
    Values scales, unposed;
    {
        FigureScene s(30);
        QEFigure* figure = ReadFigure(s);
        ASSERT_NE(figure, nullptr);
        scales = KeyChannels(s, figure, "scale", 0.7f);
        ASSERT_FALSE(scales.empty());
        KeyChannels(s, figure, "rotate", 5.0f);  // not carried
        ASSERT_EQ(figure->WriteScaleSet(nullptr, nullptr, 1, 0, 0, 1), 1);
        EXPECT_EQ(gIOFlags, kIOIdle);
    }
    const std::string written = temp / "_KORVU_SCALE_TMP_.tmp";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_NE(Slurp(written).find("clearFigureKeys"), std::string::npos);

    FigureScene fresh(30);
    QEFigure* figure = ReadFigure(fresh);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->ReadScaleSet(nullptr, nullptr, 0, 0), 1);
    EXPECT_EQ(gIOFlags, kIOIdle);
    BDynamicArray<QEActor3D*>* all = fresh.scene.CreateAllActorList();
    for (int32_t i = 1; i <= all->Count(); ++i) {
        QEActor3D* a = all->NthItem(i);
        if (a->mFigure != figure || a->GetType() != QESceneObject::kBodyPartID ||
            !scales.count(a->GetInternalName()))
            continue;
        const std::vector<float>& want = scales.at(a->GetInternalName());
        size_t k = 0;
        for (int32_t p = 1; p <= a->mParmList->Count(); ++p) {
            QEParm* channel = static_cast<QEParm*>(a->mParmList->NthItem(p));
            const char* kind = QEParmKindKeyword(channel);
            const std::string name = kind != nullptr ? kind : "";
            for (int frame : kFrames) {
                const float got = channel->GetValueFrame(float(frame));
                if (name.rfind("scale", 0) == 0) {
                    EXPECT_NEAR(got, want[k++], 1e-4f) << a->GetInternalName() << " " << name << " " << frame;
                } else if (name.rfind("rotate", 0) == 0) {
                    EXPECT_NEAR(got, 0.0f, 1e-4f) << a->GetInternalName() << " " << name << " stays";
                }
            }
        }
    }
    delete all;
    EXPECT_EQ(fresh.scene.mFigureList.Count(), 1);

    // One frame only: no clearing line even when asked for.
    FigureScene one(30);
    QEFigure* single = ReadFigure(one);
    ASSERT_NE(single, nullptr);
    const std::string path = folder / "one.tmp";
    KeyChannels(one, single, "scale", 0.7f);
    ASSERT_EQ(single->WriteScaleSet(const_cast<char*>(path.c_str()), nullptr, 0, 0, 0, 1), 1);
    const std::string text = Slurp(path);
    EXPECT_EQ(text.find("clearFigureKeys"), std::string::npos);
    // One key per channel, at the current frame.
    size_t blocks = 0;
    for (size_t at = text.find("keys\n"); at != std::string::npos; at = text.find("keys\n", at + 1)) {
        const size_t end = text.find('}', at);
        ASSERT_NE(end, std::string::npos);
        const std::string block = text.substr(at, end - at);
        EXPECT_EQ(Count(block, "\tk  "), 1u) << block;
        ++blocks;
    }
    EXPECT_GT(blocks, 0u) << text;
}

TEST_F(PoseSetFiles, AFigureFilesCentreOfMassMarkerJoinsItsFigureInTheScene)
{
    // A figure file hangs its marker from "UNIVERSE", which it does not declare: the scene's
    // universe stands in, the marker joins the figure and the scene makes no second one.
    if (!std::filesystem::exists(figureFile))
        GTEST_SKIP() << "no shipped content at " << figureFile;
    const std::string path = folder / "Copy.wf2";
    {
        FigureScene s(30);
        QEFigure* figure = ReadFigure(s);
        ASSERT_NE(figure, nullptr);
        ASSERT_EQ(figure->WriteCharacterSet(const_cast<char*>(path.c_str()), nullptr, 0, 1, 0), 1);
    }
    const std::regex child(R"(addChild\s+GoalCenterOfMass:1\s+UNIVERSE\n)");
    ASSERT_TRUE(std::regex_search(Slurp(path), child)) << Slurp(path);

    FigureScene fresh(30);
    gIOFlags = kIOStandard;
    ASSERT_EQ(fresh.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    gIOFlags = kIOIdle;
    ASSERT_EQ(fresh.scene.mFigureList.Count(), 1);
    QEFigure* figure = fresh.scene.mFigureList.NthItem(1);
    std::vector<QEActor3D*> markers;
    BDynamicArray<QEActor3D*>* all = fresh.scene.CreateAllActorList();
    for (int32_t i = 1; i <= all->Count(); ++i)
        if (std::strstr(all->NthItem(i)->GetInternalName(), "GoalCenterOfMass") != nullptr)
            markers.push_back(all->NthItem(i));
    delete all;
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0], figure->mGoalCenterOfMassActor);
    EXPECT_EQ(markers[0]->mFigure, figure);
    EXPECT_EQ(markers[0]->mParent, fresh.universe);
    for (int32_t i = 1; i <= fresh.scene.mActorList.Count(); ++i)
        EXPECT_NE(fresh.scene.mActorList.NthItem(i), markers[0]) << "not a free prop";

    const std::string saved = folder / "Saved.ws3";
    {
        BFile out(saved.c_str(), "w");
        ASSERT_TRUE(out.IsOpen());
        gIOFlags = kIOStandard;
        EXPECT_EQ(fresh.scene.DoSaveV2(&out, 0), 1);
        gIOFlags = kIOIdle;
        out.Close();
    }
    const std::string text = Slurp(saved);
    EXPECT_EQ(Count(text, "controlProp GoalCenterOfMass:1\n"), 2u) << text;
    EXPECT_EQ(Count(text, "addActor GoalCenterOfMass"), 0u) << text;
}

TEST_F(PoseSetFiles, AFigureFileReadsBackAsTheSameFigureWithItsCustomGeometryInAnObjFile)
{
    if (!std::filesystem::exists(figureFile))
        GTEST_SKIP() << "no shipped content at " << figureFile;
    const std::string path = folder / "Copy.wf2";
    Values posed;
    std::vector<std::string> names;
    {
        FigureScene s(30);
        QEFigure* figure = ReadFigure(s);
        ASSERT_NE(figure, nullptr);
        Pose(s, figure);
        posed = ChannelValues(s, figure);
        EXPECT_EQ(figure->ReadCharacterSet(nullptr, nullptr), 1);
        ASSERT_EQ(figure->WriteCharacterSet(const_cast<char*>(path.c_str()), nullptr, 0, 1, 0), 1);
        EXPECT_EQ(gIOFlags, kIOIdle);
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
            names.push_back(figure->mActorList.NthItem(i)->GetInternalName());
    }
    const std::string text = Slurp(path);
    ASSERT_EQ(text.rfind("{\n\nversion", 0), 0u);
    EXPECT_NE(text.find("\tsetGeomHandlerOffset 0 0.3487 0\n}\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "Copy.obj")) << "no custom geometry, no OBJ file";

    FigureScene fresh(30);
    gIOFlags = kIOStandard;
    ASSERT_EQ(fresh.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    gIOFlags = kIOIdle;
    ASSERT_EQ(fresh.scene.mFigureList.Count(), 1);
    QEFigure* copy = fresh.scene.mFigureList.NthItem(1);
    std::vector<std::string> copied;
    for (int32_t i = 1; i <= copy->mActorList.Count(); ++i)
        copied.push_back(copy->mActorList.NthItem(i)->GetInternalName());
    EXPECT_EQ(copied, names);
    const Values read = ChannelValues(fresh, copy);
    ASSERT_EQ(read.size(), posed.size());
    for (const auto& [actor, values] : posed) {
        ASSERT_EQ(read.count(actor), 1u) << actor;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(read.at(actor)[i], values[i], 1e-4f) << actor << " channel " << i / 3;
    }

    // A body part with its own geometry: the whole figure goes into an OBJ beside the file and
    // every body part reads its group from there.
    {
        FigureScene s(30);
        QEFigure* figure = ReadFigure(s);
        ASSERT_NE(figure, nullptr);
        QEActor3D* part = nullptr;
        for (int32_t i = 1; i <= figure->mActorList.Count() && part == nullptr; ++i)
            if (figure->mActorList.NthItem(i)->GetType() == QESceneObject::kBodyPartID)
                part = figure->mActorList.NthItem(i);
        ASSERT_NE(part, nullptr);
        // The test's scene reads no meshes: each body part gets a quad of its own.
        float lift = 0;
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
            QEActor3D* a = figure->mActorList.NthItem(i);
            if (a->GetType() != QESceneObject::kBodyPartID)
                continue;
            GEOM* quad = GEOM_Alloc();
            const VERTEX corners[4] = {{0, lift, 0}, {1, lift, 0}, {1, lift + 1, 0}, {0, lift + 1, 0}};
            GEOM_AddCoords(quad, corners, nullptr, 4, kElemFace, nullptr);
            a->SetGeom(quad, nullptr, false);
            a->mOwnsGeom = true;
            lift += 1;
        }
        part->mStorageKind = 5;
        const std::string custom = folder / "Custom.wf2";
        ASSERT_EQ(figure->WriteCharacterSet(const_cast<char*>(custom.c_str()), nullptr, 0, 1, 0), 1);
        const std::string obj = folder / "Custom.obj";
        ASSERT_TRUE(std::filesystem::exists(obj));
        EXPECT_EQ(part->mStorageKind, 2);
        EXPECT_NE(std::string(figure->mFigureResFile).find("Custom.obj"), std::string::npos);
        std::string group = part->GetInternalName();
        group = group.substr(0, group.rfind(':'));
        EXPECT_EQ(std::string(part->mStorageName), group);
        // An independent reader finds the figure's groups in it.
        if (testtools::HaveTool("assimp")) {
            // Raw: the quads as written, one face each.
            testtools::ToolResult info = testtools::RunTool({"assimp", "info", obj, "-r"}, 60);
            EXPECT_EQ(info.status, 0) << info.out;
            const size_t at = info.out.find("Faces:");
            ASSERT_NE(at, std::string::npos) << info.out;
            EXPECT_EQ(std::atoi(info.out.c_str() + at + 6), static_cast<int>(lift)) << info.out;
        }
    }
}

namespace {

// Figure files with morphs: the shipped figure with a morph held in the text and one whose deltas
// came from a binary morph file, the morph writer's switches put back after each write.
struct FigureMorphFiles : PoseSetFiles {
    ~FigureMorphFiles() override
    {
        QEMorphWriter::msForceAllMorphsText = false;
        QEMorphWriter::msForceAllMorphsBuiltin = false;
        QEMorphWriter::msSaveFigForUndo = false;
        QEMorphWriter::msBuiltInMorphResFileName = BString();
        BFile::SetCompressOutputFiles(compress);
        QEMorphReaderManager& m = QEMorphReaderManager::Inst();
        if (m.mCustomReader != nullptr)
            m.mCustomReader->Release();
        m.ForceDeleteAllReaders();
        while (m.mStack != nullptr)
            m.EndReadScriptFile();
    }
    static QETargetParm* Morph(QEActor3D* part, const char* name, int32_t source, std::vector<VERTEX> deltas)
    {
        auto* t = static_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, part->mScene, nullptr));
        t->ITargetParm(name, 1, 42, part, 0, nullptr);
        t->mTargetVertCount = 20;
        for (size_t i = 0; i < deltas.size(); ++i)
            t->AddDelta(int32_t(7 + i), &deltas[i], false);
        t->mBinarySource = source;
        part->AddParm(t, false);
        return t;
    }
    // The shipped figure with "Smile" in the text and "Frown" from a morph file on its first body
    // part, written to path; the body part's internal name.
    std::string Write(const std::string& path, unsigned char withAttached = 0)
    {
        FigureScene s(30);
        QEFigure* figure = ReadFigure(s);
        EXPECT_NE(figure, nullptr);
        if (figure == nullptr)
            return std::string();
        QEActor3D* part = nullptr;
        for (int32_t i = 1; i <= figure->mActorList.Count() && part == nullptr; ++i)
            if (figure->mActorList.NthItem(i)->GetType() == QESceneObject::kBodyPartID)
                part = figure->mActorList.NthItem(i);
        EXPECT_NE(part, nullptr);
        if (part == nullptr)
            return std::string();
        Morph(part, "Smile", 0, kSmile);
        Morph(part, "Frown", 2, kFrown);
        EXPECT_EQ(figure->WriteCharacterSet(const_cast<char*>(path.c_str()), nullptr, withAttached, 1, 0), 1);
        return part->GetInternalName();
    }
    // The deltas of a morph of the figure read from path, loaded from its file where it has one.
    std::vector<VERTEX> ReadBack(const std::string& path, const std::string& partName, const char* morph,
                                 int32_t* source)
    {
        FigureScene fresh(30);
        gIOFlags = kIOStandard;
        EXPECT_EQ(fresh.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
        gIOFlags = kIOIdle;
        QEActor3D* part = fresh.scene.GetActorByInternalName(partName.c_str());
        auto* t =
            part != nullptr ? dynamic_cast<QETargetParm*>(part->FindParmByInternalName(morph)) : nullptr;
        EXPECT_NE(t, nullptr) << morph;
        if (t == nullptr)
            return {};
        *source = t->mBinarySource;
        if (t->mIndices == nullptr && t->mMorphReader)
            t->mMorphReader->ReadMorphParmData(t);
        std::vector<VERTEX> out;
        for (int32_t i = 0; i < t->mDeltaCount && t->mDeltas != nullptr && t->mIndices != nullptr; ++i) {
            EXPECT_EQ(t->mIndices[i], 7 + i) << morph;
            out.push_back(t->mDeltas[i]);
        }
        return out;
    }
    static void ExpectDeltas(const std::vector<VERTEX>& read, const std::vector<VERTEX>& expected,
                             const char* what)
    {
        ASSERT_EQ(read.size(), expected.size()) << what;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].x, expected[i].x) << what << " " << i;
            EXPECT_EQ(read[i].y, expected[i].y) << what << " " << i;
            EXPECT_EQ(read[i].z, expected[i].z) << what << " " << i;
        }
    }
    const std::vector<VERTEX> kSmile{{0.5f, 0, -0.25f}, {0, 1, 0}};
    const std::vector<VERTEX> kFrown{{0.125f, -2, 0}, {0, 0, 3.5f}, {-1, 0.75f, 0}};
    const bool compress = BFile::CompressOutputFiles();
};

}  // namespace

// A new figure file, its morph file and a new scene take the mode the user's mask gives, read
// without the process's mask ever being set: a frame or file another thread made meanwhile would
// take that mask.
TEST_F(FigureMorphFiles, NewFilesTakeTheUsersMaskAndTheProcessKeepsIt)
{
    if (!std::filesystem::exists(figureFile))
        GTEST_SKIP() << "no shipped content at " << figureFile;
    testtools::UmaskWatch watch(027);
    const std::string path = folder / "Copy.wf2";
    ASSERT_FALSE(Write(path).empty());
    {
        FigureScene s(30);
        ASSERT_EQ(QESaveSceneFile(&s.scene, (folder / "Scene.ws3").c_str(), false, &QEScene::DoSaveV2), 1);
    }
    EXPECT_EQ(watch.Changes(), 0) << "the process's mask was set";
    for (const char* name : {"Copy.wf2", "Copy.wvd", "Scene.ws3"}) {
        struct stat info;
        ASSERT_EQ(stat((folder / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0640u) << name;
    }
}

TEST_F(FigureMorphFiles, TheMorphsGoIntoTheBinaryFileBesideTheFigureFileAndReadBack)
{
    if (!std::filesystem::exists(figureFile))
        GTEST_SKIP() << "no shipped content at " << figureFile;
    const std::string path = folder / "Copy.wf2";
    const std::string part = Write(path);
    ASSERT_FALSE(part.empty());
    const std::string side = folder / "Copy.wvd";
    ASSERT_TRUE(std::filesystem::exists(side));
    EXPECT_STREQ(QEMorphWriter::msBuiltInMorphResFileName.c_str(), side.c_str());
    EXPECT_FALSE(QEMorphWriter::msForceAllMorphsBuiltin) << "cleared after the write";
    const std::string text = Slurp(path);
    EXPECT_NE(text.find("morphBinaryFile " + side + "\nfigureResFile "), std::string::npos) << text;
    // The morph held in the text stays there; the other names the side file.
    EXPECT_NE(text.find("\t\t\tindexes 2\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\tnumbDeltas 20\n\t\t\tuseBinaryMorph 1\n"), std::string::npos);

    // An outside reader lists both morphs under the body part in a kind-0 file.
    if (testtools::HaveTool("python3")) {
        const testtools::ToolResult dump =
            testtools::RunTool({"python3", treepaths::InSource("tools/wvd-dump"), side});
        ASSERT_EQ(dump.status, 0) << dump.out;
        EXPECT_NE(dump.out.find("kind\t0\n"), std::string::npos) << dump.out;
        std::string owner = part.substr(0, part.rfind(':'));
        for (const char* morph : {"Smile", "Frown"})
            EXPECT_NE(dump.out.find(std::string(morph) + "\t" + owner + "\t20\t"), std::string::npos)
                << morph << "\n"
                << dump.out;
    }
    int32_t source = -1;
    ExpectDeltas(ReadBack(path, part, "Smile", &source), kSmile, "Smile");
    EXPECT_EQ(source, 0);
    ExpectDeltas(ReadBack(path, part, "Frown", &source), kFrown, "Frown");
    EXPECT_EQ(source, 1) << "from the side file";

    // A scene holding the figure names the side file for it, so the morph is found again after the
    // scene is read; read and saved again, the scene's text stays the same.
    std::string scenes[3];
    std::string input = path;
    for (int i = 0; i < 3; ++i) {
        FigureScene s(30);
        gIOFlags = kIOStandard;
        ASSERT_EQ(s.scene.ReadScript(input.c_str(), 0, nullptr, 1, 0, 0), 0);
        input = folder / ("Scene" + std::to_string(i) + ".ws3");
        ASSERT_EQ(QESaveSceneFile(&s.scene, input.c_str(), false, &QEScene::DoSaveV2), 1);
        gIOFlags = kIOIdle;
        scenes[i] = Slurp(input);
        EXPECT_NE(scenes[i].find("morphBinaryFile " + side + "\nfigureResFile "), std::string::npos) << i;
    }
    EXPECT_TRUE(scenes[1] == scenes[2]);
    ExpectDeltas(ReadBack(input, part, "Frown", &source), kFrown, "Frown, through a scene");

    // Compressed output: a ".wfz" figure file still gets a ".wvd" side file.
    BFile::SetCompressOutputFiles(true);
    const std::string packed = folder / "Packed.wfz";
    Write(packed);
    BFile::SetCompressOutputFiles(false);
    ASSERT_TRUE(std::filesystem::exists(folder / "Packed.wvd"));
    ExpectDeltas(ReadBack(packed, part, "Frown", &source), kFrown, "Frown, compressed");

    // With the attached figures (none here) the records carry the figure's fresh id, which the
    // figure block keeps.
    const std::string group = folder / "Group.wf2";
    Write(group, 1);
    const std::string groupText = Slurp(group);
    const size_t id = groupText.find("wvdFigUUID");
    ASSERT_NE(id, std::string::npos) << groupText;
    ExpectDeltas(ReadBack(group, part, "Frown", &source), kFrown, "Frown, with the attached figures");
    EXPECT_EQ(source, 1);
}

TEST_F(FigureMorphFiles, WithoutASideFileTheDeltasStayInTheText)
{
    if (!std::filesystem::exists(figureFile))
        GTEST_SKIP() << "no shipped content at " << figureFile;
    struct Case {
        const char* file;
        bool text, undo;  // the switch set for the write
    };
    const Case cases[] = {
        {"Forced.wf2", true, false},  // every morph in the text, by the switch
        {"Undo.wf2", false, true},    // a save for undo writes no side files
        {"Odd.fig", false, false},    // no side-file name: the text keeps what a file would
        {"Two.wf2.wf2", false, false},
    };
    for (const Case& c : cases) {
        QEMorphWriter::msForceAllMorphsText = c.text;
        QEMorphWriter::msSaveFigForUndo = c.undo;
        const std::string path = folder / c.file;
        const std::string part = Write(path);
        ASSERT_FALSE(part.empty());
        QEMorphWriter::msSaveFigForUndo = false;
        EXPECT_EQ(QEMorphWriter::msForceAllMorphsText, c.text) << c.file << ": the switch is put back";
        QEMorphWriter::msForceAllMorphsText = false;
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
            files += e.path().extension() == ".wvd" ? 1 : 0;
        EXPECT_EQ(files, 0u) << c.file;
        EXPECT_TRUE(QEMorphWriter::msBuiltInMorphResFileName.IsEmpty()) << c.file;
        const std::string text = Slurp(path);
        EXPECT_EQ(text.find("morphBinaryFile"), std::string::npos) << c.file;
        EXPECT_EQ(text.find("useBinaryMorph"), std::string::npos) << c.file;
        int32_t source = -1;
        ExpectDeltas(ReadBack(path, part, "Frown", &source), kFrown, c.file);
        EXPECT_EQ(source, 0) << c.file;
    }
}

TEST_F(PoseSetFiles, AFigureFileWithItsAttachedFiguresHoldsThemInTheScenesOrderWithTheHairGrownOnThem)
{
    FigureScene s(5);
    QEFigure* shirt = s.NewFigure("Shirt", 1);
    s.Root(shirt, "shirtHip", {0, 1, 0}, {0, 0.9f, 0});
    QEFigure* body = s.NewFigure("Body", 2);
    QEActor3D* hip = s.Root(body, "bodyHip", {0, 1, 0}, {0, 0.9f, 0});
    QEFigure* alone = s.NewFigure("Alone", 3);
    s.Root(alone, "aloneHip", {0, 1, 0}, {0, 0.9f, 0});
    shirt->SetFigureToConformTo(body);

    // Hair grown on the body's hip, its prop held by the body.
    auto* hair = new QEHairProp(QEHairProp::kID, &s.scene, nullptr);
    hair->SetInternalName("Mane");
    hair->SetName("Mane");
    hair->SetParentByActor(hip, false, false, false, nullptr, false, false, true, -1);
    hair->mFigure = body;
    body->AppendActor(hair);
    auto* group = new QEHairGrowthGroup();
    std::strcpy(group->mName, "Scalp");
    s.scene.mHairGroups.push_back(group);
    group->SetBaseActor(hip);
    group->SetHairProp(hair);
    hair->mGrowthGroup = group;
    auto* other = new QEHairGrowthGroup();  // grown elsewhere: not the figure's
    std::strcpy(other->mName, "Beard");
    s.scene.mHairGroups.push_back(other);
    other->SetBaseActor(s.FreeActor("chin"));

    struct Case {
        const char* file;
        unsigned char withAttached;
        std::vector<std::string> in, out;  // roots written, in order, and roots not written
    };
    // A conformer computes, and so is written, after its target.
    ASSERT_EQ(s.scene.mFigureList.FindIndex(shirt), s.scene.mFigureList.FindIndex(body) + 1);
    const Case cases[] = {
        {"Group.wf2", 1, {"bodyHip", "shirtHip"}, {"aloneHip"}},
        {"Body.wf2", 0, {"bodyHip"}, {"shirtHip", "aloneHip"}},
    };
    for (const Case& c : cases) {
        const std::string path = folder / c.file;
        ASSERT_EQ(body->WriteCharacterSet(const_cast<char*>(path.c_str()), nullptr, c.withAttached, 1, 0), 1)
            << c.file;
        EXPECT_EQ(gIOFlags, kIOIdle);
        const std::string text = Slurp(path);
        size_t last = 0;
        for (const std::string& root : c.in) {
            const size_t at = text.find("actor " + root + ":");
            ASSERT_NE(at, std::string::npos) << c.file << ": " << root << "\n" << text;
            EXPECT_GT(at, last) << c.file << ": " << root << " in the scene's order";
            last = at;
        }
        for (const std::string& root : c.out)
            EXPECT_EQ(text.find(root), std::string::npos) << c.file << ": " << root;
        EXPECT_EQ(Count(text, "\nhairGrowthGroup Scalp\n\t{\n\thairProp    Mane\n\tbaseActor    bodyHip:2\n"),
                  1u)
            << c.file << "\n"
            << text;
        EXPECT_EQ(text.find("Beard"), std::string::npos) << c.file;
        EXPECT_LT(text.rfind("hairGrowthGroup"), text.find("\tsetGeomHandlerOffset 0 0.3487 0\n}\n"))
            << c.file;
        EXPECT_FALSE(std::filesystem::exists(folder / (std::string(c.file, 4) + ".obj")))
            << "no custom geometry, no OBJ file";
    }
    for (QEFigure* f : {shirt, body, alone})
        EXPECT_NE(f->mFlags & kFigureInSelection, 0u) << f->GetName() << " is included in the selection";
    shirt->SetFigureToConformTo(nullptr);
}

namespace {

// Closing fails once the file would grow past `bytes`: a file size limit stands in for a full disk.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) : previous(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &before);
        struct rlimit small = before;
        small.rlim_cur = bytes;
        set = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
    }
    struct rlimit before {};
    void (*previous)(int);
    bool set = false;
};

}  // namespace

TEST_F(PoseSetFiles, AWriteWhoseCloseFailsShowsTheAlertReturnsZeroAndPutsTheModeBack)
{
    FigureScene s(5);
    Hands hands(s);
    struct Case {
        const char* what;   // the file, named as its kind names it
        bool fitsInBuffer;  // else a write fails before the close: no alert
        std::function<int(const std::string&)> write;
    };
    const Case cases[] = {
        {"full.tmp", true,
         [&](const std::string& p) {
             return hands.figure->WriteScaleSet(const_cast<char*>(p.c_str()), nullptr, 0, 0, 0, 0);
         }},
        {"full.wn2", true,
         [&](const std::string& p) {
             return hands.figure->WriteHandSet(const_cast<char*>(p.c_str()), nullptr, 0, 1, 0);
         }},
        {"full.wo2", true,
         [&](const std::string& p) {
             return hands.figure->WritePoseSet(const_cast<char*>(p.c_str()), nullptr, 0, 0, 1);
         }},
        {"full.we2", true,
         [&](const std::string& p) {
             return hands.figure->WriteFaceSet(const_cast<char*>(p.c_str()), nullptr, hands.rHand, 0, 1, 0);
         }},
        {"full.wf2", false,
         [&](const std::string& p) {
             return hands.figure->WriteCharacterSet(const_cast<char*>(p.c_str()), nullptr, 0, 1, 0);
         }},
    };
    for (const Case& c : cases) {
        const std::string path = folder / c.what;
        // A file that fits in the stream's buffer meets the limit only when it is closed.
        ASSERT_EQ(c.write(path), 1) << c.what;
        ASSERT_EQ(std::filesystem::file_size(path) < 4096u, c.fitsInBuffer) << c.what;
        std::filesystem::remove(path);
        AlertLog& log = AlertLog::Installed();
        log.Clear();
        int result = -1;
        {
            FileSizeLimit limit(1);
            ASSERT_TRUE(limit.set);
            gIOFlags = kIOStandard;
            result = c.write(path);
        }
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(gIOFlags, kIOIdle) << c.what;
        const std::vector<std::vector<long>> alert = {{BError::kError, 156, 148, 0}};
        EXPECT_EQ(log.alerts, c.fitsInBuffer ? alert : std::vector<std::vector<long>>{}) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
}

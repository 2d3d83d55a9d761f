// The cloth dynamics channel: cache names with the simulator's, frames stored and read by slot
// from the simulator's start, playback interpolated between frames and blended by the value, the
// tracking box, turning a saved cache on, saving (also in the older layout), clearing, copying
// with a scene saved under a new name, damaged files and the channel's block.
#include "QEngine/QEClothDynamicsParm.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QEClothSimulator.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEVertCache.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qeclothdynamicsparm_test {

namespace {

int64_t SizeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<int32_t>& header, const std::vector<float>& floats)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!header.empty())
        std::fwrite(header.data(), 4, header.size(), f);
    if (!floats.empty())
        std::fwrite(floats.data(), 4, floats.size(), f);
    std::fclose(f);
}

struct EventLog : QESceneObjectHandler {
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        events.push_back(event);
        if (parm)
            recordingDuring.push_back(parm->Recording());
        return 0;
    }
    using QESceneObjectHandler::HandleEvent;
    std::vector<long> events;
    std::vector<bool> recordingDuring;
    QEClothDynamicsParm* parm = nullptr;
};

// Frame k of the test cloth: vertex i at (10k + i, 2i − k, k · i), distinct for every frame.
VERTEX At(int frame, int i)
{
    return {10.0f * frame + i, 2.0f * i - frame, float(frame * i)};
}

std::vector<VERTEX> FramePositions(int frame)
{
    std::vector<VERTEX> p(4);
    for (int i = 0; i < 4; ++i)
        p[static_cast<size_t>(i)] = At(frame, i);
    return p;
}

void ExpectNear(const VERTEX& got, const VERTEX& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// A 30-frame scene with one cloth prop "shirt:1" (one quad of four vertices) in the simulator
// "Drape"; the engine's scene path is <folder>/Dance.ws3.
class ClothCacheTest : public ::testing::Test {
protected:
    ClothCacheTest()
    {
        std::strncpy(savedScenePath, gCurrentScenePath, sizeof savedScenePath);
        std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s/Dance.ws3", folder.Path().c_str());
        s.scene.mHandler = &log;
        mesh.reset(MakeMeshFromLists(FramePositions(0), {{0, 1, 2, 3}}));
        shirt = s.FreeActor("shirt:1", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
        EXPECT_EQ(shirt->SetGeom(mesh.get(), nullptr, false), 0);
        shirt->ApplyParms();
        shirt->mFlags |= kActorWorldVertsStale;
        shirt->ComputeWorldSpaceVerts(false);
        parm = static_cast<QEClothDynamicsParm*>(
            QEScene::CreateObject(QEClothDynamicsParm::kID, &s.scene, nullptr));
        parm->IParm("clothDynamics", 1, QEClothDynamicsParm::kChannelCode, shirt, 0);
        shirt->AddParm(parm, false);
        parm->SetSimulator(&sim);
        log.parm = parm;
    }
    ~ClothCacheTest() override
    {
        std::strncpy(gCurrentScenePath, savedScenePath, sizeof gCurrentScenePath);
        gKorvuPrefs.olderClothCacheLayout = 0;
        s.scene.mHandler = nullptr;
    }

    // Records frames first … last of the test cloth (the shirt stands at the origin).
    void Record(int first, int last)
    {
        parm->BeginCache();
        for (int f = first; f <= last; ++f) {
            const std::vector<VERTEX> p = FramePositions(f);
            ASSERT_EQ(parm->SaveCachedVerts(p.data(), 4, f), 0) << f;
        }
        parm->EndCache();
    }
    std::vector<VERTEX> Played(float frame, float value, const std::vector<VERTEX>& posed)
    {
        s.Frame(frame);
        parm->SetValueAllKeys(value);
        std::vector<VERTEX> work = posed;
        parm->DoVertMunge(work.data(), 4, nullptr);
        return work;
    }
    std::string Saved() const { return folder.Path() + "/Dance_Drape_shirt_1.dyn"; }

    TempFolder folder;
    GeomPtr mesh;  // outlives the scene, whose actor borrows it
    FigureScene s;
    EventLog log;
    QEClothSimulator sim{"Drape"};
    QEActor3D* shirt = nullptr;
    QEClothDynamicsParm* parm = nullptr;  // owned by shirt
    char savedScenePath[sizeof gCurrentScenePath];
};

}  // namespace

TEST_F(ClothCacheTest, ANewChannelIsOffAndCachesAreNamedWithTheSimulator)
{
    EXPECT_EQ(parm->GetType(), 0x80078u);
    EXPECT_FALSE(parm->CacheOn());
    EXPECT_FALSE(parm->Initialized());
    const int32_t fresh[5] = {0xFABC, 1, 0, 2147483647, -1};
    EXPECT_EQ(std::memcmp(parm->Header(), fresh, sizeof fresh), 0);
    EXPECT_FALSE(parm->Calculated(0));
    std::unique_ptr<QESceneObject> made(QEScene::CreateObject(0x80078, &s.scene, nullptr));
    EXPECT_NE(dynamic_cast<QEClothDynamicsParm*>(made.get()), nullptr)
        << "the factory makes the cloth channel";

    TempFolder temp;
    QEUniverse::SetKorvuTempPath(BPath(temp.Path().c_str()));
    EXPECT_EQ(parm->GetDesiredCacheFileName("/Scenes/Dance.ws3"), "/Scenes/Dance_Drape_shirt_1.dyn");
    EXPECT_EQ(parm->GetDesiredCacheFileName("Dance.ws3"), temp.Path() + "/Dance_Drape_shirt_1.dyn");
    // The working copy goes in the engine's own folder, never beside the scene, which may be one we
    // did not make; the caches of two scenes of one name stay apart there.
    parm->CreateCacheFileName();
    EXPECT_EQ(parm->FinalPath(), Saved());
    const std::string working = parm->WorkingName();
    EXPECT_TRUE(
        std::regex_match(working, std::regex(temp.Path() + "/Dance_Drape_shirt_1-[0-9a-f]{16}\\.tmp")))
        << working;
    EXPECT_NE(QEVertCacheWorkingName("/elsewhere/Dance_Drape_shirt_1.dyn"), working);
    QEUniverse::SetKorvuTempPath(BPath());

    // Without a simulator there is no name, and a recalculation is refused without a change.
    parm->SetSimulator(nullptr);
    EXPECT_EQ(parm->GetDesiredCacheFileName("/Scenes/Dance.ws3"), "");
    parm->SetValueAllKeys(0.25f);
    log.events.clear();
    EXPECT_EQ(parm->RecalculateDynamics(), -1);
    EXPECT_EQ(parm->GetValue(), 0.25f);
    EXPECT_FALSE(parm->CacheOn());
    EXPECT_TRUE(log.events.empty());
}

TEST_F(ClothCacheTest, ARecalculationPreparesTheCacheAndTellsTheHostWhileRecording)
{
    parm->SetInitialized(true);
    ASSERT_EQ(parm->RecalculateDynamics(), 0);
    // The keys' change notice comes first; the host hears 1527 while recording is set.
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back(), 1527);
    EXPECT_EQ(log.recordingDuring.back(), true);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), 1527), 1);
    EXPECT_FALSE(parm->Recording());
    EXPECT_TRUE(parm->CacheOn());
    EXPECT_FALSE(parm->Initialized());
    EXPECT_EQ(parm->GetValueFrame(7), 1.0f);
}

TEST_F(ClothCacheTest, FramesAreStoredBySlotFromTheStartAndReadClampedToTheLastOne)
{
    sim.startFrame = 5;
    sim.endFrame = 20;
    parm->BeginCache();
    for (int f : {5, 6, 7}) {
        const std::vector<VERTEX> p = FramePositions(f);
        log.events.clear();
        ASSERT_EQ(parm->SaveCachedVerts(p.data(), 4, f), 0);
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.back(), 1094) << "each stored frame ends with the change notice";
    }
    EXPECT_TRUE(parm->UnsavedChanges());
    // A fresh file has end − start + 1 slots after its header.
    EXPECT_EQ(SizeOf(parm->WorkingName()), 20 + 16 * 4 * 12);
    EXPECT_EQ(parm->Header()[2], 16);
    EXPECT_EQ(parm->Header()[3], 5);
    EXPECT_EQ(parm->Header()[4], 7);
    EXPECT_EQ(parm->FrameStates().size(), 16u);

    std::vector<VERTEX> back(4);
    ASSERT_EQ(parm->LoadCachedVerts(back.data(), 4, 6), 0);
    ExpectNear(back[3], At(6, 3), "frame 6");
    // Frame 10 lies after the last stored frame 7: slot 7 − start is read.
    ASSERT_EQ(parm->LoadCachedVerts(back.data(), 4, 10), 0);
    ExpectNear(back[2], At(7, 2), "frame 10 reads 7");
    EXPECT_TRUE(parm->Calculated(10));
    EXPECT_FALSE(parm->Calculated(4));
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 4, 4), -1) << "before the start";
    EXPECT_TRUE(parm->FileOpen()) << "the file stays open";

    // Refused writes: another vertex count, a frame outside the range.
    std::vector<VERTEX> three = FramePositions(8);
    EXPECT_EQ(parm->SaveCachedVerts(three.data(), 3, 8), -1);
    EXPECT_EQ(parm->SaveCachedVerts(three.data(), 4, 4), -1);
    EXPECT_EQ(parm->SaveCachedVerts(three.data(), 4, 21), -1);
    parm->EndCache();
    EXPECT_FALSE(parm->FileOpen());
    // Switched off: nothing written, nothing read.
    parm->ClearCachedVerts();
    parm->SetInitialized(false);
    EXPECT_FALSE(parm->Calculated(6));
}

TEST_F(ClothCacheTest, PlaybackInterpolatesBetweenFramesAndBlendsByTheValue)
{
    Record(0, 7);
    const std::vector<VERTEX> posed = FramePositions(-3);
    struct Case {
        float frame;
        float value;
        int f;        // frames read
        float r;      // share of frame f + 1
        float share;  // share of the cache against the posed shape
    };
    const Case cases[] = {
        {4.25f, 1.0f, 4, 0.25f, 1.0f}, {4.25f, 0.5f, 4, 0.25f, 0.5f}, {3.0f, 1.0f, 3, 0.0f, 1.0f},
        {3.0f, 0.5f, 3, 0.0f, 0.5f},   {12.5f, 1.0f, 7, 0.0f, 1.0f},  {20.0f, 0.75f, 7, 0.0f, 0.75f},
        {4.25f, 0.0f, 4, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const std::vector<VERTEX> got = Played(c.frame, c.value, posed);
        for (int i = 0; i < 4; ++i) {
            const VERTEX a = At(c.f, i), b = At(c.f + 1, i);
            const VERTEX cached = {a.x + (b.x - a.x) * c.r, a.y + (b.y - a.y) * c.r, a.z + (b.z - a.z) * c.r};
            const VERTEX& p = posed[static_cast<size_t>(i)];
            const VERTEX want = {p.x + (cached.x - p.x) * c.share, p.y + (cached.y - p.y) * c.share,
                                 p.z + (cached.z - p.z) * c.share};
            ExpectNear(got[static_cast<size_t>(i)], want,
                       (std::to_string(c.frame) + " " + std::to_string(c.value)).c_str());
        }
    }
    // While recording the cloth stays as posed; so it does with another vertex count.
    parm->BeginCache();
    EXPECT_EQ(Played(3.0f, 1.0f, posed)[1].x, posed[1].x);
    parm->EndCache();
}

TEST_F(ClothCacheTest, TheTrackingBoxFollowsTheCachedCloth)
{
    Record(0, 3);
    const Restore<int32_t> boxes{gBoxesAlways};
    gBoxesAlways = 1;
    GeomPtr box(GEOM_Alloc());
    shirt->mTrackingGeom = box.get();
    ASSERT_TRUE(shirt->WantsTrackingDList());
    s.Frame(2.0f);
    parm->SetValueAllKeys(1.0f);
    VERTEX corners[8] = {};
    parm->DoVertMunge(corners, 8, nullptr);
    shirt->mTrackingGeom = nullptr;
    // Frame 2: x 20 … 23, y −2 … 4, z 0 … 6; the order: the maximum-z face, then the minimum-z face.
    const VERTEX want[8] = {{20, -2, 6}, {23, -2, 6}, {23, 4, 6}, {20, 4, 6},
                            {20, -2, 0}, {23, -2, 0}, {23, 4, 0}, {20, 4, 0}};
    for (int k = 0; k < 8; ++k)
        ExpectNear(corners[k], want[k], ("corner " + std::to_string(k)).c_str());
    ExpectNear(shirt->mEdgeList->drawVerts[3], At(2, 3), "the working positions hold the cached frame");
}

TEST_F(ClothCacheTest, ASavedCacheTurnsOnOnlyWithTheSimulatorsStartFrame)
{
    std::vector<float> slots;
    for (int k = 0; k < 3; ++k)
        for (const VERTEX& v : FramePositions(k))
            slots.insert(slots.end(), {v.x, v.y, v.z});
    struct Case {
        std::vector<int32_t> header;
        bool on;
    };
    const Case cases[] = {
        {{0xFABC, 1, 30, 0, 2}, true},
        {{30, 0, 2}, true},  // the older form
        {{0xFABC, 1, 30, 10, 12}, false},
        {{7}, false},  // damaged: shorter than either header
    };
    for (const Case& c : cases) {
        parm->ClearDynamics();
        WriteFile(Saved(), c.header, c.header.size() == 1 ? std::vector<float>() : slots);
        parm->SetCacheFileName(gCurrentScenePath);
        parm->TryTurnOnCache();
        EXPECT_EQ(parm->CacheOn(), c.on) << c.header.size();
        if (!c.on) {
            EXPECT_FALSE(parm->FileOpen());
            continue;
        }
        EXPECT_TRUE(parm->FileOpen());
        EXPECT_EQ(parm->FrameStates().size(), 30u);
        std::vector<VERTEX> back(4);
        ASSERT_EQ(parm->LoadCachedVerts(back.data(), 4, 1), 0);
        ExpectNear(back[3], At(1, 3), "slot 1");
        ASSERT_EQ(parm->LoadCachedVerts(back.data(), 4, 9), 0);
        ExpectNear(back[3], At(2, 3), "frame 9 shows the last stored frame");
        parm->CloseVertCacheFile();
    }
    // A header whose last frame lies past the end of the file: the missing slot is refused.
    parm->ClearDynamics();
    WriteFile(Saved(), {0xFABC, 1, 30, 0, 9}, slots);
    parm->SetCacheFileName(gCurrentScenePath);
    parm->TryTurnOnCache();
    ASSERT_TRUE(parm->CacheOn());
    std::vector<VERTEX> back(4);
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 4, 2), 0);
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 4, 5), -1);
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 4, 29), -1);
}

TEST_F(ClothCacheTest, SavingMovesTheWorkingCacheBesideTheSceneAndClearingDeletesBoth)
{
    Record(0, 2);
    const std::string working = Bytes(parm->WorkingName());
    ASSERT_EQ(working.size(), 20u + 30 * 48);
    parm->SaveCacheFile();
    EXPECT_FALSE(parm->UnsavedChanges());
    EXPECT_EQ(SizeOf(parm->WorkingName()), -1);
    EXPECT_EQ(Bytes(Saved()), working);

    // A later read copies the saved cache back to a new working copy.
    std::vector<VERTEX> back(4);
    ASSERT_EQ(parm->LoadCachedVerts(back.data(), 4, 2), 0);
    ExpectNear(back[0], At(2, 0), "after saving");
    EXPECT_EQ(Bytes(parm->WorkingName()), working);

    // The older layout: the same slots after a 12-byte header.
    gKorvuPrefs.olderClothCacheLayout = 1;
    parm->SaveCacheFile();
    const std::string older = Bytes(Saved());
    ASSERT_EQ(older.size(), working.size() - 8);
    int32_t counts[3];
    std::memcpy(counts, older.data(), sizeof counts);
    EXPECT_EQ(counts[0], 30);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 2);
    EXPECT_EQ(older.substr(12), working.substr(20));
    // It plays back as well.
    ASSERT_EQ(parm->LoadCachedVerts(back.data(), 4, 1), 0);
    ExpectNear(back[2], At(1, 2), "older layout");

    parm->SetValueAllKeys(1.0f);
    ASSERT_EQ(parm->ClearDynamics(), 0);
    EXPECT_FALSE(parm->CacheOn());
    EXPECT_EQ(parm->GetValueFrame(3), 0.0f);
    EXPECT_EQ(SizeOf(Saved()), -1);
    EXPECT_EQ(SizeOf(parm->WorkingName()), -1);
}

TEST_F(ClothCacheTest, AnOutsideReaderReadsOurCacheInBothLayouts)
{
    if (!testtools::HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    Record(0, 4);
    testtools::ToolResult r =
        testtools::RunTool({"python3", treepaths::InSource("tests/QEngine/dyn_cache_read.py"),
                            parm->WorkingName(), "4", "3", "2"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "current 30 0 4\n30 -3 0\n31 -1 3\n");
    const std::string older = folder.Path() + "/older.dyn";
    ASSERT_EQ(QEClothDynamicsParm::SaveCacheFileAsK5Format(parm->WorkingName().c_str(), older.c_str()), 0);
    r = testtools::RunTool(
        {"python3", treepaths::InSource("tests/QEngine/dyn_cache_read.py"), older, "4", "4", "2"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "older 30 0 4\n40 -4 0\n41 -2 4\n");
}

TEST(ClothCacheFiles, TheOlderLayoutCopyKeepsEveryByteAfterTheHeader)
{
    TempFolder folder;
    const std::string src = folder.Path() + "/a.dyn", dst = folder.Path() + "/b.dyn";
    // Several 1,024-byte chunks and a short last one.
    std::string body(5000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 13 + 1);
    const int32_t header[5] = {0xFABC, 1, 7, 2, 5};
    std::ofstream(src, std::ios::binary) << std::string(reinterpret_cast<const char*>(header), 20) << body;
    ASSERT_EQ(QEClothDynamicsParm::SaveCacheFileAsK5Format(src.c_str(), dst.c_str()), 0);
    const std::string out = Bytes(dst);
    ASSERT_EQ(out.size(), 12 + body.size());
    EXPECT_EQ(out.substr(0, 12), std::string(reinterpret_cast<const char*>(header + 2), 12));
    EXPECT_EQ(out.substr(12), body);
    // An older-form source is copied unchanged rather than cut.
    const std::string again = folder.Path() + "/c.dyn";
    ASSERT_EQ(QEClothDynamicsParm::SaveCacheFileAsK5Format(dst.c_str(), again.c_str()), 0);
    EXPECT_EQ(Bytes(again), out);
    // A missing source makes nothing.
    const std::string never = folder.Path() + "/never.dyn";
    EXPECT_EQ(QEClothDynamicsParm::SaveCacheFileAsK5Format((folder.Path() + "/none").c_str(), never.c_str()),
              -1);
    EXPECT_EQ(SizeOf(never), -1);
}

TEST_F(ClothCacheTest, SavingTheSceneUnderANewNameCopiesTheClothCache)
{
    Record(0, 1);
    const std::string oldWorking = parm->WorkingName();
    const std::string working = Bytes(oldWorking);
    const std::string target = folder.Path() + "/Other.ws3";
    QECopyDynamicsCacheFiles(&s.scene, target.c_str());
    const std::string copied = folder.Path() + "/Other_Drape_shirt_1.dyn";
    EXPECT_EQ(Bytes(copied), working);
    EXPECT_EQ(parm->FinalPath(), copied);
    EXPECT_EQ(SizeOf(oldWorking), -1) << "the old working copy is deleted";

    // With the older-layout preference the copy has the 12-byte header.
    gKorvuPrefs.olderClothCacheLayout = 1;
    std::vector<VERTEX> back(4);
    ASSERT_EQ(parm->LoadCachedVerts(back.data(), 4, 1), 0);
    const std::string third = folder.Path() + "/Third.ws3";
    QECopyDynamicsCacheFiles(&s.scene, third.c_str());
    EXPECT_EQ(SizeOf(folder.Path() + "/Third_Drape_shirt_1.dyn"), static_cast<int64_t>(working.size()) - 8);
}

TEST_F(ClothCacheTest, AFigurePartsCacheIsFoundUnderAnotherInstanceNumberWhileCachesTurnOn)
{
    QEActor3D* hip = s.FreeActor("hip:3");
    QEActor3D* skirt = s.FreeActor("skirt:3", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    skirt->SetParentByActor(hip, false, false, true, nullptr, false, false, true, -1);
    skirt->SetInternalName("skirt:3");
    parm->mActor = skirt;
    const std::string scene = folder.Path() + "/Dance.ws3";
    const std::string expected = folder.Path() + "/Dance_Drape_skirt_3.dyn";
    const std::string renumbered = folder.Path() + "/Dance_Drape_skirt_2.dyn";
    std::ofstream(folder.Path() + "/Dance_Drape_coat_2.dyn") << "x";
    std::ofstream(renumbered) << "x";
    std::ofstream(folder.Path() + "/Dance_Drape_skirt_5.dyn") << "x";
    EXPECT_EQ(parm->GetDesiredCacheFileName(scene.c_str()), expected) << "only while caches turn on";
    sim.turningOnCaches = true;
    EXPECT_EQ(parm->GetDesiredCacheFileName(scene.c_str()), renumbered) << "the first in name order";
    std::ofstream(expected) << "x";
    EXPECT_EQ(parm->GetDesiredCacheFileName(scene.c_str()), expected) << "an existing cache is kept";
    std::remove(expected.c_str());
    // An owner whose parent is not a body part keeps its own name.
    parm->mActor = shirt;
    std::ofstream(folder.Path() + "/Dance_Drape_shirt_4.dyn") << "x";
    EXPECT_EQ(parm->GetDesiredCacheFileName(scene.c_str()), Saved());
    sim.turningOnCaches = false;
}

TEST_F(ClothCacheTest, TheChannelBlockReadsBackAsTheSameTextAndDamagedLinesOnlyWarn)
{
    const auto read = [this](const std::string& body, QEActor3D* into) {
        MemoryFile file("{\nchannels\n{\n" + body + "}\n}\n");
        QEParser parser;
        parser.SetScene(&s.scene);
        parser.SetData(into);
        parser.AddCommand("channels", actorBlockCmd_channelsBlock, 0);
        EXPECT_EQ(parser.ParseAsciiStream(&file), 0);
    };
    const auto write = [this](QEActor3D* a) {
        const std::string path = folder.Path() + "/channels.txt";
        {
            BFile file(path.c_str(), "w");
            EXPECT_TRUE(WriteChannelsBlock(&file, a));
        }
        return Bytes(path);
    };
    const auto bare = [this](const char* name) {
        auto* a = new QEActor3D(QESceneObject::kPropID, &s.scene, nullptr);
        a->SetInternalName(name);
        a->SetName(name);
        s.scene.AddActorToEnd(a, 0, 0);
        return a;
    };
    const Restore<uint32_t> flags{gIOFlags};
    gIOFlags = kIOStandard;
    QEActor3D* first = bare("coat");
    read(
        "clothDynamicsParm clothDyn\n{\nname Cloth\ninitValue 1\nhidden 0\nkeys\n{\nstatic 0\nk 0 1\nk 12 "
        "0.5\n}\n}\n",
        first);
    QEClothDynamicsParm* channel = nullptr;
    for (int32_t k = 1; k <= first->mParmList->Count(); ++k)
        if (auto* c = dynamic_cast<QEClothDynamicsParm*>(first->mParmList->NthItem(k)))
            channel = c;
    ASSERT_NE(channel, nullptr) << "the reader makes the cloth channel";
    EXPECT_EQ(channel->GetChannelCode(), 91);
    const std::string once = write(first);
    ASSERT_NE(once.find("clothDynamicsParm clothDyn"), std::string::npos) << once;

    QEActor3D* second = bare("coat2");
    read(once.substr(once.find('{') + 1, once.rfind('}') - once.find('{') - 1), second);
    EXPECT_EQ(write(second), once);

    // Unknown and damaged lines inside the block are passed over.
    QEActor3D* third = bare("coat3");
    read("clothDynamicsParm clothDyn\n{\nbogusLine 1 2 3\nkeys\n{\nk notANumber\n}\n}\n", third);
    bool made = false;
    for (int32_t k = 1; k <= third->mParmList->Count(); ++k)
        made = made || dynamic_cast<QEClothDynamicsParm*>(third->mParmList->NthItem(k)) != nullptr;
    EXPECT_TRUE(made);
}

}  // namespace qeclothdynamicsparm_test

// The hair dynamics channel: its record and small operations, the vertex cache file (names,
// layout, both forms, frame states, damaged files), copying caches beside a saved scene and
// playback blended by the channel value.
#include "QEngine/QEHairDynamicsParm.h"

#include "Base/BGeom.h"
#include "Base/BPath.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QEUniverse.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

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

namespace qehairdynamicsparm_test {

namespace {

// Gives -1 when the file cannot be found, which the tests use as "does not exist"; an empty file
// gives 0.
int64_t SizeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Writes the raw four bytes of each value in the machine's own byte order, enough to build a cache
// header by hand.
void WriteInts(FILE* f, std::initializer_list<int32_t> values)
{
    for (int32_t v : values)
        std::fwrite(&v, 4, 1, f);
}

struct GeomDeleter {
    void operator()(GEOM* g) const { GEOM_Free(g); }
};

// A scene of `frames` frames with one prop "hip:1" of n vertices and its hair dynamics channel;
// the engine's scene path is <folder>/Dance.ws3.
class HairCacheTest : public ::testing::Test {
protected:
    // Points the global scene path into the temporary folder, so the saved cache names fall there,
    // then builds the prop and hangs the channel on it. The channel gets its owner through IParm
    // before AddParm hands it to the prop. Tests derived from this class choose their own frame
    // and vertex counts, which fix the size of the cache file.
    explicit HairCacheTest(int frames = 30, int n = 100) : s(frames)
    {
        std::strncpy(savedScenePath, gCurrentScenePath, sizeof savedScenePath);
        std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s/Dance.ws3", folder.Path().c_str());
        savedLoop = gLoopInterp;
        geom.reset(GEOM_Alloc());
        std::vector<VERTEX> points(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            points[static_cast<size_t>(i)] = {float(i), float(2 * i), float(-i)};
        GEOM_AddCoords(geom.get(), points.data(), nullptr, n, kElemLine, nullptr);
        hip = s.FreeActor("hip:1", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
        hip->mGeom = geom.get();
        parm = static_cast<QEHairDynamicsParm*>(
            QEScene::CreateObject(QEHairDynamicsParm::kID, &s.scene, nullptr));
        parm->IParm("hairDynamics", 1, QEHairDynamicsParm::kChannelCode, hip, 0);
        hip->AddParm(parm, false);
    }
    // Runs even when an ASSERT leaves a test early, so the globals changed by the fixture or by a
    // test, gLoopInterp among them, do not leak into the next one.
    ~HairCacheTest() override
    {
        std::strncpy(gCurrentScenePath, savedScenePath, sizeof gCurrentScenePath);
        gLoopInterp = savedLoop;
    }

    // x rises and y falls with the index, so a vertex read from the wrong place gives a wrong
    // value. For base 10, vertex 7 is (17, 3, 20).
    std::vector<VERTEX> Positions(int n, float base) const
    {
        std::vector<VERTEX> p(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            p[static_cast<size_t>(i)] = {base + i, base - i, base * 2};
        return p;
    }

    // Declared first and so destroyed last, after the scene and the channel whose cache files may
    // lie in it.
    TempFolder folder;
    std::unique_ptr<GEOM, GeomDeleter> geom;  // outlives the scene, which borrows it
    FigureScene s;
    QEActor3D* hip = nullptr;
    QEHairDynamicsParm* parm = nullptr;  // owned by hip
    char savedScenePath[sizeof gCurrentScenePath];
    bool savedLoop = false;
};

}  // namespace

TEST_F(HairCacheTest, ANewChannelHasNoCacheAndClearingInitializedForgetsEveryFrame)
{
    EXPECT_EQ(parm->GetType(), 0x80077u);
    EXPECT_EQ(parm->GetValue(), 0.0f);
    EXPECT_FALSE(parm->CacheOn());
    EXPECT_FALSE(parm->Initialized());
    EXPECT_FALSE(parm->FileOpen());
    EXPECT_NE(parm->Solver(), nullptr);
    // -1 and 30 lie just outside the 30 frames of the scene; asking about them must answer false
    // like any frame not computed.
    for (int f : {-1, 0, 5, 29, 30})
        EXPECT_FALSE(parm->Calculated(f)) << f;
    // The five header words: 0xFABC marks the current form, the third is the number of frames, and
    // the last two are the first and last frame stored, both -1 while nothing is.
    const int32_t fresh[5] = {0xFABC, 1, 0, -1, -1};
    EXPECT_EQ(std::memcmp(parm->Header(), fresh, sizeof fresh), 0);

    parm->SetCacheOn(true);
    const std::vector<VERTEX> p = Positions(100, 1);
    // No file name was made beforehand: with the cache switched on, the first save makes the
    // working file itself.
    ASSERT_EQ(parm->SaveCachedVerts(p.data(), 100, 3), 0);
    EXPECT_TRUE(parm->Calculated(3));
    parm->SetInitialized(true);
    parm->SetInitialized(false);
    // The list of states is emptied, not just zeroed, so Calculated has to answer false for frames
    // that have no entry in it.
    EXPECT_TRUE(parm->FrameStates().empty());
    for (int f = 0; f < 30; ++f)
        EXPECT_FALSE(parm->Calculated(f)) << f;
}

TEST_F(HairCacheTest, CacheNamesFollowTheScenePathAndTheOwner)
{
    TempFolder temp;
    QEUniverse::SetKorvuTempPath(BPath(temp.Path().c_str()));
    struct Case {
        const char* owner;
        std::string scene;
        std::string expected;
    };
    // The colon of the owner's name becomes an underscore and the scene's extension is dropped.
    // Only a dot after the last slash starts an extension, so "Scenes.v2" stays whole. A scene
    // name without a folder puts the cache in the temp folder.
    const Case cases[] = {
        {"hip:1", "/Scenes/Dance.ws3", "/Scenes/Dance_hip_1.dyn"},
        {"chest:2", "/Scenes/Dance.ws3", "/Scenes/Dance_chest_2.dyn"},
        {"hairProp", "/Scenes/Dance.ws3", "/Scenes/Dance_hairProp.dyn"},
        {"hip:1", "/Scenes.v2/Dance", "/Scenes.v2/Dance_hip_1.dyn"},
        {"hip:1", "Dance.ws3", temp.Path() + "/Dance_hip_1.dyn"},
    };
    for (const Case& c : cases) {
        hip->SetInternalName(c.owner);
        EXPECT_EQ(parm->GetDesiredCacheFileName(c.scene.c_str()), c.expected) << c.owner << " " << c.scene;
    }

    // The working copy never lies beside the scene, which may be one we did not make.
    hip->SetInternalName("hip:1");
    parm->CreateCacheFileName();
    EXPECT_EQ(parm->FinalPath(), folder.Path() + "/Dance_hip_1.dyn");
    // The sixteen hex digits are matched by pattern because they are not known ahead; the rest of
    // the working name must be exact.
    EXPECT_TRUE(
        std::regex_match(parm->WorkingName(), std::regex(temp.Path() + "/Dance_hip_1-[0-9a-f]{16}\\.tmp")))
        << parm->WorkingName();
    // The path is held outside this test and names a folder that belongs to it, so it is cleared
    // before the folder's object goes.
    QEUniverse::SetKorvuTempPath(BPath());
}

TEST_F(HairCacheTest, ANewFileIsPrefilledAndFramesReadBackInTheOwnersSpace)
{
    // The owner stands moved by (1, 2, 3): frames are stored in its own space.
    float world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    // Points are row vectors, so the translation stands in the last row. Only the full world
    // matrix is set, as this owner does not bend.
    std::memcpy(hip->mFullWorldMatrix, world, sizeof world);
    parm->SetCacheOn(true);
    parm->CreateCacheFileName();
    const std::vector<VERTEX> rest = Positions(100, 0);
    ASSERT_EQ(parm->OpenVertCacheFile(parm->WorkingName().c_str(), rest.data(), 100, 30), 0);
    parm->CloseVertCacheFile();
    // Twenty header bytes and 30 slots of 100 vertices at 12 bytes: 20 + 30 x 1200 = 36020. The
    // whole length is there from the start, filled with the rest positions, so a later save only
    // overwrites its own slot.
    EXPECT_EQ(SizeOf(parm->WorkingName()), 36020);

    const std::vector<VERTEX> p = Positions(100, 10);
    ASSERT_EQ(parm->SaveCachedVerts(p.data(), 100, 4), 0);
    EXPECT_FALSE(parm->FileOpen()) << "a file opened for one write is closed again";
    EXPECT_EQ(SizeOf(parm->WorkingName()), 36020);
    std::vector<VERTEX> back(100);
    ASSERT_EQ(parm->LoadCachedVerts(back.data(), 100, 4), 0);
    // Vertex 7 went in as (17, 3, 20) in world space and comes back as (16, 1, 17), with the
    // owner's move taken off.
    EXPECT_EQ(back[7].x, p[7].x - 1);
    EXPECT_EQ(back[7].y, p[7].y - 2);
    EXPECT_EQ(back[7].z, p[7].z - 3);
    // With a single frame stored, the first and last frame in the header are both 4.
    EXPECT_EQ(parm->Header()[3], 4);
    EXPECT_EQ(parm->Header()[4], 4);

    // Not computed, or past the last frame stored: refused.
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 100, 3), -1);
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 100, 5), -1);
    // Already computed: nothing is written.
    const std::vector<VERTEX> other = Positions(100, 99);
    // A save over a computed frame reports success and leaves the slot alone. Had it been written,
    // x of vertex 7 would read 99 + 7 - 1 = 105 instead of 16. To store a frame anew, its state
    // has to be forgotten first.
    EXPECT_EQ(parm->SaveCachedVerts(other.data(), 100, 4), 0);
    ASSERT_EQ(parm->LoadCachedVerts(back.data(), 100, 4), 0);
    EXPECT_EQ(back[7].x, p[7].x - 1);
    // More vertices than the owner has, or no timeline frame: failures.
    std::vector<VERTEX> tooMany(101);
    EXPECT_EQ(parm->SaveCachedVerts(tooMany.data(), 101, 6), -1);
    // Frames count from 0, so 29 is the last one of this scene and 30 has no slot.
    EXPECT_EQ(parm->SaveCachedVerts(p.data(), 100, 30), -1);
    // Switched off: writing does nothing and reading is refused.
    parm->SetCacheOn(false);
    // With the cache off the two calls differ: saving returns 0 without storing, while loading
    // returns -1 even for frame 4, which was computed. A caller must not take the 0 as proof that
    // the frame is in the file.
    EXPECT_EQ(parm->SaveCachedVerts(p.data(), 100, 6), 0);
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 100, 4), -1);
}

TEST_F(HairCacheTest, ABendingOwnerStoresFramesInTheSpaceItsWorldVerticesCameFrom)
{
    // A bending owner makes its world vertices with its world matrix alone, here a move by
    // (1, 2, 3); its full matrix also scales by 2 and must not be undone.
    const float world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    const float full[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}};
    std::memcpy(hip->mWorldMatrix, world, sizeof world);
    std::memcpy(hip->mFullWorldMatrix, full, sizeof full);
    const uint8_t savedBend = gBendParts;
    // The switch, the figure and the bend flag stay set for both cases; the deformer setting alone
    // decides which of the two matrices is undone.
    gBendParts = 1;
    hip->mFigure = s.NewFigure("Dancer", 1);
    hip->mFlags |= kActorBend;
    struct Case {
        const char* name;
        bool deforms;
        float x;  // stored x of a world x of 11
    };
    // Undoing the world matrix gives 11 - 1 = 10. Undoing the full matrix takes the scale off as
    // well: (11 - 1) / 2 = 5.
    const Case cases[] = {{"bending", true, 10.0f}, {"not bending", false, 5.0f}};
    parm->SetCacheOn(true);
    int frame = 0;
    for (const Case& c : cases) {
        hip->mHasDeformerParms = c.deforms;
        std::vector<VERTEX> p(100, VERTEX{11, 2, 3});
        ASSERT_EQ(parm->SaveCachedVerts(p.data(), 100, frame), 0) << c.name;
        std::vector<VERTEX> back(100);
        ASSERT_EQ(parm->LoadCachedVerts(back.data(), 100, frame), 0) << c.name;
        EXPECT_EQ(back[42].x, c.x) << c.name;
        EXPECT_EQ(back[42].y, 0.0f) << c.name;
        // Each case needs its own frame, because a frame once computed is not written again.
        ++frame;
    }
    // The owner is put back to a plain prop before the scene is torn down, and the global bend
    // switch gets its former value.
    hip->mHasDeformerParms = false;
    hip->mFlags &= ~kActorBend;
    hip->mFigure = nullptr;
    gBendParts = savedBend;
}

TEST_F(HairCacheTest, AnOutsideReaderReadsOurHeaderAndSlots)
{
    // Without the interpreter the test is skipped, not failed.
    if (!testtools::HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    parm->SetCacheOn(true);
    const std::vector<VERTEX> p = Positions(100, 0.5f);
    // The owner has not been moved here, so the stored numbers equal the given ones. Reading them
    // with a separate program also catches a layout error that our own writer and reader would
    // share and so cancel out.
    ASSERT_EQ(parm->SaveCachedVerts(p.data(), 100, 2), 0);
    const testtools::ToolResult r =
        testtools::RunTool({"python3", treepaths::InSource("tests/QEngine/dyn_cache_read.py"),
                            parm->WorkingName(), "100", "2", "3"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The first line gives the form, the 30 frames and frame 2 as both first and last stored. Then
    // come vertices 0 to 2 of base 0.5: x goes up by one, y goes down by one and z stays at 1.
    EXPECT_EQ(r.out, "current 30 2 2\n0.5 0.5 1\n1.5 -0.5 1\n2.5 -1.5 1\n");
}

TEST_F(HairCacheTest, LoopInterpolationCountsWritesBeforeAFrameIsComputed)
{
    // With loop interpolation on, a frame counts as computed only after its second write. The
    // state counts the writes, so the second save is not turned away as it would be for a computed
    // frame.
    gLoopInterp = true;
    parm->SetCacheOn(true);
    const std::vector<VERTEX> p = Positions(100, 1);
    ASSERT_EQ(parm->SaveCachedVerts(p.data(), 100, 0), 0);
    EXPECT_EQ(parm->FrameStates()[0], 1);
    EXPECT_FALSE(parm->Calculated(0));
    ASSERT_EQ(parm->SaveCachedVerts(p.data(), 100, 0), 0);
    EXPECT_EQ(parm->FrameStates()[0], 2);
    EXPECT_TRUE(parm->Calculated(0));
}

class OlderFormTest : public HairCacheTest {
protected:
    // Three frames of two vertices keep the file small enough to work out by hand: one slot is 2 x
    // 12 = 24 bytes.
    OlderFormTest() : HairCacheTest(3, 2) {}
};

TEST_F(OlderFormTest, AnOlderFileIsReadFromTwelveBytesOnAndDamagedCountsAreRefused)
{
    parm->CreateCacheFileName();
    FILE* f = std::fopen(parm->FinalPath().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The older header is three words without the 0xFABC mark: the number of frames, then the
    // first and last frame stored. The slots follow at byte 12.
    WriteInts(f, {3, 0, 2});
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 6; ++i) {
            // Ten times the frame plus the number of the float within the slot, so a value tells
            // where it was read from.
            const float v = float(10 * k + i);
            std::fwrite(&v, 4, 1, f);
        }
    std::fclose(f);
    // The saved file beside the scene is found, copied to the working copy and turned on.
    parm->LoadPreviouslyCachedVertFile();
    ASSERT_TRUE(parm->CacheOn());
    ASSERT_TRUE(parm->FileOpen());
    // Nothing was computed in this session; the frames count as computed because the header says 0
    // to 2 are stored.
    EXPECT_TRUE(parm->Calculated(2));
    std::vector<VERTEX> back(2);
    ASSERT_EQ(parm->LoadCachedVerts(back.data(), 2, 1), 0);
    // Frame 1 sits at bytes 36 to 59.
    EXPECT_EQ(back[0].x, 10.0f);
    // Slot 1 starts at 12 + 24 = 36, and z of vertex 1 is its sixth float: 10 + 5 = 15.
    EXPECT_EQ(back[1].z, 15.0f);
    // The header kept in memory has the current form even though the file read was the older one.
    EXPECT_EQ(parm->Header()[0], 0xFABC);
    // The channel still has the working copy open, so it is closed before the file is replaced
    // underneath it.
    parm->CloseVertCacheFile();

    // A header claiming more frames than the file holds: the missing slot is refused.
    f = std::fopen(parm->WorkingName().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The header promises three frames, but the file ends after one slot, at 20 + 24 = 44 bytes.
    // Slot 1 would need the bytes up to 68, so reading it must fail, while slot 0 is whole and
    // still loads.
    WriteInts(f, {0xFABC, 1, 3, 0, 2});
    const float slot[6] = {1, 2, 3, 4, 5, 6};
    std::fwrite(slot, 4, 6, f);
    std::fclose(f);
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 2, 0), 0);
    EXPECT_EQ(back[1].x, 4.0f);
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 2, 1), -1);
    EXPECT_EQ(parm->LoadCachedVerts(back.data(), 2, 2), -1);
}

TEST_F(HairCacheTest, SavingUnderANewNameCopiesTheCacheAndDeletingRemovesBothCopies)
{
    parm->SetCacheOn(true);
    const std::vector<VERTEX> p = Positions(100, 3);
    ASSERT_EQ(parm->SaveCachedVerts(p.data(), 100, 0), 0);
    // Kept now because the copy below gives the channel new names.
    const std::string oldWorking = parm->WorkingName();
    const std::string target = folder.Path() + "/Other.ws3";
    EXPECT_EQ(QECopyDynamicsCacheFiles(&s.scene, target.c_str()), -1);
    const std::string copied = folder.Path() + "/Other_hip_1.dyn";
    EXPECT_EQ(SizeOf(copied), 36020);
    // Copying does more than write a file: the channel's saved path moves to the new scene name,
    // the old working copy goes away and the global scene path becomes the target.
    EXPECT_EQ(parm->FinalPath(), copied);
    EXPECT_EQ(SizeOf(oldWorking), -1) << "the old working copy is deleted";
    EXPECT_STREQ(gCurrentScenePath, target.c_str());

    // The next read copies the saved file over the working copy.
    std::vector<VERTEX> back(100);
    // No working copy is left at this point, so the data can only come from the saved file.
    ASSERT_EQ(parm->LoadCachedVerts(back.data(), 100, 0), 0);
    EXPECT_EQ(back[5].y, p[5].y);
    // Opened on purpose, so that deleting is tried while the channel holds the file open. Both
    // copies must be gone afterwards.
    ASSERT_EQ(parm->OpenVertCacheFile(parm->WorkingName().c_str(), p.data(), 100, 30), 0);
    EXPECT_EQ(parm->DeleteCacheFile(), 0);
    EXPECT_FALSE(parm->CacheOn());
    EXPECT_EQ(SizeOf(copied), -1);
    EXPECT_EQ(SizeOf(parm->WorkingName()), -1);

    // ClearDynamics also zeroes the value at every key.
    parm->SetValueFrame(1.0f, 4);
    // Called when the cache is already off and both files are gone, so it also has to cope with
    // nothing left to delete.
    parm->ClearDynamics();
    EXPECT_EQ(parm->GetValueFrame(4), 0.0f);
    EXPECT_FALSE(parm->Initialized());
}

TEST_F(HairCacheTest, PlaybackBlendsTowardTheCacheByTheValue)
{
    parm->SetCacheOn(true);
    const std::vector<VERTEX> cached = Positions(100, 8);
    ASSERT_EQ(parm->SaveCachedVerts(cached.data(), 100, 0), 0);
    const std::vector<VERTEX> posed = Positions(100, 2);
    struct Case {
        float value;
        float share;
    };
    // Cached and posed x and y both differ by 8 - 2 = 6. At value 0.5 vertex 0 moves from x = 2 to
    // 2 + 6 x 0.5 = 5; at 0 it stays and at 1 it reaches 8.
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.5f, 0.5f}, Case{1.0f, 1.0f}}) {
        parm->SetValueFrame(c.value, 0);
        std::vector<VERTEX> work = posed;
        // Blends in place: the array holds the posed vertices on entry and the result on return,
        // so each round starts from a fresh copy.
        parm->DoVertMunge(work.data(), 100, nullptr);
        for (int i : {0, 50, 99}) {
            const size_t k = static_cast<size_t>(i);
            EXPECT_FLOAT_EQ(work[k].x, posed[k].x + (cached[k].x - posed[k].x) * c.share) << c.value;
            EXPECT_FLOAT_EQ(work[k].y, posed[k].y + (cached[k].y - posed[k].y) * c.share) << c.value;
        }
    }
    // Value 0 does not read the cache: a missing working copy is not even made again.
    parm->SetValueFrame(0.0f, 0);
    std::remove(parm->WorkingName().c_str());
    std::vector<VERTEX> untouched = posed;
    parm->DoVertMunge(untouched.data(), 100, nullptr);
    // Had the cache been read, the working copy would have been made again; its absence shows that
    // value 0 skips the file altogether.
    EXPECT_EQ(SizeOf(parm->WorkingName()), -1);
    EXPECT_EQ(untouched[3].x, posed[3].x);
    // A frame after the last one cached shows the posed hair.
    parm->SetValueFrame(1.0f, 0);
    s.scene.mMovie->SetCurrentFrame(5, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    std::vector<VERTEX> work = posed;
    parm->DoVertMunge(work.data(), 100, nullptr);
    EXPECT_EQ(work[10].x, posed[10].x);
}

TEST(HairCacheFiles, CopyByteSwapAndMissingSources)
{
    TempFolder folder;
    const std::string src = folder.Path() + "/a.dyn", dst = folder.Path() + "/b.dyn";
    // Larger than one 64 KiB chunk.
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the copy starts.
    std::ofstream(src, std::ios::binary) << bytes;
    ASSERT_EQ(MacCopyFile(src.c_str(), dst.c_str()), 0);
    std::ifstream in(dst, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes);
    // Opening with trunc and writing nothing empties the source. The target still holds 200000
    // bytes, so the copy has to cut it to nothing rather than overwrite from the front.
    std::ofstream(src, std::ios::binary | std::ios::trunc);
    ASSERT_EQ(MacCopyFile(src.c_str(), dst.c_str()), 0);
    EXPECT_EQ(SizeOf(dst), 0);
    const std::string missing = folder.Path() + "/none.dyn", never = folder.Path() + "/never.dyn";
    // The source has to be opened before the target is created, or a failed copy would leave an
    // empty file behind.
    EXPECT_EQ(MacCopyFile(missing.c_str(), never.c_str()), -1);
    EXPECT_EQ(SizeOf(never), -1) << "nothing is made for a missing source";

    int32_t word = 0x11223344;
    ByteSwapInt(&word);
    EXPECT_EQ(word, 0x44332211);
    int32_t words[3] = {0x01020304, 0x05060708, 0x0A0B0C0D};
    ByteSwapFloats(words, 0x10002, true);  // the 16-bit count is 2
    EXPECT_EQ(words[0], 0x04030201);
    EXPECT_EQ(words[1], 0x08070605);
    // The third word lies past the count and must come through unchanged.
    EXPECT_EQ(words[2], 0x0A0B0C0D);
}

}  // namespace qehairdynamicsparm_test

// Binary morph data files: the worked example written by an outside script, the table and delta
// rules, damaged files cut at every length, the channel keys of every file kind, the name
// trimming, the reader manager with its scene keywords, and injection into props and figures.
#include "QEngine/QEMorphReader.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMorphReaderManager.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/common/cpu_time.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qemorphreader_test {

namespace {

// A test's own writer of the file layout (independent of the program's writer).
struct Delta {
    uint32_t index;
    float x, y, z;
};
struct Rec {
    std::string name, owner;
    uint32_t vertexCount;
    std::vector<Delta> deltas;
};

// The most significant byte comes first whatever the host's byte order: 500 becomes 00 00 01 F4.
void U32(std::string& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xFF));
}
// The bits are copied with memcpy, as reading a float through an integer pointer would be
// undefined. 0.5 is written as 3F 00 00 00.
void F32(std::string& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(out, v);
}
// One length byte and then the characters, without a terminator. A single byte counts to 255, so
// longer text is cut there to keep length and content in step.
void Pstr(std::string& out, const std::string& s)
{
    const std::string cut = s.substr(0, 255);
    out.push_back(static_cast<char>(cut.size()));
    out += cut;
}

// Builds the 16-byte header, the table and the delta data. A table entry holds the position of its
// data from the start of the file, which is unknown until the table is complete, so a zero is
// written first and its place kept in slots.
std::string Wvd(uint32_t kind, const std::vector<Rec>& recs)
{
    std::string info;
    U32(info, static_cast<uint32_t>(recs.size()));
    std::vector<size_t> slots;
    for (const Rec& r : recs) {
        Pstr(info, r.name);
        Pstr(info, r.owner);
        U32(info, r.vertexCount);
        slots.push_back(info.size());
        U32(info, 0);
    }
    std::string head = "KVMD";
    U32(head, 1);
    U32(head, kind);
    U32(head, static_cast<uint32_t>(info.size()));
    std::string data;
    // Data starts after the header and the table. For one record Smile/Head that is 16 + 4 + 6 + 5
    // + 4 + 4 = 39, the offset the first test expects.
    const size_t base = head.size() + info.size();
    for (size_t i = 0; i < recs.size(); ++i) {
        // The offset is taken before this record's bytes are appended, so it points at the
        // record's delta count.
        const uint32_t at = static_cast<uint32_t>(base + data.size());
        for (int b = 0; b < 4; ++b)
            info[slots[i] + b] = static_cast<char>((at >> (24 - 8 * b)) & 0xFF);
        U32(data, static_cast<uint32_t>(recs[i].deltas.size()));
        for (const Delta& d : recs[i].deltas) {
            U32(data, d.index);
            F32(data, d.x);
            F32(data, d.y);
            F32(data, d.z);
        }
    }
    return head + info + data;
}

GEOM* Mesh(int32_t vertices)
{
    GEOM* g = GEOM_PreAllocate(1, 3, 0);
    // The vertex count has to be set before the members are allocated, since the loop below fills
    // that many vertices. The single triangle uses vertices 0 to 2, so at least 3 are needed.
    g->numbVerts = vertices;
    GEOM_AllocMembers(g);
    for (int32_t i = 0; i < vertices; ++i)
        g->verts[i] = {float(i), 0, 0};
    for (int32_t c = 0; c < 3; ++c)
        g->sets[c] = c;
    return g;
}

// The count includes the two dot entries and the descriptor of the listing itself, so only the
// difference between two calls means anything.
int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

struct MorphTest : ::testing::Test {
    MorphTest() { AlertLog::Installed().Clear(); }
    // The reader manager is one object shared by all tests, so it must be left empty. Channels go
    // first because they hold references to readers, then the meshes, then the custom reader and
    // whatever is left in the manager.
    ~MorphTest() override
    {
        for (QEActor3D* a : s.actors)
            DeleteChannels(a);
        for (GEOM* g : meshes) {
            for (QEActor3D* a : s.actors)
                if (a->mGeom == g)
                    a->mGeom = nullptr;
            GEOM_Free(g);
        }
        QEMorphReaderManager& m = QEMorphReaderManager::Inst();
        if (m.mCustomReader != nullptr)
            m.mCustomReader->Release();
        m.ForceDeleteAllReaders();
        while (m.mStack != nullptr)
            m.EndReadScriptFile();
        // The selection is a global and would otherwise point to an actor of a scene that is gone
        // when the next test starts.
        gSelectedActor = nullptr;
    }
    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.Path() + "/" + name;
        // The stream is a temporary, destroyed at the end of the statement, so the bytes are on
        // disk before the path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    QEActor3D* Actor(const char* name, int32_t vertices, QESceneObject::ID id = QESceneObject::kBodyPartID)
    {
        // Only body parts come from the scene fixture. Other kinds are made here and entered in
        // its actor list, so the destructor removes their channels and mesh pointers too.
        QEActor3D* a = id == QESceneObject::kBodyPartID ? s.NewActor(name) : nullptr;
        if (a == nullptr) {
            a = new QEActor3D(id, &s.scene, nullptr);
            a->SetInternalName(name);
            a->SetName(name);
            s.scene.AddActorToEnd(a, false, false);
            s.actors.push_back(a);
        }
        meshes.push_back(Mesh(vertices));
        // The mesh belongs to the fixture's list, not to the actor, and is freed in the
        // destructor.
        a->mGeom = meshes.back();
        return a;
    }
    QETargetParm* Morph(QEActor3D* actor, const char* name, int32_t vertices)
    {
        auto* t = static_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, &s.scene, nullptr));
        t->ITargetParm(name, 1, 42, actor, 0, nullptr);
        t->mTargetVertCount = vertices;
        actor->AddParm(t, false);
        return t;
    }
    // A reader counted on the heap and held by the test until it ends.
    QEMorphReader* Reader(const std::string& path, int32_t mode = 0)
    {
        auto* r = new QEMorphReader();
        r->MarkCounted();
        r->mMode = mode;
        // The first reference is taken before Init and OpenFile, so a reference taken and dropped
        // inside them cannot be the last one.
        held.emplace_back(new BRCSmartPtr<QEMorphReader>(r));
        held.back()->Init();
        // One member holds the result of the latest call, so a test has to check it before it
        // opens another reader.
        opened = r->OpenFile(path.c_str(), false);
        return r;
    }
    // "{ channels { body } }" read into the actor.
    void ReadChannels(QEActor3D* actor, const std::string& body)
    {
        MemoryFile file("{\nchannels\n{\n" + body + "}\n}\n");
        QEParser parser;
        parser.SetScene(&s.scene);
        parser.SetData(actor);
        parser.AddCommand("channels", actorBlockCmd_channelsBlock, 0);
        ASSERT_EQ(parser.ParseAsciiStream(&file), 0);
    }
    LayerScene s{30};
    TempFolder folder{"qemorph-test"};
    std::vector<GEOM*> meshes;
    std::vector<std::unique_ptr<BRCSmartPtr<QEMorphReader>>> held;
    int opened = 0;
};

// The positions in its 75 bytes: morph count at 16, names from 20, vertex count at 31, data offset
// at 35, delta count at 39, and two deltas of 16 bytes from 43. The damage test relies on these
// numbers.
std::string Example()
{
    return Wvd(0, {{"Smile", "Head", 500, {{7, 0.5f, 0, -0.25f}, {8, 0, 1, 0}}}});
}

}  // namespace

TEST_F(MorphTest, TheWorkedExampleFromAnOutsideScriptReadsAsOneMorph)
{
    if (!testtools::HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const std::string path = folder.Path() + "/example.wvd";
    ASSERT_EQ(
        testtools::RunTool({"python3", treepaths::InSource("tests/QEngine/wvd_example.py"), path}).status, 0);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 75u);
    // The test's writer is checked once against an independent script, so the other tests can use
    // it to make their files.
    EXPECT_EQ(bytes, Example()) << "the test's writer agrees with the script";

    const int fds = OpenDescriptors();
    QEMorphReader* r = Reader(path);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(OpenDescriptors(), fds) << "opening holds no file afterwards";
    ASSERT_EQ(r->MorphCount(), 1);
    // The lookup key is the morph name followed directly by the owner, with nothing in between.
    QEMorphReader::MorphInfo* info = r->Lookup("SmileHead");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name.c_str(), "Smile");
    EXPECT_STREQ(info->owner.c_str(), "Head");
    EXPECT_EQ(info->vertexCount, 500u);
    EXPECT_EQ(info->dataOffset, 39u);

    QETargetParm* smile = Morph(Actor("Head", 500), "Smile", 500);
    ASSERT_EQ(r->ReadMorphParmData(smile), 0);
    EXPECT_EQ(OpenDescriptors(), fds);
    ASSERT_EQ(smile->mDeltaCount, 2);
    EXPECT_EQ(smile->mIndices[0], 7);
    EXPECT_EQ(smile->mDeltas[0].x, 0.5f);
    EXPECT_EQ(smile->mDeltas[0].y, 0.0f);
    EXPECT_EQ(smile->mDeltas[0].z, -0.25f);
    EXPECT_EQ(smile->mIndices[1], 8);
    EXPECT_EQ(smile->mDeltas[1].y, 1.0f);
    // The arrays belong to the reader and are shared with other channels that read the same
    // record.
    EXPECT_TRUE(smile->mShared);
    EXPECT_EQ(smile->mTargetVertCount, 500);
}

TEST_F(MorphTest, TableAndDeltaRules)
{
    QEActor3D* head = Actor("Head", 500);
    // Morph count 0: 20 bytes, valid.
    const std::string empty = Wvd(0, {});
    // The 16 header bytes and a morph count of 0. A file with an empty table opens without error.
    ASSERT_EQ(empty.size(), 20u);
    EXPECT_EQ(Reader(File("empty.wvd", empty))->MorphCount(), 0);
    EXPECT_EQ(opened, 0);

    // A delta count 0: empty arrays and tracking scale 0.02.
    QEMorphReader* r = Reader(File("none.wvd", Wvd(0, {{"Flat", "Head", 500, {}}})));
    QETargetParm* flat = Morph(head, "Flat", 500);
    // The scale starts at 0.7, so the 0.02 found afterwards can only come from the read.
    flat->SetTrackingScale(0.7f);
    flat->SetInitTrackingScale(0.7f);
    ASSERT_EQ(r->ReadMorphParmData(flat), 0);
    EXPECT_EQ(flat->mDeltaCount, 0);
    // A morph read with no deltas still gets an array, unlike one whose file is missing, which
    // keeps a null pointer.
    EXPECT_NE(flat->mIndices, nullptr);
    float scale = 0;
    flat->GetTrackingScale(&scale);
    EXPECT_FLOAT_EQ(scale, 0.02f);

    // 255-byte names read back whole.
    const std::string longName(255, 'n');
    const std::string longOwner(255, 'o');
    r = Reader(File("long.wvd", Wvd(0, {{longName, longOwner, 3, {}}})));
    ASSERT_NE(r->Lookup((longName + longOwner).c_str()), nullptr);
    EXPECT_EQ(std::string(r->Lookup((longName + longOwner).c_str())->name.c_str()), longName);

    // A wrong fourth magic byte.
    std::string wrong = Example();
    wrong[3] = 'X';
    r = Reader(File("wrong.wvd", wrong));
    // A file that exists but has the wrong magic gives -1, and one that cannot be found gives -2;
    // in neither case are there morphs.
    EXPECT_EQ(opened, -1);
    EXPECT_EQ(r->MorphCount(), 0);
    EXPECT_EQ(Reader(folder.Path() + "/absent.wvd")->mPath.IsEmpty(), true);
    EXPECT_EQ(opened, -2);

    // Of two records with one key the last wins.
    r = Reader(File("twice.wvd", Wvd(0, {{"Smile", "Head", 500, {{1, 1, 0, 0}}},
                                         {"Smile", "Head", 500, {{2, 0.25f, 0, 0}, {3, 0, 0, 0.5f}}}})));
    QETargetParm* smile = Morph(head, "Smile", 500);
    ASSERT_EQ(r->ReadMorphParmData(smile), 0);
    // The first record has one delta and the second two, so the count tells which of them was
    // used.
    EXPECT_EQ(smile->mDeltaCount, 2);

    // Tracking scale from the largest component.
    struct Case {
        float largest;
        float scale;
    };
    // The scale is 0.02 times the largest absolute component, and not below 0.02: 3 and -3 give
    // 0.06, while 0.5 and 1 stay at 0.02.
    for (Case c : {Case{3.0f, 0.06f}, Case{-3.0f, 0.06f}, Case{0.5f, 0.02f}, Case{1.0f, 0.02f}}) {
        r = Reader(File("scale.wvd", Wvd(0, {{"Big", "Head", 500, {{4, 0.1f, c.largest, 0.2f}}}})));
        QETargetParm* big = Morph(head, "Big", 500);
        ASSERT_EQ(r->ReadMorphParmData(big), 0);
        big->GetTrackingScale(&scale);
        EXPECT_FLOAT_EQ(scale, c.scale) << c.largest;
        // The channel is removed so that the next round does not add a second one of the same name
        // to the actor.
        head->DeleteParm(big);
    }
}

TEST_F(MorphTest, DamagedFilesNeverReadOutsideTheFile)
{
    QEActor3D* head = Actor("Head", 500);
    const std::string whole = Example();
    const double cpuStart = testtools::ThreadCpuSeconds();
    for (size_t n = 0; n < whole.size(); ++n) {
        QEMorphReader* r = Reader(File("cut.wvd", whole.substr(0, n)));
        // Fewer than 4 bytes cannot hold the magic and are refused. From 4 bytes on the file
        // opens, even when its table is cut.
        EXPECT_EQ(opened, n < 4 ? -1 : 0) << n;
        // The table ends at byte 39, and a shorter file yields no morph at all.
        EXPECT_EQ(r->MorphCount(), n < 39 ? 0 : 1) << n;
        QETargetParm* smile = Morph(head, "Smile", 500);
        const int read = r->ReadMorphParmData(smile);
        // Without a table entry the read finds nothing and gives -1. With the table whole but the
        // delta data cut it gives -2.
        EXPECT_EQ(read, n < 39 ? -1 : -2) << n;
        // No partial result is kept: at n = 59 the first delta is complete in the file, yet the
        // channel stays empty.
        EXPECT_EQ(smile->mDeltaCount, 0) << n;
        head->DeleteParm(smile);
    }
    // Counts set to 0xFFFFFFFF: the morph count and the delta count.
    for (size_t at : {size_t(16), size_t(39), size_t(31)}) {
        // Position 31 is the vertex count. With it damaged the two real deltas may still be read,
        // and 2 is the most that any of these files can supply.
        std::string damaged = whole;
        for (int b = 0; b < 4; ++b)
            damaged[at + b] = '\xFF';
        QEMorphReader* r = Reader(File("count.wvd", damaged));
        EXPECT_EQ(opened, 0);
        QETargetParm* smile = Morph(head, "Smile", 500);
        r->ReadMorphParmData(smile);
        EXPECT_LE(smile->mDeltaCount, 2) << at;
        head->DeleteParm(smile);
    }
    // No count is walked up to: the processor time, which a busy machine does not stretch, tells.
    EXPECT_LT(testtools::ThreadCpuSeconds() - cpuStart, 5.0) << "processor seconds";
}

TEST_F(MorphTest, RefusedDataTurnsTheReaderBad)
{
    // A claims 2 vertices but has 3 deltas. In the other file index 500 is one past the last of
    // 500 vertices. B is a valid record in both, so a refusal of B can only come from the state of
    // the reader.
    const std::string tooMany =
        Wvd(0, {{"A", "Head", 2, {{0, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}}}, {"B", "Head", 500, {}}});
    const std::string outside = Wvd(0, {{"A", "Head", 500, {{500, 1, 0, 0}}}, {"B", "Head", 500, {}}});
    for (bool alt : {false, true}) {
        for (const std::string* bytes : {&tooMany, &outside}) {
            AlertLog::Installed().Clear();
            QEActor3D* head = Actor("Head", 500);
            // One alternate geometry, even a null entry, is enough to make both files acceptable,
            // as the actor's mesh is then not the only one the indices may refer to.
            if (alt)
                head->mAltGeoms.push_back(nullptr);
            QEMorphReader* r = Reader(File("bad.wvd", *bytes));
            QETargetParm* a = Morph(head, "A", bytes == &tooMany ? 2 : 500);
            const int read = r->ReadMorphParmData(a);
            QETargetParm* b = Morph(head, "B", 500);
            const int later = r->ReadMorphParmData(b);
            if (alt) {
                EXPECT_EQ(read, 0);
                EXPECT_GT(a->mDeltaCount, 0);
                EXPECT_FALSE(r->mBad);
                EXPECT_EQ(later, 0);
            } else {
                // Too many deltas still returns 0, so the return value alone does not show a
                // refusal. The empty channel and the reader's bad state do.
                EXPECT_EQ(read, bytes == &tooMany ? 0 : -2);
                EXPECT_EQ(a->mDeltaCount, 0);
                EXPECT_TRUE(r->mBad);
                EXPECT_EQ(later, -1) << "every later morph is refused";
                // One alert for the two reads: the second is refused without a further message.
                ASSERT_EQ(AlertLog::Installed().alerts.size(), 1u);
                EXPECT_EQ(AlertLog::Installed().alerts[0], (std::vector<long>{2, 128, 81, 131}));
            }
            // The entry is taken out before the channels are deleted, since the next round makes a
            // new actor of the same name in the same scene.
            head->mAltGeoms.clear();
            DeleteChannels(head);
        }
    }
}

TEST(MorphNames, Trimming)
{
    // A colon suffix goes first and then a trailing number after a space, so "Box 2:1" loses both.
    // A last word that is not a number stays, as in "Left Hand", while a bare space at the end is
    // cut.
    const char* const first[][2] = {{"Box 2", "Box"},
                                    {"lShin:1", "lShin"},
                                    {"Box 2:1", "Box"},
                                    {"Left Hand", "Left Hand"},
                                    {"Box ", "Box"}};
    for (const auto& c : first) {
        BString name(c[0]);
        TrimInternalName(name);
        EXPECT_STREQ(name.c_str(), c[1]) << c[0];
    }
    // The second form also cuts an underscore with a number, but leaves a name alone whose
    // underscore is followed by anything else. "Ball_Joint 3" even keeps its number.
    const char* const second[][2] = {
        {"hip_2", "hip"}, {"Ball_Joint 3", "Ball_Joint 3"}, {"lShin:2", "lShin"}};
    for (const auto& c : second) {
        BString name(c[0]);
        TrimInternalName2(name);
        EXPECT_STREQ(name.c_str(), c[1]) << c[0];
    }
}

TEST_F(MorphTest, ChannelKeysOfEveryFileKind)
{
    // Two figures' lShin from one reader share one pair of arrays.
    QEMorphReader* plain = Reader(File(
        "plain.wvd", Wvd(0, {{"Bend", "lShin", 10, {{1, 1, 0, 0}}}, {"Bend", "hip", 10, {{2, 0, 1, 0}}}})));
    QETargetParm* one = Morph(Actor("lShin:1", 10), "Bend", 10);
    QETargetParm* two = Morph(Actor("lShin:2", 10), "Bend", 10);
    ASSERT_EQ(plain->ReadMorphParmData(one), 0);
    ASSERT_EQ(plain->ReadMorphParmData(two), 0);
    // Both names are trimmed to lShin and give the same key, so the second read hands out the
    // arrays of the first. A change made through one channel would show in the other.
    EXPECT_EQ(one->mDeltas, two->mDeltas);
    EXPECT_EQ(one->mIndices, two->mIndices);
    EXPECT_TRUE(two->mShared);
    // "hip_1" is found through the second key.
    QETargetParm* hip = Morph(Actor("hip_1", 10), "Bend", 10);
    ASSERT_EQ(plain->ReadMorphParmData(hip), 0);
    // The delta index tells the records apart: 2 belongs to hip and 1 to lShin.
    EXPECT_EQ(hip->mIndices[0], 2);

    // Figure group: a figure whose id changed still finds its morphs.
    QEMorphReader* group =
        Reader(File("group.wvd", Wvd(2, {{"Bend", "neckwvdFigUUIDAAAA", 10, {{3, 1, 0, 0}}}})));
    // The reader was made with mode 0, so the 2 comes from the kind in the file's header.
    EXPECT_EQ(group->mMode, 2);
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    // The id differs from the one in the file, so a lookup by the full owner text would find
    // nothing.
    figure.mAttributes.push_back("wvdFigUUIDBBBB");
    QEActor3D* neck = Actor("neck:1", 10);
    neck->mFigure = &figure;
    QETargetParm* bend = Morph(neck, "Bend", 10);
    EXPECT_EQ(group->ReadMorphParmData(bend), 0);
    EXPECT_EQ(bend->mIndices[0], 3);
    // The figure is a local and dies before the fixture does, so the actor must not keep pointing
    // at it.
    neck->mFigure = nullptr;

    // Actor list: a renamed prop finds its morphs through its id.
    QEMorphReader* list =
        Reader(File("list.wvd", Wvd(3, {{"Bend", "BoxwvdPropUUIDCCCC", 10, {{4, 1, 0, 0}}}})));
    // The file's owner is Box while the prop is called Crate. Only the id links them, the reverse
    // of the figure case above.
    QEActor3D* crate = Actor("Crate", 10, QESceneObject::kPropID);
    crate->mAttributes.push_back("wvdPropUUIDCCCC");
    QETargetParm* cb = Morph(crate, "Bend", 10);
    EXPECT_EQ(list->ReadMorphParmData(cb), 0);
    EXPECT_EQ(cb->mIndices[0], 4);

    // Scene kind: numbered owners; a control prop gets -1.
    QEMorphReader* scene = Reader(File("scene.wvd", Wvd(1, {{"Bend", "Ballwvd_3", 10, {{5, 1, 0, 0}}},
                                                            {"Bend", "Controlwvd_3", 10, {{5, 1, 0, 0}}}})));
    EXPECT_TRUE(scene->mNumberedOwners);
    // The key is made from the trimmed name and the number kept in the attributes: "Ball 2" with
    // wvd_3 gives Ballwvd_3.
    QEActor3D* ball = Actor("Ball 2", 10, QESceneObject::kPropID);
    ball->mAttributes.push_back("wvd_3");
    QETargetParm* bb = Morph(ball, "Bend", 10);
    EXPECT_EQ(scene->ReadMorphParmData(bb), 0);
    EXPECT_EQ(bb->mIndices[0], 5);
    QEActor3D* control = Actor("Control", 10, 0x20c008a);
    control->mAttributes.push_back("wvd_3");
    // The file does contain a matching record for this name and number, so the refusal rests on
    // the kind of the object.
    EXPECT_EQ(scene->ReadMorphParmData(Morph(control, "Bend", 10)), -1);

    // A missing custom file answers every read with no data.
    QEMorphReader* missing = Reader(folder.Path() + "/gone.wvd");
    missing->mMissing = true;
    QETargetParm* none = Morph(ball, "Other", 10);
    // The result is 0 and not the -1 of an unknown morph, and the null array shows that nothing
    // was read.
    EXPECT_EQ(missing->ReadMorphParmData(none), 0);
    EXPECT_EQ(none->mIndices, nullptr);
}

TEST_F(MorphTest, TheManagerAndItsSceneKeywords)
{
    QEMorphReaderManager& m = QEMorphReaderManager::Inst();
    QEActor3D* head = Actor("Head", 500);
    const std::string built = File("built.wvd", Example());

    // A scene whose companion file is missing: its custom channels get no deltas and no error.
    m.CreateCustomReader((folder.Path() + "/scene.wvd").c_str());
    // The reader is created even though the file is absent; its empty path records that the
    // opening failed.
    ASSERT_NE(m.mCustomReader, nullptr);
    EXPECT_TRUE(m.mCustomReader->mPath.IsEmpty());
    ReadChannels(head, "targetGeom Smile\n{\nnumbDeltas 500\nuseBinaryMorph 2\n}\n");
    auto* smile = dynamic_cast<QETargetParm*>(head->FindParmByInternalName("Smile"));
    ASSERT_NE(smile, nullptr);
    EXPECT_EQ(smile->mBinarySource, 2);
    // Reading a channel that asks for the custom file is what marks the reader as missing.
    EXPECT_TRUE(m.mCustomReader->mMissing);
    m.LoadAllCustomMorphs();
    std::vector<VERTEX> verts(500);
    smile->SetValue(1.0f);
    // Applying the morph at full value would need its deltas, so this shows that the lack of data
    // stays silent at that point too.
    smile->DoVertMunge(verts.data(), 500, nullptr);
    EXPECT_EQ(smile->mIndices, nullptr);
    EXPECT_TRUE(AlertLog::Installed().alerts.empty());

    // The current reader survives a nested file; End alone changes nothing.
    m.SetCurrentReader(built.c_str());
    QEMorphReader* outer = m.mCurrentReader;
    ASSERT_NE(outer, nullptr);
    // The nested script switches the current reader to another file, and the end of that script
    // brings the outer one back.
    MemoryFile inner("{\nmorphBinaryFile " + File("inner.wvd", Example()) + "\n}\n");
    ASSERT_EQ(s.scene.ReadScriptFile(&inner, 0), 0);
    EXPECT_EQ(m.mCurrentReader, outer);
    // Here no script is being read, so there is no saved reader to return to.
    m.EndReadScriptFile();
    EXPECT_EQ(m.mCurrentReader, outer);

    // Two morphBinaryFile lines differing in case share one reader (the map key is upper case).
    m.SetCurrentReader("/some/Where/Morphs.wvd");
    QEMorphReader* lower = m.mCurrentReader;
    m.SetCurrentReader("/SOME/where/morphs.WVD");
    EXPECT_EQ(m.mCurrentReader, lower);

    // useBinaryMorph 1 takes the current reader, or the actor's own file when it names one.
    m.SetCurrentReader(built.c_str());
    ReadChannels(head, "targetGeom Smile\n{\nnumbDeltas 500\nuseBinaryMorph 1\n}\n");
    // The channel had source 2 and the missing reader until now; reading the block again moves it
    // over to the built-in file.
    EXPECT_EQ(smile->mMorphReader.Get(), outer);
    smile->DoVertMunge(verts.data(), 500, nullptr);
    // The vertices start at zero and the morph's value is still 1, so vertex 7 ends at exactly its
    // delta of 0.5.
    EXPECT_FLOAT_EQ(verts[7].x, 0.5f);
    const std::string own = File("own.wvd", Wvd(0, {{"Smile", "Head", 500, {{9, 1, 0, 0}}}}));
    head->mAttributes.push_back("cmdMorphWvdFile:" + own);
    QEActor3D* nose = Actor("Nose", 500);
    // The attribute is a fixed prefix followed by the path. It takes precedence over the manager's
    // current reader, which is still set to the built file here.
    nose->mAttributes.push_back("cmdMorphWvdFile:" + own);
    ReadChannels(nose, "targetGeom Smile\n{\nnumbDeltas 500\nuseBinaryMorph 1\n}\n");
    auto* noseSmile = dynamic_cast<QETargetParm*>(nose->FindParmByInternalName("Smile"));
    ASSERT_NE(noseSmile, nullptr);
    EXPECT_NE(noseSmile->mMorphReader.Get(), outer);
    EXPECT_STREQ(noseSmile->mMorphReader->mPath.c_str(), own.c_str());

    // useBinaryMorph 3 leaves binary source 0.
    ReadChannels(nose, "targetGeom Wink\n{\nnumbDeltas 500\nuseBinaryMorph 3\n}\n");
    auto* wink = dynamic_cast<QETargetParm*>(nose->FindParmByInternalName("Wink"));
    ASSERT_NE(wink, nullptr);
    // The channel itself is created although the number is not accepted, and no binary file is
    // attached to it.
    EXPECT_EQ(wink->mBinarySource, 0);

    BArray<BString> names;
    EXPECT_EQ(m.GetWVDFileNames(names), 0);
    EXPECT_GE(names.Count(), 2);
}

TEST_F(MorphTest, TheLastChannelDestroysItsReader)
{
    QEMorphReaderManager& m = QEMorphReaderManager::Inst();
    const std::string path = File("built.wvd", Example());
    QEActor3D* head = Actor("Head", 500);
    head->mAttributes.push_back("cmdMorphWvdFile:" + path);
    ReadChannels(head,
                 "targetGeom Smile\n{\nnumbDeltas 500\nuseBinaryMorph 1\n}\n"
                 "targetGeom Frown\n{\nnumbDeltas 500\nuseBinaryMorph 1\n}\n");
    QEMorphReader* reader = m.CreateBuildinReader(path.c_str());
    // The two references belong to the two channels. The call above found the existing reader by
    // its path and returned it without adding one.
    EXPECT_EQ(reader->RefCount(), 2);
    m.SetCurrentReader(path.c_str());
    // Being the current reader does not keep it alive. With the last channel it leaves the map and
    // the current pointer is cleared, so the local variable must not be used from here on.
    DeleteChannels(head);
    BArray<BString> names;
    m.GetWVDFileNames(names);
    EXPECT_EQ(names.Count(), 0) << "the reader left the map";
    EXPECT_EQ(m.mCurrentReader, nullptr);
}

TEST_F(MorphTest, InjectionAndRemoval)
{
    QEMorphReaderManager& m = QEMorphReaderManager::Inst();
    const std::string path = File("inject.wvd", Wvd(1, {{"Smile", "Headwvd_0", 500, {{7, 1, 0, 0}}},
                                                        {"Frown", "Chinwvd_0", 500, {{8, 0, 1, 0}}}}));
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    s.scene.mCurrentFigure = &figure;
    QEActor3D* head = Actor("Head:1", 500);
    figure.mActorList.Append(head);
    QEActor3D* prop = Actor("Head", 500, QESceneObject::kPropID);
    // A selected free prop takes precedence over the scene's current figure as the target.
    gSelectedActor = prop;
    MemoryFile inject("{\ninjectWVDFileMorphs " + path + "\n}\n");
    ASSERT_EQ(s.scene.ReadScriptFile(&inject, 0), 0);
    // Both records are expected on the prop, although Chin is the owner of one of them: a free
    // prop is not matched by owner.
    EXPECT_EQ(prop->GetParmList()->Count() >= 2, true);
    auto* smile = dynamic_cast<QETargetParm*>(prop->FindParmByInternalName("Smile"));
    ASSERT_NE(smile, nullptr) << "the free prop, not the current figure";
    EXPECT_EQ(head->FindParmByInternalName("Smile"), nullptr);
    EXPECT_EQ(smile->mBinarySource, 2);
    // Unlike a channel that reads through a shared reader, an injected one owns its arrays, so it
    // does not depend on the file's reader staying alive.
    EXPECT_TRUE(smile->mOwnArrays);
    EXPECT_FALSE(smile->mShared);
    ASSERT_EQ(smile->mDeltaCount, 1);
    const int32_t count = prop->GetParmList()->Count();
    // The address is kept to show below that a second injection fills the same arrays instead of
    // replacing them.
    VERTEX* arrays = smile->mDeltas;
    EXPECT_EQ(m.InjectWVDFileMorphs(path.c_str()), 0);
    EXPECT_EQ(prop->GetParmList()->Count(), count) << "no second set of channels";
    EXPECT_EQ(smile->mDeltas, arrays) << "re-read into the channel's own arrays";

    // The current figure, with owner matching.
    gSelectedActor = nullptr;
    EXPECT_EQ(m.InjectWVDFileMorphs(path.c_str()), 0);
    auto* headSmile = dynamic_cast<QETargetParm*>(head->FindParmByInternalName("Smile"));
    ASSERT_NE(headSmile, nullptr);
    // The figure has no actor called Chin, so this morph goes nowhere, whereas the prop had taken
    // it.
    EXPECT_EQ(head->FindParmByInternalName("Frown"), nullptr);
    EXPECT_EQ(headSmile->mIndices[0], 7);

    // Removal from the prop: every channel named like a morph of the file.
    gSelectedActor = prop;
    MemoryFile remove("{\nremoveWVDFileMorphs " + path + "\n}\n");
    ASSERT_EQ(s.scene.ReadScriptFile(&remove, 0), 0);
    EXPECT_EQ(prop->FindParmByInternalName("Smile"), nullptr);
    EXPECT_EQ(prop->FindParmByInternalName("Frown"), nullptr);
    // Removal follows the selection in the same way, so the figure's channel stays.
    EXPECT_NE(head->FindParmByInternalName("Smile"), nullptr);
    // The local figure is about to be destroyed, so its link to the actor and the scene's pointer
    // to it are undone first.
    figure.mActorList.Remove(head);
    s.scene.mCurrentFigure = nullptr;
}

// ==== the writer ===================================================================================

namespace {

// A file that cannot be opened gives an empty string, so a comparison with known content fails
// instead of crashing.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct WriterTest : MorphTest {
    // A morph of the actor holding the given deltas in memory.
    QETargetParm* Held(QEActor3D* actor, const char* name, std::vector<Delta> deltas)
    {
        // The morph takes its vertex count from the actor's mesh, so the actor needs one before
        // this call. The deltas then live in memory, with no file behind them.
        QETargetParm* t = Morph(actor, name, actor->mGeom->numbVerts);
        for (const Delta& d : deltas) {
            const VERTEX v{d.x, d.y, d.z};
            t->AddDelta(static_cast<int32_t>(d.index), &v, false);
        }
        return t;
    }
    // A figure of the scene's list (taken out again when the test ends).
    QEFigure* Figure(const char* name)
    {
        // The unique_ptr owns the figure and the scene's list only borrows it.
        figures.emplace_back(new QEFigure(QESceneObject::kFigureID, &s.scene, nullptr));
        QEFigure* f = figures.back().get();
        f->SetInternalName(name);
        s.scene.mFigureList.Append(f);
        return f;
    }
    QEActor3D* Part(QEFigure* figure, const char* name, QESceneObject::ID id = QESceneObject::kBodyPartID)
    {
        QEActor3D* a = Actor(name, 20, id);
        // The link is kept in both directions, the actor knowing its figure and the figure listing
        // the actor; the destructor undoes both.
        a->mFigure = figure;
        figure->mActorList.Append(a);
        return a;
    }
    // The figures are destroyed before the base destructor runs and deletes the channels of the
    // same actors. The actors must have let go of their figures by then.
    ~WriterTest() override
    {
        for (auto& f : figures) {
            s.scene.mFigureList.Remove(f.get());
            while (f->mActorList.Count() > 0) {
                // The list counts from 1 and shrinks with each removal, so the first item is taken
                // until none is left.
                f->mActorList.NthItem(1)->mFigure = nullptr;
                f->mActorList.Remove(f->mActorList.NthItem(1));
            }
        }
    }
    std::vector<std::unique_ptr<QEFigure>> figures;
};

}  // namespace

TEST_F(WriterTest, OnePropsMorphIsTheWorkedExampleByteForByte)
{
    if (!testtools::HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const std::string reference = folder.Path() + "/reference.wvd";
    ASSERT_EQ(testtools::RunTool({"python3", treepaths::InSource("tests/QEngine/wvd_example.py"), reference})
                  .status,
              0);
    QEActor3D* head = Actor("Head", 500, QESceneObject::kPropID);
    Held(head, "Smile", {{7, 0.5f, 0, -0.25f}, {8, 0, 1, 0}});
    const std::string path = folder.Path() + "/head.wvd";
    QEMorphWriter writer;
    // The result is the number of morphs written.
    ASSERT_EQ(writer.SaveFile(head, path.c_str()), 1);
    EXPECT_EQ(testtools::RunTool({"cmp", reference, path}).status, 0) << "cmp finds the files equal";
    EXPECT_EQ(Slurp(path), Slurp(reference));

    // Our reader reads back what the writer made.
    QEActor3D* other = Actor("Head 2", 500, QESceneObject::kPropID);
    QETargetParm* back = Morph(other, "Smile", 500);
    QEMorphReader* r = Reader(path);
    ASSERT_EQ(r->ReadMorphParmData(back), 0);
    ASSERT_EQ(back->mDeltaCount, 2);
    EXPECT_EQ(back->mIndices[1], 8);
    EXPECT_EQ(back->mDeltas[0].z, -0.25f);
}

TEST_F(WriterTest, ASceneNumbersFiguresAfterTheirPropsAndThenFreeProps)
{
    QEFigure* first = Figure("Ann");
    QEFigure* second = Figure("Bob");
    QEFigure* builtin = Figure("Cy");
    Held(Part(first, "head:1"), "Smile", {{1, 1, 0, 0}});
    Held(Part(second, "head:2"), "Smile", {{2, 0, 1, 0}});
    // A figure whose morphs all use a built-in file: a number, no records.
    QETargetParm* fromFile = Morph(Part(builtin, "head:3"), "Smile", 20);
    // Source 1 stands for the built-in file, whose deltas are not copied into the scene's file.
    // The figure still uses up a number.
    fromFile->mBinarySource = 1;
    QEActor3D* ball = Actor("Ball", 20, QESceneObject::kPropID);
    Held(ball, "Squash", {{3, 0, 0, 2}});
    // A morph of the scene's file whose deltas are not in memory yet is read first.
    const std::string earlier = File("earlier.wvd", Wvd(0, {{"Stretch", "Ball", 20, {{4, 0.5f, 0, 0}}}}));
    QETargetParm* lazy = Morph(ball, "Stretch", 20);
    // Source 2 with a reader attached and no arrays yet. Leaving it out or writing it empty would
    // lose the deltas when the older file is replaced.
    lazy->mBinarySource = 2;
    QEMorphReaderManager::TakeReader(lazy, Reader(earlier));
    // A morph that lost its arrays is written with 0 deltas.
    QETargetParm* lost = Held(ball, "Lost", {{5, 1, 1, 1}});
    // The delta count still says 1 after the array is gone, so the writer must look at the array
    // itself and not rely on the count.
    MEM_Free(lost->mDeltas);
    lost->mDeltas = nullptr;

    const std::string path = folder.Path() + "/scene.wvd";
    QEMorphWriter writer;
    // Two Smiles on the figures and Squash, Stretch and Lost on the ball make five; the built-in
    // morph is not among them.
    ASSERT_EQ(writer.SaveFile(&s.scene, path.c_str()), 5);
    // The number stored on the object is the one used in the file's owner names, which is how a
    // later read finds the records again.
    EXPECT_EQ(first->mAttributes, std::vector<std::string>{"wvd_0"});
    EXPECT_EQ(second->mAttributes, std::vector<std::string>{"wvd_1"});
    EXPECT_EQ(builtin->mAttributes, std::vector<std::string>{"wvd_2"});
    EXPECT_EQ(ball->mAttributes, std::vector<std::string>{"wvd_3"});
    EXPECT_EQ(lazy->mDeltaCount, 1);
    EXPECT_EQ(lost->mDeltaCount, 0);

    QEMorphReader* r = Reader(path);
    EXPECT_EQ(r->mMode, 1);
    EXPECT_EQ(r->MorphCount(), 5);
    for (const char* key :
         {"Smileheadwvd_0", "Smileheadwvd_1", "SquashBallwvd_3", "StretchBallwvd_3", "LostBallwvd_3"})
        EXPECT_NE(r->Lookup(key), nullptr) << key;
    EXPECT_EQ(r->Lookup("Smileheadwvd_2"), nullptr);

    // The outside listing agrees with our reader's table.
    if (testtools::HaveTool("python3")) {
        const testtools::ToolResult dump =
            testtools::RunTool({"python3", treepaths::InSource("tools/wvd-dump"), path});
        ASSERT_EQ(dump.status, 0) << dump.out;
        EXPECT_NE(dump.out.find("magic\tKVMD\n"), std::string::npos) << dump.out;
        EXPECT_NE(dump.out.find("kind\t1\n"), std::string::npos);
        EXPECT_NE(dump.out.find("morphs\t5\n"), std::string::npos);
        for (const char* key :
             {"Smileheadwvd_0", "Smileheadwvd_1", "SquashBallwvd_3", "StretchBallwvd_3", "LostBallwvd_3"}) {
            const QEMorphReader::MorphInfo* info = r->Lookup(key);
            ASSERT_NE(info, nullptr);
            // The trailing tab closes the offset column, so an offset of 39 cannot be taken for
            // the start of 390.
            const std::string line = std::string(info->name.c_str()) + "\t" + info->owner.c_str() + "\t" +
                                     std::to_string(info->vertexCount) + "\t" +
                                     std::to_string(info->dataOffset) + "\t";
            EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
        }
    }
    // Reading the scene's file back gives every channel its deltas.
    QETargetParm* again = Morph(Actor("Ball 7", 20, QESceneObject::kPropID), "Squash", 20);
    again->GetActor()->mAttributes.push_back("wvd_3");
    ASSERT_EQ(r->ReadMorphParmData(again), 0);
    ASSERT_EQ(again->mDeltaCount, 1);
    EXPECT_EQ(again->mDeltas[0].z, 2.0f);
}

TEST_F(WriterTest, AFiguresOwnPropsTakeTheirNumbersBeforeTheFigure)
{
    QEFigure* ann = Figure("Ann");
    Held(Part(ann, "head:1"), "Smile", {{1, 1, 0, 0}});
    // The hat is a prop but belongs to the figure's actor list, so it is numbered with Ann and not
    // among the free props at the end.
    QEActor3D* hat = Part(ann, "hat:1", QESceneObject::kPropID);
    Held(hat, "Crumple", {{2, 0, 1, 0}});
    QEFigure* bob = Figure("Bob");
    Held(Part(bob, "head:2"), "Smile", {{3, 0, 0, 1}});
    const std::string path = folder.Path() + "/props-first.wvd";
    QEMorphWriter writer;
    ASSERT_EQ(writer.SaveFile(&s.scene, path.c_str()), 3);
    EXPECT_EQ(hat->mAttributes, std::vector<std::string>{"wvd_0"});
    EXPECT_EQ(ann->mAttributes, std::vector<std::string>{"wvd_1"});
    EXPECT_EQ(bob->mAttributes, std::vector<std::string>{"wvd_2"});
    QEMorphReader* r = Reader(path);
    // Each key joins the morph, the trimmed actor name and the number. The head uses the number of
    // its figure, the hat its own.
    for (const char* key : {"Crumplehatwvd_0", "Smileheadwvd_1", "Smileheadwvd_2"})
        EXPECT_NE(r->Lookup(key), nullptr) << key;
}

TEST_F(WriterTest, FigureGroupsAndActorListsGetFreshIds)
{
    QEFigure* ann = Figure("Ann");
    Held(Part(ann, "head:1"), "Smile", {{1, 1, 0, 0}});
    const std::string path = folder.Path() + "/group.wvd";
    std::string ids[2];
    // The second save replaces the id of the first, so the figure keeps a single attribute and the
    // file on disk carries ids[1].
    for (std::string& id : ids) {
        QEMorphWriter writer;
        ASSERT_EQ(writer.SaveFile(ann, path.c_str(), true), 1);
        ASSERT_EQ(ann->mAttributes.size(), 1u);
        id = ann->mAttributes[0];
        EXPECT_EQ(id.rfind("wvdFigUUID", 0), 0u);
    }
    EXPECT_NE(ids[0], ids[1]);
    QEMorphReader* r = Reader(path);
    EXPECT_EQ(r->mMode, 2);
    EXPECT_NE(r->Lookup(("Smilehead" + ids[1]).c_str()), nullptr);

    QEActor3D* box = Actor("Box", 20, QESceneObject::kPropID);
    Held(box, "Dent", {{2, 1, 0, 0}});
    BDynamicArray<QEActor3D*> list;
    list.Append(box);
    const std::string props = folder.Path() + "/props.wvd";
    QEMorphWriter writer;
    ASSERT_EQ(writer.SaveFile(list, props.c_str()), 1);
    ASSERT_EQ(box->mAttributes.size(), 1u);
    EXPECT_NE(Reader(props)->Lookup(("DentBox" + box->mAttributes[0]).c_str()), nullptr);
    EXPECT_EQ(opened, 0);
}

TEST_F(WriterTest, NothingToWriteAndFailedWritesLeaveTheOlderFile)
{
    const std::string path = File("old.wvd", Example());
    QEActor3D* bare = Actor("Bare", 20, QESceneObject::kPropID);
    // A channel without deltas is nothing to save. The result is 0 and the existing file is not
    // replaced by an empty one.
    Morph(bare, "Empty", 20);
    QEMorphWriter nothing;
    EXPECT_EQ(nothing.SaveFile(bare, path.c_str()), 0);
    EXPECT_EQ(Slurp(path), Example());

    QEActor3D* head = Actor("Head", 500, QESceneObject::kPropID);
    std::vector<Delta> many;
    // 200 deltas of 16 bytes make 3200 bytes, well over the limit of 1024 set below, so the write
    // breaks off part of the way through.
    for (uint32_t i = 0; i < 200; ++i)
        many.push_back({i, 1, 2, 3});
    Held(head, "Smile", many);
    // A write that runs out of room half-way (a file size limit stands in for a full disk).
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit small = before;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard limit again afterwards.
    small.rlim_cur = 1024;
    // Exceeding the size limit raises this signal, which ends the process by default. When it is
    // ignored the write fails with an error that the writer can report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QEMorphWriter full;
    const int result = full.SaveFile(head, path.c_str());
    // The old limit is back before the first check, so a failure message written to a file is not
    // cut short by it.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(Slurp(path), Example()) << "the older file is byte-identical";

    // A folder made read-only (not enforced for a privileged user: then only the missing folder).
    const std::string locked = folder.Path() + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string inLocked = locked + "/old.wvd";
    std::ofstream(inLocked, std::ios::binary) << Example();
    // Without write permission on the folder no file can be created or renamed in it, though the
    // old file stays readable.
    chmod(locked.c_str(), 0555);
    if (access(locked.c_str(), W_OK) != 0) {
        QEMorphWriter writer;
        EXPECT_EQ(writer.SaveFile(head, inLocked.c_str()), -2);
        EXPECT_EQ(Slurp(inLocked), Example());
    }
    // The permission is given back so that the temporary folder can be emptied and removed.
    chmod(locked.c_str(), 0755);
    QEMorphWriter nowhere;
    EXPECT_EQ(nowhere.SaveFile(head, (folder.Path() + "/no/such/folder.wvd").c_str()), -2);
}

TEST_F(WriterTest, TheChannelWriterNamesWhereTheDeltasAre)
{
    QEActor3D* head = Actor("Head", 500);
    QETargetParm* smile = Held(head, "Smile", {{7, 0.5f, 0, -0.25f}});
    const std::string path = folder.Path() + "/channels.txt";
    auto written = [&]() {
        {
            // The inner block closes the file before it is read back.
            BFile file(path.c_str(), "w");
            EXPECT_TRUE(WriteChannelsBlock(&file, head));
        }
        return Slurp(path);
    };
    EXPECT_NE(written().find("\t\t\tindexes 1\n"), std::string::npos) << "deltas held in the text stay there";
    // With source 2 the channel names the scene's binary file and leaves out the delta lines, so
    // the text alone no longer holds the shape.
    smile->mBinarySource = 2;
    std::string text = written();
    EXPECT_NE(text.find("\t\t\tnumbDeltas 500\n\t\t\tuseBinaryMorph 2\n\t\t\tblendType 0\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("indexes"), std::string::npos);
    // The three switches are static members shared by all tests, so each is set back as soon as
    // its case is done.
    QEMorphWriter::msForceAllMorphsBuiltin = true;
    EXPECT_NE(written().find("\t\t\tuseBinaryMorph 1\n"), std::string::npos);
    QEMorphWriter::msForceAllMorphsBuiltin = false;
    // For undo, a morph of the scene's file is written out as text, while one of the built-in
    // file, checked next, stays a reference.
    QEMorphWriter::msSaveFigForUndo = true;
    EXPECT_NE(written().find("\t\t\tindexes 1\n"), std::string::npos);
    smile->mBinarySource = 1;
    EXPECT_NE(written().find("\t\t\tuseBinaryMorph 1\n"), std::string::npos);
    QEMorphWriter::msSaveFigForUndo = false;
    // The source is still 1 here, so this switch overrides even a built-in file.
    QEMorphWriter::msForceAllMorphsText = true;
    EXPECT_NE(written().find("\t\t\tindexes 1\n"), std::string::npos);
    QEMorphWriter::msForceAllMorphsText = false;
}

}  // namespace qemorphreader_test

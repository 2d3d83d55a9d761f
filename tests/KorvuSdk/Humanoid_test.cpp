// The shipped humanoid (share/velmora/3d, written by tools/make-3d-content): its walk scene plants
// the feet in turn and keeps the skin closed, public-style BVH hierarchies move every part and
// export back, the leg chains hold the feet while the hip sinks, and bad takes change nothing.
#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "Plugin/KorvuSdk/QEGeometryExportEnumerator.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEBVHData.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/KorvuSdk/UniverseFixtures.h"
#include "tests/common/silent_alert.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The 19 body parts with a mesh (the root body part has none).
const char* const kParts[] = {"hip",      "abdomen", "chest",   "neck",   "head",     "lCollar", "lShldr",
                              "lForeArm", "lHand",   "rCollar", "rShldr", "rForeArm", "rHand",   "lThigh",
                              "lShin",    "lFoot",   "rThigh",  "rShin",  "rFoot"};

// The figure's height: its soles stand at 0, the crown at 0.77.
const float kHeight = 0.77f;

using Warnings = WarningTexts;

// The posed meshes the scene hands over, by actor, in world space.
struct Posed : KvrGeometryEnumerator {
    // A copy of one actor's mesh. Each polygon lists indices into this mesh's own verts, in corner
    // order. The figure name stays empty when the scene passes none, and WeldedSkin uses that to
    // leave the mesh out.
    struct Mesh {
        std::vector<VERTEX> verts;
        std::vector<std::vector<int32_t>> polygons;
        std::string figure;
    };
    // Copies the data into meshes, so the tests can measure it after the enumeration has returned.
    // A second call with the same name would replace the vertices but append to the polygons,
    // which is why the tests start a new Posed for each frame they look at.
    long Geometry(const char* internalName, const char*, const char*, const char*, const char* figure,
                  GEOM* mesh, VERTEX*, VERTEX*) override
    {
        Mesh& m = meshes[internalName ? internalName : ""];
        m.figure = figure ? figure : "";
        m.verts.assign(mesh->verts, mesh->verts + mesh->numbVerts);
        for (int32_t i = 0; i < mesh->numbElems; ++i) {
            // A deleted element keeps its slot in the element array and is marked by a flag.
            // Copying it would add polygons that are no longer part of the skin and upset both the
            // polygon count and the edge check.
            const ELEMENT* e = mesh->Elem(i);
            if (e->flags & kElemDeleted)
                continue;
            // The corners of all elements share one flat index array. An element with firstCorner
            // 8 and numCorners 4 owns entries 8 to 11.
            m.polygons.emplace_back(mesh->sets + e->firstCorner, mesh->sets + e->firstCorner + e->numCorners);
        }
        return 0;
    }
    float Lowest(const std::string& name) const
    {
        // An empty mesh gives 1e9, far from any floor height. A name that was not enumerated makes
        // at() throw, so callers check that the name is there first.
        float y = 1e9f;
        for (const VERTEX& v : meshes.at(name).verts)
            y = std::min(y, v.y);
        return y;
    }
    std::map<std::string, Mesh> meshes;
};

// Edges that do not lie on exactly two polygons running them in opposite directions.
int OpenEdges(const Posed::Mesh& m)
{
    // Counts how often each edge is run in each direction. In a closed skin with consistent
    // winding, an edge shared by two polygons appears once as (a, b) and once as (b, a). A lone
    // triangle gives 3, since none of its edges has a partner.
    std::map<std::pair<int32_t, int32_t>, int> directed;
    // The modulo closes the ring: corners 5, 6, 7, 8 give the edges 5-6, 6-7, 7-8 and 8-5.
    for (const std::vector<int32_t>& p : m.polygons)
        for (size_t k = 0; k < p.size(); ++k)
            ++directed[{p[k], p[(k + 1) % p.size()]}];
    int open = 0;
    for (const auto& [edge, count] : directed) {
        auto back = directed.find({edge.second, edge.first});
        // A count above 1 means two polygons run the edge the same way, so one is flipped or a
        // third polygon meets there. The entries are directed, so a faulty edge present in both
        // directions adds 2 to the result, and 0 is the value to test against.
        if (count != 1 || back == directed.end() || back->second != 1)
            ++open;
    }
    return open;
}

// The figure's posed part meshes as one, vertices at the same place (to 1e-5) made one.
Posed::Mesh WeldedSkin(const Posed& posed)
{
    Posed::Mesh out;
    // Maps a rounded place to its index in the welded mesh. The key is whole steps of 1e-5: an x
    // of 0.123456 and one of 0.123464 both become 12346 and can share a vertex.
    std::map<std::tuple<long, long, long>, int32_t> at;
    for (const auto& [name, mesh] : posed.meshes) {
        // Keeps just the meshes that belong to a figure, and drops those whose name starts with
        // CenterOfMass; rfind from position 0 is a prefix test.
        if (mesh.figure.empty() || name.rfind("CenterOfMass", 0) == 0)
            continue;
        // Translates this mesh's vertex numbers to welded ones. It starts empty for each mesh
        // because every mesh numbers its vertices from 0.
        std::vector<int32_t> index;
        for (const VERTEX& v : mesh.verts) {
            const auto key =
                std::make_tuple(std::lround(v.x * 1e5), std::lround(v.y * 1e5), std::lround(v.z * 1e5));
            auto found = at.find(key);
            if (found == at.end()) {
                // The first vertex at a place stands for all later ones there. The size is read
                // before the push_back, so it is the index the new vertex is about to get.
                found = at.emplace(key, static_cast<int32_t>(out.verts.size())).first;
                out.verts.push_back(v);
            }
            index.push_back(found->second);
        }
        for (const std::vector<int32_t>& p : mesh.polygons) {
            // The corners are renumbered in their old order. OpenEdges depends on that order, as
            // it compares the directions in which neighbouring polygons run an edge.
            std::vector<int32_t> q;
            for (int32_t k : p)
                q.push_back(index[static_cast<size_t>(k)]);
            out.polygons.push_back(q);
        }
    }
    return out;
}

// Declaration order matters here: scene is built from the address of universe, so universe has to
// come first, and it is then destroyed after the scene.
struct HumanoidTest : UniverseTest {
    // The result is stored instead of checked, because ASSERT macros cannot be used in a
    // constructor; Open checks it before touching the scene.
    HumanoidTest() { started = universe.BigBang(); }
    // A shipped scene, its one figure current.
    void Open(const char* name)
    {
        ASSERT_EQ(started, 0);
        ASSERT_EQ(
            scene.OpenFile(BPath((ShippedContent() + "/Runtime/scenes/" + name).c_str()), nullptr, true), 0);
        // These pointers are fetched again on each Open, since a test may open a scene more than
        // once. Pointers to parts or parms taken before an Open should not be used after it.
        engine = scene.EngineScene();
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(engine->mFigureList.Count(), 1);
        // The figure list counts from 1, so item 1 is the single figure just asserted.
        figure = engine->mFigureList.NthItem(1);
        engine->mCurrentFigure = figure;
    }
    QEActor3D* Part(const char* name) const { return figure->FindBodyPartByInternalName(name); }
    float Value(const char* part, const char* channel) const
    {
        QEParm* p = Part(part) ? Part(part)->FindParmByInternalName(channel) : nullptr;
        return p ? p->GetValue() : NAN;
    }
    // Moves the movie to a frame and then applies the parms, so the figure takes that frame's pose
    // before a test edits or imports.
    void Frame(int f)
    {
        engine->mMovie->SetCurrentFrame(static_cast<float>(f), kFrameMarkChanged, kFrameInterpolate,
                                        kFrameKeepMaterials);
        engine->ApplySceneParms();
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder.Path() + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk when the path is returned. Writing the same name again replaces the old
        // text.
        std::ofstream(path) << text;
        return path;
    }
    KvrUniverse universe{BPath(ShippedContent().c_str()), kInstancedByApplication};
    long started = -1;
    KvrScene scene{&universe};
    QEScene* engine = nullptr;
    QEFigure* figure = nullptr;
    TempFolder folder;
};

TEST_F(HumanoidTest, TheWalkPlantsTheFeetInTurnAndKeepsTheSkinClosed)
{
    Open("HumanoidWalk.ws3");
    // The 32 frames of two steps and the next cycle's first.
    ASSERT_EQ(scene.NumFrames(), 33);
    // 2% of the height, or 0.0154 in scene units.
    const float tolerance = 0.02f * kHeight;
    // The left foot stands for the first half of the cycle, the right one for the second.
    for (int f = 0; f < 32; f += 4) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_EQ(scene.SetFrame(static_cast<float>(f)), 0);
        Posed posed;
        ASSERT_EQ(scene.EnumerateGeometries(&posed, 0, 3), 0);
        // Lowest throws for a missing name, so both feet must be present before they are measured.
        ASSERT_TRUE(posed.meshes.count("lFoot:1") && posed.meshes.count("rFoot:1"));
        const float left = posed.Lowest("lFoot:1"), right = posed.Lowest("rFoot:1");
        const float stance = f < 16 ? left : right, swing = f < 16 ? right : left;
        EXPECT_NEAR(stance, 0.0f, tolerance);
        // True at frames 8 and 24, the middle of the right foot's swing and then of the left's. At
        // the other sampled frames the swinging foot may be near the floor, so its height is not
        // tested there.
        if (f % 16 == 8) {
            EXPECT_GT(swing, 0.02f) << "mid-swing the other foot is lifted";
        }
    }
    // The skin stays closed where knees and elbows bend most: the posed parts, welded by place,
    // are one mesh with every edge on two polygons.
    for (int f : {0, 8, 24}) {
        ASSERT_EQ(scene.SetFrame(static_cast<float>(f)), 0);
        Posed posed;
        ASSERT_EQ(scene.EnumerateGeometries(&posed, 0, 3), 0);
        const Posed::Mesh skin = WeldedSkin(posed);
        // The exact count guards the edge check below: a skin with no polygons, or one missing a
        // whole closed piece, would also report 0 open edges.
        EXPECT_EQ(skin.polygons.size(), 306u);
        EXPECT_EQ(OpenEdges(skin), 0) << "frame " << f;
    }
}

// A T-pose hierarchy in the layout of public capture files: joints named as the capture skeleton
// names them, in the given order, lengths in centimetres, every joint turning in `order` and the
// root moving too; three frames.
struct Joint {
    const char* name;
    // Null marks the root, which has to be the first entry of the list because PublicTake starts
    // writing there. The others name their parent by text, and siblings are written in list order.
    const char* parent;
    float offset[3];
    float end[3];  // End Site of a joint without children
};

// Writes the hierarchy depth first, then the motion lines. Channel values in BVH follow the order
// of the joints in the hierarchy, with the root's three positions first, so a line for 19 joints
// has 3 + 19 * 3 = 60 numbers.
std::string PublicTake(const std::vector<Joint>& joints, const char* order)
{
    std::string text = "HIERARCHY\n";
    std::vector<std::string> written;
    // A std::function rather than a plain lambda, because the body calls itself by name for the
    // children.
    std::function<void(const Joint&, int)> write = [&](const Joint& j, int depth) {
        const std::string tabs(static_cast<size_t>(depth), '\t');
        text += tabs + (depth == 0 ? "ROOT " : "JOINT ") + j.name + "\n" + tabs + "{\n";
        text += tabs + "\tOFFSET " + std::to_string(j.offset[0]) + " " + std::to_string(j.offset[1]) + " " +
                std::to_string(j.offset[2]) + "\n";
        text += tabs + (depth == 0 ? "\tCHANNELS 6 Xposition Yposition Zposition " : "\tCHANNELS 3 ") +
                order + "\n";
        written.push_back(j.name);
        bool children = false;
        for (const Joint& k : joints)
            if (k.parent && std::string(k.parent) == j.name) {
                children = true;
                write(k, depth + 1);
            }
        // A joint without children has no further joint to show where its bone ends, so the End
        // Site offset gives the length.
        if (!children)
            text += tabs + "\tEnd Site\n" + tabs + "\t{\n" + tabs + "\t\tOFFSET " + std::to_string(j.end[0]) +
                    " " + std::to_string(j.end[1]) + " " + std::to_string(j.end[2]) + "\n" + tabs + "\t}\n";
        text += tabs + "}\n";
    };
    write(joints.front(), 0);
    text += "MOTION\nFrames: 3\nFrame Time: 0.033333\n";
    for (int f = 0; f < 3; ++f) {
        // The root's position: (0, 96, 0) at frame 0 and (3, 92, 12) at frame 2. The import test
        // relies on the 12 and on the falling height.
        text +=
            std::to_string(1.5 * f) + " " + std::to_string(96.0 - 2.0 * f) + " " + std::to_string(6.0 * f);
        // The angles vary with the joint number so that neighbours differ, and grow in size with
        // the frame. At frame 2 the first is 10 to 14, the second -7 and the third 8 to 10, well
        // beyond the 1 degree the import test asks for.
        for (size_t j = 0; j < written.size(); ++j)
            text += " " + std::to_string(4.0 + f * 3.0 + j % 5) + " " + std::to_string(-3.0 - f * 2.0) + " " +
                    std::to_string(2.0 + f * 4.0 - j % 3);
        text += "\n";
    }
    return text;
}

// Nineteen joints, spine and arms before legs, the left side before the right.
const std::vector<Joint> kSpineFirst = {
    {"Hips", nullptr, {0, 96, 0}, {}},
    {"Abdomen", "Hips", {0, 8, 0}, {}},
    {"Chest", "Abdomen", {0, 15, 0}, {}},
    {"Neck", "Chest", {0, 35, 0}, {}},
    {"Head", "Neck", {0, 8, 0}, {0, 30, 0}},
    {"LeftCollar", "Chest", {4, 25, 0}, {}},
    {"LeftShoulder", "LeftCollar", {17, 0, 0}, {}},
    {"LeftElbow", "LeftShoulder", {28, 0, 0}, {}},
    {"LeftWrist", "LeftElbow", {25, 0, 0}, {15, 0, 0}},
    {"RightCollar", "Chest", {-4, 25, 0}, {}},
    {"RightShoulder", "RightCollar", {-17, 0, 0}, {}},
    {"RightElbow", "RightShoulder", {-28, 0, 0}, {}},
    {"RightWrist", "RightElbow", {-25, 0, 0}, {-15, 0, 0}},
    {"LeftHip", "Hips", {10, -8, 0}, {}},
    {"LeftKnee", "LeftHip", {0, -40, 0}, {}},
    {"LeftAnkle", "LeftKnee", {0, -40, 0}, {0, -8, 18}},
    {"RightHip", "Hips", {-10, -8, 0}, {}},
    {"RightKnee", "RightHip", {0, -40, 0}, {}},
    {"RightAnkle", "RightKnee", {0, -40, 0}, {0, -8, 18}},
};

// The same skeleton under other common names, legs first and the right side before the left.
const std::vector<Joint> kLegsFirst = {
    {"Hips", nullptr, {0, 96, 0}, {}},
    {"RightUpLeg", "Hips", {-10, -8, 0}, {}},
    {"RightLowLeg", "RightUpLeg", {0, -40, 0}, {}},
    {"RightFoot", "RightLowLeg", {0, -40, 0}, {0, -8, 18}},
    {"LeftUpLeg", "Hips", {10, -8, 0}, {}},
    {"LeftLowLeg", "LeftUpLeg", {0, -40, 0}, {}},
    {"LeftFoot", "LeftLowLeg", {0, -40, 0}, {0, -8, 18}},
    {"Abdomen", "Hips", {0, 8, 0}, {}},
    {"Chest", "Abdomen", {0, 15, 0}, {}},
    {"RightCollar", "Chest", {-4, 25, 0}, {}},
    {"RightUpArm", "RightCollar", {-17, 0, 0}, {}},
    {"RightLowArm", "RightUpArm", {-28, 0, 0}, {}},
    {"RightHand", "RightLowArm", {-25, 0, 0}, {-15, 0, 0}},
    {"LeftCollar", "Chest", {4, 25, 0}, {}},
    {"LeftUpArm", "LeftCollar", {17, 0, 0}, {}},
    {"LeftLowArm", "LeftUpArm", {28, 0, 0}, {}},
    {"LeftHand", "LeftLowArm", {25, 0, 0}, {15, 0, 0}},
    {"Neck", "Chest", {0, 35, 0}, {}},
    {"Head", "Neck", {0, 8, 0}, {0, 30, 0}},
};

TEST_F(HumanoidTest, PublicStyleHierarchiesMoveTheHipAndEveryPart)
{
    // The two cases describe the same skeleton but differ in joint names, sibling order and
    // rotation order, so an import that relied on one fixed layout would fail one of them.
    struct Case {
        const char* label;
        const std::vector<Joint>* joints;
        const char* order;
    } cases[] = {{"spine first, ZYX", &kSpineFirst, "Zrotation Yrotation Xrotation"},
                 {"legs first, ZXY", &kLegsFirst, "Zrotation Xrotation Yrotation"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Reopening the scene gives the second case a figure without the first case's keys.
        Open("Humanoid.ws3");
        ASSERT_EQ(c.joints->size(), 19u);
        const std::string path = Write("take.bvh", PublicTake(*c.joints, c.order));
        Warnings warnings;
        Frame(0);
        ASSERT_TRUE(engine->ImportBVHFile(path.c_str(), new QEBVHData, 1, 1, 0));
        // The message after << is evaluated only on failure, when the list has at least one text,
        // so front() is not called on an empty list.
        EXPECT_TRUE(warnings.texts.empty()) << warnings.texts.front();
        EXPECT_GE(engine->mMovie->GetNumbFrames(), 3);
        for (const char* part : kParts) {
            // The largest of the three angles at frame 2, the take's last. One channel may come
            // out near 0 for a given part, but a part that no joint drives would stay small in all
            // three.
            float turned = 0.0f;
            for (const char* channel : {"xrot", "yrot", "zrot"}) {
                QEParm* p = Part(part)->FindParmByInternalName(channel);
                ASSERT_NE(p, nullptr) << part << " " << channel;
                EXPECT_TRUE(p->HasKeyAtFrame(2.0f)) << part << " " << channel;
                turned = std::max(turned, std::fabs(p->GetValueFrame(2.0f)));
            }
            EXPECT_GT(turned, 1.0f) << part << " does not move";
        }
        // The root joint's moves reach the hip, scaled from the take's size to the figure's.
        QEParm* z = Part("hip")->FindParmByInternalName("ztran");
        QEParm* y = Part("hip")->FindParmByInternalName("ytran");
        // The take stands 192 high: 96 + 8 + 15 + 35 + 8 + 30 from the floor to the end of the
        // head. The root goes 12 forward, so the hip should move 12 * 0.77 / 192, about 0.048.
        EXPECT_NEAR(z->GetValueFrame(2.0f) - z->GetValueFrame(0.0f), 12.0f * kHeight / 192.0f, 2e-3f);
        EXPECT_LT(y->GetValueFrame(2.0f), y->GetValueFrame(0.0f));
    }
}

// The figure's motion written as BVH lists the hip as ROOT and every part below it, and reads back
// with the channel values the figure holds.
TEST_F(HumanoidTest, AnExportListsEveryPartAndReadsBackTheSameValues)
{
    Open("HumanoidWalk.ws3");
    const std::string path = folder.Path() + "/walk.bvh";
    ASSERT_TRUE(engine->ExportBVHFile(path.c_str(), 1));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("HIERARCHY\nROOT hip\n", 0), 0u);
    // The hip is skipped because it is written as ROOT, not JOINT. The newline in the search text
    // makes the whole name match, not just its beginning.
    for (const char* part : kParts)
        if (std::string(part) != "hip") {
            EXPECT_NE(text.find(std::string("JOINT ") + part + "\n"), std::string::npos) << part;
        }

    // The file is read into separate data and not imported, so the figure keeps its own keys and
    // the two can be compared.
    QEBVHData back;
    BFile* file = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    ASSERT_NE(file, nullptr);
    back.ReadBVHFile(file);
    delete file;
    ASSERT_FALSE(back.mRefused);
    // Must hold before the values are indexed below, where the last frame used is 32.
    ASSERT_EQ(back.mNumFrames, 33);
    std::set<std::string> seen;
    static const char* const kRotations[] = {"xrot", "yrot", "zrot"};
    for (BVHNOD* node = back.mFirstNode; node; node = node->next) {
        seen.insert(node->name);
        QEActor3D* actor = Part(node->name);
        ASSERT_NE(actor, nullptr) << node->name;
        for (const BVHCHAN& channel : node->channels) {
            // Codes 4, 5 and 6 are the rotations about x, y and z, so code - 4 picks the name:
            // code 5 gives yrot. Other channels are not compared.
            if (channel.code < 4 || channel.code > 6)
                continue;
            QEParm* p = actor->FindParmByInternalName(kRotations[channel.code - 4]);
            ASSERT_NE(p, nullptr);
            for (int f = 0; f < 33; f += 4)
                EXPECT_NEAR(channel.values[static_cast<size_t>(f)], p->GetValueFrame(static_cast<float>(f)),
                            1e-4f)
                    << node->name << " " << kRotations[channel.code - 4] << " frame " << f;
        }
    }
    // A set counts a repeated name once, so a duplicate node cannot hide a missing part.
    EXPECT_EQ(seen.size(), std::size(kParts));
}

TEST_F(HumanoidTest, WithTheLegChainsOnTheHipSinksOnBentKneesAndTheFeetStay)
{
    Open("Humanoid.ws3");
    Frame(0);
    // Knees a little bent, as a figure stands ready (a straight leg gives the solver no side to
    // bend to), keyed so that switching the chains on keeps the pose.
    for (const char* side : {"l", "r"}) {
        // The shin turns relative to the thigh, so -5 and then +10 leave the thigh 5 degrees one
        // way and the shin 5 the other, with a 10 degree bend at the knee.
        for (const auto& [part, angle] : {std::pair<std::string, float>{"Thigh", -5.0f}, {"Shin", 10.0f}}) {
            QEActor3D* actor = Part((side + part).c_str());
            // The value is set before AddKey so that the key at frame 0 holds the new angle.
            actor->FindParmByInternalName("xrot")->SetValue(angle);
            actor->AddKey(false);
        }
    }
    engine->ApplySceneParms();
    for (const char* chain : {"lLeg", "rLeg"}) {
        QEInkyChain* c = figure->GetInkyChainByInternalName(chain);
        ASSERT_NE(c, nullptr) << chain;
        figure->ActivateInkyChain(c, 0);
        EXPECT_TRUE(c->GetOnOff());
    }
    // Takes a point of a part to world space through the matrix from the last computation. After a
    // parm changes, ComputeScene has to run before this is used again.
    auto world = [](QEActor3D* a, const VERTEX& p) {
        VERTEX out;
        MAT_VertTransform(&p, &out, 1, a->mFullWorldMatrix);
        return out;
    };
    auto distance = [](const VERTEX& a, const VERTEX& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    // The knee's bend: the angle between the thigh's and the shin's bones, in degrees.
    auto knee = [&](const char* side) {
        QEActor3D* thigh = Part((std::string(side) + "Thigh").c_str());
        QEActor3D* shin = Part((std::string(side) + "Shin").c_str());
        const VERTEX a = world(thigh, thigh->mOrigin), b = world(shin, shin->mOrigin),
                     c = world(shin, shin->mEndPoint);
        // Both vectors point down the leg, thigh to knee and knee to ankle, so a straight leg
        // measures 0 degrees, not 180.
        const VERTEX u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - b.x, c.y - b.y, c.z - b.z};
        const float cosine = (u.x * v.x + u.y * v.y + u.z * v.z) / (distance(a, b) * distance(b, c));
        // Rounding can push the cosine of nearly parallel bones just past 1, where acos gives NaN;
        // the clamp prevents that.
        return std::acos(std::max(-1.0f, std::min(1.0f, cosine))) * 180.0f / 3.14159265f;
    };
    engine->ComputeScene(false);
    QEActor3D* feet[2] = {Part("lFoot"), Part("rFoot")};
    // The feet are recorded with the chains already on, so the comparison later shows the effect
    // of the hip's move alone.
    VERTEX before[2];
    for (int k = 0; k < 2; ++k)
        before[k] = world(feet[k], feet[k]->mOrigin);
    const float kneesBefore[2] = {knee("l"), knee("r")};
    EXPECT_NEAR(kneesBefore[0], 10.0f, 0.5f);

    QEParm* hipY = Part("hip")->FindParmByInternalName("ytran");
    // Only the hip's height changes, by 0.04. Any other change in the legs has to come from the
    // chains when the scene is computed.
    hipY->SetValue(hipY->GetValue() - 0.04f);
    engine->ComputeScene(false);
    EXPECT_NEAR(world(Part("hip"), Part("hip")->mOrigin).y, 0.39f - 0.04f, 1e-4f);
    for (int k = 0; k < 2; ++k) {
        // Two checks are needed: the foot could stay in place while the leg came away from it, so
        // the end of the shin is also compared with the foot's old origin, with a slightly wider
        // limit.
        EXPECT_LT(distance(world(feet[k], feet[k]->mOrigin), before[k]), 1e-3f) << "foot " << k;
        QEActor3D* shin = Part(k == 0 ? "lShin" : "rShin");
        EXPECT_LT(distance(world(shin, shin->mEndPoint), before[k]), 3.5e-3f)
            << "the shin reaches the foot " << k;
        EXPECT_GT(knee(k == 0 ? "l" : "r"), kneesBefore[k] + 20.0f) << "knee " << k << " bends";
    }
}

TEST_F(HumanoidTest, BadTakesChangeNothingAndSaySo)
{
    Open("HumanoidWalk.ws3");
    Frame(0);
    // Samples 19 parts, 3 channels and 4 frames, 228 values in all. Frame 40 lies past the last
    // frame, 32, so keys left beyond the end of the timeline can show up too.
    auto snapshot = [&] {
        std::vector<float> values;
        for (const char* part : kParts)
            for (const char* channel : {"xrot", "yrot", "zrot"})
                for (int f : {0, 7, 31, 40})
                    values.push_back(Part(part)->FindParmByInternalName(channel)->GetValueFrame(float(f)));
        return values;
    };
    const std::vector<float> saved = snapshot();
    // Neither joint name is a body part. The text ends at MOTION so that each case can add its own
    // frame count, frame time and lines.
    const std::string hierarchy =
        "HIERARCHY\nROOT Tail\n{\n\tOFFSET 0 0 0\n\tCHANNELS 6 Xposition Yposition Zposition Zrotation "
        "Xrotation Yrotation\n\tJOINT Fin\n\t{\n\t\tOFFSET 0 5 0\n\t\tCHANNELS 3 Zrotation Xrotation "
        "Yrotation\n"
        "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 5 0\n\t\t}\n\t}\n}\nMOTION\n";
    // Nine numbers, matching the 6 + 3 channels of the two joints.
    const std::string frames = "1 2 3 40 50 60 70 80 90\n";
    struct Case {
        std::string text;
        // The expected result of the import. It is true for the first case because the file itself
        // is well formed, even though none of its joints can be used.
        bool read;
        std::string warning;
    } cases[] = {
        {hierarchy + "Frames: 50\nFrame Time: 0.033333\n" + std::string() +
             [&] {
                 // Builds as many lines as the header promises. The 50 frames exceed the scene's
                 // 33, so an import that lengthened the timeline before matching joints would be
                 // caught.
                 std::string lines;
                 for (int i = 0; i < 50; ++i)
                     lines += frames;
                 return lines;
             }(),
         true, "BVH file: no joint matches a body part of the figure; nothing was keyed."},
        {hierarchy + "Frames: 1\nFrame Time: 0.033333\n1 2 3 40 50 60 70 80 90 100\n", false,
         "BVH file: a frame line has more numbers than the joints have channels; the file was not used."},
        {hierarchy + "Frames: -4\nFrame Time: 0.033333\n" + frames, false,
         "BVH file: the frame count is negative; the file was not used."},
        {hierarchy + "Frames: 1\nFrame Time: 0\n" + frames, false,
         "BVH file: the frame time is not above 0; the file was not used."},
    };
    // The scene is not reopened between cases, so each take is tried on the state the previous one
    // left, and all are compared with the same first snapshot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        const std::string path = Write("bad.bvh", c.text);
        Warnings warnings;
        EXPECT_EQ(engine->ImportBVHFile(path.c_str(), new QEBVHData, 1, 1, 1), c.read);
        // Stops here if no warning came, as back() below needs at least one text. Only the last
        // warning is compared.
        ASSERT_FALSE(warnings.texts.empty());
        EXPECT_EQ(warnings.texts.back(), c.warning);
        EXPECT_EQ(engine->mMovie->GetNumbFrames(), 33) << "the timeline keeps its length";
        // Compared exactly, with no tolerance: values that were left alone read back the same.
        EXPECT_EQ(snapshot(), saved);
    }
}

}  // namespace

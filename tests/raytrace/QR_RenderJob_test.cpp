/*
 * Checks that a scene can be saved as a render job, an XML file with a binary side file for the
 * objects, and read back into a world that renders the same picture. The tests go from the single
 * value writers and readers over options, attributes, lights, shaders, textures and object records
 * to whole frames. With a job open, QR_RiFrameEnd saves and does not render; without one it
 * renders what the world holds. Loading takes its file names from the process-wide buffers
 * sXmlFilename and sObjFilename, which QR_XmlInitTree fills, so tests often open a job only to set
 * them. The last tests render jobs with extreme values in a child process with limited memory and
 * time.
 */
#include "raytrace/QR_RenderJob.h"

#include "CXML_Tree/CXML_Tree.h"
#include "raytrace/QR_CV.h"
#include "raytrace/QR_Curves.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_PointsPolygons.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiCurves.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiPatchMesh.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiShaders.h"
#include "raytrace/QR_RiSpheres.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_SmoothPolygon.h"
#include "raytrace/QR_VideoNodeStandIn.h"
#include "raytrace/QR_World.h"
#include "tests/common/bounded_child.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/raytrace/qr_shader_files.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace qr_renderjob_test {

namespace {

// Reads in binary mode, so that sizes can be compared byte by byte. A file that can't be opened
// gives an empty string, the same as an empty file, so a test that cares about the difference asks
// Exists as well.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// A world begun by the front end, ended with the scope.
struct RiWorld {
    // Set by QR_RiBegin in the constructor. Tests pass this pointer to the C style calls and use
    // the arrow operator for the fields.
    QR_World* w = nullptr;
    explicit RiWorld(QR_HostFuncs* host = nullptr)
    {
        QR_HostFuncs none{};
        QR_RiBegin(&w, host != nullptr ? host : &none);
    }
    // Frees an open job before the world that holds it. A test may therefore leave its job open,
    // and the scopes that only open a job rely on this to leave the file names set for what
    // follows.
    ~RiWorld()
    {
        QR_XmlFreeTree(w);
        QR_RiEnd(w);
    }
    QR_World* operator->() const { return w; }
};

// The job element of an XML text, parsed into `tree` (null when the text does not parse).
IXML_TreeNode* Parse(CXML_Tree& tree, const std::string& xml)
{
    // The element at the top of the text ends up two levels below Root, which is why two steps
    // down are needed. Nodes belong to the tree, so it has to outlive the pointer returned here.
    if (!tree.ParseXML(xml.data(), static_cast<unsigned>(xml.size()), "test", 1)) {
        return nullptr;
    }
    return tree.Root()->GetFirstChildNode()->GetFirstChildNode();
}

// The text the writers make under a fresh element.
template <class Write>
std::string Written(Write write)
{
    // The element "t" gives the writers a parent. The text returned starts with the XML
    // declaration and can be handed to Parse, which then returns that same "t".
    CXML_Tree tree;
    IXML_TreeNode* top = QR_XmlAddChildNode(tree.Root(), "t", 0);
    write(top);
    std::string text;
    CXML_Tree::ToText(top, text);
    return text;
}

// A missing node and a missing attribute both give "(none)", so a failed lookup shows up as a
// readable mismatch and not as a crash.
std::string AttributeOf(IXML_TreeNode* node, const char* name)
{
    char* value = nullptr;
    return node != nullptr && node->GetAttValue(name, &value) ? value : "(none)";
}

}  // namespace

// ============================================================================================
// Names, encoding and lookups
// ============================================================================================

TEST(QR_RenderJob, JobNamesGetTheirExtensionsAndASecondOpenChangesNothing)
{
    // The endings .xml and .XML are removed before the two extensions are added, but a mixed .Xml
    // is kept as part of the name. A dot in a folder name is not taken for an extension.
    const struct {
        const char* name;
        const char* xml;
        const char* objs;
    } cases[] = {
        {"scene.xml", "scene.xml", "scene.objs"},
        {"scene.XML", "scene.xml", "scene.objs"},
        {"scene", "scene.xml", "scene.objs"},
        {"a.b/scene", "a.b/scene.xml", "a.b/scene.objs"},
        {"scene.Xml", "scene.Xml.xml", "scene.Xml.objs"},
    };
    for (const auto& c : cases) {
        RiWorld world;
        QR_XmlInitTree(world.w, c.name);
        ASSERT_NE(world->xmlJob, nullptr) << c.name;
        EXPECT_STREQ(sXmlFilename, c.xml) << c.name;
        EXPECT_STREQ(sObjFilename, c.objs) << c.name;
        // A second open while a job exists must keep both the tree and the names; replacing the
        // names alone would save the first job under the wrong file.
        CXML_Tree* first = world->xmlJob;
        QR_XmlInitTree(world.w, "other");
        EXPECT_EQ(world->xmlJob, first);
        EXPECT_STREQ(sXmlFilename, c.xml);
        // Deletes the tree directly, so that no files are involved. The pointer has to be cleared
        // as well, or the destructor of RiWorld would free the same tree again.
        delete world->xmlJob;
        world->xmlJob = nullptr;
    }
    RiWorld world;
    // Both names must keep their whole extensions.
    const std::string tooLong(2044, 'n');
    QR_XmlInitTree(world.w, tooLong.c_str());
    QR_XmlInitTree(world.w, "");
    EXPECT_EQ(world->xmlJob, nullptr);
    // The limit comes from the longer extension: 2042 characters, ".objs" and the closing zero
    // make 2048, and one character more is refused. The next call passes 2046 characters and is
    // accepted, because its own ".xml" is taken off first.
    QR_XmlInitTree(world.w, std::string(2043, 'n').c_str());
    EXPECT_EQ(world->xmlJob, nullptr);
    QR_XmlInitTree(world.w, (std::string(2042, 'n') + ".xml").c_str());
    ASSERT_NE(world->xmlJob, nullptr);
    EXPECT_EQ(std::strlen(sObjFilename), 2042u + 5);
    delete world->xmlJob;
    world->xmlJob = nullptr;
}

// Compares the exact text of each value type, since jobs are read by element and attribute names
// and any change of spelling would break files already written.
TEST(QR_RenderJob, ValuesAreWrittenAsElementsWithTheirAttributes)
{
    const struct {
        float value;
        const char* text;
    } floats[] = {{2.0f, "2"}, {0.25f, "0.25"}, {1.0f / 3, "0.33333"}, {-0.5f, "-0.5"}};
    // Floats are written with five significant digits and no trailing zeros, so 1/3 becomes
    // 0.33333 and does not read back as the same float.
    for (const auto& f : floats) {
        EXPECT_EQ(Written([&](IXML_TreeNode* t) { QR_XmlAddFloat(t, "f", f.value); }),
                  std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<t>\n\t<f val=\"") + f.text +
                      "\"/>\n</t>\n");
    }
    const std::string all = Written([](IXML_TreeNode* t) {
        QR_XmlAddData(t, "i", int32_t(-7));
        // A null string is written as an empty value, and the element is still there for the
        // reader.
        QR_XmlAddData(t, "s", static_cast<const char*>(nullptr));
        QR_XmlAddData(t, "p2", QR_point2{1, 2});
        QR_XmlAddData(t, "uv", QR_param2{3, 4});
        QR_XmlAddData(t, "st", QR_texture2{5, 6});
        QR_XmlAddData(t, "p4", QR_point4{1, 2, 3, 4});
        const uint8_t bytes[3] = {255, 0, 7};
        QR_XmlAddData(t, "c", bytes);
        QR_XmlAddData(t, "q", QR_colorQ{255, 0, 255, 0.5f});
        QR_XmlAddData(t, "r", QR_Rect{1, 2, 3, 4});
        QR_XmlAddData(t, "pl", QR_Plane{{0, 0, 1}, {0, 1, 0}});
        // A polygon corner is always written as "v", whatever name it is given. Its reference
        // point adds a "pr" element only when it differs from P, so the first corner has none and
        // the second, with z changed to 9, does.
        QR_polyCV corner{{1, 2, 3}, {}, {1, 2, 3}, {0, 0, 1}, 0.5f, 1};
        QR_XmlAddData(t, "ignored", corner);
        corner.Pref.z = 9;
        QR_XmlAddData(t, "ignored", corner);
    });
    for (const char* expected :
         {"<i val=\"-7\"/>", "<s val=\"\"/>", "<p2 x=\"1\" y=\"2\"/>", "<uv u=\"3\" v=\"4\"/>",
          "<st s=\"5\" t=\"6\"/>", "<p4 x=\"1\" y=\"2\" z=\"3\" w=\"4\"/>", "<c r=\"255\" g=\"0\" b=\"7\"/>",
          "<q one=\"255\" minimum=\"0\" maximum=\"255\" ditherAmplitude=\"0.5\"/>",
          "<r left=\"1\" right=\"3\" top=\"2\" bottom=\"4\"/>", "<pl>\n\t\t<P x=\"0\" y=\"0\" z=\"1\"/>",
          "<v>\n\t\t<p x=\"1\" y=\"2\" z=\"3\"/>\n\t\t<n x=\"0\" y=\"0\" z=\"1\"/>\n\t\t<st s=\"0.5\" "
          "t=\"1\"/>\n\t</v>",
          "<pr x=\"1\" y=\"2\" z=\"9\"/>"}) {
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    }
    // All matrices go into one element as attributes named by sample and index. Entry 5 of the
    // first matrix becomes mat0_05 and entry 15 of the second mat1_15.
    QR_Transform m{2, {}};
    m.matrices[0][5] = 1.5f;
    m.matrices[1][15] = -1;
    const std::string transform = Written([&](IXML_TreeNode* t) { QR_XmlAddTransform(t, "m", m); });
    EXPECT_NE(transform.find("<m samples=\"2\" mat0_00=\"0\""), std::string::npos);
    EXPECT_NE(transform.find("mat0_05=\"1.5\""), std::string::npos);
    EXPECT_NE(transform.find("mat1_15=\"-1\"/>"), std::string::npos);
}

// The reader looks for an attribute of the given name first and for a child element second. It
// returns whether it found either, and a value that was not found stays as the caller set it.
TEST(QR_RenderJob, ReadersTakeAttributesBeforeChildrenAndLeaveMissingValuesAlone)
{
    CXML_Tree tree;
    IXML_TreeNode* t = Parse(tree, R"(<t a="1" both="5">
        <flag val="7"/><b val="2"/><both val="6"/><text val=""/><long val="abcdef"/>
        <pt/><col/><cb/><st/><uv/><q/><rect/><plane/><m/>
        <bytes g="9"/><part x="4"/><tr samples="1" mat0_03="2.5"/></t>)");
    ASSERT_NE(t, nullptr);
    // Start values that differ from the file's: 42 has to survive the failed read, and "both" has
    // to come out as the attribute's 5 and not as the child's 6.
    int32_t a = 0, b = 0, both = 0, none = 42;
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "a", a));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "b", b));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "both", both));
    EXPECT_FALSE(QR_XmlGetAttValue(nullptr, t, "none", none));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(both, 5);
    EXPECT_EQ(none, 42);
    // A flag is reduced to 0 or 1, so the 7 in the file reads as 1.
    unsigned char flag = 0;
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "flag", flag));
    EXPECT_EQ(flag, 1);
    char text[8] = "keep";
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "text", text));
    EXPECT_STREQ(text, "");
    // The reader knows the size of the array it fills. Six letters are cut to three here, leaving
    // room for the closing zero.
    char shortText[4] = {};
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "long", shortText));
    EXPECT_STREQ(shortText, "abc");
    std::strcpy(text, "keep");
    EXPECT_FALSE(QR_XmlGetAttValue(nullptr, t, "missing", text));
    EXPECT_STREQ(text, "keep");

    // Without attributes: four types are zeroed, the rest kept.
    QR_point2 pt{1, 2};
    QR_rgbColor col{1, 2, 3};
    uint8_t cb[3] = {1, 2, 3};
    QR_texture2 st{1, 2};
    QR_param2 uv{1, 2};
    QR_colorQ q{1, 2, 3, 4};
    QR_Rect rect{1, 2, 3, 4};
    QR_Plane plane{{1, 2, 3}, {4, 5, 6}};
    // Two samples whose matrices start with 7 and 8. The empty element must change neither, and
    // the 7 is used again below to show that an entry absent from the file keeps its old value.
    QR_Transform m{2, {{7}, {8}}};
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "pt", pt));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "col", col));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "cb", cb));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "st", st));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "uv", uv));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "q", q));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "rect", rect));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "plane", plane));
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "m", m));
    EXPECT_EQ(pt.y, 2);
    EXPECT_EQ(col.r + col.g + col.b, 0);
    EXPECT_EQ(cb[0] + cb[1] + cb[2], 0);
    EXPECT_EQ(st.s + st.t, 0);
    EXPECT_EQ(uv.u + uv.v, 0);
    EXPECT_EQ(q.maximum, 3);
    EXPECT_EQ(rect.ymax, 4);
    EXPECT_EQ(plane.N.z, 6);
    EXPECT_EQ(m.samples, 2);
    EXPECT_EQ(m.matrices[1][0], 8);
    uint8_t bytes[3] = {1, 1, 1};
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "bytes", bytes));
    EXPECT_EQ(bytes[1], 9);
    // Only x is present in the file, so y and z keep what they held. A caller that wants zero for
    // missing parts has to set it beforehand.
    QR_point3 part{1, 2, 3};
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "part", part));
    EXPECT_EQ(part.x, 4);
    EXPECT_EQ(part.z, 3);
    EXPECT_TRUE(QR_XmlGetAttValue(nullptr, t, "tr", m));
    // The sample count falls to 1 and entry 3 is replaced, while entry 0 still holds the 7 from
    // the start.
    EXPECT_EQ(m.samples, 1);
    EXPECT_EQ(m.matrices[0][3], 2.5f);
    EXPECT_EQ(m.matrices[0][0], 7);
}

// Tests the two ways to find a node. QR_XmlFindChildNode looks only at direct children and
// respects case; QR_XmlFindNamedNode searches the whole subtree but goes along the siblings first.
TEST(QR_RenderJob, LookupsFindDirectChildrenAndSearchDepthFirst)
{
    CXML_Tree tree;
    IXML_TreeNode* t = Parse(tree, "<t><a><x id=\"1\"/></a><b><x id=\"2\"/></b><x id=\"3\"/></t>");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(AttributeOf(QR_XmlFindChildNode(t, "x"), "id"), "3");
    EXPECT_EQ(QR_XmlFindChildNode(t, "X"), nullptr);
    // Siblings' chains come before children.
    EXPECT_EQ(AttributeOf(QR_XmlFindNamedNode(t->GetFirstChildNode(), "x"), "id"), "3");
    EXPECT_EQ(AttributeOf(QR_XmlFindNamedNode(t, "x"), "id"), "3");
    // Started at the first x itself, the search returns its own starting node, which is why the id
    // is 1 here and 3 in the two calls before.
    EXPECT_EQ(AttributeOf(QR_XmlFindNamedNode(t->GetFirstChildNode()->GetFirstChildNode(), "x"), "id"), "1");
    EXPECT_EQ(QR_XmlFindNamedNode(t, "y"), nullptr);
    // An empty name or a missing parent adds nothing and returns null.
    EXPECT_EQ(QR_XmlAddChildNode(t, "", 0), nullptr);
    EXPECT_EQ(QR_XmlAddChildNode(nullptr, "a", 0), nullptr);
    IXML_TreeNode* last = QR_XmlAddChildNode(t, "z", 0);
    ASSERT_NE(last, nullptr);
    // New nodes go to the end of the sibling chain, so elements appear in the file in the order in
    // which they were added.
    EXPECT_EQ(t->GetFirstChildNode()->GetLastSiblingNode(), last);
}

// ============================================================================================
// Lifecycle
// ============================================================================================

namespace {

// Counts calls of the host's bucket callback. It is global because the callback ignores its
// argument, and a test has to zero it before the frame it watches.
int gBucketsDrawn = 0;
int CountBucket(void*)
{
    ++gBucketsDrawn;
    return 0;
}

// The request interface takes its tokens as writable char pointers, which string literals can't
// provide, so the names are kept in arrays.
char kBicubic[] = "bicubic";
char kNonPeriodic[] = "nonperiodic";
char kP[] = "P", kN[] = "N";

// A small perspective frame with one bicubic patch mesh of 4 x 4 points.
void BeginFrame(QR_World* w)
{
    // The order matters to the interface: format and projection belong to the frame's options and
    // are set before the world block opens. The block is left open, so tests can go on adding
    // objects.
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 32, 24, 1);
    QR_RiProjection(w, "perspective", static_cast<char*>(nullptr));
    QR_RiWorldBegin(w);
}

void AddPatch(QR_World* w, float z)
{
    std::vector<float> p;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            // Points at -1.5, -0.5, 0.5 and 1.5 along x and y, all at the given depth: 16 points
            // or 48 floats, in front of the eye for a positive z.
            p.insert(p.end(), {i - 1.5f, j - 1.5f, z});
        }
    }
    char* tokens[] = {kP};
    void* values[] = {p.data()};
    QR_RiPatchMeshV(w, kBicubic, 4, kNonPeriodic, 4, kNonPeriodic, 1, tokens, values);
}

}  // namespace

// A job opened at any time before the frame's end redirects that end from rendering to saving, so
// here it is opened only after the patch was added.
TEST(QR_RenderJob, AFrameEndWithAJobSavesInsteadOfRenderingAndFreeLeavesBothFiles)
{
    TempFolder dir("qr-job");
    QR_HostFuncs host{};
    host.bucketDraw = CountBucket;
    RiWorld world(&host);
    gBucketsDrawn = 0;
    BeginFrame(world.w);
    AddPatch(world.w, 5);
    QR_XmlInitTree(world.w, (dir.Path() + "/scene.xml").c_str());
    EXPECT_EQ(QR_RiFrameEnd(world.w), 0);
    EXPECT_EQ(gBucketsDrawn, 0);
    const std::string xml = Slurp(dir.Path() + "/scene.xml");
    EXPECT_NE(xml.find("<FlarionRender>"), std::string::npos);
    // The mesh request keeps its retired source and Bezier records beside the mesh it made: culled,
    // they write their fixed part and their sample count (0) alone.
    EXPECT_NE(xml.find("<numObjects val=\"3\"/>"), std::string::npos);
    // In bytes: 8 for the file's head, 16 for each of the two culled records, then 12 of fixed
    // part, 8 of grid size and 16 vertices of 108 bytes for the mesh, 1788 together.
    EXPECT_EQ(Slurp(dir.Path() + "/scene.objs").size(), 8u + 2 * 16 + 12 + 8 + 16 * 108);
    // A second fill adds a second job element.
    QR_XmlFillTree(world.w);
    const std::string twice = Slurp(dir.Path() + "/scene.xml");
    EXPECT_NE(twice.find("<FlarionRender>", twice.find("<FlarionRender>") + 1), std::string::npos);
    QR_XmlFreeTree(world.w);
    // Freeing clears the pointer, and that lets the same world open another job below.
    EXPECT_EQ(world->xmlJob, nullptr);

    // A job opened and freed without a frame between leaves both files behind, the XML one empty.
    QR_XmlInitTree(world.w, (dir.Path() + "/empty").c_str());
    QR_XmlFreeTree(world.w);
    EXPECT_TRUE(Exists(dir.Path() + "/empty.xml"));
    EXPECT_TRUE(Exists(dir.Path() + "/empty.objs"));
    EXPECT_EQ(Slurp(dir.Path() + "/empty.xml"), "");
}

// Makes the writes to the side file fail and checks that the failure ends the frame with 1,
// produces no XML and still cleans up.
TEST(QR_RenderJob, AFailedSideFileWriteEndsTheFrameWithOneAndSavesNoXml)
{
    // The count is one above the buffer size, so the call has to throw. The source holds only two
    // bytes, which means the throw must come before anything is copied from it.
    EXPECT_THROW(sThrowFWrite("x", 1, QR_XML_OBJS_BUFFER_SIZE + 1ul, stdout), QR_XmlWriteError);
    // Every write to this Linux device fails as if the disk were full, which gives a real error
    // without filling a disk.
    if (!Exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full to fail the side file's writes";
    }
    TempFolder dir("qr-job");
    RiWorld world;
    BeginFrame(world.w);
    AddPatch(world.w, 5);
    QR_XmlInitTree(world.w, (dir.Path() + "/scene").c_str());
    // Only the side file's name is replaced, after the job set both. The XML could still be
    // written, so its absence shows that the error stopped the save.
    std::snprintf(sObjFilename, sizeof sObjFilename, "/dev/full");
    EXPECT_EQ(QR_RiFrameEnd(world.w), 1);
    EXPECT_FALSE(Exists(dir.Path() + "/scene.xml"));
    // The side file is closed: nothing is left to write to.
    QR_CV cv{};
    QR_XmlWriteBinaryCV(cv);
    // The objects are released although saving failed, just as at the end of a good frame.
    EXPECT_EQ(world->objects->count, 0);
}

// A well-formed file of another kind still sets up a frame, while a file that can't be parsed
// changes nothing at all.
TEST(QR_RenderJob, AFileWithoutAJobElementRunsTheBeginRequestsAndReadsNothing)
{
    TempFolder dir("qr-job");
    const std::string name = dir.Path() + "/other";
    {
        // Opens a job only to set the process-wide file names. The block ends first and the XML is
        // written afterwards, because freeing the job leaves files of its own under these names.
        RiWorld writer;
        QR_XmlInitTree(writer.w, name.c_str());
    }
    std::ofstream(name + ".xml") << "<Other><Options><hider val=\"9\"/></Options></Other>\n";
    RiWorld world;
    // The begin requests reset the frame number to 1, so 77 shows whether they ran. The hider must
    // keep 3, since the 9 in the file stands under an element that is no job.
    world->frameNumber = 77;
    world->hider = 3;
    CXML_Tree tree;
    QR_XmlLoadFromFile(world.w, &tree);
    EXPECT_EQ(world->frameNumber, 1);
    EXPECT_EQ(world->hider, 3);
    EXPECT_EQ(world->bucketsTotal, world->bucketsAcross * world->bucketsDown);
    // A missing or broken file leaves the world alone.
    std::ofstream(name + ".xml") << "<FlarionRender><Options>";
    world->frameNumber = 77;
    // Each load gets a tree of its own, so that nodes of the file before can't be found by the
    // second load.
    CXML_Tree broken;
    QR_XmlLoadFromFile(world.w, &broken);
    EXPECT_EQ(world->frameNumber, 77);
}

// A job's stored bounds, bucket counts and crop once sized the frame buffer while the resolution
// sized the pixel walk: the release build freed an invalid pointer. They now follow the resolution.
TEST(QR_RenderJob, StoredBoundsBucketsAndCropFollowTheResolution)
{
    TempFolder dir("qr-job");
    const std::string name = dir.Path() + "/hostile";
    {
        RiWorld writer;
        QR_XmlInitTree(writer.w, name.c_str());
    }
    std::ofstream(name + ".xml")
        << "<FlarionRender><Options>"
           "<Display bucketsAcross=\"1\" bucketsDown=\"1\" bucketsTotal=\"1\">"
           "<displayMode val=\"1\"/><bucketSize x=\"16\" y=\"16\"/></Display>"
           "<Camera><rasterResolution x=\"40\" y=\"20\"/>"
           "<rasterBounds left=\"0\" right=\"4\" top=\"0\" bottom=\"3\"/>"
           "<cropWindow left=\"-5\" right=\"9\" top=\"nan\" bottom=\"0.5\"/></Camera>"
           "</Options></FlarionRender>\n";
    // Loading keeps the resolution and the bucket size and derives the rest from them, so the
    // counts and bounds written in the file have no effect.
    RiWorld world;
    CXML_Tree tree;
    QR_XmlLoadFromFile(world.w, &tree);
    EXPECT_EQ(world->rasterResolution.x, 40);
    EXPECT_EQ(world->rasterBounds.xmax, 40);
    EXPECT_EQ(world->rasterBounds.ymax, 20);
    // 40 pixels in buckets of 16 need three across, 20 need two down, six in all. The file's
    // counts of 1 are replaced.
    EXPECT_EQ(world->bucketsAcross, 3);
    EXPECT_EQ(world->bucketsDown, 2);
    EXPECT_EQ(world->bucketCount, 6);
    // Crop edges are brought into 0 to 1: -5 becomes 0, 9 becomes 1 and the value that is no
    // number becomes 0. The 0.5 is valid and stays.
    EXPECT_EQ(world->cropWindow.xmin, 0);
    EXPECT_EQ(world->cropWindow.xmax, 1);
    EXPECT_EQ(world->cropWindow.ymin, 0);
    EXPECT_EQ(world->cropWindow.ymax, 0.5f);
    EXPECT_EQ(QR_RiFrameEnd(world.w), 0);

    // A resolution no image has is refused with a message; the frame ends unrendered and fails.
    std::ofstream(name + ".xml") << "<FlarionRender><Options><Camera><rasterResolution x=\"1e30\" y=\"inf\"/>"
                                    "</Camera></Options></FlarionRender>\n";
    // Has to exist before the load, because the refusal is printed while the file is being read.
    qrtest::PrintCapture print;
    RiWorld huge;
    CXML_Tree hugeTree;
    QR_XmlLoadFromFile(huge.w, &hugeTree);
    EXPECT_TRUE(huge->fatalError);
    EXPECT_NE(print.text().find("outside 0 to 32768"), std::string::npos) << print.text();
    // Nothing is left to render, yet the frame can still be ended; its result of 1 tells the
    // caller that it failed.
    EXPECT_EQ(huge->bucketCount, 0);
    EXPECT_EQ(QR_RiFrameEnd(huge.w), 1);
}

// ============================================================================================
// Options and attribute stack
// ============================================================================================

namespace {

// Two worlds with equal options give equal text, so comparing two such strings covers every option
// that is written without naming each one.
std::string OptionsText(QR_World* w)
{
    return Written([&](IXML_TreeNode* t) { QR_XmlFillOptions(w, t); });
}

}  // namespace

// A bucket size below one pixel once reached the frame end, whose per-bucket buffers took the
// product of a negative size as an unsigned count (undefined behaviour, UBSan); one of 40,000 rows
// rendered nothing, infinity gave no bucket row, and each ended the frame with 0 and no word. A
// size below one pixel or past the integer range is now refused, told once, and fails the frame
// with nothing rendered; one larger than the image is clamped to it and the frame renders, its
// file display with every tile although no host takes the buckets.
TEST(QR_RenderJob, ABucketSizeIsRefusedOrClampedToTheImage)
{
    TempFolder dir("qr-job");
    const std::string name = dir.Path() + "/buckets";
    const std::string image = dir.Path() + "/o.exr";
    {
        // Sets the file names for the loop; the XML is then written anew for each case.
        RiWorld writer;
        QR_XmlInitTree(writer.w, name.c_str());
    }
    const struct {
        const char* x;
        const char* y;
        const char* refusal;  // null: renders
    } cases[] = {
        {"32", "-2", "below one pixel"},    {"0", "16", "below one pixel"},
        {"0.5", "0.5", "below one pixel"},  {"nan", "16", "below one pixel"},
        {"16", "-inf", "below one pixel"},  {"32", "inf", "beyond any image"},
        {"1e30", "16", "beyond any image"}, {"1", "1", nullptr},
        {"32", "40000", nullptr},           {"40000", "40000", nullptr},
        {"2147483647", "24", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " x " + c.y);
        // An image left by the case before would make a refused case look rendered, so it is
        // removed first.
        std::remove(image.c_str());
        std::ofstream(name + ".xml")
            << "<FlarionRender><Options><Camera><rasterResolution x=\"32\" y=\"24\"/>"
               "</Camera><Display><bucketSize x=\""
            << c.x << "\" y=\"" << c.y
            << "\"/><displayType val=\"2\"/><displayFormat val=\"1\"/><displayName val=\"" << image
            << "\"/></Display></Options></FlarionRender>";
        qrtest::PrintCapture print;
        RiWorld world;
        CXML_Tree tree;
        QR_XmlLoadFromFile(world.w, &tree);
        // A refused size still leaves usable values behind: the size stays between one pixel and
        // the image, and there is at least one bucket. The size 32 x 40000 is no error and is cut
        // to 32 x 24.
        EXPECT_EQ(world->fatalError, c.refusal != nullptr);
        EXPECT_GE(world->bucketSize.x, 1);
        EXPECT_GE(world->bucketSize.y, 1);
        EXPECT_LE(world->bucketSize.x, 32);
        EXPECT_LE(world->bucketSize.y, 24);
        EXPECT_GT(world->bucketCount, 0);
        EXPECT_EQ(QR_RiFrameEnd(world.w), c.refusal != nullptr ? 1 : 0);
        const std::string told = print.text();
        size_t tellings = 0;
        // Counts how often the message appears, since a refusal should be reported once and not
        // again at the frame's end.
        for (size_t at = told.find("bucket size"); at != std::string::npos;
             at = told.find("bucket size", at + 1))
            ++tellings;
        EXPECT_EQ(tellings, c.refusal != nullptr ? 1u : 0u) << told;
        if (c.refusal != nullptr) {
            EXPECT_NE(told.find(c.refusal), std::string::npos) << told;
            EXPECT_FALSE(std::filesystem::exists(image));
            continue;
        }
        // Every tile is in the file: an independent reader decodes it whole.
        ASSERT_TRUE(std::filesystem::exists(image)) << told;
        // Without ImageMagick the case ends with the check that the file exists.
        if (!testtools::HaveTool("convert"))
            continue;
        const testtools::ToolResult decoded =
            testtools::RunTool({"convert", image, "-format", "%w %h", "info:"});
        EXPECT_EQ(decoded.status, 0) << decoded.out;
        EXPECT_EQ(decoded.out, "32 24") << decoded.out;
    }
}

// Writes the options of one world, reads them into another and compares the text of both. The
// automatic bucket size is the one setting that is not carried over.
TEST(QR_RenderJob, OptionsReadBackEqualWithAutoSizedBucketsSwitchedOff)
{
    RiWorld a;
    BeginFrame(a.w);
    // Switched on here to show that reading a job always switches it off. It is then switched off
    // in the source too, or the two texts would differ in this one value.
    a->allowAutoSizeBucket = true;
    a->brushColor[1] = 200;
    a->memAvailMinimum = 12345;
    a->exposure = {1.5f, 2.2f};
    std::snprintf(a->displayName, sizeof a->displayName, "out.tif");
    std::snprintf(a->irradianceCacheFile, sizeof a->irradianceCacheFile, "cache.irr");
    const std::string text = OptionsText(a.w);
    RiWorld b;
    CXML_Tree tree;
    IXML_TreeNode* t = Parse(tree, text);
    ASSERT_NE(t, nullptr);
    QR_XmlParseOptions(b.w, t);
    EXPECT_FALSE(b->allowAutoSizeBucket);
    a->allowAutoSizeBucket = false;
    EXPECT_EQ(OptionsText(b.w), OptionsText(a.w));

    CXML_Tree other;
    IXML_TreeNode* o = Parse(other, R"(<t><Options><brushColor g="17"/><Display><exposure gain="3" gamma="0"/>
        </Display></Options></t>)");
    QR_XmlParseOptions(b.w, o);
    // A colour given in part has its missing channels set to zero, so 200 and its neighbours don't
    // survive beside the new 17.
    EXPECT_EQ(b->brushColor[0], 0);
    EXPECT_EQ(b->brushColor[1], 17);
    EXPECT_EQ(b->brushColor[2], 0);
    EXPECT_EQ(b->exposure.gain, 3);
    // A gamma of 0 would be unusable as a divisor or exponent and is read as 1, while the gain is
    // taken as written.
    EXPECT_EQ(b->exposure.gamma, 1);
    CXML_Tree without;
    QR_XmlParseOptions(b.w, Parse(without, "<t><Options><Display/></Options></t>"));
    // Without an exposure element the earlier gain of 3 stays, so options that a file leaves out
    // keep the world's values.
    EXPECT_EQ(b->exposure.gain, 3);
}

// The stored stack size decides how many records exist, whatever the number of attribute elements.
// Surplus elements are ignored, and records without an element are filled with zeros.
TEST(QR_RenderJob, TheAttributeStackIsRebuiltAsAChainOfItsStackSize)
{
    // Record i gets the shading rate i + 2, so each one can be recognised and none equals the 0 of
    // a record without an element.
    const auto records = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += "<attribute><shading><shadingRate val=\"" + std::to_string(i + 2) +
                 "\"/></shading></attribute>";
        }
        return s;
    };
    // The size may be a child element or an attribute of the stack; the last case uses the
    // attribute.
    const struct {
        int stackSize;
        int children;
        bool asAttribute;
    } cases[] = {{3, 5, false}, {5, 2, false}, {4, 4, true}};
    for (const auto& c : cases) {
        RiWorld world;
        BeginFrame(world.w);
        const std::string size = std::to_string(c.stackSize);
        const std::string xml = c.asAttribute ? "<t><AttributeStack stackSize=\"" + size + "\">" +
                                                    records(c.children) + "</AttributeStack></t>"
                                              : "<t><AttributeStack><stackSize val=\"" + size + "\"/>" +
                                                    records(c.children) + "</AttributeStack></t>";
        CXML_Tree tree;
        QR_XmlParseAttributes(world.w, Parse(tree, xml));
        ASSERT_EQ(world->attributes->count, static_cast<uint32_t>(c.stackSize));
        for (int i = 0; i < c.stackSize; ++i) {
            const QR_Attribute& r = *world->attributes->array.At(i);
            // The parents form a chain in which each record points to the one before it. The first
            // points to itself, so a walk upwards has to stop at index 0.
            EXPECT_EQ(r.parent, i == 0 ? 0 : i - 1);
            if (i < c.children) {
                EXPECT_EQ(r.shadingRate, i + 2) << i;
            } else if (i > 0) {
                EXPECT_EQ(r.shadingRate, 0) << i;
            }
        }
    }
    RiWorld world;
    BeginFrame(world.w);
    CXML_Tree tree;
    QR_XmlParseAttributes(world.w, Parse(tree, R"(<t><AttributeStack><stackSize val="1"/><attribute><shading>
        <shadingRate val="3"/><shadingRate val="4"/><textureCoordinates2 s="0.5"/></shading>
        <geometry><detailRange1 x="7" y="8"/><orientation val="1"/></geometry></attribute></AttributeStack></t>)"));
    const QR_Attribute& r = *world->attributes->array.At(0);
    // When an element appears twice the first one counts, so the rate is 3 and not 4.
    EXPECT_EQ(r.shadingRate, 3);
    // The number in an element's name selects a pair in the flat array: textureCoordinates2 starts
    // at entry 4 and detailRange1 at entry 2. The missing t becomes 0.
    EXPECT_EQ(r.textureCoordinates[4], 0.5f);
    EXPECT_EQ(r.textureCoordinates[5], 0);
    EXPECT_EQ(r.detailRange[2], 7);
    EXPECT_EQ(r.detailRange[3], 8);
    EXPECT_EQ(r.orientation, 1);
}

// ============================================================================================
// Lights, shader trees, textures, extra outputs
// ============================================================================================

TEST(QR_RenderJob, LightsOffWriteEmptyAndEveryLightReadsBackOn)
{
    // One lit and one unlit light. The unlit one has an intensity of 9 to show that nothing but an
    // empty element is written for it.
    QR_Light lights[2] = {};
    lights[0].isOn = 1;
    lights[0].type = 3;
    lights[0].intensity = 2;
    lights[0].params_i[31] = 5;
    lights[0].params_c[2] = {0, 1, 0};
    lights[1].isOn = 0;
    lights[1].intensity = 9;
    QR_Lights list{2, lights};
    const std::string text = Written([&](IXML_TreeNode* t) { QR_XmlAddLights(t, "Lights", list); });
    EXPECT_NE(text.find("<numLights val=\"2\"/>"), std::string::npos);
    EXPECT_NE(text.find("<Light/>"), std::string::npos);
    // The bias is 0 for both lights and is left out of the text; reading gives 0 again.
    EXPECT_EQ(text.find("ao_bias"), std::string::npos);
    RiWorld world;
    CXML_Tree tree;
    QR_Lights read{};
    IXML_TreeNode* t = Parse(tree, text);
    // The node one level too high has no light list of its own, so nothing is read and the count
    // is 0. The search therefore does not go deeper than the direct children.
    ASSERT_EQ(QR_XmlParseLights(read, world.w, tree.Root()->GetFirstChildNode()), 0);
    ASSERT_EQ(QR_XmlParseLights(read, world.w, t), 2);
    EXPECT_EQ(read.lights[0].isOn, 1);
    EXPECT_EQ(read.lights[0].type, 3);
    EXPECT_EQ(read.lights[0].intensity, 2);
    EXPECT_EQ(read.lights[0].params_i[31], 5);
    EXPECT_EQ(read.lights[0].params_c[2].g, 1);
    EXPECT_EQ(read.lights[0].ao_bias, 0);
    // A light that was off comes back switched on but with zero intensity and type 0, so being off
    // is not preserved as such.
    EXPECT_EQ(read.lights[1].isOn, 1);
    EXPECT_EQ(read.lights[1].type, 0);
    EXPECT_EQ(read.lights[1].intensity, 0);
    CXML_Tree more;
    QR_XmlParseLights(read, world.w,
                      Parse(more, "<t><Lights><numLights val=\"1\"/><Light/><Light/><Light/></Lights></t>"));
    // The stored count limits what is read: three light elements follow, but only one is taken.
    EXPECT_EQ(read.lightCount, 1);
    QR_platform_free(world.w, read.lights);
}

namespace {

// An evaluator with a fixed result. The tests only compare its address, to see that a node was
// bound to the right function.
QR_rgbColor Red(QR_World*, SMP_node*, int32_t)
{
    return {1, 0, 0};
}

// A tree of two nodes: "Mix" with a colour input linked to channel 2 of node 1 and a string
// input of type 3 and of type 0, and `second`.
QR_shaderTree MakeTree(QR_World* w, const char* second)
{
    // Everything comes from the platform allocator, because SMP_disposeShader2 releases the nodes,
    // inputs and strings later.
    auto* nodes = static_cast<SMP_node*>(QR_platform_calloc(w, 2, sizeof(SMP_node)));
    std::snprintf(nodes[0].componentName, SMP_NAME_SIZE, "Mix");
    std::snprintf(nodes[1].componentName, SMP_NAME_SIZE, "%s", second);
    auto* in = static_cast<SMP_input*>(QR_platform_calloc(w, 3, sizeof(SMP_input)));
    const auto text = [w](const char* s) {
        char* copy = static_cast<char*>(QR_platform_malloc(w, std::strlen(s) + 1));
        std::strcpy(copy, s);
        return copy;
    };
    // Linked to component 2 of node 1. The other two inputs have -1 for their links, which means
    // that they are not connected.
    in[0] = {text("Color"), SMP_INPUT_COLOR, 1, 0, 2, {0.5f, 0, 0}, nullptr};
    in[1] = {text("File"), SMP_INPUT_STRING, -1, -1, -1, {}, text("image.png")};
    // Carries a string although its type is a number. The type decides what is written, so this
    // text must not appear in a job.
    in[2] = {text("Label"), SMP_INPUT_FLOAT, -1, -1, -1, {}, text("hidden")};
    nodes[0].inputs = in;
    nodes[0].inputSize = 3;
    // Each node holds the whole array and its size, since an evaluator gets only its own node and
    // has to follow links from there.
    for (int k = 0; k < 2; ++k) {
        nodes[k].numNodes = 2;
        nodes[k].nodes = nodes;
    }
    return {2, 1, nodes};
}

}  // namespace

// Writes a tree, reads it over an existing one and checks that links, values and evaluators are
// restored. Evaluators are functions and can't be stored, so they are looked up by component name
// in the reading world.
TEST(QR_RenderJob, ShaderTreesKeepTheirLinksAndBindEvaluatorsByName)
{
    RiWorld world;
    // Registered first, so that "Mix" is not the first component and a lookup by position would
    // bind the wrong one.
    qrtest::RegisterComponent(world.w, "Other", nullptr, {});
    qrtest::RegisterComponent(world.w, "Mix", Red, {});
    QR_shaderTree tree = MakeTree(world.w, "movie");
    const std::string text = Written([&](IXML_TreeNode* t) { QR_XmlAddShaderTree(t, "surface", tree); });
    EXPECT_NE(text.find("<theString val=\"image.png\"/>"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    // Missing links are left out of the file and read back as -1.
    EXPECT_EQ(text.find("<nodeIndex val=\"-1\""), std::string::npos);
    EXPECT_EQ(Written([](IXML_TreeNode* t) {
                  QR_XmlAddShaderTree(t, "surface", QR_shaderTree{0, 1, nullptr});
              }).find("surface"),
              std::string::npos);
    CXML_Tree parsed;
    IXML_TreeNode* t = Parse(parsed, text);
    QR_shaderTree read = MakeTree(world.w, "Other");  // replaced
    // The list of video nodes is shared by the whole process, so the test looks at its growth and
    // not at its absolute size.
    const size_t before = QR_registeredVideoNodes().size();
    {
        // A kind the reading world lacks is said, once for its tree: the node shades nothing.
        qrtest::PrintCapture print;
        ASSERT_TRUE(QR_XmlGetAttValue(world.w, t, "surface", read));
        EXPECT_EQ(print.text(),
                  "Warning: The render job's shader \"surface\" names 1 node kind this renderer "
                  "does not have (the first \"movie\"): they give nothing.\n");
    }
    // The file has no such tree; the read reports that and leaves the tree from the call before in
    // place for the checks.
    EXPECT_FALSE(QR_XmlGetAttValue(world.w, t, "displacement", read));
    ASSERT_EQ(read.numNodes, 2);
    const SMP_node& mix = read.nodes[0];
    EXPECT_EQ(mix.evaluator, &Red);
    EXPECT_EQ(read.nodes[1].evaluator, nullptr);
    // The pointers between nodes have to refer to the new array. Those of the tree that was
    // written would be worthless in another process.
    EXPECT_EQ(mix.nodes, read.nodes);
    EXPECT_EQ(mix.numNodes, 2);
    ASSERT_EQ(mix.inputSize, 3);
    EXPECT_STREQ(mix.inputs[0].inputName, "Color");
    EXPECT_EQ(mix.inputs[0].nodeIndex, 1);
    EXPECT_EQ(mix.inputs[0].nodeOutputComponentIndex, 2);
    EXPECT_EQ(mix.inputs[0].theColor.r, 0.5f);
    EXPECT_EQ(mix.inputs[1].nodeOutputComponentIndex, -1);
    EXPECT_STREQ(mix.inputs[1].theString, "image.png");
    EXPECT_EQ(mix.inputs[2].theString, nullptr);
    const std::vector<const SMP_node*> movies = QR_registeredVideoNodes();
    // The node called "movie" was put on the list of video nodes on reading, even though no
    // component of that name is registered here.
    ASSERT_EQ(movies.size(), before + 1);
    EXPECT_EQ(movies.back(), &read.nodes[1]);
    SMP_disposeShader2(world.w, &read);
    SMP_disposeShader2(world.w, &tree);
}

// Covers two lists with gaps: textures, where empty slots are skipped, and extra outputs, which
// are stored under the number of their slot.
TEST(QR_RenderJob, TexturesSkipEmptySlotsAndExtraOutputsTakeOnlyValidSlots)
{
    TempFolder dir("qr-job");
    RiWorld world;
    BeginFrame(world.w);
    const std::string ppm = dir.Path() + "/tex.ppm";
    {
        // A binary PPM of 3 x 2 pixels, three bytes each, with red rising and blue falling by 40
        // per pixel so that no two pixels are equal.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6 3 2 255\n";
        for (int i = 0; i < 6; ++i) {
            out.put(static_cast<char>(40 * i)).put(0).put(static_cast<char>(255 - 40 * i));
        }
    }
    QR_pixMap maps[2] = {};
    maps[0].bounds = {0, 0, 3, 2};
    maps[0].flags = QR_PIXMAP_COLOR;
    maps[0].worldToLocal[3] = 4;
    maps[1] = maps[0];
    // Of the three slots the middle one is empty and the last has a map without a name. Two
    // textures are therefore counted, but only one path is written.
    world->textureCount = 3;
    world->texturePixMaps[0] = &maps[0];
    world->texturePixMaps[2] = &maps[1];
    char name[256];
    std::snprintf(name, sizeof name, "%s", ppm.c_str());
    world->textureNames[0] = name;
    const std::string text = Written([&](IXML_TreeNode* t) { QR_XmlFillTextures(world.w, t); });
    // The maps and the name are local variables, so they are unhooked before the world could
    // overwrite or release them as its own.
    for (int i = 0; i < 3; ++i) {
        world->texturePixMaps[i] = nullptr;
        world->textureNames[i] = nullptr;
    }
    world->textureCount = 0;
    EXPECT_NE(text.find("<numTextures val=\"2\"/>"), std::string::npos);
    EXPECT_EQ(text.find("<path"), text.rfind("<path"));
    CXML_Tree tree;
    QR_XmlParseTextures(world.w, Parse(tree, text));
    ASSERT_NE(world->texturePixMaps[0], nullptr);
    const QR_pixMap& loaded = *world->texturePixMaps[0];
    EXPECT_EQ(loaded.flags, QR_PIXMAP_COLOR);
    EXPECT_EQ(loaded.bounds.xmax, 3);
    EXPECT_EQ(loaded.bounds.ymax, 2);
    EXPECT_EQ(loaded.worldToLocal[3], 4);
    EXPECT_EQ(world->texturePixMaps[1], nullptr);
    // The entry without a path can't be loaded and takes no slot, so only one texture remains.
    EXPECT_EQ(world->textureCount, 1);
    EXPECT_STREQ(world->textureNames[0], ppm.c_str());

    CXML_Tree outputs;
    QR_XmlParseExtraOutputs(world.w,
                            Parse(outputs, R"(<t><ExtraOutputs><Output><ID val="8"/><name val="x"/></Output>
        <Output><ID val="-1"/><name val="y"/></Output><Output><name val="z"/></Output>
        <Output><ID val="3"/><name val="+N"/></Output></ExtraOutputs></t>)"));
    for (int slot = 0; slot < QR_EXTRA_OUTPUTS; ++slot) {
        // The IDs 8 and -1 lie outside the slots and the third output has no ID, so all three are
        // dropped. Only the output with ID 3 gets a name.
        EXPECT_STREQ(world->extraOutputs[slot].name, slot == 3 ? "+N" : "") << slot;
    }
    EXPECT_NE(Written([&](IXML_TreeNode* t) {
                  QR_XmlFillExtraOutputs(world.w, t);
              }).find("<Output>\n\t\t\t<ID val=\"3\"/>\n\t\t\t<name val=\"+N\"/>"),
              std::string::npos);
    world->extraOutputs[3].name[0] = '\0';
    QR_pixMap_releaseTextures(world.w);
}

// ============================================================================================
// Objects and the side file
// ============================================================================================

namespace {

// Side-file bytes of one object, written with the measuring pass first.
struct Record {
    // The size announced by the measuring pass, to be compared with the number of bytes that were
    // really written.
    unsigned long measured = 0;
    std::string bytes;
};

Record WriteOne(QR_World* w, const std::string& dir, QR_Object& object)
{
    Record r;
    CXML_Tree tree;
    IXML_TreeNode* objects = QR_XmlAddChildNode(tree.Root(), "Objects", 0);
    std::snprintf(sObjFilename, sizeof sObjFilename, "%s/one.objs", dir.c_str());
    EXPECT_TRUE(QR_XmlOpenObjectsFileForWrite(w, objects));
    // With a counter the call only adds up sizes, and with null it writes. If the first pass wrote
    // too, the bytes would appear twice and the size checks would fail.
    QR_XmlAddObject(objects, object, &r.measured);
    QR_XmlAddObject(objects, object, nullptr);
    QR_XmlCloseObjectsFile();
    // Removes the 8 bytes of the file's head, so that offset 0 is the start of the object record.
    r.bytes = Slurp(sObjFilename).substr(8);
    return r;
}

QR_Object* PatchObject(QR_World* w, int samples, int nu, int nv)
{
    // Each vertex gets its position from its own indices, with 10 added to y per motion sample, so
    // a vertex stored in the wrong place can be recognised.
    return qrtest::GridObject(w, samples, nu, nv, [](QR_CV& cv, int i, int j, int k) {
        cv.P[0] = static_cast<float>(i);
        cv.P[1] = static_cast<float>(j + 10 * k);
        cv.s = 0.25f;
    });
}

uint32_t Word(const std::string& bytes, size_t at)
{
    // Copies the four bytes, since a position in a string need not be aligned for an integer read.
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

}  // namespace

// A record starts with 12 bytes, the flags, the kind and one more word. Bits within 0x1E00
// announce optional fields, and a reader can find its way through the file only if they match what
// follows.
TEST(QR_RenderJob, ObjectRecordsCarryOnlyTheFieldsTheirFlagsAnnounce)
{
    TempFolder dir("qr-job");
    RiWorld world;
    BeginFrame(world.w);
    qrtest::ObjectsReleased released(world.w);

    QR_Object* plain = PatchObject(world.w, 1, 4, 4);
    plain->attribute = 0;
    Record r = WriteOne(world.w, dir.Path(), *plain);
    EXPECT_EQ(r.bytes.size(), 12u + 8 + 16 * 108);
    EXPECT_EQ(r.measured, r.bytes.size());
    // A single still patch with default values needs none of the optional fields, so no bit of the
    // mask is set. Its kind is 5, and its first grid size follows directly at offset 12.
    EXPECT_EQ(Word(r.bytes, 0) & 0x1E00u, 0u);
    EXPECT_EQ(Word(r.bytes, 4), 5u);
    EXPECT_EQ(Word(r.bytes, 12), 4u);

    // A culled patch keeps only its fixed part, because nothing will be diced from it again.
    plain->flags |= QR_OBJECT_CULLED;
    EXPECT_EQ(WriteOne(world.w, dir.Path(), *plain).bytes.size(), 12u);

    QR_Object* curve = PatchObject(world.w, 2, 6, 1);
    curve->bound = QR_curves_bound;
    curve->free = QR_curves_free;
    curve->hasStref = 1;
    curve->cocFactor = 0.5f;
    curve->primitiveData = QR_platform_calloc(world.w, 2, sizeof(QR_curveSegment));
    r = WriteOne(world.w, dir.Path(), *curve);
    // After the 12 fixed bytes come 8 + 4 + 4 for the three optional fields. Each of the two
    // samples then takes 8 bytes for the grid size, 6 vertices of 108 bytes and a curve segment of
    // 120, which makes 1580 in all.
    EXPECT_EQ(r.bytes.size(), 12u + 8 + 4 + 4 + 2 * (8 + 6 * 108 + 120));
    EXPECT_EQ(r.measured, r.bytes.size());
    EXPECT_EQ(Word(r.bytes, 0) & 0x1E00u, 0x200u | 0x400u | 0x1000u);
    EXPECT_EQ(Word(r.bytes, 4), 4u);

    // Unlike a patch, a culled polygon with corner samples still writes its corners: 2 samples of
    // 4 corners with 56 bytes each are 448, after 12 fixed bytes and a sample count of 4.
    QR_Object* polygon = nullptr;
    ASSERT_EQ(QR_objects_add(world.w, &polygon), 0);
    polygon->bound = QR_polygon_bound;
    polygon->motionSamples = 2;
    polygon->flags = QR_OBJECT_POLYGON_SAMPLES | QR_OBJECT_CULLED;
    polygon->primitiveData = QR_platform_calloc(world.w, 8, sizeof(QR_polyCV));
    r = WriteOne(world.w, dir.Path(), *polygon);
    EXPECT_EQ(Word(r.bytes, 0) & 0x400u, 0x400u);
    EXPECT_EQ(Word(r.bytes, 4), 2u);
    EXPECT_EQ(Word(r.bytes, 12), 2u);
    EXPECT_EQ(r.bytes.size(), 16u + 448);

    // A polygon without samples keeps no 0x40 and writes no geometry.
    QR_Object* empty = nullptr;
    ASSERT_EQ(QR_objects_add(world.w, &empty), 0);
    empty->bound = QR_polygon_bound;
    empty->motionSamples = 1;
    empty->flags = QR_OBJECT_POLYGON_SAMPLES;
    r = WriteOne(world.w, dir.Path(), *empty);
    // The sample flag is taken out of the written record, because a reader that saw it would
    // expect corners to follow.
    EXPECT_EQ(r.bytes.size(), 12u);
    EXPECT_EQ(Word(r.bytes, 0) & QR_OBJECT_POLYGON_SAMPLES, 0u);
}

// Sends one vertex through the side file and checks each stored field. The displacement and the
// shaded mark are not part of the 108 bytes and must stay as the reader's vertex had them.
TEST(QR_RenderJob, AControlVertexKeepsEveryStoredFieldThroughTheSideFile)
{
    TempFolder dir("qr-job");
    QR_CV cv{};
    // Fills the struct as a row of floats, each with a value of its own, so that two swapped
    // fields can't go unnoticed. The integer tag lies within that range and is set afterwards.
    float* f = reinterpret_cast<float*>(&cv);
    for (size_t i = 0; i < offsetof(QR_CV, shaded) / 4; ++i) {
        f[i] = 0.5f + static_cast<float>(i);
    }
    cv.surfaceTag = 0x12345678;
    cv.shaded = true;
    std::snprintf(sObjFilename, sizeof sObjFilename, "%s/cv.objs", dir.Path().c_str());
    CXML_Tree tree;
    IXML_TreeNode* objects = QR_XmlAddChildNode(tree.Root(), "Objects", 0);
    ASSERT_TRUE(QR_XmlOpenObjectsFileForWrite(nullptr, objects));
    QR_XmlWriteBinaryCV(cv);
    QR_XmlCloseObjectsFile();
    EXPECT_EQ(Slurp(sObjFilename).size(), 8u + 108);
    // Opening for reading hands back the two words of the file's head, 1 and 0. They start at -1
    // to show that they were filled.
    int first = -1, second = -1;
    ASSERT_TRUE(QR_XmlOpenObjectsFileForRead(nullptr, objects, first, second));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    QR_CV back{};
    // A mark in a field that is not stored. If reading replaced the whole struct, the 77 would be
    // lost.
    back.displacement[1] = 77;
    QR_XmlReadBinaryCV(back);
    QR_XmlCloseObjectsFile();
    EXPECT_EQ(std::memcmp(back.P, cv.P, sizeof cv.P), 0);
    EXPECT_EQ(std::memcmp(back.Pref, cv.Pref, sizeof cv.Pref), 0);
    EXPECT_EQ(std::memcmp(back.N, cv.N, sizeof cv.N), 0);
    EXPECT_EQ(std::memcmp(back.Ng, cv.Ng, sizeof cv.Ng * 3), 0);  // Ng, NgUndisplaced, raster
    EXPECT_EQ(back.s, cv.s);
    EXPECT_EQ(back.t, cv.t);
    EXPECT_EQ(back.surfaceTag, cv.surfaceTag);
    EXPECT_EQ(std::memcmp(back.Ci, cv.Ci, sizeof cv.Ci * 2), 0);  // Ci, Oi
    EXPECT_EQ(back.displacement[1], 77);
    EXPECT_FALSE(back.shaded);
}

// Without a name for the side file the block still gives the number of objects, but names no file
// for a reader to open.
TEST(QR_RenderJob, TheObjectsBlockNamesItsSideFileOnlyWhenItHasOne)
{
    TempFolder dir("qr-job");
    RiWorld world;
    BeginFrame(world.w);
    QR_XmlInitTree(world.w, (dir.Path() + "/none").c_str());
    const std::string text = Written([&](IXML_TreeNode* t) { QR_XmlFillObjects(world.w, t); });
    EXPECT_NE(text.find("<objectsFile val=\"" + dir.Path() + "/none.objs\"/>"), std::string::npos);
    // A world without objects writes just the 8 byte head.
    EXPECT_EQ(Slurp(dir.Path() + "/none.objs").size(), 8u);
    sObjFilename[0] = '\0';
    const std::string bare = Written([&](IXML_TreeNode* t) { QR_XmlFillObjects(world.w, t); });
    EXPECT_NE(bare.find("<numObjects val=\"0\"/>"), std::string::npos);
    EXPECT_EQ(bare.find("objectsFile"), std::string::npos);
}

// Reads a side file made by hand that holds one object of a kind no writer produces, then makes
// the object list fail to grow.
TEST(QR_RenderJob, ReadingAnUnknownKindKeepsThePatchOperationsAndAFailedGrowthIsReported)
{
    TempFolder dir("qr-job");
    std::snprintf(sObjFilename, sizeof sObjFilename, "%s/kind.objs", dir.Path().c_str());
    {
        FILE* f = std::fopen(sObjFilename, "wb");
        // The first two words are the file's head. The record follows with flags 0, kind 7 and a
        // zero word, then a grid of 1 x 1 whose single vertex comes next.
        const int32_t words[] = {1, 0, 0, 7, 0, 1, 1};
        std::fwrite(words, sizeof words, 1, f);
        QR_CV cv{};
        cv.P[2] = 3;
        QR_CV_writeBinary(&cv, f);
        std::fclose(f);
    }
    CXML_Tree tree;
    IXML_TreeNode* job = Parse(tree, std::string("<t><Objects><numObjects val=\"5\"/><objectsFile val=\"") +
                                         sObjFilename + "\"/></Objects></t>");
    {
        RiWorld world;
        BeginFrame(world.w);
        QR_XmlParseObjects(world.w, job);
        qrtest::ObjectsReleased released(world.w);
        ASSERT_EQ(world->objects->count, 5);  // the short file leaves the last four empty
        EXPECT_EQ(world->objects->array.At(4)->grids, nullptr);
        const QR_Object& o = *world->objects->array.At(0);
        // An unknown kind is treated as a patch mesh. Its record has the same layout as a patch,
        // so its grid and vertex can be read.
        EXPECT_EQ(o.bound, &QR_patchMesh_bound);
        ASSERT_NE(o.grids, nullptr);
        EXPECT_EQ(o.grids[0].uSize, 1);
        EXPECT_EQ(o.grids[0].cv[0].P[2], 3);
    }
    qrtest::PrintCapture printed;
    RiWorld world;
    BeginFrame(world.w);
    // The list loses its storage and its capacity, so reading five objects has to allocate, and
    // that first allocation is the one that fails.
    world->objects->array.Free();
    world->objects->capacity = 0;
    QR_platform_failAllocationsAfter(1);
    QR_XmlParseObjects(world.w, job);
    QR_platform_failAllocationsAfter(0);
    // After the failure count and capacity agree on an empty list, so the later clean-up does not
    // touch records that were never made. The error flags tell the frame that it can't be
    // rendered.
    EXPECT_EQ(world->objects->count, 0);
    EXPECT_EQ(world->objects->capacity, 0);
    EXPECT_TRUE(world->memoryExhausted);
    EXPECT_TRUE(world->fatalError);
    EXPECT_NE(printed.text().find("RiBegin failed!"), std::string::npos);
}

// Records a file cannot hold as written (the release mark set, a polygon of no samples) still
// give back every corner block they were read into when their objects are released.
TEST(QR_RenderJob, DamagedPolygonRecordsLeaveNoCornersBehindTheirRelease)
{
    TempFolder dir("qr-job");
    std::snprintf(sObjFilename, sizeof sObjFilename, "%s/damaged.objs", dir.Path().c_str());
    const int32_t polygonKind = 2, sampleFlag = 0x400;
    // Each row is the start of one record: flags, kind and a zero word, plus a sample count where
    // 0x400 announces one. The third row says it has zero samples, so no corners follow it.
    const std::vector<std::vector<int32_t>> records = {
        {int32_t(QR_OBJECT_POLYGON_SAMPLES | QR_OBJECT_CULL_MARK), polygonKind, 0},
        {int32_t(QR_OBJECT_POLYGON_SAMPLES | QR_OBJECT_CULL_MARK | QR_OBJECT_CULLED), polygonKind, 0},
        {int32_t(QR_OBJECT_POLYGON_SAMPLES) | sampleFlag, polygonKind, 0, 0},
        {int32_t(QR_OBJECT_POLYGON_SAMPLES), polygonKind, 0},
    };
    {
        FILE* f = std::fopen(sObjFilename, "wb");
        const int32_t head[] = {1, 0};
        std::fwrite(head, sizeof head, 1, f);
        // Four corners of 56 zero bytes, one motion sample. They follow every row of three words;
        // the row of four has none.
        const std::vector<char> corners(4 * 56, 0);
        for (const auto& words : records) {
            std::fwrite(words.data(), sizeof(int32_t), words.size(), f);
            if (words.size() == 3) {
                std::fwrite(corners.data(), corners.size(), 1, f);
            }
        }
        std::fclose(f);
    }
    CXML_Tree tree;
    IXML_TreeNode* job = Parse(tree, std::string("<t><Objects><numObjects val=\"4\"/><objectsFile val=\"") +
                                         sObjFilename + "\"/></Objects></t>");
    RiWorld world;
    BeginFrame(world.w);
    QR_XmlParseObjects(world.w, job);
    ASSERT_EQ(world->objects->count, 4);
    EXPECT_EQ(world->objects->array.At(2)->primitiveData, nullptr)
        << "a polygon of no samples has no corners";
    EXPECT_NE(world->objects->array.At(3)->primitiveData, nullptr);
    // Removes each object on its own, whatever its flags say about being culled already. The
    // corner block has to be freed and its pointer cleared in every case.
    for (int32_t i = 0; i < 4; ++i) {
        QR_Object* o = world->objects->array.At(static_cast<unsigned long>(i));
        QR_objects_remove(world.w, o);
        EXPECT_EQ(o->primitiveData, nullptr) << "record " << i << " kept its corners";
    }
}

// ============================================================================================
// Round trip and outside readers
// ============================================================================================

namespace {

char kCubic[] = "cubic";

// A frame of every object kind, three lights, a surface and a background tree, a texture from a
// raster file and two extra outputs.
void BuildScene(QR_World* w, const std::string& ppm)
{
    qrtest::RegisterComponent(w, "Mix", Red, {});
    qrtest::RegisterComponent(w, "Other", nullptr, {});
    BeginFrame(w);
    // Reading a job switches the automatic bucket size off. With it on here, the second saved file
    // would differ from the first in that value.
    w->allowAutoSizeBucket = false;
    std::snprintf(w->extraOutputs[0].name, QR_EXTRA_OUTPUT_NAME_SIZE, "+Z");
    std::snprintf(w->extraOutputs[3].name, QR_EXTRA_OUTPUT_NAME_SIZE, "+N");
    float from[3] = {0, 0, -5}, to[3] = {0, 0, 1};
    QR_RiLightSource(w, "pointlight", "from", from, static_cast<char*>(nullptr));
    QR_RiLightSource(w, "distantlight", "from", from, "to", to, static_cast<char*>(nullptr));
    QR_RiLightSource(w, "spotlight", "from", from, "to", to, static_cast<char*>(nullptr));
    // Gives the second light a shader tree of its own, so that trees nested in lights make the
    // round trip too.
    w->lights[1].shader = MakeTree(w, "Other");
    QR_shaderTree surface = MakeTree(w, "movie"), background = MakeTree(w, "Mix");
    QR_RiSurfaceShader(w, &surface);
    QR_RiBackgroundShader(w, &background);

    // Map and name come from the platform allocator, because the world releases its textures at
    // the end.
    auto* map = static_cast<QR_pixMap*>(QR_platform_calloc(w, 1, sizeof(QR_pixMap)));
    map->bounds = {0, 0, 3, 2};
    map->flags = QR_PIXMAP_COLOR;
    QR_pixMap_createPixMap(w, map, 0);
    // One entry in each of the two matrices, at different places, so that a mix-up of the matrices
    // or of their indices would show.
    map->worldToLocal[0] = map->localToParam[5] = 0.125f;
    w->texturePixMaps[0] = map;
    w->textureNames[0] = static_cast<char*>(QR_platform_malloc(w, ppm.size() + 1));
    std::strcpy(w->textureNames[0], ppm.c_str());
    w->textureCount = 1;

    AddPatch(w, 5);
    QR_RiAttributeBegin(w);
    const float green[3] = {0, 1, 0};
    QR_RiColor(w, green);
    float quad[12] = {-1, -1, 4, 1, -1, 4, 1, 1, 4, -1, 1, 4};
    QR_RiPolygon(w, 4, "P", quad, static_cast<char*>(nullptr));
    float normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    QR_RiSmoothPolygon(w, 4, "P", quad, "N", normals, static_cast<char*>(nullptr));
    int nverts[2] = {3, 3}, verts[6] = {0, 1, 2, 0, 2, 3};
    QR_RiPointsPolygons(w, 2, nverts, verts, "P", quad, static_cast<char*>(nullptr));
    int counts[1] = {4};
    float curve[12] = {0, 0, 4, 0.3f, 0.2f, 4, 0.6f, 0.1f, 4, 1, 0, 4};
    float width[1] = {0.05f};
    QR_RiCurves(w, kCubic, 1, counts, kNonPeriodic, "P", curve, "constantwidth", width,
                static_cast<char*>(nullptr));
    QR_RiSphere(w, 0.5f, -0.5f, 0.5f, 360, static_cast<char*>(nullptr));
    QR_RiAttributeEnd(w);
    // A patch with two motion samples and values in all the optional fields, so that these are
    // part of the saved file.
    QR_Object* moving = PatchObject(w, 2, 2, 2);
    moving->hasStref = 1;
    moving->stref[0] = 0.5f;
    moving->screenMoveFactor = 0.25f;
    moving->cocFactor = 0.75f;
    QR_Object* polygon = nullptr;
    QR_objects_add(w, &polygon);
    polygon->bound = QR_polygon_bound;
    polygon->motionSamples = 2;
    polygon->flags = QR_OBJECT_POLYGON_SAMPLES | QR_OBJECT_IS_PIECE;
    auto* corners = static_cast<QR_polyCV*>(QR_platform_calloc(w, 8, sizeof(QR_polyCV)));
    // Eight corners for two samples: k % 4 selects the corner of the quad and k / 4 the sample, so
    // the polygon moves from z = 4 to z = 5.
    for (int k = 0; k < 8; ++k) {
        corners[k].P = {quad[3 * (k % 4)], quad[3 * (k % 4) + 1], 4.0f + k / 4};
        corners[k].s = 0.25f * k;
    }
    polygon->primitiveData = corners;
    // A points-polygons object without any geometry, made only so that its kind occurs in the
    // file.
    QR_Object* mesh = nullptr;
    QR_objects_add(w, &mesh);
    mesh->bound = QR_pointsPolygons_bound;
    mesh->free = QR_pointsPolygons_free;
    mesh->motionSamples = 1;
}

// Joins the kind numbers of all objects with commas, in their order, which is the form that the
// outside reader prints as well.
std::string Kinds(QR_World* w)
{
    std::string kinds;
    for (int32_t i = 0; i < w->objects->count; ++i) {
        kinds += (i != 0 ? "," : "") + std::to_string(QR_XmlObjectKind(*w->objects->array.At(i)));
    }
    return kinds;
}

}  // namespace

// If saving, loading and saving again gives the same bytes, nothing that the files can express was
// lost or reordered. Programs from outside then check that the files are well formed.
TEST(QR_RenderJob, AJobLoadedIntoAFreshWorldWritesTheSameFilesAgain)
{
    TempFolder dir("qr-job");
    const std::string ppm = dir / "texture.ppm";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6 3 2 255\n";
        for (int i = 0; i < 6; ++i) {
            out.put(static_cast<char>(40 * i)).put(9).put(static_cast<char>(255 - 40 * i));
        }
    }
    const std::string name = dir / "scene";
    std::string kinds;
    int32_t objects = 0;
    {
        RiWorld a;
        BuildScene(a.w, ppm);
        kinds = Kinds(a.w);
        objects = a->objects->count;
        QR_XmlInitTree(a.w, name.c_str());
        ASSERT_EQ(QR_RiFrameEnd(a.w), 0);
        QR_XmlFreeTree(a.w);
    }
    // The second world saves under the same name, so the first pair of files is copied away
    // beforehand.
    std::filesystem::copy_file(name + ".xml", dir / "first.xml");
    std::filesystem::copy_file(name + ".objs", dir / "first.objs");
    for (const char* kind : {"1", "2", "3", "4", "5"}) {
        // Commas are put around the list and the number, so that 1 can't be found inside a longer
        // number.
        EXPECT_NE(("," + kinds + ",").find(std::string(",") + kind + ","), std::string::npos) << kinds;
    }

    RiWorld b;
    // The same components as in the first world, so the evaluators can be found again by name.
    qrtest::RegisterComponent(b.w, "Mix", Red, {});
    qrtest::RegisterComponent(b.w, "Other", nullptr, {});
    CXML_Tree tree;
    QR_XmlLoadFromFile(b.w, &tree);
    ASSERT_EQ(b->objects->count, objects);
    EXPECT_EQ(Kinds(b.w), kinds);
    EXPECT_EQ(b->lightCount, 3);
    EXPECT_EQ(b->lights[1].shader.numNodes, 2);
    ASSERT_NE(b->texturePixMaps[0], nullptr);
    EXPECT_EQ(b->texturePixMaps[0]->localToParam[5], 0.125f);
    EXPECT_EQ(b->backGround.nodes[0].evaluator, &Red);
    EXPECT_STREQ(b->extraOutputs[3].name, "+N");
    // Opened after loading, when the world already holds all objects. The frame's end then saves
    // them again and does not render them.
    QR_XmlInitTree(b.w, name.c_str());
    ASSERT_EQ(QR_RiFrameEnd(b.w), 0);
    QR_XmlFreeTree(b.w);
    // Compares with an operator inside EXPECT_TRUE, so a difference prints one short message and
    // not the whole content of both files.
    EXPECT_TRUE(Slurp(dir / "first.xml") == Slurp(name + ".xml")) << "the XML files differ";
    EXPECT_TRUE(Slurp(dir / "first.objs") == Slurp(name + ".objs")) << "the side files differ";
    if (testtools::HaveTool("cmp")) {
        EXPECT_EQ(testtools::RunTool({"cmp", dir / "first.xml", name + ".xml"}).status, 0);
        EXPECT_EQ(testtools::RunTool({"cmp", dir / "first.objs", name + ".objs"}).status, 0);
    }

    if (!testtools::HaveTool("xmllint")) {
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    const testtools::ToolResult lint = testtools::RunTool({"xmllint", "--noout", dir / "first.xml"});
    EXPECT_EQ(lint.status, 0) << lint.out;
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // The Python reader follows the binary layout by itself. It reports the number of objects and
    // their kinds, and "end exact" when the last record ends with the file.
    const testtools::ToolResult walk = testtools::RunTool(
        {python, treepaths::InSource("tests/raytrace/data/read_objs.py"), dir / "first.objs"});
    EXPECT_EQ(walk.status, 0) << walk.out;
    EXPECT_NE(walk.out.find("objects " + std::to_string(objects) + "\nkinds " + kinds + "\n"),
              std::string::npos)
        << walk.out;
    EXPECT_NE(walk.out.find("end exact"), std::string::npos) << walk.out;
}

namespace {

float gCacheGamma = -1;
QR_pixMap gCached{};
// Always hands out the same global map, whatever image is asked for, and notes the gamma. The size
// of 64 x 32 differs from the real image of 1 x 1, so the test can see where the map came from.
void* CachedTexture(void*, const char*, char*, const float& gamma, void*)
{
    gCacheGamma = gamma;
    gCached.bounds = {0, 0, 64, 32};
    return &gCached;
}

}  // namespace

// Compares the two sources of a texture. A .shm file carries its own matrices, while an ordinary
// image is left to the host's cache and takes its matrices from the job.
TEST(QR_RenderJob, ShmTexturesComeFromTheirFileAndTheHostsMipCacheStandsInForImages)
{
    TempFolder dir("qr-job");
    QR_pixMap map{};
    map.bounds = {0, 0, 4, 4};
    map.flags = QR_PIXMAP_COLOR;
    ASSERT_EQ(QR_pixMap_createPixMap(nullptr, &map, 0), 0);
    map.worldToLocal[0] = 0.5f;
    // The map is written with 0.5 in its first matrix entry. The job text below gives 9 for the
    // same entry, and the file's value has to win.
    const std::string shm = dir / "key.shm";
    FILE* file = std::fopen(shm.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QR_pixMap_write(&map, file), 0);
    std::fclose(file);
    QR_pixMap_destroyPixMap(&map);
    const std::string ppm = dir / "image.ppm";
    std::ofstream(ppm, std::ios::binary) << "P6 1 1 255\n" << std::string(3, '\x7f');

    RiWorld world;
    BeginFrame(world.w);
    world->host.mipCacheFile = CachedTexture;  // the host sets this slot on the world itself
    CXML_Tree tree;
    QR_XmlParseTextures(world.w, Parse(tree, "<t><TextureList><file><path val=\"" + shm +
                                                 "\"/><w2l_0 val=\"9\"/></file><file><path val=\"" + ppm +
                                                 "\"/><flags val=\"1\"/><l2p_3 val=\"6\"/></file>"
                                                 "<numTextures val=\"2\"/></TextureList></t>"));
    ASSERT_GE(world->textureCount, 1);
    ASSERT_NE(world->texturePixMaps[0], nullptr);
    EXPECT_EQ(world->texturePixMaps[0]->worldToLocal[0], 0.5f);
    EXPECT_EQ(world->texturePixMaps[1], &gCached);
    // The job asks for flags 1, but a map from the cache is marked as a mip map, since that is
    // what the host delivers.
    EXPECT_EQ(gCached.flags, QR_PIXMAP_MIPMAP);
    EXPECT_EQ(gCached.bounds.xmax, 64);
    EXPECT_EQ(gCached.localToParam[3], 6);
    EXPECT_EQ(gCacheGamma, 1.0f);
    // The cached map is a global that the world does not own, so it is taken out of the slot
    // before the textures are released.
    world->texturePixMaps[1] = nullptr;
    QR_pixMap_releaseTextures(world.w);
}

// The third integer parameter of a light is the index of its shadow texture. Lights come before
// textures in the job, so the matrices can be filled in only once both are loaded.
TEST(QR_RenderJob, ALoadedLightTakesItsShadowMatricesFromTheTextureItNames)
{
    TempFolder dir("qr-job");
    QR_pixMap map{};
    map.bounds = {0, 0, 2, 2};
    map.flags = QR_PIXMAP_COLOR;
    ASSERT_EQ(QR_pixMap_createPixMap(nullptr, &map, 0), 0);
    // All 32 entries differ in value or in sign from their neighbours, so a transposed or swapped
    // matrix would be noticed.
    for (int i = 0; i < 16; ++i) {
        map.worldToLocal[i] = 0.5f + i;
        map.localToParam[i] = -2.0f * i;
    }
    const std::string shm = dir / "shadow.shm";
    FILE* file = std::fopen(shm.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QR_pixMap_write(&map, file), 0);
    std::fclose(file);
    QR_pixMap_destroyPixMap(&map);
    const std::string name = dir / "lit";
    {
        RiWorld writer;
        QR_XmlInitTree(writer.w, name.c_str());
    }
    std::ofstream(name + ".xml") << "<FlarionRender><Lights><numLights val=\"2\"/>"
                                    "<Light><params_i><i2 val=\"0\"/></params_i></Light>"
                                    "<Light><params_i><i2 val=\"5\"/></params_i></Light></Lights>"
                                    "<TextureList><file><path val=\""
                                 << shm
                                 << "\"/></file><numTextures val=\"1\"/></TextureList></FlarionRender>\n";
    // The first light names texture 0 and receives both its matrices. The second names texture 5,
    // which the job does not have, and its matrix stays zero.
    RiWorld world;
    CXML_Tree tree;
    QR_XmlLoadFromFile(world.w, &tree);
    ASSERT_EQ(world->lightCount, 2);
    ASSERT_NE(QR_pixMap_getTexturePixMap(world.w, 0), nullptr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(world->lights[0].worldToShadow.matrices[0][i], 0.5f + i);
        EXPECT_EQ(world->lights[0].shadowToParam.matrices[0][i], -2.0f * i);
        EXPECT_EQ(world->lights[1].worldToShadow.matrices[0][i], 0);
    }
    world->lights[1].params_i[2] = -1;
    QR_lights_release(world.w);
    QR_pixMap_releaseTextures(world.w);
}

namespace renderjob_frames {

constexpr int kSize = 96;

struct Pixels {
    // Starts with zeros, so a pixel that no bucket delivered stays 0 and raises the difference
    // between two frames.
    std::vector<uint32_t> argb = std::vector<uint32_t>(kSize * kSize, 0);
};

int Receive(void* data)
{
    // The argument is the world itself, and the picture to fill hangs on its host data.
    auto* world = static_cast<QR_World*>(data);
    auto* out = static_cast<Pixels*>(world->host.bucketDrawData);
    const QR_pixMap& fb = world->frameBuffer;
    // Copies one finished bucket into its place in the picture. The frame buffer covers the whole
    // image, so source and target use the same coordinates. A bucket at the edge may reach beyond
    // the picture and is cut at kSize.
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < kSize; ++y) {
        for (int x = world->bucketOrigin[0]; x < world->bucketOrigin[0] + world->bucketSize.x && x < kSize;
             ++x) {
            std::memcpy(&out->argb[static_cast<size_t>(y * kSize + x)],
                        static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
        }
    }
    return 0;
}

// A ball and a turned cube of the default (plastic) surface under a point light beside the eye:
// both show a highlight. The camera at the world's origin, or moved back and turned.
void Scene(QR_World* w, bool movedCamera)
{
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, kSize, kSize, 1);
    QR_RiPixelSamples(w, 2, 2);
    float fov = 40;
    QR_RiProjection(w, "perspective", "fov", &fov, static_cast<char*>(nullptr));
    // Transforms made before the world block opens move the camera, later ones the objects. A job
    // has to keep the two apart, which is why the frame is tested in both ways.
    if (movedCamera) {
        QR_RiRotate(w, 8, 0, 1, 0);
        QR_RiTranslate(w, 0.3f, -0.4f, 2);
    }
    QR_RiWorldBegin(w);
    float from[3] = {-2, 2, 0}, colour[3] = {1, 1, 1}, intensity = 1;
    QR_RiLightSource(w, "pointlight", "from", from, "lightcolor", colour, "intensity", &intensity,
                     static_cast<char*>(nullptr));
    QR_RiAttributeBegin(w);
    const float red[3] = {0.8f, 0.2f, 0.2f};
    QR_RiColor(w, red);
    QR_RiTranslate(w, -0.9f, 0, 6);
    QR_RiSphere(w, 0.8f, -0.8f, 0.8f, 360, static_cast<char*>(nullptr));
    QR_RiAttributeEnd(w);
    QR_RiAttributeBegin(w);
    const float blue[3] = {0.2f, 0.3f, 0.9f};
    QR_RiColor(w, blue);
    QR_RiTranslate(w, 1.1f, 0, 6);
    QR_RiRotate(w, 35, 0, 1, 0);
    QR_RiRotate(w, 25, 1, 0, 0);
    // The cube's faces, each wound outwards.
    const float c[8][3] = {{-.6f, -.6f, -.6f}, {.6f, -.6f, -.6f}, {.6f, .6f, -.6f}, {-.6f, .6f, -.6f},
                           {-.6f, -.6f, .6f},  {.6f, -.6f, .6f},  {.6f, .6f, .6f},  {-.6f, .6f, .6f}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    for (const auto& f : faces) {
        float P[12], N[12];
        for (int k = 0; k < 4; ++k) {
            std::memcpy(P + 3 * k, c[f[k]], sizeof(float) * 3);
        }
        // The face's outward normal: its centre's direction from the cube's.
        for (int a = 0; a < 3; ++a) {
            // The cube is centred on its own origin, so the middle of a face has 0.6 or -0.6 on
            // one axis and 0 on the others. Divided by 0.6 that is already a unit normal: the face
            // at z = -0.6 gets (0, 0, -1).
            const float centre = (P[a] + P[3 + a] + P[6 + a] + P[9 + a]) / 4;
            for (int k = 0; k < 4; ++k) {
                N[3 * k + a] = centre / 0.6f;
            }
        }
        char* tokens[] = {kP, kN};
        void* values[] = {P, N};
        QR_RiPolygonV(w, 4, 2, tokens, values);
    }
    QR_RiAttributeEnd(w);
}

double Rmse(const Pixels& a, const Pixels& b)
{
    return qrtest::FrameRmse(a.argb, b.argb);
}

int Brightest(const Pixels& p)
{
    return qrtest::FrameBrightest(p.argb);
}

// Renders a scene directly and again from its saved job, and compares the pictures. The camera,
// lights, materials and geometry all have to survive the trip for the difference to stay this
// small.
TEST(QR_RenderJob, AJobReadBackRendersWhatTheFrameRendered)
{
    for (bool movedCamera : {false, true}) {
        SCOPED_TRACE(movedCamera ? "camera moved" : "camera at the origin");
        TempFolder dir("qr-job-frame");
        Pixels direct, again;
        {
            QR_HostFuncs host{};
            host.bucketDraw = Receive;
            host.bucketDrawData = &direct;
            RiWorld a(&host);
            Scene(a.w, movedCamera);
            QR_RiWorldEnd(a.w);
            ASSERT_EQ(QR_RiFrameEnd(a.w), 0);
        }
        const std::string name = dir / "job";
        {
            // The same scene without a host. Its frame end only saves, since a job was opened
            // after the world block was closed.
            RiWorld b;
            Scene(b.w, movedCamera);
            QR_RiWorldEnd(b.w);
            QR_XmlInitTree(b.w, name.c_str());
            ASSERT_EQ(QR_RiFrameEnd(b.w), 0);
            QR_XmlFreeTree(b.w);
        }
        // The job alone names where its objects are: the process's side-file name is gone, and
        // the two files moved to another folder together.
        const std::string moved = dir / "elsewhere";
        std::filesystem::create_directory(moved);
        std::filesystem::rename(name + ".xml", moved + "/job.xml");
        std::filesystem::rename(name + ".objs", moved + "/job.objs");
        std::snprintf(sXmlFilename, sizeof sXmlFilename, "%s/job.xml", moved.c_str());
        sObjFilename[0] = '\0';
        {
            QR_HostFuncs host{};
            host.bucketDraw = Receive;
            host.bucketDrawData = &again;
            RiWorld c(&host);
            CXML_Tree tree;
            QR_XmlLoadFromFile(c.w, &tree);
            // Without objects the second frame would be empty. Stopping here points to the missing
            // side file and not to the rendering.
            ASSERT_GT(c->objects->count, 0);
            QR_RiWorldEnd(c.w);
            ASSERT_EQ(QR_RiFrameEnd(c.w), 0);
        }
        // Makes sure that the highlights exist in the first place, since two dark pictures would
        // also be alike.
        EXPECT_GT(Brightest(direct), 600) << "the direct frame shows its highlights";
        EXPECT_NEAR(Brightest(again), Brightest(direct), 12);
        EXPECT_LT(Rmse(direct, again), 0.002);
    }
}

}  // namespace renderjob_frames

// ============================================================================================
// Hostile shading rates
// ============================================================================================

namespace renderjob_rates {

// What a hostile job may take at most: the frames below need some 25 MB.
constexpr long kMostKb = 256 * 1024;

// Loads the job of `xml` (its objects file beside it) into a fresh world and renders its frame in
// a child held to 1 GB of address space, killed after `hangGuard` seconds; the frame's result is
// the child's status.
testtools::BoundedRun RenderJobBounded(const std::string& xml, double hangGuard)
{
    return testtools::RunUnderAddressLimit(
        [&] {
            // Runs in the child and keeps its messages out of the test's output. The value
            // returned becomes the child's exit status, so 0 means that the frame was rendered.
            qrtest::PrintCapture quiet;
            RiWorld world;
            CXML_Tree tree;
            std::snprintf(sXmlFilename, sizeof sXmlFilename, "%s", xml.c_str());
            QR_XmlLoadFromFile(world.w, &tree);
            return QR_RiFrameEnd(world.w);
        },
        1ul << 30, hangGuard);
}

// The red square of the RIB tests, seen orthographically in a 32 x 24 frame.
void RedSquareFrame(QR_World* w)
{
    // The smallest frame in which one object has to be diced: 32 x 24 pixels with four samples
    // each.
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 32, 24, 1);
    QR_RiPixelSamples(w, 2, 2);
    QR_RiProjection(w, "orthographic", static_cast<char*>(nullptr));
    QR_RiWorldBegin(w);
    qrtest::RedSquare(w);
    QR_RiWorldEnd(w);
}

// A job's stored shading rate was taken as written: 0.01 took 683 MB for the 32 x 24 square, 1e-8
// overflowed the dice counts and 0 divided into infinity. Each now renders as the smallest rate a
// RIB request can give, in a child whose address space is held to 1 GB.
TEST(QR_RenderJob, AStoredShadingRateIsClampedAsTheRibRequestClampsIt)
{
    TempFolder dir("qr-job-rate");
    const std::string name = dir / "square";
    {
        // Saves the good job once. Each case below is this same text with only the rates replaced.
        RiWorld writer;
        RedSquareFrame(writer.w);
        QR_XmlInitTree(writer.w, name.c_str());
        ASSERT_EQ(QR_RiFrameEnd(writer.w), 0);
        QR_XmlFreeTree(writer.w);
    }
    const std::string xml = Slurp(name + ".xml");
    // Matches both stored rates. The name is captured so that the replacement can put it back, and
    // only the value changes.
    const std::regex rate("<(shadingRate|originalShadingRate) val=\"[^\"]*\"");
    ASSERT_TRUE(std::regex_search(xml, rate)) << xml;
    for (const char* written : {"1e-2", "1e-8", "0", "-3", "nan", "inf"}) {
        SCOPED_TRACE(written);
        std::ofstream(name + ".xml") << std::regex_replace(xml, rate,
                                                           std::string("<$1 val=\"") + written + "\"");
        float loaded = -1;
        {
            RiWorld world;
            CXML_Tree tree;
            std::snprintf(sXmlFilename, sizeof sXmlFilename, "%s.xml", name.c_str());
            QR_XmlLoadFromFile(world.w, &tree);
            ASSERT_GT(world->attributes->count, 0u);
            // The last record is the top of the stack, the one that the RIB request below is
            // compared with.
            loaded = world->attributes->array.At(world->attributes->count - 1)->shadingRate;
            QR_RiFrameEnd(world.w);
        }
        // The job stores the micropolygon edge, the square root of the rate the RIB request takes:
        // the same edge as that request for the edge's square (a negative edge as a rate of 0).
        const float edge = std::strtof(written, nullptr);
        RiWorld rib;
        QR_RiFrameBegin(rib.w, 1);
        QR_RiWorldBegin(rib.w);
        // A stored 0.01 equals a request for 0.0001. A negative value or one that is no number
        // fails the comparison with zero and becomes a request for 0, which is then limited like
        // any other rate.
        QR_RiShadingRate(rib.w, edge >= 0 ? edge * edge : 0);
        EXPECT_EQ(loaded, QR_currentAttribute(rib.w)->shadingRate);
        QR_RiFrameEnd(rib.w);

        // Each case may take ten seconds. The memory figure is judged only where the platform can
        // enforce the address limit.
        const testtools::BoundedRun run = RenderJobBounded(name + ".xml", 10);
        std::printf("shading rate %s: %.3f s, %ld kB at most\n", written, run.seconds, run.peakKb);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        if (testtools::kAddressLimitApplies) {
            EXPECT_LT(run.peakKb, kMostKb);
        }
    }
}

}  // namespace renderjob_rates

namespace renderjob_eye {

using renderjob_rates::kMostKb;

// A floor running from behind the eye far in front of it, seen in perspective in a 32 x 24 frame.
void FloorThroughTheEye(QR_World* w, float eyeSplit)
{
    // The eye split limit has to be set before the world block opens, like the other options of
    // the frame.
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 32, 24, 1);
    float fov = 90;
    QR_RiProjection(w, "perspective", "fov", &fov, static_cast<char*>(nullptr));
    QR_RiEyeSplit(w, eyeSplit);
    QR_RiWorldBegin(w);
    QR_RiSides(w, 2);
    // The floor lies one unit below the eye and reaches from 5 behind it to 50 in front. It
    // therefore crosses the eye plane, where a point can't be projected and the polygon has to be
    // split.
    qrtest::Quad(w, {-50, -1, -5, 50, -1, -5, 50, -1, 50, -50, -1, 50}, {0, 1, 0});
    QR_RiWorldEnd(w);
}

// The pieces of a polygon reaching the eye plane never shrink on screen, and every two splits may
// double them: an eye split of 1e9, from a request or a job, once split the floor 64 deep, past
// 4 GB in 13 s. The frame now ends normally in a child held to 1 GB.
TEST(QR_RenderJob, APolygonThroughTheEyeIsSplitABoundedNumberOfTimes)
{
    TempFolder dir("qr-job-eye");
    const std::string name = dir / "floor";
    {
        // Saved with an ordinary limit of 10. The text is then changed to 1e9, so that the value
        // arrives through the file and not through the request.
        RiWorld writer;
        FloorThroughTheEye(writer.w, 10);
        QR_XmlInitTree(writer.w, name.c_str());
        ASSERT_EQ(QR_RiFrameEnd(writer.w), 0);
        QR_XmlFreeTree(writer.w);
    }
    const std::regex eye("<eyeSplit val=\"[^\"]*\"");
    const std::string xml = Slurp(name + ".xml");
    ASSERT_TRUE(std::regex_search(xml, eye)) << xml;
    std::ofstream(name + ".xml") << std::regex_replace(xml, eye, "<eyeSplit val=\"1e9\"");
    // The functions run in the child, so each one builds its own world there and returns the
    // frame's result as the status.
    const struct {
        const char* name;
        std::function<int()> render;
    } cases[] = {
        {"asked for 1e9 splits",
         [] {
             RiWorld world;
             FloorThroughTheEye(world.w, 1e9f);
             return QR_RiFrameEnd(world.w);
         }},
        {"asked for NaN splits",
         [] {
             RiWorld world;
             FloorThroughTheEye(world.w, std::nanf(""));
             return QR_RiFrameEnd(world.w);
         }},
        {"a job asking for 1e9 splits",
         [&] {
             RiWorld world;
             CXML_Tree tree;
             std::snprintf(sXmlFilename, sizeof sXmlFilename, "%s.xml", name.c_str());
             QR_XmlLoadFromFile(world.w, &tree);
             // The loaded limit must already be at most 20. The status 9 can't come from a frame,
             // which ends with 0 or 1, so it tells this failure apart.
             return world->eyeSplit <= 20 ? QR_RiFrameEnd(world.w) : 9;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testtools::BoundedRun run = testtools::RunUnderAddressLimit(c.render, 1ul << 30, 10);
        std::printf("%s: %.3f s, %ld kB at most\n", c.name, run.seconds, run.peakKb);
        // Being ended by the time or memory limit leaves exited false, so this check comes before
        // the status means anything.
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        if (testtools::kAddressLimitApplies) {
            EXPECT_LT(run.peakKb, kMostKb);
        }
    }
}

// A fuzzed job (a red square with a damaged camera matrix and objects file) split one polygon
// without end: 1 GB in 2.4 s, 8 GB in 20 s, and the frame said it had rendered. Its pieces are now
// split to a bounded depth: the frame ends in a child held to 1 GB, well inside 256 MB.
TEST(QR_RenderJob, ADamagedJobsPiecesAreSplitToABoundedDepth)
{
    const std::string job = "../shared/reproducers/render-job-endless-split.xml";
    // The job is looked up relative to the working directory, and the test is skipped where it is
    // absent.
    if (!std::filesystem::exists(job)) {
        GTEST_SKIP() << "the reproducer " << job << " is absent";
    }
    // Memory already held by this process is measured first and taken off the child's peak below,
    // so that only what the job needs counts against the 256 MB.
    const long before = testtools::ResidentKb();
    const testtools::BoundedRun run = renderjob_rates::RenderJobBounded(job, 20);
    std::printf("the endless split's job: %.3f s, %ld kB at most (%ld kB before), status %d\n", run.seconds,
                run.peakKb, before, run.status);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    if (testtools::kAddressLimitApplies) {
        EXPECT_LT(run.peakKb - before, kMostKb);
    }
}

}  // namespace renderjob_eye

}  // namespace qr_renderjob_test

// Writing BVH: the hierarchy of a figure below its root (names, offsets, rotation names in reverse
// order, End Sites), the scene form with its full names, the value lines of each mode, the height
// range, and files read back by our reader and by assimp.
#include "QEngine/QEBVHWriter.h"

#include "Base/BFile.h"
#include "QEngine/QEBVHData.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds a small figure, writes it with the BVH writer's hierarchy, value-line and bounds
// functions, and checks the text that comes out. SmallFigure holds the actors, and its Write
// method drives the writer through one context, first over the hierarchy and then, if asked, over
// the values. Both walks start from the same child list, so the values stand in the order of the
// channels declared above them. The tests take the file apart into text, lines and words, and two
// of them also read it back through QEBVHData.
std::string Slurp(const std::string& path)
{
    // Binary mode hands over the bytes as written, so searches for "\n" see no line-end
    // translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    // getline drops the newline and gives no extra empty entry for a final one, so lines.back() is
    // the last line written: a closing brace or the frame's values.
    while (std::getline(s, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::stringstream s(line);
    std::string w;
    // Extraction skips runs of blanks, so doubled or trailing blanks in a value line add no empty
    // words.
    while (s >> w)
        words.push_back(w);
    return words;
}

// A figure BODY > hip > abdomen > chest, with a leaf left hand of rotation order y, x, z on chest.
struct SmallFigure {
    FigureScene fs{10};
    QEFigure* figure = nullptr;
    QEActor3D* body = nullptr;
    QEActor3D* hip = nullptr;
    QEActor3D* abdomen = nullptr;
    QEActor3D* chest = nullptr;
    QEActor3D* hand = nullptr;

    SmallFigure()
    {
        // The number 3 comes back as the ":3" at the end of the parts' internal names, which mode
        // 1 drops and mode 2 keeps.
        figure = fs.NewFigure("Figure 3", 3);
        body = fs.Root(figure, "BODY", {0, 0, 0}, {0, 0, 0});
        // Each part starts where the one before ends, so the offsets are plain differences:
        // abdomen lies 0.1 above hip and chest 0.1 above abdomen.
        hip = fs.Part("hip", body, {0, 0.4f, 0}, {0, 0.5f, 0});
        abdomen = fs.Part("abdomen", hip, {0, 0.5f, 0}, {0, 0.6f, 0});
        chest = fs.Part("chest", abdomen, {0, 0.6f, 0}, {0, 0.8f, 0});
        // Putting the hand together step by step gives it a channel order of its own and an
        // internal name with a blank in it, which the modes treat differently.
        hand = new QEActor3D(QESceneObject::kBodyPartID, &fs.scene, nullptr);
        hand->SetInternalName("left hand");
        hand->SetName("left hand");
        hand->AddStandardParms("yxz");
        VERTEX origin = {0.1f, 0.8f, 0};
        hand->AddOffset(&origin);
        hand->mEndPoint = {0.2f, 0.8f, 0};
        hand->mSpacePoint = {0.2f, 0.8f, 0};
        fs.scene.AddActorToEnd(hand, 0, 0);
        // The writer starts from BODY's child list, so this link to chest is what brings the hand
        // into the file.
        hand->SetParentByActor(chest, false, false, true, nullptr, false, false, true, -1);
    }

    // The figure below its root written as the scene's export does it, with one frame line.
    std::string Write(const TempFolder& folder, int mode, float scale, bool motion = true)
    {
        // The mode in the name keeps the outputs of several modes apart in one folder; the tests
        // rebuild names such as out3.bvh from it.
        const std::string path = folder.Path() + "/out" + std::to_string(mode) + ".bvh";
        BFile* file = BFile::OpenFile(path.c_str(), BFile::kBFileWrite | BFile::kBFileCreate, false);
        EXPECT_NE(file, nullptr);
        BVHWRITECTX ctx;
        ctx.file = file;
        ctx.mode = mode;
        ctx.scale = scale;
        // Set by hand to the hip's origin height. In mode 1 it is taken off the root's Y position,
        // so an unmoved hip would be written at height 0.
        ctx.minY = 0.4f;
        file->printf("HIERARCHY\n");
        // NthItem counts from 1. BODY itself is not written; its child, the hip, becomes the ROOT.
        for (int32_t i = 1; i <= body->mChildList->Count(); ++i)
            bvhWriteBVHNodes(body->mChildList->NthItem(i), &ctx);
        if (motion) {
            // The frame count has to agree with the single line of values that follows, or a
            // reader would look for more numbers.
            file->printf("MOTION\nFrames:     1\nFrame Time: 0.033333\n");
            for (int32_t i = 1; i <= body->mChildList->Count(); ++i)
                bvhWriteBVHData(body->mChildList->NthItem(i), &ctx);
        }
        // The depth must be back at its start, which shows that each nested level was left again.
        EXPECT_EQ(ctx.depth, 0);
        // Closing comes before the path is returned, because the callers open the file by name at
        // once.
        file->Close();
        delete file;
        return path;
    }
};

TEST(QEBVHWriter, ModeOneStartsWithTheHipAsRoot)
{
    SmallFigure f;
    EXPECT_STREQ(f.hip->GetInternalName(), "hip:3");
    TempFolder folder;
    // Without the motion part the file ends with the hierarchy, so its last line is the root's
    // closing brace.
    std::vector<std::string> lines = Lines(Slurp(f.Write(folder, 1, 10.0f, false)));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "HIERARCHY");
    EXPECT_EQ(lines[1], "ROOT hip");
    EXPECT_EQ(lines[2], "{");
    // The root's offset is zero although the hip starts at y = 0.4; its place goes into the
    // position channels instead.
    EXPECT_EQ(lines[3], "\tOFFSET\t0.00  0.00  0.00 ");
    EXPECT_EQ(lines[4], "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation");
    EXPECT_EQ(lines[5], "\tJOINT abdomen");
    EXPECT_EQ(lines[7], "\t\tOFFSET\t0.000000 1.000000 0.000000");  // (0.5 - 0.4) x 10
    EXPECT_EQ(lines[8], "\t\tCHANNELS 3 Zrotation Yrotation Xrotation");
    // The hand's channels stand y, x, z: the last one's axis comes first.
    const std::string text = Slurp(folder.Path() + "/out1.bvh");
    EXPECT_NE(text.find("\t\t\tJOINT left hand\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n"), std::string::npos);
    // A part without children ends in an End Site, whose offset is its end point less its origin:
    // (0.2 - 0.1) x 10 = 1 along x.
    EXPECT_NE(text.find("\t\t\t\tEnd Site\n\t\t\t\t{\n\t\t\t\t\tOFFSET 1.000000 0.000000 0.000000\n"
                        "\t\t\t\t}\n\t\t\t}\n"),
              std::string::npos);
    EXPECT_EQ(lines.back(), "}");
}

TEST(QEBVHWriter, ModeOneValuesReadBack)
{
    SmallFigure f;
    // Codes 1, 2 and 3 are the x, y and z rotations and 5 the y translation. Every value set here
    // is different, so a swapped column would show.
    f.hip->FindParmByCode(5)->SetValue(0.25f);
    f.hip->FindParmByCode(2)->SetValue(10.0f);
    f.abdomen->FindParmByCode(3)->SetValue(30.0f);
    f.hand->FindParmByCode(1)->SetValue(-20.0f);
    f.hand->SetInternalName("lHand:3");  // assimp takes no blank inside a joint name
    TempFolder folder;
    const std::string path = f.Write(folder, 1, 10.0f);
    std::vector<std::string> lines = Lines(Slurp(path));
    std::vector<std::string> values = Words(lines.back());
    // Six channels for the hip and three for each of abdomen, chest and hand: 15 numbers.
    ASSERT_EQ(values.size(), 6u + 3u * 3u);
    EXPECT_EQ(values[1], "2.500000");   // (0.4 + 0.25 - 0.4) x 10
    EXPECT_EQ(values[4], "10.000000");  // Yrotation, second of the three

    QEBVHData take;
    BFile* file = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    ASSERT_NE(file, nullptr);
    take.ReadBVHFile(file);
    delete file;
    ASSERT_EQ(take.mNumFrames, 1);
    std::vector<BVHNOD*> joints;
    // The chain runs in file order: hip, abdomen, chest, hand. The End Site is no joint of its own
    // but is kept in the hand's endOffset.
    for (BVHNOD* n = take.mFirstNode; n; n = n->next)
        joints.push_back(n);
    ASSERT_EQ(joints.size(), 4u);
    EXPECT_STREQ(joints[3]->name, "lHand");
    EXPECT_EQ(joints[3]->parent, joints[2]);
    // The channels keep the file's order. Abdomen has Z first, so index 0 is its z rotation; the
    // hand has Z, X, Y, so index 1 is its x rotation.
    EXPECT_FLOAT_EQ(joints[1]->channels[0].values[0], 30.0f);   // abdomen's Zrotation
    EXPECT_FLOAT_EQ(joints[3]->channels[1].values[0], -20.0f);  // the hand's Xrotation
    EXPECT_FLOAT_EQ(joints[3]->endOffset[0], 1.0f);

    // GTEST_SKIP leaves the test here, so the checks with our own reader come first and run on
    // machines without assimp too.
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp is not installed";
    testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 30);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("hip"), std::string::npos);
    // The literal is split because "a" and "b" are hex digits, which the escape \xB4 would
    // otherwise take in from "abdomen".
    EXPECT_NE(r.out.find("\xE2\x94\x94\xE2\x95\xB4"
                         "abdomen"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("EndSite_lHand"), std::string::npos) << r.out;

    // One number fewer: assimp refuses the file.
    std::string cut = Slurp(path);
    // Starting three characters from the end passes over the newline and a possible blank before
    // it. The erase then takes the last number and the newline, leaving 14 of the 15 values.
    cut.erase(cut.rfind(' ', cut.size() - 3));
    const std::string cutPath = folder.Write("cut.bvh", cut + "\n");
    testtools::ToolResult bad = testtools::RunTool({"assimp", "info", cutPath, "-r"}, 30);
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.out.find("Unexpected end of file while trying to read a float"), std::string::npos)
        << bad.out;
}

TEST(QEBVHWriter, SceneAndNineChannelModes)
{
    SmallFigure f;
    TempFolder folder;
    const std::string scenePath = f.Write(folder, 2, 1.0f);
    const std::string text = Slurp(scenePath);
    EXPECT_NE(text.find("ROOT hip:3\n"), std::string::npos);
    EXPECT_NE(text.find("JOINT left_hand"), std::string::npos);  // the blank made "_"
    EXPECT_NE(
        text.find("\tCHANNELS 9 Xposition Yposition Zposition Zrotation Yrotation Xrotation Xscale Yscale "
                  "Zscale\n"),
        std::string::npos);

    const std::string nine = Slurp(f.Write(folder, 3, 1.0f));
    std::vector<std::string> values = Words(Lines(nine).back());
    // In this mode all four parts carry position, rotation and scale, which makes 36 numbers
    // against 15 in mode 1.
    ASSERT_EQ(values.size(), 4u * 9u);
    EXPECT_NE(values[0].find('.'), std::string::npos);  // the root's "%f" numbers
    // The first nine values are the hip's. From there on a zero or one printed with "%f", such as
    // 1.000000, would contain the run of zeros looked for.
    for (size_t i = 9; i < values.size(); ++i)
        EXPECT_EQ(values[i].find("000000"), std::string::npos) << values[i];  // five significant digits
    QEBVHData take;
    BFile* file = BFile::OpenFile((folder.Path() + "/out3.bvh").c_str(), BFile::kBFileRead, false);
    take.ReadBVHFile(file);
    delete file;
    ASSERT_NE(take.mFirstNode, nullptr);
    EXPECT_EQ(take.mFirstNode->numChannels, 9);
    EXPECT_EQ(take.mFirstNode->channels[8].code, 9);
    EXPECT_EQ(take.mNumFrames, 1);
}

TEST(QEBVHWriter, BoundsAndNames)
{
    SmallFigure f;
    // One context goes through the whole walk, since the bounds gather in it from call to call.
    BVHWRITECTX ctx;
    for (int32_t i = 1; i <= f.body->mChildList->Count(); ++i)
        bvhCalcBVHBounds(f.body->mChildList->NthItem(i), &ctx);
    // The hip's origin at 0.4 does not count. The lowest height taken is 0.5, where the hip ends
    // and the abdomen starts, and the highest is 0.8.
    EXPECT_FLOAT_EQ(ctx.minY, 0.5f);
    EXPECT_FLOAT_EQ(ctx.maxY, 0.8f);
    char out[32];
    strInternalNameBase("lThigh:2", out);
    EXPECT_STREQ(out, "lThigh");
    // The cut is made at the last colon only, so earlier ones stay in the name; a name without a
    // colon is copied whole.
    strInternalNameBase("a:b:7", out);
    EXPECT_STREQ(out, "a:b");
    strInternalNameBase("plain", out);
    EXPECT_STREQ(out, "plain");
}

}  // namespace

/*
 * Exercises a named group of mesh vertices: filling its bit set from polygon groups, writing it as
 * a text block and holding the cloth values that go with it. WriteBlock writes a group through
 * BFile and returns the file's text for exact comparison. ReadBits parses the file left at the
 * same path, so it has to run after WriteBlock. The last test pins the defaults and the memory
 * layout of the cloth record.
 */
#include "Base/BVertGroupProperty.h"

#include "Base/BFile.h"
#include "GeomFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string WriteBlock(BVertGroupProperty& g, const std::string& path)
{
    BFile* f = BFile::OpenFile(path.c_str(), BFile::kBFileWrite | BFile::kBFileCreate, false);
    // EXPECT_NE records a failure but carries on, so the null test below is still needed before f
    // is used.
    EXPECT_NE(f, nullptr);
    if (!f)
        return "";
    g.Write(f, nullptr);
    // Closing before the stream opens the same path makes sure that all written text is there to
    // read.
    f->Close();
    delete f;
    // Binary mode keeps line ends as they are in the file, since the callers compare the text byte
    // for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The "v" lines of a written block, read back the way the scene reader takes them.
BBitArray ReadBits(const std::string& path, int32_t numVerts)
{
    BBitArray bits(numVerts);
    BFile* f = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    EXPECT_NE(f, nullptr);
    if (!f)
        return bits;
    char line[256];
    while (f->bfgets(line, sizeof line)) {
        char key[64];
        long index = 0;
        // Header and brace lines yield fewer than two fields: "vertsGroup collar" stops at the %ld
        // with one. The range test keeps SetBit within the numVerts bits, and %63s leaves room in
        // key for the terminator.
        if (std::sscanf(line, " %63s %ld", key, &index) == 2 && std::strcmp(key, "v") == 0 && index >= 0 &&
            index < numVerts)
            bits.SetBit(static_cast<int32_t>(index));
    }
    f->Close();
    delete f;
    return bits;
}

}  // namespace

TEST(BVertGroupProperty, NewGroupIsEmpty)
{
    BVertGroupProperty g;
    EXPECT_EQ(g.GetID(), 0x76677270u);
    EXPECT_EQ(g.mStitchProps, nullptr);
    EXPECT_EQ(g.mVerts.BitCount(), 0);
    BArray<long> out;
    // The stale 5 shows that GetVertsArray replaces what the array held instead of adding to it.
    out.Append(5);
    g.GetVertsArray(out);
    EXPECT_EQ(out.Count(), 0);
}

TEST(BVertGroupProperty, FillsFromPolygonGroups)
{
    GEOM* geom = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                          {{{0, 1, 2}}, {{1, 4, 5}}, {{2, 3, 0}}});
    GEOM_GroupAddElem(geom, "left", 0, nullptr);
    GEOM_GroupAddElem(geom, "right", 1, nullptr);
    GEOM_GroupAddElem(geom, "left", 2, nullptr);
    // Polygon 2 goes after it joined "left", so the group still names it and the fill has to pass
    // over it. That leaves polygon 0 with vertices 0, 1 and 2.
    GEOM_ElemDelete(geom, 2);
    BVertGroupProperty g;
    EXPECT_TRUE(g.SetFromElemGroup(geom, "left"));
    BArray<long> out;
    g.GetVertsArray(out);
    ASSERT_EQ(out.Count(), 3);  // the deleted polygon adds vertex 3 to nothing
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 2);
    // Include adds to the bits already set: "right" brings 1, 4 and 5, and as 1 is shared the
    // total is 5, not 6.
    EXPECT_TRUE(g.IncludeFromElemGroup(geom, "right"));
    g.GetVertsArray(out);
    EXPECT_EQ(out.Count(), 5);
    // An unknown name fails in both calls but with different effects: Include leaves the five bits
    // alone, while Set clears them and keeps one bit for each of the 6 vertices. Without a mesh,
    // Set drops the size to 0 too.
    EXPECT_FALSE(g.IncludeFromElemGroup(geom, "nowhere"));
    EXPECT_EQ(g.mVerts.CountBits(), 5);
    EXPECT_FALSE(g.SetFromElemGroup(geom, "nowhere"));
    EXPECT_EQ(g.mVerts.BitCount(), 6);
    EXPECT_EQ(g.mVerts.CountBits(), 0);
    EXPECT_FALSE(g.SetFromElemGroup(nullptr, "left"));
    EXPECT_EQ(g.mVerts.BitCount(), 0);
    GEOM_Free(geom);
}

TEST(BVertGroupProperty, WritesTheBlockAndReadsBack)
{
    TempFolder dir;
    const std::string path = dir.Path() + "/group.txt";
    BVertGroupProperty empty;
    empty.mName = "hem";
    EXPECT_EQ(WriteBlock(empty, path), "\tvertsGroup hem\n\t\t{\n\n\t\t}\n");

    BVertGroupProperty g;
    g.mName = "collar";
    g.mVerts.SetSize(12);
    g.mVerts.SetBit(3);
    g.mVerts.SetBit(10);
    EXPECT_EQ(WriteBlock(g, path), "\tvertsGroup collar\n\t\t{\n\t\t\tv\t3\n\t\t\tv\t10\n\n\t\t}\n");
    // The block lists only the set indices and not the size of the set, so the reader has to be
    // told 12.
    const BBitArray back = ReadBits(path, 12);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(back.GetBit(i), g.mVerts.GetBit(i)) << i;
}

TEST(BVertGroupProperty, StitchedGroupWritesItsClothValues)
{
    TempFolder dir;
    StitchVertsGroupProperties cloth;
    cloth.V_Bend_Resistance = 2.5f;
    cloth.anisotropic = 1;
    BVertGroupProperty g;
    g.mName = "sleeve";
    // The group is given the address of a local record; cloth is declared before g and therefore
    // outlives it.
    g.mStitchProps = &cloth;
    const std::string text = WriteBlock(g, dir.Path() + "/cloth.txt");
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u + 2u + 22u + 1u + 2u);
    EXPECT_EQ(lines[2], "\t\t\tstitchVertsGroupProperties ");
    EXPECT_EQ(lines[3], "\t\t\t{");
    EXPECT_EQ(lines[4], "\t\t\tU_Bend_Resistance    5.000000");
    EXPECT_EQ(lines[5], "\t\t\tV_Bend_Resistance    2.500000");
    EXPECT_EQ(lines[11], "\t\t\tDensity    0.005000");
    // The text order is not the memory order: this is the tenth value line, while 5000 stands at
    // index 15 in the defaults table of the next test.
    EXPECT_EQ(lines[13], "\t\t\tSpring_Resistance    5000.000000");
    EXPECT_EQ(lines[18], "\t\t\tCloth_Cloth_Force    1.000000");
    EXPECT_EQ(lines[19], "\t\t\tU_Bend_Rate   0.000000");
    EXPECT_EQ(lines[22], "\t\t\tDamping_Stretch   0.100000");
    EXPECT_EQ(lines[23], "\t\t\tget_friction_from_solid   0");
    EXPECT_EQ(lines[24], "\t\t\tUse_Edge_Springs   0");
    EXPECT_EQ(lines[25], "\t\t\tanisotropic   1");
    EXPECT_EQ(lines[26], "\t\t\t}");
}

TEST(StitchVertsGroupProperties, NewRecordHoldsTheClothDefaults)
{
    const StitchVertsGroupProperties s;
    const float expected[21] = {5,  50, 50, 50, 1,    1, 0.005f, 0, 0.02f, 0.1f, 0.5f,
                                30, 1,  1,  1,  5000, 0, 0,      0, 0.1f,  5};
    // Reads the 21 floats as one run starting at the first, which works only while they lie next
    // to each other in the record, in the order of the table.
    const float* values = &s.U_Bend_Resistance;
    for (int i = 0; i < 21; ++i)
        EXPECT_FLOAT_EQ(values[i], expected[i]) << "value " << i;
    EXPECT_EQ(s.get_friction_from_solid, 0);
    EXPECT_EQ(s.anisotropic, 0);
    EXPECT_EQ(s.Use_Edge_Springs, 0);
    // 84 bytes of floats plus 8 for the remaining fields make 92; a change in the record's size
    // stops the build here.
    static_assert(sizeof(StitchVertsGroupProperties) == 21 * 4 + 2 + 2 + 4, "record layout");
    const BHairBodyCDReport report;
    EXPECT_EQ(report.mReportType, 1);
    EXPECT_EQ(report.mPairs.GrowBy(), 1024);
}

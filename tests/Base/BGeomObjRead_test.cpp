/*
 * Checks reading Wavefront OBJ text into a GEOM, along with the packed-image helpers
 * GEOM_SkipNextGeom and GEOM_ReadNextMaterialIndexes. Most tests send a string through ReadText,
 * which writes it to a temporary file for GEOM_ReadWavefront, and then inspect corners, normals,
 * texture corners, groups and materials. The reader answers null for a missing, cancelled or
 * refused file, and otherwise a mesh the caller must free. Progress callbacks have no context
 * argument, so Cancel and Record share the global gCalls, which has to be set to 0 before each
 * read.
 */
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "tests/Base/GeomObjSupport.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <zlib.h>

namespace {

const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// Reads OBJ text written to a private file; null as the reader gives it.
GEOM* ReadText(const TempFolder& tmp, const std::string& text, GEOM_ProgressProc progress = nullptr)
{
    return GEOM_ReadWavefront(tmp.Write("mesh.obj", text).c_str(), progress);
}

int gCalls = 0;
float gFractions[16];

int Cancel(float)
{
    ++gCalls;
    return 1;
}

int Record(float f)
{
    // Calls past 16 are still counted but not stored, so a reader that reports too often fails the
    // count check without overrunning the array.
    if (gCalls < 16)
        gFractions[gCalls] = f;
    ++gCalls;
    return 0;
}

}  // namespace

TEST(BGeomObjRead, CornerFormsAndNegativeIndices)
{
    TempFolder tmp;
    // Indices in the file count from 1 and are stored from 0; a negative one counts back from the
    // latest entry, so -3 with three vertices is 3 - 3 = 0. Texture corners have no default entry,
    // so vt 3 is stored as 2, while vn 2 stays 2. A corner without a normal gets entry 0.
    const struct {
        const char* name;
        std::string text;
        std::vector<int32_t> verts, tex, norms;
    } cases[] = {
        {"positive", std::string(kTriangle) + "f 1 2 3\n", {0, 1, 2}, {}, {0, 0, 0}},
        {"negative", std::string(kTriangle) + "f -3 -2 -1\n", {0, 1, 2}, {}, {0, 0, 0}},
        // The normal table starts with the default normal: file normal k is entry k.
        {"v//n",
         std::string(kTriangle) + "vn 0 0 1\nvn 1 0 0\nf 1//2 2//2 3//-1\n",
         {0, 1, 2},
         {},
         {2, 2, 2}},
        {"v/t/n",
         std::string(kTriangle) + "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nf 1/3/1 2/2/1 3/1/1\n",
         {0, 1, 2},
         {2, 1, 0},
         {1, 1, 1}},
        {"v/t",
         std::string(kTriangle) + "vt 0 0\nvt 1 0\nf 1/-1 2/-2 3/1\n",
         {0, 1, 2},
         {1, 0, 0},
         {0, 0, 0}},
        {"no line end", std::string(kTriangle) + "f 1 2 3", {0, 1, 2}, {}, {0, 0, 0}},
        {"CR LF", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", {0, 1, 2}, {}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        GEOM* g = ReadText(tmp, c.text);
        ASSERT_NE(g, nullptr) << c.name;
        ASSERT_EQ(g->numbElems, 1) << c.name;
        EXPECT_EQ(g->Elem(0)->type, kElemFace) << c.name;
        EXPECT_EQ(CornerList(g, 0), c.verts) << c.name;
        EXPECT_EQ(NormalList(g, 0), c.norms) << c.name;
        EXPECT_EQ(TextureList(g, 0), c.tex) << c.name;
        GEOM_Free(g);
    }
}

TEST(BGeomObjRead, StatementsSetTypesSmoothingGroupsAndMaterials)
{
    TempFolder tmp;
    GEOM* g = ReadText(tmp, std::string("# comment\nmtllib x.mtl\no thing\nvp 0.5\n") + kTriangle +
                                "v 1 1 0\n"
                                "s 3\ng left right\nf 1 2 3\n"
                                "s 35\nl 1 2\n"
                                "s 0\ng\np 4\n"
                                "usemtl skin\nfo 1 2 3 4\n"
                                "usemtl cloth\nf 2 3 4\n");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->numbElems, 5);
    EXPECT_EQ(g->numbVerts, 4);
    // A smoothing number n becomes the bit 1 << (n % 32): s 3 and s 35 both give 8, and s 0 gives
    // 1. A bare g clears both groups. Polygons read before the first usemtl have material 0, which
    // skin then takes as the first name added.
    const struct {
        int8_t type;
        uint32_t smoothing;
        bool left, right;
        int16_t material;
    } want[] = {{kElemFace, 8, true, true, 0},
                {kElemLine, 8, true, true, 0},
                {kElemPoints, 1, false, false, 0},
                {kElemFaceOutline, 1, false, false, 0},
                {kElemFace, 1, false, false, 1}};
    for (int i = 0; i < 5; ++i) {
        const ELEMENT* e = g->Elem(i);
        EXPECT_EQ(e->type, want[i].type) << i;
        EXPECT_EQ(e->smoothing, want[i].smoothing) << i;
        EXPECT_EQ(GEOM_GroupIncludesElem(g, "left", i) == 1, want[i].left) << i;
        EXPECT_EQ(GEOM_GroupIncludesElem(g, "right", i) == 1, want[i].right) << i;
        EXPECT_EQ(e->material, want[i].material) << i;
    }
    ASSERT_EQ(g->NumMaterials(), 2);
    EXPECT_STREQ(g->Material(0)->name.c_str(), "skin");
    EXPECT_STREQ(g->Material(1)->name.c_str(), "cloth");
    GEOM_Free(g);

    // Without a usemtl line the reader supplies one material named Preview, so index 0 refers to a
    // real entry.
    GEOM* plain = ReadText(tmp, std::string(kTriangle) + "f 1 2 3\nf 3 2 1\n");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->NumMaterials(), 1);
    EXPECT_STREQ(plain->Material(0)->name.c_str(), "Preview");
    EXPECT_EQ(plain->Elem(1)->material, 0);
    GEOM_Free(plain);
}

TEST(BGeomObjRead, ManyGroupsGrowTheSlots)
{
    TempFolder tmp;
    std::string text = kTriangle;
    // Slots grow while polygons are already stored: part39 is bit 7 of word 1, and part0 must keep
    // its bit.
    for (int i = 0; i < 40; ++i)
        text += "g part" + std::to_string(i) + "\nf 1 2 3\n";
    GEOM* g = ReadText(tmp, text);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numbGroups, 64);
    EXPECT_EQ(GEOM_GroupIncludesElem(g, "part39", 39), 1);
    EXPECT_EQ(GEOM_GroupIncludesElem(g, "part39", 38), 0);
    EXPECT_EQ(GEOM_GroupIncludesElem(g, "part0", 0), 1);
    GEOM_Free(g);
}

TEST(BGeomObjRead, MissingPlainFileIsRetriedCompressedAndBack)
{
    TempFolder tmp;
    const std::string text = std::string(kTriangle) + "f 1 2 3\n";
    // x.obz holds gzip data; asking for x.obj finds it.
    const std::string obz = tmp / "x.obz";
    gzFile z = gzopen(obz.c_str(), "wb");
    ASSERT_NE(z, nullptr);
    gzwrite(z, text.data(), static_cast<unsigned>(text.size()));
    gzclose(z);
    tmp.Write("y.obj", text);
    tmp.Write("w.txt", text);
    // The retry swaps between obj and obz alone: the existing w.txt does not help a request for
    // w.obj or w.dat.
    const struct {
        const char* asked;
        bool found;
    } cases[] = {{"x.obj", true}, {"y.obz", true}, {"w.obj", false}, {"w.dat", false}};
    for (const auto& c : cases) {
        GEOM* g = GEOM_ReadWavefront((tmp / c.asked).c_str(), nullptr);
        EXPECT_EQ(g != nullptr, c.found) << c.asked;
        if (g) {
            EXPECT_EQ(g->numbElems, 1) << c.asked;
        }
        GEOM_Free(g);
    }
}

TEST(BGeomObjRead, ProgressIsReportedInTenthsAndCanCancel)
{
    TempFolder tmp;
    std::string text;
    // 400 lines of 29 bytes plus the face make 11608 bytes, so a line is about 0.25 % of the file,
    // small against a tenth.
    for (int i = 0; i < 400; ++i)
        text += "v 0.000000 0.000000 0.000000\n";
    text += "f 1 2 3\n";
    gCalls = 0;
    EXPECT_EQ(ReadText(tmp, text, Cancel), nullptr);
    EXPECT_EQ(gCalls, 1);
    gCalls = 0;
    GEOM* g = ReadText(tmp, text, Record);
    ASSERT_NE(g, nullptr);
    // Reports more than 0.1 apart fit at most nine times between 0 and 1; the bounds leave one
    // either way.
    EXPECT_GE(gCalls, 8);
    EXPECT_LE(gCalls, 10);
    EXPECT_GT(gFractions[0], 0.1f);
    for (int i = 1; i < gCalls && i < 16; ++i)
        EXPECT_GT(gFractions[i] - gFractions[i - 1], 0.1f) << i;
    GEOM_Free(g);
}

TEST(BGeomObjRead, CountingPassGivesUpperBounds)
{
    TempFolder tmp;
    const std::string path =
        tmp.Write("c.obj", std::string(kTriangle) + "vn 0 0 1\nvt 0 0\nf 1 2 3\nl 1 2\n");
    BFile* f = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    ASSERT_NE(f, nullptr);
    int32_t nv = 0, ns = 0, ne = 0, nn = 0, nt = 0;
    // Corners add up over the polygons, 3 + 2 = 5.
    GEOM_FileStats(f, &nv, &ns, &ne, &nn, &nt);
    EXPECT_EQ(nv, 3);
    EXPECT_EQ(ns, 5);
    EXPECT_EQ(ne, 2);
    EXPECT_EQ(nn, 1);
    EXPECT_EQ(nt, 1);
    f->Close();
    delete f;
    // The counts still hold the values from above, so a sum of 0 shows that a null file resets
    // them.
    GEOM_FileStats(nullptr, &nv, &ns, &ne, &nn, &nt);
    EXPECT_EQ(nv + ns + ne + nn + nt, 0);
}

TEST(BGeomObjRead, DamagedTextNeverCrashes)
{
    TempFolder tmp;
    const char* texts[] = {
        "f 1 2 3\n",  // corners before any vertex: clamped to 0
        "v 1 2 3\nf 0 9 -7 x/ /\n",
        "v\nvn\nvt\nf\ns\ng\nusemtl\n",
        "f 99999999999999999999 1/2/3/4/5\n",
        "\r\n\r\n#\n",
        "",
    };
    for (const char* t : texts) {
        GEOM* g = ReadText(tmp, t);
        if (g) {
            // Accepts an index inside the vertex table, or 0 when the table is empty. A null mesh
            // is accepted too.
            for (int32_t c = 0; c < g->numbSets; ++c)
                EXPECT_TRUE(g->sets[c] >= 0 && (g->sets[c] < g->numbVerts || g->sets[c] == 0)) << t;
            GEOM_Free(g);
        }
    }
}

TEST(BGeomObjRead, FilesThatAreNotObjTextAreRefused)
{
    const std::string box =
        "# a box\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\n"
        "v 0 1 1\nf 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    // Widens ASCII to UTF-16 by putting a zero byte before each character (big-endian) or after it
    // (little-endian), with an optional byte order mark.
    const auto utf16 = [&box](bool bigEndian, bool mark) {
        std::string out;
        if (mark)
            out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : box)
            out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
        return out;
    };
    // A fixed seed gives the same noise on each run, since the standard defines the output of
    // mt19937.
    const unsigned seed = 20261229;
    std::mt19937 random(seed);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() & 0xFF);
    std::string nulInside = box;
    // Replaces the f of the fifth face; the rest stays valid text, yet one NUL refuses the whole
    // file.
    nulInside[box.find("f 3")] = '\0';
    // Strings with a NUL need an explicit length, or they would end there. Text with nothing but
    // comments or an object name gives an empty mesh, not null: refusal is for content that is not
    // OBJ.
    const struct {
        const char* name;
        std::string text;
        bool refused;
        int32_t polygons;
    } cases[] = {
        {"box", box, false, 6},
        {"UTF-16BE", utf16(true, false), true, 0},
        {"UTF-16BE with mark", utf16(true, true), true, 0},
        {"UTF-16LE with mark", utf16(false, true), true, 0},
        {"UTF-32LE with mark", std::string("\xFF\xFE\0\0", 4) + "v 0 0 0\n", true, 0},
        {"a NUL inside the text", nulInside, true, 0},
        {"a NUL in an unended last line", std::string("v 0 0 0\n\0", 9), true, 0},
        {"random bytes", noise, true, 0},
        {"prose", "Dear reader,\nthis is no mesh.\n", true, 0},
        {"comments only", "# nothing\n\n# here\n", false, 0},
        {"empty", "", false, 0},
        {"a lone object name", "o thing\n", false, 0},
    };
    TempFolder tmp;
    for (const auto& c : cases) {
        GEOM* g = ReadText(tmp, c.text);
        EXPECT_EQ(g == nullptr, c.refused) << c.name << " (seed " << seed << ")";
        if (g != nullptr) {
            EXPECT_EQ(g->numbElems, c.polygons) << c.name;
            GEOM_Free(g);
        }
    }
}

TEST(BGeomObjRead, PackedImagesAreSteppedOverWithinTheirBounds)
{
    // Version 4, 32 slots: header, two vertices, three corners, one polygon, no texture, one material.
    std::vector<int32_t> words = {32, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    words.insert(words.end(), 6, 0);
    words.insert(words.end(), {3, 0, 1, 1, 1});
    words.insert(words.end(), 5, 0);  // one 20-byte record
    words.push_back(0);               // no texture
    words.push_back(1);
    words.insert(words.end(), 10, 0);
    // Taken after the last insert, because growing the vector can move its storage. The image has
    // 38 words, 152 bytes, so an end 4 bytes earlier cuts the last material and must give null.
    const char* image = reinterpret_cast<const char*>(words.data());
    const char* end = image + 4 * words.size();
    EXPECT_EQ(GEOM_SkipNextGeom(image, end, 4), end);
    EXPECT_EQ(GEOM_SkipNextGeom(image, end - 4, 4), nullptr);

    GEOM* g = GEOM_Alloc();
    const VERTEX v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g->verts = static_cast<VERTEX*>(MEM_Append(g->verts, v, 3, nullptr));
    g->numbVerts = 3;
    const int32_t corners[3] = {0, 1, 2};
    GEOM_AddElemAsSets(g, corners, 3, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
    GEOM_AddElemAsSets(g, corners, 3, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
    g->AddMaterialName("a");
    g->AddMaterialName("b");
    // A count followed by that many indices: 2, then 1 and 7. The returned pointer is just past
    // the block.
    const int32_t block[3] = {2, 1, 7};
    const char* b = reinterpret_cast<const char*>(block);
    EXPECT_EQ(GEOM_ReadNextMaterialIndexes(g, b, b + sizeof block), b + sizeof block);
    EXPECT_EQ(g->Elem(0)->material, 1);
    EXPECT_EQ(g->Elem(1)->material, 0);  // 7 is no slot
    // 2147483647 indices of 4 bytes would take 8589934588 bytes, more than 32 bits can hold, so
    // the count must be checked against the end without wrapping.
    const int32_t huge[1] = {0x7FFFFFFF};
    const char* h = reinterpret_cast<const char*>(huge);
    EXPECT_EQ(GEOM_ReadNextMaterialIndexes(nullptr, h, h + sizeof huge), nullptr);
    GEOM_Free(g);
}

TEST(BGeomObjRead, LoadsFromSeveralThreadsAreSerialised)
{
    TempFolder tmp;
    std::string text = kTriangle;
    for (int i = 0; i < 50; ++i)
        text += "g part" + std::to_string(i % 7) + "\nf 1 2 3\n";
    const std::string path = tmp.Write("shared.obj", text);
    // One counter per thread, read after both joins, so the counters need no lock. Polygon i is in
    // part i % 7, so polygon 6 is in part6; parse state mixed between two loads would upset the
    // totals.
    int good[2] = {0, 0};
    auto load = [&](int slot) {
        for (int i = 0; i < 20; ++i) {
            GEOM* g = GEOM_ReadWavefront(path.c_str(), nullptr);
            if (g && g->numbElems == 50 && GEOM_GroupIncludesElem(g, "part6", 6) == 1)
                ++good[slot];
            GEOM_Free(g);
        }
    };
    std::thread a(load, 0), b(load, 1);
    a.join();
    b.join();
    EXPECT_EQ(good[0], 20);
    EXPECT_EQ(good[1], 20);
}

// The 3D engine's own content (share/velmora/3d/Runtime, written by tools/make-3d-content): the
// meshes read whole and clean with our OBJ reader and with assimp, the test figure's groups and
// seam, the scene text files through BFile plain and gzip-compressed, the files they name, and
// the generator's output against what ships.
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "PlatformBasics/PB_Core/PB_File.h"
#include "rv_base/rv_installdirs.h"
#include "tests/Base/GeomObjSupport.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The engine's application folder as the build lays it out beside the test programs.
std::string InstalledContent()
{
    // The "/3d" suffix makes this folder the parent of Runtime, so the "Runtime/..." paths in the
    // tables below can be joined to it with a single slash.
    return RV_DataFolderFor(PB_AppFolder()) + "/3d";
}

// The same folder in the source tree (tests run from the repository root).
const std::string kSourceContent = treepaths::InSource("share/velmora/3d");

// A row holds what a mesh has to give in full: the face count is checked against our reader and
// against assimp, and the material set has to match exactly, so a material that no polygon uses
// must not be listed.
struct MeshRow {
    const char* path;  // below the application folder
    int faces;
    std::set<std::string> materials;  // the materials its polygons use, looked up by name
};

// This table has to name exactly the .obj files that ship. A mesh without a row fails the listing
// test, and so does a row without its mesh. The number of rows also enters the file count expected
// from the generator.
const MeshRow kMeshes[] = {
    {"Runtime/geometries/Camera/Camera.obj", 15, {"Preview"}},
    {"Runtime/geometries/deform/base.obj", 6, {"base"}},
    {"Runtime/geometries/deform/wave2Sided.obj", 512, {"waveTop", "waveBottom"}},
    {"Runtime/geometries/deform/magnet.obj", 30, {"magnet1", "magnet2"}},
    {"Runtime/geometries/props/ball.obj", 96, {"Preview"}},
    {"Runtime/geometries/props/box.obj", 6, {"Preview"}},
    {"Runtime/geometries/props/ground.obj", 36, {"Preview"}},
    {"Runtime/geometries/props/cone.obj", 13, {"Preview"}},
    {"Runtime/geometries/props/coneforcefield.obj", 13, {"Preview"}},
    {"Runtime/geometries/balance/com.obj", 8, {"Preview"}},
    {"Runtime/geometries/Lights/infLite.obj", 11, {"Preview"}},
    {"Runtime/geometries/TestFigure/TestFigure.obj", 12, {"skin"}},
    {"Runtime/geometries/Humanoid/Humanoid.obj", 306, {"skin", "clothes", "hair"}},
};

// Each of these has to be a single braced block that starts with the version entry. The colon
// paths and geometry groups they name are pooled over all six files before they are compared.
const char* const kSceneTexts[] = {"Runtime/scenes/Default.ws3",
                                   "Runtime/scenes/TestFigure.ws3",
                                   "Runtime/libraries/character/TestFigure.wf2",
                                   "Runtime/libraries/character/Humanoid.wf2",
                                   "Runtime/scenes/Humanoid.ws3",
                                   "Runtime/scenes/HumanoidWalk.ws3"};
// The content library's definition table, a string-table file, and the walk take (BVH has no
// comment lines, so it carries no generator's note).
const char* const kOtherTexts[] = {"Runtime/ui/libraries.xml", "Runtime/motions/Walk.bvh"};
// The order matters: the toon ramps come first, and the ramp at index n - 1 has to show n + 1 grey
// levels. Another kind of image belongs after them, as the skin texture does.
const char* const kImages[] = {"Runtime/textures/toon/toon1.png", "Runtime/textures/toon/toon2.png",
                               "Runtime/textures/toon/toon3.png", "Runtime/textures/toon/toon4.png",
                               "Runtime/textures/toon/toon5.png", "Runtime/textures/Humanoid/skin.png"};
// The number of leading kImages entries that are ramps. The ramp test stops there and so never
// measures the skin texture.
const size_t kToonRamps = 5;
// The repose tool's reference figure and its data file.
const char* const kReposeFiles[] = {"Runtime/figures/reposeReferenceFigure",
                                    "Runtime/figures/Repose/TestFigure.dat"};

// Every regular file below `root`, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root)
{
    // A sorted set makes the result independent of the order in which the file system lists its
    // entries, so two folders can be compared directly.
    std::set<std::string> out;
    // A root that is missing or can't be opened sets ec and yields an empty set, so the caller's
    // comparison fails with the list of absent files instead of an exception.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Folders are walked into but not listed, so an empty folder leaves no trace in the
        // result. The generic form uses forward slashes, as the tables do.
        if (it->is_regular_file())
            out.insert(fs::relative(it->path(), root).generic_string());
    }
    return out;
}

std::string Bytes(const std::string& path)
{
    // Binary mode keeps line ends as they are, which the byte comparisons need. A file that can't
    // be opened reads as an empty string, so a caller that must tell missing from empty has to
    // check for the file first.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The words of a scene text file as the scene parser meets them: a word beginning with "#"
// drops the rest of its line.
bool SceneWords(const std::string& path, std::vector<std::string>* words)
{
    // The words are appended to what the vector already holds, so callers pass a fresh one. The
    // same call opens the plain files and the .gz copies.
    BFile* f = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    if (!f)
        return false;
    char word[1024];
    while (f->getword(word, sizeof word)) {
        // Only the first character of a word counts, so a "#" inside a word is kept. Without this
        // step the generator's note, which follows the opening brace, would put its own words
        // before "version".
        if (word[0] == '#') {
            char rest[1024];
            f->gets(rest, sizeof rest);
            continue;
        }
        words->push_back(word);
    }
    // The opened file belongs to this function and is released here, after the last word has been
    // read.
    delete f;
    return true;
}

// Twice the area of a polygon of the mesh, from its corner positions.
double PolygonArea2(GEOM* g, int32_t i)
{
    // Newell's method: each edge adds to a normal vector whose length is twice the area, for any
    // number of corners. The unit square (0,0), (1,0), (1,1), (0,1) in the xy plane adds 0, 0, 2
    // and 0 to n[2], which gives 2 for an area of 1.
    const ELEMENT* e = g->Elem(i);
    double n[3] = {0, 0, 0};
    for (int32_t k = 0; k < e->numCorners; ++k) {
        const VERTEX& p = g->verts[g->sets[e->firstCorner + k]];
        // The remainder leads the last corner back to the first; without that closing edge the sum
        // would not be the polygon's area.
        const VERTEX& q = g->verts[g->sets[e->firstCorner + (k + 1) % e->numCorners]];
        // The coordinates are widened to double before they are subtracted, so that small polygons
        // don't lose their area to float rounding.
        n[0] += (double(p.y) - q.y) * (double(p.z) + q.z);
        n[1] += (double(p.z) - q.z) * (double(p.x) + q.x);
        n[2] += (double(p.x) - q.x) * (double(p.y) + q.y);
    }
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

bool InGroupSlot(GEOM* g, int32_t elem, int32_t slot)
{
    // Group membership is a bit set of 32 slots to the word: slot 37 is bit 5 of word 1.
    return (g->Elem(elem)->groupBits()[slot / 32] >> (slot % 32)) & 1u;
}

TEST(ShippedContent, EveryMeshReadsWholeAndKeepsEveryPolygonAfterCleanUp)
{
    const std::string root = InstalledContent();
    std::set<std::string> listed, found;
    for (const MeshRow& row : kMeshes)
        listed.insert(row.path);
    // FilesBelow returns paths relative to Runtime, so the prefix is put back to make them
    // comparable with the table.
    for (const std::string& file : FilesBelow(root + "/Runtime"))
        if (fs::path(file).extension() == ".obj")
            found.insert("Runtime/" + file);
    EXPECT_EQ(found, listed) << "the build copies share/velmora/3d beside the programs";

    for (const MeshRow& row : kMeshes) {
        SCOPED_TRACE(row.path);
        GEOM* g = GEOM_ReadWavefront((root + "/" + row.path).c_str(), nullptr);
        // A fatal check, because everything after it reads through g.
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->numbElems, row.faces);
        EXPECT_EQ(AssimpStyleFaces(g), row.faces);
        std::set<std::string> used;
        for (int32_t i = 0; i < g->numbElems; ++i) {
            const ELEMENT* e = g->Elem(i);
            EXPECT_EQ(e->type, kElemFace) << i;
            ASSERT_GE(e->numCorners, 3) << i;
            // Collecting the vertex indices in a set shows a repeated corner: a polygon over 4, 7,
            // 7, 9 has four corners but only three distinct ones.
            std::set<int32_t> corners(g->sets + e->firstCorner, g->sets + e->firstCorner + e->numCorners);
            EXPECT_EQ(static_cast<int32_t>(corners.size()), e->numCorners) << "polygon " << i;
            // Distinct indices can still stand on one line or on one point, which gives an area of
            // about zero. The tiny bound rejects those polygons.
            EXPECT_GT(PolygonArea2(g, i), 1e-9) << "polygon " << i;
            // Polygons refer to materials by number. The comparison goes through the names, so it
            // doesn't depend on the order in which the reader numbers them.
            BGeomMaterial* m = g->Material(e->material);
            ASSERT_NE(m, nullptr) << "polygon " << i;
            used.insert(m->name.c_str());
        }
        EXPECT_EQ(used, row.materials);
        // The clean-up comes after the other checks because it works on the mesh itself. A polygon
        // it rejects would carry kElemDeleted, so no flag on any polygon means that nothing
        // shipped is degenerate by the engine's own measure.
        Geom_RemoveDegeneratedData(g);
        for (int32_t i = 0; i < g->numbElems; ++i)
            EXPECT_FALSE(g->Elem(i)->flags & kElemDeleted) << "polygon " << i;
        GEOM_Free(g);
    }
}

TEST(ShippedContent, AssimpCountsTheSameFaces)
{
    SKIP_WITHOUT_TOOL("assimp");
    const std::string root = InstalledContent();
    for (const MeshRow& row : kMeshes) {
        const std::string path = root + "/" + row.path;
        GEOM* g = GEOM_ReadWavefront(path.c_str(), nullptr);
        ASSERT_NE(g, nullptr) << row.path;
        const AssimpInfo info = ReadAssimpInfo(path);
        ASSERT_TRUE(info.ok) << row.path;
        EXPECT_EQ(info.faces, row.faces) << row.path;
        // With the check above, three counts have to agree: the table, assimp's own, and the count
        // that AssimpStyleFaces makes from our reader's mesh.
        EXPECT_EQ(info.faces, AssimpStyleFaces(g)) << row.path;
        const BOUNDING_BOX ours = UsedBounds(g);
        const float* a = &ours.minX;
        const float* b = &info.box.minX;
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(a[k], b[k], 1e-5f) << row.path << " bound " << k;
        GEOM_Free(g);
    }
}

// The sphere zone prop moves the ball down by 0.05 and scales it by 20 to make the unit sphere.
TEST(ShippedContent, TheBallBecomesTheUnitSphere)
{
    GEOM* g =
        GEOM_ReadWavefront((InstalledContent() + "/Runtime/geometries/props/ball.obj").c_str(), nullptr);
    ASSERT_NE(g, nullptr);
    // Seven rings of 12 vertices and two poles. Such a ball has 6 * 12 faces between its rings and
    // 12 around each pole, which makes the 96 in the table.
    EXPECT_EQ(g->numbVerts, 12 * 7 + 2);
    for (int32_t i = 0; i < g->numbVerts; ++i) {
        const VERTEX& v = g->verts[i];
        // Shift first, then scale: a vertex at (0, 0.1, 0) becomes 20 * (0.1 - 0.05) = 1 above the
        // centre. The tolerance of 1e-4 on the unit sphere is 5e-6 in the units of the mesh file.
        const double r = std::sqrt(20.0 * v.x * 20.0 * v.x + 20.0 * (v.y - 0.05) * 20.0 * (v.y - 0.05) +
                                   20.0 * v.z * 20.0 * v.z);
        EXPECT_NEAR(r, 1.0, 1e-4) << i;
    }
    GEOM_Free(g);
}

TEST(ShippedContent, TheTestFigureHasTwoGroupsAndWeldsAtItsSeam)
{
    GEOM* g = GEOM_ReadWavefront(
        (InstalledContent() + "/Runtime/geometries/TestFigure/TestFigure.obj").c_str(), nullptr);
    ASSERT_NE(g, nullptr);
    // The slots are found by name because a group's slot number is up to the reader. Slots with a
    // null or empty name are passed over.
    std::map<std::string, int32_t> slots;
    for (int32_t s = 0; s < g->NumGroupNames(); ++s)
        if (g->GroupName(s) && *g->GroupName(s))
            slots[g->GroupName(s)] = s;
    ASSERT_EQ(slots.size(), 2u);
    // Both names have to be present before the loop uses slots["hip"] and slots["chest"]: on a
    // missing key, operator[] would insert slot 0 and the loop would test the wrong group without
    // notice.
    ASSERT_TRUE(slots.count("hip") && slots.count("chest"));

    ASSERT_EQ(g->numbElems, 12);
    ASSERT_NE(g->tex, nullptr);
    std::set<int32_t> hipVerts, chestVerts;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        const bool hip = InGroupSlot(g, i, slots["hip"]);
        const bool chest = InGroupSlot(g, i, slots["chest"]);
        // Two booleans that differ mean one group and not the other, so this catches a polygon in
        // both groups as well as one in neither.
        EXPECT_NE(hip, chest) << "polygon " << i << " lies in exactly one group";
        // The file's order is part of the check: polygons 0 to 5 are the hip and 6 to 11 the
        // chest.
        EXPECT_EQ(hip, i < 6) << i;
        EXPECT_EQ(e->numCorners, 4) << i;
        EXPECT_EQ(g->tex->telems[i].numCorners, 4) << "texture corners of " << i;
        ASSERT_NE(g->Material(e->material), nullptr) << i;
        EXPECT_STREQ(g->Material(e->material)->name.c_str(), "skin");
        for (int32_t k = 0; k < e->numCorners; ++k)
            (hip ? hipVerts : chestVerts).insert(g->sets[e->firstCorner + k]);
    }
    // Each part has eight vertices of its own before welding, so the two parts share positions at
    // the seam but no indices.
    EXPECT_EQ(hipVerts.size(), 8u);
    EXPECT_EQ(chestVerts.size(), 8u);

    // The seam by exact positions: the chest corners that stand on hip corners.
    std::map<int32_t, int32_t> seam;
    for (int32_t c : chestVerts)
        for (int32_t h : hipVerts)
            if (g->verts[c].x == g->verts[h].x && g->verts[c].y == g->verts[h].y &&
                g->verts[c].z == g->verts[h].z)
                seam[c] = h;
    ASSERT_EQ(seam.size(), 4u);

    // After the weld, map[k] is the vertex that k was joined to, or k itself when it stayed.
    std::vector<int32_t> map(g->numbVerts, -1);
    ASSERT_EQ(GEOM_Weld(g, nullptr, nullptr, map.data()), 0);
    std::map<int32_t, int32_t> joined;
    for (int32_t k = 0; k < g->numbVerts; ++k)
        if (map[k] != k)
            joined[k] = map[k];
    // The direction counts too: the seam maps chest corners to hip corners, so the hip's vertices
    // have to be the ones that stay. Any join elsewhere in the figure would add an entry and fail
    // as well.
    EXPECT_EQ(joined, seam);
    // The corner list shows which vertices are still in use after the weld: 8 + 8 less the 4
    // joined at the seam leaves 12.
    std::set<int32_t> usedAfter(g->sets, g->sets + g->numbSets);
    EXPECT_EQ(usedAfter.size(), 12u);
    GEOM_Free(g);
}

// The humanoid: one group per body part, every polygon in exactly one; welded, the 19 parts are one
// closed skin, every edge on two polygons that run it in opposite directions.
TEST(ShippedContent, TheHumanoidsPartsWeldIntoOneClosedSkin)
{
    GEOM* g = GEOM_ReadWavefront((InstalledContent() + "/Runtime/geometries/Humanoid/Humanoid.obj").c_str(),
                                 nullptr);
    ASSERT_NE(g, nullptr);
    std::vector<int32_t> slots;
    std::set<std::string> names;
    for (int32_t s = 0; s < g->NumGroupNames(); ++s)
        if (g->GroupName(s) && *g->GroupName(s)) {
            slots.push_back(s);
            names.insert(g->GroupName(s));
        }
    EXPECT_EQ(names.size(), 19u);
    for (int32_t i = 0; i < g->numbElems; ++i) {
        // Counting over all named slots finds polygons without a group as well as polygons in
        // several.
        int in = 0;
        for (int32_t s : slots)
            in += InGroupSlot(g, i, s) ? 1 : 0;
        EXPECT_EQ(in, 1) << "polygon " << i;
    }
    // Before welding every part is open where it joins its neighbours.
    auto openEdges = [](GEOM* mesh) {
        // Every edge is counted in the direction its polygon runs it. On a closed skin with
        // consistent facing, an edge that one polygon runs from 3 to 7 is run once from 7 to 3 by
        // its neighbour.
        std::map<std::pair<int32_t, int32_t>, int> directed;
        for (int32_t i = 0; i < mesh->numbElems; ++i) {
            const ELEMENT* e = mesh->Elem(i);
            for (int32_t k = 0; k < e->numCorners; ++k)
                ++directed[{mesh->sets[e->firstCorner + k],
                            mesh->sets[e->firstCorner + (k + 1) % e->numCorners]}];
        }
        int open = 0;
        for (const auto& [edge, count] : directed) {
            auto back = directed.find({edge.second, edge.first});
            // An edge counts as open when it is run twice in the same direction, when no polygon
            // runs it back, or when more than one does. So this finds holes, flipped polygons and
            // edges shared by three or more.
            if (count != 1 || back == directed.end() || back->second != 1)
                ++open;
        }
        return open;
    };
    // Open edges have to show up before the weld; otherwise the zero after it could come from a
    // count that finds nothing.
    EXPECT_GT(openEdges(g), 0);
    std::vector<int32_t> map(g->numbVerts, -1);
    ASSERT_EQ(GEOM_Weld(g, nullptr, nullptr, map.data()), 0);
    EXPECT_EQ(openEdges(g), 0);
    GEOM_Free(g);
}

TEST(ShippedContent, SceneFilesOpenPlainAndCompressedWithEveryBraceClosed)
{
    const std::string root = InstalledContent();
    TempFolder tmp;
    for (const char* rel : kSceneTexts) {
        SCOPED_TRACE(rel);
        std::vector<std::string> words;
        ASSERT_TRUE(SceneWords(root + "/" + rel, &words));
        // The version block takes six words and the outer closing brace a seventh. The check also
        // makes the range of the first six words below valid.
        ASSERT_GE(words.size(), 7u);
        // One block that opens at the first word and closes at the last.
        int depth = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            depth += words[i] == "{" ? 1 : words[i] == "}" ? -1 : 0;
            // The depth has to stay at 1 or more until the last word and may reach 0 only there.
            // For { version { number 8.2 } } it runs 1, 1, 2, 2, 2, 1, 0, while a block that
            // closed early would fail at that word.
            ASSERT_GE(depth, i + 1 < words.size() ? 1 : 0) << "word " << i << " " << words[i];
        }
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(words.front(), "{");
        const std::vector<std::string> version = {"{", "version", "{", "number", "8.2", "}"};
        EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 6), version);

        if (!mediatest::HaveTool("gzip"))
            GTEST_SKIP() << "gzip is not installed (tools/install-deps)";
        // gzip replaces the file it packs, so it works on a copy in the temporary folder and
        // leaves the installed content alone.
        const std::string copy = tmp / fs::path(rel).filename().string();
        fs::copy_file(root + "/" + rel, copy, fs::copy_options::overwrite_existing);
        const mediatest::ToolResult r = mediatest::RunTool({"gzip", "-9", copy}, 30);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string packed = Bytes(copy + ".gz");
        ASSERT_GE(packed.size(), 2u);
        // The two bytes that start every gzip file. They prove that the second reading really goes
        // through compressed data.
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
        EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
        std::vector<std::string> unpacked;
        ASSERT_TRUE(SceneWords(copy + ".gz", &unpacked));
        EXPECT_EQ(unpacked, words);
    }
}

// Colon paths below the application folder, and the figure's geometry groups, name what ships.
TEST(ShippedContent, SceneFilesNameFilesAndGroupsThatShip)
{
    const std::string root = InstalledContent();
    std::set<std::string> paths;
    std::set<std::string> groups;
    for (const char* rel : kSceneTexts) {
        std::vector<std::string> words;
        ASSERT_TRUE(SceneWords(root + "/" + rel, &words)) << rel;
        for (size_t i = 0; i < words.size(); ++i) {
            std::string word = words[i];
            // Paths may stand in quotes in these files; the quotes are taken off so that both
            // spellings count as the same path.
            if (word.size() > 2 && word.front() == '"' && word.back() == '"')
                word = word.substr(1, word.size() - 2);
            // Searching backwards from position 0 can match only at the start of the word, which
            // makes this a prefix test.
            if (word.rfind(":Runtime:", 0) == 0)
                paths.insert(word);
            // The group's name is the second word after the keyword, so the word between is
            // skipped. The bound keeps a keyword near the end of the file from reading past the
            // words.
            if (words[i] == "geomHandlerGeom" && i + 2 < words.size())
                groups.insert(words[i + 2]);
        }
    }
    const std::set<std::string> expected = {
        ":Runtime:geometries:Camera:Camera.obj", ":Runtime:geometries:Lights:infLite.obj",
        ":Runtime:geometries:TestFigure:TestFigure.obj", ":Runtime:geometries:Humanoid:Humanoid.obj",
        ":Runtime:textures:Humanoid:skin.png"};
    // An exact match, so a scene that starts to name another file fails here until the list above
    // is extended.
    EXPECT_EQ(paths, expected);
    // Each path is taken by value because it is rewritten: ":Runtime:textures:Humanoid:skin.png"
    // becomes "/Runtime/textures/Humanoid/skin.png", and its leading slash joins it to root.
    for (std::string p : paths) {
        for (char& c : p)
            c = c == ':' ? '/' : c;
        EXPECT_TRUE(fs::is_regular_file(root + p)) << p;
    }
    const std::set<std::string> parts = {
        "hip",   "chest", "abdomen", "neck",   "head",     "lCollar", "lShldr", "lForeArm", "lHand", "lThigh",
        "lShin", "lFoot", "rCollar", "rShldr", "rForeArm", "rHand",   "rThigh", "rShin",    "rFoot"};
    EXPECT_EQ(groups, parts);
}

TEST(ShippedContent, TheGeneratorWritesTheShippedFilesAgainByteForByte)
{
    SKIP_WITHOUT_TOOL("python3");
    TempFolder tmp;
    // Two runs into separate folders show whether the output depends on anything that changes from
    // run to run, which a comparison with the shipped files alone would not tell apart from a
    // stale tree.
    for (const char* run : {"a", "b"}) {
        const mediatest::ToolResult r =
            mediatest::RunTool({"python3", treepaths::InSource("tools/make-3d-content"), "--out", tmp / run,
                                "--take-to-keys", treepaths::TakeToKeys()},
                               120);
        ASSERT_EQ(r.status, 0) << r.out;
    }
    const std::set<std::string> first = FilesBelow(tmp / "a");
    // 13 meshes, 6 scene texts, 2 other texts, 6 images and 2 repose files: 29 in all. A new kind
    // of output needs an entry in one of these tables.
    EXPECT_EQ(first.size(), std::size(kMeshes) + std::size(kSceneTexts) + std::size(kOtherTexts) +
                                std::size(kImages) + std::size(kReposeFiles));
    EXPECT_EQ(FilesBelow(tmp / "b"), first);
    const std::string shipped = std::string(kSourceContent) + "/Runtime";
    std::set<std::string> inTree;
    for (const std::string& f : FilesBelow(shipped))
        inTree.insert("Runtime/" + f);
    // The file lists are compared before the contents, so a file left in the tree that the
    // generator no longer writes is found too; the loop below walks only the generated files.
    EXPECT_EQ(inTree, first) << "run tools/make-3d-content after changing it";
    for (const std::string& rel : first) {
        SCOPED_TRACE(rel);
        const std::string bytes = Bytes(tmp / "a/" + rel);
        EXPECT_EQ(Bytes(tmp / "b/" + rel), bytes);
        EXPECT_EQ(Bytes(std::string(kSourceContent) + "/" + rel), bytes);
        EXPECT_EQ(Bytes(InstalledContent() + "/" + rel), bytes) << "the build's copy";
        // The generator's note: the first line of a mesh, the line after the opening brace of a
        // scene text, a comment after the declaration of an XML file.
        if (fs::path(rel).extension() == ".png" || fs::path(rel).extension() == ".bvh")
            continue;  // images and takes carry no note
        if (fs::path(rel).extension() == ".xml") {
            // The note has to start directly after the first line end. If it is missing, find
            // returns npos, which doesn't match that position either.
            EXPECT_EQ(bytes.find("<!-- Generated by tools/make-3d-content"), bytes.find('\n') + 1);
            continue;
        }
        const std::string note = "# Generated by tools/make-3d-content";
        // A scene text starts with a brace and a line end, two bytes that come before the note.
        // The other files that get here have to start with the note itself.
        const size_t at = bytes.rfind("{\n", 0) == 0 ? 2 : 0;
        EXPECT_EQ(bytes.compare(at, note.size(), note), 0);
    }
}

// The content library's walking humanoid carries a copy of the walk scene (tools/make-library
// copies it): the copy is the scene the generator writes.
TEST(ShippedContent, TheLibrarysWalkSceneIsTheShippedOne)
{
    const std::string copy =
        treepaths::InSource("share/velmora/Library/3D/Velmora Figures/Walking Humanoid.ws3");
    // Bytes reads a missing file as empty, so the copy's presence is checked on its own to give a
    // clear message.
    ASSERT_TRUE(fs::is_regular_file(copy)) << copy;
    EXPECT_EQ(Bytes(copy), Bytes(std::string(kSourceContent) + "/Runtime/scenes/HumanoidWalk.ws3"))
        << "run build/bin/make-library after tools/make-3d-content";
}

TEST(ShippedContent, TheToonRampsAre256By1GreyStepsFromDarkToLight)
{
    SKIP_WITHOUT_TOOL("identify");
    for (size_t n = 1; n <= kToonRamps; ++n) {
        const std::string path = InstalledContent() + "/" + kImages[n - 1];
        SCOPED_TRACE(path);
        const mediatest::ToolResult size =
            mediatest::RunTool({"identify", "-format", "%w %h %[channels]", path}, 60);
        ASSERT_EQ(size.status, 0) << size.out;
        // Only the start of the channel name is compared, after the width of 256 and the height of
        // 1, so what identify adds behind "gr" doesn't matter.
        EXPECT_EQ(size.out.substr(0, 8), "256 1 gr");
        // The image is written to standard output as raw grey, one byte for each pixel without a
        // header, so the output's size is the pixel count.
        const mediatest::ToolResult grey = mediatest::RunTool({"convert", path, "-depth", "8", "gray:-"}, 60);
        ASSERT_EQ(grey.status, 0);
        ASSERT_EQ(grey.out.size(), 256u);
        // n + 1 distinct levels, never darker to the right, black at the left and white at the right.
        std::set<unsigned char> levels(grey.out.begin(), grey.out.end());
        // Ramp 1 has two levels, black and white, and ramp 5 has six.
        EXPECT_EQ(levels.size(), n + 1);
        // The bytes are compared as unsigned because plain char may be signed, and then white
        // (255) would be -1 and sort below black.
        EXPECT_TRUE(std::is_sorted(grey.out.begin(), grey.out.end(),
                                   [](char a, char b) { return (unsigned char)a < (unsigned char)b; }));
        EXPECT_EQ((unsigned char)grey.out.front(), 0);
        EXPECT_EQ((unsigned char)grey.out.back(), 255);
    }
}

}  // namespace

/*
 * Exercises a 3D mesh layer through its public interface: fresh settings, the saved text form,
 * model import by path, channel numbering, media gathering and actor groups. Text goes through
 * layertext, which saves a layer to a string or loads a section into one, giving back success and
 * an error message. Table-driven tests build a new layer for each row, so nothing carries over
 * between rows. The console log of RV_Lua belongs to the whole process, so the test that reads it
 * clears it before and after.
 */
#include "lib_quro/mesh3dlayer.h"

#include "lib_quro/animval.h"
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_message.h"
#include "rv_scripting/rv_lua.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/layer_text_util.h"
#include "tests/lib_quro/mesh3d_layer_util.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Mesh3DLayer, NewLayerTakesItsBaseSettings)
{
    Mesh3DLayer layer;
    EXPECT_EQ(layer.LayerType(), QuroLayer::LT_3D);
    EXPECT_EQ(layer.CountRenderPasses(), 1);
    EXPECT_EQ(layer.LayerParentBone(), -3);
    EXPECT_FALSE(layer.HasScaleCompensation());
    // Only the bit of value 2 has to be clear; the other quality bits are left open.
    EXPECT_EQ(layer.QualityFlags() & 2, 0);
    EXPECT_FLOAT_EQ(layer.EdgeOffset(), 0.05f);
    EXPECT_EQ(layer.PickedFace(), -1);
    EXPECT_EQ(layer.LayerDuration(), -1);
    EXPECT_NE(Mesh3DLayer::KorvuLock(), nullptr);
    // Two calls have to give the same pointer: the lock is shared by all callers, and one created
    // per call would exclude nobody.
    EXPECT_EQ(Mesh3DLayer::KorvuLock(), Mesh3DLayer::KorvuLock());
}

TEST(Mesh3DLayer, NewLayerSavesItsSectionAndReadsBackEqual)
{
    Mesh3DLayer layer;
    const std::string text = layertext::SaveLayer(layer);
    // Each entry is looked up as a plain substring, so these checks say nothing about order or
    // nesting; the two comparisons below cover the order.
    for (const char* line : {"### mesh3d layer values", "external_model \"\"", "3d_options",
                             "3d_shading_mode 1", "3d_reset_z false", "edge_offset 0.05", "mesh"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_LT(text.find("3d_options"), text.find("edge_offset"));
    // The word "mesh" already occurs in the section's heading, so the mesh block is located by the
    // last occurrence, not the first.
    EXPECT_LT(text.find("edge_offset"), text.rfind("mesh"));

    Mesh3DLayer back;
    std::string error;
    ASSERT_TRUE(layertext::LoadLayer(back, text, &error)) << error;
    // Comparing the second save with the first covers each value the section writes, without
    // naming fields one by one.
    EXPECT_EQ(layertext::SaveLayer(back), text);
    EXPECT_EQ(back.Mesh()->CountFaces(), 0);
    // A mesh without faces still has one material, which GatheringCopiesTheMaterialFiles relies on
    // when it uses Material(0) directly.
    EXPECT_EQ(back.Mesh()->CountMaterials(), 1);
}

TEST(Mesh3DLayer, ResetZOnlyInsideTheOptionsBlock)
{
    struct Row {
        const char* name;
        const char* section;
        bool resetZ;
    };
    // Both sections have to load. The bare word is accepted together with its value, unlike the
    // unknown word in UnknownWordStopsTheLoad, but leaves the option at false.
    const Row rows[] = {
        {"layer word is read and ignored", "{\nreset_z true\n}\n", false},
        {"options word sets it", "{\n3d_options\n[\n3d_reset_z true\n]\n}\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh3DLayer layer;
        std::string error;
        ASSERT_TRUE(layertext::LoadLayer(layer, row.section, &error)) << error;
        EXPECT_EQ(layer.f3DOptions.fResetZ, row.resetZ);
    }
}

// A version-19 document re-imports its OBJ after the stored mesh, so the file's data wins; later
// versions keep the stored mesh.
TEST(Mesh3DLayer, OldDocumentsReimportTheirModel)
{
    TempFolder folder;
    // The cube has 8 points and the stored block 3, so the point count alone tells which of the
    // two meshes the layer ended up with.
    const std::string obj = mesh3dlayertest::WriteFile(folder.File("cube.obj"), mesh3dlayertest::CubeObj());
    // A stored block of three points, in a form every version reads.
    const std::string section =
        "{\nexternal_model \"" + obj + "\"\nmesh\n[\npoints 3\n0 0 0\n1 0 0\n0 1 0\n]\n}\n";
    struct Row {
        int version;
        int points;
    };
    // Versions 19 and 20 sit on either side of the change: the same section gives 8 points when
    // read as 19 and 3 when read as 20.
    for (const Row& row : {Row{19, 8}, Row{20, 3}}) {
        SCOPED_TRACE(row.version);
        Mesh3DLayer layer;
        std::string error;
        ASSERT_TRUE(layertext::LoadLayer(layer, section, &error, row.version)) << error;
        EXPECT_EQ(layer.Mesh()->CountPoints(), row.points);
        // The path is kept in both versions, even where the file's geometry is not used.
        EXPECT_STREQ(layer.SourceMesh(), obj.c_str());
    }
}

// A count from `assimp info` ("Faces:", "Vertices:"), or -1.
int AssimpCount(const std::string& path, const std::string& key)
{
    const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path}, 60);
    if (r.status != 0)
        return -1;
    // The leading newline ties the key to the start of a line, so a longer label that merely ends
    // in it does not match. For "\nFaces:  12" the substring starts after the colon, and stoi
    // skips the blanks and reads 12.
    const size_t at = r.out.find("\n" + key);
    return at == std::string::npos ? -1 : std::stoi(r.out.substr(at + 1 + key.size()));
}

// Models reach the layer's mesh as the independent reader sees them (it splits quads in two).
TEST(Mesh3DLayer, ModelsLoadAsAssimpReadsThem)
{
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed";
    TempFolder folder;
    const std::string cube = mesh3dlayertest::WriteFile(folder.File("cube.obj"), mesh3dlayertest::CubeObj());
    Mesh3DLayer layer;
    layer.SetSourceMesh(cube.c_str());
    EXPECT_EQ(layer.Mesh()->CountPoints(), AssimpCount(cube, "Vertices:"));
    // The cube's six quads are twelve triangles to the tool, hence 2 * 6 = 12.
    EXPECT_EQ(2 * layer.Mesh()->CountFaces(), AssimpCount(cube, "Faces:"));

    const std::string wuson = "/usr/share/assimp/models/OBJ/WusonOBJ.obj";
    // The cube checks have already run here, and a failure among them still fails the test despite
    // the skip.
    if (!std::filesystem::exists(wuson))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    Mesh3DLayer model;
    model.SetSourceMesh(wuson.c_str());
    EXPECT_EQ(model.Mesh()->CountFaces(), 3732);
    // No doubling for this model: its face count matches the tool's one to one.
    EXPECT_EQ(model.Mesh()->CountFaces(), AssimpCount(wuson, "Faces:"));
}

TEST(Mesh3DLayer, SourcePathsByExtension)
{
    TempFolder folder;
    const std::string obj = mesh3dlayertest::WriteFile(folder.File("box.OBJ"), mesh3dlayertest::CubeObj());
    const std::string scene = mesh3dlayertest::WriteFile(folder.File("figure.ws3"), "not a scene");
    struct Row {
        std::string path;
        int faces;
    };
    // The upper-case ".OBJ" has to import like a lower-case one. In the other rows nothing is
    // imported, yet the path is still stored as given, and a .ws3 file that holds no scene does
    // not turn the layer into a Korvu layer.
    for (const Row& row : {Row{obj, 6}, Row{scene, 0}, Row{folder.File("notes.txt"), 0}, Row{"", 0}}) {
        SCOPED_TRACE(row.path);
        Mesh3DLayer layer;
        layer.SetSourceMesh(row.path.c_str());
        EXPECT_STREQ(layer.SourceMesh(), row.path.c_str());
        EXPECT_EQ(layer.Mesh()->CountFaces(), row.faces);
        EXPECT_FALSE(layer.IsKorvuLayer());
    }
}

// Override entries are read into a scratch channel and dropped without a scene; a damaged count
// stops the load with the reader's message.
TEST(Mesh3DLayer, OverrideBlocksWithoutAScene)
{
    // The entry's channel text is produced by AnimVal itself, so the row follows its save format
    // instead of repeating it by hand.
    AnimVal channel;
    channel.SetValue(0, 0.25f);
    RV_MemStream block;
    block.OpenWrite();
    channel.Save(&block, true);
    // The length is passed explicitly, so the copy does not depend on a terminator in the stream's
    // buffer.
    const std::string channelText(block.RawData(), static_cast<size_t>(block.FileSize()));
    struct Row {
        const char* name;
        std::string section;
        bool ok;
    };
    // In the good rows edge_offset follows the entries. Reading it as 0.5, not the default 0.05,
    // shows that the reader consumed exactly the announced entries and went on at the right word.
    const Row rows[] = {
        {"one entry",
         "{\nnum_override_parms 1\n\"Fig\" \"arm\" \"Arm\" 2\n" + channelText + "edge_offset 0.5\n}\n", true},
        {"no entries", "{\nnum_override_parms 0\nedge_offset 0.5\n}\n", true},
        {"negative count", "{\nnum_override_parms -1\n}\n", false},
        {"absurd count", "{\nnum_override_parms 2000000000\n}\n", false},
        {"entry cut short", "{\nnum_override_parms 1\n\"Fig\" \"arm\"\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh3DLayer layer;
        std::string error;
        EXPECT_EQ(layertext::LoadLayer(layer, row.section, &error), row.ok) << error;
        if (row.ok) {
            EXPECT_FLOAT_EQ(layer.EdgeOffset(), 0.5f);
            // The entry names a figure and an actor, but reading it must not create a group.
            EXPECT_EQ(layer.CountKorvuActorGroups(), 0);
        } else {
            EXPECT_NE(error.find("Read error at line"), std::string::npos) << error;
        }
    }
}

TEST(Mesh3DLayer, UnknownWordStopsTheLoad)
{
    Mesh3DLayer layer;
    std::string error;
    // The section is otherwise well formed and closed, so the unknown word is the only thing that
    // can stop the load.
    EXPECT_FALSE(layertext::LoadLayer(layer, "{\nfrobnicate 3\n}\n", &error));
    EXPECT_NE(error.find("Unknown keyword: frobnicate"), std::string::npos) << error;
}

TEST(Mesh3DLayer, ExportWritesNothingForOtherTypes)
{
    Mesh3DLayer layer;
    // With a face in the mesh, an empty output can only come from the export type, not from an
    // empty mesh.
    mesh3dlayertest::AddQuad(layer.Mesh(), -1, -1, 1, 1, 0, 0);
    RV_MemStream out;
    out.OpenWrite();
    RV_Message message;
    layer.Export(&out, static_cast<QuroExportType>(3), message);
    EXPECT_EQ(out.FileSize(), 0);
}

TEST(Mesh3DLayer, OwnChannelsComeFirst)
{
    Mesh3DLayer layer;
    QuroLayer base;
    // The layer puts two channels in front of the inherited ones, so base channel n is found at n
    // + 2; index 2 below is the base's index 0.
    EXPECT_EQ(layer.NumChannels(), base.NumChannels() + 2);

    QuroLayerChannel info;
    layer.GetChannelInfo(0, &info);
    EXPECT_EQ(info.channelID, 10080);
    EXPECT_EQ(info.subChannelCount, 0);
    EXPECT_FALSE(info.showsInGraph);
    layer.GetChannelInfo(1, &info);
    EXPECT_EQ(info.channelID, 10081);
    EXPECT_EQ(info.subChannelCount, 0);
    EXPECT_TRUE(info.selectionBased);
    EXPECT_TRUE(info.separatorAfter);
    // Both own channels report no sub-channels while no actor group is selected, so asking for
    // sub-channel 0 has to give null.
    EXPECT_EQ(layer.Channel(1, 0, nullptr), nullptr);
    EXPECT_EQ(layer.Channel(0, 0, nullptr), nullptr);

    QuroLayerChannel baseInfo;
    base.GetChannelInfo(0, &baseInfo);
    layer.GetChannelInfo(2, &info);
    EXPECT_EQ(info.channelID, baseInfo.channelID);
    // Compared by address: the channel handed out is the layer's own member, not a copy. The cast
    // gives the base-class pointer that Channel returns.
    EXPECT_EQ(layer.Channel(2, 0, nullptr), static_cast<AnimChannel*>(&layer.fTranslation));
}

// Every material's texture and then opacity file is copied into the gather folder, movies apart from
// images, and its path becomes relative to that folder. Empty paths and files that cannot be copied
// keep their paths. In a document, two files of one name from different folders get distinct names.
TEST(Mesh3DLayer, GatheringCopiesTheMaterialFiles)
{
    TempFolder folder;
    const std::string wood = folder.Write("art/wood.png", "wood");
    const std::string otherWood = folder.Write("other/wood.png", "other wood");
    const std::string mask = folder.Write("art/mask.png", "mask");
    const std::string clip = folder.Write("art/clip.mov", "clip");
    const std::string missing = folder.File("art/missing.png");
    const std::string gather = folder.Mkdir("gathered");

    // Handed to the document and not deleted by the test; doc has to stay in scope for as long as
    // the layer and its materials are used.
    Mesh3DLayer* layer = new Mesh3DLayer();
    auto doc = mesh3dlayertest::DocumentWith(layer, 32, 32);
    M_Mesh3D* mesh = layer->Mesh();
    mesh->Material(0)->texturePath = wood.c_str();
    mesh->Material(0)->opacityPath = mask.c_str();
    // The returned pointers are still used after further materials are added, so adding one must
    // not move those already there.
    M_Material3D* second = mesh->CreateNewMaterial("second");
    second->texturePath = clip.c_str();
    second->opacityPath = missing.c_str();
    M_Material3D* third = mesh->CreateNewMaterial("third");
    third->texturePath = otherWood.c_str();
    M_Material3D* plain = mesh->CreateNewMaterial("plain");
    layer->GatherMediaFiles(gather.c_str());

    struct Row {
        const char* name;
        // A reference to the material's own path, so each row shows what gathering left there.
        const RV_Path& path;
        std::string expected;
        std::string content;  // of the copy; empty: nothing copied
    };
    // For a copied file, expected is relative to the gather folder; for one left alone it is the
    // whole unchanged path. The first wood.png takes the plain name, so the one from the other
    // folder becomes wood_2.png, and its content proves that the right file was copied under that
    // name.
    const Row rows[] = {
        {"texture", mesh->Material(0)->texturePath, "Images/wood.png", "wood"},
        {"opacity map", mesh->Material(0)->opacityPath, "Images/mask.png", "mask"},
        {"movie texture", second->texturePath, "Movies/clip.mov", "clip"},
        {"missing file", second->opacityPath, missing, ""},
        {"same name, other folder", third->texturePath, "Images/wood_2.png", "other wood"},
        {"no texture", plain->texturePath, "", ""},
        {"no opacity map", plain->opacityPath, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy is named by its path in the gathered folder, which a save there names relatively.
        EXPECT_EQ(std::string(row.path), row.content.empty() ? row.expected : gather + "/" + row.expected);
        if (!row.content.empty()) {
            EXPECT_EQ(TempFolder::Read(gather + "/" + row.expected), row.content);
        }
    }
    // A source that cannot be read must not leave an empty file behind either.
    EXPECT_FALSE(std::filesystem::exists(gather + "/Images/missing.png"));
}

// Without a figure scene a group has no actor: every query gives its empty answer.
TEST(Mesh3DLayer, ActorGroupsWithoutAScene)
{
    // Cleared first so that the message found below can only come from the out-of-range call.
    RV_Lua::ClearConsoleLog();
    Mesh3DLayer layer;
    EXPECT_EQ(layer.GetKorvuActorGroup(0), nullptr);
    EXPECT_NE(std::string(RV_Lua::ConsoleLog()).find("Mesh3DLayer:GetKorvuActorGroup - out of range"),
              std::string::npos);
    const int g = layer.CreateKorvuActorGroup("Fig", "arm", "Arm");
    // The same three names find the existing group again. Null names are accepted and open a new
    // group at the next index, whose figure name becomes "Unknown Figure".
    EXPECT_EQ(layer.CreateKorvuActorGroup("Fig", "arm", "Arm"), g);
    EXPECT_EQ(layer.CreateKorvuActorGroup(nullptr, nullptr, nullptr), g + 1);
    KorvuActorGroup* group = layer.GetKorvuActorGroup(g);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CountParameters(), 0);
    // With no parameters even index 0 is out of range, and the group answers with an empty name,
    // the range -1 to 1 and a null channel.
    EXPECT_STREQ(group->ParameterName(0), "");
    EXPECT_FLOAT_EQ(group->ParameterMinVal(0), -1.0f);
    EXPECT_FLOAT_EQ(group->ParameterMaxVal(0), 1.0f);
    EXPECT_EQ(group->Parameter(0, true), nullptr);
    EXPECT_EQ(group->PrimaryParameterID(), -1);
    EXPECT_STREQ(layer.GetKorvuActorGroup(g + 1)->fFigureName, "Unknown Figure");

    // Channel 1 depends on the selection, so a group and a parameter are selected before asking
    // again; the group has no parameters, so the answer is still null.
    layer.SetSelectedKorvuActorGroup(g);
    group->fSelectedParameter = 0;
    EXPECT_EQ(layer.Channel(1, 0, nullptr), nullptr);
    // Nothing is asserted here: the call only has to return normally with a group that has no
    // actor.
    layer.UpdateKorvuParameters();
    RV_Lua::ClearConsoleLog();
}

}  // namespace

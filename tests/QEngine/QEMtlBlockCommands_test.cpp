// Materials: the actor's and figure's lists, animatable material channels, the material block
// read into actors and figures and written back, material files and material collections.
#include "QEngine/QEMtlBlockCommands.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMaterialParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneObjectNameTag.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QETextureHandler.h"
#include "raytrace/QR_World.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

// Puts a new material on the actor and returns it. AddMaterial leaves the pointer in slot.mtl, and
// the slot itself is a local that dies here, so the material must live on in the actor's list. Its
// diffuse and specular colours are random, so a test that needs given values sets them itself.
MEMaterial* Own(QEActor3D* actor, const char* name)
{
    BGeomMaterial slot;
    slot.SetName(name);
    actor->AddMaterial(&slot);
    return slot.mtl;
}

// Reads "material <name> { body }" into the owner through a block parser with the material keywords.
void ReadBlock(QEScene* scene, QESceneObject* owner, const std::string& text)
{
    // The owner travels as the parser's data, typed as a plain scene object, so the same helper
    // serves actors and figures. Each call builds a new parser, and nothing carries over between
    // two reads except what was stored in the owner or in globals.
    QEParser parser;
    parser.SetScene(scene);
    parser.SetData(owner);
    addMaterialBlockCommands(&parser, false);
    // The added braces stand for the enclosing block of a real file, so callers pass just the
    // material blocks themselves. A body such as "material skin\n{\n...}" therefore sits one level
    // deep, as it would inside an actor.
    MemoryFile file("{\n" + text + "\n}\n");
    parser.ParseAsciiStream(&file);
}

// Common ground for the tests here: one scene with one prop that keeps its own materials. File
// version 8.2 lies above 3.0, below which a figure's blocks spread to its other materials, so a
// test about old files has to lower it.
struct MaterialTest : ::testing::Test {
    MaterialTest()
    {
        AlertLog::Installed().Clear();
        gIOFlags = kIOIdle;
        gFileVersion = 8.2f;
        prop = s.NewActor("box");
        // With this flag the prop uses its own list. An actor that has neither the flag nor a
        // figure gets null from AddNewMaterialName and GetMaterialPtr.
        prop->mFlags |= kActorCustomMaterial;
    }
    // Member initialisers run before the constructor body, so flags and version take the values
    // the globals had before the body overwrites them. Assigning the globals in an earlier
    // initialiser would lose the old values.
    Restore<uint32_t> flags{gIOFlags};
    Restore<float> version{gFileVersion};
    LayerScene s;
    QEActor3D* prop;
};

// ==== lists ======================================================================================

TEST_F(MaterialTest, LookUpNeverMatchesAnEmptyNameAndDeleteUnlinksAnywhere)
{
    // A material whose name really is empty is in the list, so a null result for "" shows that the
    // look-up refuses the name, not just that nothing matched.
    MEMaterial* unnamed = Own(prop, "");
    MEMaterial* a = Own(prop, "a");
    MEMaterial* b = Own(prop, "b");
    EXPECT_EQ(prop->FindMaterialByInternalName(""), nullptr);
    EXPECT_EQ(prop->FindMaterialByInternalName(nullptr), nullptr);
    EXPECT_EQ(prop->FindMaterialByInternalName("b"), b);
    prop->DeleteMaterial(b);  // the last one
    EXPECT_EQ(prop->FindMaterialByInternalName("b"), nullptr);
    // Removing the tail has to clear the link of the one before it; otherwise a walk of the list
    // would go on from a into the deleted b.
    EXPECT_EQ(a->mNext, nullptr);
    // This material lives on the stack and is in no list. DeleteMaterial must leave it alone:
    // deleting it would destroy an object that the end of the scope destroys again.
    MEMaterial stranger(1, nullptr);
    prop->DeleteMaterial(&stranger);
    prop->DeleteMaterial(unnamed);
    // The unnamed material was the head, so its removal must move mMaterials itself on to a, not
    // just change a link inside the list.
    EXPECT_EQ(prop->mMaterials, a);
    prop->DeleteMaterial(a);  // the only one
    EXPECT_EQ(prop->mMaterials, nullptr);
}

TEST_F(MaterialTest, NewMaterialsGetRandomColoursInTheirRanges)
{
    const unsigned seed = 7;
    // Replaying one seed predicts the colours: six draws, three from 0 to 1 for the diffuse colour
    // and then three from 0 to 0.2 for the specular one. The test pins the order and the number of
    // draws too, since an extra draw in between would shift each later value.
    MATH_RandomSeed(seed);
    double expected[6];
    for (int i = 0; i < 6; ++i)
        expected[i] = MATH_Random2(0.0, i < 3 ? 1.0 : 0.2);
    MATH_RandomSeed(seed);
    MEMaterial* first = Own(prop, "first");
    EXPECT_FLOAT_EQ(first->mKd.r, static_cast<float>(expected[0])) << "seed " << seed;
    EXPECT_FLOAT_EQ(first->mKd.b, static_cast<float>(expected[2]));
    EXPECT_FLOAT_EQ(first->mKs.r, static_cast<float>(expected[3]));
    EXPECT_FLOAT_EQ(first->mKs.b, static_cast<float>(expected[5]));
    // Made at once, two materials still differ; the owner's hook sees each new one.
    std::vector<MEMaterial*> made;
    // A lambda without captures converts to the plain function pointer the hook takes, so the list
    // has to come in through the void pointer stored as callback data.
    prop->mMaterialCallback = [](MEMaterial* m, void* list) {
        static_cast<std::vector<MEMaterial*>*>(list)->push_back(m);
    };
    prop->mMaterialCallbackData = &made;
    MEMaterial* second = Own(prop, "second");
    EXPECT_NE(first->mKd.r, second->mKd.r);
    // The hook was set after first was made, so the list must hold second alone.
    EXPECT_EQ(made, std::vector<MEMaterial*>{second});
    // Taken off before the loop, which would otherwise push 50 more materials. The prop also
    // outlives made, a local of this test, and must not be left with a hook that writes into it.
    prop->mMaterialCallback = nullptr;
    for (int i = 0; i < 50; ++i) {
        MEMaterial* m = Own(prop, ("m" + std::to_string(i)).c_str());
        for (float c : {m->mKd.r, m->mKd.g, m->mKd.b}) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LE(c, 1.0f);
        }
        for (float c : {m->mKs.r, m->mKs.g, m->mKs.b}) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LE(c, 0.2f);
        }
        // The ambient colour is not drawn at random: it stays black, and the diffuse alpha stays
        // 1.
        EXPECT_EQ(m->mKa.r + m->mKa.g + m->mKa.b, 0.0f);
        EXPECT_EQ(m->mKd.a, 1.0f);
    }
}

// The first IncludeActorMaterials call makes a figure material for the name "skin". The second
// finds it by name and points the other mesh's slot at it, so the figure's list ends with one
// entry and not two.
TEST_F(MaterialTest, TwoBodyPartsWithASkinSlotShareOneFigureMaterial)
{
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    QEActor3D* parts[2] = {s.NewActor("lArm"), s.NewActor("rArm")};
    for (QEActor3D* part : parts) {
        part->mGeom = GEOM_Alloc();
        // The mesh is allocated here and does not come from a geometry cache, so the actor is
        // marked as its owner.
        part->mOwnsGeom = true;
        GEOM_AddMaterialName(part->mGeom, "skin");
        part->mFigure = &figure;
        figure.IncludeActorMaterials(part);
    }
    ASSERT_NE(figure.mMaterials, nullptr);
    EXPECT_EQ(figure.mMaterials->mNext, nullptr);
    EXPECT_EQ(parts[0]->mGeom->Material(0)->mtl, figure.mMaterials);
    EXPECT_EQ(parts[1]->mGeom->Material(0)->mtl, figure.mMaterials);
    // The figure is a local and dies when the test body ends, before the fixture's scene does. The
    // actors must not keep a pointer to it.
    for (QEActor3D* part : parts)
        part->mFigure = nullptr;
}

// Two slots, "skin" and "eye", and three materials on the part: the fold makes a figure material
// for each one a slot uses, copies the values over, points the slots at the figure's list and
// drops the part's custom flag.
TEST_F(MaterialTest, CustomMaterialsOfBodyPartsFoldIntoTheFigure)
{
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    std::vector<std::string> made;
    figure.mMaterialCreatedFunc = [](MEMaterial* m, void* names) {
        static_cast<std::vector<std::string>*>(names)->push_back(m->mInternalName.c_str());
    };
    figure.mMaterialCreatedData = &made;
    QEActor3D* part = s.NewActor("head");
    part->mGeom = GEOM_Alloc();
    part->mOwnsGeom = true;
    GEOM_AddMaterialName(part->mGeom, "skin");
    GEOM_AddMaterialName(part->mGeom, "eye");
    part->mFlags |= kActorCustomMaterial;
    // Gives the part a material for each name in its mesh. "unused" is added afterwards and has no
    // slot, which is what marks it out to be dropped.
    part->ValidateGeomMaterials();
    Own(part, "unused");
    // A fresh material has an exponent of 50, so finding 10 on the figure's skin later shows that
    // the part's values were carried over.
    part->FindMaterialByInternalName("skin")->mNsExponent = 10.0f;
    // The link is needed both ways: the figure reaches its parts through mActorList, and the part
    // reaches its figure through mFigure.
    figure.mActorList.Append(part);
    part->mFigure = &figure;

    EXPECT_EQ(TempSetCustomMaterialsUnique(&figure), 0);
    // The hook saw two creations, in the order of the mesh slots. "unused" would appear here if
    // the fold went by the part's material list and not by what the mesh uses.
    EXPECT_EQ(made, (std::vector<std::string>{"skin", "eye"}));
    EXPECT_EQ(part->FindMaterialByInternalName("unused"), nullptr);
    EXPECT_NE(part->FindMaterialByInternalName("eye"), nullptr);
    MEMaterial* skin = figure.FindMaterialByInternalName("skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_FLOAT_EQ(skin->mNsExponent, 10.0f);
    // The slot now points at the figure's own material, so a later change to that material shows
    // on this part.
    EXPECT_EQ(part->mGeom->Material(0)->mtl, skin);
    EXPECT_EQ(part->mFlags & kActorCustomMaterial, 0u);
    EXPECT_TRUE(materialUsed(part->mGeom, skin));
    // A null mesh uses no material, and the question may be asked without checking for one first.
    EXPECT_FALSE(materialUsed(nullptr, skin));
    // Both links are undone by hand because the figure dies at the end of the body while the part
    // belongs to a scene that lives longer.
    figure.mActorList.Remove(part);
    part->mFigure = nullptr;
}

TEST_F(MaterialTest, NewMaterialNamesJoinTheMeshAndTheListTheActorUses)
{
    prop->mGeom = GEOM_Alloc();
    prop->mOwnsGeom = true;
    // AddNewMaterialName takes a writable char pointer, so the name is an array and not a string
    // literal.
    char name[] = "paint";
    MEMaterial* paint = prop->AddNewMaterialName(name);
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(prop->AddNewMaterialName(name), paint);  // found, not made again
    // The repeated call found the material and added no second slot to the mesh.
    EXPECT_EQ(prop->mGeom->NumMaterials(), 1);
    EXPECT_EQ(prop->GetMaterialPtr(), prop->mMaterials);
    EXPECT_EQ(prop->mStorageKind, 5);  // the mesh no longer matches its file

    QEActor3D* loose = s.NewActor("loose");  // a body part without custom materials or figure
    // With no list to join, the call makes nothing and returns null.
    EXPECT_EQ(loose->AddNewMaterialName(name), nullptr);
    EXPECT_EQ(loose->GetMaterialPtr(), nullptr);
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    loose->mFigure = &figure;
    // Once the actor has a figure the same call succeeds, and the material lands in the figure's
    // list. No mesh was given to this actor, so the call does not depend on one.
    MEMaterial* shared = loose->AddNewMaterialName(name);
    EXPECT_EQ(shared, figure.mMaterials);
    EXPECT_EQ(loose->GetMaterialPtr(), figure.mMaterials);
    loose->mFigure = nullptr;
}

TEST_F(MaterialTest, ModifiedMarksPassBetweenFigureAndActors)
{
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    QEActor3D* part = s.NewActor("hip");
    figure.mActorList.Append(part);
    part->mFigure = &figure;
    EXPECT_FALSE(part->CheckMtlModified());
    // The second argument decides whether the figure is touched: with false, the mark stays on the
    // actor and the figure still reports itself unmodified.
    part->SetMtlModified(true, false);
    EXPECT_TRUE(part->CheckMtlModified());
    EXPECT_FALSE(figure.CheckMtlModified());
    part->SetMtlModified(false, true);
    EXPECT_FALSE(part->CheckMtlModified());
    figure.SetMtlModified(true);
    EXPECT_TRUE(part->CheckMtlModified());  // through the figure's mark
    // The bit was cleared a few steps earlier with SetMtlModified(false, true), so it got here
    // from the figure's mark. The actor ends up carrying the mark itself and not just reporting
    // it.
    EXPECT_NE(part->mFlags & kActorMtlModified, 0u);
    figure.mActorList.Remove(part);
    part->mFigure = nullptr;
}

TEST_F(MaterialTest, FigureSurfaceColoursAreReadTimesTheirIntensity)
{
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    // The fourth number is the intensity. GetKd multiplies it in, so 0.5 times 0.5 gives 0.25 for
    // each channel.
    const float kd[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    std::copy(kd, kd + 4, figure.mKdColor);
    float r, g, b;
    figure.GetKd(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.25f);
    EXPECT_FLOAT_EQ(g, 0.25f);
    EXPECT_FLOAT_EQ(b, 0.25f);
    // SetKs takes no intensity, yet 0.4 must come back as 0.4. The stored colour times the stored
    // intensity therefore has to equal what was passed in, whatever intensity was there before.
    figure.SetKs(0.2f, 0.4f, 0.6f);
    figure.GetKs(&r, &g, &b);
    EXPECT_FLOAT_EQ(g, 0.4f);
}

TEST(MaterialNames, LegalRendererNames)
{
    // The name is a writable array because the function takes a non-const pointer. The space and
    // the colon each become an underscore, while letters and digits stay as they are.
    char name[] = "Left Arm:1";
    EXPECT_STREQ(MakeLegalQRBName(name), "Left_Arm_1");
    EXPECT_EQ(MakeLegalQRBName(nullptr), nullptr);
}

// Preview lines into a small 32-bit bucket, without anti-aliasing so that pixels hold the colour.
struct PreviewTarget {
    PreviewTarget()
    {
        // Rows are kSize * 4 = 68 bytes apart, four bytes for each of 17 pixels. The bucket keeps
        // a raw pointer into pixels, so the vector must not be resized, and a copy of this struct
        // would still draw into the original's pixels.
        bucket.Set(pixels.data(), kSize * 4, kSize, kSize, 32, true);
        context.mLineScanner.mBucket = &bucket;
        // The clip spans the whole 17 by 17 bucket, so the test lines, which stay between 1.5 and
        // 14.5, lose nothing at the edges.
        context.mLineScanner.mClip = CPB_Rect{0, 0, kSize, kSize};
        context.mLineScanner.mAntiAlias = 0;
    }
    static constexpr int kSize = 17;
    // Taken before any test changes the global. Building a target does not switch the drawing
    // context; a test has to do that itself.
    Restore<CPB_Context3d*> saved{gVrelDContext};
    CPB_Context3d context;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kSize * kSize, 0);
    CPB_PixelBucket bucket{};
};

TEST(PreviewDrawing, LinesDrawInTheForegroundColourWhateverTheirDepth)
{
    PreviewTarget four, six;
    // Channels have 16 bits and the context keeps the upper eight: 0xFF80 gives FF, 0x8000 gives
    // 80 and 0x01FF gives 01. The last one tells cutting from rounding, which would give 02.
    const RGBColor orange = {0xFF80, 0x8000, 0x01FF};
    gVrelDContext = &four.context;
    VrelRGBForeColor(&orange);
    EXPECT_EQ(gVrelDContext->mForeColor, 0xFF8001u);
    VrelLineTo(1.5f, 2.5f, 14.5f, 9.5f, 1);
    EXPECT_EQ(gVrelDContext->mLineMode, 0u);
    gVrelDContext = &six.context;
    VrelRGBForeColor(&orange);
    // The same end points with depths of 100 and -3 added, and a different last argument.
    // Comparing the two pixel buffers shows that neither changes what is drawn.
    VrelLineTo(1.5f, 2.5f, 100.0f, 14.5f, 9.5f, -3.0f, 0);
    EXPECT_EQ(four.pixels, six.pixels);
    int drawn = 0;
    for (uint32_t p : four.pixels)
        if (p != 0) {
            // The top byte of the pixel is masked off, so only the colour bits are compared.
            EXPECT_EQ(p & 0xFFFFFFu, 0xFF8001u);
            ++drawn;
        }
    // The line runs 13 pixels across, from 1.5 to 14.5, and only 7 down, so it has to touch at
    // least one pixel in each of 13 columns.
    EXPECT_GE(drawn, 13);
    gVrelDContext = nullptr;
    VrelLineTo(0, 0, 5, 5, 1);  // no context: nothing
    VrelRGBForeColor(&orange);
}

TEST_F(MaterialTest, AnimatableChannelsAreMadeOnceAndHiddenOrShown)
{
    // Channel names keep just the start of the material's name: "Face" appears in neither
    // "Skin__KdR" nor "Skin__TExpo".
    MEMaterial* m = Own(prop, "Skin_Face");
    auto channels = [&] {
        std::vector<QEMaterialParm*> out;
        // The parameter list counts from 1 and runs up to Count() inclusive. The cast passes over
        // the actor's other parameters, so the result holds the material channels in list order.
        for (int32_t i = 1; i <= prop->GetParmList()->Count(); ++i)
            if (auto* p = dynamic_cast<QEMaterialParm*>(prop->GetParmList()->NthItem(i)))
                out.push_back(p);
        return out;
    };
    EXPECT_EQ(prop->SetAnimateableMaterial(m, true), 0);
    // The second call must find the channels of the first. If it made them again, the count would
    // be 42 and not 21.
    prop->SetAnimateableMaterial(m, true);
    ASSERT_EQ(channels().size(), 21u);
    EXPECT_STREQ(channels()[0]->GetInternalName(), "Skin__KdR");
    EXPECT_STREQ(channels()[20]->GetInternalName(), "Skin__TExpo");
    // A new channel starts at the material's current value, so making a material animatable does
    // not change its colour.
    EXPECT_FLOAT_EQ(channels()[0]->GetValue(), m->mKd.r);
    // Switching off hides the channels and keeps them in the list. Switching on again shows the
    // same 21, as the count below confirms.
    prop->SetAnimateableMaterial(m, false);
    for (QEMaterialParm* p : channels())
        EXPECT_TRUE(p->IsHidden());
    prop->SetAnimateableMaterial(m, true);
    EXPECT_EQ(channels().size(), 21u);
    for (QEMaterialParm* p : channels())
        EXPECT_FALSE(p->IsHidden());
}

// The geometry cache outlives the scene, whose actors give their meshes back to it.
struct ProjectionTest : ::testing::Test {
    ProjectionTest() { gGeomHandler = &cache; }
    QEGeomHandler cache;
    // Sits between the cache and the scene on purpose. Members are destroyed in reverse order, so
    // the scene goes first, while gGeomHandler still points at a live cache; then the old handler
    // returns, and the cache goes last.
    Restore<QEGeomHandler*> handler{gGeomHandler};
    LayerScene s;
    TempFolder folder;
};

TEST_F(ProjectionTest, ACameraViewBecomesTheGroupsTextureCoordinates)
{
    // Two quads facing the camera on the z axis; the second one is in no group of the query.
    const std::string path = folder.Write("quads.obj",
                                          "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                          "v 2 2 0\nv 3 2 0\nv 3 3 0\n"
                                          "g front\nf 1 2 3 4\ng side\nf 5 6 7\ng empty\n");
    // The return value is the number of meshes loaded. The file has seven vertices in three
    // groups: "front" with a four-cornered face, "side" with a three-cornered one and "empty" with
    // none.
    ASSERT_EQ(cache.LoadOneGeomFromObjFile(path.c_str(), 0), 1);
    GEOM* mesh = cache.FindGeomByNameAndType(path.c_str(), 0, 0, 1, 1, path.c_str(), 0, 0);
    ASSERT_NE(mesh, nullptr);
    QEActor3D* actor = s.NewActor("sheet");
    ASSERT_EQ(actor->SetGeom(mesh, nullptr, false), 0);
    // The actor and the camera both apply their parameters before any projection, since the
    // reference computed below reads the actor's world matrix and the camera's view matrix.
    actor->ApplyParms();
    QECamera camera(QESceneObject::kCameraID, &s.scene, nullptr);
    camera.ApplyParms();
    // A missing camera and an unknown group both answer -1. A group that exists but has no faces
    // counts as success.
    EXPECT_EQ(actor->GroupPerspectiveTex(nullptr, "front"), -1);
    EXPECT_EQ(actor->GroupPerspectiveTex(&camera, "nowhere"), -1);

    EXPECT_EQ(actor->GroupPerspectiveTex(&camera, "empty"), 0);
    // The mesh may have no texture block at all at this point, so the count falls back to 0 in
    // that case. Either way the empty group must not have added coordinates.
    const int32_t before = actor->mGeom->tex != nullptr ? actor->mGeom->tex->numbTSets : 0;
    EXPECT_EQ(before, 0);

    ASSERT_EQ(actor->GroupPerspectiveTex(&camera, "front"), 0);
    GEOM_TEX* tex = actor->mGeom->tex;
    ASSERT_NE(tex, nullptr);
    // Four corners from "front" alone. The mesh has seven corners in total, and the face in "side"
    // stays without coordinates, as its corner count of 0 shows.
    EXPECT_EQ(tex->numbTSets, 4);
    EXPECT_EQ(tex->telems[0].numCorners, 4);
    EXPECT_EQ(tex->telems[1].numCorners, 0);
    // Reference: the camera's matrix applied by hand to the first corner, v flipped.
    float uv[4][4];
    camera.GetViewUVMat(uv);
    const VERTEX corner = {-1, -1, 0};
    VERTEX posed;
    // The vertex has to go into world space first, because the camera's matrix is applied to world
    // positions.
    MAT_VertTransform(&corner, &posed, 1, actor->mFullWorldMatrix);
    // Points are rows multiplied from the left: row 3 holds the translation and column 3 gives the
    // divisor w. Dividing x and y by w is what makes the projection a perspective one.
    const float x = posed.x * uv[0][0] + posed.y * uv[1][0] + posed.z * uv[2][0] + uv[3][0];
    const float y = posed.x * uv[0][1] + posed.y * uv[1][1] + posed.z * uv[2][1] + uv[3][1];
    const float w = posed.x * uv[0][3] + posed.y * uv[1][3] + posed.z * uv[2][3] + uv[3][3];
    // Two steps of indirection: the face gives the position of its first corner in tsets, and that
    // entry gives the index into tverts.
    const T_VERTEX first = tex->tverts[tex->tsets[tex->telems[0].firstCorner]];
    EXPECT_NEAR(first.u, x / w, 1e-4);
    EXPECT_NEAR(first.v, 1.0f - y / w, 1e-4);
}

// ==== the material block ==========================================================================

TEST_F(MaterialTest, BlockWithoutANameFillsPreview)
{
    // With no name after the keyword the block goes to a material called "Preview". The prop had
    // none, so the read also made it and marked it as coming from a script.
    ReadBlock(&s.scene, prop, "material\n{\nNsExponent 12\n}");
    MEMaterial* m = prop->FindMaterialByInternalName("Preview");
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->mNsExponent, 12.0f);
    EXPECT_NE(m->mMatFlags & kMatReadFromScript, 0u);
}

TEST_F(MaterialTest, RealsOutsideTheFloatRangeReadAsZero)
{
    // 1e-40 is smaller than the smallest normal float, about 1.2e-38, and 1e39 is larger than the
    // largest, about 3.4e38. Both read as 0, and so does a negative number.
    const struct {
        const char* text;
        float stored;
    } rows[] = {{"-0.5", 0.0f}, {"0", 0.0f}, {"1e-40", 0.0f}, {"0.25", 0.25f}, {"1e39", 0.0f}};
    for (const auto& row : rows) {
        // Each pass reads into the same material. The last row follows 0.25, so the 0 found there
        // was written by the read and is not a value left from the start.
        ReadBlock(&s.scene, prop, std::string("material skin\n{\ntMin ") + row.text + "\n}");
        EXPECT_EQ(prop->FindMaterialByInternalName("skin")->mTMin, row.stored) << row.text;
    }
}

TEST_F(MaterialTest, ColoursNeedFourNumbersAndSwitchesWriteBackAsOne)
{
    MEMaterial* m = Own(prop, "skin");
    m->mKd = MEMaterialColor4(0.1f, 0.2f, 0.3f, 1.0f);
    // KdColor has three numbers, so the line is dropped as a whole and the old 0.1 stays. The
    // parser must still recognise the next line as a keyword, which the flag and the specular
    // colour show.
    ReadBlock(&s.scene, prop,
              "material skin\n{\nKdColor 0.9 0.9 0.9\nksIgnoreTexture 5\nKsColor 0.5 0.25 0.125 0.75\n}");
    EXPECT_FLOAT_EQ(m->mKd.r, 0.1f);
    EXPECT_FLOAT_EQ(m->mKs.b, 0.125f);
    EXPECT_FLOAT_EQ(m->mKs.a, 0.75f);
    EXPECT_NE(m->mMatFlags & kMatKsIgnoreTexture, 0u);
    MemoryOutFile out;
    ASSERT_EQ(writeMaterial(&out, m), 0);
    // The switch is stored as a single bit, so the 5 that was read comes back as 1.
    EXPECT_NE(out.text.find("\t\tksIgnoreTexture 1 \n"), std::string::npos);
    ReadBlock(&s.scene, prop, "material skin\n{\nksIgnoreTexture 0\n}");
    EXPECT_EQ(m->mMatFlags & kMatKsIgnoreTexture, 0u);
}

TEST_F(MaterialTest, AppendIkReadsSkipTheWholeBlock)
{
    // Under this flag the material blocks are read past. Neither "skin" nor the empty "other"
    // leaves a material behind.
    gIOFlags = kIOIdle | kIOAppendIkBlock;
    ReadBlock(&s.scene, prop, "material skin\n{\nNsExponent 3\n}\nmaterial other\n{\n}");
    EXPECT_EQ(prop->mMaterials, nullptr);
}

TEST_F(MaterialTest, PresetBlocksAndMapLinesAreReadPast)
{
    MEMaterial* m = Own(prop, "skin");
    // Three traps: a preset block with the same name and an exponent of 99, a quoted file name
    // that contains spaces and the word NsExponent, and the bare "0 0" line after it. The value
    // must be 7, from the real keyword.
    ReadBlock(&s.scene, prop,
              "presetMaterial skin\n{\nNsExponent 99\n}\n"
              "material skin\n{\ntextureMap NO_MAP\nbumpMap \"a b NsExponent.jpg\"\n 0 0\nNsExponent 7\n}");
    EXPECT_FLOAT_EQ(m->mNsExponent, 7.0f);
}

TEST_F(MaterialTest, MapLinesNamingNoMapStoreTheNoMapEntry)
{
    Restore<QETextureHandler*> current{gTextureHandler};
    QETextureHandler handler(&s.scene);
    gTextureHandler = &handler;
    TempFolder folder;
    // The file holds plain words and no picture data, so the test depends on the path being
    // registered and not on an image being decoded.
    const std::string image = folder.Write("grain.png", "an image");
    MEMaterial* m = Own(prop, "skin");
    for (const char* line : {"textureMap NO_MAP", "textureMap :NO_MAP", "textureMap \"\""}) {
        // Index 9 is neither the no-map entry nor the initial state, so a 1 afterwards must have
        // been stored by the line just read.
        m->mTextureMap = 9;
        ReadBlock(&s.scene, prop, std::string("material skin\n{\n") + line + "\nNsExponent 8\n}");
        EXPECT_EQ(m->mTextureMap, 1) << line;
        EXPECT_FLOAT_EQ(m->mNsExponent, 8.0f) << line;  // the line after it is read as a keyword
    }
    ReadBlock(&s.scene, prop, "material skin\n{\nbumpMap \"" + image + "\"\n 0 0\n}");
    // Index 1 is the no-map entry, so a real image starts at 2. Bump maps and textures may have
    // different indices; the next check compares the records they lead to.
    ASSERT_GE(m->mBumpMap, 2);
    EXPECT_EQ(handler.GetBumpByIndex(m->mBumpMap),
              handler.GetTextureByIndex(handler.FindTextureIndex(image.c_str())));

    // The bump map is written from its record; an index the handler does not hold is left out.
    m->mTextureMap = handler.NumImageMaps() + 5;
    MemoryOutFile out;
    // The two unset cases differ in the output. A map index beyond what the handler holds drops
    // the whole line, while the reflection map, which was not set, is written as NO_MAP. An
    // unknown index does not make the write fail.
    ASSERT_EQ(writeMaterial(&out, m), 0);
    EXPECT_NE(out.text.find("\t\tbumpMap \""), std::string::npos) << out.text;
    EXPECT_EQ(out.text.find("textureMap"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("\t\treflectionMap NO_MAP\n"), std::string::npos);

    // Without a texture handler a line naming no map stores nothing.
    gTextureHandler = nullptr;
    m->mTextureMap = 9;
    ReadBlock(&s.scene, prop, "material skin\n{\ntextureMap NO_MAP\n}");
    EXPECT_EQ(m->mTextureMap, 9);
}

TEST_F(MaterialTest, FigureFilesBeforeVersionThreeSpreadEachBlock)
{
    // One version on each side of the limit, with a new figure for each pass so that the 42 from
    // the first pass cannot be found in the second.
    for (float v : {2.5f, 3.0f}) {
        QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
        for (const char* name : {"skin", "hair", "eyes"}) {
            BGeomMaterial slot;
            slot.SetName(name);
            figure.AddMaterial(&slot);
        }
        // The parser has no version of its own in this test, so the global has to be set before
        // the block is read.
        gFileVersion = v;
        ReadBlock(&s.scene, &figure, "material hair\n{\nNsExponent 42\nKdColor 1 0 0 1\n}");
        for (const char* name : {"skin", "eyes"}) {
            MEMaterial* other = figure.FindMaterialByInternalName(name);
            ASSERT_NE(other, nullptr) << name;
            // Both directions in one check: at 2.5 the other materials must have 42, and at 3.0
            // they must not. The limit itself already counts as new.
            EXPECT_EQ(other->mNsExponent == 42.0f, v < 3.0f) << name << " at " << v;
        }
        EXPECT_FLOAT_EQ(figure.FindMaterialByInternalName("hair")->mNsExponent, 42.0f);
    }
}

TEST_F(MaterialTest, WriterLinesInOrder)
{
    // Built directly and not through an actor, so it has fixed defaults such as 0.15 for the
    // specular colour and not the random colours that AddMaterial gives.
    MEMaterial m(1, nullptr);
    m.mKd = MEMaterialColor4(0.5f, 0.25f, 1.0f, 1.0f);
    m.mMatFlags |= kMatReflectThruKd;
    MemoryOutFile out;
    ASSERT_EQ(writeMaterial(&out, &m), 0);
    // The complete text is compared, so the order of the lines, the tabs and the blank before each
    // line end on number lines are all fixed. The map lines have no such blank.
    EXPECT_EQ(out.text,
              "\t\tKdColor 0.5 0.25 1 1 \n"
              "\t\tKaColor 0 0 0 1 \n"
              "\t\tKsColor 0.15 0.15 0.15 0 \n"
              "\t\tTextureColor 1 1 1 1 \n"
              "\t\tNsExponent 50 \n"
              "\t\ttMin 0 \n"
              "\t\ttMax 0 \n"
              "\t\ttExpo 0.6 \n"
              "\t\tbumpStrength 1 \n"
              "\t\tksIgnoreTexture 0 \n"
              "\t\treflectThruLights 0 \n"
              "\t\treflectThruKd 1 \n"
              "\t\ttextureMap NO_MAP\n"
              "\t\tbumpMap NO_MAP\n"
              "\t\treflectionMap NO_MAP\n"
              "\t\ttransparencyMap NO_MAP\n"
              "\t\tReflectionColor 1 1 1 1 \n"
              "\t\treflectionStrength 1 \n");
}

// ==== material files ===============================================================================

struct MaterialFileTest : MaterialTest {
    // The base constructor has already made the prop by now. Writing a material fails with 0 when
    // no actor is selected, so these tests start with one.
    MaterialFileTest() { gSelectedActor = prop; }
    ~MaterialFileTest() override
    {
        gSelectedActor = selected;
        BFile::SetCompressOutputFiles(compress);
    }
    // Initialised before the constructor body replaces gSelectedActor, so it holds the earlier
    // selection, which the destructor puts back.
    QEActor3D* selected = gSelectedActor;
    bool compress = BFile::CompressOutputFiles();
    TempFolder folder;
};

TEST_F(MaterialFileTest, ReadNamesFollowTheExtensionRule)
{
    // An ending of wd5 or wdz, in either case, is kept; any other name gets ".wd5" appended, even
    // after ".txt". A full path is used as it stands, and the folder "x" in the last row is
    // ignored.
    const struct {
        const char* name;
        const char* folder;
        bool fullPath;
        std::string read;
    } rows[] = {
        {"skin", "lib", false, std::string(":Runtime:libraries:materials:lib:skin.wd5")},
        {"skin.WDZ", nullptr, false, std::string(":Runtime:libraries:materials:skin.WDZ")},
        {"skin.txt", nullptr, true, std::string("skin.txt.wd5")},
        {"skin.wd5", "x", true, std::string("skin.wd5")},
    };
    ShippedStrings strings;
    for (const auto& row : rows) {
        std::string name = row.name;
        std::string folderName = row.folder != nullptr ? row.folder : "";
        // The call takes writable char pointers, so each row is copied into strings first. The
        // check is on the name left in gScriptName and not on what was read.
        EXPECT_EQ(s.scene.ReadMaterial(&name[0], row.folder != nullptr ? &folderName[0] : nullptr, nullptr,
                                       row.fullPath),
                  0);
        EXPECT_EQ(std::string(gScriptName), row.read) << row.name;
        EXPECT_EQ(gIOFlags, kIOIdle);
    }
    // A missing name is the one case here that answers -1.
    EXPECT_EQ(s.scene.ReadMaterial(nullptr, nullptr, nullptr, true), -1);
}

TEST_F(MaterialFileTest, AWrittenMaterialReadsBackIntoAnotherOne)
{
    MEMaterial* source = Own(prop, "skin");
    source->mTextureColor = MEMaterialColor4(0.3f, 0.6f, 0.9f, 0.5f);
    source->mTExpo = 2.5f;
    source->mMatFlags |= kMatReflectThruLights;
    source->mTextureMap = 1;
    MEMaterial* target = Own(prop, "other");
    // Set to something other than 1, so that finding 1 after the read shows that the NO_MAP line
    // in the file was stored.
    target->mTextureMap = 4;
    Restore<QETextureHandler*> current{gTextureHandler};
    QETextureHandler handler(&s.scene);
    // The handler is needed for the read: without one, a map line that names no map stores nothing
    // and the 4 would stay.
    gTextureHandler = &handler;
    // WriteMaterial has no material argument. It writes the one selected in the scene, under the
    // name passed in.
    s.scene.SelectMaterial(source);
    std::string base = folder.Path();
    char name[] = "skin";
    // Success is 1 here, while ReadMaterial and writeMaterial report it as 0. This type code gives
    // the plain file "skin.wd5"; the other one used below gives "skin.wdz".
    ASSERT_EQ(s.scene.WriteMaterial(name, nullptr, &base[0], 0x77643554, nullptr), 1);
    EXPECT_EQ(gIOFlags, kIOIdle);
    const std::string path = folder / "skin.wd5";
    const std::string text = TempFolder::Read(path);
    // Searching backwards from position 0 can match only at the start of the text, so this tests
    // how the file begins.
    EXPECT_EQ(text.rfind("{\nversion\n\t{\n", 0), 0u);
    EXPECT_NE(text.find("actor $CURRENT\n\t{\n\tmaterial skin\n\t\t{\n\t\tKdColor"), std::string::npos);
    std::string full = path;
    EXPECT_EQ(s.scene.ReadMaterial(&full[0], nullptr, target, true), 0);
    // An explicit target receives the values without becoming the selection, and it keeps its own
    // name although the block in the file says "skin".
    EXPECT_EQ(s.scene.mSelectedMaterial, source);
    EXPECT_EQ(target->mInternalName, BString("other"));
    EXPECT_FLOAT_EQ(target->mTextureColor.g, 0.6f);
    EXPECT_FLOAT_EQ(target->mTextureColor.a, 0.5f);
    EXPECT_FLOAT_EQ(target->mTExpo, 2.5f);
    EXPECT_NEAR(target->mKd.b, source->mKd.b, 1e-5);  // "%g" keeps six digits
    EXPECT_NE(target->mMatFlags & kMatReflectThruLights, 0u);
    EXPECT_EQ(target->mTextureMap, 1);  // the no-map entry, written as "NO_MAP"

    // The compressed form replaces the plain one and unpacks to the same text.
    BFile::SetCompressOutputFiles(true);
    ASSERT_EQ(s.scene.WriteMaterial(name, nullptr, &base[0], 0x7764355A, nullptr), 1);
    // The plain file must be gone after the packed one is written, or two versions of one material
    // would lie side by side.
    EXPECT_FALSE(std::filesystem::exists(path));
    if (!testtools::HaveTool("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    EXPECT_EQ(testtools::RunTool({"gzip", "-t", folder / "skin.wdz"}).status, 0);
    const testtools::ToolResult unpacked = testtools::RunTool({"gzip", "-dc", folder / "skin.wdz"});
    EXPECT_EQ(unpacked.status, 0);
    EXPECT_EQ(unpacked.out, text);
}

TEST_F(MaterialFileTest, WritesThatCannotBeDoneWriteNothing)
{
    std::string base = folder.Path();
    char name[] = "skin";
    s.scene.SelectMaterial(Own(prop, "skin"));
    EXPECT_EQ(s.scene.WriteMaterial(name, nullptr, &base[0], 0x54455854, nullptr), 0);  // 'TEXT'
    gSelectedActor = nullptr;
    EXPECT_EQ(s.scene.WriteMaterial(name, nullptr, &base[0], 0x77643554, nullptr), 0);
    std::string missing = folder / "no-such-folder";
    // The selection is put back first, so the missing folder is the one reason left for this write
    // to fail.
    gSelectedActor = prop;
    EXPECT_EQ(s.scene.WriteMaterial(name, nullptr, &missing[0], 0x77643554, nullptr), 0);
    EXPECT_EQ(gIOFlags, kIOIdle);
    // Each refused write leaves no file behind, not even an empty one, and the I/O flags return to
    // idle.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// ==== material collections =========================================================================

TEST_F(MaterialFileTest, CollectionsChangeTheTargetsMaterials)
{
    const std::string path = folder / "set.wb6";
    // The stream is a temporary and is destroyed at the end of the statement, which flushes and
    // closes the file before it is read. The preset block comes last, so its exponent of 1 would
    // win over 77 if it were read.
    std::ofstream(path) << "{\nversion\n\t{\n\tnumber 8.2\n\t}\nmtlCollection\n\t{\n"
                           "\tmaterial skin\n\t\t{\n\t\tNsExponent 77\n\t\t}\n"
                           "\tpresetMaterial skin\n\t\t{\n\t\tNsExponent 1\n\t\t}\n\t}\n}\n";
    MEMaterial* own = Own(prop, "skin");
    // The kind of the target matters: a prop's own materials are changed, while the camera at the
    // end of this test, with the same flag and the same material name, is left as it was.
    prop->mTypeId = QESceneObject::kPropID;
    // The name has no extension, and the read finds "set.wb6", as gScriptName shows.
    std::string p = folder / "set";
    EXPECT_EQ(s.scene.ReadMaterialCollection(&p[0], nullptr, prop), 0);
    EXPECT_EQ(gIOFlags, kIOIdle);
    EXPECT_EQ(std::string(gScriptName), path);
    EXPECT_FLOAT_EQ(own->mNsExponent, 77.0f);

    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    BGeomMaterial slot;
    slot.SetName("skin");
    figure.AddMaterial(&slot);
    QEActor3D* part = s.NewActor("hip");
    part->mFigure = &figure;
    // The part has no custom materials, so the collection goes to the figure it belongs to.
    EXPECT_EQ(s.scene.ReadMaterialCollection(&p[0], nullptr, part), 0);
    EXPECT_FLOAT_EQ(slot.mtl->mNsExponent, 77.0f);
    part->mFigure = nullptr;

    QEActor3D camera(QESceneObject::kCameraID, &s.scene, nullptr);
    camera.mFlags |= kActorCustomMaterial;
    MEMaterial* cameraOwn = Own(&camera, "skin");
    EXPECT_EQ(s.scene.ReadMaterialCollection(&p[0], nullptr, &camera), 0);
    // The call reports success and still changes nothing: 50 is the exponent a new material starts
    // with.
    EXPECT_FLOAT_EQ(cameraOwn->mNsExponent, 50.0f);
}

TEST_F(MaterialFileTest, CollectionsAddMissingMaterialsOnlyWithLeave)
{
    const std::string path = folder / "set.WBZ";
    // An upper-case extension is accepted and kept. The content is plain text although the ending
    // is the packed form, and it is still read.
    std::ofstream(path)
        << "{\nmtlCollection\n\t{\n\tmaterial new1\n\t\t{\n\t\t}\n\tmaterial new2\n\t\t{\n\t\t}\n\t}\n}\n";
    prop->mTypeId = QESceneObject::kPropID;
    std::string p = path;
    // Without asking, the stored response decides alone: 0 leaves unknown materials out and 1 adds
    // them. The same file is read both times.
    s.scene.SetAddNewMtlsAsk(false);
    s.scene.SetAddNewMtlsResponse(0);
    s.scene.ReadMaterialCollection(&p[0], nullptr, prop);
    EXPECT_EQ(prop->mMaterials, nullptr);
    EXPECT_EQ(std::string(gScriptName), path);
    s.scene.SetAddNewMtlsResponse(1);
    s.scene.ReadMaterialCollection(&p[0], nullptr, prop);
    EXPECT_NE(prop->FindMaterialByInternalName("new1"), nullptr);
    EXPECT_NE(prop->FindMaterialByInternalName("new2"), nullptr);

    // Asked: the user's answer is kept as the stored one.
    while (prop->mMaterials != nullptr)
        prop->DeleteMaterial(prop->mMaterials);
    s.scene.SetAddNewMtlsAsk(true);
    // The stored response starts at 0, so the 1 found afterwards can only have come from the
    // answer given to the question.
    s.scene.SetAddNewMtlsResponse(0);
    AlertLog::Installed().answer = 1;
    s.scene.ReadMaterialCollection(&p[0], nullptr, prop);
    // The alert log is shared beyond this test, so the answer goes back to its neutral value at
    // once.
    AlertLog::Installed().answer = 0;
    EXPECT_EQ(s.scene.AddNewMtlsResponse(), 1);
    EXPECT_NE(prop->FindMaterialByInternalName("new2"), nullptr);
}

TEST_F(MaterialFileTest, ACollectionBlockInASceneIsSkippedWhole)
{
    const std::string path = folder / "scene.cr2";
    std::ofstream(path) << "{\nmtlCollection\n\t{\n\tmaterial skin\n\t\t{\n\t\tNsExponent 5\n\t\t}\n\t}\n}\n";
    // The selected prop has a material of the very name in the block, so a value of 5 would show
    // up here if the block were applied.
    MEMaterial* own = Own(prop, "skin");
    gSelectedActor = prop;
    EXPECT_EQ(s.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    EXPECT_FLOAT_EQ(own->mNsExponent, 50.0f);
}

TEST_F(MaterialFileTest, SceneBlocksOfActorsFiguresAndLightsReadTheirMaterials)
{
    const std::string path = folder / "scene.cr2";
    std::ofstream(path) << "{\nversion\n\t{\n\tnumber 8.2\n\t}\n"
                           "prop box\n\t{\n\tmaterial wood\n\t\t{\n\t\tKdColor 0.5 0.25 0 1\n\t\t}\n\t}\n"
                           "light sun\n\t{\n\tmaterial Preview\n\t\t{\n\t\tNsExponent 3\n\t\t}\n\t}\n"
                           "figure\n\t{\n\tmaterial skin\n\t\t{\n\t\ttExpo 4\n\t\t}\n\t}\n}\n";
    ASSERT_EQ(s.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    QEActor3D* box = s.scene.GetActorByInternalName("box");
    ASSERT_NE(box, nullptr);
    MEMaterial* wood = box->FindMaterialByInternalName("wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_FLOAT_EQ(wood->mKd.g, 0.25f);
    QEActor3D* sun = s.scene.GetActorByInternalName("sun");
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(sun->FindMaterialByInternalName("Preview"), nullptr);
    EXPECT_FLOAT_EQ(sun->FindMaterialByInternalName("Preview")->mNsExponent, 3.0f);
    ASSERT_GE(s.scene.mFigureList.Count(), 1);
    // The figure list counts from 1, so this is its first figure. The values read, 3 for the light
    // and 4 here, differ from the defaults of 50 and 0.6.
    MEMaterial* skin = s.scene.mFigureList.NthItem(1)->FindMaterialByInternalName("skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_FLOAT_EQ(skin->mTExpo, 4.0f);
}

// ==== node trees in material blocks, copies and collections =======================================

// With the standard node kinds, string tables, a texture handler and a render bridge, as a scene
// being edited has them.
struct TreeMaterialTest : MaterialFileTest {
    TreeMaterialTest()
    {
        QEQuenfelInterface::AddStdShaderNodes();
        strings = std::make_unique<InstalledStringTable>(XMLStringRes::DefaultFilePath(), "English", false);
        gTextureHandler = &handler;
        bridge = std::make_unique<QEQuenfelInterface>(&s.scene);
        bridge->mRenderWorld = &world;
        s.scene.mQuenfelInterface = bridge.get();
    }
    // The order matters: the scene lets go of the bridge first, then the world is taken out of it
    // because the world is a member of this fixture, and only then is the bridge destroyed. The
    // scene belongs to the base class and outlives all three.
    ~TreeMaterialTest() override
    {
        s.scene.mQuenfelInterface = nullptr;
        bridge->mRenderWorld = nullptr;  // the test's world
        bridge.reset();
    }
    static QEQuenfelShaderTree* Tree(const MEMaterial* m)
    {
        // Passing null on lets a test ask for the tree of a material that was not found and fail
        // on a check without crashing. The cast is unchecked and relies on the tree being of this
        // type.
        return m != nullptr ? static_cast<QEQuenfelShaderTree*>(m->mShaderTree) : nullptr;
    }
    // The lines of a material block as the scene writers frame them.
    static std::string Block(MEMaterial* m)
    {
        MemoryOutFile out;
        // EXPECT and not ASSERT, because a fatal check returns without a value and cannot be used
        // in a function that returns a string.
        EXPECT_EQ(writeMaterial(&out, m), 0);
        return "\tmaterial " + std::string(m->mInternalName.c_str()) + "\n\t\t{\n" + out.text + "\t\t}\n";
    }

    Restore<QEScene*> current{QEScene::msCurrentScene};
    Restore<QETextureHandler*> savedHandler{gTextureHandler};
    Restore<QESceneObject*> savedOwner{gLastParsedSceneObject};
    std::unique_ptr<InstalledStringTable> strings;
    QETextureHandler handler{&s.scene};
    QR_World world;
    std::unique_ptr<QEQuenfelInterface> bridge;
};

// A korvu root fed by an image map and a math node that a diffuse node feeds.
const char kFourNodeTree[] =
    "shaderTree\n{\n"
    "node korvu root\n{\nname Surface\npos 10 20\n"
    "nodeInput Diffuse_Color\n{\nvalue 0.1 0.2 0.3\nnode img\n}\n"
    "nodeInput Highlight_Color\n{\nnode mix\n}\n}\n"
    "node image_map img\n{\nname Picture\npos 200 40\n"
    "nodeInput U_Scale\n{\nvalue 0.5 0 1\n}\n}\n"
    "node math_functions mix\n{\npos -5 7\nnodeInput Value_1\n{\nvalue 3 0 0\nnode dif\n}\n}\n"
    "node diffuse dif\n{\n}\n"
    "}\n";

// Node kinds, names and links, by index, of two trees.
void ExpectSameGraph(QEQuenfelShaderTree* a, QEQuenfelShaderTree* b)
{
    // A fatal check in this helper ends the helper alone; the calling test goes on after it.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->NumNodes(), b->NumNodes());
    for (int i = 0; i < a->NumNodes(); ++i) {
        EXPECT_STREQ(a->Node(i)->GetComponentName(), b->Node(i)->GetComponentName());
        EXPECT_STREQ(a->Node(i)->InternalName(), b->Node(i)->InternalName());
        // Each copied node must name the copy as its tree. Otherwise work on the node would reach
        // into the source.
        EXPECT_EQ(b->Node(i)->mTree, b);
        ASSERT_EQ(a->Node(i)->NumInputs(), b->Node(i)->NumInputs());
        for (int k = 0; k < a->Node(i)->NumInputs(); ++k) {
            // Pointers differ between two trees by nature, so links are compared by the index of
            // the node they lead to, with -1 for no link.
            QEQuenfelShaderNode* x = a->Node(i)->Input(k)->mLinkedNode;
            QEQuenfelShaderNode* y = b->Node(i)->Input(k)->mLinkedNode;
            EXPECT_EQ(x != nullptr ? a->NodeIndex(x) : -1, y != nullptr ? b->NodeIndex(y) : -1);
            if (y != nullptr) {
                EXPECT_GE(b->NodeIndex(y), 0) << "a link out of the copy";
            }
        }
    }
}

TEST_F(TreeMaterialTest, ABlockWithoutATreeCutsAnEarlierTreeToItsRoot)
{
    // Reads a block with the four-node tree and then one for the same material that has values but
    // no tree. The second read is the step under test; both halves below start from it.
    auto readTreeThenValues = [&] {
        ReadBlock(&s.scene, prop, std::string("material m\n{\n") + kFourNodeTree + "}");
        MEMaterial* m = prop->FindMaterialByInternalName("m");
        EXPECT_EQ(Tree(m)->NumNodes(), 4);
        ReadBlock(&s.scene, prop, "material m\n{\nKdColor 0.5 0.25 0.125 1\n}");
        return m;
    };
    // Without a render world the tree is only cut: the kept root, unlinked, gives its values back.
    bridge->mRenderWorld = nullptr;
    MEMaterial* m = readTreeThenValues();
    QEQuenfelShaderTree* tree = Tree(m);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->NumNodes(), 1);
    QEQuenfelShaderNode* root = tree->Node(0);
    EXPECT_STREQ(root->InternalName(), "root");
    for (int k = 0; k < root->NumInputs(); ++k)
        EXPECT_EQ(root->Input(k)->mLinkedNode, nullptr) << root->Input(k)->GetInternalName();
    // 0.2 is the second number of the root's Diffuse_Color in the tree text, not the 0.25 from the
    // KdColor line. Without a render world the tree's value wins.
    EXPECT_FLOAT_EQ(m->mKd.g, 0.2f);

    // With one, the bridge then brings its surface node up to date from the values just read.
    bridge->mRenderWorld = &world;
    m = readTreeThenValues();
    tree = Tree(m);
    ASSERT_NE(tree, nullptr);
    for (const char* gone : {"img", "mix", "dif"})
        EXPECT_LT(tree->NodeIndexFromInternalName(gone), 0) << gone;
    QEQuenfelShaderNode* surface = tree->Node(tree->NodeIndexFromInternalName("KorvuSurface"));
    ASSERT_NE(surface, nullptr);
    QEQuenfelInput* diffuse = surface->InputByInternalName("Diffuse_Color");
    ASSERT_NE(diffuse, nullptr);
    // Now the values flow the other way: 0.5, 0.25 and 0.125 are the KdColor numbers of the second
    // block, passed on to the surface node.
    EXPECT_FLOAT_EQ(diffuse->mValues[0], 0.5f);
    EXPECT_FLOAT_EQ(diffuse->mValues[1], 0.25f);
    EXPECT_FLOAT_EQ(diffuse->mValues[2], 0.125f);
}

TEST_F(TreeMaterialTest, ABumpMapSurvivesItsTreeBeingSavedAndReopened)
{
    // The bridge links the bump image to "Gradient_Bump"; reading the saved tree back must find it.
    const std::string image = folder.Write("maps/ridges.png", "an image");
    ReadBlock(&s.scene, prop, "material wood\n{\nbumpMap \"" + image + "\"\n 0 0\n}");
    MEMaterial* m = prop->FindMaterialByInternalName("wood");
    ASSERT_NE(m, nullptr);
    const long bump = m->mBumpMap;
    ASSERT_GE(bump, 2);
    // The block had no tree, so this one was made by the bridge, which has the fixture's render
    // world.
    ASSERT_NE(Tree(m), nullptr);
    const std::string block = Block(m);
    ASSERT_NE(block.find("Gradient_Bump"), std::string::npos) << block;

    QEActor3D* other = s.NewActor("other");
    other->mFlags |= kActorCustomMaterial;
    // Read into another actor, whose material starts without a bump map, so the index found there
    // must come from the saved text.
    ReadBlock(&s.scene, other, block);
    MEMaterial* back = other->FindMaterialByInternalName("wood");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(Tree(back), nullptr);
    EXPECT_EQ(back->mBumpMap, bump);
    EXPECT_NE(Block(back).find("\t\tbumpMap \"" + image + "\""), std::string::npos);
}

TEST_F(TreeMaterialTest, CopiesCarryTheirOwnTree)
{
    ReadBlock(&s.scene, prop,
              std::string("material source\n{\nKdColor 0.5 0.25 1 1\n") + kFourNodeTree + "}");
    MEMaterial* source = prop->FindMaterialByInternalName("source");
    MEMaterial* target = Own(prop, "target");
    ASSERT_NE(Tree(source), nullptr);
    const std::string before = Block(source);

    copyMaterial(source, target);
    ExpectSameGraph(Tree(source), Tree(target));
    // Equal graphs are not enough: the trees must be separate objects, and the copy's tree must
    // point back at the target. Otherwise deleting the source would take the copy's nodes with it.
    EXPECT_NE(Tree(target), Tree(source));
    EXPECT_EQ(Tree(target)->mMaterial, target);
    EXPECT_EQ(Block(target), before);  // the name too
    // The copy outlives its source.
    prop->DeleteMaterial(source);
    EXPECT_EQ(Block(target), before);

    copyMaterial(target, target);  // onto itself: the tree stays
    EXPECT_NE(Tree(target), nullptr);
    // Copying from a material without a tree must remove the target's tree, not leave the old one
    // beside the new values.
    MEMaterial plain(1, nullptr);
    copyMaterial(&plain, target);
    EXPECT_EQ(Tree(target), nullptr);
    // Null on either side does nothing.
    copyMaterial(nullptr, target);
    copyMaterial(&plain, nullptr);
}

TEST_F(TreeMaterialTest, OldFigureFilesSpreadTheTreeToo)
{
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    figure.mRootActor = s.NewActor("BODY");  // the owner of the trees' channels
    for (const char* name : {"skin", "hair", "eyes"}) {
        BGeomMaterial slot;
        slot.SetName(name);
        figure.AddMaterial(&slot);
    }
    gFileVersion = 2.5f;
    ReadBlock(&s.scene, &figure, std::string("material hair\n{\nNsExponent 42\n") + kFourNodeTree + "}");
    MEMaterial* hair = figure.FindMaterialByInternalName("hair");
    ASSERT_NE(Tree(hair), nullptr);
    for (const char* name : {"skin", "eyes"}) {
        MEMaterial* other = figure.FindMaterialByInternalName(name);
        ExpectSameGraph(Tree(hair), Tree(other));
        EXPECT_NE(Tree(other), Tree(hair)) << name;
        EXPECT_EQ(Tree(other)->mMaterial, other) << name;
        // The bodies are compared without their names, which must differ between the materials;
        // Block would put the names into the text.
        MemoryOutFile a, b;
        writeMaterial(&a, hair);
        writeMaterial(&b, other);
        EXPECT_EQ(b.text, a.text) << name;
    }
}

TEST_F(TreeMaterialTest, TwoThreadsReadingScenesGetWhatOneThreadReads)
{
    // The gamma line after an image node's inputs refers to the map its "file" entry registered:
    // that link lives in each read's parser, and reads from two threads take turns.
    bridge->mRenderWorld = nullptr;
    const auto sceneText = [this](const std::string& name, float gamma) {
        const std::string image = folder.Write("maps/" + name + ".png", "an image");
        // Each scene gets its own prop, image and gamma, so a link that crossed from one read to
        // the other would show in the image node's text.
        return "{\nversion\n\t{\n\tnumber 8.2\n\t}\nprop " + name + "\n\t{\n\tmaterial m\n\t\t{\n" +
               "shaderTree\n{\nnode korvu root\n{\nnodeInput Diffuse_Color\n{\nnode img\n}\n}\n" +
               "node image_map img\n{\nnodeInput Image_Source\n{\nfile \"" + image + "\"\n}\ngamma " +
               std::to_string(gamma) + "\n}\n}\n\t\t}\n\t}\n}\n";
    };
    const std::string paths[2] = {folder.Write("first.cr2", sceneText("first", 1.8f)),
                                  folder.Write("second.cr2", sceneText("second", 2.6f))};
    const std::string names[2] = {"first", "second"};
    // The image node's lines as the writer gives them (the root's tone number counts materials
    // made in the process, so it differs from read to read).
    const auto imageNodeOf = [](QEScene& scene, const std::string& name) {
        QEActor3D* actor = scene.GetActorByInternalName(name.c_str());
        MEMaterial* m = actor != nullptr ? actor->FindMaterialByInternalName("m") : nullptr;
        const std::string block = m != nullptr ? Block(m) : std::string();
        const size_t at = block.find("node \"image_map\"");
        // Cuts off what comes before the image node. A scene that was not read gives a fixed
        // phrase, which cannot match a good reading.
        return at != std::string::npos ? block.substr(at) : std::string("no image node");
    };
    gIOFlags = kIOStandard;
    std::string alone[2];
    for (int k = 0; k < 2; ++k) {
        // A new scene for each file, gone at the end of the pass. Only the text is kept as the
        // reference for the threaded reads.
        QEScene scene(nullptr, nullptr);
        ASSERT_EQ(scene.ReadScript(paths[k].c_str(), 0, nullptr, 1, 0, 0), 0);
        alone[k] = imageNodeOf(scene, names[k]);
        EXPECT_NE(alone[k].find(k == 0 ? "\t\t\t\tgamma 1.8" : "\t\t\t\tgamma 2.6"), std::string::npos);
    }
    QEScene first(nullptr, nullptr), second(nullptr, nullptr);
    QEScene* scenes[2] = {&first, &second};
    // Starts at 1 because 0 means success: a thread that stored nothing would be noticed. Each
    // thread writes to its own element.
    int results[2] = {1, 1};
    std::thread threads[2];
    // The loop counter is captured by value, since it changes while the first thread may still be
    // running. The rest is captured by reference and stays alive until the threads are joined.
    for (int k = 0; k < 2; ++k)
        threads[k] = std::thread(
            [&, k] { results[k] = scenes[k]->ReadScript(paths[k].c_str(), 0, nullptr, 1, 0, 0); });
    // Both threads must have ended before their results and scenes are looked at.
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(results[k], 0) << names[k];
        EXPECT_TRUE(imageNodeOf(*scenes[k], names[k]) == alone[k]) << names[k];
    }
    gIOFlags = kIOIdle;
}

TEST_F(TreeMaterialTest, CollectionsReadBackToTheTextTheirMaterialsWrite)
{
    // The collection is made from a prop's materials as the writers frame them. Trees come from
    // text here: without a render world the bridge adds none of its own.
    bridge->mRenderWorld = nullptr;
    const std::string image = folder.Write("maps/grain.png", "an image");
    ReadBlock(&s.scene, prop,
              std::string("material skin\n{\nKdColor 0.5 0.25 1 1\ntMin 0.25\nksIgnoreTexture 1\n") +
                  kFourNodeTree + "}\nmaterial wood\n{\nNsExponent 12\nbumpMap \"" + image + "\"\n 0 0\n}");
    std::string blocks;
    for (const char* name : {"skin", "wood"})
        blocks += Block(prop->FindMaterialByInternalName(name));
    // Makes sure that the text really has a tree and a bump map in it; without them the comparison
    // would prove much less.
    ASSERT_NE(blocks.find("\t\tshaderTree\n"), std::string::npos);
    ASSERT_NE(blocks.find("\t\tbumpMap \""), std::string::npos);
    const std::string text = "{\nversion\n\t{\n\tnumber 8.2\n\t}\nmtlCollection\n\t{\n" + blocks + "\t}\n}\n";
    const std::string plain = folder.Write("set.wb6", text);

    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    figure.mRootActor = s.NewActor("BODY");
    // Added in the order of the blocks, because the texts are later joined by walking the figure's
    // list and compared as one string.
    for (const char* name : {"skin", "wood"}) {
        BGeomMaterial slot;
        slot.SetName(name);
        figure.AddMaterial(&slot);
    }
    QEActor3D* part = s.NewActor("hip");
    part->mFigure = &figure;
    std::string p = folder / "set";
    EXPECT_EQ(s.scene.ReadMaterialCollection(&p[0], nullptr, part), 0);
    part->mFigure = nullptr;
    EXPECT_EQ(gIOFlags, kIOIdle);
    std::string back;
    for (MEMaterial* m = figure.mMaterials; m != nullptr; m = m->mNext)
        back += Block(m);
    EXPECT_EQ(back, blocks);

    // The same collection packed by gzip reads the same into a prop.
    if (!testtools::HaveTool("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    // The shell is needed for the output redirection, and the quotes keep a path with blanks in
    // one piece. The packed copy is named "set.wb6.WBZ".
    const testtools::ToolResult packed =
        testtools::RunTool({"sh", "-c", "gzip -c '" + plain + "' > '" + plain + ".WBZ'"});
    ASSERT_EQ(packed.status, 0);
    EXPECT_EQ(testtools::RunTool({"gzip", "-t", plain + ".WBZ"}).status, 0);
    QEActor3D* box = s.NewActor("crate");
    box->mTypeId = QESceneObject::kPropID;
    box->mFlags |= kActorCustomMaterial;
    Own(box, "skin");
    Own(box, "wood");
    std::string packedPath = plain + ".WBZ";
    EXPECT_EQ(s.scene.ReadMaterialCollection(&packedPath[0], nullptr, box), 0);
    EXPECT_EQ(std::string(gScriptName), packedPath);
    back.clear();
    for (MEMaterial* m = box->mMaterials; m != nullptr; m = m->mNext)
        back += Block(m);
    EXPECT_EQ(back, blocks);
}

}  // namespace

// ==== name tags =================================================================================

// A material's tag names its holder: a free prop, a body part of a figure, or the figure itself; the
// scene finds the same material again from the tag, and nothing once it is gone.
TEST_F(MaterialTest, NameTagsFindMaterialsThroughTheirHolders)
{
    auto* figure = new QEFigure(QESceneObject::kFigureID, &s.scene, nullptr);  // the scene owns it
    figure->SetInternalName("Figure 1");
    s.scene.mFigureList.Append(figure);
    QEActor3D* hip = s.NewActor("hip");
    hip->mFlags |= kActorCustomMaterial;
    hip->mFigure = figure;
    figure->mActorList.Append(hip);
    BGeomMaterial slot;
    slot.SetName("skin");
    // The figure's material has the same name as the hip's, so a search by name alone could return
    // the wrong one.
    figure->AddMaterial(&slot);

    MEMaterial* own = Own(prop, "wood");
    MEMaterial* hipOwn = Own(hip, "skin");
    MEMaterial* shared = slot.mtl;
    ASSERT_NE(shared, nullptr);

    // One tag is filled again and again, so each fill has to clear what the one before it left.
    QEMaterialNameTag tag;
    s.scene.FillOutSceneObjectNameTag(own, tag);
    EXPECT_EQ(tag.mKind, 5);
    EXPECT_EQ(tag.mName, BString("wood"));
    EXPECT_EQ(tag.mActor.mName, BString("box"));
    EXPECT_TRUE(tag.mFigure.mName.IsEmpty());
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(tag), own);

    s.scene.FillOutSceneObjectNameTag(hipOwn, tag);
    EXPECT_EQ(tag.mActor.mName, BString("hip"));
    // A body part's figure is recorded inside the actor's part of the tag, while a material of the
    // figure itself uses the tag's own mFigure.
    EXPECT_EQ(tag.mActor.mFigure.mName, BString("Figure 1"));
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(tag), hipOwn);

    // The figure's own material of the same name is told apart by its holder.
    s.scene.FillOutSceneObjectNameTag(shared, tag);
    EXPECT_TRUE(tag.mActor.mName.IsEmpty());
    EXPECT_EQ(tag.mFigure.mName, BString("Figure 1"));
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(tag), shared);

    // A material nothing holds gives a tag that finds nothing; a deleted one is not found again.
    MEMaterial loose(1, nullptr);
    loose.mInternalName = BString("loose");
    s.scene.FillOutSceneObjectNameTag(&loose, tag);
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(tag), nullptr);
    // The tag is filled while the material still exists and used after it is gone. It holds names
    // and no pointer that could be followed, so the search simply comes up empty.
    s.scene.FillOutSceneObjectNameTag(own, tag);
    prop->DeleteMaterial(own);
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(tag), nullptr);
    hip->mFigure = nullptr;
}

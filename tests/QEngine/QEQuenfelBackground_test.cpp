// The background graph of the render bridge: its fixed nodes, the fit of a picture to the view,
// the solid-background test, the switch for one render and its restoration, and the colour pushed
// into the scene without coming back.
#include "Base/BPixMap.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Offscreen.h"
#include "QEngine/QEDocBlockCmds.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNode.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace qequenfelbackground_test {

namespace {

struct BackgroundGraph : ::testing::Test {
    void SetUp() override
    {
        gTextureHandler = &handler;
        QEngineRegisterAll();
        QEQuenfelInterface::AddStdShaderNodes();
        QEScene::msCurrentScene = &scene;
        QE_SetBackgroundColor(&scene, 0.25f, 0.5f, 0.75f);
        ASSERT_EQ(scene.InitQuenfelInterface(), 0);
        bridge = scene.mQuenfelInterface;
        ASSERT_NE(bridge->mBackgroundHolder, nullptr);
        ASSERT_NE(bridge->mAtmosphereHolder, nullptr);
        MEMaterial* material = bridge->mBackgroundHolder->GetMaterialPtr();
        ASSERT_NE(material, nullptr);
        graph = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
        ASSERT_NE(graph, nullptr);
        root = Node("Background");
        ASSERT_NE(root, nullptr);
    }
    QEQuenfelShaderNode* Node(const char* name)
    {
        const int i = graph->NodeIndexFromInternalName(name);
        return i >= 0 ? graph->Node(i) : nullptr;
    }
    QEQuenfelInput* In(QEQuenfelShaderNode* node, const char* name)
    {
        return node->InputByInternalName(name);
    }
    float First(const char* node, const char* input) { return In(Node(node), input)->mValues[0]; }

    Restore<QEScene*> current{QEScene::msCurrentScene};
    Restore<QEHidLineResolver> mode{gHidLineResolver};
    Restore<int32_t> pictureOn{gBGPicOn};
    Restore<QETextureHandler*> maps{gTextureHandler};
    QEScene scene{nullptr, nullptr};
    QETextureHandler handler{&scene};
    QEQuenfelInterface* bridge = nullptr;
    QEQuenfelShaderTree* graph = nullptr;
    QEQuenfelShaderNode* root = nullptr;
};

// A binary PPM of one colour, written here so that no image tool is needed.
void WritePicture(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int i = 0; i < width * height; ++i)
        out.put(static_cast<char>(r)).put(static_cast<char>(g)).put(static_cast<char>(b));
}

TEST_F(BackgroundGraph, TheFixedNodesHoldTheSceneColourAndBlack)
{
    EXPECT_STREQ(bridge->mBackgroundHolder->GetInternalName(), "Background");
    EXPECT_STREQ(bridge->mAtmosphereHolder->GetInternalName(), "Atmosphere");
    for (const char* name : {"BG Color", "Black", "BG Picture", "BG Movie"})
        ASSERT_NE(Node(name), nullptr) << name;
    const QEQuenfelInput* colour = In(Node("BG Color"), "Color");
    EXPECT_NEAR(colour->mValues[0], 0.25f, 1e-4f);  // the scene keeps 16 bits a channel
    EXPECT_NEAR(colour->mValues[2], 0.75f, 1e-4f);
    EXPECT_EQ(In(root, "Color")->mLinkedNode, Node("BG Color"));
    EXPECT_EQ(In(Node("Black"), "Color")->mValues[1], 0.0f);
    // A second update adds no node.
    const int count = graph->NumNodes();
    bridge->UpdateBGShaderFromKorvu();
    EXPECT_EQ(graph->NumNodes(), count);
    // The scene's colour follows into the graph.
    QE_SetBackgroundColor(&scene, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(In(Node("BG Color"), "Color")->mValues[0], 1.0f);
}

TEST_F(BackgroundGraph, PicturesFitTheViewAspect)
{
    struct Case {
        int viewW, viewH, picW, picH;
        float u, v, uo, vo;
    };
    const Case cases[] = {
        {200, 200, 400, 200, 1.0f, 0.5f, 0.0f, 0.25f},
        {400, 200, 300, 200, 1.5f, 1.0f, -0.25f, 0.0f},
        {100, 200, 100, 400, 0.5f, 2.0f, 0.25f, -0.5f},
    };
    for (const Case& c : cases) {
        scene.mViewRect = BRect{0, 0, c.viewW, c.viewH};
        bridge->mBGPictureWidth = c.picW;
        bridge->mBGPictureHeight = c.picH;
        bridge->AdjustBGPictForAspectRatio();
        const std::string at = std::to_string(c.viewW) + "x" + std::to_string(c.viewH);
        EXPECT_FLOAT_EQ(First("BG Picture", "U_Scale"), c.u) << at;
        EXPECT_FLOAT_EQ(First("BG Picture", "V_Scale"), c.v) << at;
        EXPECT_FLOAT_EQ(First("BG Picture", "U_Offset"), c.uo) << at;
        EXPECT_FLOAT_EQ(First("BG Picture", "V_Offset"), c.vo) << at;
        EXPECT_EQ(First("BG Picture", "Auto_Fit"), 1.0f) << at;
    }
    // A picture height of 0 changes nothing.
    In(Node("BG Picture"), "U_Scale")->mValues[0] = 7.0f;
    bridge->mBGPictureHeight = 0;
    bridge->AdjustBGPictForAspectRatio();
    EXPECT_EQ(First("BG Picture", "U_Scale"), 7.0f);

    // Read back: with "Auto_Fit" on the picture fills the frame; unlinked, nothing is reported.
    float u = -1, v = -1, uo = -1, vo = -1;
    GetBGImageScaleAndOffset(&u, &v, &uo, &vo);
    EXPECT_EQ(u, -1.0f) << "the root shows the colour";
    In(root, "Color")->mLinkedNode = Node("BG Picture");
    GetBGImageScaleAndOffset(&u, &v, nullptr, &vo);
    EXPECT_EQ(u, 1.0f);
    EXPECT_EQ(vo, 0.0f);
    EXPECT_EQ(uo, -1.0f);
}

TEST_F(BackgroundGraph, SolidBackgroundAndTheRenderSwitch)
{
    gHidLineResolver.SetRenderOnBGPict();
    EXPECT_FALSE(bridge->WantsSolidBackground());  // linked to "BG Color"
    In(root, "Color")->mLinkedNode = Node("BG Picture");
    EXPECT_TRUE(bridge->WantsSolidBackground());
    gHidLineResolver.SetRenderOnBlack();
    EXPECT_FALSE(bridge->WantsSolidBackground());

    // Rendering on black, then the restoration: exactly as before.
    In(root, "Color")->SetColor(0.1f, 0.2f, 0.3f);
    In(root, "Diffuse_Color")->SetColor(0.4f, 0.5f, 0.6f);
    In(root, "Highlight_Color")->SetColor(0.7f, 0.8f, 0.9f);
    bridge->PrepareBackgroundNodesForRender();
    EXPECT_EQ(In(root, "Color")->mLinkedNode, Node("Black"));
    EXPECT_EQ(In(root, "Color")->mValues[0], 1.0f);
    EXPECT_EQ(In(root, "Diffuse_Color")->mValues[0], 0.0f);
    bridge->RestoreBackgroundNodesFromRender();
    EXPECT_EQ(In(root, "Color")->mLinkedNode, Node("BG Picture"));
    EXPECT_FLOAT_EQ(In(root, "Color")->mValues[2], 0.3f);
    EXPECT_FLOAT_EQ(In(root, "Diffuse_Color")->mValues[1], 0.5f);
    EXPECT_FLOAT_EQ(In(root, "Highlight_Color")->mValues[0], 0.7f);
    // Without a preparation the restoration changes nothing.
    In(root, "Color")->mLinkedNode = nullptr;
    bridge->RestoreBackgroundNodesFromRender();
    EXPECT_EQ(In(root, "Color")->mLinkedNode, nullptr);
    // The shader choice renders the graph unchanged.
    gHidLineResolver.SetRenderOnBGShader();
    bridge->PrepareBackgroundNodesForRender();
    EXPECT_EQ(In(root, "Color")->mLinkedNode, nullptr);
    bridge->RestoreBackgroundNodesFromRender();
}

TEST_F(BackgroundGraph, TheColourPushedIntoTheSceneDoesNotComeBack)
{
    In(Node("BG Color"), "Color")->SetColor(0.0f, 1.0f, 0.0f);
    bridge->UpdateKorvuWithBGShader();
    float r = -1, g = -1, b = -1;
    QE_GetBackgroundColor(&scene, &r, &g, &b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_FALSE(bridge->mUpdatingScene);
    // While the guard is set the bridge leaves its graph alone.
    bridge->mUpdatingScene = true;
    QE_SetBackgroundColor(&scene, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(In(Node("BG Color"), "Color")->mValues[0], 0.0f);
    bridge->mUpdatingScene = false;
}

TEST_F(BackgroundGraph, PicturesAndMoviesComeAndGo)
{
    // A missing file still sets the node's text and link.
    bridge->SetBackgroundPicture("/nowhere/sky.png", 400, 200, true);
    QEQuenfelShaderNode* picture = Node("BG Picture");
    EXPECT_STREQ(In(picture, "Image_Source")->GetTheString(), "/nowhere/sky.png");
    EXPECT_EQ(In(root, "Color")->mLinkedNode, picture);
    EXPECT_EQ(First("BG Picture", "Auto_Fit"), 1.0f);
    EXPECT_EQ(bridge->mBGPictureWidth, 400);
    // None: back to the colour, the picture node kept.
    const int count = graph->NumNodes();
    bridge->SetBackgroundPicture(nullptr, 0, 0, false);
    EXPECT_EQ(In(root, "Color")->mLinkedNode, Node("BG Color"));
    EXPECT_EQ(Node("BG Picture"), picture);
    EXPECT_EQ(graph->NumNodes(), count);
    EXPECT_STREQ(In(picture, "Image_Source")->GetTheString(), "");

    bridge->SetBackgroundMovie("/nowhere/clouds.mov", 320, 240);
    EXPECT_EQ(In(root, "Color")->mLinkedNode, Node("BG Movie"));
    EXPECT_EQ(bridge->mBGMovieWidth, 320);
    // The path the node holds: nothing changes, not even the size.
    bridge->SetBackgroundMovie("/nowhere/clouds.mov", 10, 10);
    EXPECT_EQ(bridge->mBGMovieWidth, 320);
    EXPECT_EQ(bridge->mBGMovieHeight, 240);
    bridge->SetBackgroundMovie(nullptr, 10, 10);
    EXPECT_EQ(bridge->mBGMovieWidth, 320);
}

TEST_F(BackgroundGraph, TheScenePictureReachesTheGraphAndGoes)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/sky.ppm";
    WritePicture(path, 6, 4, 255, 0, 0);
    gBGPicOn = 0;
    ASSERT_EQ(scene.LoadBackgroundImage(path.c_str(), 0, true, true), 0);
    // The scene holds the picture, in its own pixel map with a render context.
    ASSERT_NE(scene.mBackgroundPicture, nullptr);
    EXPECT_TRUE(scene.mHasBackgroundPicture);
    EXPECT_NE(scene.mBackgroundPicture->GetContext(), nullptr);
    CPB_Rect bounds{};
    scene.mBackgroundPicture->GetBounds(&bounds);
    EXPECT_EQ(bounds.right - bounds.left, 6);
    EXPECT_EQ(bounds.bottom - bounds.top, 4);
    PB_Pixel32 pixel{};
    ASSERT_TRUE(scene.mBackgroundPicture->GetPixel(5, 3, &pixel));
    EXPECT_EQ(pixel.red, 255);
    EXPECT_EQ(pixel.green, 0);
    EXPECT_EQ(pixel.blue, 0);
    EXPECT_EQ(std::string(scene.mBackgroundFile), path);
    // The graph shows it, fitted, and the picture is switched on through the texture map.
    QEQuenfelShaderNode* picture = Node("BG Picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(In(root, "Color")->mLinkedNode, picture);
    EXPECT_EQ(std::string(In(picture, "Image_Source")->GetTheString()), path);
    EXPECT_EQ(First("BG Picture", "Auto_Fit"), 1.0f);
    EXPECT_EQ(bridge->mBGPictureWidth, 6);
    EXPECT_EQ(bridge->mBGPictureHeight, 4);
    EXPECT_EQ(gBGPicOn, 1);
    const BPixMap* held = scene.mBackgroundPicture;

    // A file that is no picture changes nothing.
    const std::string junk = folder.Path() + "/junk.png";
    std::ofstream(junk) << "not a picture";
    EXPECT_EQ(scene.LoadBackgroundImage(junk.c_str(), 0, true, true), -1);
    EXPECT_EQ(scene.LoadBackgroundImage((folder.Path() + "/missing.png").c_str(), 0, true, false), -1);
    EXPECT_EQ(scene.LoadBackgroundImage(nullptr, 0, true, false), -1);
    EXPECT_EQ(scene.mBackgroundPicture, held);
    EXPECT_EQ(In(root, "Color")->mLinkedNode, picture);
    EXPECT_EQ(std::string(In(picture, "Image_Source")->GetTheString()), path);

    // Cleared for the scene alone, the graph keeps its link; cleared through the bridge, the
    // background colour is shown again and the picture node stays.
    scene.ClearBG(false);
    EXPECT_EQ(scene.mBackgroundPicture, nullptr);
    EXPECT_FALSE(scene.mHasBackgroundPicture);
    EXPECT_EQ(In(root, "Color")->mLinkedNode, picture);
    ASSERT_EQ(scene.LoadBackgroundImage(path.c_str(), 0, true, false), 0);
    scene.ClearBG(true);
    EXPECT_EQ(scene.mBackgroundPicture, nullptr);
    EXPECT_EQ(In(root, "Color")->mLinkedNode, Node("BG Color"));
    EXPECT_EQ(Node("BG Picture"), picture);

    // A name too long for the scene file's field is not kept cut: the picture still loads.
    std::string deep = folder.Path();
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    ASSERT_EQ(::system(("mkdir -p '" + deep + "'").c_str()), 0);
    WritePicture(deep + "/sky.ppm", 2, 2, 0, 255, 0);
    ASSERT_EQ(scene.LoadBackgroundImage((deep + "/sky.ppm").c_str(), 0, false, false), 0);
    EXPECT_NE(scene.mBackgroundPicture, nullptr);
    EXPECT_STREQ(scene.mBackgroundFile, "");
}

TEST_F(BackgroundGraph, TheGraphDecidesTheScenePicture)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/sky.ppm";
    WritePicture(path, 3, 3, 0, 0, 255);
    // The bridge's picture alone: the graph's update loads it into the scene.
    bridge->SetBackgroundPicture(path.c_str(), 3, 3, false);
    ASSERT_NE(scene.mBackgroundPicture, nullptr);
    EXPECT_EQ(std::string(scene.mBackgroundFile), path);
    EXPECT_EQ(gBGPicOn, 1);
    // The colour linked again, the next update of the graph takes the picture away.
    In(root, "Color")->mLinkedNode = Node("BG Color");
    UpdateKorvuTextures(root);
    EXPECT_EQ(scene.mBackgroundPicture, nullptr);
    EXPECT_FALSE(scene.mHasBackgroundPicture);
    // A missing file leaves the scene without a picture and its node with the text.
    bridge->SetBackgroundPicture((folder.Path() + "/gone.ppm").c_str(), 3, 3, false);
    EXPECT_EQ(scene.mBackgroundPicture, nullptr);
    EXPECT_STREQ(In(Node("BG Picture"), "Image_Source")->GetTheString(),
                 (folder.Path() + "/gone.ppm").c_str());
}

}  // namespace

}  // namespace qequenfelbackground_test

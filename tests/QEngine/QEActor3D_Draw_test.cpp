// The engine's preview drawing, checked through a context that records its calls: the material
// mapping (opacity, picking, the reflection map, the group-edit highlight), the near plane of
// orthographic and perspective cameras, the line road's depth cue and orthographic rule, the small
// drawing operations, and the mesh-object preparation.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "Base/BVertGroupProperty.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "MEngine/source/MEObject.h"
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A context that writes down the calls the preview makes, with their arguments as numbers.
class RecordingContext : public CPB_Context3d {
public:
    // One recorded call. Modes, texture ids and vertex indices are stored as floats, which hold
    // whole numbers exactly up to 2^24, so tests may compare them with EXPECT_EQ.
    struct Call {
        std::string name;
        std::vector<float> args;
    };
    // Records and then forwards, so the base class keeps its own state up to date; SetRenderMode
    // does the same.
    void SetLightCache(ELightCache mode) override
    {
        Add("SetLightCache", {static_cast<float>(mode)});
        CPB_Context3d::SetLightCache(mode);
    }
    void SetRenderMode(ERender mode) override
    {
        Add("SetRenderMode", {static_cast<float>(mode)});
        CPB_Context3d::SetRenderMode(mode);
    }
    // From here to SetSpecularParams the calls are recorded only. The base class never learns
    // these values, so a test must read them from the log and not from the context.
    void SetNearPlane(float plane) override { Add("SetNearPlane", {plane}); }
    void SetOpacity(float alpha) override { Add("SetOpacity", {alpha}); }
    void SetEmissiveColor(CPB_Point3d c) override { Add("SetEmissiveColor", {c.x, c.y, c.z}); }
    void SetSpecularColor(CPB_Point3d c) override { Add("SetSpecularColor", {c.x, c.y, c.z}); }
    void SetAmbientColor(CPB_Point3d c) override { Add("SetAmbientColor", {c.x, c.y, c.z}); }
    void SetSpecularParams(float a, float b) override { Add("SetSpecularParams", {a, b}); }
    bool SetTexture(unsigned long id, ETextureFlag, EChannel) override
    {
        Add("SetTexture", {static_cast<float>(id)});
        // The answer comes from the test: with textureResident false the drawing code sees a
        // texture the context does not have.
        return textureResident;
    }
    bool RenderPolygon(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override
    {
        // The arguments are the vertex indices, so args.size() is the number of corners: 3 for a
        // triangle, 4 for a whole quad.
        std::vector<float> args;
        for (unsigned i = 0; i < count; ++i)
            args.push_back(static_cast<float>(indices[i]));
        Add("RenderPolygon", args);
        // Pushed once per RenderPolygon call, so entry i belongs to the i-th recorded polygon as
        // long as both logs are cleared together. -1 in all three components marks a polygon drawn
        // without a colour of its own.
        polygonColours.push_back(colour != nullptr ? *colour : CPB_Point3d{-1, -1, -1});
        return true;
    }
    void SetColorsArray(CPB_Point3d* c, unsigned int stride, unsigned int count) override
    {
        // A null array leaves the last copy in place, so the colours can still be read after the
        // drawing code has let go of its array. The values are copied because the caller's buffer
        // may change later.
        if (c != nullptr)
            colours.assign(c, c + count);
        CPB_Context3d::SetColorsArray(c, stride, count);
    }
    void SetTextureCoordsArray(CPB_Point2d* c, unsigned int stride, unsigned int count) override
    {
        // Only arrays with stride 2 are kept; coordinates set with another stride are forwarded
        // without replacing the copy.
        if (c != nullptr && stride == 2)
            coords.assign(c, c + count);
        CPB_Context3d::SetTextureCoordsArray(c, stride, count);
    }
    bool RenderPointCloud(unsigned int const* indices, unsigned int count, CPB_Point3d* colour) override
    {
        // The colour, if given, comes first as three numbers and the indices follow: a red cloud
        // of vertices 1, 4 and 6 becomes {1, 0, 0, 1, 4, 6}.
        std::vector<float> args;
        if (colour != nullptr)
            args = {colour->x, colour->y, colour->z};
        for (unsigned i = 0; i < count; ++i)
            args.push_back(static_cast<float>(indices[i]));
        Add("RenderPointCloud", args);
        return true;
    }
    bool TransformVertices(float* m, CPB_Point3d scale, CPB_Point3d translate, unsigned char project) override
    {
        // args[0] to args[2] are the scale and args[3] is element 14 of the matrix, which the
        // near-plane test reads as the z translation. The translate argument is not recorded.
        Add("TransformVertices", {scale.x, scale.y, scale.z, m[14]});
        return CPB_Context3d::TransformVertices(m, scale, translate, project);
    }

    // The calls of that name, in order.
    std::vector<Call> Named(const std::string& name) const
    {
        // Returns copies, so a result stays valid after calls is cleared. It may be empty, and
        // back() or [0] then has nothing to read, so check the size first wherever the call may be
        // missing.
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.name == name)
                out.push_back(c);
        return out;
    }
    std::vector<Call> calls;
    std::vector<CPB_Point3d> polygonColours;
    std::vector<CPB_Point3d> colours;  // the last colour array set
    std::vector<CPB_Point2d> coords;   // the last two-component coordinate array set
    bool textureResident = true;

private:
    void Add(const char* name, std::vector<float> args) { calls.push_back({name, std::move(args)}); }
};

struct DrawTest : ::testing::Test {
    DrawTest()
    {
        // The drawing code finds its context through this global, so from here on every draw lands
        // in the recorder. Tests that set it to null take the line road or the custom renderer's
        // road instead.
        gVrelDContext = &context;
        // Pass 1 is regular drawing; passes 2 and 3 pick, and SetContextMaterial then stops after
        // the render mode.
        s.scene.mDrawPass = 1;
    }
    ~DrawTest() override
    {
        // The context is destroyed before the scene s, which is declared ahead of it, so the
        // global must be cleared before either goes.
        gVrelDContext = nullptr;
        gDepthCue = 0;
        // The minimum lies above the maximum: an empty depth range, so that the limits set by the
        // line-road test do not reach later tests.
        gZMin = 100000.0f;
        gZMax = -100000.0f;
        // The scene must let go of the camera before it is deleted, as the scene itself is torn
        // down afterwards. Deleting null is fine for tests that made no camera.
        s.scene.mCurrentCamera = nullptr;
        delete camera;
    }
    // A material with recognisable colours.
    static void Paint(MEMaterial& m)
    {
        // The fourth value scales the other three: the expected diffuse red is 0.8 * 0.5 = 0.4.
        m.mKd = MEMaterialColor4(0.8f, 0.6f, 0.4f, 0.5f);
        m.mKs = MEMaterialColor4(0.2f, 0.2f, 0.2f, 1.0f);
        m.mKa = MEMaterialColor4(0.1f, 0.0f, 0.0f, 1.0f);
        // Scaled by its fourth value in the same way: (0.5, 0.25, 1) * 0.5 = (0.25, 0.125, 0.5),
        // different from Kd in each component, so a test can tell which colour was used.
        m.mReflectionColor = MEMaterialColor4(0.5f, 0.25f, 1.0f, 0.5f);
        m.mNsExponent = 3.0f;
        m.mTMax = 0.0f;
    }
    QECamera* Camera(float focal, float hither)
    {
        // Overwrites the member without deleting what it held, so a test that needs a second
        // camera deletes the first one beforehand.
        camera = dynamic_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &s.scene, nullptr));
        camera->ICamera(QECamera::kChannelOrderCurrent, QECamera::kChannelSenseCurrent);
        camera->FindParmByCode(12)->SetValue(focal);  // millimetres; 0 orthographic
        camera->mHither = hither;
        s.scene.mCurrentCamera = camera;
        return camera;
    }
    // A free actor showing a unit cube with its lists built.
    QEActor3D* CubeActor(const char* name)
    {
        QEActor3D* a = s.FreeActor(name);
        a->mGeom = MakeCube();
        // The actor takes over the mesh, so no GeomPtr may hold it as well.
        a->mOwnsGeom = true;
        // One mesh for both roles gives one edge list and one mesh object.
        a->mTrackingGeom = a->mGeom;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(a->InitDList());
        return a;
    }

    FigureScene s;
    RecordingContext context;
    QECamera* camera = nullptr;
};

// A printed camera view draws the scene's shown vertex group as one red cloud over the scene, and
// keeps the size of the frame it covered.
TEST_F(DrawTest, APrintedViewDrawsTheShownVertexGroupAndKeepsItsFrameSize)
{
    QEActor3D* cube = CubeActor("cube");
    BVertGroupProperty* belt = cube->AddVertsGroupByName("belt");
    ASSERT_NE(belt, nullptr);
    for (int v : {1, 4, 6})
        belt->mVerts.SetBit(v);
    QECamera* cam = Camera(25.4f, 0.048f);
    // The scene's list gets a camera that the fixture deletes, so it is removed again at the end
    // of the test; otherwise the scene would be left with a dangling pointer.
    s.scene.AddActorToEnd(cam, false, false);
    s.scene.mViewRect = BRect{0, 0, 320, 240};
    s.scene.mCurrentActor = cube;
    s.scene.mCurVertsGroupName = "belt";
    const uint8_t printing = gPrinting;
    gPrinting = 1;
    // Mode 1 draws the group and mode 0 leaves it out, while the frame size must be kept in both.
    for (uint8_t mode : {1, 0}) {
        SCOPED_TRACE(int(mode));
        s.scene.mVertsGroupDisplayMode = mode;
        context.calls.clear();
        // Zeroed in each round, so the size found afterwards was written by this draw and not by
        // the one before.
        gCameraViewWidth = gCameraViewHeight = 0;
        cam->DrawCameraView(false);
        const auto clouds = context.Named("RenderPointCloud");
        if (mode == 1) {
            ASSERT_EQ(clouds.size(), 1u);
            EXPECT_EQ(clouds[0].args, (std::vector<float>{1, 0, 0, 1, 4, 6}));
        } else {
            EXPECT_TRUE(clouds.empty());
        }
        EXPECT_EQ(gCameraViewWidth, 320);
        EXPECT_EQ(gCameraViewHeight, 240);
    }
    gPrinting = printing;
    s.scene.mActorList.Remove(cam);
}

TEST_F(DrawTest, OpacityFollowsTheMaximumTransparency)
{
    struct Row {
        // Opacity is 1 - tMax, but above 0.9 it stays at 0.1: 0.3 gives 0.7, while 0.95 gives 0.1
        // and not 0.05.
        float tMax;
        float opacity;
    };
    // 0.9 itself is not above 0.9: 1 - 0.9.
    for (const Row& row : {Row{0.95f, 0.1f}, Row{0.3f, 0.7f}, Row{0.0f, 1.0f}, Row{0.9f, 1.0f - 0.9f}}) {
        MEMaterial m(1, nullptr);
        Paint(m);
        m.mTMax = row.tMax;
        context.calls.clear();
        CPB_Point3d diffuse{};
        // No polygon, no actor and index -1: the group-edit highlight has nothing to act on, so
        // the material's own colour comes out.
        SetContextMaterial(&m, RGBColor{0, 0, 0}, &diffuse, 5, &s.scene, nullptr, nullptr, -1);
        const auto opacity = context.Named("SetOpacity");
        ASSERT_FALSE(opacity.empty());
        EXPECT_FLOAT_EQ(opacity.back().args[0], row.opacity) << row.tMax;
        EXPECT_FLOAT_EQ(diffuse.x, 0.4f) << "Kd times its fourth value";
    }
}

TEST_F(DrawTest, APickingPassOnlySetsRenderMode9)
{
    MEMaterial m(1, nullptr);
    Paint(m);
    s.scene.mDrawPass = 2;
    SetContextMaterial(&m, RGBColor{0, 0, 0}, nullptr, 5, &s.scene, nullptr, nullptr, -1);
    // Exactly two calls in all: no colour, opacity or texture reaches the context, which is why no
    // diffuse output is passed here.
    ASSERT_EQ(context.calls.size(), 2u);
    EXPECT_EQ(context.calls[0].name, "SetLightCache");
    EXPECT_EQ(context.calls[1].name, "SetRenderMode");
    EXPECT_EQ(context.calls[1].args[0], 9.0f);
}

TEST_F(DrawTest, TextureShadedWithAReflectionMapDrawsItTintedByTheReflectionColour)
{
    MEMaterial m(1, nullptr);
    Paint(m);
    // Both maps are set, with different ids, so the single recorded texture id shows that the
    // reflection map wins.
    m.mTextureMap = 3;
    m.mReflectionMap = 5;
    CPB_Point3d diffuse{};
    SetContextMaterial(&m, RGBColor{0, 0, 0}, &diffuse, 10, &s.scene, nullptr, nullptr, -1);
    ASSERT_EQ(context.Named("SetTexture").size(), 1u);
    EXPECT_EQ(context.Named("SetTexture")[0].args[0], 5.0f);
    EXPECT_FLOAT_EQ(diffuse.x, 0.25f);
    EXPECT_FLOAT_EQ(diffuse.y, 0.125f);
    EXPECT_FLOAT_EQ(diffuse.z, 0.5f);
    EXPECT_EQ(context.Named("SetRenderMode").back().args[0], 6.0f);

    // Without a reflection map the texture map with Kd; a texture the context lacks draws mode 0.
    m.mReflectionMap = -1;
    // Cleared so that index 0 below is the first call of the second run. The diffuse colour is
    // overwritten as well, from 0.25 back to 0.4.
    context.calls.clear();
    context.textureResident = false;
    SetContextMaterial(&m, RGBColor{0, 0, 0}, &diffuse, 10, &s.scene, nullptr, nullptr, -1);
    EXPECT_EQ(context.Named("SetTexture")[0].args[0], 3.0f);
    EXPECT_FLOAT_EQ(diffuse.x, 0.4f);
    // The answer of SetTexture decides the mode: 6 when the texture was there, 0 now that it is
    // refused.
    EXPECT_EQ(context.Named("SetRenderMode").back().args[0], 0.0f);
}

TEST_F(DrawTest, ASelectedPolygonOfTheGroupEditActorIsRedOfAnotherActorDarkGrey)
{
    QEActor3D* edited = CubeActor("edited");
    QEActor3D* other = CubeActor("other");
    s.scene.mGroupEditing = true;
    s.scene.mEditGroupActor = edited;
    // Goes with bit 0x10 set on the polygon below; the polygon counts as selected with both in
    // place.
    s.scene.mGroupSelectFlag10 = 1;
    ELEMENT* polygon = edited->mGeom->Elem(0);
    polygon->flags |= 0x10;
    MEMaterial m(1, nullptr);
    Paint(m);
    struct Row {
        QEActor3D* actor;
        CPB_Point3d colour;
    };
    // Both rows pass the same selected polygon and differ only in the actor, so the change from
    // red to grey comes from the actor alone. Neither colour depends on the material, whose
    // diffuse red would be 0.4.
    for (const Row& row : {Row{edited, {1.0f, 0.1f, 0.1f}}, Row{other, {0.2f, 0.2f, 0.2f}}}) {
        CPB_Point3d diffuse{};
        SetContextMaterial(&m, RGBColor{0, 0, 0}, &diffuse, 5, &s.scene, polygon, row.actor, 0);
        EXPECT_FLOAT_EQ(diffuse.x, row.colour.x) << row.actor->GetName();
        EXPECT_FLOAT_EQ(diffuse.y, row.colour.y) << row.actor->GetName();
        EXPECT_FLOAT_EQ(diffuse.z, row.colour.z) << row.actor->GetName();
    }
    // Unselected polygons of the edited actor are dark grey too.
    CPB_Point3d diffuse{};
    SetContextMaterial(&m, RGBColor{0, 0, 0}, &diffuse, 5, &s.scene, edited->mGeom->Elem(1), edited, 1);
    EXPECT_FLOAT_EQ(diffuse.x, 0.2f);
}

TEST_F(DrawTest, TheNearPlaneOfOrthographicAndPerspectiveCameras)
{
    QEActor3D* a = CubeActor("ball");
    struct Row {
        float focal;
        float hither;
        float nearPlane;
        float scale;  // of the vertex transform
        size_t polygons;
    };
    // Texture shaded without texture coordinates: the six quads as two triangles each; perspective
    // cameras first draw the same triangles flattened as the ground shadow.
    for (const Row& row : {Row{0.0f, 0.5f, 1.1f, 1.0f, 12}, Row{35.0f, 0.001f, 0.0025f, -1.0f, 24},
                           Row{35.0f, 0.5f, 0.5f, -1.0f, 24}}) {
        // Null in the first round. Later it frees the camera of the row before, and Camera then
        // points the scene at the new one before anything is drawn.
        delete camera;
        Camera(row.focal, row.hither);
        context.calls.clear();
        context.polygonColours.clear();
        a->ProcessDList(a->mGeom, a->mEdgeList, false);
        const auto plane = context.Named("SetNearPlane");
        ASSERT_EQ(plane.size(), 1u) << row.focal;
        EXPECT_FLOAT_EQ(plane[0].args[0], row.nearPlane) << row.focal << " " << row.hither;
        const auto transform = context.Named("TransformVertices");
        ASSERT_FALSE(transform.empty());
        EXPECT_EQ(transform.back().args[0], row.scale);
        EXPECT_EQ(transform.back().args[2], -1.0f);
        if (row.focal == 0.0f) {
            EXPECT_EQ(transform.back().args[3], -10.0f) << "orthographic z translation";
        }
        ASSERT_EQ(context.Named("RenderPolygon").size(), row.polygons) << row.focal;
        // Entries 0 to 11 are the shadow's triangles, and entry 12 is the first of the cube
        // itself.
        if (row.polygons == 24) {
            EXPECT_EQ(context.polygonColours[0].x, 0.00390625f) << "the shadow colour";
            EXPECT_NE(context.polygonColours[12].x, 0.00390625f);
        }
    }
}

TEST_F(DrawTest, TheLineRoadDepthCuesAndDrawsOrthographicEdgesOnlyAtW1)
{
    QEActor3D* a = CubeActor("ball");
    Camera(0.0f, 0.5f);
    gVrelDContext = nullptr;  // no context: the line road
    a->mColor = {65535, 65535, 65535};
    // A black background leaves the actor colour times a factor, so the expected values below are
    // plain fractions of 255.
    QE_SetBackgroundColor(&s.scene, 0, 0, 0);
    gDepthCue = 1;
    gZMin = -10.0f;
    gZMax = -5.0f;
    EDGELIST* list = a->mEdgeList;
    // Gives all vertices the same depth and homogeneous value, so the whole cube is drawn in one
    // colour and the last line stands for all of them.
    auto place = [&](float z, float w) {
        for (int i = 0; i < list->numVerts; ++i) {
            list->drawVerts[i] = {a->mGeom->verts[i].x, a->mGeom->verts[i].y, z};
            list->drawW[i] = w;
        }
    };
    struct Row {
        // At -7.5 the quotient is 2.5 / 5 = 0.5, and 255 * 0.5 is cut to 127 = 0x7F. At -20 it
        // would be 3 but a tenth always remains: 25.5 is cut to 25 = 0x19. At 0 it is negative and
        // counts as 0.
        float z;
        uint32_t colour;
    };
    // (gZMax - z) / (gZMax - gZMin): at -5 the actor colour, at -7.5 halfway, beyond -10 (nearer
    // than the nearest depth) the background plus a tenth of the difference.
    for (const Row& row :
         {Row{-5.0f, 0xFFFFFF}, Row{-7.5f, 0x7F7F7F}, Row{-20.0f, 0x191919}, Row{0.0f, 0xFFFFFF}}) {
        place(row.z, 1.0f);
        // A marker colour that none of the rows expects; finding it unchanged means that no line
        // was drawn.
        a->mLastLineColour = 0x123456;
        a->ProcessDList(a->mGeom, list, false);
        EXPECT_EQ(a->mLastLineColour, row.colour) << row.z;
    }
    // Orthographic edges whose homogeneous values are not 1 are not drawn.
    place(-5.0f, 2.0f);
    a->mLastLineColour = 0x123456;
    a->ProcessDList(a->mGeom, list, false);
    EXPECT_EQ(a->mLastLineColour, 0x123456u);
}

// Held keys as the window layer would report them.
struct HeldKeys {
    // Static, because the scene's key hooks are called as plain functions and have no object to
    // carry state.
    static bool shift;
    static int key;
    static bool Shift() { return shift; }
    static bool Down(int code) { return code == key; }
};
bool HeldKeys::shift = false;
int HeldKeys::key = -1;

TEST_F(DrawTest, ShiftWithTheKeys1To4ChoosesTheSketchStyle)
{
    QEActor3D* a = CubeActor("ball");
    Camera(35.0f, 0.5f);  // perspective: the ground shadow step runs
    // The hooks are static members shared by all scenes, so they are set back to null at the end
    // of the test.
    QEScene::msShiftKeyDown = HeldKeys::Shift;
    QEScene::msKeyDown = HeldKeys::Down;
    const int32_t saved = gSketchStyle;
    struct Row {
        int32_t displayStyle;
        bool shift;
        int key;
        int32_t sketch;  // gSketchStyle after drawing, from 4
    };
    // Style 7 with shift held maps codes 18, 19, 20 and 21 to 4, 1, 2 and 3. Without shift, with
    // code 22 or under style 5 the starting value 4 stays.
    for (const Row& row : {Row{7, true, 18, 4}, Row{7, true, 19, 1}, Row{7, true, 20, 2}, Row{7, true, 21, 3},
                           Row{7, false, 19, 4}, Row{7, true, 22, 4}, Row{5, true, 19, 4}}) {
        // Drawing writes this global, so each row has to start from 4 again.
        gSketchStyle = 4;
        HeldKeys::shift = row.shift;
        HeldKeys::key = row.key;
        a->mDisplayStyle = row.displayStyle;
        a->ProcessDList(a->mGeom, a->mEdgeList, false);
        EXPECT_EQ(gSketchStyle, row.sketch) << row.displayStyle << row.shift << row.key;
        if (row.displayStyle == 7) {
            EXPECT_EQ(a->mEdgeList->rendererEdges->mStyle, row.sketch) << "the sketch edges drawn with it";
        }
    }
    QEScene::msShiftKeyDown = nullptr;
    QEScene::msKeyDown = nullptr;
    gSketchStyle = saved;
}

TEST_F(DrawTest, TheCustomRenderersCreasedCopyHoldsTheViewSpacePointsOfEveryCreaseDuplicate)
{
    QEActor3D* a = CubeActor("ball");
    Camera(35.0f, 0.5f);
    gVrelDContext = nullptr;
    gCustomRendered = 1;
    EDGELIST* list = a->mEdgeList;
    const int n = list->numVerts;
    // Each point encodes its own index, so a copied point tells where it came from: vertex 2 is
    // (2, 12, -2).
    for (int i = 0; i < n; ++i)
        list->drawVerts[i] = {float(i), float(10 + i), float(-i)};
    // ProcessDList points the mesh at other vertices while it works; the address is kept to prove
    // that it is put back.
    VERTEX* own = a->mGeom->verts;
    a->ProcessDList(a->mGeom, list, true);
    gCustomRendered = 0;
    const MEGeom& geometry = *a->mMeshObject->mGeom;
    // Counts the crease duplicates too. They follow the n original vertices, so duplicate j sits
    // at n + j.
    const int total = geometry.NumVerts(true);
    ASSERT_GT(total, n);
    GEOM* copy = a->mTmpCreasedGeom;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->numbVerts, total);
    // The copy uses the list's array itself, not points of its own, so that array must have room
    // for the duplicates as well.
    EXPECT_EQ(copy->verts, list->drawVerts) << "the view-space points";
    ASSERT_GE(MEM_NumbBlocks(copy->verts), total);
    for (int j = 0; j < total - n; ++j) {
        // The original vertex that duplicate j was split from; its point must appear again at n +
        // j.
        const int d = geometry.mCreaseOrigVerts[j];
        EXPECT_EQ(copy->verts[n + j].x, float(d)) << j;
        EXPECT_EQ(copy->verts[n + j].y, float(10 + d)) << j;
    }
    EXPECT_EQ(a->mGeom->verts, own) << "the mesh gets its own points back";
    // The creased copy stays on the actor after drawing, so the test releases it.
    a->FreeTmpCreasedGeom();
}

TEST_F(DrawTest, SmallDrawingOperations)
{
    QEActor3D* a = CubeActor("ball");
    VERTEX centre = {10, 10, 0};
    a->DrawCircle(&centre, 5.0f, CPB_Point3d{1.5f, 0.5f, -0.2f});
    // 1.5 is cut to 255, 0.5 becomes 127.5 and rounds to 128 = 0x80, and -0.2 becomes 0.
    EXPECT_EQ(context.mLineScanner.mColor, 0xFF8000u) << "components clamped to 0..255";
    EXPECT_EQ(context.Named("SetRenderMode").back().args[0], 3.0f);

    for (bool arg : {false, true}) {
        const CPB_Point3d c = a->GetShadowColor(arg);
        EXPECT_EQ(c.x, 0.00390625f);
        EXPECT_EQ(c.z, 0.00390625f);
    }

    // Without lights both loops below would run zero times and check nothing.
    context.SetLightCount(2);
    a->DisableLights();
    for (int i = 0; i < context.mLights.Count(); ++i)
        EXPECT_NE(context.mLights[i].off, 0);
    a->EnableLights();
    for (int i = 0; i < context.mLights.Count(); ++i)
        EXPECT_EQ(context.mLights[i].off, 0);

    // Normals as colours: with the identity 1 - (n / 2 + 0.5); blended half way with the old value.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CPB_Point3d n[1] = {{1, 0, 0}};
    CPB_Point3d out[1] = {{0, 0, 0}};
    // The normal (1, 0, 0) gives x = 1 - (0.5 + 0.5) = 0 and y = 1 - (0 + 0.5) = 0.5. The blended
    // call starts from 1: x = (1 + 0) / 2 = 0.5 and y = (1 + 0.5) / 2 = 0.75.
    TransformNormals(out, n, 1, m, false, 0.0f);
    EXPECT_FLOAT_EQ(out[0].x, 0.0f);
    EXPECT_FLOAT_EQ(out[0].y, 0.5f);
    out[0] = {1, 1, 1};
    TransformNormals(out, n, 1, m, true, 0.5f);
    EXPECT_FLOAT_EQ(out[0].x, 0.5f);
    EXPECT_FLOAT_EQ(out[0].y, 0.75f);
}

TEST_F(DrawTest, MeshObjectPreparation)
{
    QEActor3D* a = CubeActor("ball");
    ASSERT_NE(a->mMeshObject, nullptr);
    EXPECT_EQ(a->mMeshObject->mPrepareProc, meEngineObjectPrepareProc);
    // Negative results tell the refusals apart: -1 for no object, -2 for no actor, -3 for an
    // object that is not the actor's. -1 comes back again at the end, for a mesh that is not the
    // actor's.
    EXPECT_EQ(meEngineObjectPrepareProc(nullptr, a), -1);
    EXPECT_EQ(meEngineObjectPrepareProc(a->mMeshObject, nullptr), -2);
    MEGeom wrapper;  // borrowed by the object, so it outlives it
    MEObject stranger;
    stranger.SetGeom(&wrapper, false, false);
    EXPECT_EQ(meEngineObjectPrepareProc(&stranger, a), -3);

    a->mDisplayStyle = 8;
    // On success the mesh's vertex pointer is swapped for the list's array, so each prepare that
    // returns 0 must be paired with the end procedure, which swaps it back.
    ASSERT_EQ(meEngineObjectPrepareProc(a->mMeshObject, a), 0);
    EXPECT_TRUE(a->mMeshObject->IsVisible());
    EXPECT_EQ(a->mMeshObject->mGeom->mGeom->verts, a->mEdgeList->workVerts)
        << "the list's world-space points";
    EXPECT_EQ(std::string(a->mMeshObject->mInternalName.c_str()), "ball");
    EXPECT_EQ(meEngineObjectEndProc(a->mMeshObject, a), 0);
    EXPECT_NE(a->mMeshObject->mGeom->mGeom->verts, a->mEdgeList->workVerts) << "its own points back";
    a->SetOnOff(false, false);
    ASSERT_EQ(meEngineObjectPrepareProc(a->mMeshObject, a), 0);
    EXPECT_FALSE(a->mMeshObject->IsVisible()) << "switched off";
    // A switched-off actor is hidden but still prepared with result 0, so the pairing holds here
    // too.
    meEngineObjectEndProc(a->mMeshObject, a);

    // The object no longer wraps the actor's mesh: not prepared.
    GEOM* other = MakeCube();
    GEOM* mine = a->mMeshObject->mGeom->mGeom;
    a->mMeshObject->mGeom->mGeom = other;
    EXPECT_EQ(meEngineObjectPrepareProc(a->mMeshObject, a), -1);
    // The actor's mesh goes back before the other one is freed, so that the object never points at
    // freed memory.
    a->mMeshObject->mGeom->mGeom = mine;
    GEOM_Free(other);
}

TEST_F(DrawTest, PerVertexColoursFollowTheStyle)
{
    QEActor3D* a = CubeActor("ball");
    Camera(0.0f, 0.5f);
    EDGELIST* list = a->mEdgeList;
    // Even vertices face x and odd ones y, so checking vertices 0 and 1 covers two columns of the
    // camera matrix.
    for (int i = 0; i < list->numVerts; ++i)
        list->vertNormals[i] = {i % 2 == 0 ? 1.0f : 0.0f, i % 2 == 0 ? 0.0f : 1.0f, 0.0f};

    // Style 11: each normal n as 1 - (sum_j m_ij n_j / (2 c_j) + 0.5) in the camera's frame.
    a->mDisplayStyle = 11;
    a->ProcessDList(a->mGeom, list, false);
    ASSERT_EQ(context.colours.size(), static_cast<size_t>(list->numVerts));
    const float(*m)[4] = camera->CamWorldMat();
    float length[3];
    // The length of column j; dividing by it takes any scale of the camera matrix out of the
    // colour.
    for (int j = 0; j < 3; ++j)
        length[j] = std::sqrt(m[0][j] * m[0][j] + m[1][j] * m[1][j] + m[2][j] * m[2][j]);
    for (int i = 0; i < 2; ++i) {
        const VERTEX nv = list->vertNormals[i];
        const float nn[3] = {nv.x, nv.y, nv.z};
        float expected[3];
        for (int r = 0; r < 3; ++r) {
            float sum = 0;
            for (int j = 0; j < 3; ++j)
                sum += m[r][j] * nn[j] / (2 * length[j]);
            expected[r] = 1 - (sum + 0.5f);
        }
        EXPECT_NEAR(context.colours[i].x, expected[0], 1e-6) << i;
        EXPECT_NEAR(context.colours[i].y, expected[1], 1e-6) << i;
        EXPECT_NEAR(context.colours[i].z, expected[2], 1e-6) << i;
    }

    // White emission with screen points: ((k x + 64) / 130, (k y + 64) / 130, 0.5), k clamping both.
    a->mDisplayStyle = 5;
    s.scene.mFlags |= kSceneWhiteEmission;
    a->mScreenSpaceBuffer = static_cast<VERTEX*>(MEM_Alloc(list->numVerts, sizeof(VERTEX), 0));
    // The point (100, 32) is over the limit of 64, so k = 64 / 100 = 0.64 scales both components
    // and keeps their ratio. The point (-10, 0) is within it, so k = 1 and x = (-10 + 64) / 130 =
    // 54 / 130.
    for (int i = 0; i < list->numVerts; ++i)
        a->mScreenSpaceBuffer[i] = {100.0f, 32.0f, 0.0f};
    a->mScreenSpaceBuffer[1] = {-10.0f, 0.0f, 0.0f};
    // The first draw filled this too; without clearing, the size check below would pass on the old
    // colours.
    context.colours.clear();
    a->ProcessDList(a->mGeom, list, false);
    ASSERT_EQ(context.colours.size(), static_cast<size_t>(list->numVerts));
    EXPECT_FLOAT_EQ(context.colours[0].x, (0.64f * 100 + 64) / 130);
    EXPECT_FLOAT_EQ(context.colours[0].y, (0.64f * 32 + 64) / 130);
    EXPECT_FLOAT_EQ(context.colours[0].z, 0.5f);
    EXPECT_FLOAT_EQ(context.colours[1].x, 54.0f / 130);
    EXPECT_FLOAT_EQ(context.colours[1].y, 64.0f / 130);
    s.scene.mFlags &= ~kSceneWhiteEmission;
}

TEST_F(DrawTest, LitWireframeFillsTheFacesInTheBackgroundFirst)
{
    QEActor3D* a = CubeActor("ball");
    Camera(0.0f, 0.5f);
    QE_SetBackgroundColor(&s.scene, 0.5f, 0.25f, 0.0f);
    a->mDisplayStyle = 6;
    a->ProcessDList(a->mGeom, a->mEdgeList, false);
    // Six faces filled in the background colour, then the six faces drawn whole.
    ASSERT_EQ(context.Named("RenderPolygon").size(), 12u);
    EXPECT_NEAR(context.polygonColours[0].x, 0.5f, 1e-4);
    EXPECT_NEAR(context.polygonColours[0].y, 0.25f, 1e-4);
    // Four corners: in this style a face is drawn as one quad and not as the two triangles of the
    // texture-shaded style.
    EXPECT_EQ(context.Named("RenderPolygon")[0].args.size(), 4u);
}

TEST_F(DrawTest, AReflectionMappedMaterialGetsEnvironmentCoordinatesPerVertex)
{
    // A textured quad (a mesh without texture coordinates is drawn smooth shaded instead).
    QEActor3D* a = s.FreeActor("card");
    a->mGeom = GEOM_Alloc();
    const VERTEX quad[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const T_VERTEX uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Texture storage has to exist on the mesh before the coordinates in uv are added.
    ASSERT_NE(a->mGeom->TexAlloc(), nullptr);
    GEOM_AddCoords(a->mGeom, quad, uv, 4, kElemFace, nullptr);
    a->mOwnsGeom = true;
    a->mTrackingGeom = a->mGeom;
    ASSERT_TRUE(a->InitDList());
    Camera(0.0f, 0.5f);
    a->mDisplayStyle = 10;
    GEOM_MakeDefaultMaterial(a->mGeom);
    // The material made above is reached through mtl, so the pointer is checked after this call
    // and before the maps are set on it.
    a->ValidateGeomMaterials();
    ASSERT_NE(a->mGeom->Material(0), nullptr);
    MEMaterial* m = a->mGeom->Material(0)->mtl;
    ASSERT_NE(m, nullptr);
    // Both maps again: the environment coordinates and the texture id 5 at the end show that the
    // reflection map is used.
    m->mTextureMap = 3;
    m->mReflectionMap = 5;
    EDGELIST* list = a->mEdgeList;
    for (int i = 0; i < list->numVerts; ++i) {
        // The points differ in x alone, so the view direction, and with it the reflected ray,
        // changes from vertex to vertex.
        list->drawVerts[i] = {static_cast<float>(i), 1.0f, -4.0f};
        list->vertNormals[i] = {0.0f, 0.0f, 1.0f};
    }
    a->ProcessDList(a->mGeom, list, false);
    ASSERT_EQ(context.coords.size(), static_cast<size_t>(list->numVerts));
    VERTEX eye;
    camera->GetCamWorldPos(&eye);
    for (int i : {0, 3}) {
        // e from the point to the eye, r = 2 (n . e) n - e, u = atan2(r.z, -r.x) / 2 pi + 1/4.
        VERTEX e = {eye.x - i, eye.y - 1.0f, eye.z + 4.0f};
        const float l = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
        e = {e.x / l, e.y / l, e.z / l};
        // The normal is (0, 0, 1), so n . e is just e.z: x and y change sign and z stays e.z.
        const VERTEX r = {-e.x, -e.y, 2 * e.z - e.z};
        EXPECT_NEAR(context.coords[i].x, std::atan2(r.z, -r.x) / (2 * 3.14159265f) + 0.25f, 1e-5) << i;
        // The y of a unit vector runs from -1 to 1, and this maps it onto 0 to 1.
        EXPECT_NEAR(context.coords[i].y, (r.y + 1) / 2, 1e-5) << i;
    }
    EXPECT_EQ(context.Named("SetTexture").back().args[0], 5.0f);
}

TEST_F(DrawTest, TheSceneWideNormalStyleColoursTheObjectsVertices)
{
    QEActor3D* a = CubeActor("ball");
    Camera(0.0f, 0.5f);
    EDGELIST* list = a->mEdgeList;
    for (int i = 0; i < list->numVerts; ++i)
        list->vertNormals[i] = {0.0f, 0.0f, 1.0f};
    // Set on the scene and not on the actor: the colours must come out of the mesh-object
    // preparation, without a ProcessDList call.
    s.scene.mDisplayStyle = 11;
    ASSERT_EQ(meEngineObjectPrepareProc(a->mMeshObject, a), 0);
    const VERTEX* colours = a->mMeshObject->mGeom->mVertColors;
    ASSERT_NE(colours, nullptr);
    // The object borrows the list's buffer and does not own it, so the end procedure has to clear
    // the pointer.
    EXPECT_EQ(colours, list->camNormals);
    const float(*m)[4] = camera->CamWorldMat();
    for (int r = 0; r < 3; ++r) {
        // All normals are (0, 0, 1), so only the third column of the camera matrix counts, and
        // vertex 3 stands for the others.
        const float length = std::sqrt(m[0][2] * m[0][2] + m[1][2] * m[1][2] + m[2][2] * m[2][2]);
        const float expected = 1 - (m[r][2] / (2 * length) + 0.5f);
        EXPECT_NEAR((&colours[3].x)[r], expected, 1e-6) << r;
    }
    meEngineObjectEndProc(a->mMeshObject, a);
    EXPECT_EQ(a->mMeshObject->mGeom->mVertColors, nullptr) << "let go of after drawing";
    s.scene.mDisplayStyle = 10;
}

}  // namespace

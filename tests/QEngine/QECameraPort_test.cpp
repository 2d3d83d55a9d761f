// Camera ports: the rectangle, the hit test, the edges handed to the camera, switching on (and
// re-aiming the figure cameras), and the link cleared when the camera goes.
#include "QEngine/QECameraPort.h"

#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEScene.h"

#include <gtest/gtest.h>

namespace {

// Checks how a camera port stores its rectangle, answers hit tests, hands its edges to the
// attached camera and switches on and off. In the tests that need a scene, the port comes from
// AddCameraPort, gets its camera through SetCamera, and is then driven by SetOn. This helper makes
// the camera through the object factory, gives it the same internal and display name and appends
// it to the scene's actors.
QECamera* NewCamera(QEScene& scene, const char* name)
{
    QECamera* c = static_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &scene, nullptr));
    c->SetInternalName(name);
    c->SetName(name);
    scene.AddActorToEnd(c, false, false);
    return c;
}

// A newly built port answers as the unit square. Both ends of each axis count as inside, so (0, 0)
// and (1, 1) hit while 1.0001 and -0.0001 miss.
TEST(QECameraPort, HitTestIncludesTheEdges)
{
    QECameraPort port;
    struct Case {
        float x, y;
        bool in;
    };
    const Case cases[] = {{0, 0, true},
                          {1, 1, true},
                          {0.5f, 0.5f, true},
                          {1.0001f, 0.5f, false},
                          {-0.0001f, 0.5f, false},
                          {0.5f, 1.0001f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(port.PtInPort(c.x, c.y), c.in) << c.x << "," << c.y;
}

TEST(QECameraPort, PositionKeepsOnlyTheSizeAndTheCameraGetsTheEdges)
{
    QEScene scene(nullptr, nullptr);
    QECameraPort* port = scene.AddCameraPort();
    // The arguments are left, top, right, bottom. The port moves to the origin and keeps 500 - 100
    // = 400 by 350 - 50 = 300.
    port->SetPortPosition(100, 50, 500, 350);
    EXPECT_EQ(port->mLeft, 0.0f);
    EXPECT_EQ(port->mTop, 0.0f);
    EXPECT_EQ(port->mRight, 400.0f);
    EXPECT_EQ(port->mBottom, 300.0f);
    QECamera* camera = NewCamera(scene, "cam");
    port->SetCamera(camera);
    EXPECT_EQ(camera->mPortLeft, 0.0f);
    EXPECT_EQ(camera->mPortRight, 400.0f);
    EXPECT_EQ(camera->mPortTop, 0.0f);
    EXPECT_EQ(camera->mPortBottom, 300.0f);
    // The point lies inside the rectangle, so only the off state can make the search return null.
    EXPECT_EQ(scene.FindCameraPort(10, 10), nullptr) << "off";
    port->SetOn(true);
    EXPECT_EQ(scene.FindCameraPort(10, 10), port);
    // Ports are numbered from 1, so with one port in the scene 2 is already past the end.
    EXPECT_EQ(scene.GetCameraPort(1), port);
    EXPECT_EQ(scene.GetCameraPort(2), nullptr);
}

TEST(QECameraPort, SwitchingOnReaimsTheFaceCameraAndOffLeavesTheCameraOn)
{
    QEScene scene(nullptr, nullptr);
    QEFigure* figure =
        static_cast<QEFigure*>(QEScene::CreateObject(QESceneObject::kFigureID, &scene, nullptr));
    scene.mFigureList.Append(figure);
    scene.mCurrentFigure = figure;
    QEActor3D* head = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    head->SetInternalName("head:1");
    head->mFigure = figure;
    figure->mActorList.Append(head);
    QECamera* face = NewCamera(scene, "FACE_CAMERA");
    scene.mCameras[QEScene::kFaceCamera] = face;
    // The camera starts off, so the later checks can tell who turned it on.
    face->mFlags |= kActorOff;
    QECameraPort* port = scene.AddCameraPort();
    port->SetCamera(face);
    port->SetOn(false);
    EXPECT_FALSE(face->GetOnOff());
    EXPECT_EQ(face->mTargetActor, nullptr);
    port->SetOn(true);
    EXPECT_TRUE(face->GetOnOff());
    EXPECT_EQ(face->mTargetActor, head);
    // Switching the port off is one-sided: the camera that SetOn(true) turned on stays on.
    port->SetOn(false);
    EXPECT_TRUE(face->GetOnOff());
}

TEST(QECameraPort, ADeletedCameraLeavesThePortWithoutCamera)
{
    QEScene scene(nullptr, nullptr);
    QECameraPort* port = scene.AddCameraPort();
    // This camera is not appended to the scene's actors, and the test deletes it itself.
    QECamera* camera =
        static_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &scene, nullptr));
    port->SetCamera(camera);
    delete camera;
    EXPECT_EQ(port->GetCamera(), nullptr);
    // A port that lost its camera must still accept being switched on.
    port->SetOn(true);
    EXPECT_TRUE(port->IsOn());
}

}  // namespace

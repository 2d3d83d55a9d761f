// FigureFixtures: a scene with a "UNIVERSE" actor and a timeline, figures made through the object
// factory, and body parts with standard channels whose rotations turn about their origin.
#ifndef TESTS_QENGINE_FIGUREFIXTURES_H
#define TESTS_QENGINE_FIGUREFIXTURES_H

#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <memory>
#include <vector>

class FigureScene {
public:
    explicit FigureScene(int frames = 30) : scene(nullptr, nullptr)
    {
        savedScene = QEScene::msCurrentScene;
        savedMovie = gMovie;
        QEScene::msCurrentScene = &scene;
        gMovie = scene.mMovie;
        scene.mMovie->SetNumbFrames(frames, kFrameCountQuiet);
        universe = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
        universe->SetInternalName("UNIVERSE");
        universe->SetName("UNIVERSE");
        scene.AddActorToEnd(universe, 0, 0);
    }
    ~FigureScene()
    {
        // Channels go before their actors so that value operations and layers find them whole.
        BDynamicArray<QEActor3D*>* all = scene.CreateAllActorList();
        for (int32_t i = 1; i <= all->Count(); ++i) {
            QEActor3D* a = all->NthItem(i);
            while (a->mParmList->Count() > 0)
                a->DeleteParm(static_cast<QEParm*>(a->mParmList->NthItem(1)));
        }
        delete all;
        QEScene::msCurrentScene = savedScene;
        gMovie = savedMovie != nullptr && savedMovie != scene.mMovie ? savedMovie : nullptr;
    }
    FigureScene(const FigureScene&) = delete;
    FigureScene& operator=(const FigureScene&) = delete;

    QEFigure* NewFigure(const char* name, int number)
    {
        QEFigure* f = QECreateFigure(&scene, nullptr, name);
        f->mFigureNum = number;
        scene.mFigureList.Append(f);
        return f;
    }

    // A free actor with standard channels ("xyz" rotations) about the origin, in the scene's list.
    QEActor3D* FreeActor(const char* name, VERTEX origin = {0, 0, 0}, VERTEX end = {0, 0, 0},
                         QESceneObject::ID id = QESceneObject::kBodyPartID)
    {
        QEActor3D* a = new QEActor3D(id, &scene, nullptr);
        a->SetInternalName(name);
        a->SetName(name);
        a->AddStandardParms("xyz");
        a->AddOffset(&origin);
        a->mEndPoint = end;
        a->mSpacePoint = {origin.x + 0.1f, origin.y, origin.z};
        scene.AddActorToEnd(a, 0, 0);
        return a;
    }

    // The root body part of a figure.
    QEActor3D* Root(QEFigure* f, const char* name, VERTEX origin, VERTEX end)
    {
        QEActor3D* a = FreeActor(name, origin, end);
        scene.mActorList.Remove(a);
        a->mFigure = f;
        f->mRootActor = a;
        f->AppendActor(a);
        a->SetInternalName((std::string(name) + ":" + std::to_string(f->mFigureNum)).c_str());
        return a;
    }

    // A body part under parent, moved into the parent's figure.
    QEActor3D* Part(const char* name, QEActor3D* parent, VERTEX origin, VERTEX end)
    {
        QEActor3D* a = FreeActor(name, origin, end);
        a->SetParentByActor(parent, false, false, true, nullptr, false, false, true, -1);
        return a;
    }

    void Frame(float f)
    {
        scene.mMovie->SetCurrentFrame(f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    }

    QEScene scene;
    QEActor3D* universe = nullptr;

private:
    QEScene* savedScene;
    QEMovie* savedMovie;
};

inline VERTEX WorldPoint(const QEActor3D* a, const VERTEX& p)
{
    VERTEX out;
    MAT_VertTransform(&p, &out, 1, a->mFullWorldMatrix);
    return out;
}

inline float Dist(const VERTEX& a, const VERTEX& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

using MeshPtr = std::unique_ptr<GEOM, int (*)(GEOM*)>;

// A box from lo to hi as one 8-vertex mesh of six quads; vertex v has bit 0 for x, 1 for y, 2 for z.
inline MeshPtr Box(VERTEX lo, VERTEX hi)
{
    MeshPtr mesh(GEOM_Alloc(), GEOM_Free);
    mesh->numbVerts = 8;
    GEOM_AllocMembers(mesh.get());
    for (int v = 0; v < 8; ++v)
        mesh->verts[v] = {(v & 1) ? hi.x : lo.x, (v & 2) ? hi.y : lo.y, (v & 4) ? hi.z : lo.z};
    const int32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads)
        GEOM_AddElemAsSets(mesh.get(), q, 4, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
    return mesh;
}

#endif

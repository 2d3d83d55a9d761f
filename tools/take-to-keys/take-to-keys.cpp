// take-to-keys: opens a scene, plays a BVH take onto its figure from the first frame on, as the
// engine's BVH import does (each joint finds its body part by name, every frame becomes keys), and
// writes the scene as the engine writes it:
//
//   take-to-keys CONTENT SCENE TAKE OUT
//
// CONTENT is the engine's application folder (the one holding Runtime and StringTables.xml);
// SCENE and OUT are scene text files, TAKE a BVH file. Exit status 0 on success, 1 with a message
// on standard error otherwise (nothing is written then).
#include "Base/BKorvuPath.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "QEngine/QEBVHData.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"

#include <cstdio>
#include <string>

namespace {

int Fail(const std::string& message)
{
    std::fprintf(stderr, "take-to-keys: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: take-to-keys CONTENT SCENE TAKE OUT\n");
        return 2;
    }
    const std::string content = argv[1], scenePath = argv[2], takePath = argv[3], out = argv[4];
    KvrUniverse universe(BPath(content.c_str()), kInstancedByApplication);
    if (universe.BigBang() != 0)
        return Fail("the engine does not start on " + content);
    KvrScene scene(&universe);
    if (scene.OpenFile(BPath(scenePath.c_str()), nullptr, true) != 0)
        return Fail("cannot read the scene " + scenePath);
    QEScene* engine = scene.EngineScene();
    if (engine == nullptr || engine->mFigureList.Count() != 1 || engine->mMovie == nullptr)
        return Fail("the scene " + scenePath + " does not hold exactly one figure");
    engine->mCurrentFigure = engine->mFigureList.NthItem(1);
    engine->mMovie->SetCurrentFrame(0.0f, kFrameMarkChanged, kFrameInterpolate, kFrameKeepMaterials);
    // Untouched axes (no swap of x and z), scaled onto the figure, warnings shown.
    if (!engine->ImportBVHFile(takePath.c_str(), new QEBVHData, 1, 1, 0))
        return Fail("cannot read the take " + takePath);
    engine->mMovie->SetCurrentFrame(0.0f, kFrameMarkChanged, kFrameInterpolate, kFrameKeepMaterials);
    if (scene.SaveSceneFile(out.c_str(), false) != 0)
        return Fail("cannot write " + out);
    return 0;
}

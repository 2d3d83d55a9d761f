// The scene's whole-file reads for the public interface (a scene file, the default scene, a
// figure file) and its pass over actors marked for applying their channels.
#include "QEngine/QEScene.h"

#include "Base/BPath.h"
#include "Base/BString.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEClothSimulator.h"
#include "QEngine/QEClothSimulatorManager.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEParser.h"

namespace {
constexpr int kSceneFilesList = 1032;
constexpr int kDefaultSceneEntry = 41;

// Reads path with the I/O mode word set to `mode` for the read, idle afterwards.
int ReadWithMode(QEScene& scene, const char* path, uint32_t mode)
{
    // The mode is global and has to be set before ReadScript starts. It goes back to idle after a
    // failed read too, not to the value it had before.
    gIOFlags = mode;
    const int result = scene.ReadScript(path, 1, nullptr, 1, 0, 1);
    gIOFlags = kIOIdle;
    // Only a read that returned 0 settles chains, and it does so for the figures now in the scene,
    // including those that were there before.
    for (int32_t f = 1; result == 0 && f <= scene.mFigureList.Count(); ++f) {
        if (QEFigure* figure = scene.mFigureList.NthItem(f))
            figure->SettleChainsReadOn();
    }
    return result;
}

void ApplyMarked(const BDynamicArray<QEActor3D*>& actors)
{
    for (int32_t i = 1; i <= actors.Count(); ++i) {
        QEActor3D* actor = actors.NthItem(i);
        if (actor && (actor->mFlags & kActorNeedsApply)) {
            // The mark is cleared before the apply, so a mark set again while ApplyParms runs
            // survives for a later pass.
            actor->mFlags &= ~kActorNeedsApply;
            actor->ApplyParms();
        }
    }
}
}  // namespace

int QEScene::SetupDefaultFigure(short entry, const BPath* path)
{
    int result = 0;
    // A given path overrides the entry number. Without one, a missing or empty string resource
    // returns -3 before a read or a startup script is attempted.
    if (path) {
        result = ReadWithMode(*this, path->GetFullPath().c_str(), kIOStandard);
    } else {
        BString name;
        if (!gXMLStringRes ||
            !gXMLStringRes->GetStringResNoAssert(kSceneFilesList, entry, name, false, false) ||
            name.IsEmpty())
            return -3;
        result = ReadWithMode(*this, name.c_str(), kIOStandard);
    }
    for (int32_t i = 1; i <= mFigureList.Count(); ++i)
        if (QEFigure* figure = mFigureList.NthItem(i))
            figure->DoPythonStartupScript();
    // Then the cloth caches saved beside the scene come on.
    if (QEClothSimulatorManager* cloth = ClothSimulatorManager())
        for (QEClothSimulator* simulator : cloth->simulators)
            if (simulator != nullptr)
                simulator->TryTurnOnCaches();
    return result;
}

int QEScene::SetupBasic3DEnviron(const char* name)
{
    BString file;
    if (name != nullptr && name[0] != '\0')
        file = BString(name);
    else if (!gXMLStringRes ||
             !gXMLStringRes->GetStringResNoAssert(kSceneFilesList, kDefaultSceneEntry, file, false, false) ||
             file.IsEmpty())
        return -3;
    // The current flags are read before ReadWithMode replaces them, so the caller's mode is kept
    // with the update flag added. Afterwards the mode is idle.
    return ReadWithMode(*this, file.c_str(), gIOFlags | kIOUpdateExisting);
}

int QEScene::ReadFigureLibraryFile(const char* path, bool forSetup, unsigned char, unsigned char asLibrary)
{
    if (!path || !*path)
        return -1;
    uint32_t mode = kIOStandard;
    // forSetup matters only together with asLibrary: it then adds the skip-geometry flag to the
    // value-to-all-keys mode. A plain figure read uses the standard mode.
    if (asLibrary)
        mode = kIOStandard | kIOValueToAllKeys | (forSetup ? uint32_t{kIOSkipGeometry} : 0u);
    return ReadWithMode(*this, path, mode);
}

void QEScene::MarkNeedsApply(QEActor3D* actor)
{
    // Marking only sets a bit, so an actor marked several times is applied once by the next pass.
    if (actor)
        actor->mFlags |= kActorNeedsApply;
}

void QEScene::ApplyParmsMarkedActors()
{
    // An actor listed both here and in a figure is normally applied once, because its mark is
    // already cleared when the second list is walked.
    ApplyMarked(mActorList);
    for (int32_t i = 1; i <= mFigureList.Count(); ++i) {
        if (QEFigure* figure = mFigureList.NthItem(i))
            ApplyMarked(figure->mActorList);
    }
}

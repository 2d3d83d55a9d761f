/*
 * Implements the dynamics channels, of which only the dynamic-parent one has behaviour of its own.
 * SetTranslation stores an offset for the movie's current frame, and DoFunction later adds the
 * offset for that frame to the actor's local matrix, scaled by weight and channel value. Unless
 * the channel is baked, this happens only while the scene's manager reports `solved`.
 */
#include "QEngine/QEDynamicParentParm.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicParent.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"

namespace {
// Shared by all four classes, so a change here moves all of them to another group together.
constexpr int kParametersGroup = 53;
}  // namespace

BString QEKSpringParm::DefaultGroupName()
{
    return QEParmGroupName(kParametersGroup);
}

BString QEKDampingParm::DefaultGroupName()
{
    return QEParmGroupName(kParametersGroup);
}

BString QEMassParm::DefaultGroupName()
{
    return QEParmGroupName(kParametersGroup);
}

BString QEDynamicParentParm::DefaultGroupName()
{
    return QEParmGroupName(kParametersGroup);
}

void QEDynamicParentParm::DoFunction(float weight)
{
    const float a = weight * GetValue();
    // This return also skips the base step at the end, not just the translation.
    if (a == 0.0f || mActor == nullptr || (mActor->mFlags & kActorOwnOrientation) != 0)
        return;
    QEScene* scene = mActor->mScene;
    const QEDynamicParentsManager* manager = scene != nullptr ? scene->mDynamicParentsManager : nullptr;
    // Baked translations need no solve, nor even a manager.
    if (baked || (manager != nullptr && manager->solved)) {
        const int32_t frame = scene != nullptr && scene->mMovie != nullptr
                                  ? static_cast<int32_t>(scene->mMovie->GetCurrentFrame())
                                  : 0;
        if (frame >= 0 && frame < translations.Count()) {
            const VERTEX& t = translations[frame];
            // Matrix under construction × translation (fourth row a·t): column j += a·t_j × column 3.
            for (auto& row : mActor->mLocalMatrix) {
                // In an affine matrix row[3] is 0 in the first three rows and 1 in the fourth, so
                // only the fourth changes: a = 0.5 and t.x = 4 add 2 to its first entry.
                row[0] += a * t.x * row[3];
                row[1] += a * t.y * row[3];
                row[2] += a * t.z * row[3];
            }
        }
    }
    QEParm::DoFunction(weight);
}

void QEDynamicParentParm::SetTranslation(float x, float y, float z)
{
    if (baked || mActor == nullptr || mActor->mScene == nullptr || mActor->mScene->mMovie == nullptr)
        return;
    const QEMovie* movie = mActor->mScene->mMovie;
    const int32_t n = movie->GetNumbFrames();
    const int32_t f = static_cast<int32_t>(movie->GetCurrentFrame());
    if (n > translations.Capacity() && !translations.Resize(n, true))
        return;
    // Frames never stored hold no translation.
    while (translations.Count() < n && translations.Append(VERTEX{0.0f, 0.0f, 0.0f})) {}
    // Trims from the end, so the remaining translations keep their frame index when the movie gets
    // shorter.
    while (translations.Count() > n)
        translations.RemoveAt(translations.Count() - 1);
    // With 30 frames the valid indices are 0 to 29; a current frame outside them stores nothing.
    if (f >= 0 && f < translations.Count())
        translations[f] = VERTEX{x, y, z};
}

// These are the ids kChannels names for the mass, damping, spring and dynamic-parent rows.
void RegisterDynamicParentParmObjects()
{
    QERegisterObjectCreator(QEDynamicParentParm::kID, QECreateObjectOf<QEDynamicParentParm>);
    QERegisterObjectCreator(QEKSpringParm::kID, QECreateObjectOf<QEKSpringParm>);
    QERegisterObjectCreator(QEKDampingParm::kID, QECreateObjectOf<QEKDampingParm>);
    QERegisterObjectCreator(QEMassParm::kID, QECreateObjectOf<QEMassParm>);
}

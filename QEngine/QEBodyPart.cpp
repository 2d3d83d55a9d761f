/*
 * Creates body parts for the object factory, forwards their events, and lets a prop bend together
 * with the body part it hangs on. InheritBending first moves the prop's mesh into the parent's
 * space, then takes over the parent's joint frame, and only then copies the deformers, which rely
 * on that frame.
 */
#include "QEngine/QEBodyPart.h"

#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEObjectFactory.h"

#include <new>
#include <vector>

namespace {

QESceneObject* CreateBodyPart(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEBodyPart(id, scene, handler);
}

}  // namespace

long QEBodyPart::NotifyHandler(long message, float (*)[4])
{
    return mHandler != nullptr ? mHandler->HandleEvent(this, message, nullptr) : 0;
}

// Returns -1 and changes nothing without a parent, for an actor that is not a prop, or without a
// mesh; 0 otherwise.
long QEActor3D::InheritBending(QEActor3D* parent)
{
    if (parent == nullptr || !IsKindOf(kPropKind) || mGeom == nullptr)
        return -1;
    // parentFromProp: the prop's mesh re-expressed in the parent's local space.
    float parentInverse[4][4], parentFromProp[4][4];
    // Has to come before the world matrix is reset below, since that matrix holds the prop's
    // place. A prop at x 5 under a parent at x 3 gets its vertices moved by 2.
    MAT_Inverse(4, parent->mFullWorldMatrix, parentInverse);
    MAT_Concat4x4(mFullWorldMatrix, parentInverse, parentFromProp);
    MAT_VertTransform(mGeom->verts, mGeom->verts, mGeom->numbVerts, parentFromProp);
    MAT_Identity(mFullWorldMatrix);
    SetStorageInfo(5, 0, nullptr, nullptr);
    // The placement is now part of the vertices; leaving it in the channels as well would apply it
    // twice.
    ZeroStdParms(1);

    VERTEX offset;
    parent->GetOffset(&offset);
    SetOffset(&offset, true);
    SetEndPoint(&parent->mEndPoint);
    SetOrientation(parent->mOrientation[0], parent->mOrientation[1], parent->mOrientation[2], true);
    long order[3] = {0, 1, 2};
    // Only the rotation order is wanted, so no channel pointers are asked for.
    parent->GetGimbal(order, nullptr, nullptr, nullptr);
    SetGimbal(order, false, false);

    // Copies first: attaching adds channels to this prop, never to the parent's list walked.
    std::vector<QEParm*> deformers;
    std::vector<QEDeformerProp*> props;
    QEForEachChannel(parent, [&](QEParm* parm) {
        if (parm->IsKindOf(QESceneObject::kDeformerChannelKind))
            deformers.push_back(parm);
        else if (auto* link = parm->GetType() == QEDeformerPropParm::kID
                                  ? dynamic_cast<QEDeformerPropParm*>(parm)
                                  : nullptr;
                 link != nullptr && link->mDeformer != nullptr)
            props.push_back(link->mDeformer);
    });
    for (QEParm* parm : deformers) {
        QEParm* clone = parm->Clone(this);
        if (clone == nullptr)
            continue;
        AddParm(clone, true);
        if (auto* deformer = dynamic_cast<QEDeformerParm*>(clone)) {
            const VERTEX centre = {deformer->mCenter[0], deformer->mCenter[1], deformer->mCenter[2]};
            // Replaces the offset taken from the parent; with several such deformers the last
            // one's centre stands. The zones are worked out after that.
            SetOffset(&centre, true);
            deformer->RecalcZones();
        }
    }
    for (QEDeformerProp* prop : props)
        prop->AttachToActor(this);
    // Comes last, so that the copied channels and the attached deformers all take part.
    ApplyParms();
    return 0;
}

void RegisterBodyPartObjects()
{
    QERegisterObjectCreator(QEBodyPart::kID, CreateBodyPart);
}

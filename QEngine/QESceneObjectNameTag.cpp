/*
 * Copies, compares and clears the tags by which scene objects are found again. Each derived tag
 * handles its own fields and passes the rest on: name and kind go to the base class, the holders
 * to the nested tags, so one call on an input tag runs through node, material, actor and figure.
 * Which Matches runs depends on the declared types, because the derived versions are overloads
 * beside the base one and not overrides of it. Empty is virtual and clears the nested names from a
 * base reference too.
 */
#include "QEngine/QESceneObjectNameTag.h"

#include <cstring>

// The strings are compared byte by byte, so case counts. Two tags of one kind with empty names
// match.
bool QESceneObjectNameTag::Matches(const QESceneObjectNameTag& other) const
{
    return mKind == other.mKind && std::strcmp(mName.c_str(), other.mName.c_str()) == 0;
}

// ---- figure ---------------------------------------------------------------------------------------

QEFigureNameTag& QEFigureNameTag::operator=(const QEFigureNameTag& other)
{
    // The copy constructors go through these assignments, so a field added to a class but left out
    // here is lost in copies as well.
    mName = other.mName;
    mFigureNum = other.mFigureNum;
    return *this;
}

bool QEFigureNameTag::Matches(const QEFigureNameTag& other) const
{
    // The class name in front is needed: a plain Matches(other) would pick this same overload and
    // call itself without end. Two figures named alike still differ by number.
    return QESceneObjectNameTag::Matches(other) && mFigureNum == other.mFigureNum;
}

void QEFigureNameTag::Empty()
{
    QESceneObjectNameTag::Empty();
    // -1 is also the number of a newly made tag, so an emptied tag matches a fresh one.
    mFigureNum = -1;
}

// ---- actor ----------------------------------------------------------------------------------------

QEActorNameTag& QEActorNameTag::operator=(const QEActorNameTag& other)
{
    mName = other.mName;
    mFigure = other.mFigure;
    return *this;
}

bool QEActorNameTag::Matches(const QEActorNameTag& other) const
{
    return QESceneObjectNameTag::Matches(other) && mFigure.Matches(other.mFigure);
}

void QEActorNameTag::Empty()
{
    QESceneObjectNameTag::Empty();
    mFigure.Empty();
}

// ---- channel --------------------------------------------------------------------------------------

QEParmNameTag& QEParmNameTag::operator=(const QEParmNameTag& other)
{
    mName = other.mName;
    mActor = other.mActor;
    return *this;
}

bool QEParmNameTag::Matches(const QEParmNameTag& other) const
{
    return QESceneObjectNameTag::Matches(other) && mActor.Matches(other.mActor);
}

void QEParmNameTag::Empty()
{
    QESceneObjectNameTag::Empty();
    mActor.Empty();
}

// ---- IK-chains root -------------------------------------------------------------------------------

QEIkChainsRootNameTag& QEIkChainsRootNameTag::operator=(const QEIkChainsRootNameTag& other)
{
    mName = other.mName;
    mFigure = other.mFigure;
    return *this;
}

bool QEIkChainsRootNameTag::Matches(const QEIkChainsRootNameTag& other) const
{
    return QESceneObjectNameTag::Matches(other) && mFigure.Matches(other.mFigure);
}

void QEIkChainsRootNameTag::Empty()
{
    QESceneObjectNameTag::Empty();
    mFigure.Empty();
}

// ---- value operation ------------------------------------------------------------------------------

QEValueOpNameTag& QEValueOpNameTag::operator=(const QEValueOpNameTag& other)
{
    mName = other.mName;
    mOwner = other.mOwner;
    mSource = other.mSource;
    mOpType = other.mOpType;
    return *this;
}

bool QEValueOpNameTag::Matches(const QEValueOpNameTag& other) const
{
    return QESceneObjectNameTag::Matches(other) && mOwner.Matches(other.mOwner);
}

void QEValueOpNameTag::Empty()
{
    QESceneObjectNameTag::Empty();
    mOwner.Empty();
    mSource.Empty();
}

// ---- material, shader node, input -------------------------------------------------------------------

QEMaterialNameTag& QEMaterialNameTag::operator=(const QEMaterialNameTag& other)
{
    mName = other.mName;
    mActor = other.mActor;
    mFigure = other.mFigure;
    return *this;
}

bool QEMaterialNameTag::Matches(const QEMaterialNameTag& other) const
{
    // Both holders must agree. Material "Skin" of figure 1 and "Skin" of figure 2 differ in
    // mFigure.mFigureNum, and a tag with an empty actor name does not match one whose actor is
    // named.
    return QESceneObjectNameTag::Matches(other) && mActor.Matches(other.mActor) &&
           mFigure.Matches(other.mFigure);
}

void QEMaterialNameTag::Empty()
{
    QESceneObjectNameTag::Empty();
    mActor.Empty();
    mFigure.Empty();
}

QEQuenfelShaderNodeNameTag& QEQuenfelShaderNodeNameTag::operator=(const QEQuenfelShaderNodeNameTag& other)
{
    mName = other.mName;
    mMaterial = other.mMaterial;
    return *this;
}

bool QEQuenfelShaderNodeNameTag::Matches(const QEQuenfelShaderNodeNameTag& other) const
{
    return QESceneObjectNameTag::Matches(other) && mMaterial.Matches(other.mMaterial);
}

void QEQuenfelShaderNodeNameTag::Empty()
{
    QESceneObjectNameTag::Empty();
    mMaterial.Empty();
}

QEQuenfelInputNameTag& QEQuenfelInputNameTag::operator=(const QEQuenfelInputNameTag& other)
{
    mName = other.mName;
    mNode = other.mNode;
    return *this;
}

bool QEQuenfelInputNameTag::Matches(const QEQuenfelInputNameTag& other) const
{
    return QESceneObjectNameTag::Matches(other) && mNode.Matches(other.mNode);
}

void QEQuenfelInputNameTag::Empty()
{
    QESceneObjectNameTag::Empty();
    mNode.Empty();
}

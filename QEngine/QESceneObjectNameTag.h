// QESceneObjectNameTag: names a scene object (figure, actor, channel, IK-chains root, value
// operation, material, shader node or input) by internal names, with the tags of the objects
// that hold it nested inside, so records that outlive the object find it again. Tags are values:
// they own their strings and point at nothing.
//
// Kinds: 0 figure, 1 actor, 2 channel, 3 IK-chains root, 4 value operation, 5 material,
// 6 shader node, 7 shader-node input. Copies keep the receiving class's kind. The base Matches
// compares name and kind only; each class's own Matches compares its nested tags as well.
#pragma once

#include "Base/BString.h"

#include <cstdint>

class QESceneObjectNameTag {
public:
    explicit QESceneObjectNameTag(int32_t kind = -1) : mKind(kind) {}
    QESceneObjectNameTag(const QESceneObjectNameTag& other) : mName(other.mName), mKind(other.mKind) {}
    // The name only: the kind stays the receiving class's.
    QESceneObjectNameTag& operator=(const QESceneObjectNameTag& other)
    {
        mName = other.mName;
        return *this;
    }
    virtual ~QESceneObjectNameTag() = default;

    virtual bool Matches(const QESceneObjectNameTag& other) const;
    virtual void Empty() { mName = BString(); }

    BString mName;
    int32_t mKind;
};

class QEFigureNameTag : public QESceneObjectNameTag {
public:
    QEFigureNameTag() : QESceneObjectNameTag(0) {}
    QEFigureNameTag(const QEFigureNameTag& other) : QESceneObjectNameTag(0) { *this = other; }
    QEFigureNameTag& operator=(const QEFigureNameTag& other);
    using QESceneObjectNameTag::Matches;
    virtual bool Matches(const QEFigureNameTag& other) const;
    void Empty() override;

    int32_t mFigureNum = -1;
};

class QEActorNameTag : public QESceneObjectNameTag {
public:
    QEActorNameTag() : QESceneObjectNameTag(1) {}
    QEActorNameTag(const QEActorNameTag& other) : QESceneObjectNameTag(1) { *this = other; }
    QEActorNameTag& operator=(const QEActorNameTag& other);
    using QESceneObjectNameTag::Matches;
    virtual bool Matches(const QEActorNameTag& other) const;
    bool operator==(const QEActorNameTag& other) const { return Matches(other); }
    void Empty() override;

    QEFigureNameTag mFigure;
};

class QEParmNameTag : public QESceneObjectNameTag {
public:
    QEParmNameTag() : QESceneObjectNameTag(2) {}
    QEParmNameTag(const QEParmNameTag& other) : QESceneObjectNameTag(2) { *this = other; }
    QEParmNameTag& operator=(const QEParmNameTag& other);
    using QESceneObjectNameTag::Matches;
    virtual bool Matches(const QEParmNameTag& other) const;
    void Empty() override;

    QEActorNameTag mActor;
};

class QEIkChainsRootNameTag : public QESceneObjectNameTag {
public:
    QEIkChainsRootNameTag() : QESceneObjectNameTag(3) {}
    QEIkChainsRootNameTag(const QEIkChainsRootNameTag& other) : QESceneObjectNameTag(3) { *this = other; }
    QEIkChainsRootNameTag& operator=(const QEIkChainsRootNameTag& other);
    using QESceneObjectNameTag::Matches;
    virtual bool Matches(const QEIkChainsRootNameTag& other) const;
    void Empty() override;

    QEFigureNameTag mFigure;
};

class QEValueOpNameTag : public QESceneObjectNameTag {
public:
    QEValueOpNameTag() : QESceneObjectNameTag(4) {}
    QEValueOpNameTag(const QEValueOpNameTag& other) : QESceneObjectNameTag(4) { *this = other; }
    QEValueOpNameTag& operator=(const QEValueOpNameTag& other);
    using QESceneObjectNameTag::Matches;
    // The source channel and the operation type are not compared.
    virtual bool Matches(const QEValueOpNameTag& other) const;
    void Empty() override;

    QEParmNameTag mOwner;
    QEParmNameTag mSource;
    int32_t mOpType = 0;
};

class QEMaterialNameTag : public QESceneObjectNameTag {
public:
    QEMaterialNameTag() : QESceneObjectNameTag(5) {}
    QEMaterialNameTag(const QEMaterialNameTag& other) : QESceneObjectNameTag(5) { *this = other; }
    QEMaterialNameTag& operator=(const QEMaterialNameTag& other);
    using QESceneObjectNameTag::Matches;
    virtual bool Matches(const QEMaterialNameTag& other) const;
    void Empty() override;

    QEActorNameTag mActor;
    QEFigureNameTag mFigure;
};

class QEQuenfelShaderNodeNameTag : public QESceneObjectNameTag {
public:
    QEQuenfelShaderNodeNameTag() : QESceneObjectNameTag(6) {}
    QEQuenfelShaderNodeNameTag(const QEQuenfelShaderNodeNameTag& other) : QESceneObjectNameTag(6)
    {
        *this = other;
    }
    QEQuenfelShaderNodeNameTag& operator=(const QEQuenfelShaderNodeNameTag& other);
    using QESceneObjectNameTag::Matches;
    virtual bool Matches(const QEQuenfelShaderNodeNameTag& other) const;
    void Empty() override;

    QEMaterialNameTag mMaterial;
};

class QEQuenfelInputNameTag : public QESceneObjectNameTag {
public:
    QEQuenfelInputNameTag() : QESceneObjectNameTag(7) {}
    QEQuenfelInputNameTag(const QEQuenfelInputNameTag& other) : QESceneObjectNameTag(7) { *this = other; }
    QEQuenfelInputNameTag& operator=(const QEQuenfelInputNameTag& other);
    using QESceneObjectNameTag::Matches;
    virtual bool Matches(const QEQuenfelInputNameTag& other) const;
    void Empty() override;

    QEQuenfelShaderNodeNameTag mNode;
};

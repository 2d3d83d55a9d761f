// KvrSceneObject: the common base of the public wrappers of scene contents (figures, actors,
// channels): a type code and copies of the engine object's two names. Owns nothing.
#pragma once

#include <cstdint>

class QESceneObject;

enum E_SO_TYPE : int32_t {
    kSOFigure = 1,
    kSOBodyPart = 16,
    kSOProp = 32,
    kSOHairProp = 33,
    kSOClothProp = 34,  // a prop or hair prop with a cloth-dynamics channel
    kSOCamera = 64,
    kSOLight = 128,
    kSOParm = 256,
    kSOUndetermined = 0x10000000  // derived from the engine object when the wrapper is bound
};

class KvrSceneObject {
public:
    static constexpr int kNameSize = 256;
    static constexpr int kCopiedNameLength = 32;  // characters taken from the engine's names

    explicit KvrSceneObject(E_SO_TYPE type = kSOUndetermined);
    virtual ~KvrSceneObject();

    E_SO_TYPE Type() const { return mType; }
    // The code of the engine object's kind; kSOUndetermined for an unknown kind or null.
    void SetTypeByQEType(QESceneObject* object);
    const char* InternalName() const { return mInternalName; }
    const char* ExternalName() const { return mExternalName; }

protected:
    // Zeroes both names, then copies at most 32 characters of each of the object's (null: empty).
    void CopyNames(const QESceneObject* object);

    E_SO_TYPE mType;
    char mInternalName[kNameSize];
    char mExternalName[kNameSize];
};

// The wrapper code of an engine object's kind (see SetTypeByQEType).
E_SO_TYPE KvrTypeOfQEObject(QESceneObject* object);

/*
 * Connects a scene parameter to one entry of a face model's value table and keeps the shared
 * status record of the face-shaping block. A new value goes to an optional mirror float, to the
 * model entry unless that is locked, and to the base parameter; undo repeats the same updates
 * after the base class has swapped its values. Access through the parameter relies on Entry, which
 * checks the model and the index together.
 */
#include "QEngine/QEFaceBayParm.h"

#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"

#include <cmath>

namespace {

QESceneObject* CreateFaceBayParm(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEFaceBayParm(id, scene, handler);
}

}  // namespace

QEFaceBayParm::QEFaceBayParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEParm(id, scene, handler)
{}

QEFaceBayParm::~QEFaceBayParm() = default;

// Returns -1 without a model or with an index outside the table. A result of 0 or more therefore
// also proves mFaceModel non-null, which the callers rely on.
int32_t QEFaceBayParm::Entry() const
{
    if (mFaceModel == nullptr || mModelIndex < 0 || mModelIndex >= mFaceModel->entryCount)
        return -1;
    return mModelIndex;
}

void QEFaceBayParm::SetValue(float value)
{
    // The mirror follows the value even when the entry is locked or there is no entry.
    if (mValueMirror != nullptr)
        *mValueMirror = value;
    const int32_t entry = Entry();
    if (entry >= 0) {
        const bool locked = mFaceModel->entryFlags != nullptr &&
                            (mFaceModel->entryFlags[entry] & QEFaceBayModel::kEntryLocked) != 0;
        if (!locked && mFaceModel->entryValues != nullptr)
            mFaceModel->entryValues[entry] = value;
        // The owner is marked even for a locked entry, whose table value stays as it was.
        if (mOwner != nullptr)
            mOwner->changed = true;
    }
    QEParm::SetValue(value);
}

void QEFaceBayParm::GetValue(float* out)
{
    if (out == nullptr)
        return;
    const int32_t entry = Entry();
    *out = entry >= 0 && mFaceModel->entryValues != nullptr ? mFaceModel->entryValues[entry] : 0.0f;
}

QEParmUndoData* QEFaceBayParm::CreateUndoData(bool fromRemembered)
{
    // Allocated with plain new, to match the delete in DestroyUndoData.
    return new QEFaceBayParmUndoData(this, fromRemembered);
}

void QEFaceBayParm::DestroyUndoData(QEParmUndoData* record)
{
    delete record;
}

void QEFaceBayParmUndoData::SetFromDerivedParm(QEFaceBayParm* parm, bool fromRemembered)
{
    // A record whose name tag already matches this parameter is left as it is, so its earlier
    // captured value is not overwritten.
    if (!ParmMatchesNameTag(parm))
        SetFromParm(parm, fromRemembered, nullptr, -1);
}

void QEFaceBayParmUndoData::SwapValues()
{
    // The base swap must come first, because the value read below is the one copied to the mirror
    // and the model.
    QEParmUndoData::SwapValues();
    // Null when the parameter cannot be found or is of another class; the base swap is then all
    // that happens.
    auto* parm = dynamic_cast<QEFaceBayParm*>(FindParm());
    if (parm == nullptr)
        return;
    const float value = parm->GetValue();
    if (parm->mValueMirror != nullptr)
        *parm->mValueMirror = value;
    const int32_t entry = parm->mFaceModel != nullptr && parm->mModelIndex != -1 ? parm->mModelIndex : -1;
    if (entry >= 0 && entry < parm->mFaceModel->entryCount) {
        const bool locked = parm->mFaceModel->entryFlags != nullptr &&
                            (parm->mFaceModel->entryFlags[entry] & QEFaceBayModel::kEntryLocked) != 0;
        if (!locked && parm->mFaceModel->entryValues != nullptr)
            parm->mFaceModel->entryValues[entry] = value;
    }
    if (parm->mOwner != nullptr)
        parm->mOwner->changed = true;
}

void QEFaceBayParm::SetActive(bool active)
{
    const int32_t entry = Entry();
    if (entry < 0 || mFaceModel->entryFlags == nullptr)
        return;
    if (active)
        mFaceModel->entryFlags[entry] |= QEFaceBayModel::kEntryActive;
    else
        mFaceModel->entryFlags[entry] &= ~uint32_t(QEFaceBayModel::kEntryActive);
}

bool QEFaceBayParm::GetActive(int) const
{
    const int32_t entry = Entry();
    // Without an entry or a flag table the parameter counts as active, and SetActive has no
    // effect.
    if (entry < 0 || mFaceModel->entryFlags == nullptr)
        return true;
    return (mFaceModel->entryFlags[entry] & QEFaceBayModel::kEntryActive) != 0;
}

void QEFaceBayParm::CalcBound(OVU_MorphCoord*, OVU_MorphCoord* coords, long n)
{
    mCoordFlags.reset();
    if (n <= 0 || coords == nullptr)
        return;
    mCoordFlags.reset(new (std::nothrow) uint8_t[size_t(n)]);
    if (!mCoordFlags)
        return;
    mMagnitudeSum = 0.0;
    // The float nearest 1e-5 lies below the double 1e-5, so it counts as zero.
    auto small = [](float c) { return double(c) > -1e-5 && double(c) < 1e-5; };
    for (long i = 0; i < n; ++i) {
        const OVU_MorphCoord& c = coords[i];
        // Each component is tested alone, not the length. An offset of (0.000005, 0, 0) gets flag
        // 0 and adds nothing; (0.1, 0.2, 0) gets flag 1 and adds about 0.05, the squared length.
        const bool zero = small(c.x) && small(c.y) && small(c.z);
        mCoordFlags[size_t(i)] = zero ? 0 : 1;
        if (!zero)
            mMagnitudeSum += double(c.x * c.x + c.y * c.y + c.z * c.z);
    }
}

QEFaceBayStatus* QEFaceBayStatus::Inst()
{
    static QEFaceBayStatus* status = [] {
        // Init runs once, before the first caller sees the record. The record is static, so
        // callers must not delete it.
        static QEFaceBayStatus record;
        record.Init();
        return &record;
    }();
    return status;
}

void QEFaceBayStatus::Init()
{
    mWeights.Free();
    mCaricatureFactor = 1.0f;
    mTextureType = 0;
    mScaleX = 1.0f;
    mScaleZ = 1.0f;
    for (int view = 0; view < 2; ++view) {
        mLoaded[view] = false;
        mFile[view] = BString();
        mFlipped[view] = false;
        for (float& c : mCropRect[view])
            c = 0.0f;
        for (int i = 0; i < 3; ++i)
            mRotations[view][i] = mRotationsOffset[view][i] = 0.0f;
    }
    mTextureFile = BString();
    mWarped = false;
    mBlockRead = false;
}

// Must run before the object factory can create this parameter type from its kID.
void RegisterFaceBayObjects()
{
    QERegisterObjectCreator(QEFaceBayParm::kID, CreateFaceBayParm);
}

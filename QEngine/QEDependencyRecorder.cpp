/*
 * Turns an edit of a driven channel into a key or a factor on a value operation, and logs it so
 * that it can be undone. QEDependencyRecorder::AddKey finds or makes the operation, has the shared
 * undo data record the old state, and only then alters the operation; the recording methods read
 * the old values from the operation itself, so that order must hold. Repeated edits of one spot
 * fold into one record that keeps the first old value and the latest new one. The undo data is
 * static: building a recorder makes it, destroying one empties it.
 */
#include "QEngine/QEDependencyRecorder.h"

#include "Base/BAcmSpline.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEValueOperation.h"

namespace {

constexpr long kDependencyCreated = 1597;
constexpr long kDependencyChanged = 1598;

void FillTag(QEValueOperation* op, QEValueOpNameTag& tag)
{
    if (QEScene::msCurrentScene != nullptr && op != nullptr)
        QEScene::msCurrentScene->FillOutSceneObjectNameTag(op, tag);
}

// The first operation of the exact type whose source is the driving channel.
QEValueOperation* FindOperation(QEParm* driven, QEParm* driving, QESceneObject::ID type)
{
    for (int32_t i = 1; i <= driven->NumValueOperations(); ++i) {
        QEValueOperation* op = driven->NthValueOperation(i);
        if (op != nullptr && op->GetType() == type && op->mSource == driving)
            return op;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<QEDependencyUndoData> QEDependencyRecorder::sUndoData;
// Defined after the undo data so that it goes first at exit: its destructor clears the undo data.
std::unique_ptr<QEDependencyRecorder> QEParm::sDependencyRecorder;

// The previous value and the new-key flag are placeholders here; QEDependencyUndoData::AddKey
// fills them when the operation has a curve.
QEDependencyUndoAddKeyData::QEDependencyUndoAddKeyData(QEValueOperation* op, float x, float y)
    : mX(x), mY(y), mPreviousY(0.0f), mKeyIsNew(false), mOp(op)
{
    FillTag(op, mTag);
}

QEDependencyUndoDelKeyData::QEDependencyUndoDelKeyData(QEValueOperation* op, float x, float y)
    : mOp(op), mX(x), mY(y)
{
    FillTag(op, mTag);
}

QEDependencyUndoDeltaData::QEDependencyUndoDeltaData(QEValueOperation* op, float factor)
    : mFactor(factor), mPreviousFactor(0.0f), mOp(op)
{
    FillTag(op, mTag);
}

QEDependencyUndoData::QEDependencyUndoData()
{
    mCreatedOps.reserve(8);
    mDeletedOps.reserve(8);
    mAddedKeys.reserve(8);
    mDeletedKeys.reserve(8);
    mDeltas.reserve(8);
}

void QEDependencyUndoData::AddCreatedValueOp(QEValueOperation* op)
{
    if (QEScene::msCurrentScene == nullptr)
        return;
    QEValueOpNameTag tag;
    FillTag(op, tag);
    mCreatedOps.push_back(tag);
}

void QEDependencyUndoData::AddKey(QEValueOpKey* op, float x, float y)
{
    // One record stands for each pair of operation and x, compared exactly. If a key at x 10 goes
    // from 2 to 5 and then to 7, the record ends with mPreviousY 2 and mY 7.
    for (auto r = mAddedKeys.rbegin(); r != mAddedKeys.rend(); ++r) {
        if (r->mOp == op && r->mX == x) {
            // The previous value and the new-key flag stay what the first change saw.
            r->mY = y;
            return;
        }
    }
    QEDependencyUndoAddKeyData record(op, x, y);
    if (op != nullptr && op->mCurve) {
        // The hit test works on copies, so the record keeps the x that was asked for. On a hit the
        // old value is read at kx, otherwise at x; a curve without points counts as 0.
        float kx = x, ky = 0.0f;
        const short hit = op->mCurve->IsASplinePoint(kx, ky, 1);
        record.mKeyIsNew = hit <= 0;
        record.mPreviousY =
            op->mCurve->GetNumberOfSplinePoints() > 0 ? op->mCurve->GetYVal(hit > 0 ? kx : x) : 0.0f;
    }
    mAddedKeys.push_back(record);
}

void QEDependencyUndoData::DelKey(QEValueOpKey* op, float x, float y)
{
    for (auto r = mDeletedKeys.rbegin(); r != mDeletedKeys.rend(); ++r) {
        if (r->mOp == op && r->mX == x) {
            r->mY = y;
            return;
        }
    }
    mDeletedKeys.emplace_back(op, x, y);
}

void QEDependencyUndoData::SetDelta(QEValueOpDeltaAdd* op, float factor)
{
    // A factor that goes from 0.5 to 0.8 to 1.2 leaves one record, previous 0.5 and new 1.2.
    for (auto r = mDeltas.rbegin(); r != mDeltas.rend(); ++r) {
        if (r->mOp == op) {
            r->mFactor = factor;
            return;
        }
    }
    QEDependencyUndoDeltaData record(op, factor);
    record.mPreviousFactor = op != nullptr ? op->mDelta : 0.0f;
    mDeltas.push_back(record);
}

void QEDependencyUndoData::DeleteOp(QEValueOperation* op)
{
    if (QEScene::msCurrentScene == nullptr || op == nullptr)
        return;
    QEValueOpNameTag tag;
    FillTag(op, tag);
    mDeletedOps.push_back(tag);
    if (op->GetType() == QEValueOperation::kKeyID) {
        auto* key = static_cast<QEValueOpKey*>(op);
        if (!key->mCurve)
            return;
        // The operation must still be alive here, since its points are read out one by one, last
        // to first: three keys are recorded as 3, 2, 1.
        for (short k = key->mCurve->GetNumberOfSplinePoints(); k >= 1; --k) {
            float x = 0.0f, y = 0.0f;
            key->mCurve->GetSplinePoint(k, x, y);
            DelKey(key, x, y);
        }
    } else if (op->GetType() == QEValueOperation::kDeltaAddID) {
        auto* delta = static_cast<QEValueOpDeltaAdd*>(op);
        // Both factors hold the value in force at deletion; the record is appended even if
        // SetDelta already made one for this operation.
        QEDependencyUndoDeltaData record(op, delta->mDelta);
        record.mPreviousFactor = delta->mDelta;
        mDeltas.push_back(record);
    }
}

QEDependencyRecorder::QEDependencyRecorder(QEParm* driving) : mDriving(driving)
{
    CreateUndoData();
}

// An old recorder must be destroyed before the next is built: both would share the static data,
// and the first one's end would clear it.
QEDependencyRecorder::~QEDependencyRecorder()
{
    ClearUndoData();
    mNeedsUndoCommand = false;
}

void QEDependencyRecorder::CreateUndoData()
{
    // A second undo-data object would lose the first one's changes: the existing one stays.
    PB_ASSERT(!sUndoData, "QEngine/QEDependencyRecorder");
    if (!sUndoData)
        sUndoData = std::make_unique<QEDependencyUndoData>();
}

void QEDependencyRecorder::ClearUndoData()
{
    sUndoData.reset();
}

void QEDependencyRecorder::ResetUndoData()
{
    if (QEDependencyRecorder* current = QEParm::DependencyRecorder())
        current->mNeedsUndoCommand = false;
    // Clearing comes first, because CreateUndoData asserts on an existing object and would keep
    // its records.
    ClearUndoData();
    CreateUndoData();
}

int QEDependencyRecorder::AddKey(QEParm* driven, float drivingValue, float delta)
{
    if (driven == nullptr || mDriving == nullptr)
        return 0;
    auto* key = static_cast<QEValueOpKey*>(FindOperation(driven, mDriving, QEValueOperation::kKeyID));
    auto* deltaAdd =
        static_cast<QEValueOpDeltaAdd*>(FindOperation(driven, mDriving, QEValueOperation::kDeltaAddID));
    QEValueOperation* created = nullptr;
    // An existing operation of either kind is reused whatever mType says, the key table first;
    // mType only decides what is made when there is neither.
    if (key == nullptr && deltaAdd == nullptr && (mType == kKeyTable || mType == kDeltaAdd)) {
        const QESceneObject::ID id =
            mType == kKeyTable ? QEValueOperation::kKeyID : QEValueOperation::kDeltaAddID;
        QEScene* scene = driven->mScene != nullptr ? driven->mScene : QEScene::msCurrentScene;
        created = dynamic_cast<QEValueOperation*>(QEScene::CreateObject(id, scene, nullptr));
        if (created != nullptr) {
            created->SetOtherParm(mDriving);
            // A dependency that would lead back to the driven channel would make its value
            // evaluate itself; the channel also refuses a second operation from one source.
            if (!driven->CheckValueOpRecursive(created))
                driven->AddValueOperation(created);
            // The owner tells whether the driven channel took the operation. If not, it still
            // belongs to this method and is deleted; once taken, it must not be deleted here.
            if (created->mOwner != driven) {
                delete created;
                created = nullptr;
            }
        }
        if (created != nullptr && mType == kKeyTable)
            key = static_cast<QEValueOpKey*>(created);
        else if (created != nullptr)
            deltaAdd = static_cast<QEValueOpDeltaAdd*>(created);
    }
    if (key == nullptr && deltaAdd == nullptr)
        return 0;
    mNeedsUndoCommand = true;
    // The constructor and ResetUndoData make the undo data; asking for it again on every edit
    // would report a second one each time. Made here only if something cleared it meanwhile.
    if (!sUndoData)
        CreateUndoData();
    if (created != nullptr)
        sUndoData->AddCreatedValueOp(created);
    if (key != nullptr) {
        sUndoData->AddKey(key, drivingValue, delta);
        key->AddKey(drivingValue, delta);
        key->UpdateKeys();
    } else if (drivingValue != 0.0f) {
        // A delta of 6 at driving value 30 gives the factor 0.2; at 0 no factor can be derived and
        // the stored one stays.
        const float factor = delta / drivingValue;
        sUndoData->SetDelta(deltaAdd, factor);
        deltaAdd->mDelta = factor;
    }
    if (QEScene::msCurrentScene != nullptr)
        QEScene::msCurrentScene->NotifyHandler(created != nullptr ? kDependencyCreated : kDependencyChanged);
    return 1;
}

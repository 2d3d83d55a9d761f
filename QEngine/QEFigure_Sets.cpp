// Character and pose sets: a figure's standard body parts' proportions and rotations copied into
// a caller's record and applied back.
#include "QEngine/QEFigure_Sets.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"

namespace {

// Body-part table items of the record's parts, in record order.
const int kRecordParts[kStandardSetParts] = {2, 3, 4, 5, 6, 7, 10, 8, 11, 9, 12, 13, 16, 14, 17, 15, 18};
// Record positions in the order the parts are applied.
const int kApplyOrder[kStandardSetParts] = {0, 1, 2, 3, 4, 5, 7, 11, 13, 15, 9, 6, 8, 12, 14, 16, 10};
constexpr int kBodyItem = 1;

const char* ChannelName(int item)
{
    // Channel names start at entry 32 of the shared table, so item 13 reads gStrArray[45].
    return gStrArray[32 + item];
}

bool Ready(QEFigure* figure, QEActor3D** body)
{
    *body = FindFigureBodyPart(figure, kBodyItem);
    // Refresh and both apply methods use mScene without testing it, so they may run only after
    // this has returned true. The figure itself must not be null.
    return *body != nullptr && figure->mScene != nullptr && figure->mScene->mMovie != nullptr;
}

void Refresh(QEFigure* figure)
{
    // Scene channels go first, so the chains are resolved against values that are already applied.
    figure->mScene->ApplySceneParmsFromFigure(figure);
    figure->ResolveInkyChains(nullptr);
}

}  // namespace

void QEFigure::GetCharacterSet(CharacterSetRecord* record)
{
    if (record == nullptr)
        return;
    // Fields of a missing body or part are left as the caller had them, so a caller that needs
    // defined values fills the record beforehand.
    if (QEActor3D* body = FindFigureBodyPart(this, kBodyItem)) {
        body->GetParmValue(ChannelName(13), &record->bodyYTran);
        body->GetParmValue(ChannelName(5), &record->body[3]);
        body->GetParmValue(ChannelName(6), &record->body[0]);
        body->GetParmValue(ChannelName(7), &record->body[1]);
        body->GetParmValue(ChannelName(8), &record->body[2]);
    }
    for (int k = 0; k < kStandardSetParts; ++k) {
        float* p = record->parts[k];
        // k is the record position and kRecordParts[k] the table item: position 6 holds item 10.
        // The uniform scale is stored last in the record but passed first.
        if (QEActor3D* part = FindFigureBodyPart(this, kRecordParts[k]))
            getProportions(part, &p[3], &p[0], &p[1], &p[2], &record->taper[k]);
    }
}

int32_t QEFigure::ApplyCharacterSet(const CharacterSetRecord* record)
{
    QEActor3D* body = nullptr;
    if (record == nullptr || !Ready(this, &body))
        return 0;
    // The figure is brought up to date before its height is measured, and again after the new
    // proportions, so that both heights describe applied values.
    Refresh(this);
    float before = 100000.0f;
    GetHeightAboveGround(&before);
    body->SetParmValue(ChannelName(5), record->body[3]);
    body->SetParmValue(ChannelName(6), record->body[0]);
    body->SetParmValue(ChannelName(7), record->body[1]);
    body->SetParmValue(ChannelName(8), record->body[2]);
    // kApplyOrder lists record positions, not table items. Its seventh entry is 7, which reads
    // parts[7] and changes item 8.
    for (int k : kApplyOrder) {
        const float* p = record->parts[k];
        if (QEActor3D* part = FindFigureBodyPart(this, kRecordParts[k]))
            applyProportionsNoInit(part, 0, p[3], p[0], p[1], p[2], record->taper[k]);
    }
    Refresh(this);
    // The body's children move by before - after, so the lowest point stays where it stood.
    SetHeightAboveGround(before);
    mScene->ApplySceneParmsFromFigure(this);
    // The result is whatever the handler answers, while 0 also stands for a null record or a
    // figure that isn't ready.
    return static_cast<int32_t>(NotifyHandler(kEventSceneChanged));
}

void QEFigure::GetPoseSet(PoseSetRecord* record)
{
    if (record == nullptr)
        return;
    // The parts are read before the body is looked up, so without a body their rotations are still
    // filled in while the body's fields and the hand types stay untouched.
    for (int k = 0; k < kStandardSetParts; ++k) {
        float* r = record->parts[k];
        if (QEActor3D* part = FindFigureBodyPart(this, kRecordParts[k]))
            getRots(part, &r[0], &r[1], &r[2]);
    }
    QEActor3D* body = FindFigureBodyPart(this, kBodyItem);
    if (body == nullptr)
        return;
    getRots(body, &record->bodyRot[0], &record->bodyRot[1], &record->bodyRot[2]);
    body->GetParmValue("xtran", &record->bodyTran[0]);
    body->GetParmValue("ytran", &record->bodyTran[1]);
    body->GetParmValue("ztran", &record->bodyTran[2]);
    record->leftHandType = mLeftHandType;
    record->rightHandType = mRightHandType;
}

int32_t QEFigure::ApplyPoseSet(const PoseSetRecord* record)
{
    QEActor3D* body = nullptr;
    if (record == nullptr || !Ready(this, &body))
        return 0;
    // No height is measured here as it is in ApplyCharacterSet, because the record brings the
    // body's own position.
    Refresh(this);
    body->SetParmValue("xtran", record->bodyTran[0]);
    body->SetParmValue("ytran", record->bodyTran[1]);
    body->SetParmValue("ztran", record->bodyTran[2]);
    for (int k : kApplyOrder) {
        const float* r = record->parts[k];
        if (QEActor3D* part = FindFigureBodyPart(this, kRecordParts[k]))
            applyRots(part, r[0], r[1], r[2]);
    }
    // The body's rotation comes after all the parts, and the scene is updated once at the end
    // rather than after each part.
    applyRots(body, record->bodyRot[0], record->bodyRot[1], record->bodyRot[2]);
    mScene->ApplySceneParmsFromFigure(this);
    return static_cast<int32_t>(NotifyHandler(kEventSceneChanged));
}

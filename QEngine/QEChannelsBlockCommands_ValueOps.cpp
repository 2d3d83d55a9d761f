// The value operations of a channel block: each operation keyword is followed by three lines that
// name the source channel (figure, actor, channel), a delta add by its "deltaAddDelta" line. The
// operation made belongs to the channel from the moment it is added; its source may resolve later.
#include "QEngine/QEChannelsBlockCommands.h"

#include "Base/BFile.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QEValueOperation.h"

#include <cstring>

namespace {

const char kNoFigure[] = "_NO_FIG_";

QEParm* QEChannelsBlockCommandsValueOpsChannelOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEParm*>(parser->GetData()) : nullptr;
}

// The rest of the current line (at most 255 characters, blanks and quotes stripped); empty when
// the file ends.
void ReadNameLine(BFile* file, char (&text)[256])
{
    text[0] = '\0';
    if (file->readUntilEOL(text, sizeof text, true) < 0)
        text[0] = '\0';
}

QESceneObject::ID OperationType(const char* keyword)
{
    static const std::pair<const char*, QESceneObject::ID> kKinds[] = {
        {"valueOpPlus", QEValueOperation::kPlusID},
        {"valueOpMinus", QEValueOperation::kMinusID},
        {"valueOpTimes", QEValueOperation::kTimesID},
        {"valueOpDivideBy", QEValueOperation::kDivideByID},
        {"valueOpDivideInto", QEValueOperation::kDivideIntoID},
        {"valueOpDeltaAdd", QEValueOperation::kDeltaAddID},
        {"valueOpKey", QEValueOperation::kKeyID},
    };
    for (const auto& k : kKinds) {
        if (keyword != nullptr && std::strcmp(keyword, k.first) == 0)
            return k.second;
    }
    return 0;
}

}  // namespace

const char* const kValueOperationKeywords[7] = {"valueOpPlus",     "valueOpMinus",      "valueOpTimes",
                                                "valueOpDivideBy", "valueOpDivideInto", "valueOpDeltaAdd",
                                                "valueOpKey"};

long parmBlockCmd_addValueOp(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    if (file == nullptr)
        return 0;
    char figure[256], actor[256], channel[256];
    ReadNameLine(file, figure);  // the rest of the keyword's own line
    ReadNameLine(file, figure);
    ReadNameLine(file, actor);
    ReadNameLine(file, channel);
    QEParm* owner = QEChannelsBlockCommandsValueOpsChannelOf(parser);
    const QESceneObject::ID type = OperationType(keyword);
    if (owner == nullptr || type == 0)
        return 0;
    QEScene* scene = parser->GetScene();
    QEActor3D* hint = QE_FindAnyNamedActorItem(scene, actor);
    // Only an update of an existing figure (a pose) trusts the file's figure name.
    if ((gIOFlags & kIOUpdateExisting) == 0)
        std::strcpy(figure, kNoFigure);
    auto* op = dynamic_cast<QEValueOperation*>(QEScene::CreateObject(type, scene, nullptr));
    if (op == nullptr)
        return 0;
    if (std::strcmp(figure, kNoFigure) == 0) {
        op->mSourceActor = hint;
        op->SetOtherParmByName(nullptr, actor, channel);
    } else {
        op->SetOtherParmByName(figure, actor, channel);
    }
    op->mSourceActor = hint;
    owner->AddValueOperation(op);
    // The channel refuses a second operation on the same source; the copy would be nobody's.
    if (op->mOwner != owner)
        delete op;
    return 0;
}

long parmBlockCmd_deltaAddDelta(BFile* file, QEParser* parser, char*, char*, void*)
{
    float delta = 0.0f;
    QEParm* owner = QEChannelsBlockCommandsValueOpsChannelOf(parser);
    if (file == nullptr || !file->getfloat(&delta) || owner == nullptr || owner->NumValueOperations() == 0)
        return 0;
    QEValueOperation* last = owner->NthValueOperation(owner->NumValueOperations());
    if (last != nullptr && last->GetType() == QEValueOperation::kDeltaAddID)
        if (auto* add = dynamic_cast<QEValueOpDeltaAdd*>(last))
            add->mDelta = delta;
    return 0;
}

#include "QEngine/QEChannelsBlockCommands.h"

#include "Base/BFile.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEKeysBlockCommands.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEParser.h"

#include <cstring>
#include <memory>

namespace {

QEParm* ChannelOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEParm*>(parser->GetData()) : nullptr;
}

// "name", the rest of the line: the display name.
long parmBlockCmd_name(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEParm* channel = ChannelOf(parser);
    char text[256];
    if (channel != nullptr && file->readUntilEOL(text, sizeof text, true) >= 0)
        channel->SetName(text);
    return 0;
}

// One float applied through set.
template <void (*Set)(QEParm*, float)>
long parmBlockCmd_float(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEParm* channel = ChannelOf(parser);
    float v = 0.0f;
    if (channel != nullptr && file->getfloat(&v))
        Set(channel, v);
    return 0;
}

void SetInit(QEParm* p, float v) { p->SetInitValue(v); }
void SetMin(QEParm* p, float v)
{
    p->SetMinValue(v);
    p->UseMinValue(1);
}
void SetMax(QEParm* p, float v)
{
    p->SetMaxValue(v);
    p->UseMaxValue(1);
}
void SetTracking(QEParm* p, float v) { p->SetTrackingScale(v); }
void SetHiddenFlag(QEParm* p, float v) { p->SetHidden(v != 0.0f); }
void SetForceLimits(QEParm* p, float v)
{
    if (v != 0.0f)
        p->mFlags |= kParmForceLimits;
    else
        p->mFlags &= ~kParmForceLimits;
}

}  // namespace

const char* QEParmKindKeyword(const QEParm* channel)
{
    if (channel == nullptr)
        return nullptr;
    int count = 0;
    const QEParmKind* kinds = QEParmKinds(&count);
    for (int i = 0; i < count; ++i) {
        if (kinds[i].typeId == channel->GetType())
            return kinds[i].keyword;
    }
    return nullptr;
}

long channelsBlockCmd_parmBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* data)
{
    QEActor3D* actor = parser != nullptr ? static_cast<QEActor3D*>(parser->GetData()) : nullptr;
    if (actor == nullptr) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    std::unique_ptr<QEParser> sub(new QEParser());
    sub->SetScene(parser->GetScene());
    sub->SetItemName(name != nullptr && name[0] != '\0' ? name : "chanWithNoName");
    const char* itemName = sub->GetItemName();
    QEParm* channel = static_cast<QEParm*>(data);
    if (channel == nullptr) {
        channel = actor->FindParmByInternalName(itemName);
        if (channel != nullptr) {
            gIOFlags &= ~kIONewChannel;
        } else if ((gIOFlags & kIOUpdateExisting) && (gIOFlags & kIOPoseData)) {
            channel = actor->FindParmByCode(QEParmStringToCode(keyword));
            if (channel != nullptr)
                gIOFlags &= ~kIONewChannel;
        }
    }
    if (channel == nullptr) {
        gIOFlags |= kIONewChannel;
        channel = QECreateParmOfKind(keyword, itemName, actor);
        if (channel == nullptr) {
            parser->IgnoreNextBlock(file);
            return 0;
        }
        channel->SetInternalName(itemName);
        actor->AddParm(channel, true);
    }
    sub->SetData(channel);
    sub->AddCommand("name", parmBlockCmd_name, 0);
    sub->AddCommand("initValue", parmBlockCmd_float<SetInit>, 0);
    sub->AddCommand("hidden", parmBlockCmd_float<SetHiddenFlag>, 0);
    sub->AddCommand("forceLimits", parmBlockCmd_float<SetForceLimits>, 0);
    sub->AddCommand("min", parmBlockCmd_float<SetMin>, 0);
    sub->AddCommand("max", parmBlockCmd_float<SetMax>, 0);
    sub->AddCommand("trackingScale", parmBlockCmd_float<SetTracking>, 0);
    sub->AddCommand("keys", parmBlockCmd_keysBlock, 0);
    sub->ParseAsciiStream(file);
    return reinterpret_cast<long>(channel);
}

long actorBlockCmd_channelsBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* actor = parser != nullptr ? static_cast<QEActor3D*>(parser->GetData()) : nullptr;
    if (actor == nullptr)
        return 0;
    std::unique_ptr<QEParser> sub(new QEParser());
    sub->SetScene(parser->GetScene());
    sub->SetItemName(parser->GetItemName());
    sub->SetData(actor);
    int count = 0;
    const QEParmKind* kinds = QEParmKinds(&count);
    for (int i = 0; i < count; ++i)
        sub->AddCommand(kinds[i].keyword, channelsBlockCmd_parmBlock, 1);
    sub->ParseAsciiStream(file);
    if (actor->GetType() == QESceneObject::kCameraID)
        static_cast<QECamera*>(actor)->EnforceChannelOrder((gIOFlags & kIOPoseData) == 0);
    actor->ApplyParms();
    return 0;
}

bool WriteChannelsBlock(BFile* file, QEActor3D* actor)
{
    bool ok = file->printf("\tchannels\n\t\t{\n");
    BDynamicArray<QESceneObject*>* list = actor->GetParmList();
    for (int32_t i = 1; ok && list != nullptr && i <= list->Count(); ++i) {
        QEParm* channel = dynamic_cast<QEParm*>(list->NthItem(i));
        const char* keyword = QEParmKindKeyword(channel);
        if (keyword == nullptr)
            continue;
        ok = file->printf("\t\t%s %s\n\t\t\t{\n", keyword, channel->GetInternalName()) &&
             file->printf("\t\t\tname %s\n", channel->GetName()) &&
             file->printf("\t\t\tinitValue %g\n", static_cast<double>(channel->GetInitValue())) &&
             file->printf("\t\t\thidden %d\n", channel->IsHidden() ? 1 : 0) &&
             file->printf("\t\t\tforceLimits %d\n", (channel->mFlags & kParmForceLimits) ? 1 : 0);
        if (ok && channel->mUseMin)
            ok = file->printf("\t\t\tmin %g\n", static_cast<double>(channel->GetMinValue()));
        if (ok && channel->mUseMax)
            ok = file->printf("\t\t\tmax %g\n", static_cast<double>(channel->GetMaxValue()));
        float tracking = 0.0f;
        channel->GetTrackingScale(&tracking);
        if (ok)
            ok = file->printf("\t\t\ttrackingScale %g\n", static_cast<double>(tracking));
        if (ok) {
            WriteKeysBlock(file, channel);
            ok = gSaveDiskProblem == 0 && file->printf("\t\t\t}\n");
        }
    }
    return ok && file->printf("\t\t}\n");
}

#include "QEngine/QEChannelsBlockCommands.h"

#include "Base/BFile.h"
#include "Base/BMapStringToString.h"
#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QECamera.h"
#include "QEngine/QECameraParms.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QEKeysBlockCommands.h"
#include "QEngine/QELocalNames.h"
#include "QEngine/QELocalize.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QESmoothScaleParm.h"
#include "QEngine/QEStandardParms.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEValueOperation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

int32_t gGimbals[3] = {0, 1, 2};
int32_t gGimbalIndex = 0;

namespace {

const char kFile[] = "QEngine/QEChannelsBlockCommands";

QEParm* ChannelOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEParm*>(parser->GetData()) : nullptr;
}

template <class T>
T* ChannelAs(QEParser* parser)
{
    return dynamic_cast<T*>(ChannelOf(parser));
}

// Exactly of class T, not of a class derived from it.
template <class T>
bool IsExactly(const QEParm* channel)
{
    return channel != nullptr && typeid(*channel) == typeid(T);
}

bool IsTranslation(const QEParm* channel)
{
    const int32_t code = channel->GetChannelCode();
    return code >= 4 && code <= 6;
}

// The rest of the line without surrounding blanks and quotes (at most 255 characters).
bool ReadLine(BFile* file, char (&text)[256])
{
    text[0] = '\0';
    return file != nullptr && file->readUntilEOL(text, sizeof text, true) >= 0;
}

// Reads count floats; true only when all were read.
bool ReadFloats(BFile* file, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!file->getfloat(&out[i]))
            return false;
    }
    return true;
}

// An actor, prop, light or camera named earlier in the file; with a light set read, also one of
// the scene's.
QEActor3D* ResolveActor(QEParser* parser, const char* name)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    QEActor3D* actor = QE_FindAnyNamedActorItem(scene, name);
    if (actor == nullptr && scene != nullptr && (gIOFlags & kIOLightSet) != 0) {
        actor = scene->GetActorByInternalName(name);
        if (actor == nullptr)
            actor = scene->GetActorByName(name);
    }
    return actor;
}

// A point or matrix of a "vertex" or "matrix" block earlier in the file; null for an unknown name.
const float* NamedItem(QEParser* parser, const char* keyword, const char* name)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (scene == nullptr || scene->mParser == nullptr)
        return nullptr;
    return static_cast<const float*>(scene->mParser->GetNamedItem(keyword, name));
}

const float* ReadNamedItem(BFile* file, QEParser* parser, const char* keyword)
{
    char word[32] = {};
    if (!file->getword(word, sizeof word))
        return nullptr;
    return NamedItem(parser, keyword, word);
}

// ---- keyword handlers -------------------------------------------------------------------------

long parmBlockCmd_hidden(BFile* file, QEParser* parser, char*, char*, void*)
{
    int v = 0;
    if (QEParm* channel = ChannelOf(parser); channel != nullptr && file->getint(&v))
        channel->SetHidden(v != 0);
    return 0;
}

long parmBlockCmd_forceLimits(BFile* file, QEParser* parser, char*, char*, void*)
{
    int v = 0;
    QEParm* channel = ChannelOf(parser);
    if (channel == nullptr || !file->getint(&v))
        return 0;
    if (v != 0 || dynamic_cast<QEFocalParm*>(channel) != nullptr)
        channel->mFlags |= kParmForceLimits;
    else
        channel->mFlags &= ~kParmForceLimits;
    return 0;
}

long parmBlockCmd_name(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEParm* channel = ChannelOf(parser);
    char text[256];
    if (channel == nullptr || !ReadLine(file, text))
        return 0;
    BString local;
    if (gK5ParmNativeToLocalNames != nullptr && gK5ParmNativeToLocalNames->Lookup(text, local)) {
        channel->SetName(local.c_str());
        return 0;
    }
    MakeLocalNameKorvu2(text, sizeof text);
    channel->SetName(text);
    return 0;
}

// One number given to set; nothing when it cannot be read.
template <void (*Set)(QEParm*, float)>
long parmBlockCmd_float(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEParm* channel = ChannelOf(parser);
    float v = 0.0f;
    if (channel != nullptr && file->getfloat(&v))
        Set(channel, v);
    return 0;
}

void SetInit(QEParm* p, float v)
{
    p->SetInitValue(v);
}
void SetStatic(QEParm* p, float v)
{
    p->mStaticValue = v;
}
void SetMin(QEParm* p, float v)
{
    if (dynamic_cast<QEFocalParm*>(p) != nullptr) {
        v = 0.0f;
        p->mFlags |= kParmForceLimits;
    }
    p->SetMinValue(v);
    p->UseMinValue(1);
}
void SetMax(QEParm* p, float v)
{
    p->SetMaxValue(v);
    p->UseMaxValue(1);
}
void SetTracking(QEParm* p, float v)
{
    p->SetTrackingScale(v);
}
void SetTrackingMultiplier(QEParm* p, float v)
{
    if (auto* t = dynamic_cast<QETranParm*>(p); t != nullptr && IsTranslation(p))
        t->SetTrackingScaleMultiplier(v);
}
void SetTwistStart(QEParm* p, float v)
{
    if (auto* j = dynamic_cast<QEJointParm*>(p))
        j->mTwistStart = v;
}
void SetTwistEnd(QEParm* p, float v)
{
    if (auto* j = dynamic_cast<QEJointParm*>(p))
        j->mTwistEnd = v;
}
void SetPosBulgeLeft(QEParm* p, float v)
{
    if (auto* j = dynamic_cast<QEJointParm*>(p))
        j->SetPosBulgeLeft(v);
}
void SetPosBulgeRight(QEParm* p, float v)
{
    if (auto* j = dynamic_cast<QEJointParm*>(p))
        j->SetPosBulgeRight(v);
}
void SetNegBulgeLeft(QEParm* p, float v)
{
    if (auto* j = dynamic_cast<QEJointParm*>(p))
        j->SetNegBulgeLeft(v);
}
void SetNegBulgeRight(QEParm* p, float v)
{
    if (auto* j = dynamic_cast<QEJointParm*>(p))
        j->SetNegBulgeRight(v);
}
void SetJointMult(QEParm* p, float v)
{
    if (auto* j = dynamic_cast<QEJointParm*>(p))
        j->SetJointMult(v);
}

long parmBlockCmd_uniqueInterp(BFile*, QEParser*, char*, char*, void*)
{
    return 0;
}

long parmBlockCmd_interpStyleLocked(BFile* file, QEParser* parser, char*, char*, void*)
{
    int v = 0;
    QEParm* channel = ChannelOf(parser);
    if (channel == nullptr || !file->getint(&v) || channel->GetInterp() == nullptr)
        return 0;
    if (v > 0)
        channel->GetInterp()->mFlags |= kInterpStyleLocked;
    else
        channel->GetInterp()->mFlags &= ~kInterpStyleLocked;
    return 0;
}

// "startVertex" and "endVertex": the twist axis's coordinate of a named point.
template <bool Start>
long parmBlockCmd_twistVertex(BFile* file, QEParser* parser, char*, char*, void*)
{
    const float* point = ReadNamedItem(file, parser, "vertex");
    auto* joint = ChannelAs<QEJointParm>(parser);
    if (point == nullptr || joint == nullptr)
        return 0;
    const int32_t code = joint->GetChannelCode();
    if (code < 33 || code > 35)
        return 0;
    (Start ? joint->mTwistStart : joint->mTwistEnd) = point[code - 33];
    return 0;
}

long parmBlockCmd_centerVertex(BFile* file, QEParser* parser, char*, char*, void*)
{
    const float* point = ReadNamedItem(file, parser, "vertex");
    if (auto* deformer = ChannelAs<QEDeformerParm>(parser); deformer != nullptr && point != nullptr)
        std::copy(point, point + 3, deformer->mCenter);
    return 0;
}

long parmBlockCmd_center(BFile* file, QEParser* parser, char*, char*, void*)
{
    float c[3];
    if (auto* deformer = ChannelAs<QEDeformerParm>(parser); ReadFloats(file, c, 3) && deformer != nullptr)
        std::copy(c, c + 3, deformer->mCenter);
    return 0;
}

long parmBlockCmd_otherActor(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    if (!ReadLine(file, name))
        return 0;
    auto* deformer = ChannelAs<QEDeformerParm>(parser);
    if (deformer == nullptr)
        return 0;
    if (QEActor3D* actor = ResolveActor(parser, name))
        deformer->SetOtherActor(actor);
    return 0;
}

long parmBlockCmd_matrixActor(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    if (!ReadLine(file, name))
        return 0;
    if (auto* deformer = ChannelAs<QEDeformerParm>(parser))
        deformer->mMatrixActor = ResolveActor(parser, name);
    return 0;
}

long parmBlockCmd_jointSetAngles(BFile* file, QEParser* parser, char*, char*, void*)
{
    float a[4];
    if (auto* joint = ChannelAs<QEJointParm>(parser); ReadFloats(file, a, 4) && joint != nullptr)
        joint->SetJointAngles(a[0], a[1], a[2], a[3]);
    return 0;
}

long parmBlockCmd_calcWeights(BFile*, QEParser* parser, char*, char*, void*)
{
    if (auto* deformer = ChannelAs<QEDeformerParm>(parser))
        deformer->SetWeights();
    return 0;
}

long parmBlockCmd_jointFlipped(BFile*, QEParser* parser, char*, char*, void*)
{
    if (QEParm* channel = ChannelOf(parser))
        channel->mFlags |= kParmFlipped;
    return 0;
}

long parmBlockCmd_jointAlgorithm(BFile* file, QEParser* parser, char*, char*, void*)
{
    int v = 0;
    if (auto* joint = ChannelAs<QEJointParm>(parser); file->getint(&v) && joint != nullptr)
        joint->mAlgorithm = v;
    return 0;
}

long parmBlockCmd_doBulge(BFile* file, QEParser* parser, char*, char*, void*)
{
    int v = 0;
    if (auto* joint = ChannelAs<QEJointParm>(parser); file->getint(&v) && joint != nullptr)
        joint->SetProcessBulges((v & 0xff) != 0);
    return 0;
}

long parmBlockCmd_smoothZones(BFile* file, QEParser* parser, char*, char*, void*)
{
    float z[4];
    if (auto* smooth = ChannelAs<QESmoothScaleParm>(parser); ReadFloats(file, z, 4) && smooth != nullptr)
        smooth->SetZones(z[0], z[1], z[2], z[3]);
    return 0;
}

void AsMatrix(const float* values, float out[4][4])
{
    for (int i = 0; i < 16; ++i)
        out[i / 4][i % 4] = values[i];
}

long parmBlockCmd_sphereFactors(BFile* file, QEParser* parser, char*, char*, void*)
{
    const float* inner = ReadNamedItem(file, parser, "matrix");
    const float* outer = ReadNamedItem(file, parser, "matrix");
    auto* deformer = ChannelAs<QEDeformerParm>(parser);
    if (inner == nullptr || outer == nullptr || deformer == nullptr)
        return 0;
    float a[4][4], b[4][4];
    AsMatrix(inner, a);
    AsMatrix(outer, b);
    deformer->SetSphereFactors(a, b, true);
    return 0;
}

long parmBlockCmd_nullZoneSphere(BFile* file, QEParser* parser, char*, char*, void*)
{
    const float* values = ReadNamedItem(file, parser, "matrix");
    auto* deformer = ChannelAs<QEDeformerParm>(parser);
    if (values == nullptr || deformer == nullptr)
        return 0;
    float m[4][4];
    AsMatrix(values, m);
    deformer->SetNullZoneSphere(m, true);
    return 0;
}

long parmBlockCmd_nullZoneSphereRaw(BFile* file, QEParser* parser, char*, char*, void*)
{
    float values[16];
    auto* deformer = ChannelAs<QEDeformerParm>(parser);
    if (!ReadFloats(file, values, 16) || deformer == nullptr)
        return 0;
    float m[4][4];
    AsMatrix(values, m);
    deformer->SetNullZoneSphere(m, true);
    return 0;
}

long parmBlockCmd_sphereMatsRaw(BFile* file, QEParser* parser, char*, char*, void*)
{
    float values[32];
    auto* deformer = ChannelAs<QEDeformerParm>(parser);
    if (!ReadFloats(file, values, 32) || deformer == nullptr)
        return 0;
    float a[4][4], b[4][4];
    AsMatrix(values, a);
    AsMatrix(values + 16, b);
    deformer->SetSphereFactors(a, b, true);
    return 0;
}

long parmBlockCmd_objFile(BFile*, QEParser*, char*, char*, void*)
{
    PB_ASSERT(false, kFile);
    return 0;
}

// The last value operation of the channel when it is a key table.
QEValueOpKey* LastKeyOperation(QEParser* parser)
{
    QEParm* channel = ChannelOf(parser);
    if (channel == nullptr || channel->NumValueOperations() == 0)
        return nullptr;
    return dynamic_cast<QEValueOpKey*>(channel->NthValueOperation(channel->NumValueOperations()));
}

long parmBlockCmd_valueKeysBegin(BFile*, QEParser* parser, char*, char*, void*)
{
    if (QEValueOpKey* op = LastKeyOperation(parser))
        op->ClearKeys();
    return 0;
}

long parmBlockCmd_valueKeysEnd(BFile*, QEParser* parser, char*, char*, void*)
{
    if (QEValueOpKey* op = LastKeyOperation(parser))
        op->UpdateKeys();
    return 0;
}

long parmBlockCmd_valueKey(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEValueOpKey* op = LastKeyOperation(parser);
    float v[2];
    if (op != nullptr && ReadFloats(file, v, 2))
        op->AddKey(v[0], v[1]);
    return 0;
}

long parmBlockCmd_pointAtTarget(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    if (!ReadLine(file, name))
        return 0;
    QEParm* channel = ChannelOf(parser);
    if (!IsExactly<QEPointAtParm>(channel))
        return 0;
    if (QEActor3D* actor = ResolveActor(parser, name))
        static_cast<QEPointAtParm*>(channel)->SetTargetActor(actor);
    return 0;
}

long parmBlockCmd_subType(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEParm* channel = ChannelOf(parser);
    if (!IsExactly<QESimpleFloatParm>(channel)) {
        PB_ASSERT(false, kFile);
        return 0;
    }
    char text[256];
    if (!ReadLine(file, text))
        return 0;
    static const char* const kSubTypes[] = {"",
                                            "SpreadAngle",
                                            "DistRange",
                                            "TurbulenceStrength",
                                            "ChoreographedSpringDamping",
                                            "ChoreographedSpringStiffness"};
    for (int i = 0; i < 6; ++i) {
        if (std::strcmp(text, kSubTypes[i]) == 0)
            static_cast<QESimpleFloatParm*>(channel)->mSubType = i;
    }
    return 0;
}

// The keywords of a channel block in registration order; those of the detailed channel blocks
// (zones, morph deltas, value operations, deformer-prop links) join them with their readers.
void RegisterChannelKeywords(QEParser* sub)
{
    const std::pair<const char*, QEParserHandler> keywords[] = {
        {"hidden", parmBlockCmd_hidden},
        {"forceLimits", parmBlockCmd_forceLimits},
        {"name", parmBlockCmd_name},
        {"initValue", parmBlockCmd_float<SetInit>},
        {"staticValue", parmBlockCmd_float<SetStatic>},
        {"min", parmBlockCmd_float<SetMin>},
        {"max", parmBlockCmd_float<SetMax>},
        {"trackingScale", parmBlockCmd_float<SetTracking>},
        {"trackingScaleMult", parmBlockCmd_float<SetTrackingMultiplier>},
        {"keys", parmBlockCmd_keysBlock},
        {"uniqueInterp", parmBlockCmd_uniqueInterp},
        {"interpStyleLocked", parmBlockCmd_interpStyleLocked},
        {"startVertex", parmBlockCmd_twistVertex<true>},
        {"endVertex", parmBlockCmd_twistVertex<false>},
        {"centerVertex", parmBlockCmd_centerVertex},
        {"otherActor", parmBlockCmd_otherActor},
        {"angles", parmBlockCmd_jointSetAngles},
        {"calcWeights", parmBlockCmd_calcWeights},
        {"flipped", parmBlockCmd_jointFlipped},
        {"algorithm", parmBlockCmd_jointAlgorithm},
        {"smoothZones", parmBlockCmd_smoothZones},
        {"sphereFactors", parmBlockCmd_sphereFactors},
        {"nullZoneSphere", parmBlockCmd_nullZoneSphere},
        {"nullZoneSphereRaw", parmBlockCmd_nullZoneSphereRaw},
        {"sphereMatsRaw", parmBlockCmd_sphereMatsRaw},
        {"startPt", parmBlockCmd_float<SetTwistStart>},
        {"endPt", parmBlockCmd_float<SetTwistEnd>},
        {"center", parmBlockCmd_center},
        {"posBulgeLeft", parmBlockCmd_float<SetPosBulgeLeft>},
        {"posBulgeRight", parmBlockCmd_float<SetPosBulgeRight>},
        {"negBulgeLeft", parmBlockCmd_float<SetNegBulgeLeft>},
        {"negBulgeRight", parmBlockCmd_float<SetNegBulgeRight>},
        {"jointMult", parmBlockCmd_float<SetJointMult>},
        {"doBulge", parmBlockCmd_doBulge},
        {"matrixActor", parmBlockCmd_matrixActor},
        {"sourceObjFile", parmBlockCmd_objFile},
        {"destObjFile", parmBlockCmd_objFile},
        {"beginValueKeys", parmBlockCmd_valueKeysBegin},
        {"endValueKeys", parmBlockCmd_valueKeysEnd},
        {"valueKey", parmBlockCmd_valueKey},
        {"pointAtTarget", parmBlockCmd_pointAtTarget},
        {"subType", parmBlockCmd_subType},
    };
    for (const auto& k : keywords)
        sub->AddCommand(k.first, k.second, 0);
}

// The newer names of legacy face channels.
const char* NewerFaceName(const char* name)
{
    static const char* const kNames[][2] = {
        {"Blink R", "Blink Right"},  {"BlinkR", "Blink Right"},   {"Blink_r", "Blink Right"},
        {"Blink L", "Blink Left"},   {"BlinkL", "Blink Left"},    {"Blink_l", "Blink Left"},
        {"Brow Raise L", "LBrowUp"}, {"Brow Raise R", "RBrowUp"},
    };
    for (const auto& n : kNames) {
        if (std::strcmp(name, n[0]) == 0)
            return n[1];
    }
    return nullptr;
}

// Names cut at their last ':' and then at a last '_' followed only by digits are equal.
std::string DeformerBaseName(const char* name)
{
    std::string s = name;
    if (const size_t colon = s.rfind(':'); colon != std::string::npos)
        s.erase(colon);
    if (const size_t under = s.rfind('_');
        under != std::string::npos && s.find_first_not_of("0123456789", under + 1) == std::string::npos)
        s.erase(under);
    return s;
}

bool HasMatchingDeformerPropChannel(QEActor3D* actor, const char* name)
{
    BDynamicArray<QESceneObject*>* list = actor->GetParmList();
    const std::string base = DeformerBaseName(name);
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
        auto* channel = dynamic_cast<QEParm*>(list->NthItem(i));
        if (channel != nullptr && channel->GetChannelCode() == 49 &&
            DeformerBaseName(channel->GetInternalName()) == base)
            return true;
    }
    return false;
}

// The channel a block reads into when none is found by name: true to create it, false to skip.
bool CreatesMissingChannel(QEActor3D* actor, const char* keyword)
{
    const uint32_t f = gIOFlags;
    const bool deformerPropBlock = std::strcmp(keyword, "deformerPropChan") == 0;
    if ((f & kIOUpdateExisting) == 0 || (f & kIOLightSet) != 0 || (f & kIOPoseData) == 0)
        return true;
    if ((f & kIODeformerPropChannels) != 0 && deformerPropBlock)
        return true;
    return (f & (kIOPropChannels | kIODeformerPropChannels)) != 0 &&
           actor->IsKindOf(QESceneObject::kPropKind);
}

// The rotation values read in the file's order re-expressed in the actor's, at every key frame read.
void ConvertRotationOrder(QEActor3D* actor)
{
    long order[3] = {0, 1, 2};
    QEParm* byAxis[3] = {nullptr, nullptr, nullptr};
    actor->GetGimbal(order, &byAxis[0], &byAxis[1], &byAxis[2]);
    if (order[0] == gGimbals[0] && order[1] == gGimbals[1] && order[2] == gGimbals[2])
        return;
    if (gMovie == nullptr)
        return;
    const int32_t orderOut[3] = {int32_t(order[0]), int32_t(order[1]), int32_t(order[2])};
    const int remembered = int(gMovie->GetCurrentFrame());
    gMovie->SetCurrentFrame(float(gReadFrameMin), 0, 0, 0);
    std::vector<int> visited;
    for (;;) {
        const int frame = int(gMovie->GetCurrentFrame());
        visited.push_back(frame);
        float values[3] = {0.0f, 0.0f, 0.0f};
        for (int a = 0; a < 3; ++a)
            values[a] = byAxis[a] != nullptr ? byAxis[a]->GetValue() : 0.0f;
        float m[4][4];
        MAT_Identity(m);
        for (int k = 0; k < 3; ++k) {
            const int32_t axis = gGimbals[k];
            if (axis < 0 || axis > 2)
                continue;
            float r[4][4];
            MAT_Rotate("xyz"[axis], values[axis] * 0.0174532924f, r);
            MAT_Concat4x4(m, r, m);
        }
        float angles[3] = {0.0f, 0.0f, 0.0f};
        if (MAT_FindGimbalRotsSmart(m, angles, orderOut, values[0], values[1], values[2]) == 0) {
            for (int k = 0; k < 3; ++k) {
                const long axis = order[k];
                if (axis >= 0 && axis <= 2 && byAxis[axis] != nullptr)
                    byAxis[axis]->SetValue(angles[k]);
            }
        }
        // The actor's own next key: the timeline's key step follows the selected actor, which
        // need not be the one read.
        int32_t next = gMovie->GetNumbFrames();
        actorNextKey(actor, &next);
        if (next >= gMovie->GetNumbFrames() || next <= gReadFrameMin || next > gReadFrameMax ||
            std::find(visited.begin(), visited.end(), next) != visited.end())
            break;
        gMovie->SetCurrentFrame(float(next), 0, 0, 0);
    }
    actor->Interpolate();
    gMovie->SetCurrentFrame(float(remembered), 0, 0, 0);
}

// Fix-ups after a channel block: mirrored rotations, a morph target's tracking scale from its
// deltas, offsets always hidden.
void AfterChannelBlock(QEParm* channel)
{
    if ((gIOFlags & kIOMirrorRotations) != 0 &&
        (IsExactly<QEYRotParm>(channel) || IsExactly<QEZRotParm>(channel)))
        channel->NegateValueRange(float(gReadFrameMin), float(gReadFrameMax));
    if (IsExactly<QETargetParm>(channel)) {
        auto* target = static_cast<QETargetParm*>(channel);
        float tracking = 0.0f, initial = 0.0f;
        target->GetTrackingScale(&tracking);
        target->GetInitTrackingScale(&initial);
        if (target->Deltas() != nullptr && std::fabs(tracking - initial) <= 1e-6f) {
            if (target->DeltaCount() < 1) {
                target->SetTrackingScale(0.02f);
            } else {
                float m = 0.0f;
                for (int32_t i = 0; i < target->DeltaCount(); ++i) {
                    const VERTEX& d = target->Deltas()[i];
                    m = std::max({m, std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
                }
                target->SetTrackingScale(m >= 1.0f || std::isnan(m) ? float(double(m) * 0.02) : 0.02f);
            }
        }
    }
    if (IsExactly<QEXOffsetParm>(channel) || IsExactly<QEYOffsetParm>(channel) ||
        IsExactly<QEZOffsetParm>(channel))
        channel->SetHidden(true);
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
    if (actor == nullptr || keyword == nullptr) {
        if (parser != nullptr)
            parser->IgnoreNextBlock(file);
        return 0;
    }
    if ((gIOFlags & kIOCurrentFigureOnly) != 0 && actor->mScene != nullptr &&
        !actor->IsKindOf(QESceneObject::kPropKind) &&
        (actor->mFigure == nullptr || actor->mFigure != actor->mScene->mCurrentFigure)) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    sub->SetScene(parser->GetScene());
    sub->SetItemName(name != nullptr && name[0] != '\0' ? name : "chanWithNoName");
    const char* itemName = sub->GetItemName();

    QEParm* channel = static_cast<QEParm*>(data);
    if (channel == nullptr) {
        channel = actor->FindParmByInternalName(itemName);
        if (channel == nullptr && name != nullptr && name[0] != '\0') {
            if (const char* newer = NewerFaceName(itemName))
                channel = actor->FindParmByInternalName(newer);
        }
        if (channel == nullptr && (gIOFlags & kIOUpdateExisting) != 0 && (gIOFlags & kIOPoseData) != 0 &&
            !((gIOFlags & kIODeformerPropChannels) != 0 && std::strcmp(keyword, "deformerPropChan") == 0))
            channel = actor->FindParmByCode(QEParmStringToCode(keyword));
        if (channel != nullptr)
            gIOFlags &= ~kIONewChannel;
    }
    if (channel == nullptr) {
        if (!CreatesMissingChannel(actor, keyword)) {
            if (name == nullptr || std::strcmp(name, "hipGeom") != 0)
                gSkippedChannel = 1;
            parser->IgnoreNextBlock(file);
            return 0;
        }
        if (std::strcmp(keyword, "deformerPropChan") == 0 &&
            HasMatchingDeformerPropChannel(actor, itemName)) {
            parser->IgnoreNextBlock(file);
            return 0;
        }
        gIOFlags |= kIONewChannel;
        // Null for "geomChan" without geometry: the dispatching parser drops the block unread.
        channel = QECreateParmOfKind(keyword, itemName, actor);
        if (channel == nullptr)
            return 0;
        channel->SetInternalName(itemName);
        actor->AddParm(channel, true);
    }
    sub->SetData(channel);
    const int32_t code = channel->GetChannelCode();
    if (gGimbalIndex <= 2 && code >= 1 && code <= 3)
        gGimbals[gGimbalIndex++] = code - 1;
    RegisterChannelKeywords(sub.get());
    sub->ParseAsciiStream(file);
    AfterChannelBlock(channel);
    return reinterpret_cast<long>(channel);
}

long actorBlockCmd_channelsBlock(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEActor3D* actor = parser != nullptr ? static_cast<QEActor3D*>(parser->GetData()) : nullptr;
    if (actor == nullptr)
        return 0;
    const bool ikBlock = keyword != nullptr && std::strcmp(keyword, "ikchannels") == 0;
    if (ikBlock != ((gIOFlags & kIOAppendIkBlock) != 0)) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub)
        return 0;
    sub->SetScene(parser->GetScene());
    sub->SetItemName(parser->GetItemName());
    sub->SetData(actor);
    int count = 0;
    const QEParmKind* kinds = QEParmKinds(&count);
    for (int i = 0; i < count; ++i)
        sub->AddCommand(kinds[i].keyword, channelsBlockCmd_parmBlock, 1);
    gGimbalIndex = 0;
    gGimbals[0] = 0;
    gGimbals[1] = 1;
    gGimbals[2] = 2;
    sub->ParseAsciiStream(file);
    if (actor->GetType() == QESceneObject::kCameraID) {
        static_cast<QECamera*>(actor)->EnforceChannelOrder((gIOFlags & kIOPoseData) == 0);
        if (gFileVersion < 3.8f)
            std::swap(gGimbals[0], gGimbals[2]);
    }
    if (gGimbalIndex > 2 && (gIOFlags & kIOPoseData) != 0)
        ConvertRotationOrder(actor);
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

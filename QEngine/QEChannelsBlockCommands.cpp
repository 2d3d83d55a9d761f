/*
 * Reads an actor's channel blocks from a file and writes them back. Reading nests parsers:
 * actorBlockCmd_channelsBlock reads the list, channelsBlockCmd_parmBlock finds or creates the
 * channel of one block, and small keyword handlers each set one property of it. Fix-ups that need
 * the finished block, or all rotation channels, run after the parse. Writing starts in
 * WriteChannelsBlock, and DoSave picks the keyword and the write rule before WriteParmBlock prints
 * the lines. Both directions obey the mode bits in the global gIOFlags, so the same channel can be
 * written fully, in part or not at all.
 */
#include "QEngine/QEChannelsBlockCommands.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMapStringToString.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QECamera.h"
#include "QEngine/QECameraParms.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEGeomBlockCommands.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QEKeysBlockCommands.h"
#include "QEngine/QELocalNames.h"
#include "QEngine/QELocalize.h"
#include "QEngine/QEMaterialParm.h"
#include "QEngine/QEMorphReaderManager.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QESmoothScaleParm.h"
#include "QEngine/QEStandardParms.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEUniversalNames.h"
#include "QEngine/QEValueOperation.h"
#include "QEngine/QEZoneProp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

// The axes (0, 1, 2 for x, y, z) in the order in which the rotation channels of the block being
// read appear; gGimbalIndex is the number recorded so far, at most 3. Channel codes 3, 1, 2 read
// in that order leave {2, 0, 1}. Both are shared by all actors, so actorBlockCmd_channelsBlock
// resets them before it parses a block.
int32_t gGimbals[3] = {0, 1, 2};
int32_t gGimbalIndex = 0;

namespace {

const char kQEChannelsBlockCommandsFile[] = "QEngine/QEChannelsBlockCommands";

// The cast has no type check: it relies on a parser whose data is a channel, as
// channelsBlockCmd_parmBlock and parmBlockCmd_targetDeltas set it. On the outer parsers the data
// is an actor, so the handlers that call this must not be registered there.
QEParm* ChannelOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEParm*>(parser->GetData()) : nullptr;
}

// Gives null for a channel of another class. The same keywords are registered for all kinds of
// channel, so this is how a handler ignores a line that does not concern the channel at hand.
template <class T>
T* ChannelAs(QEParser* parser)
{
    return dynamic_cast<T*>(ChannelOf(parser));
}

// Exactly of class T, not of a class derived from it.
template <class T>
bool IsExactly(const QEParm* channel)
{
    // Null is tested first because typeid on a dereferenced null pointer throws std::bad_typeid.
    return channel != nullptr && typeid(*channel) == typeid(T);
}

// Channel codes 4, 5 and 6 are the x, y and z translations.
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
bool QEChannelsBlockCommandsReadFloats(BFile* file, float* out, int count)
{
    // A failure part way leaves the first elements overwritten, so out may be used only after a
    // true result.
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
    // The lookup goes to the scene's own parser; the parser passed in serves only to reach the
    // scene. Without a scene, or with a scene that has no parser, no name is known.
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (scene == nullptr || scene->mParser == nullptr)
        return nullptr;
    return static_cast<const float*>(scene->mParser->GetNamedItem(keyword, name));
}

const float* ReadNamedItem(BFile* file, QEParser* parser, const char* keyword)
{
    // The word is taken from the file whether or not the name is known, so the read position moves
    // on in the same way for good and unknown names.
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
    // A focal channel has its limits forced whatever number the file gives, in agreement with
    // SetMin, which pins its minimum to 0 and sets the same flag.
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
    // The table of whole names is asked first. Only a name it lacks goes through the general
    // conversion, which rewrites the text in place and therefore gets the full buffer size.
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
    // The setter is a template argument, so each keyword gets a plain function of the handler
    // signature that AddCommand takes, while the reading and the null test stay in one place.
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
    // The number in the file is ignored for a focal channel: "min 5" still stores 0, with the
    // limits forced.
    if (dynamic_cast<QEFocalParm*>(p) != nullptr) {
        v = 0.0f;
        p->mFlags |= kParmForceLimits;
    }
    p->SetMinValue(v);
    // Storing the limit is not enough, its use is switched on as well. A file without a min line
    // therefore leaves the channel's use of a minimum as it was.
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
    // Both the class and the code must fit: a QETranParm whose code lies outside 4 to 6 keeps its
    // multiplier.
    if (auto* t = dynamic_cast<QETranParm*>(p); t != nullptr && IsTranslation(p))
        t->SetTrackingScaleMultiplier(v);
}
// This and the setters down to SetJointMult act on joint channels alone. On another kind of
// channel the number has already been read from the file and is dropped.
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

// DoSave writes this word into geomChan blocks. It has no value and no effect here, and the
// registered handler makes it a known keyword when such a block is read back.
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
    // Only a number above 0 locks the style; 0 and negative numbers unlock it. The flag lives in
    // the channel's interpolator, so a channel without one ignores the line.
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
    // The point's name is read before the channel is checked, so the word is consumed for every
    // kind of channel. Codes 33, 34 and 35 are the twists about x, y and z and index the point
    // directly: code 34 takes point[1], the y coordinate.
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
    // The three numbers are read before the class of the channel is tested, and nothing is copied
    // unless all three were there, so a short line cannot leave a half-changed centre.
    float c[3];
    if (auto* deformer = ChannelAs<QEDeformerParm>(parser);
        QEChannelsBlockCommandsReadFloats(file, c, 3) && deformer != nullptr)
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
    // An unknown name keeps the other actor the channel already has. parmBlockCmd_matrixActor
    // differs here: it stores the failed lookup.
    if (QEActor3D* actor = ResolveActor(parser, name))
        deformer->SetOtherActor(actor);
    return 0;
}

long parmBlockCmd_matrixActor(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    if (!ReadLine(file, name))
        return 0;
    // A name that resolves to nothing clears the matrix actor. The joint writer prints the word
    // NULL for a channel without one, and that comes back as null by this path as long as no item
    // bears that name.
    if (auto* deformer = ChannelAs<QEDeformerParm>(parser))
        deformer->mMatrixActor = ResolveActor(parser, name);
    return 0;
}

// The line of the file that ends just before the file's read position, 1-based, counted on a
// second reading of the file (LF, CR and CR LF each end a line); 0 when it cannot be read.
long LineBeforePosition(BFile* file)
{
    // The file is opened a second time so that the caller's read position does not move. The count
    // runs from the start of the file, a cost paid only when a warning is to be written.
    const long position = file->tell();
    std::unique_ptr<BFile> again(position > 0 ? BFile::OpenFile(file->GetName(), BFile::kBFileRead, false)
                                              : nullptr);
    if (!again)
        return 0;
    long ends = 0;
    int previous = -1;
    for (long i = 0; i < position; ++i) {
        const int c = again->getc();
        if (c < 0)
            return 0;
        // The LF of a CR LF pair is not counted again, as its CR was. For "a", CR, LF, "b", LF the
        // count goes 1, 1, 2.
        ends += c == '\n' ? (previous == '\r' ? 0 : 1) : (c == '\r' ? 1 : 0);
        previous = c;
    }
    // A position just after a line end belongs to the line that ended, so the count stands. Inside
    // a line the line has no end yet and 1 is added: after "a", LF, "b" the result is 2.
    return previous == '\n' || previous == '\r' ? ends : ends + 1;
}

// The four angles of one line. A value that is not a finite number once it is a float (inf, nan,
// 1e39) is taken as 0, and a warning names the file, the line and the value; a line without four
// numbers changes nothing.
long parmBlockCmd_jointSetAngles(BFile* file, QEParser* parser, char*, char*, void*)
{
    char text[256];
    if (!ReadLine(file, text))
        return 0;
    // The four angles are collected here and given to the joint together at the end, so a line
    // that breaks off after two numbers leaves the joint's angles as they were.
    float a[4];
    std::string refused;
    int refusedCount = 0;
    const char* at = text;
    const char* const end = text + std::strlen(text);
    for (float& angle : a) {
        // std::from_chars does not skip leading blanks, so they are stepped over by hand. It also
        // ignores the locale, which keeps the point as the decimal sign.
        while (at < end && (*at == ' ' || *at == '\t'))
            ++at;
        double value = 0.0;
        const std::from_chars_result read = std::from_chars(at, end, value);
        // An out-of-range number still moves read.ptr past its digits, so it counts as a number
        // and the line goes on. Anything else that fails, including a line that ends early, gives
        // up the whole line.
        if (read.ptr == at || (read.ec != std::errc() && read.ec != std::errc::result_out_of_range))
            return 0;
        // Out of range is too large, or too small (a negative exponent): that one is 0.
        const std::string written(at, read.ptr);
        const bool tiny = written.find("e-") != std::string::npos || written.find("E-") != std::string::npos;
        // Three cases meet here. 1e-400 is too small for a double and becomes 0 without a warning.
        // 1e400 is too large, leaves value at 0 and is refused below. 1e39 fits a double but not a
        // float, and the isfinite test catches it.
        angle = read.ec == std::errc::result_out_of_range && tiny ? 0.0f : static_cast<float>(value);
        if ((read.ec == std::errc::result_out_of_range && !tiny) || !std::isfinite(angle)) {
            refused += std::string(refused.empty() ? "" : ", ") + written;
            ++refusedCount;
            angle = 0.0f;
        }
        at = read.ptr;
    }
    auto* joint = ChannelAs<QEJointParm>(parser);
    if (joint == nullptr)
        return 0;
    // The warning comes after the joint test, so a refused number on a channel that is no joint is
    // passed over in silence. All refused values of the line share one warning.
    if (!refused.empty()) {
        const std::string warning =
            std::string(file->GetName()) + ", line " + std::to_string(LineBeforePosition(file)) +
            (refusedCount == 1 ? ": the joint angle " + refused + " is not a finite number"
                               : ": the joint angles " + refused + " are not finite numbers") +
            "; taken as 0.";
        berrorPutWarning(warning.c_str());
    }
    joint->SetJointAngles(a[0], a[1], a[2], a[3]);
    return 0;
}

// SetWeights runs the moment this line is met, with the settings read up to then. The writers
// print the line last in a block, so that the zones, centre and angles are already in place.
long parmBlockCmd_calcWeights(BFile*, QEParser* parser, char*, char*, void*)
{
    if (auto* deformer = ChannelAs<QEDeformerParm>(parser))
        deformer->SetWeights();
    return 0;
}

long parmBlockCmd_jointFlipped(BFile*, QEParser* parser, char*, char*, void*)
{
    // The word stands alone, without a number, and can only set the flag. The writers print it
    // just for flipped channels, so a channel that already exists and is flipped stays so when the
    // word is absent.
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
    // Only the low eight bits count: 1 and 255 switch the bulges on, 0 and 256 switch them off.
    return 0;
}

long parmBlockCmd_smoothZones(BFile* file, QEParser* parser, char*, char*, void*)
{
    float z[4];
    if (auto* smooth = ChannelAs<QESmoothScaleParm>(parser);
        QEChannelsBlockCommandsReadFloats(file, z, 4) && smooth != nullptr)
        smooth->SetZones(z[0], z[1], z[2], z[3]);
    return 0;
}

void AsMatrix(const float* values, float out[4][4])
{
    // The sixteen numbers run row by row: number 6, counted from 0, lands in out[1][2].
    for (int i = 0; i < 16; ++i)
        out[i / 4][i % 4] = values[i];
}

long parmBlockCmd_sphereFactors(BFile* file, QEParser* parser, char*, char*, void*)
{
    // Both names are read before either result is looked at. If the first is unknown, the second
    // word is still consumed and does not remain to be taken for a keyword.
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
    if (!QEChannelsBlockCommandsReadFloats(file, values, 16) || deformer == nullptr)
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
    if (!QEChannelsBlockCommandsReadFloats(file, values, 32) || deformer == nullptr)
        return 0;
    // The first sixteen numbers are the inner matrix and the next sixteen the outer one, the same
    // order as the two names of "sphereFactors".
    float a[4][4], b[4][4];
    AsMatrix(values, a);
    AsMatrix(values + 16, b);
    deformer->SetSphereFactors(a, b, true);
    return 0;
}

long parmBlockCmd_objFile(BFile*, QEParser*, char*, char*, void*)
{
    PB_ASSERT(false, kQEChannelsBlockCommandsFile);
    return 0;
}

// The last value operation of the channel when it is a key table.
QEValueOpKey* LastKeyOperation(QEParser* parser)
{
    // NthValueOperation counts from 1, so the number of operations is also the index of the last.
    // The key lines carry no reference to an operation: they belong to the one read just before
    // them, and they do nothing when that one is not a key table.
    QEParm* channel = ChannelOf(parser);
    if (channel == nullptr || channel->NumValueOperations() == 0)
        return nullptr;
    return dynamic_cast<QEValueOpKey*>(channel->NthValueOperation(channel->NumValueOperations()));
}

long parmBlockCmd_valueKeysBegin(BFile*, QEParser* parser, char*, char*, void*)
{
    // The old keys go first, so reading a block into an existing channel replaces its table and
    // does not add to it.
    if (QEValueOpKey* op = LastKeyOperation(parser))
        op->ClearKeys();
    return 0;
}

long parmBlockCmd_valueKeysEnd(BFile*, QEParser* parser, char*, char*, void*)
{
    // UpdateKeys runs once here, after all the keys have been added, and not after each valueKey
    // line.
    if (QEValueOpKey* op = LastKeyOperation(parser))
        op->UpdateKeys();
    return 0;
}

long parmBlockCmd_valueKey(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEValueOpKey* op = LastKeyOperation(parser);
    float v[2];
    if (op != nullptr && QEChannelsBlockCommandsReadFloats(file, v, 2))
        op->AddKey(v[0], v[1]);
    return 0;
}

long parmBlockCmd_pointAtTarget(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    if (!ReadLine(file, name))
        return 0;
    QEParm* channel = ChannelOf(parser);
    // The class must match exactly, which is what makes the static_cast below valid. An unknown
    // actor name keeps the present target.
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
        PB_ASSERT(false, kQEChannelsBlockCommandsFile);
        return 0;
    }
    char text[256];
    if (!ReadLine(file, text))
        return 0;
    // The position in this table is the number stored, so "DistRange" gives 2 and moving an entry
    // changes what a file's text turns into. A text that matches no entry leaves the sub-type
    // alone.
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

// ---- morph targets ---------------------------------------------------------------------------------

// The morph target a keyword works on: exactly of the morph-target type.
QETargetParm* TargetOf(QEParser* parser)
{
    QEParm* channel = ChannelOf(parser);
    return channel != nullptr && channel->GetType() == kTargetGeomParmID
               ? dynamic_cast<QETargetParm*>(channel)
               : nullptr;
}

bool CountsAsZero(float c)
{
    // The limit is one millionth. A NaN fails the comparison and so does not count as zero.
    return std::fabs(double(c)) < 1e-6;
}

// Where a "deltas" block is: the next position, whether the last line was of the old form, and
// how many entries the arrays hold. One block is read at a time on a thread.
struct DeltaReadState {
    int32_t next = 0;
    bool oldForm = false;
};
thread_local DeltaReadState tDeltas;

// The most deltas a morph of this actor can hold: one per vertex of its mesh (a damaged count
// allocates nothing larger).
int32_t DeltaLimit(const QETargetParm* target)
{
    const QEActor3D* actor = target->GetActor();
    // Without a mesh the vertex count from the file stands in, capped at 16777216, and without
    // that count the limit is 1048576. The writer puts "indexes" before "numbDeltas", so a new
    // morph on an actor with no mesh may well meet the last case.
    if (actor != nullptr && actor->mGeom != nullptr)
        return actor->mGeom->numbVerts;
    return target->mTargetVertCount > 0 ? std::min(target->mTargetVertCount, int32_t(1 << 24))
                                        : int32_t(1 << 20);
}

template <class T>
bool ResizeZeroed(T*& block, int32_t count)
{
    // The block pointer is replaced only on success, so after a failure it still refers to the old
    // block. After a resize the caller fills or clears the added entries itself, as both callers
    // here do.
    void* resized = block == nullptr ? MEM_Calloc(count, int(sizeof(T)), 0) : MEM_TotalSize(block, count);
    if (resized == nullptr)
        return false;
    block = static_cast<T*>(resized);
    return true;
}

long parmBlockCmd_targetIndexes(BFile* file, QEParser* parser, char*, char*, void*)
{
    int n = 0;
    QETargetParm* target = TargetOf(parser);
    if (!file->getint(&n) || target == nullptr)
        return 0;
    // Unshare is called before the count and the arrays change, since the lines below resize and
    // write them in place. The count is clamped afterwards: on a mesh of 1200 vertices "indexes
    // 5000" gives 1200, and a negative number gives 0.
    target->Unshare();
    const int32_t count = std::max(0, std::min(n, DeltaLimit(target)));
    target->mDeltaCount = count;
    if (count > 0) {
        // The old size marks where the added entries begin: growing from 10 to 25 clears entries
        // 10 to 24, and a block that shrinks has nothing to clear.
        const int32_t before = target->mDeltas != nullptr ? MEM_NumbBlocks(target->mDeltas) : 0;
        if (!ResizeZeroed(target->mDeltas, count) || !ResizeZeroed(target->mIndices, count)) {
            // If the second resize fails, the two arrays may differ in length. A count of 0 keeps
            // loops over the deltas from using them.
            target->mDeltaCount = 0;
            return 0;
        }
        for (int32_t i = before; i < count; ++i) {
            target->mDeltas[i] = VERTEX{0.0f, 0.0f, 0.0f};
            target->mIndices[i] = 0;
        }
    }
    return 0;
}

// In spite of the keyword, the number is the vertex count of the morph's target. How many deltas
// are stored comes from "indexes".
long parmBlockCmd_targetNumbDeltas(BFile* file, QEParser* parser, char*, char*, void*)
{
    int n = 0;
    if (QETargetParm* target = TargetOf(parser); file->getint(&n) && target != nullptr)
        target->mTargetVertCount = std::max(0, n);
    return 0;
}

long deltasBlockCmd_d(BFile* file, QEParser* parser, char*, char*, void*)
{
    QETargetParm* target = TargetOf(parser);
    const char* line = nullptr;
    char text[512] = {};
    // The line is taken from the file before the target is checked, so the numbers of an ignored
    // delta are not left for the parser to meet as keywords.
    if (file->readUntilEOL(text, sizeof text, false) >= 0)
        line = text;
    if (target == nullptr || line == nullptr)
        return 0;
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    int read = 0;
    // Reading stops at the first text that is no number, so read ends as the count of numbers
    // found, from 0 to 4. That count tells the two line forms apart.
    for (const char* p = line; read < 4; ++read) {
        char* end = nullptr;
        v[read] = std::strtod(p, &end);
        if (end == p)
            break;
        p = end;
    }
    // The true length of the allocated block, which bounds the writes in both forms whatever the
    // counts in the file say.
    const int32_t held = target->mDeltas != nullptr ? MEM_NumbBlocks(target->mDeltas) : 0;
    auto component = [](double d) { return CountsAsZero(float(d)) ? 0.0f : float(d); };
    // Four numbers on arrays already sized by "indexes" are a vertex index and a delta: "d 12 0.5
    // 0 0" moves vertex 12 by 0.5 in x. With three numbers, as in "d 0.5 0 0", the line falls
    // through to the old form, where its position gives the vertex.
    if (target->mDeltaCount > 0 && target->mDeltas != nullptr && target->mIndices != nullptr && read == 4) {
        tDeltas.oldForm = false;
        const VERTEX d{component(v[1]), component(v[2]), component(v[3])};
        const double index = v[0];
        const int32_t vertices = DeltaLimit(target);
        // The range is tested on the double, because converting one that does not fit to an
        // integer is undefined. The test is written as a negation so that a NaN index, for which
        // both comparisons are false, also counts as outside.
        const bool outside = !(index >= 0.0 && index < double(vertices));
        if ((d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) || outside) {
            // Every dropped line lowers the announced count, so that the count and the stored
            // entries agree at the end: with "indexes 5" and two dropped lines, three deltas sit
            // at 0 to 2 and the count is 3.
            target->mDeltaCount = std::max(0, target->mDeltaCount - 1);
            return 0;
        }
        // The position moves only when an entry is stored, so the stored entries have no gaps
        // between them. Lines beyond the announced count are ignored.
        if (tDeltas.next < std::min(held, target->mDeltaCount)) {
            target->mDeltas[tDeltas.next] = d;
            target->mIndices[tDeltas.next] = int32_t(index);
            ++tDeltas.next;
        }
        return 0;
    }
    // The old form: one delta per vertex, in vertex order.
    tDeltas.oldForm = true;
    const VERTEX d{component(v[0]), component(v[1]), component(v[2])};
    if (target->mDeltas != nullptr && tDeltas.next >= 0 && tDeltas.next < held)
        target->mDeltas[tDeltas.next] = d;
    // Here the position is the vertex number, so it advances for unmoved vertices too, and even
    // where the block is too short to hold the delta.
    ++tDeltas.next;
    return 0;
}

long parmBlockCmd_targetDeltas(BFile* file, QEParser* parser, char*, char*, void*)
{
    QETargetParm* target = TargetOf(parser);
    if (target == nullptr)
        return 0;
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub)
        return 0;
    // The nested parser knows the single keyword "d" and carries the morph target as its data,
    // which is how deltasBlockCmd_d finds it through TargetOf.
    sub->SetScene(parser->GetScene());
    sub->SetData(target);
    sub->AddCommand("d", deltasBlockCmd_d, 0);
    // The position must start at 0 for every block. Without the reset, the deltas of a second
    // morph would continue where the first one ended.
    tDeltas = DeltaReadState();
    sub->ParseAsciiStream(file);
    // Deltas in the indexed form are already packed by deltasBlockCmd_d, and the work is done. The
    // flag holds the form of the last line read.
    if (!tDeltas.oldForm || target->mDeltas == nullptr)
        return 0;
    // Old-form deltas are packed: only the vertices that move keep an entry, indexed by position.
    const int32_t held = MEM_NumbBlocks(target->mDeltas);
    const int32_t vertices = std::min(target->mTargetVertCount, held);
    // The moving deltas are copied out first, since the array they come from is resized below.
    // With five vertices of which 1 and 4 move, the indices become {1, 4} and the count 2.
    std::vector<std::pair<int32_t, VERTEX>> moving;
    for (int32_t i = 0; i < vertices; ++i) {
        const VERTEX& d = target->mDeltas[i];
        if (!CountsAsZero(d.x) || !CountsAsZero(d.y) || !CountsAsZero(d.z))
            moving.emplace_back(i, d);
    }
    const int32_t n = int32_t(moving.size());
    // Two outcomes share this branch. A morph in which nothing moves keeps its vertex count and
    // has no deltas, while a failed allocation clears the vertex count as well.
    if (n == 0 || !ResizeZeroed(target->mIndices, n) || !ResizeZeroed(target->mDeltas, n)) {
        target->mDeltaCount = 0;
        if (n != 0)
            target->mTargetVertCount = 0;
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        target->mIndices[i] = moving[size_t(i)].first;
        target->mDeltas[i] = moving[size_t(i)].second;
    }
    target->mDeltaCount = n;
    return 0;
}

long parmBlockCmd_targetGeom(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    // The mesh is parsed before the target is looked up, so its block is consumed in every case.
    // From here on this function owns the mesh and must free it or hand it over on each path.
    GEOM* mesh = ParseGeom(file, parser != nullptr ? parser->GetScene() : nullptr);
    QETargetParm* target = TargetOf(parser);
    if (mesh == nullptr)
        return 0;
    if (target == nullptr || target->GetActor() == nullptr) {
        GEOM_Free(mesh);
        return 0;
    }
    if (keyword != nullptr && std::strcmp(keyword, "sourceGeom") == 0) {
        VERTEX origin{0.0f, 0.0f, 0.0f};
        target->GetActor()->SetGeom(mesh, &origin, true);
        // With "sourceGeom" the mesh passes to the actor, which is marked as its owner, so it is
        // not freed here.
        target->GetActor()->mOwnsGeom = true;
        return 0;
    }
    target->SetTargetGeom(mesh);
    // With the other keyword the mesh is only lent: it is freed straight after the call, so
    // SetTargetGeom must not keep the pointer.
    GEOM_Free(mesh);
    return 0;
}

long parmBlockCmd_targetBlendType(BFile* file, QEParser* parser, char*, char*, void*)
{
    int v = 0;
    QETargetParm* target = TargetOf(parser);
    if (!file->getint(&v) || target == nullptr)
        return 0;
    if (v == 0 || v == 1)
        target->mLimitedBlend = false;
    else
        PB_ASSERT(false, kQEChannelsBlockCommandsFile);
    return 0;
}

// "addZone S N": a zone link of combine style S to the zone prop named N earlier in the file.
long parmBlockCmd_addZone(BFile* file, QEParser* parser, char*, char*, void*)
{
    long style = 0;
    char name[256];
    if (file == nullptr || !file->getlong(&style) || !ReadLine(file, name))
        return 0;
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    auto* zone = dynamic_cast<QEZoneProp*>(QE_FindAnyNamedActorItem(scene, name));
    if (auto* channel = ChannelAs<QEDeformerPropParm>(parser); channel != nullptr && zone != nullptr)
        channel->AddZone(zone, QEZoneCombineStyle(style));
    return 0;
}

// "deformerProp N": the deformer prop the channel drives; kept when the current one matches N.
long parmBlockCmd_deformerProp(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    if (!ReadLine(file, name))
        return 0;
    auto* channel = ChannelAs<QEDeformerPropParm>(parser);
    if (channel == nullptr)
        return 0;
    if (channel->mDeformer != nullptr && strInternalNameMatch(channel->mDeformer->GetInternalName(), name))
        return 0;
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    auto* prop = dynamic_cast<QEDeformerProp*>(QE_FindAnyNamedActorItem(scene, name));
    // The old deformer prop is told to drop the channel before the new one is set, or it would go
    // on listing a channel that has moved away. An unknown name gives a null prop, and the channel
    // then ends without a deformer.
    if (channel->mDeformer != nullptr && channel->mDeformer != prop)
        channel->mDeformer->RemoveParm(channel);
    channel->SetDeformer(prop);
    return 0;
}

// "mtlName M": the material a material channel animates; an empty name changes nothing.
long parmBlockCmd_mtlName(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    if (!ReadLine(file, name) || name[0] == '\0')
        return 0;
    if (auto* material = ChannelAs<QEMaterialParm>(parser))
        material->mMtlName = name;
    return 0;
}

// The keywords of a channel block in registration order; those of the detailed channel blocks
// (zones, morph deltas, value operations, deformer-prop links) join them with their readers.
void RegisterChannelKeywords(QEParser* sub)
{
    // One table serves all kinds of channel. A handler meant for one kind tests the channel
    // itself, so a keyword in the wrong block is read and has no effect. A new keyword needs an
    // entry here to be recognised.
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
        {"sourceGeom", parmBlockCmd_targetGeom},
        {"destGeom", parmBlockCmd_targetGeom},
        {"sourceObjFile", parmBlockCmd_objFile},
        {"destObjFile", parmBlockCmd_objFile},
        {"deltas", parmBlockCmd_targetDeltas},
        {"numbDeltas", parmBlockCmd_targetNumbDeltas},
        {"indexes", parmBlockCmd_targetIndexes},
        {"blendType", parmBlockCmd_targetBlendType},
        {"useBinaryMorph", parmBlockCmd_targetUseBinaryMorph},
        {"beginValueKeys", parmBlockCmd_valueKeysBegin},
        {"endValueKeys", parmBlockCmd_valueKeysEnd},
        {"valueKey", parmBlockCmd_valueKey},
        {"pointAtTarget", parmBlockCmd_pointAtTarget},
        {"subType", parmBlockCmd_subType},
        {"zones", parmBlockCmd_zones},
        {"deltaAddDelta", parmBlockCmd_deltaAddDelta},
        {"addZone", parmBlockCmd_addZone},
        {"deformerProp", parmBlockCmd_deformerProp},
        {"mtlName", parmBlockCmd_mtlName},
    };
    for (const auto& k : keywords)
        sub->AddCommand(k.first, k.second, 0);
    // The keywords of the value operations share one handler and come from the same list wherever
    // it is used, so a new operation needs no entry in the table above.
    for (const char* k : kValueOperationKeywords)
        sub->AddCommand(k, parmBlockCmd_addValueOp, 0);
}

// The newer names of legacy face channels.
const char* NewerFaceName(const char* name)
{
    static const char* const kNames[][2] = {
        {"Blink R", "Blink Right"},  {"BlinkR", "Blink Right"},   {"Blink_r", "Blink Right"},
        {"Blink L", "Blink Left"},   {"BlinkL", "Blink Left"},    {"Blink_l", "Blink Left"},
        {"Brow Raise L", "LBrowUp"}, {"Brow Raise R", "RBrowUp"},
    };
    // The comparison is exact, including case and blanks. The caller asks only after a search for
    // the name as written has failed, so a figure that still has the older name keeps its match.
    for (const auto& n : kNames) {
        if (std::strcmp(name, n[0]) == 0)
            return n[1];
    }
    return nullptr;
}

// Names cut at their last ':' and then at a last '_' followed only by digits are equal.
std::string DeformerBaseName(const char* name)
{
    // "Wave_1:3" is cut to "Wave_1" and then to "Wave", while "Wave_a" stays whole because a
    // letter follows the underscore. A final underscore with nothing after it is cut as well.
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
        // Code 49 marks the channels that belong to deformer props. Because base names are
        // compared, a block named "Wave_2" is found to match an existing "Wave_1". The list counts
        // from 1, and an actor without one has no match.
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
    // Creating is the normal case. A missing channel can be refused only when all three hold:
    // existing items are being updated, the data is a pose, and no light set is being read. The
    // two tests below then let through deformer-prop blocks and the channels of props when the
    // mode asks for them.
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
    // GetGimbal fills in the actor's own rotation order and the rotation channels sorted by axis,
    // not by order. An axis may have no channel, and its value then counts as 0.
    actor->GetGimbal(order, &byAxis[0], &byAxis[1], &byAxis[2]);
    // When the file's order equals the actor's, the values already mean the same rotation and
    // nothing is changed.
    if (order[0] == gGimbals[0] && order[1] == gGimbals[1] && order[2] == gGimbals[2])
        return;
    if (gMovie == nullptr)
        return;
    const int32_t orderOut[3] = {int32_t(order[0]), int32_t(order[1]), int32_t(order[2])};
    // The work moves the movie's current frame from key to key, since the channels are read and
    // set at the current frame. The frame is remembered here and set again at the end.
    const int remembered = int(gMovie->GetCurrentFrame());
    gMovie->SetCurrentFrame(float(gReadFrameMin), kFrameUnchanged, kFrameNoInterpolation,
                            kFrameKeepMaterials);
    std::vector<int> visited;
    for (;;) {
        const int frame = int(gMovie->GetCurrentFrame());
        visited.push_back(frame);
        float values[3] = {0.0f, 0.0f, 0.0f};
        for (int a = 0; a < 3; ++a)
            values[a] = byAxis[a] != nullptr ? byAxis[a]->GetValue() : 0.0f;
        float m[4][4];
        // The rotation is built in the file's order, one axis after the other. The channel values
        // are in degrees and the factor turns them into radians, so 90 becomes about 1.5708.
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
        // The same matrix is taken apart again in the actor's order. Any result but 0 leaves the
        // values of this frame as they were read.
        if (MAT_FindGimbalRotsSmart(m, angles, orderOut, values[0], values[1], values[2]) == 0) {
            for (int k = 0; k < 3; ++k) {
                const long axis = order[k];
                // The results are sorted by position in the order, not by axis: with the order {2,
                // 0, 1}, angles[0] goes to the z channel.
                if (axis >= 0 && axis <= 2 && byAxis[axis] != nullptr)
                    byAxis[axis]->SetValue(angles[k]);
            }
        }
        // The actor's own next key: the timeline's key step follows the selected actor, which
        // need not be the one read.
        int32_t next = gMovie->GetNumbFrames();
        actorNextKey(actor, &next);
        // Before the search next is set to the frame count, so if no key is found the first test
        // ends the loop. The list of visited frames ends it as well if the search returns to a
        // frame already converted, which would otherwise be converted twice.
        if (next >= gMovie->GetNumbFrames() || next <= gReadFrameMin || next > gReadFrameMax ||
            std::find(visited.begin(), visited.end(), next) != visited.end())
            break;
        gMovie->SetCurrentFrame(float(next), kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    }
    // Interpolation waits until all keys hold their converted values; a curve built in between
    // would mix the two orders.
    actor->Interpolate();
    gMovie->SetCurrentFrame(float(remembered), kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
}

// Fix-ups after a channel block: mirrored rotations, a morph target's tracking scale from its
// deltas, offsets always hidden.
void AfterChannelBlock(QEParm* channel)
{
    // A mirror image across the plane x = 0 reverses rotations about y and z and keeps those about
    // x, so x channels are left out. Only the range of frames just read is negated.
    if ((gIOFlags & kIOMirrorRotations) != 0 &&
        (IsExactly<QEYRotParm>(channel) || IsExactly<QEZRotParm>(channel)))
        channel->NegateValueRange(float(gReadFrameMin), float(gReadFrameMax));
    if (IsExactly<QETargetParm>(channel)) {
        auto* target = static_cast<QETargetParm*>(channel);
        float tracking = 0.0f, initial = 0.0f;
        target->GetTrackingScale(&tracking);
        target->GetInitTrackingScale(&initial);
        // The scale is derived only while it still equals the initial one, so a different value
        // from the file is kept. It is a fiftieth of the largest delta component: a component of 5
        // gives 0.1. Below 1, and for a morph without deltas, it stays at 0.02.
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
    // A deformer-prop channel read without zones is sized by nothing else.
    if (auto* deformer = dynamic_cast<QEDeformerPropParm*>(channel);
        deformer != nullptr && channel->GetActor())
        deformer->ChangeGeom(channel->GetActor()->mGeom);
}

}  // namespace

bool DeformParmInternalNameMatch(const char* a, const char* b)
{
    // A null name matches nothing, not even another null. Both names are cut to 255 characters
    // before the base names are compared.
    if (a == nullptr || b == nullptr)
        return false;
    return DeformerBaseName(std::string(a).substr(0, 255).c_str()) ==
           DeformerBaseName(std::string(b).substr(0, 255).c_str());
}

bool localizeShaderNodeParmName(char* name, char* out)
{
    if (gK5MaterialNativeToLocalNames == nullptr || name == nullptr || out == nullptr)
        return false;
    // The name is translated piece by piece between underscores, and a piece missing from the
    // table is kept as it is. Empty pieces are dropped, so "a__b" is joined again as "a_b".
    std::string joined;
    const std::string text = name;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find('_', at), text.size());
        const std::string piece = text.substr(at, end - at);
        // Stepping past the underscore, or past the end for the last piece, is what ends the loop.
        at = end + 1;
        if (piece.empty())
            continue;
        BString local;
        if (!joined.empty())
            joined += '_';
        joined +=
            gK5MaterialNativeToLocalNames->LookupLowerCase(piece.c_str(), local) ? local.c_str() : piece;
    }
    // The caller's buffer must hold 256 characters: at most 255 and the terminating zero are
    // copied. On a false return out has not been touched.
    joined = joined.substr(0, 255);
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return true;
}

const char* QEParmKindKeyword(const QEParm* channel)
{
    if (channel == nullptr)
        return nullptr;
    int count = 0;
    const QEParmKind* kinds = QEParmKinds(&count);
    // The first kind of the channel's type wins. Kinds that share a type therefore all give the
    // same keyword here, and KeywordOf corrects it for joints, twists, smooth scales and offsets.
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
        // A block that is refused has to be skipped as a whole, or the parser would go on to read
        // its inner lines as keywords of its own level.
        if (parser != nullptr)
            parser->IgnoreNextBlock(file);
        return 0;
    }
    // In this mode props pass whatever figure they belong to. Other actors pass only as part of
    // the scene's current figure, so an actor without a figure is refused.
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

    // A caller may hand in the channel directly, and then no search takes place.
    QEParm* channel = static_cast<QEParm*>(data);
    if (channel == nullptr) {
        channel = actor->FindParmByInternalName(itemName);
        if (channel == nullptr && name != nullptr && name[0] != '\0') {
            if (const char* newer = NewerFaceName(itemName))
                channel = actor->FindParmByInternalName(newer);
        }
        // When a pose updates an existing figure, the kind of the block is the last resort: a
        // rotation block whose name the actor does not know still reaches the actor's channel of
        // that kind. Deformer-prop blocks are left out while their mode bit is set, since one
        // actor can have several.
        if (channel == nullptr && (gIOFlags & kIOUpdateExisting) != 0 && (gIOFlags & kIOPoseData) != 0 &&
            !((gIOFlags & kIODeformerPropChannels) != 0 && std::strcmp(keyword, "deformerPropChan") == 0))
            channel = actor->FindParmByCode(QEParmStringToCode(keyword));
        // The mode bit tells whether the block now being read made its channel: it is cleared for
        // one that was found and set further down for one that is created.
        if (channel != nullptr)
            gIOFlags &= ~kIONewChannel;
    }
    if (channel == nullptr) {
        if (!CreatesMissingChannel(actor, keyword)) {
            // The flag records that something in the file was passed over. The block named
            // "hipGeom" is exempt and is skipped without raising it.
            if (name == nullptr || std::strcmp(name, "hipGeom") != 0)
                gSkippedChannel = 1;
            parser->IgnoreNextBlock(file);
            return 0;
        }
        // Only blocks that found no channel by their own name come here. If the actor has a
        // deformer channel with the same base name, the block is dropped and no near duplicate is
        // added.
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
    // The order of the rotation blocks in the file is recorded for found and created channels
    // alike. Codes 1 to 3 give the axes 0 to 2, and a fourth rotation block is not recorded, which
    // keeps the index inside the array.
    if (gGimbalIndex <= 2 && code >= 1 && code <= 3)
        gGimbals[gGimbalIndex++] = code - 1;
    RegisterChannelKeywords(sub.get());
    sub->ParseAsciiStream(file);
    // The fix-ups need the finished channel: the tracking scale is worked out from all the deltas,
    // and the negation covers all the keys read.
    AfterChannelBlock(channel);
    return reinterpret_cast<long>(channel);
}

long actorBlockCmd_channelsBlock(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEActor3D* actor = parser != nullptr ? static_cast<QEActor3D*>(parser->GetData()) : nullptr;
    if (actor == nullptr)
        return 0;
    const bool ikBlock = keyword != nullptr && std::strcmp(keyword, "ikchannels") == 0;
    // Each mode reads one of the two blocks and skips the other: with the append bit set only
    // "ikchannels" is read, and without it only "channels".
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
    // All channel kinds go to one handler, which learns the kind from the keyword it is passed.
    for (int i = 0; i < count; ++i)
        sub->AddCommand(kinds[i].keyword, channelsBlockCmd_parmBlock, 1);
    sub->AddCommand("groups", channelsBlockCmd_parmGroupsBlock, 1);
    gGimbalIndex = 0;
    gGimbals[0] = 0;
    gGimbals[1] = 1;
    gGimbals[2] = 2;
    sub->ParseAsciiStream(file);
    if (actor->GetType() == QESceneObject::kCameraID) {
        // For a camera the channels are put in order after the parse, and the argument is true
        // except when a pose is read. In files older than version 3.8 the first and last recorded
        // axes change places: {2, 0, 1} becomes {1, 0, 2}. This must come before the conversion
        // below, which reads that order.
        static_cast<QECamera*>(actor)->EnforceChannelOrder((gIOFlags & kIOPoseData) == 0);
        if (gFileVersion < 3.8f)
            std::swap(gGimbals[0], gGimbals[2]);
    }
    // The conversion needs the full order, so it runs only when three rotation channels were
    // recorded, and only for poses.
    if (gGimbalIndex > 2 && (gIOFlags & kIOPoseData) != 0)
        ConvertRotationOrder(actor);
    actor->ApplyParms();
    return 0;
}

// ==== writing ===========================================================================================

namespace {

bool Has(uint32_t bits)
{
    // True when at least one of the given bits is set, not only when all are.
    return (gIOFlags & bits) != 0;
}

bool IsFigureProp(const QEActor3D* a)
{
    return a != nullptr && a->IsKindOf(QESceneObject::kPropKind) && a->mFigure != nullptr;
}

bool IsAttachedProp(const QEActor3D* a)
{
    return a != nullptr && (a->IsKindOf(QESceneObject::kDeformerPropKind) ||
                            a->IsKindOf(QESceneObject::kZonePropKind) || a->GetType() == QEBaseProp::kID);
}

bool FigurePropOverride(const QEActor3D* owner)
{
    // Lets the props of a figure, or its attached deformer and zone props, keep channels that pose
    // files leave out for ordinary body parts. Each group needs its own mode bit.
    return (Has(kIOPoseFigureProps) && IsFigureProp(owner)) ||
           (Has(kIOPoseDeformerProps) && IsAttachedProp(owner) && owner->mFigure != nullptr);
}

bool StorageOverride(const QEActor3D* owner)
{
    return Has(kIOWriteKind5Scale) && owner != nullptr && owner->mStorageKind == 5;
}

// Whether a channel of a kind passes the write rule of its class under the current mode word.
bool PassesRule(int rule, const QEActor3D* owner)
{
    // All rules but 5 refuse when only morphs are saved; rule 5 looks at the scale mode alone. As
    // an example, "scaleX" has rule 8: in a plain pose file it is dropped for a body part but
    // written for a camera, for an actor of storage kind 5 when that bit is set, and in the
    // scale-only mode.
    const bool morphs = Has(kIOMorphsOnly), scale = Has(kIOScaleOnly), pose = Has(kIOPoseData);
    switch (rule) {
        case 1:
            return !morphs;
        case 2:
            return !morphs && !scale;
        case 3:
            return !morphs && !scale && !Has(kIOSkipTranslations);
        case 4:
            return !morphs && !pose;
        case 5:
            return !scale;
        case 6:
            return !morphs && (FigurePropOverride(owner) || !pose);
        case 7:
            return !morphs && (FigurePropOverride(owner) || !(pose && Has(kIOTargetsOfFigureOnly)));
        case 8:
            return !morphs && (scale || FigurePropOverride(owner) || StorageOverride(owner) || !pose ||
                               (owner != nullptr && owner->GetType() == QESceneObject::kCameraID));
        case 9:
            return !morphs && (scale || FigurePropOverride(owner) || !pose);
        case 10:
            return !morphs && (scale || FigurePropOverride(owner) || StorageOverride(owner) || !pose);
        case 11:
            return !morphs && (!Has(kIODepthMapFigureOnly) || IsFigureProp(owner)) && !pose;
        default:
            return false;
    }
}

// The write rule of a channel's kind keyword; 0 when the kind is never written here.
int RuleOf(const std::string& k)
{
    // A keyword found neither in this table nor by the prefixes below gets rule 1, so a new kind
    // of channel is written in every mode except morphs-only until it has an entry here.
    static const std::pair<const char*, int> kRules[] = {
        {"translateX", 3},
        {"translateY", 3},
        {"translateZ", 3},
        {"rotateX", 2},
        {"rotateY", 2},
        {"rotateZ", 2},
        {"handGrasp", 2},
        {"thumbGrasp", 2},
        {"handSpread", 2},
        {"focal", 2},
        {"focusDistance", 2},
        {"fStop", 2},
        {"shutterOpen", 2},
        {"shutterClose", 2},
        {"hither", 2},
        {"yon", 2},
        {"camAutoCenterX", 4},
        {"camAutoCenterY", 4},
        {"camAutoScale", 4},
        {"camAutoFocal", 4},
        {"hairDynamicsParm", 4},
        {"clothDynamicsParm", 4},
        {"dynamicParentParm", 4},
        {"springParm", 4},
        {"dampingParm", 4},
        {"massParm", 4},
        {"geomChan", 5},
        {"valueParm", 7},
        {"visibility", 6},
        {"pointAtParm", 6},
        {"scale", 8},
        {"scaleX", 8},
        {"scaleY", 8},
        {"scaleZ", 8},
        {"propagatingScale", 9},
        {"propagatingScaleX", 9},
        {"propagatingScaleY", 9},
        {"propagatingScaleZ", 9},
        {"taperX", 10},
        {"taperY", 10},
        {"taperZ", 10},
        {"curve", 10},
        {"depthMapSize", 11},
        {"depthMapStrength", 11},
    };
    for (const auto& r : kRules) {
        if (k == r.first)
            return r.second;
    }
    // rfind with position 0 asks whether the keyword starts with the text, so one test covers
    // "jointX", "jointY" and "jointZ".
    if (k.rfind("xOffset", 0) == 0 || k.rfind("yOffset", 0) == 0 || k.rfind("zOffset", 0) == 0 ||
        k.rfind("joint", 0) == 0 || k.rfind("twist", 0) == 0 || k.rfind("smoothScale", 0) == 0)
        return 6;
    // Light and material colours, light falloffs, waves and the channels of simulation and shading
    // nodes that keep the common layout.
    return 1;
}

// The keyword of a channel's block: by its type, then for the classes that share one type by its
// kind code or axis.
std::string KeywordOf(const QEParm* channel)
{
    const char* byType = QEParmKindKeyword(channel);
    // An empty result tells DoSave to write nothing for a channel whose type has no registered
    // keyword.
    if (byType == nullptr)
        return std::string();
    std::string k = byType;
    const int32_t code = channel->GetChannelCode();
    if (k.rfind("joint", 0) == 0 || k.rfind("twist", 0) == 0) {
        static const char* const kJoints[] = {"jointX", "jointY", "jointZ"};
        static const char* const kTwists[] = {"twistX", "twistY", "twistZ"};
        // The type gives the family and the code the member: code 31 gives "jointY" and code 35
        // "twistZ". A code outside both ranges keeps the keyword of the type.
        if (code >= 30 && code <= 32)
            k = kJoints[code - 30];
        else if (code >= 33 && code <= 35)
            k = kTwists[code - 33];
    } else if (k.rfind("smoothScale", 0) == 0) {
        if (const auto* smooth = dynamic_cast<const QESmoothScaleParm*>(channel))
            k = smooth->mAxis == 0 ? "smoothScaleX" : smooth->mAxis == 1 ? "smoothScaleY" : "smoothScaleZ";
    } else if (k.size() == 8 && k.compare(1, 6, "Offset") == 0) {
        static const char* const kOffsets[] = {"xOffsetA", "xOffsetB", "yOffsetA",
                                               "yOffsetB", "zOffsetA", "zOffsetB"};
        if (code >= 17 && code <= 22)
            k = kOffsets[code - 17];
    }
    return k;
}

// The name as written: its native form from the channel, actor or material maps.
std::string WrittenName(const QEParm* channel, const char* universal)
{
    BString mapped;
    // The maps are asked in a fixed order and the first hit wins: the channel map, then the more
    // general one. Piecewise translation is left for shader-node channels whose whole name neither
    // map knows. Results are cut to 255 characters to fit the buffer of ReadLine.
    if (gK5ParmLocalToNativeNames != nullptr && gK5ParmLocalToNativeNames->Lookup(universal, mapped))
        return std::string(mapped.c_str()).substr(0, 255);
    if (gKorvu5LocalToNativeNames != nullptr && gKorvu5LocalToNativeNames->Lookup(universal, mapped))
        return std::string(mapped.c_str()).substr(0, 255);
    const std::string name = universal;
    if (channel->GetType() == QEQuenfelShaderNodeParm::kTypeID && gK5MaterialLocalToNativeNames != nullptr &&
        name.find('_') != std::string::npos) {
        std::string joined;
        size_t at = 0;
        while (at <= name.size()) {
            const size_t end = std::min(name.find('_', at), name.size());
            const std::string piece = name.substr(at, end - at);
            at = end + 1;
            if (piece.empty())
                continue;
            if (!joined.empty())
                joined += '_';
            joined += gK5MaterialLocalToNativeNames->Lookup(piece.c_str(), mapped) ? mapped.c_str() : piece;
        }
        return joined.substr(0, 255);
    }
    return name.substr(0, 255);
}

bool ProcessAttachedDeformerChannel(const QEParm* channel, const QEActor3D* owner)
{
    // One of the two is enough: the channel itself is a deformer-prop channel, or its owner is an
    // attached prop.
    return Has(kIOPoseDeformerProps) &&
           (channel->GetType() == QEDeformerPropParm::kID || IsAttachedProp(owner));
}

// The morph lines of a morph target and its blend type: the deltas in text form when they are
// held in the text (or forced there), else where the binary morph data holds them.
bool WriteMorphLines(BFile* file, QETargetParm* target)
{
    const int32_t source = target->mBinarySource;
    // Source 0 is written as text. Source 2 is too while a figure is saved for undo, and the force
    // setting makes all morphs text. Otherwise the file gets just the counts and "useBinaryMorph",
    // with 1 for source 1 or the builtin setting and 2 for the rest.
    const bool text = QEMorphWriter::msForceAllMorphsText || source == 0 ||
                      (source == 2 && QEMorphWriter::msSaveFigForUndo);
    if (!text) {
        const int32_t written = source == 1 || QEMorphWriter::msForceAllMorphsBuiltin ? 1 : 2;
        return file->printf("\t\t\tnumbDeltas %d\n", int(target->mTargetVertCount)) &&
               file->printf("\t\t\tuseBinaryMorph %d\n", int(written)) &&
               file->printf(target->mLimitedBlend ? "\t\t\tblendType 1\n" : "\t\t\tblendType 0\n");
    }
    // Deltas that have not been loaded yet are fetched before the first line is printed, because
    // the "indexes" line already needs their count.
    if (target->mIndices == nullptr && target->mMorphReader)
        target->mMorphReader->ReadMorphParmData(target);
    bool ok = file->printf("\t\t\tindexes %d\n", int(target->mDeltaCount)) &&
              file->printf("\t\t\tnumbDeltas %d\n", int(target->mTargetVertCount)) &&
              file->printf("\t\t\tdeltas \n") && file->printf("\t\t\t\t{ \n");
    for (int32_t i = 0;
         ok && target->mDeltas != nullptr && target->mIndices != nullptr && i < target->mDeltaCount; ++i) {
        // This is a reference into the morph itself, so tiny components are set to 0 in memory as
        // well as in the text. Without that step a value such as 3e-9 would be printed in full.
        VERTEX& d = target->mDeltas[i];
        for (float* c : {&d.x, &d.y, &d.z}) {
            if (std::fabs(double(*c)) < 1e-6)
                *c = 0.0f;
        }
        ok = file->printf("\t\t\t\td %d %.7g %.7g %.7g \n", int(target->mIndices[i]), double(d.x),
                          double(d.y), double(d.z));
    }
    return ok && file->printf("\t\t\t\t} \n") &&
           file->printf(target->mLimitedBlend ? "\t\t\tblendType 1\n" : "\t\t\tblendType 0\n");
}

bool WriteTargetBlock(BFile* file, QETargetParm* target)
{
    const QEActor3D* owner = target->GetActor();
    const bool figureProp = Has(kIOPoseFigureProps) && IsFigureProp(owner);
    // A true result for a skipped morph means that nothing failed; false is kept for a failed
    // write.
    if (Has(kIOTargetsOfFigureOnly) && !figureProp)
        return true;
    if (!(Has(kIOMorphsOnly) || FigurePropOverride(owner) || !Has(kIOScaleOnly)))
        return true;
    bool ok = file->printf("\t\ttargetGeom %s\n\t\t\t{\n", target->GetInternalName()) &&
              target->WriteParmBlock(file);
    // The shape itself is written in full files, and in poses only for the props of a figure when
    // their bits are set. Other poses get the name line and the parameter block, which is enough
    // to set a morph the figure already has.
    const bool morphLines =
        (!Has(kIOMorphsOnly) && !Has(kIOPoseData)) || (Has(kIOTargetsOfFigureOnly) && figureProp);
    if (ok && morphLines)
        ok = WriteMorphLines(file, target);
    return ok && file->printf("\t\t\t}\n");
}

}  // namespace

bool QEParm::WriteParmBlock(BFile* file)
{
    const QEActor3D* owner = mActor;
    // In a pose a channel normally writes just its keys, as the figure being posed already has the
    // rest. Props that travel with the pose may have to be created on reading, so they get the
    // full set of settings.
    const bool full = !Has(kIOPoseData) || (Has(kIOPoseFigureProps) && IsFigureProp(owner)) ||
                      ProcessAttachedDeformerChannel(this, owner);
    bool ok = true;
    if (full) {
        // The conversion works in place, so it gets a copy. The buffer starts as zeros and at most
        // 255 characters are copied, which keeps it terminated.
        char name[256] = {};
        std::strncpy(name, GetName(), sizeof name - 1);
        MakeUniversalNameKorvu2(name, sizeof name);
        const std::string written = WrittenName(this, name);
        ok = file->printf("\t\t\tname %s\n", written.c_str()) &&
             file->printf("\t\t\tinitValue %g\n", double(GetInitValue())) &&
             file->printf(IsHidden() ? "\t\t\thidden 1\n" : "\t\t\thidden 0\n") &&
             file->printf((mFlags & kParmForceLimits) ? "\t\t\tforceLimits 1\n" : "\t\t\tforceLimits 0\n") &&
             file->printf("\t\t\tmin %g\n", double(GetMinValue())) &&
             file->printf("\t\t\tmax %g\n", double(GetMaxValue())) &&
             file->printf("\t\t\ttrackingScale %g\n", double(mTrackingScale));
    }
    if (ok) {
        // The outcome of the key block is taken from the global disk-problem flag, not from a
        // return value.
        WriteKeysBlock(file, this);
        ok = gSaveDiskProblem == 0;
    }
    if (ok && !Has(kIOPoseData) && mInterp != nullptr)
        ok = file->printf((mInterp->mFlags & kInterpStyleLocked) ? "\t\t\tinterpStyleLocked 1\n"
                                                                 : "\t\t\tinterpStyleLocked 0\n");
    // The static value is meaningful only while the interpolator is in its static state, so the
    // line is left out otherwise. Unlike the style lock above it, it is written in poses too.
    if (ok && mInterp != nullptr && mInterp->GetStaticStatus())
        ok = file->printf("\t\t\tstaticValue %g\n", double(mStaticValue));
    for (int32_t i = 1; ok && !Has(kIOPoseData) && i <= NumValueOperations(); ++i)
        NthValueOperation(i)->WriteValueOp(file);
    return ok;
}

bool QEJointParm::WriteParmBlock(BFile* file)
{
    // A joint belongs to the figure's shape, so poses carry it only for props that come with them.
    // True means that nothing was to be written.
    if (Has(kIOMorphsOnly) || (Has(kIOPoseData) && !FigurePropOverride(mActor)))
        return true;
    const int32_t code = GetChannelCode();
    const bool joint = code >= 30 && code <= 32, twist = code >= 33 && code <= 35;
    bool ok = QEParm::WriteParmBlock(file) && file->printf("\t\t\talgorithm %d\n", int(mAlgorithm));
    if (ok && joint)
        ok = file->printf("\t\t\tangles %g %g %g %g\n", double(mAngles[0] - mOffset),
                          double(mAngles[1] - mOffset), double(mAngles[2] - mOffset),
                          double(mAngles[3] - mOffset + 360.0f));
    if (ok && mOtherActor != nullptr)
        ok = file->printf("\t\t\totherActor %s\n", mOtherActor->GetInternalName());
    ok =
        ok &&
        file->printf("\t\t\tmatrixActor %s\n",
                     mMatrixActor != nullptr ? mMatrixActor->GetInternalName() : "NULL") &&
        file->printf("\t\t\tcenter %g %g %g\n", double(mCenter[0]), double(mCenter[1]), double(mCenter[2])) &&
        file->printf("\t\t\talgorithm %d\n", int(mAlgorithm));
    if (ok && twist)
        ok = file->printf("\t\t\tstartPt %g\n", double(mTwistStart)) &&
             file->printf("\t\t\tendPt %g\n", double(mTwistEnd));
    if (ok && (mFlags & kParmFlipped) != 0)
        ok = file->printf("\t\t\tflipped\n");
    ok = ok && WriteZoneLines(file);
    if (ok && joint) {
        ok = file->printf("\t\t\tdoBulge %d\n", mProcessBulges ? 1 : 0);
        // With the bulges off only "doBulge 0" is written, and the four bulge values are not
        // saved.
        if (ok && mProcessBulges)
            ok = file->printf("\t\t\tposBulgeLeft %g\n", double(mBulge[0])) &&
                 file->printf("\t\t\tposBulgeRight %g\n", double(mBulge[1])) &&
                 file->printf("\t\t\tnegBulgeLeft %g\n", double(mBulge[2])) &&
                 file->printf("\t\t\tnegBulgeRight %g\n", double(mBulge[3]));
        ok = ok && file->printf("\t\t\tjointMult %g\n", double(mJointMult));
    }
    return ok && file->printf("\t\t\tcalcWeights\n");
}

bool QESmoothScaleParm::WriteParmBlock(BFile* file)
{
    if (Has(kIOMorphsOnly) || (Has(kIOPoseData) && !FigurePropOverride(mActor)))
        return true;
    // The common lines come first and the smooth-scale lines follow inside the same braces, which
    // DoSave opens and closes.
    bool ok = QEParm::WriteParmBlock(file) &&
              file->printf("\t\t\tsmoothZones %g %g %g %g\n", double(mZones4[0]), double(mZones4[1]),
                           double(mZones4[2]), double(mZones4[3]));
    if (ok && mOtherActor != nullptr)
        ok = file->printf("\t\t\totherActor %s\n", mOtherActor->GetInternalName());
    if (ok && (mFlags & kParmFlipped) != 0)
        ok = file->printf("\t\t\tflipped\n");
    return ok && WriteZoneLines(file) && file->printf("\t\t\tcalcWeights\n");
}

void QEParm::DoSave(BFile* file)
{
    if (file == nullptr || (Has(kIOSelectedOnly) && !InSelection()))
        return;
    // Morph targets have their own block layout and mode tests, so they leave here and do not pass
    // through the rule table.
    if (auto* target = dynamic_cast<QETargetParm*>(this);
        target != nullptr && GetType() == kTargetGeomParmID) {
        WriteTargetBlock(file, target);
        return;
    }
    const std::string keyword = KeywordOf(this);
    if (keyword.empty() || !PassesRule(RuleOf(keyword), mActor))
        return;
    const bool mirrored = Has(kIOMirrorRotations) && (keyword == "rotateY" || keyword == "rotateZ");
    // The keys are negated in the channel itself, written, and negated back at the end. A return
    // between the two calls would leave the channel mirrored in the scene, which is why a failed
    // write only clears ok and runs on.
    if (mirrored)
        NegateValueRange(float(gIOStartFrame), float(gIOEndFrame));
    bool ok = file->printf("\t\t%s %s\n\t\t\t{\n", keyword.c_str(), GetInternalName());
    if (ok && keyword.rfind("mtl", 0) == 0) {
        const auto* material = dynamic_cast<const QEMaterialParm*>(this);
        ok = file->printf("\t\t\tmtlName %s\n", material != nullptr ? material->mMtlName.c_str() : "");
    }
    if (ok && keyword == "geomChan")
        ok = file->printf("\t\t\tuniqueInterp\n");
    // The call is virtual, so joints and smooth scales add their own lines here.
    ok = ok && WriteParmBlock(file);
    if (ok && (keyword == "translateX" || keyword == "translateY" || keyword == "translateZ")) {
        const auto* translation = dynamic_cast<const QETranParm*>(this);
        const double multiplier =
            translation != nullptr
                ? double(const_cast<QETranParm*>(translation)->GetTrackingScaleMultiplier())
                : 1.0;
        // The formats differ by axis: a multiplier of 0.5 is written as 0.5 for x and as 0.500000
        // for y and z. A channel that is not a QETranParm gets 1.
        ok = file->printf(
            keyword == "translateX" ? "\t\t\ttrackingScaleMult %g\n" : "\t\t\ttrackingScaleMult %f\n",
            multiplier);
    }
    if (ok && keyword == "pointAtParm") {
        const auto* pointAt = dynamic_cast<const QEPointAtParm*>(this);
        // Without a target the line is left out, and reading such a block leaves the channel's
        // target as it is.
        if (pointAt != nullptr && pointAt->GetTargetActor() != nullptr)
            ok = file->printf("\t\t\tpointAtTarget %s\n", pointAt->GetTargetActor()->GetInternalName());
    }
    ok = ok && file->printf("\t\t\t}\n");
    if (mirrored && Has(kIOMirrorRotations))
        NegateValueRange(float(gIOStartFrame), float(gIOEndFrame));
}

bool WriteChannelsBlock(BFile* file, QEActor3D* actor)
{
    // The parameter groups go only into the ordinary block. The choice of keyword uses the same
    // mode bit that actorBlockCmd_channelsBlock tests, so a block is read back in the mode that
    // wrote it.
    bool ok = Has(kIOAppendIkBlock)
                  ? file->printf("\tikchannels\n\t\t{\n")
                  : file->printf("\tchannels\n\t\t{\n") && actor->WriteParmGroupsBlock(file);
    BDynamicArray<QESceneObject*>* list = actor->GetParmList();
    for (int32_t i = 1; ok && list != nullptr && i <= list->Count(); ++i) {
        if (auto* channel = dynamic_cast<QEParm*>(list->NthItem(i))) {
            channel->DoSave(file);
            // DoSave returns nothing, so the disk flag is checked after each channel, and the
            // first problem stops the loop before the closing brace is written.
            ok = gSaveDiskProblem == 0;
        }
    }
    return ok && file->printf("\t\t}\n");
}

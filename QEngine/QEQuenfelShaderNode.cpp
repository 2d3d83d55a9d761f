/*
 * Implements the nodes of a material graph and their typed inputs, from editing and copying to
 * export as renderer records. A node owns its inputs and editor record, while links and animation
 * channels are borrowed pointers. An input reads and writes its stored values until it is
 * animated, then goes through its channels. For rendering, TakeShadeFunction finds the evaluator
 * and MakeSMP_nodes then writes the record, turning links into record indices, so linked nodes
 * need their mFirstRecordIndex set beforehand. Copies drop the tree, the editor handle and the
 * channels.
 */
#include "QEngine/QEQuenfelShaderNode.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_VideoNodeStandIn.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {
const char* const kQEQuenfelShaderNodeSrc = "QEngine/QEQuenfelShaderNode.cpp";

// Treats null as an empty string, so a null name equals an empty one and strcmp is never handed a
// null pointer.
bool QEQuenfelShaderNodeSame(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// The older and newer spellings of the transparency inputs.
const char* const kSpellings[][2] = {{"Tranparency_Min", "Transparency_Min"},
                                     {"Tranparency_Max", "Transparency_Max"},
                                     {"Tranparency_Falloff", "Transparency_Falloff"},
                                     {"Root_Tranparency", "Root_Transparency"}};

// Tries the exact match first, then both directions of each spelling pair: "Tranparency_Min"
// matches "Transparency_Min" whichever side it is on, but not "Transparency_Max".
bool SameInputName(const char* a, const char* b)
{
    if (QEQuenfelShaderNodeSame(a, b))
        return true;
    for (const auto& pair : kSpellings)
        if ((QEQuenfelShaderNodeSame(a, pair[0]) && QEQuenfelShaderNodeSame(b, pair[1])) ||
            (QEQuenfelShaderNodeSame(a, pair[1]) && QEQuenfelShaderNodeSame(b, pair[0])))
            return true;
    return false;
}

bool Holds(const QEQuenfelShaderNode* node, const QEQuenfelInput* input)
{
    for (int i = 0; i < node->mInputs.Count(); ++i)
        if (node->mInputs[i] == input)
            return true;
    return false;
}

// Depth-first walk along the links that feed the node. For a chain A to B to C, asking from C
// about an input of A finds nothing on B, recurses into B, and succeeds when it sees that A holds
// the input. The starting node's own inputs are followed but not compared.
bool UpstreamHolds(const QEQuenfelShaderNode* node, const QEQuenfelInput* input,
                   std::unordered_set<const QEQuenfelShaderNode*>& seen)
{
    // A node reached a second time has already been searched. This keeps shared branches from
    // being walked repeatedly and ends the recursion if the graph already contains a loop.
    if (!seen.insert(node).second)
        return false;
    for (int i = 0; i < node->mInputs.Count(); ++i) {
        const QEQuenfelShaderNode* up = node->mInputs[i] ? node->mInputs[i]->mLinkedNode : nullptr;
        if (up == nullptr)
            continue;
        // A node linked directly to itself counts as a cycle whatever input was asked about.
        if (up == node || Holds(up, input) || UpstreamHolds(up, input, seen))
            return true;
    }
    return false;
}
}  // namespace

bool QEValidInputType(int type)
{
    if (type >= kSMPValue && type <= kSMPMenu)
        return true;
    PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
    return false;
}

// The handle stays with the original record; two records never share one through copying.
QEQuenfelData::QEQuenfelData(const QEQuenfelData& other)
    : name(other.name),
      x(other.x),
      y(other.y),
      reals{other.reals[0], other.reals[1]},
      handle(0),
      status{other.status[0], other.status[1], other.status[2], other.status[3]}
{}

QEQuenfelData& QEQuenfelData::operator=(const QEQuenfelData& other)
{
    if (this != &other) {
        name = other.name;
        x = other.x;
        y = other.y;
        reals[0] = other.reals[0];
        reals[1] = other.reals[1];
        handle = 0;
        std::memcpy(status, other.status, sizeof status);
    }
    return *this;
}

// Goes through the assignment operator, which is what leaves the handle at 0. A null source is
// reported and leaves the member defaults, for example a position of -1, -1.
QEQuenfelData::QEQuenfelData(QEQuenfelData* source)
{
    if (source == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return;
    }
    *this = *source;
}

// Unlike the copies, this keeps the handle, since the record is the same node coming back from the
// renderer's form. Null is accepted here without an assertion.
QEQuenfelData::QEQuenfelData(SMP_data* record)
{
    if (record == nullptr)
        return;
    // The name is a fixed-size array, so the length is bounded by its size in case it fills the
    // array with no terminator.
    name = BString(record->name, uint32_t(strnlen(record->name, sizeof record->name)));
    x = record->locX;
    y = record->locY;
    reals[0] = record->extra[0];
    reals[1] = record->extra[1];
    handle = record->handle;
    std::memcpy(status, record->status, sizeof status);
}

// ---- QEQuenfelInput ----

QEQuenfelInput::QEQuenfelInput()
    : mType(kSMPInvalid),
      mLinkIndex(-1),
      mParentNode(nullptr),
      mLinkedNode(nullptr),
      mLinkedOutput(-1),
      mComponent(-1),
      mValues{0.0f, 0.0f, 0.0f},
      mEditorFlagA(false),
      mEditorFlagB(false),
      mDisplayScale(1.0f),
      mTextUsable(true),
      mUnitScaled(false)
{}

// The parent stays null until AddInput or RewireNewNodeForClone sets it, and the link still points
// at the node the source was linked to. Because the animated flag is copied but the channels are
// not, an animated copy fails in GetValue and GetColor until channels are attached.
QEQuenfelInput::QEQuenfelInput(QEQuenfelInput* source) : QEQuenfelInput()
{
    if (source == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return;
    }
    mName = source->mName;
    mInternalName = source->mInternalName;
    mType = source->mType;
    mLinkIndex = source->mLinkIndex;
    mLinkedNode = source->mLinkedNode;
    mNodeName = source->mNodeName;
    mLinkedOutput = source->mLinkedOutput;
    mComponent = source->mComponent;
    std::memcpy(mValues, source->mValues, sizeof mValues);
    mText = source->mText;
    mAnimated = source->mAnimated;
    mEditorFlagA = source->mEditorFlagA;
    mEditorFlagB = source->mEditorFlagB;
    mMenuEntries = source->mMenuEntries;
    for (int i = 0; i < 3; ++i) {
        mChannels[i].min = source->mChannels[i].min;
        mChannels[i].max = source->mChannels[i].max;
        mChannels[i].trackingScale = source->mChannels[i].trackingScale;
    }
    mDisplayScale = source->mDisplayScale;
    mTextUsable = source->mTextUsable;
    mUnitScaled = source->mUnitScaled;
}

// Only the index of the linked record is known at this point, so mLinkIndex is filled and
// mLinkedNode stays null. The single name in the record serves as both display and internal name.
QEQuenfelInput::QEQuenfelInput(SMP_input* record) : QEQuenfelInput()
{
    if (record == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return;
    }
    const char* name = record->inputName ? record->inputName : "";
    mName = name;
    mInternalName = name;
    mType = record->inputType;
    mLinkIndex = record->nodeIndex;
    mLinkedOutput = record->nodeOutputIndex;
    mComponent = record->nodeOutputComponentIndex;
    if (std::strcmp(name, "Image_Source") == 0) {
        mValues[0] = -1.0f;
    } else {
        mValues[0] = record->theColor.r;
        mValues[1] = record->theColor.g;
        mValues[2] = record->theColor.b;
    }
    mText = record->theString ? record->theString : "";
}

QEQuenfelInput::~QEQuenfelInput()
{
    // The channels belong to the actor, so the pointers are only cleared, not deleted.
    for (Channel& c : mChannels)
        c.parm = nullptr;
}

// Drops each channel that is the provider being destroyed, so no later read or write goes through
// a dead pointer. The cast to the base type makes the comparison hold even if the base part sits
// at a different address.
void QEQuenfelInput::DeletingProvider(BDependentProvider* provider)
{
    for (Channel& c : mChannels)
        if (c.parm != nullptr && static_cast<BDependentProvider*>(c.parm) == provider)
            c.parm = nullptr;
    BShaderInput::DeletingProvider(provider);
}

void QEQuenfelInput::SetTheString(const char* text)
{
    mText = text ? text : "";
    // New text gets a fresh chance: an earlier failure to load a file says nothing about this one.
    mTextUsable = true;
}

const char* QEQuenfelInput::GetTheString() const
{
    return mText.c_str();
}

// On failure the caller's float is left as it was, so the result must be checked before the value
// is used.
bool QEQuenfelInput::GetValue(float* value)
{
    if (value == nullptr)
        return false;
    if (!mAnimated) {
        *value = mValues[0];
        return true;
    }
    if (mChannels[0].parm == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return false;
    }
    *value = mChannels[0].parm->GetValue();
    return true;
}

bool QEQuenfelInput::GetColor(float* r, float* g, float* b)
{
    if (r == nullptr || g == nullptr || b == nullptr)
        return false;
    if (!mAnimated) {
        *r = mValues[0];
        *g = mValues[1];
        *b = mValues[2];
        return true;
    }
    // All three channels are checked before anything is written, so the caller never receives a
    // half-filled colour.
    if (mChannels[0].parm == nullptr || mChannels[1].parm == nullptr || mChannels[2].parm == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return false;
    }
    *r = mChannels[0].parm->GetValue();
    *g = mChannels[1].parm->GetValue();
    *b = mChannels[2].parm->GetValue();
    return true;
}

BShaderNode* QEQuenfelInput::BaseInputNode()
{
    return mLinkedNode;
}

BShaderNode* QEQuenfelInput::BaseParentNode()
{
    return mParentNode;
}

// While animated, the new value goes to the channel and mValues keeps its old content. A missing
// channel is reported and requested once through SetInputAnimStatus; if there is still none, the
// value is dropped.
void QEQuenfelInput::SetValue(float value)
{
    if (!mAnimated) {
        mValues[0] = value;
        return;
    }
    if (mChannels[0].parm == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        SetInputAnimStatus(true, this);
        if (mChannels[0].parm == nullptr) {
            PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
            return;
        }
    }
    mChannels[0].parm->SetValue(value);
}

void QEQuenfelInput::SetColor(float r, float g, float b)
{
    if (!mAnimated) {
        mValues[0] = r;
        mValues[1] = g;
        mValues[2] = b;
        return;
    }
    // Evaluated again after the request, because SetInputAnimStatus may have filled the channels
    // in the meantime. One missing channel is enough to refuse the whole colour.
    auto missing = [this] {
        return mChannels[0].parm == nullptr || mChannels[1].parm == nullptr || mChannels[2].parm == nullptr;
    };
    if (missing()) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        SetInputAnimStatus(true, this);
        if (missing()) {
            PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
            return;
        }
    }
    mChannels[0].parm->SetValue(r);
    mChannels[1].parm->SetValue(g);
    mChannels[2].parm->SetValue(b);
}

// A type outside the known codes reaches the assertion hook through QEValidInputType, so this is
// not a silent test for unset inputs.
bool QEQuenfelInput::CanBeAnimated() const
{
    if (!QEValidInputType(mType))
        return false;
    return mType == kSMPValue || mType == kSMPColor || mType == kSMPVector || mType == kSMPInteger;
}

// With the flag set, a stored scale of 2 and a unit factor of 51.6 give 2 * 51.6 / 103.2 = 1; a
// factor of 103.2 leaves the scale unchanged.
float QEQuenfelInput::DisplayScale() const
{
    return mUnitScaled ? mDisplayScale * gKorvuPrefs.unitFactor / 103.2f : mDisplayScale;
}

// ---- QEQuenfelShaderNode ----

QEQuenfelShaderNode::QEQuenfelShaderNode()
    : mInputsCollapsed(false),
      mShowPreview(false),
      mModifiedBits(3),
      mInputs(8),
      mTree(nullptr),
      mEditorData(new QEQuenfelData),
      mRenderWorld(nullptr),
      mShadeFunction(nullptr),
      mFirstRecordIndex(0),
      mStringTable(nullptr)
{
    SetComponentName("");
}

// The delegated constructor has already made the editor record, so the source's is assigned into
// it rather than shared. The copy belongs to no tree, keeps the initial modified bits of 3, and
// its inputs still link to the source's upstream nodes.
QEQuenfelShaderNode::QEQuenfelShaderNode(QEQuenfelShaderNode* source) : QEQuenfelShaderNode()
{
    if (source == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return;
    }
    mRenderWorld = source->mRenderWorld;
    mShadeFunction = source->mShadeFunction;
    SetComponentName(source->GetComponentName());
    mExternalName = source->mExternalName;
    *mEditorData = *source->mEditorData;
    mInternalName = mEditorData->name;
    mInputsCollapsed = source->mInputsCollapsed;
    mShowPreview = source->mShowPreview;
    mStringTable = source->mStringTable;
    for (int i = 0; i < source->mInputs.Count(); ++i)
        AddInput(new QEQuenfelInput(source->mInputs[i]));
}

// Only what the node owns is released. Inputs of other nodes that link here are not reset by this
// destructor.
QEQuenfelShaderNode::~QEQuenfelShaderNode()
{
    for (int i = mInputs.Count() - 1; i >= 0; --i)
        delete mInputs[i];
    mInputs.RemoveAll();
    delete mEditorData;
}

int QEQuenfelShaderNode::BaseInputType(int index)
{
    QEQuenfelInput* input = Input(index);
    return input ? input->BaseInputType() : -1;
}

QR_rgbColor QEQuenfelShaderNode::Evaluate()
{
    return QR_rgbColor{0.0f, 0.0f, 0.0f};
}

namespace {
// Null text becomes an allocated empty string, so a null result means only that the allocation
// failed. The block comes from the platform allocator to match the QR_platform_free stored in the
// record.
char* CopyText(QR_World* world, const char* text)
{
    const char* from = text ? text : "";
    const size_t size = std::strlen(from) + 1;
    auto* copy = static_cast<char*>(QR_platform_malloc(world, size));
    if (copy != nullptr)
        std::memcpy(copy, from, size);
    return copy;
}

// Cuts names to SMP_NAME_SIZE - 1 characters, leaving room for the terminator that is always
// written.
void QEQuenfelShaderNodeCopyName(char (&out)[SMP_NAME_SIZE], const char* name)
{
    const char* from = name ? name : "";
    const size_t n = strnlen(from, SMP_NAME_SIZE - 1);
    std::memcpy(out, from, n);
    out[n] = '\0';
}
}  // namespace

// Fills a caller-supplied record from the node's current state; the strings, inputs and data are
// fresh allocations, not pointers into the node. Stored values are exported, not channel values.
// When null is returned after an allocation failure, the record may already hold blocks allocated
// earlier.
SMP_node* QEQuenfelShaderNode::MakeSMP_nodes(SMP_node* record, float exponent)
{
    if (record == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return nullptr;
    }
    record->numNodes = 0;
    QEQuenfelShaderNodeCopyName(record->componentName, GetComponentName());
    record->data = nullptr;
    record->dataSize = 0;
    record->evaluator = mShadeFunction;
    record->inputSize = mInputs.Count();
    record->inputs = nullptr;
    record->freeFn = QR_platform_free;
    if (record->inputSize > 0) {
        // One block for all of the node's input records.
        record->inputs = static_cast<SMP_input*>(QR_platform_calloc(
            mRenderWorld, static_cast<unsigned long>(record->inputSize), sizeof(SMP_input)));
        if (record->inputs == nullptr) {
            // Keeps the count in step with the missing block, so nobody walks a null array.
            record->inputSize = 0;
            return nullptr;
        }
        for (int i = 0; i < record->inputSize; ++i) {
            const QEQuenfelInput* input = mInputs[i];
            SMP_input& out = record->inputs[i];
            if (input == nullptr) {
                // The block is zero-filled, and 0 would read as a link to the first record; -1
                // marks no link.
                out.nodeIndex = -1;
                continue;
            }
            out.inputName = CopyText(mRenderWorld, input->GetInternalName());
            out.inputType = input->mType;
            out.nodeIndex = input->mLinkedNode ? input->mLinkedNode->mFirstRecordIndex : -1;
            out.nodeOutputIndex = input->mLinkedOutput;
            out.nodeOutputComponentIndex = input->mComponent;
            float values[3] = {input->mValues[0], input->mValues[1], input->mValues[2]};
            // Only colours are raised to the exponent: with 2, a component of 0.5 becomes 0.25,
            // while 0 and 1 stay put. Plain values, vectors and the rest pass through unchanged.
            if (input->mType == kSMPColor)
                for (float& v : values)
                    v = std::pow(v, exponent);
            out.theColor = QR_rgbColor{values[0], values[1], values[2]};
            out.theString = CopyText(mRenderWorld, input->mText.c_str());
        }
    }
    auto* data = static_cast<SMP_data*>(QR_platform_calloc(mRenderWorld, 1, sizeof(SMP_data)));
    if (data == nullptr)
        return nullptr;
    if (mEditorData != nullptr) {
        QEQuenfelShaderNodeCopyName(data->name, mEditorData->name.c_str());
        data->locX = mEditorData->x;
        data->locY = mEditorData->y;
        data->extra[0] = mEditorData->reals[0];
        data->extra[1] = mEditorData->reals[1];
        data->handle = mEditorData->handle;
        std::memcpy(data->status, mEditorData->status, sizeof data->status);
    }
    record->data = data;
    record->dataSize = int32_t(sizeof(SMP_data));
    if (std::strcmp(record->componentName, "movie") == 0)
        TouchQEVideoShaderNode(record);  // opens the movie before rendering starts
    return record;
}

// Call this before MakeSMP_nodes, which copies mShadeFunction into the record. An unknown name or
// an empty table slot leaves the previous evaluator in place.
void QEQuenfelShaderNode::TakeShadeFunction(QR_World* world)
{
    const int32_t id = SMP_getShaderComponentID(world, GetComponentName());
    if (id >= 0 && world->componentTable[id] != nullptr)
        mShadeFunction = world->componentTable[id]->evaluator;
}

// Takes the cross product of the edges from p0. For (0,0,0), (1,0,0), (0,1,0) it is (0,0,1): a
// given normal of (0,0,1) returns that, while (0,0,-1) is returned as it came. Swapping p1 and p2
// flips the result, so the winding order matters.
QR_point3 CalcNewNormal(QR_point3* p0, QR_point3* p1, QR_point3* p2, QR_point3 normal)
{
    if (p0 == nullptr || p1 == nullptr || p2 == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return normal;
    }
    auto unit = [](QR_point3 v) {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return length > 0.0f ? QR_point3{v.x / length, v.y / length, v.z / length}
                             : QR_point3{0.0f, 0.0f, 0.0f};
    };
    auto dot = [](QR_point3 a, QR_point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    QR_point3 e1{p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
    if (e1.x == 0.0f && e1.y == 0.0f && e1.z == 0.0f)
        return normal;
    QR_point3 e2{p2->x - p0->x, p2->y - p0->y, p2->z - p0->z};
    if (e2.x == 0.0f && e2.y == 0.0f && e2.z == 0.0f)
        return normal;
    e1 = unit(e1);
    e2 = unit(e2);
    // With unit edges the dot product is the cosine of their angle, so 1 or -1 means the three
    // points lie on one line and span no plane.
    const float cosine = dot(e1, e2);
    if (cosine >= 1.0f || cosine <= -1.0f)
        return normal;
    const QR_point3 c =
        unit(QR_point3{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
    // Points that are collinear up to rounding leave no direction at all: keep the given one.
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f)
        return normal;
    return dot(normal, c) < 0.0f ? normal : c;
}

// The node takes ownership and will delete the input, so it must be heap-allocated and not belong
// to another node.
void QEQuenfelShaderNode::AddInput(QEQuenfelInput* input)
{
    if (input == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return;
    }
    input->mParentNode = this;
    mInputs.Append(input);
}

// The returned pointer is for further setup only; the node owns the input. For a value input, a, b
// and c are the value, minimum and maximum, such as 0.5, 0, 1.
QEQuenfelInput* QEQuenfelShaderNode::CreateInput(const char* internalName, SMP_InputType type, float a,
                                                 float b, float c, const char* displayName)
{
    auto* input = new QEQuenfelInput;
    input->SetInternalName(internalName ? internalName : "");
    input->SetName(displayName ? displayName : (internalName ? internalName : ""));
    input->mType = type;
    input->mValues[0] = a;
    input->mValues[1] = b;
    input->mValues[2] = c;
    AddInput(input);
    return input;
}

// Null means either an index out of range or an empty slot. The index-based getters rely on this
// check and turn null into -1 or a null name.
QEQuenfelInput* QEQuenfelShaderNode::Input(int index) const
{
    return index >= 0 && index < mInputs.Count() ? mInputs[index] : nullptr;
}

int QEQuenfelShaderNode::InputType(int index) const
{
    QEQuenfelInput* input = Input(index);
    return input ? input->mType : -1;
}

const char* QEQuenfelShaderNode::InputInternalName(int index) const
{
    QEQuenfelInput* input = Input(index);
    return input ? input->GetInternalName() : nullptr;
}

const char* QEQuenfelShaderNode::InputExternalName(int index) const
{
    QEQuenfelInput* input = Input(index);
    return input ? input->GetName() : nullptr;
}

// Searches the parent recorded in the input, not this node, so a valid index may refer to another
// node's list.
int QEQuenfelShaderNode::InputIndex(QEQuenfelInput* input) const
{
    if (input == nullptr || input->mParentNode == nullptr)
        return -1;
    const BArray<QEQuenfelInput*>& list = input->mParentNode->mInputs;
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] == input)
            return i;
    return -1;
}

QEQuenfelInput* QEQuenfelShaderNode::InputByInternalName(const char* name) const
{
    for (int i = 0; i < mInputs.Count(); ++i)
        if (mInputs[i] != nullptr && SameInputName(mInputs[i]->GetInternalName(), name))
            return mInputs[i];
    return nullptr;
}

const char* QEQuenfelShaderNode::InternalName() const
{
    return mEditorData ? mEditorData->name.c_str() : "";
}

// The name is kept twice, in the editor record and in mInternalName. InternalName reads the
// record, so both must change together.
void QEQuenfelShaderNode::SetInternalName(const char* name)
{
    const char* text = name ? name : "";
    if (mEditorData)
        mEditorData->name = text;
    mInternalName = text;
}

// The fraction is cut off, so 12.7 gives 12. A result of -1 can mean no editor record or a record
// still at its default position.
int QEQuenfelShaderNode::LocX() const
{
    return mEditorData ? int(mEditorData->x) : -1;
}

int QEQuenfelShaderNode::LocY() const
{
    return mEditorData ? int(mEditorData->y) : -1;
}

void QEQuenfelShaderNode::SetLoc(int x, int y)
{
    if (mEditorData) {
        mEditorData->x = float(x);
        mEditorData->y = float(y);
    }
}

// Bits are added or removed as a mask: clearing 1 from 3 leaves 2. The tree's own bits change only
// with alsoTree, but setting bits on a node in a tree notifies the actor's material either way;
// clearing does not.
void QEQuenfelShaderNode::SetModified(bool set, int bits, bool alsoTree)
{
    mModifiedBits = set ? (mModifiedBits | bits) : (mModifiedBits & ~bits);
    if (alsoTree && mTree == nullptr)
        return;
    if (alsoTree)
        mTree->mModifiedBits = set ? (mTree->mModifiedBits | bits) : (mTree->mModifiedBits & ~bits);
    if (set && mTree != nullptr)
        mTree->SetActorMtlModified();
}

MEMaterial* QEQuenfelShaderNode::KorvuMaterial() const
{
    if (mTree == nullptr || mTree->mMaterial == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return nullptr;
    }
    return mTree->mMaterial;
}

bool QEQuenfelShaderNode::HasAnimatedInput() const
{
    for (int i = 0; i < mInputs.Count(); ++i) {
        QEQuenfelInput* input = mInputs[i];
        // A channel left on an input counts even when its animated flag is off. Looking at the
        // first channel suffices for one-channel types and stands for all three on colours and
        // vectors.
        if (input != nullptr && input->CanBeAnimated() && (input->IsAnimated() || input->mChannels[0].parm))
            return true;
    }
    return false;
}

int QEQuenfelShaderNode::FindFirstAnimateableInput() const
{
    for (int i = 0; i < mInputs.Count(); ++i)
        if (mInputs[i] != nullptr && mInputs[i]->CanBeAnimated())
            return i;
    return -1;
}

// Ask before making the link: it walks everything that already feeds this node, and finding the
// input there means the new link would close a loop.
bool QEQuenfelShaderNode::WouldCauseCircularLinkage(QEQuenfelInput* input) const
{
    std::unordered_set<const QEQuenfelShaderNode*> seen;
    return UpstreamHolds(this, input, seen);
}

// Replaces the inputs of an already constructed node, so pointers to its earlier inputs are
// invalid afterwards. Links still lead to this node's upstream nodes, the tree is cleared, and the
// string table is left as the new node has it.
void QEQuenfelShaderNode::RewireNewNodeForClone(QEQuenfelShaderNode* copy)
{
    if (copy == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderNodeSrc, __LINE__);
        return;
    }
    copy->mTree = nullptr;
    copy->mRenderWorld = mRenderWorld;
    copy->mShadeFunction = mShadeFunction;
    copy->SetComponentName(GetComponentName());
    copy->mExternalName = mExternalName;
    copy->mInputsCollapsed = mInputsCollapsed;
    copy->mShowPreview = mShowPreview;
    *copy->mEditorData = *mEditorData;
    copy->mInternalName = copy->mEditorData->name;
    copy->mModifiedBits = 1;
    // A fresh node of the kind has the kind's inputs; make room when it has fewer.
    while (copy->mInputs.Count() < mInputs.Count())
        copy->mInputs.Append(nullptr);
    // Each replacement is built before the old input is deleted; deleting one of the null slots
    // appended above does nothing. The parent is set here because AddInput, which would set it,
    // also appends.
    for (int i = mInputs.Count() - 1; i >= 0; --i) {
        auto* input = new QEQuenfelInput(mInputs[i]);
        input->mParentNode = copy;
        delete copy->mInputs[i];
        copy->mInputs[i] = input;
    }
    // A fresh node with more inputs than the source ends with the source's inputs only.
    while (copy->mInputs.Count() > mInputs.Count()) {
        // The array holds plain pointers, so the input is deleted before its slot goes. With 3
        // source inputs and 5 in the copy, slots 4 and 3 are removed in that order.
        delete copy->mInputs[copy->mInputs.Count() - 1];
        copy->mInputs.RemoveAt(copy->mInputs.Count() - 1);
    }
}

/*
 * Keeps one animated channel and a stored input component in step. SetDependents must come first,
 * because until then the target pointers are null and the writes are skipped. After that,
 * evaluation through DoFunction refreshes the slot alone, while SetValue also flags the node and
 * its graph.
 */
#include "QEngine/QEQuenfelShaderNodeParm.h"

#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelShaderNode.h"

QEQuenfelShaderNodeParm::QEQuenfelShaderNodeParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEParm(id, scene, handler), mInput(nullptr), mNodeBits(nullptr), mGraphBits(nullptr), mSlot(nullptr)
{}

QEQuenfelShaderNodeParm::~QEQuenfelShaderNodeParm() = default;

// All four pointers are stored even when the input is null; false then tells the caller that no
// dependent was registered.
bool QEQuenfelShaderNodeParm::SetDependents(QEQuenfelInput* input, int* nodeBits, int* graphBits, float* slot)
{
    mInput = input;
    mNodeBits = nodeBits;
    mGraphBits = graphBits;
    mSlot = slot;
    if (input == nullptr)
        return false;
    AddDependent(input);
    return true;
}

void QEQuenfelShaderNodeParm::DoFunction(float)
{
    const float value = GetValue();
    if (mSlot != nullptr)
        *mSlot = value;
}

void QEQuenfelShaderNodeParm::SetValue(float value)
{
    QEParm::SetValue(value);
    // Read back after the base class has stored it, so the slot gets what GetValue reports and not
    // the raw argument.
    const float result = GetValue();
    if (mNodeBits != nullptr)
        *mNodeBits = 3;
    if (mGraphBits != nullptr)
        *mGraphBits = 3;
    if (mSlot != nullptr)
        *mSlot = result;
}

void QEQuenfelShaderNodeParm::DoSave(BFile* file)
{
    if (file == nullptr || (gIOFlags & (kIOMorphsOnly | kIOPoseData)) != 0 ||
        ((gIOFlags & kIOSelectedOnly) != 0 && !InSelection()))
        return;
    // The closing brace is written only if both the header and the parameter block succeeded.
    if (file->printf("\t\tshaderNodeParm %s\n\t\t\t{\n", GetInternalName()) && WriteParmBlock(file))
        file->printf("\t\t\t}\n");
}

BString QEQuenfelShaderNodeParm::DefaultGroupName()
{
    BString text;
    if (gXMLStringRes == nullptr || !gXMLStringRes->GetStringRes(83, 38, text, false, false)) {
        PB_CallAssert_("QEngine/QEQuenfelShaderNodeParm.cpp", __LINE__);
        return BString();
    }
    return text;
}

void RegisterShaderNodeParmObjects()
{
    QERegisterObjectCreator(QEQuenfelShaderNodeParm::kTypeID, QECreateObjectOf<QEQuenfelShaderNodeParm>);
}

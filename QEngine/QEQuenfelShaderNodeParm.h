// QEQuenfelShaderNodeParm: the channel of one component of an animated node input. Whenever its
// value is set or evaluated it copies the value into the input's stored value; a set also marks
// the node and its graph changed. Borrows the input and the three words it writes.
#pragma once

#include "QEngine/QEParm.h"

class QEQuenfelInput;

class QEQuenfelShaderNodeParm : public QEParm {
public:
    static const ID kTypeID = 0x80086;

    QEQuenfelShaderNodeParm(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEQuenfelShaderNodeParm() override;

    // Stores the references and registers the input as the channel's dependent.
    bool SetDependents(QEQuenfelInput* input, int* nodeBits, int* graphBits, float* slot);

    void DoFunction(float) override;
    // As every channel, then the resulting value into the slot and 3 into both modified words.
    void SetValue(float value) override;
    void DoSave(BFile* file) override;
    BString DefaultGroupName() override;

    QEQuenfelInput* mInput;  // borrows
    int* mNodeBits;          // borrows
    int* mGraphBits;         // borrows
    float* mSlot;            // borrows
};

void RegisterShaderNodeParmObjects();

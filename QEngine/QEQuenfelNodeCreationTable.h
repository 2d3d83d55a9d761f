// QEQuenfelNodeCreationTable: the node-kind registry, one entry per registered kind in the order
// of registration. The table borrows its entries and the entries their descriptors: neither is
// ever destroyed by it. Filled at start-up on the engine's main thread, read there afterwards.
#pragma once

#include "Base/BArray.h"
#include "QEngine/QEPluginShaderNode.h"

class QEQuenfelNodeCreationTableItem {
public:
    // The descriptor's internal name and create function; null gives an empty entry.
    explicit QEQuenfelNodeCreationTableItem(QEPluginShaderNode* descriptor);
    QEQuenfelNodeCreationTableItem(const char* name, QEShaderNodeCreateFunc create);
    // Forgets the descriptor.
    virtual ~QEQuenfelNodeCreationTableItem();

    char mName[256];  // the kind name, at most 255 characters
    QEShaderNodeCreateFunc mCreate;
    QEPluginShaderNode* mDescriptor;  // borrows; null for an entry made from a name
};

class QEQuenfelNodeCreationTable : public BArray<QEQuenfelNodeCreationTableItem*> {
public:
    QEQuenfelNodeCreationTable() : BArray<QEQuenfelNodeCreationTableItem*>(8) {}

    void AddItem(QEQuenfelNodeCreationTableItem* item) { Append(item); }
    // False for an index out of range; the entry is not destroyed.
    bool RemoveItem(int index);
    // The first entry whose kind name equals name exactly, or null.
    QEQuenfelNodeCreationTableItem* ItemByName(const char* name) const;
    QEQuenfelNodeCreationTableItem* Item(int index) const
    {
        return index >= 0 && index < Count() ? (*this)[index] : nullptr;
    }
};

// One row of the standard kinds.
struct QEStdShaderNodeRow {
    const char* kind;
    const char* external;  // null: the kind name
    long mainCategory;
    long subCategory;
    int displayId;                  // string (82, displayId)
    QEShaderNodeCreateFunc create;  // null: the catalogue's (QEStdShaderNodeCreateFunc)
};

// The 64 standard kinds in registration order.
const QEStdShaderNodeRow* QEStdShaderNodeRows(int* count);

// The renderer evaluator of a standard kind; null for a kind the renderer has none for.
QEShadeFunction QEStdShadeFunction(const char* kind);

// Whether the node preview draws a kind on its sphere (a fixed list of twenty kinds).
bool CheckIsLightingBased(const char* kind);

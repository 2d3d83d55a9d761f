// QuroDoc: the document. Owns its top-level layers (a group owns its children); gFileSaveDoc
// borrows the document being written.
#pragma once

#include "rv_base/rv_arraylist.h"

class QuroLayer;

class QuroDoc {
public:
    QuroDoc();
    ~QuroDoc();                         // deletes the top-level layers, the top one first
    QuroDoc(const QuroDoc&) = delete;
    QuroDoc& operator=(const QuroDoc&) = delete;

    int CountLayers() const { return fLayers.Count(); }
    // The top-level layer at an index (0 is the bottom layer); out of range prints
    // "QuroDoc:Layer - out of range" and gives null.
    QuroLayer* Layer(int index) const;
    // Appends the layer as the top layer and takes ownership; returns true.
    bool AddLayer(QuroLayer* layer, bool sort = false);

    // Absolute ids number the layers depth first from 0: each top-level layer in list order, and
    // right after a group-kind layer its children, recursively.
    QuroLayer* LayerByAbsoluteID(int id) const;
    int LayerAbsoluteID(QuroLayer* layer) const;   // -1 when the layer is not in the document
    // True when the layer is a top-level layer or lies inside one of the document's groups.
    bool IsLayerValid(QuroLayer* layer) const;

protected:
    RV_ArrayList fLayers;               // owns the QuroLayer items
};

// The document being written by QuroDoc::Save, or null; borrowed.
extern QuroDoc* gFileSaveDoc;

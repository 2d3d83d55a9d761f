#include "lib_quro/qurodoc.h"

#include "lib_quro/qurolayer.h"
#include "rv_scripting/rv_lua.h"

QuroDoc* gFileSaveDoc = nullptr;

namespace {

// Pre-order walk shared by the two id queries: each layer visited takes the counter's value and
// increments it; the walk stops when visit returns true.
template <typename Visit>
bool WalkLayers(QuroLayer* layer, int& counter, Visit& visit)
{
    if (visit(layer, counter++))
        return true;
    if (layer->IsGroupType()) {
        int n = layer->CountLayers();
        for (int i = 0; i < n; i++) {
            QuroLayer* child = layer->Layer(i);
            if (child && WalkLayers(child, counter, visit))
                return true;
        }
    }
    return false;
}

template <typename Visit>
bool WalkDocument(const RV_ArrayList& layers, Visit& visit)
{
    int counter = 0;
    for (int i = 0; i < layers.Count(); i++) {
        auto* layer = static_cast<QuroLayer*>(layers[i]);
        if (layer && WalkLayers(layer, counter, visit))
            return true;
    }
    return false;
}

// Searches a group's subtree from the last child to the first.
bool ContainsLayer(QuroLayer* group, QuroLayer* layer)
{
    for (int i = group->CountLayers() - 1; i >= 0; i--) {
        QuroLayer* child = group->Layer(i);
        if (!child)
            continue;
        if (child == layer)
            return true;
        if (child->IsGroupType() && ContainsLayer(child, layer))
            return true;
    }
    return false;
}

}  // namespace

QuroDoc::QuroDoc() {}

QuroDoc::~QuroDoc()
{
    for (int i = fLayers.Count() - 1; i >= 0; i--)
        delete static_cast<QuroLayer*>(fLayers[i]);
    fLayers.Clear();
}

QuroLayer* QuroDoc::Layer(int index) const
{
    if (index < 0 || index >= fLayers.Count()) {
        RV_Lua::PrintError("QuroDoc:Layer - out of range");
        return nullptr;
    }
    return static_cast<QuroLayer*>(fLayers[index]);
}

bool QuroDoc::AddLayer(QuroLayer* layer, bool)
{
    if (layer)
        fLayers.Add(layer);
    return true;
}

QuroLayer* QuroDoc::LayerByAbsoluteID(int id) const
{
    QuroLayer* found = nullptr;
    auto visit = [&](QuroLayer* layer, int number) {
        if (number != id)
            return false;
        found = layer;
        return true;
    };
    if (id >= 0)
        WalkDocument(fLayers, visit);
    return found;
}

int QuroDoc::LayerAbsoluteID(QuroLayer* layer) const
{
    int found = -1;
    auto visit = [&](QuroLayer* candidate, int number) {
        if (candidate != layer)
            return false;
        found = number;
        return true;
    };
    if (layer)
        WalkDocument(fLayers, visit);
    return found;
}

bool QuroDoc::IsLayerValid(QuroLayer* layer) const
{
    if (!layer)
        return false;
    for (int i = fLayers.Count() - 1; i >= 0; i--) {
        auto* top = static_cast<QuroLayer*>(fLayers[i]);
        if (!top)
            continue;
        if (top == layer)
            return true;
        if (top->IsGroupType() && ContainsLayer(top, layer))
            return true;
    }
    return false;
}

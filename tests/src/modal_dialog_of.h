// ModalDialogOf: finds a dialog among the layers of the modal window it runs in.
#pragma once

#include "rv_platform/rv_wnd.h"

// The dialog of type T among the layers of the modal window the work runs in.
template <typename T>
T* ModalDialogOf(RV_Wnd* wnd)
{
    for (int i = wnd->CountLayers() - 1; i >= 0; --i) {
        if (auto* dialog = dynamic_cast<T*>(wnd->LayerAt(i)))
            return dialog;
    }
    return nullptr;
}

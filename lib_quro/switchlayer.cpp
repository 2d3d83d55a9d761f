#include "lib_quro/switchlayer.h"

SwitchLayer::SwitchLayer() : fInterpMode(false) {}

SwitchLayer::~SwitchLayer() {}

const char* SwitchLayer::GetValue(int frame)
{
    return fSwitchValues.GetValue(LayerTime(frame));
}

QuroLayer* SwitchLayer::ActiveChild(int frame)
{
    const int n = fLayers.Count();
    if (n == 0)
        return nullptr;
    const RV_String name(GetValue(frame));
    for (int i = 0; i < n; i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (name == child->Name())
            return child;
    }
    return static_cast<QuroLayer*>(fLayers[n - 1]);
}

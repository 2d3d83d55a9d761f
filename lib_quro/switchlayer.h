// SwitchLayer: a bone layer that shows one of its children at a time, named over time by a string
// channel. Owns its channel. This is the switch's core: the active child; switch data files, visemes
// and interpolated drawing build on it.
#pragma once

#include "lib_quro/animstring.h"
#include "lib_quro/bonelayer.h"

class SwitchLayer : public BoneLayer {
public:
    SwitchLayer();
    ~SwitchLayer() override;

    int LayerType() const override { return LT_SWITCH; }

    AnimString* SwitchValues() { return &fSwitchValues; }
    bool InterpMode() const { return fInterpMode; }
    void SetInterpMode(bool on) { fInterpMode = on; }
    // The name keyed for a document frame (read at frame + TotalTimingOffset()).
    const char* GetValue(int frame);
    // The first child with that name at the document frame, else the last child; null without
    // children.
    QuroLayer* ActiveChild(int frame);

protected:
    AnimString fSwitchValues;                   // layer frames
    bool fInterpMode;                           // blend the active vector child toward the next one
};

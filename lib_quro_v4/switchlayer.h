// quro_v4::SwitchLayer: the switch layer of a version 8 to 10 document: a group whose children are
// shown one at a time, named by a string channel that the section or a "QuroSwitch1" data file
// fills. Owns its children and the channel.
#pragma once

#include "lib_quro_v4/grouplayer.h"
#include "rv_base/rv_path.h"

namespace quro_v4 {

class SwitchLayer : public GroupLayer {
public:
    SwitchLayer() {}
    ~SwitchLayer() override;

    int LayerType() const override { return LT_SWITCH; }
    void Save(RV_IoStream& stream) override;
    bool Open(RV_IoStream& stream) override;
    // The switch values' and the shared channels' last key; the children do not count.
    int AnimDuration() override;

    // Clears the switch values and fills them from the data file: the line "QuroSwitch1", then
    // lines of a frame and a child's name. A missing file or another first line leaves them
    // cleared; nothing at all without a file name.
    void LoadSwitchData();

    RV_Path fSwitchFile;
    bool fInterpolate = false;
    AnimString fSwitchValues;  // the child shown from each key's frame on
};

}  // namespace quro_v4

// QuroLayerChannel: the description of one entry of a layer's channel list (what the timeline and the
// channel dialogs show for it). Owns its name; borrows its icon from the application's resources.
#pragma once

#include "rv_base/rv_string.h"

#include <cstdint>

struct RV_image;

struct QuroLayerChannel {
    // The defaults that QuroLayer::InitChannelInfo gives every entry.
    QuroLayerChannel() {}

    int32_t channelID = 0;           // stable id; 10100 to 10103 are the document camera's channels
    const RV_image* icon = nullptr;  // borrows an application resource image, or null
    RV_String name;                  // localised display name
    bool separatorAfter = false;     // the channel dialogs start a new group after this entry
    int32_t subChannelCount = 1;
    bool selectionBased = false;  // the sub-channels follow the current selection
    bool drawSwitchBar = false;   // the first boolean sub-channel is drawn as on/off intervals
    bool switchBarGreen = false;  // ... in green (152, 203, 102)
    bool showsInGraph = true;     // drawn in the timeline's motion-graph mode
    bool isAngle = false;         // radians, shown in degrees when the timeline is set so
};

// The row of a layer's channel list that shows a channel, for the dialogs' tests that tick rows.
#pragma once

#include "lib_quro/qurolayer.h"

// The row of the listed channel with that id, or -1.
inline int RowOf(QuroLayer* layer, int id)
{
    for (int i = 0; i < layer->NumChannels(); ++i) {
        QuroLayerChannel info;
        layer->GetChannelInfo(i, &info);
        if (info.channelID == id)
            return i;
    }
    return -1;
}

// KvrParmOverrider: a host callback that filters every value a channel answers.
#pragma once

class QEParm;

class KvrParmOverrider {
public:
    virtual ~KvrParmOverrider() = default;
    // The value to use for the channel at the frame, given the value the channel computed.
    virtual float OverrideValue(QEParm* channel, float frame, float value) = 0;
};

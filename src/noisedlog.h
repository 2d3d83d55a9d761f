// NoiseDlog: the modal Noisy Interpolation dialog: the amplitude and the scale of the noise of the
// selected keys. Borrows the caller's two floats; stores into them only on OK.
#pragma once

#include "rv_widgets/rv_dialog.h"

class RV_TextControl;

class NoiseDlog : public RV_Dialog {
public:
    // The scale entry's range: its inverse becomes the keys' parameter, so it must stay finite.
    static constexpr float kMinScale = 0.001f;
    static constexpr float kMaxScale = 10000.0f;

    // scale as shown (1 / the keys' parameter); OK stores 1 / the entry into it.
    NoiseDlog(RV_Wnd* parent, float* amplitude, float* scale);
    ~NoiseDlog() override;

    void UpdateData(bool store) override;
    // The scale entry within kMinScale .. kMaxScale (the field takes the nearest bound otherwise).
    bool ValidateData() override;

    RV_TextControl* AmplitudeField() const { return fAmplitudeField; }
    RV_TextControl* ScaleField() const { return fScaleField; }

private:
    float* fAmplitude;                // borrows
    float* fScale;                    // borrows
    RV_TextControl* fAmplitudeField;  // borrows: in the view tree
    RV_TextControl* fScaleField;      // borrows
};

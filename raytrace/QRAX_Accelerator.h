// QRAX_Accelerator: what the world's accelerator of a frame is destroyed through. The world owns the
// accelerator; an accelerator borrows the world's primitives.
#pragma once

class QRAX_Accelerator {
public:
    virtual ~QRAX_Accelerator() = default;
};

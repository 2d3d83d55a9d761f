// PB_Initialize: start-up and shut-down of the platform core, and the display facts it reports.
// Start-up installs the process-wide tables (16-bit layout, inverse square roots).
#pragma once

class CPB_Initialize {
public:
    // `resourceFile` and `flags` name platform resources that this layer does not have; true.
    static bool Create(short resourceFile, unsigned flags);
    static void Destroy();
    static bool IsCreated();
};

// Bit depth of the main display; memory surfaces are 32-bit.
int PB_GetScreenDepth();

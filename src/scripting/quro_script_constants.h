// The codes module QURO names that have no constant of their own in the document model.
#pragma once

struct QuroScriptConstants {
    // First message code of the widgets scripts create; codes up to -9000 go to the current tool.
    enum { MSG_BASE = -10000 };
    // How a vector layer's shapes become 3D.
    enum { VECTOR3D_NONE = 0, VECTOR3D_EXTRUDE = 1, VECTOR3D_LATHE = 2, VECTOR3D_INFLATE = 3 };
    // Image sampling.
    enum { SM_NEAREST = 0, SM_BILINEAR = 1 };
    // Group masking of group layers.
    enum { GROUP_MASK_NONE = 0, GROUP_MASK_SHOW_ALL = 1, GROUP_MASK_HIDE_ALL = 2 };
    // Shading of a layer's 3D options.
    enum { SHADING_NONE = 0, SHADING_TOON = 1, SHADING_HATCHED = 2 };
    // The curve interpretation setting.
    enum { CURVE_INTERP_LEGACY = 0, CURVE_INTERP_V7 = 1 };
};

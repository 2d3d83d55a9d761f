// quro_v4::QuroGlobals: the process-wide settings of the legacy model that the conversion reads.
// Constants: nothing in the reader changes them.
#pragma once

namespace quro_v4 {

class QuroGlobals {
public:
    QuroGlobals();

    // Whether new layers and points start bound flexibly to their bone layer; off, they get the
    // parent bone -1.
    static constexpr bool FlexiDefault = false;
};

}  // namespace quro_v4

// What the vector layer's editing-view drawing (meshlayer_draw.cpp) and its edit comparison
// (meshlayer_editdamage.cpp) must agree on: the hash of what shapes a stroke, a shape's styles in
// the order the effects run, the tool test, how far a point marker reaches. Owns nothing.
#pragma once

#include "lib_quro/m_shape.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_rect.h"

#include <cstdint>
#include <cstring>

namespace meshlayer_draw {

// FNV-1a over the bytes of each value mixed in.
struct EditHash {
    uint64_t h = 1469598103934665603ull;
    template <typename T>
    void Mix(const T& v)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        for (unsigned char b : bytes)
            h = (h ^ b) * 1099511628211ull;
    }
};

// Markers are at most a fat marker's 3 pixels from their point; a little more for rounding.
constexpr int kMarkerReach = 6;

// The bounds of what may draw anywhere.
const RV_Rect kEverywhere(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);

// Whether the document's current tool is `name`.
inline bool ToolIs(QuroDoc* doc, const char* name)
{
    return doc && std::strcmp(doc->CurrentTool(), name) == 0;
}

// The three styles of a shape in the order the effects run: first inherited, second, own.
inline void ShapeStyles(M_Shape* shape, M_Style* styles[3])
{
    styles[0] = shape->fInheritedStyle;
    styles[1] = shape->fInheritedStyle2;
    styles[2] = &shape->fMyStyle;
}

}  // namespace meshlayer_draw

/*
 * Fills a table of functions that create shape styles and hands it to SetShapeStyleMakers, one
 * slot per style number. Shaded, soft and shadow also get makers that take their settings.
 */
#include "lib_quro/styles/shapestyles_register.h"

#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/ss_angledpen.h"
#include "lib_quro/styles/ss_crayon.h"
#include "lib_quro/styles/ss_gradient.h"
#include "lib_quro/styles/ss_gradient2.h"
#include "lib_quro/styles/ss_halo.h"
#include "lib_quro/styles/ss_shaded.h"
#include "lib_quro/styles/ss_shadow.h"
#include "lib_quro/styles/ss_sketchy.h"
#include "lib_quro/styles/ss_soft.h"
#include "lib_quro/styles/ss_splotchy.h"
#include "lib_quro/styles/ss_spots.h"
#include "lib_quro/styles/ss_texture.h"
#include "lib_quro/styles/ss_texture2.h"

#include <mutex>

namespace {

// Instantiated once per style class, so each gives a separate function with the same signature;
// the caller receives a new object through the base pointer.
template <class T>
M_ShapeStyle* Make()
{
    return new T();
}

M_ShapeStyle* MakeShaded(float angle, float offset, float blur, rgb_color color)
{
    return new SS_Shaded(angle, offset, blur, color);
}

M_ShapeStyle* MakeSoft(float radius)
{
    return new SS_Soft(radius);
}

M_ShapeStyle* MakeShadow(float angle, float offset, float blur, rgb_color color)
{
    return new SS_Shadow(angle, offset, blur, color);
}

}  // namespace

void RegisterShapeStyles()
{
    // Threads that call at the same time wait here until the first has installed the table; later
    // calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        M_ShapeStyleMakers makers;
        // The index alone decides the class: number 2 gives an SS_Soft, so reordering entries
        // changes what a number creates.
        makers.byId[0] = Make<SS_Shaded>;
        makers.byId[1] = Make<SS_Splotchy>;
        makers.byId[2] = Make<SS_Soft>;
        makers.byId[3] = Make<SS_Spots>;
        makers.byId[4] = Make<SS_Halo>;
        makers.byId[5] = Make<SS_Gradient>;
        makers.byId[6] = Make<SS_Texture>;
        makers.byId[7] = Make<SS_Sketchy>;
        makers.byId[8] = Make<SS_AngledPen>;
        makers.byId[9] = Make<SS_Gradient2>;
        makers.byId[10] = Make<SS_Texture2>;
        makers.byId[11] = Make<SS_Shadow>;
        makers.byId[12] = Make<SS_Crayon>;
        // Unlike slots 0, 2 and 11, which default-construct the same classes, these pass the
        // caller's values on.
        makers.shaded = MakeShaded;
        makers.soft = MakeSoft;
        makers.shadow = MakeShadow;
        SetShapeStyleMakers(makers);
    });
}

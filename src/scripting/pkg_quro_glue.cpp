/*
 * Adapts script calls to the model's curves, shapes, layers and document by checking arguments and
 * converting frames, codes and tables on the way. Two kinds of failure are kept apart: a bad index
 * is printed and answered with a neutral value, while an argument of the wrong type raises a Lua
 * error that leaves the function. BlendPoses and Style read the Lua stack themselves; the other
 * functions get arguments already converted. No state is kept between calls, and styles and
 * strings that change hands are copied so that each side owns its own.
 */
#include "src/scripting/pkg_quro_glue.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_style.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_string.h"
#include "rv_scripting/rv_lua.h"

// clang-format off
#include <tolua++.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The particle reader's bound on a layer's count.
constexpr int kMaxParticles = 1 << 20;

// Reports and returns instead of raising, so each caller has to supply its own fallback value. The
// count comes from the caller because some operations go by points and others by segments.
bool SegmentInRange(int segment, int count, const char* error)
{
    if (segment >= 0 && segment < count)
        return true;
    RV_Lua::PrintError(error);
    return false;
}

using LayerTransform = void (QuroLayer::*)(int frame, RV_Matrix* out, QuroDoc* doc);

// Taking the operation as a member pointer lets the four transform wrappers share one null test.
// Without a matrix the layer is not called at all.
void TransformInto(QuroLayer* layer, LayerTransform transform, int frame, RV_Matrix* out, QuroDoc* doc)
{
    if (out)
        (layer->*transform)(frame, out, doc);
}

// Raises the runtime's argument error, as the generated members do; it does not return.
void ArgumentError(lua_State* state, int position, bool array, const char* type,
                   const char* message = "#ferror in function 'BlendActions'.")
{
    // The array flag changes the wording from a wrong argument to a wrong element within a table
    // argument. The leading #f in the message is what makes tolua add the position and the
    // expected type.
    tolua_Error error;
    error.index = position;
    error.array = array ? 1 : 0;
    error.type = type;
    tolua_error(state, message, &error);
}

}  // namespace

bool IsSegmentSelected(M_Curve* curve, int segment)
{
    return SegmentInRange(segment, curve->GetNumPoints(), "M_Curve:IsSegmentSelected - out of range") &&
           curve->IsSegmentSelected(segment);
}

RV_Vector2 PointOnSegment(M_Curve* curve, int segment, float t, bool plain)
{
    if (!SegmentInRange(segment, curve->GetNumPoints(), "M_Curve:PointOnSegment - out of range"))
        return RV_Vector2(0.0f, 0.0f);
    return curve->PointOnSegment(segment, t, plain);
}

RV_Vector2 ClosestPointOnSegment(M_Curve* curve, int segment, RV_Vector2 pos, bool plain)
{
    if (!SegmentInRange(segment, curve->GetNumPoints(), "M_Curve:ClosestPointOnSegment - out of range"))
        return RV_Vector2(0.0f, 0.0f);
    return curve->ClosestPointOnSegment(segment, pos, plain);
}

void GetSegmentRange(M_Curve* curve, int segment, float* start, float* end)
{
    // The bound here is the number of segments, not of points as in the functions above. Both
    // outputs are set to -1 on failure, so the caller does not read uninitialised values.
    if (!SegmentInRange(segment, curve->GetNumSegments(), "M_Curve:GetSegmentRange - out of range")) {
        *start = -1.0f;
        *end = -1.0f;
        return;
    }
    curve->GetSegmentRange(segment, start, end);
}

void GetControlPoints(M_Curve* curve, int segment, RV_Vector2* a, RV_Vector2* b, RV_Vector2* c, RV_Vector2* d,
                      bool flag)
{
    (void)flag;
    curve->GetControlPoints(segment, a, b, c, d, false);
}

bool ContainsPoint(M_Shape* shape, int pointID)
{
    // The mesh is tested first because the point count is read through it; a shape without a mesh
    // is reported as out of range too.
    if (!shape->fMesh || pointID < 0 || pointID >= shape->fMesh->GetNumPoints()) {
        RV_Lua::PrintError("M_Shape:ContainsPoint - out of range");
        return false;
    }
    return shape->ContainsPoint(pointID);
}

void GetLayerTransform(QuroLayer* layer, int frame, RV_Matrix* out, QuroDoc* doc)
{
    TransformInto(layer, &QuroLayer::GetLayerTransform, frame, out, doc);
}

void GetFullTransform(QuroLayer* layer, int frame, RV_Matrix* out, QuroDoc* doc)
{
    TransformInto(layer, &QuroLayer::GetFullTransform, frame, out, doc);
}

void GetParentTransform(QuroLayer* layer, int frame, RV_Matrix* out, QuroDoc* doc)
{
    TransformInto(layer, &QuroLayer::GetParentTransform, frame, out, doc);
}

void GetParentBoneTransform(QuroLayer* layer, int frame, RV_Matrix* out, QuroDoc* doc)
{
    TransformInto(layer, &QuroLayer::GetParentBoneTransform, frame, out, doc);
}

void GetChannelInfo(QuroLayer* layer, int index, QuroLayerChannel* info)
{
    if (info)
        layer->GetChannelInfo(index, info);
}

const char* PoseName(QuroLayer* layer, int index)
{
    // The failure value is an empty string rather than null, so callers can use the result as text
    // without a test.
    if (index < 0 || index >= layer->CountPoses()) {
        RV_Lua::PrintError("QuroLayer:ActionName - out of range");
        return "";
    }
    return layer->PoseName(index);
}

void ActivatePose(QuroLayer* layer, const char* name)
{
    layer->ActivatePose(name, true);
}

// The entries are all checked before anything is converted, so a call that fails or does nothing
// leaves the layer and both tables as they were.
void BlendPoses(QuroLayer* layer, lua_State* state, int frame, int count, int names, int weights)
{
    // Names are tested before weights, so when both are wrong the error points at the names. These
    // errors are raised before the vectors below exist, because a Lua error may jump out without
    // running destructors.
    if (!lua_istable(state, names) || !lua_istable(state, weights)) {
        ArgumentError(state, lua_istable(state, names) ? weights : names, false, "table");
        return;
    }
    if (count <= 0)
        return;
    bool usable = true;
    for (int i = 1; i <= count; i++) {
        lua_rawgeti(state, names, i);
        const int entry = lua_gettop(state);  // the runtime's tests need an absolute position
        const bool isNil = lua_isnil(state, entry);
        const bool isObject = lua_isuserdata(state, entry);
        tolua_Error error;
        // An RV_String handle can hold a null pointer, so the type test alone is not enough: the
        // second pass dereferences it.
        const bool isString = isObject && tolua_isusertype(state, entry, "RV_String", 0, &error) &&
                              tolua_tousertype(state, entry, nullptr);
        lua_pop(state, 1);
        if (!isNil && !isObject) {
            ArgumentError(state, names, true, "RV_String");
            return;
        }
        // One unusable name settles that nothing will be blended, yet the loop goes on so that a
        // wrong type further along still raises its error.
        usable = usable && isString;
        lua_rawgeti(state, weights, i);
        // Lua's test also accepts a string that converts to a number, such as "0.5", and
        // lua_tonumber below converts it the same way.
        const bool isNumber = lua_isnumber(state, -1) != 0;
        lua_pop(state, 1);
        if (!isNumber) {
            ArgumentError(state, weights, true, "number");
            return;
        }
        // With count 3, two names and three weights, the third name is nil and the loop ends
        // without an error. If the third weight is missing as well, the number error above comes
        // first.
        if (!usable && isNil)
            break;  // the tables end here; a huge count must not be walked
    }
    if (!usable)
        return;

    // Allocated only after the check, when count is known to be positive and matched by real
    // entries, so an inflated count does not reserve memory.
    std::vector<RV_String> nameList(static_cast<size_t>(count));
    std::vector<float> weightList(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        lua_rawgeti(state, names, i + 1);
        // The dereference relies on the first pass having seen a non-null RV_String here. Raw
        // reads run no metamethods, so the table cannot have changed in between.
        nameList[static_cast<size_t>(i)] =
            *static_cast<RV_String*>(tolua_tousertype(state, lua_gettop(state), nullptr));
        lua_pop(state, 1);
        lua_rawgeti(state, weights, i + 1);
        weightList[static_cast<size_t>(i)] = static_cast<float>(lua_tonumber(state, -1));
        lua_pop(state, 1);
    }
    layer->BlendPoses(frame, count, nameList.data(), weightList.data());
    for (int i = 0; i < count; i++) {
        // The blend gets writable arrays, so its changes reach the script through these entries.
        // Each string is a fresh copy that Lua collects, and the objects the script had in the
        // table are replaced, not modified. A weight of 0.1 that the blend leaves alone returns as
        // about 0.1000000015, the nearest 32-bit value.
        tolua_pushusertype_and_takeownership(state, new RV_String(nameList[static_cast<size_t>(i)]),
                                             "RV_String");
        lua_rawseti(state, names, i + 1);
        lua_pushnumber(state, static_cast<lua_Number>(weightList[static_cast<size_t>(i)]));
        lua_rawseti(state, weights, i + 1);
    }
}

// ---------------------------------------------------------------------------------------------------
// QuroDoc
// ---------------------------------------------------------------------------------------------------

void PrepUndo(QuroDoc* doc, QuroLayer* layer)
{
    // A null layer skips the test and goes through, since it is the request to clear the history.
    if (layer && !doc->IsLayerValid(layer))
        return;
    doc->PrepUndo(layer);
}

void GetOutsideViewMatrix(QuroDoc* doc, RV_Matrix& out)
{
    doc->GetOutsideViewMatrix(&out);
}

void GetCameraMatrix(QuroDoc* doc, int frame, RV_Matrix& out)
{
    out.Identity();
    doc->GetCameraMatrix(frame, &out);
}

M_Style* Style(QuroDoc* doc, lua_State* state, int key)
{
    // A missing argument comes as position 0 (the runtime's default).
    const int type = key >= 1 && key <= lua_gettop(state) ? lua_type(state, key) : LUA_TNONE;
    switch (type) {
        case LUA_TSTRING:
            return doc->Style(lua_tostring(state, key));
        case LUA_TNIL:
            // The cast selects the overload that takes a name; a bare null could also be meant for
            // another pointer type.
            return doc->Style(static_cast<const char*>(nullptr));
        case LUA_TNUMBER: {
            // Truncated toward zero like every integer argument; beyond the int range no style.
            const lua_Number index = lua_tonumber(state, key);
            // Written as a negated range so that NaN, which fails both comparisons, gives null as
            // well. 2147483647.9 passes and truncates to 2147483647; converting a value outside
            // the range to int would be undefined.
            if (!(index > -2147483649.0 && index < 2147483648.0))
                return nullptr;
            return doc->Style(static_cast<int>(index));
        }
        default:
            ArgumentError(state, 2, false, "number", "#ferror in function 'Style'.");
            return nullptr;
    }
}

void AddStyle(QuroDoc* doc, M_Style& style)
{
    // Compares addresses, not contents, so an equal style held elsewhere is still added.
    for (int i = 0; i < doc->CountStyles(); i++) {
        if (doc->Style(i) == &style)
            return;
    }
    // The unique_ptr frees the copy if the assignment throws; after release the document is the
    // owner.
    auto copy = std::make_unique<M_Style>(doc->CurFrame());
    *copy = style;
    doc->AddStyle(copy.release());
}

// ---------------------------------------------------------------------------------------------------
// Group, switch and particle layers
// ---------------------------------------------------------------------------------------------------

void EnablePhysics(GroupLayer* group, int frame, bool on)
{
    // The channel stores its keys in layer time, so the script's frame is converted before the key
    // is set.
    group->fEnablePhysics.SetValue(group->LayerTime(frame), on);
}

int MostRecentPhysicsKeyframe(GroupLayer* group, int frame)
{
    const AnimBool& channel = group->fEnablePhysics;
    const int keys = channel.CountKeys();
    if (keys <= 0)
        return 0;
    const int t = group->LayerTime(frame);
    // Starting from key 0 gives the answer for a frame before the first key, and relies on that
    // key being the earliest.
    int found = channel.GetKeyWhen(0);
    for (int k = 1; k < keys; k++) {
        const int when = channel.GetKeyWhen(k);
        if (when <= t && when > found)
            found = when;
    }
    // Converts from channel time back to the caller's frames. With offset 10, keys at 0, 20 and 50
    // and frame 25, the layer time is 35, the key found is 20 and the result is 10. The
    // subtraction is done in 64 bits and clamped, so extreme frames do not overflow.
    const int64_t back = static_cast<int64_t>(found) - group->TotalTimingOffset();
    return static_cast<int>(std::clamp<int64_t>(back, INT32_MIN, INT32_MAX));
}

bool MultiplePhysicsKeys(GroupLayer* group)
{
    return group->fEnablePhysics.CountKeys() > 1;
}

const char* PhonemeToViseme(SwitchLayer*, int code)
{
    // Going through unsigned makes the mask well defined for negative codes too: 321 is 0x141,
    // which leaves 0x41, the letter A. The layer is not used, because the operation is static.
    return SwitchLayer::PhonemeToViseme(static_cast<char>(static_cast<unsigned>(code) & 0xFFu));
}

int RankViseme(SwitchLayer*, const char* viseme)
{
    return SwitchLayer::RankViseme(viseme);
}

void SetNumParticles(ParticleLayer* layer, int count, int preview)
{
    // Only the upper side is limited: 2,000,000 becomes 1,048,576, while zero and negative counts
    // reach the layer unchanged.
    layer->SetNumParticles(std::min(count, kMaxParticles), std::min(preview, kMaxParticles));
}

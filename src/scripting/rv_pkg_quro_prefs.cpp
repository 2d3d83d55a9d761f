#include "src/scripting/rv_pkg_quro.h"

#include "rv_platform/rv_message.h"

#include <cstring>
#include <tolua++.h>

// ============================================================================================
// ScriptPrefs: the record's own typed reads and writes; a read starts from the default, which the
// record leaves alone when the key is absent or its text holds no number.
// ============================================================================================

const char* ScriptPrefs::GetString(const char* key, const char* def) const
{
    const char* text = def;
    if (fMessage)
        fMessage->Get(key, &text);
    return text;
}

void ScriptPrefs::SetString(const char* key, const char* value)
{
    if (!fMessage)
        return;
    RV_String unquoted;
    for (const char* c = value ? value : ""; *c; ++c) {
        if (*c != '"')
            unquoted += *c;
    }
    fMessage->Set(key, static_cast<const char*>(unquoted));
}

float ScriptPrefs::GetFloat(const char* key, float def) const
{
    float value = def;
    if (fMessage)
        fMessage->Get(key, &value);
    return value;
}

void ScriptPrefs::SetFloat(const char* key, float value)
{
    if (fMessage)
        fMessage->Set(key, value);
}

int ScriptPrefs::GetInt(const char* key, int def) const
{
    int value = def;
    if (fMessage)
        fMessage->Get(key, &value);
    return value;
}

void ScriptPrefs::SetInt(const char* key, int value)
{
    if (fMessage)
        fMessage->Set(key, value);
}

bool ScriptPrefs::GetBool(const char* key, bool def) const
{
    bool value = def;
    if (fMessage)
        fMessage->Get(key, &value);
    return value;
}

void ScriptPrefs::SetBool(const char* key, bool value)
{
    if (fMessage)
        fMessage->Set(key, value);
}

// ============================================================================================
// MouseEvent
// ============================================================================================

namespace {

template <typename Event>
void SetModifiers(Event& event, unsigned modifiers)
{
    event.shiftKey = (modifiers & kShiftModifier) != 0;
    event.ctrlKey = (modifiers & kCommandModifier) != 0;
    event.altKey = (modifiers & kOptionModifier) != 0;
}

}  // namespace

void MouseEvent::Press(RV_Point point, RV_Vector2 layerPoint, unsigned modifiers, float pressure)
{
    Move(point, layerPoint, modifiers, pressure);
    startPt = point;
    startVec = layerPoint;
}

void MouseEvent::Move(RV_Point point, RV_Vector2 layerPoint, unsigned modifiers, float pressure)
{
    pt = point;
    vec = layerPoint;
    SetModifiers(*this, modifiers);
    penPressure = pressure;
}

// ============================================================================================
// KeyEvent
// ============================================================================================

namespace {

// The buffer always has room for one character and its zero, so the first byte can be set in place.
char* CopyKeyText(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    char* buffer = new char[length < 1 ? 2 : length + 1]();
    if (length)
        std::memcpy(buffer, text, length);
    return buffer;
}

}  // namespace

KeyEvent::KeyEvent() : key(CopyKeyText(nullptr)) {}

KeyEvent::~KeyEvent()
{
    delete[] key;
}

KeyEvent::KeyEvent(const KeyEvent& other)
    : view(other.view),
      key(CopyKeyText(other.key)),
      keyCode(other.keyCode),
      shiftKey(other.shiftKey),
      ctrlKey(other.ctrlKey),
      altKey(other.altKey)
{}

KeyEvent& KeyEvent::operator=(const KeyEvent& other)
{
    if (this != &other) {
        SetKeyText(other.key);
        view = other.view;
        keyCode = other.keyCode;
        shiftKey = other.shiftKey;
        ctrlKey = other.ctrlKey;
        altKey = other.altKey;
    }
    return *this;
}

void KeyEvent::SetKey(QuroView* keyView, int code, unsigned modifiers)
{
    view = keyView;
    // The low byte of the code: Return (-1) gives the byte 255.
    const char text[2] = {static_cast<char>(code & 0xFF), 0};
    SetKeyText(text);
    keyCode = code;
    SetModifiers(*this, modifiers);
}

void KeyEvent::SetKeyText(const char* text)
{
    char* copy = CopyKeyText(text);
    delete[] key;
    key = copy;
}

// The setter of the bound field KeyEvent.key, in place of the generated one (which would store the
// script string's own storage, freed by the collector later). Tests and texts as the generated
// setters have them.
int tolua_set_KeyEvent_key(lua_State* tolua_S)
{
    auto* self = static_cast<KeyEvent*>(tolua_tousertype(tolua_S, 1, nullptr));
    tolua_Error err;
    if (!self)
        tolua_error(tolua_S, "invalid 'self' in accessing variable 'key'", nullptr);
    if (!tolua_isstring(tolua_S, 2, 0, &err))
        tolua_error(tolua_S, "#vinvalid type in variable assignment.", &err);
    self->SetKeyText(tolua_tostring(tolua_S, 2, nullptr));
    return 0;
}

#include "QEngine/QENameUtils.h"

#include "QEngine/QEActor3D.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
// The length of name up to its last ':'.
size_t BaseLength(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? static_cast<size_t>(colon - name) : std::strlen(name);
}

bool AllDigits(const std::string& s, size_t from)
{
    if (from >= s.size())
        return false;
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// Adds one to a decimal digit string of any length ("099" -> "100", "99" -> "100").
void IncrementDigits(std::string& s, size_t from)
{
    for (size_t i = s.size(); i-- > from;) {
        if (s[i] != '9') {
            ++s[i];
            return;
        }
        s[i] = '0';
    }
    s.insert(from, 1, '1');
}

void NextVariant(std::string& base)
{
    size_t sep = base.find_last_of("_ ");
    if (sep == std::string::npos) {
        base += " 1";
    } else if (sep + 1 == base.size()) {
        base += '1';
    } else if (AllDigits(base, sep + 1)) {
        IncrementDigits(base, sep + 1);
    } else {
        base += base[sep];
        base += '1';
    }
}
}  // namespace

bool strInternalNameMatch(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    size_t n = BaseLength(a);
    return n == BaseLength(b) && std::memcmp(a, b, n) == 0;
}

namespace {
// The name cut at its first ':' with its leading from made to; false when it begins otherwise.
bool MirrorHandName(const char* name, char* out, char from, char to)
{
    if (name == nullptr || out == nullptr)
        return false;
    char copy[256];
    std::strncpy(copy, name, sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    if (char* colon = std::strchr(copy, ':'))
        *colon = '\0';
    if (copy[0] != from)
        return false;
    copy[0] = to;
    std::memcpy(out, copy, std::strlen(copy) + 1);
    return true;
}
}  // namespace

bool MakeRightHandName(const char* name, char* out)
{
    return MirrorHandName(name, out, 'l', 'r');
}

bool MakeLeftHandName(const char* name, char* out)
{
    return MirrorHandName(name, out, 'r', 'l');
}

unsigned char actorInternalNameMatch(void* actor, void* name)
{
    return actor && strInternalNameMatch(static_cast<QEActor3D*>(actor)->GetInternalName(),
                                         static_cast<const char*>(name));
}

unsigned char actorNameMatch(void* actor, void* name)
{
    return actor &&
           strInternalNameMatch(static_cast<QEActor3D*>(actor)->GetName(), static_cast<const char*>(name));
}

void FixSameName(char* name, const char* other, int size)
{
    if (!name || size < 1)
        return;
    std::string base(name, strnlen(name, static_cast<size_t>(size)));
    std::string suffix;
    size_t colon = base.rfind(':');
    if (colon != std::string::npos && AllDigits(base, colon + 1)) {
        suffix = base.substr(colon);
        base.resize(colon);
    }
    // Bounded: a result cut to size may never leave other.
    std::string result;
    for (int tries = 0; tries < 1000; ++tries) {
        NextVariant(base);
        const size_t limit = static_cast<size_t>(size) - 1;
        result = (base + suffix).substr(0, limit);
        if (base.size() > limit) {
            // A cut into the number gives the name back, or an earlier variant ("Box 10" cut to
            // "Box 1"), so renaming never ends: shorten the text before the number instead.
            // NextVariant leaves a separator and digits.
            const size_t separator = base.find_last_of("_ ");
            const std::string number = base.substr(separator);
            const std::string tail = number.size() + suffix.size() < limit ? number + suffix : number;
            if (tail.size() < limit)
                result = base.substr(0, std::min(separator, limit - tail.size())) + tail;
        }
        if (!other || result != other)
            break;
    }
    std::memcpy(name, result.c_str(), result.size() + 1);
}

void actorAddKey(void* actor)
{
    if (actor)
        static_cast<QEActor3D*>(actor)->AddKey(false);
}

void interpActor(void* actor)
{
    if (actor)
        static_cast<QEActor3D*>(actor)->Interpolate();
}

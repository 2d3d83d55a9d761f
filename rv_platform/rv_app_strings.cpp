// RV_App's localised texts: the string file of the locale, the tree it is read into, the lookup with
// its English default, and the locale code.
#include "rv_platform/rv_app.h"

#include "rv_base/rv_filestream.h"

#include <cstring>
#include <string>

namespace {

constexpr int kRingSize = 32;
// A line this long or longer ends the reading of a string file.
constexpr int kMaxLine = 4096;

// AppString's results, per thread: a text stays valid for the next 32 calls on its thread.
thread_local RV_String tStringRing[kRingSize];
thread_local int tStringRingIndex = 0;

// One component of a "/"-separated key path as a zero-terminated text, without allocating for the
// short names of everyday keys.
class KeyComponent {
public:
    // Component i (1-based): the bytes after the i-th "/" of path[0, length) up to the next "/" or
    // the end; empty when the path has fewer than i slashes.
    KeyComponent(const char* path, int length, int i)
    {
        const char* end = path + length;
        const char* start = path;
        for (int seen = 0; seen < i; ++seen) {
            start = static_cast<const char*>(memchr(start, '/', static_cast<size_t>(end - start)));
            if (!start) {
                fShort[0] = 0;
                return;
            }
            ++start;
        }
        const char* stop = static_cast<const char*>(memchr(start, '/', static_cast<size_t>(end - start)));
        const size_t n = static_cast<size_t>((stop ? stop : end) - start);
        if (n < sizeof fShort) {
            memcpy(fShort, start, n);
            fShort[n] = 0;
        } else {
            fLong.assign(start, n);
        }
    }
    operator const char*() const { return fLong.empty() ? fShort : fLong.c_str(); }

private:
    char fShort[128];
    std::string fLong;
};

int CountSlashes(const char* path, int length)
{
    int n = 0;
    for (int i = 0; i < length; ++i)
        n += path[i] == '/';
    return n;
}

}  // namespace

void RV_App::LoadAppStrings()
{
    RV_String locale("EN");
    fPrefs.Get("Locale", &locale);
    if (locale.IsEmpty() || locale.Find('/') >= 0)
        locale = "EN";  // a code, never a path
    RV_Path file = ResourceDir();
    file.Append("Strings");
    file.Append(RV_String("Strings.") + locale + ".txt");

    RV_FileStream stream;
    if (file.IsEmpty() || stream.Open(file, true) != 0)
        return;
    fStringsLoaded = true;
    std::string line(kMaxLine, '\0');
    while (stream.ReadLine(kMaxLine, line.data())) {
        const char* text = line.c_str();
        const char* equals = strchr(text, '=');
        if (!equals || !equals[1])
            continue;  // an empty translation never replaces a default
        const int keyLength = static_cast<int>(equals - text);
        const int n = CountSlashes(text, keyLength);
        RV_Message* branch = &fStrings;
        for (int i = 1; i < n; ++i) {
            KeyComponent name(text, keyLength, i);
            RV_Message* sub = nullptr;
            if (!branch->Get(name, &sub)) {
                sub = new RV_Message;
                branch->Set(name, sub);
            }
            branch = sub;
        }
        KeyComponent last(text, keyLength, n == 0 ? 1 : n);
        branch->Set(last, equals + 1);
    }
}

const char* RV_App::AppString(const char* keyAndDefault)
{
    if (!keyAndDefault)
        keyAndDefault = "";
    tStringRingIndex = (tStringRingIndex + 1) % kRingSize;
    RV_String& slot = tStringRing[tStringRingIndex];
    const char* equals = strchr(keyAndDefault, '=');
    slot = equals ? equals + 1 : "";
    if (!fStringsLoaded)
        return slot;

    const int keyLength =
        equals ? static_cast<int>(equals - keyAndDefault) : static_cast<int>(strlen(keyAndDefault));
    const int n = CountSlashes(keyAndDefault, keyLength);
    const RV_Message* branch = &fStrings;
    for (int i = 1; i < n; ++i) {
        RV_Message* sub = nullptr;
        if (!branch->Get(KeyComponent(keyAndDefault, keyLength, i), &sub))
            return slot;
        branch = sub;
    }
    const char* translation = nullptr;
    if (branch->Get(KeyComponent(keyAndDefault, keyLength, n < 1 ? 1 : n), &translation))
        slot = translation;
    return slot;
}

const char* RV_App::Locale()
{
    if (!fLocaleKnown) {
        fLocale = AppString("/Strings/Locale=EN");
        fLocaleKnown = true;
    }
    return fLocale;
}

const char* RV_App::LocaleEnglishName()
{
    const RV_String code(Locale());
    if (code == "FR")
        return "French";
    if (code == "DE")
        return "German";
    if (code == "JA")
        return "Japanese";
    return "English";
}

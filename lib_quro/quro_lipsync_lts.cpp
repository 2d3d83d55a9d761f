// Names and other words no dictionary holds, spelt into phones by flite's lexicon (declarations in
// quro_lipsync_lts.h). Its letter-to-sound rules were trained on the CMU dictionary, whose phones
// the English model speaks: a hand table misread silent e ("skarrowdale" ended in AE L), doubled
// consonants (two R for "rr") and vowel pairs ("ew" as UW), and a misread name moved the next
// word's phones into the pause before it. The library loads on the first such word: most
// analyses never need it, and without it the hand table serves.
#include "lib_quro/quro_lipsync_lts.h"

#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <type_traits>

namespace {

// The parts of flite's interface used here, as its public headers declare them: a lexicon, and
// the list of phone strings a look-up returns, which the caller frees.
struct FliteValue;
struct FliteLexicon {
    void* lexicon = nullptr;  // cst_lexicon*, the library's for the process's lifetime
    FliteValue* (*lookUp)(const void* lexicon, const char* word, const char* partOfSpeech,
                          const void* features) = nullptr;
    const FliteValue* (*first)(const FliteValue* list) = nullptr;
    const FliteValue* (*rest)(const FliteValue* list) = nullptr;
    const char* (*text)(const FliteValue* value) = nullptr;
    void (*free)(const FliteValue* value) = nullptr;
};

FliteLexicon Load()
{
    FliteLexicon lex;
    void* flite = dlopen("libflite.so.1", RTLD_NOW | RTLD_GLOBAL);
    void* cmulex = flite ? dlopen("libflite_cmulex.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!cmulex)
        return lex;
    auto get = [](void* library, auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, name));
        return fn != nullptr;
    };
    void* (*init)() = nullptr;
    FliteLexicon found;
    if (!get(cmulex, init, "cmu_lex_init") || !get(flite, found.lookUp, "lex_lookup") ||
        !get(flite, found.first, "val_car") || !get(flite, found.rest, "val_cdr") ||
        !get(flite, found.text, "val_string") || !get(flite, found.free, "delete_val"))
        return lex;
    found.lexicon = init();
    return found.lexicon ? found : lex;
}

// The model's phone as the English model names it: stress marks dropped, its reduced vowel "ax"
// the dictionary's AH; "" for a phone the dictionary lacks.
std::string CmuPhone(const char* phone)
{
    std::string name;
    for (const char* c = phone; *c; c++) {
        if (std::isalpha(static_cast<unsigned char>(*c)))
            name += char(std::toupper(static_cast<unsigned char>(*c)));
    }
    static const char* const kPhones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                          "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                          "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                          "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
    if (name == "AX")
        return "AH";
    for (const char* known : kPhones) {
        if (name == known)
            return name;
    }
    return std::string();
}

}  // namespace

std::vector<std::string> QuroModelPhones(const std::string& letters)
{
    std::vector<std::string> phones;
    if (letters.empty())
        return phones;
    for (const char c : letters) {
        if (c < 'a' || c > 'z')
            return phones;
    }
    static std::once_flag once;
    static FliteLexicon lex;
    std::call_once(once, [] { lex = Load(); });
    if (!lex.lexicon)
        return phones;
    // The lexicon keeps state of its own between look-ups.
    static std::mutex lookingUp;
    std::lock_guard<std::mutex> hold(lookingUp);
    const FliteValue* said = lex.lookUp(lex.lexicon, letters.c_str(), nullptr, nullptr);
    for (const FliteValue* p = said; p; p = lex.rest(p)) {
        const std::string phone = CmuPhone(lex.text(lex.first(p)));
        if (phone.empty()) {
            phones.clear();
            break;
        }
        phones.push_back(phone);
    }
    if (said)
        lex.free(said);
    return phones;
}

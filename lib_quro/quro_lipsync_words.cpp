// A transcript's words and the phones of spellings the dictionary lacks (declarations in
// quro_lipsync_words.h).
#include "lib_quro/quro_lipsync_words.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

namespace {

// ---------------------------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------------------------

// The code point of the UTF-8 sequence at *at, which moves past it; a malformed byte is U+FFFD.
char32_t NextCodePoint(const std::string& text, size_t* at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(*at);
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    if (extra == 0 || extra < 0 || *at + size_t(extra) >= text.size()) {
        (*at)++;
        return extra == 0 ? char32_t(lead) : char32_t(0xFFFD);
    }
    char32_t c = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
        if ((byte(*at + size_t(k)) & 0xC0) != 0x80) {
            (*at)++;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(*at + size_t(k)) & 0x3F);
    }
    *at += size_t(extra) + 1;
    return c;
}

// The plain Latin letter of each letter from U+00C0 to U+017F ('#': two letters, see
// FoldedLetters; ' ': no letter).
constexpr const char kFolded[] =
    "aaaaaa#ceeeeiiiidnooooo ouuuuy##aaaaaa#ceeeeiiii#nooooo ouuuuy#y"
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii##jjkkkllllllllllnnnnnnn##oooooo##"
    "rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(sizeof kFolded - 1 == 0x180 - 0xC0, "one entry per code point");

// A letter's plain Latin letters in lower case, "" for anything else.
std::string FoldedLetters(char32_t c)
{
    if (c < 0x80)
        return std::isalpha(int(c)) ? std::string(1, char(std::tolower(int(c)))) : std::string();
    if (c < 0xC0 || c >= 0x180)
        return std::string();
    switch (c) {
        case 0xC6:
        case 0xE6:
            return "ae";
        case 0xDE:
        case 0xFE:
        case 0xF0:
            return "th";
        case 0xDF:
            return "ss";
        case 0x132:
        case 0x133:
            return "ij";
        case 0x14A:
        case 0x14B:
            return "ng";
        case 0x152:
        case 0x153:
            return "oe";
        default:
            break;
    }
    const char f = kFolded[c - 0xC0];
    return f == ' ' ? std::string() : std::string(1, f);
}

// Punctuation beyond ASCII that ends a word: spaces, dashes, quotes, ellipsis and the like.
bool IsPunctuation(char32_t c)
{
    return c == 0xA0 || c == 0xA1 || c == 0xAB || c == 0xBB || c == 0xBF || c == 0xD7 || c == 0xF7 ||
           (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || c == 0xFEFF || c == 0xFFFD;
}

// Marks after which a speaker may pause.
bool IsPauseMark(char32_t c)
{
    if (c < 0x80)
        return c != 0 && std::strchr(",.;:!?()[]", int(c)) != nullptr;
    return c == 0x2013 || c == 0x2014 || c == 0x2015 || c == 0x2026;
}

bool IsApostrophe(char32_t c)
{
    return c == '\'' || c == 0x2019;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------

const char* const kOnes[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                             "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                             "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const char* const kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                             "fifty", "sixty", "seventy", "eighty", "ninety"};

// The words of n, below a thousand billion.
void NumberWords(uint64_t n, std::vector<std::string>* words)
{
    struct Scale {
        uint64_t size;
        const char* name;
    };
    static constexpr Scale kScales[] = {
        {1000000000u, "billion"}, {1000000u, "million"}, {1000u, "thousand"}, {100u, "hundred"}};
    for (const Scale& scale : kScales) {
        if (n < scale.size)
            continue;
        NumberWords(n / scale.size, words);
        words->push_back(scale.name);
        if (n % scale.size)
            NumberWords(n % scale.size, words);
        return;
    }
    if (n < 20) {
        words->push_back(kOnes[n]);
        return;
    }
    words->push_back(kTens[n / 10]);
    if (n % 10)
        words->push_back(kOnes[n % 10]);
}

// A run of digits with commas and points between them.
void ReadNumber(const std::string& run, std::vector<std::string>* words)
{
    const size_t point = run.find('.');
    std::string whole;
    for (size_t i = 0; i < std::min(point, run.size()); i++) {
        if (IsDigit(run[i]))
            whole += run[i];
    }
    // Twelve digits and more, or a leading zero, are read digit by digit, as a code is.
    if (!whole.empty() && whole.size() < 12 && (whole[0] != '0' || whole.size() == 1)) {
        NumberWords(std::stoull(whole), words);
    } else {
        for (const char d : whole)
            words->push_back(kOnes[d - '0']);
    }
    if (point == std::string::npos)
        return;
    words->push_back("point");
    for (size_t i = point + 1; i < run.size(); i++) {
        if (IsDigit(run[i]))
            words->push_back(kOnes[run[i] - '0']);
    }
}

// ---------------------------------------------------------------------------------------------
// Letters to sounds
// ---------------------------------------------------------------------------------------------

// One rule: the letters, the phones they say, and where. Rules are tried in order at each letter;
// the first whose letters and place fit says them.
struct SpellingRule {
    const char* letters;
    const char* phones;
    // ' ' anywhere; '^' at the word's start; '$' at its end; 'e' before e, i or y; 'v' before a
    // vowel; 'c' at the end after a consonant with a vowel before it (a silent e, the "le" of
    // "bimble", the "ed" of "bobbed").
    char where;
};

// English spelling at its most regular: digraphs first, then vowels with r, then single letters.
const SpellingRule kSpellingRules[] = {
    {"tch", "CH", ' '}, {"sch", "S K", ' '}, {"ph", "F", ' '},    {"sh", "SH", ' '},  {"ch", "CH", ' '},
    {"th", "TH", ' '},  {"wh", "W", ' '},    {"ck", "K", ' '},    {"qu", "K W", ' '}, {"kn", "N", '^'},
    {"wr", "R", '^'},   {"gh", "G", '^'},    {"gh", "", ' '},     {"dg", "JH", ' '},  {"ng", "NG", ' '},
    {"x", "Z", '^'},    {"x", "K S", ' '},   {"ee", "IY", ' '},   {"ea", "IY", ' '},  {"ie", "IY", ' '},
    {"ey", "IY", '$'},  {"ay", "EY", ' '},   {"ai", "EY", ' '},   {"ei", "EY", ' '},  {"ey", "EY", ' '},
    {"oo", "UW", ' '},  {"ou", "AW", ' '},   {"ow", "OW", '$'},   {"ow", "AW", ' '},  {"oa", "OW", ' '},
    {"oi", "OY", ' '},  {"oy", "OY", ' '},   {"au", "AO", ' '},   {"aw", "AO", ' '},  {"ew", "UW", ' '},
    {"eu", "UW", ' '},  {"ue", "UW", '$'},   {"ar", "AA R", ' '}, {"er", "ER", ' '},  {"ir", "ER", ' '},
    {"ur", "ER", ' '},  {"yr", "ER", ' '},   {"or", "AO R", ' '}, {"ed", "D", 'c'},   {"le", "AH L", 'c'},
    {"e", "", 'c'},     {"c", "S", 'e'},     {"c", "K", ' '},     {"g", "JH", 'e'},   {"g", "G", ' '},
    {"y", "Y", 'v'},    {"y", "IY", '$'},    {"y", "IH", ' '},    {"a", "AH", '$'},   {"a", "AE", ' '},
    {"e", "EH", ' '},   {"i", "IY", '$'},    {"i", "IH", ' '},    {"o", "OW", '$'},   {"o", "AA", ' '},
    {"u", "UW", '$'},   {"u", "AH", ' '},    {"h", "HH", 'v'},    {"h", "", ' '},     {"j", "JH", ' '},
    {"q", "K", ' '},    {"b", "B", ' '},     {"d", "D", ' '},     {"f", "F", ' '},    {"k", "K", ' '},
    {"l", "L", ' '},    {"m", "M", ' '},     {"n", "N", ' '},     {"p", "P", ' '},    {"r", "R", ' '},
    {"s", "S", ' '},    {"t", "T", ' '},     {"v", "V", ' '},     {"w", "W", ' '},    {"z", "Z", ' '},
};

bool IsVowelLetter(char c)
{
    return c != 0 && std::strchr("aeiouy", c) != nullptr;
}

bool Fits(const SpellingRule& rule, const std::string& w, size_t at)
{
    const size_t n = std::strlen(rule.letters);
    if (w.compare(at, n, rule.letters) != 0)
        return false;
    const size_t after = at + n;
    const char next = after < w.size() ? w[after] : 0;
    switch (rule.where) {
        case '^':
            return at == 0;
        case '$':
            return after == w.size();
        case 'e':
            return next == 'e' || next == 'i' || next == 'y';
        case 'v':
            return IsVowelLetter(next) && next != 'y';
        case 'c': {
            if (after != w.size() || at < 2 || IsVowelLetter(w[at - 1]))
                return false;
            for (size_t k = 0; k + 1 < at; k++) {
                if (IsVowelLetter(w[k]))
                    return true;
            }
            return false;
        }
        default:
            return true;
    }
}

void AddPhones(const char* phones, std::vector<std::string>* out)
{
    std::string phone;
    for (const char* p = phones;; p++) {
        if (*p == ' ' || *p == 0) {
            if (!phone.empty())
                out->push_back(phone);
            phone.clear();
            if (*p == 0)
                return;
        } else {
            phone += *p;
        }
    }
}

// The phones of a run of the letters a ... z.
std::vector<std::string> LetterPhones(const std::string& w)
{
    std::vector<std::string> phones;
    for (size_t at = 0; at < w.size();) {
        const SpellingRule* rule = nullptr;
        for (const SpellingRule& r : kSpellingRules) {
            if (Fits(r, w, at)) {
                rule = &r;
                break;
            }
        }
        if (!rule)
            return {};
        AddPhones(rule->phones, &phones);
        const size_t n = std::strlen(rule->letters);
        at += n;
        // A doubled consonant is one sound: "pp", "bb", "mm".
        if (n == 1 && !IsVowelLetter(rule->letters[0])) {
            while (at < w.size() && w[at] == rule->letters[0])
                at++;
        }
    }
    return phones;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Words
// ---------------------------------------------------------------------------------------------

std::vector<QuroTranscriptWord> QuroTranscriptWords(const std::string& text)
{
    std::vector<QuroTranscriptWord> words;
    std::string word;
    auto end = [&](bool pause) {
        // An apostrophe that ends a word closes a quotation.
        while (!word.empty() && word.back() == '\'')
            word.pop_back();
        if (!word.empty())
            words.push_back({word, false});
        word.clear();
        if (pause && !words.empty())
            words.back().pauseAfter = true;
    };
    char32_t previous = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        const char32_t c = NextCodePoint(text, &at);
        size_t peek = at;
        const char32_t next = at < text.size() ? NextCodePoint(text, &peek) : 0;
        const bool digitsAround = c < 0x80 && (c == ',' || c == '.') && !word.empty() &&
                                  IsDigit(word.back()) && next < 0x80 && IsDigit(char(next));
        const std::string letters = FoldedLetters(c);
        if (!letters.empty()) {
            word += letters;
        } else if ((c < 0x80 && IsDigit(char(c))) || digitsAround) {
            word += char(c);
        } else if (IsApostrophe(c)) {
            if (!word.empty())
                word += '\'';
        } else if (c >= 0x80 && !IsPunctuation(c)) {
            // A letter of another script, kept as it was written.
            word += text.substr(from, at - from);
        } else {
            // "--" and a hyphen with a space beside it are dashes; a hyphen in a word is not.
            const bool dash = c == '-' && (next == '-' || previous == '-' || next == ' ' || previous == ' ' ||
                                           word.empty() || next == 0);
            end(IsPauseMark(c) || dash);
        }
        previous = c;
    }
    end(false);
    return words;
}

std::vector<std::string> QuroReadAs(const std::string& spelling)
{
    std::vector<std::string> words;
    for (size_t at = 0; at < spelling.size();) {
        size_t to = at;
        if (IsDigit(spelling[at])) {
            while (to < spelling.size() &&
                   (IsDigit(spelling[to]) || ((spelling[to] == ',' || spelling[to] == '.') &&
                                              to + 1 < spelling.size() && IsDigit(spelling[to + 1]))))
                to++;
            ReadNumber(spelling.substr(at, to - at), &words);
        } else {
            while (to < spelling.size() && !IsDigit(spelling[to]))
                to++;
            words.push_back(spelling.substr(at, to - at));
        }
        at = to;
    }
    return words;
}

std::vector<std::string> QuroEndingPhones(const std::string& ending, const std::string& lastPhone)
{
    if (ending == "s") {
        // As the plural's ending sounds after the word's last phone.
        static const char* const kHissing[] = {"S", "Z", "SH", "ZH", "CH", "JH"};
        static const char* const kVoiceless[] = {"P", "T", "K", "F", "TH"};
        for (const char* p : kHissing) {
            if (lastPhone == p)
                return {"IH", "Z"};
        }
        for (const char* p : kVoiceless) {
            if (lastPhone == p)
                return {"S"};
        }
        return {"Z"};
    }
    struct Ending {
        const char* letters;
        const char* phones;
    };
    static const Ending kEndings[] = {{"d", "D"},   {"ll", "L"}, {"ve", "V"},
                                      {"re", "ER"}, {"m", "M"},  {"t", "T"}};
    std::vector<std::string> phones;
    for (const Ending& e : kEndings) {
        if (ending == e.letters) {
            AddPhones(e.phones, &phones);
            return phones;
        }
    }
    return LetterPhones(ending);
}

std::vector<std::string> QuroSpeltPhones(const std::string& letters)
{
    for (const char c : letters) {
        if (!(c >= 'a' && c <= 'z') && c != '\'')
            return {};
    }
    const size_t apostrophe = letters.find('\'');
    std::vector<std::string> phones = LetterPhones(letters.substr(0, apostrophe));
    if (apostrophe == std::string::npos)
        return phones;
    std::string ending;
    for (size_t i = apostrophe + 1; i < letters.size(); i++) {
        if (letters[i] != '\'')
            ending += letters[i];
    }
    const std::vector<std::string> more =
        QuroEndingPhones(ending, phones.empty() ? std::string() : phones.back());
    phones.insert(phones.end(), more.begin(), more.end());
    return phones;
}

// ---------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------

namespace {

// The shortest dictionary word a name is split into: shorter ones ("ab", "ot") split names
// anywhere.
constexpr size_t kShortestPart = 3;

bool IsPlainVowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

bool KeepsVowels(const std::string& letters, const std::vector<std::string>& phones)
{
    return !phones.empty() && QuroSpokenVowels(phones) >= QuroWrittenVowels(letters);
}

// Past this many letters a name the model does not spell is spelt by our own rule: below, the
// look-ups grow as the square of the length and the steps as its fourth power, and a word that long
// is no name (a run of words without spaces, or noise).
constexpr size_t kLongestSplitName = 64;

// The spellings of one name and of the pieces of it that its known words leave: each piece spelt
// once (its first and last letter's positions in the name), each piece looked up in the dictionary
// once. Borrows the name, the dictionary and the model for its life.
class NameSpeller {
public:
    NameSpeller(const std::string& name, const QuroLookUp& lookUp, const QuroSpeller& model)
        : fName(name),
          fLookUp(lookUp),
          fModel(model),
          fKnown(name.size() <= kLongestSplitName ? name.size() * name.size() : 0)
    {}

    // QuroNamePhones of the piece [begin, end) of the name.
    std::vector<std::string> Phones(size_t begin, size_t end)
    {
        const auto found = fSpelt.find({begin, end});
        if (found != fSpelt.end())
            return found->second;
        std::vector<std::string> phones = Spell(begin, end);
        fSpelt.emplace(std::make_pair(begin, end), phones);
        return phones;
    }

private:
    struct Known {
        bool asked = false;
        int vowels = -1;  // spoken vowels of the word's phones; -1 when the dictionary lacks it
        std::vector<std::string> phones;
    };

    // The dictionary's entry for the piece of length n at begin (n >= 1).
    const Known& Word(size_t begin, size_t n)
    {
        Known& known = fKnown[begin * fName.size() + (n - 1)];
        if (!known.asked) {
            known.asked = true;
            if (fLookUp(fName.substr(begin, n), &known.phones) && !known.phones.empty())
                known.vowels = QuroSpokenVowels(known.phones);
            else
                known.phones.clear();
        }
        return known;
    }

    // The dictionary words [begin, end) splits into wholly, parts of kShortestPart letters or more,
    // that keep its written vowels: of the splits that do, the one with the longest first part, then
    // the longest second, and so on. A table over the positions gives the most vowels the rest of
    // the piece can speak from each one, so each part is chosen once, without trying the others.
    bool WholeSplit(size_t begin, size_t end, int written, std::vector<std::string>* phones)
    {
        constexpr int kNone = -1;
        std::vector<int> most(end - begin + 1, kNone);  // by position - begin
        most[end - begin] = 0;
        for (size_t at = end; at-- > begin;) {
            for (size_t n = kShortestPart; at + n <= end; n++) {
                const int rest = most[at + n - begin];
                const Known& word = rest == kNone ? fNoWord : Word(at, n);
                if (word.vowels >= 0)
                    most[at - begin] = std::max(most[at - begin], word.vowels + rest);
            }
        }
        if (most[0] == kNone || most[0] < written)
            return false;
        std::vector<std::string> split;
        int spoken = 0;
        for (size_t at = begin; at < end;) {
            size_t n = end - at;
            for (; n >= kShortestPart; n--) {
                const int rest = most[at + n - begin];
                if (rest == kNone)
                    continue;
                const Known& word = Word(at, n);
                if (word.vowels >= 0 && spoken + word.vowels + rest >= written)
                    break;
            }
            const Known& word = Word(at, n);
            split.insert(split.end(), word.phones.begin(), word.phones.end());
            spoken += word.vowels;
            at += n;
        }
        *phones = std::move(split);
        return true;
    }

    std::vector<std::string> Spell(size_t begin, size_t end)
    {
        const std::string letters = fName.substr(begin, end - begin);
        const std::vector<std::string> modelled = fModel(letters);
        if (KeepsVowels(letters, modelled))
            return modelled;
        std::vector<std::string> phones;
        const size_t length = end - begin;
        if (fName.size() <= kLongestSplitName) {
            if (WholeSplit(begin, end, QuroWrittenVowels(letters), &phones))
                return phones;
            // The longest dictionary word at the start, else at the end, and the rest spelt alike.
            for (size_t n = length - std::min(length, kShortestPart); n >= kShortestPart; n--) {
                for (const bool atStart : {true, false}) {
                    const size_t at = atStart ? begin : end - n;
                    const Known& known = Word(at, n);
                    if (known.vowels < 0)
                        continue;
                    const std::vector<std::string> spelt =
                        atStart ? Phones(begin + n, end) : Phones(begin, end - n);
                    std::vector<std::string> joined = atStart ? known.phones : spelt;
                    const std::vector<std::string>& second = atStart ? spelt : known.phones;
                    joined.insert(joined.end(), second.begin(), second.end());
                    if (!spelt.empty() && KeepsVowels(letters, joined))
                        return joined;
                }
            }
        }
        phones = QuroSpeltPhones(letters);
        return KeepsVowels(letters, phones) || modelled.empty() ? phones : modelled;
    }

    const std::string& fName;
    const QuroLookUp& fLookUp;
    const QuroSpeller& fModel;
    std::vector<Known> fKnown;  // by begin * name length + length - 1
    const Known fNoWord;
    std::map<std::pair<size_t, size_t>, std::vector<std::string>> fSpelt;
};

}  // namespace

int QuroWrittenVowels(const std::string& letters)
{
    int groups = 0;
    for (size_t i = 0; i < letters.size(); i++) {
        const char c = letters[i];
        const bool prevVowel = i > 0 && (IsPlainVowel(letters[i - 1]) || letters[i - 1] == 'y');
        const bool nextVowel = i + 1 < letters.size() && IsPlainVowel(letters[i + 1]);
        const bool vowel = IsPlainVowel(c) || (c == 'y' && i > 0 && !prevVowel && !nextVowel);
        if (!vowel || prevVowel)
            continue;
        // A silent final e: after a consonant, with a vowel group before it.
        if (c == 'e' && i + 1 == letters.size() && i > 0 && groups > 0)
            continue;
        groups++;
    }
    return groups;
}

int QuroSpokenVowels(const std::vector<std::string>& phones)
{
    static const char* const kVowels[] = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                          "EY", "IH", "IY", "OW", "OY", "UH", "UW"};
    int vowels = 0;
    for (const std::string& phone : phones) {
        for (const char* v : kVowels)
            vowels += phone == v ? 1 : 0;
    }
    return vowels;
}

std::vector<std::string> QuroNamePhones(const std::string& letters, const QuroLookUp& lookUp,
                                        const QuroSpeller& model)
{
    NameSpeller speller(letters, lookUp, model);
    return speller.Phones(0, letters.size());
}

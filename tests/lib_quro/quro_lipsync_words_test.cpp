#include "lib_quro/quro_lipsync_words.h"

#include "lib_quro/quro_lipsync_lts.h"
#include "tests/common/bounded_child.h"
#include "tests/common/test_seed.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A word list as "word word, word": a comma after a word after which a pause may fall.
std::string Shown(const std::vector<QuroTranscriptWord>& words)
{
    std::string shown;
    for (const QuroTranscriptWord& w : words)
        shown += (shown.empty() ? "" : " ") + w.spelling + (w.pauseAfter ? "," : "");
    return shown;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& p : parts)
        joined += (joined.empty() ? "" : " ") + p;
    return joined;
}

// "P IH B" as its phones.
std::vector<std::string> Phones(const std::string& text)
{
    std::istringstream in(text);
    return std::vector<std::string>(std::istream_iterator<std::string>(in),
                                    std::istream_iterator<std::string>());
}

}  // namespace

// Punctuation that lets the speaker pause marks the word before it; a hyphen inside a word, an
// apostrophe and the comma or point of a number do not. Letters with accents read as their plain
// letters, a curly apostrophe as a straight one; another script's letters stay as written.
TEST(TranscriptWords, PausesFollowTheirMarksAndLettersReadPlain)
{
    struct Row {
        const char* text;
        const char* words;
    } rows[] = {
        {"Hank, please sit.", "hank, please sit,"},
        {"Wait -- Bob; no: Pam! Why? (Mum) [Dad]", "wait, bob, no, pam, why, mum, dad,"},
        {"Well-known tea \xe2\x80\x94 then\xe2\x80\xa6 more \xe2\x80\x93 fine - ok",
         "well known tea, then, more, fine, ok"},
        {"Evan\xe2\x80\x99s dog's 'bone' bosses'", "evan's dog's bone bosses"},
        {"Zo\xc3\xab na\xc3\xafve Stra\xc3\x9f"
         "e \xc5\x81\xc3\xb3"
         "d\xc5\xba \xc3\x86sop",
         "zoe naive strasse lodz aesop"},
        {"Pay 1,000 or 3.5, then 42.", "pay 1,000 or 3.5, then 42,"},
        {"\xd0\x9c\xd0\xb0\xd0\xbc\xd0\xb0 said hi", "\xd0\x9c\xd0\xb0\xd0\xbc\xd0\xb0 said hi"},
        {"  \t\n", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Shown(QuroTranscriptWords(row.text)), row.words) << row.text;
}

// Digits read as the number they write, codes digit by digit; letters around them stay a word of
// their own.
TEST(TranscriptWords, DigitsReadAsNumberWords)
{
    struct Row {
        const char* spelling;
        const char* readAs;
    } rows[] = {
        {"42", "forty two"},
        {"1,000", "one thousand"},
        {"1984", "one thousand nine hundred eighty four"},
        {"3.25", "three point two five"},
        {"007", "zero zero seven"},
        {"0", "zero"},
        {"2000000015", "two billion fifteen"},
        {"r2d2", "r two d two"},
        {"4th", "four th"},
        {"pippa's", "pippa's"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Joined(QuroReadAs(row.spelling)), row.readAs) << row.spelling;
}

// The spelling rule gives every lip letter of a name its phone, one for a doubled letter, and
// sounds the rest plausibly enough for the aligner to time them.
TEST(TranscriptWords, SpellingGivesEveryLipLetterItsPhone)
{
    struct Row {
        const char* letters;
        const char* phones;
    } rows[] = {
        {"pippa", "P IH P AH"},       {"bobbed", "B AA B D"},        {"mopsy", "M AA P S IY"},
        {"pumbert", "P AH M B ER T"}, {"zephyra", "Z EH F ER AH"},   {"bimble", "B IH M B AH L"},
        {"vembley", "V EH M B L IY"}, {"hobbin", "HH AA B IH N"},    {"knight", "N IH T"},
        {"pippa's", "P IH P AH Z"},   {"kemper's", "K EH M P ER Z"}, {"tupp'd", "T AH P D"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Joined(QuroSpeltPhones(row.letters)), row.phones) << row.letters;
    // Anything but a ... z and apostrophes has no rule: the aligner falls back on what it hears.
    for (const char* other : {"", "caf\xc3\xa9", "r2", "MAP", "\xd0\xbc\xd0\xb0"})
        EXPECT_TRUE(QuroSpeltPhones(other).empty()) << other;
}

// An ending after an apostrophe sounds as it does after the word's last phone.
TEST(TranscriptWords, EndingsFollowTheLastPhone)
{
    struct Row {
        const char* ending;
        const char* last;
        const char* phones;
    } rows[] = {
        {"s", "AH", "Z"},  {"s", "T", "S"},   {"s", "S", "IH Z"}, {"s", "JH", "IH Z"},
        {"ll", "IY", "L"}, {"ve", "IY", "V"}, {"re", "EY", "ER"}, {"d", "AY", "D"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Joined(QuroEndingPhones(row.ending, row.last)), row.phones)
            << row.ending << " after " << row.last;
}

// Names no dictionary holds come from flite's trained letter-to-sound model, in the dictionary's
// phones: the silent e, a doubled consonant and a vowel pair as the dictionary would say them, and
// every lip letter's phone.
TEST(TranscriptWords, TheModelSpellsNamesInTheDictionarysPhones)
{
    if (QuroModelPhones("map").empty())
        GTEST_SKIP() << "flite's lexicon (libflite1) is not installed";
    struct Row {
        const char* letters;
        const char* phones;
    } rows[] = {
        {"skarrowdale", "S K EH R OW D EY L"},
        {"humbermoop", "HH AH M B ER M UW P"},
        {"pomfrey", "P AA M F R IY"},
        {"bebbington", "B EH B IH NG T AH N"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Joined(QuroModelPhones(row.letters)), row.phones) << row.letters;
    for (const char* other : {"", "caf\xc3\xa9", "r2", "MAP", "pippa's"})
        EXPECT_TRUE(QuroModelPhones(other).empty()) << other;
}

// Vowel groups as written: a y after a consonant is one, a silent final e is none.
TEST(TranscriptWords, WrittenVowelGroupsLeaveASilentFinalEOut)
{
    const std::pair<const char*, int> rows[] = {
        {"abbotmeare", 3}, {"hooleridge", 3},  {"pimmeroake", 3},  {"bramwyn", 2}, {"vembley", 2},
        {"mimsy", 2},      {"skarrowdale", 3}, {"pemmerstoke", 3}, {"bee", 1},     {"e", 1},
    };
    for (const auto& [letters, groups] : rows)
        EXPECT_EQ(QuroWrittenVowels(letters), groups) << letters;
}

// A name the dictionary lacks keeps a vowel for each written vowel group: the model's spelling
// where it keeps them, else the dictionary words the name is made of, else a dictionary word and
// the model's spelling of the rest, else our own rule. The dictionary and the model are tables.
TEST(TranscriptWords, NamesKeepAVowelForEachWrittenVowel)
{
    const std::map<std::string, std::string> dictionary = {
        {"abbot", "AE B AH T"}, {"mere", "M IH R"}, {"hoole", "HH UW L"},
        {"ridge", "R IH JH"},   {"ab", "AE B"},
    };
    const std::map<std::string, std::string> model = {
        {"pibbo", "P IH B OW"},
        {"abbotmere", "AE B AA T M R"},
        {"abbotmeare", "AE B AA T M R"},
        {"meare", "M IY R"},
        {"hooleridge", "HH UW L R IH JH"},
        {"pimmeroake", "P IH M R OW K"},
        {"pemmerstoke", "P EH M ER S T OW K"},
    };
    const QuroLookUp lookUp = [&](const std::string& word, std::vector<std::string>* phones) {
        const auto found = dictionary.find(word);
        if (found != dictionary.end())
            *phones = Phones(found->second);
        return found != dictionary.end();
    };
    const QuroSpeller speller = [&](const std::string& letters) {
        const auto found = model.find(letters);
        return found == model.end() ? std::vector<std::string>() : Phones(found->second);
    };
    struct Row {
        const char* letters;
        const char* phones;
    } rows[] = {
        {"pibbo", "P IH B OW"},                 // the model keeps its vowels
        {"pemmerstoke", "P EH M ER S T OW K"},  // a silent final e stays silent
        {"abbotmere", "AE B AH T M IH R"},      // two dictionary words
        {"abbotmeare", "AE B AH T M IY R"},     // a dictionary word and the model's rest
        {"hooleridge", "HH UW L ER IH JH"},     // its two words lose the e of "-er-": our rule
        {"pimmeroake", "P IH M ER OW K"},       // no word in it: our rule
    };
    for (const Row& row : rows)
        EXPECT_EQ(Joined(QuroNamePhones(row.letters, lookUp, speller)), row.phones) << row.letters;
}

namespace {

// The plain search names were spelt by before: every split into dictionary words, tried in turn,
// and every known word at either end with the rest spelt the same way. The slow reference.
bool EverySplit(const std::string& letters, const QuroLookUp& lookUp, int written,
                const std::vector<std::string>& before, std::vector<std::string>* phones)
{
    for (size_t n = letters.size(); n >= 3; n--) {
        const size_t rest = letters.size() - n;
        std::vector<std::string> first;
        if ((rest > 0 && rest < 3) || !lookUp(letters.substr(0, n), &first) || first.empty())
            continue;
        std::vector<std::string> sofar = before;
        sofar.insert(sofar.end(), first.begin(), first.end());
        if (rest == 0 ? QuroSpokenVowels(sofar) >= written
                      : EverySplit(letters.substr(n), lookUp, written, sofar, phones)) {
            if (rest == 0)
                *phones = sofar;
            return true;
        }
    }
    return false;
}

std::vector<std::string> EverySpelling(const std::string& letters, const QuroLookUp& lookUp,
                                       const QuroSpeller& model)
{
    const int written = QuroWrittenVowels(letters);
    const auto keeps = [written](const std::vector<std::string>& p) {
        return !p.empty() && QuroSpokenVowels(p) >= written;
    };
    const std::vector<std::string> modelled = model(letters);
    if (keeps(modelled))
        return modelled;
    std::vector<std::string> phones;
    if (EverySplit(letters, lookUp, written, {}, &phones))
        return phones;
    for (size_t n = letters.size() - std::min<size_t>(letters.size(), 3); n >= 3; n--) {
        for (const bool atStart : {true, false}) {
            const std::string part = atStart ? letters.substr(0, n) : letters.substr(letters.size() - n);
            const std::string rest = atStart ? letters.substr(n) : letters.substr(0, letters.size() - n);
            std::vector<std::string> known;
            if (!lookUp(part, &known) || known.empty())
                continue;
            const std::vector<std::string> spelt = EverySpelling(rest, lookUp, model);
            std::vector<std::string> joined = atStart ? known : spelt;
            joined.insert(joined.end(), (atStart ? spelt : known).begin(), (atStart ? spelt : known).end());
            if (!spelt.empty() && keeps(joined))
                return joined;
        }
    }
    phones = QuroSpeltPhones(letters);
    return keeps(phones) || modelled.empty() ? phones : modelled;
}

// A dictionary of short words, some without a vowel phone, and a model that knows a few pieces:
// names of a few letters split many ways.
const std::map<std::string, std::string> kShortWords = {
    {"bab", "B AE B"}, {"baba", "B AE B AH"}, {"aba", "AH B AH"},  {"abab", "AH B AE B"},
    {"mab", "M B"},    {"bam", "B M"},        {"amab", "M AE B"},  {"mam", "M AE M"},
    {"ama", "AH M"},   {"maba", "M B AH"},    {"abba", "AE B AH"}, {"bma", "B M AH"},
};
const std::map<std::string, std::string> kModelPieces = {
    {"mamab", "M AE M AE B"},
    {"babam", "B AE B M"},
    {"abam", "AH B AE M"},
    {"mabab", "M B B"},
};

}  // namespace

// Names spelt by the table over positions come out as the plain search of every split spelt them,
// for every name of up to eight letters of a, b and m, and for random longer ones (seeded).
TEST(TranscriptWords, NamesSpellAsTheSearchOfEverySplitDid)
{
    const QuroLookUp lookUp = [](const std::string& word, std::vector<std::string>* phones) {
        const auto found = kShortWords.find(word);
        if (found != kShortWords.end())
            *phones = Phones(found->second);
        return found != kShortWords.end();
    };
    const QuroSpeller model = [](const std::string& letters) {
        const auto found = kModelPieces.find(letters);
        return found == kModelPieces.end() ? std::vector<std::string>() : Phones(found->second);
    };
    std::vector<std::string> names;
    for (size_t length = 1, count = 3; length <= 8; length++, count *= 3) {
        for (size_t code = 0; code < count; code++) {
            std::string name;
            for (size_t i = 0, c = code; i < length; i++, c /= 3)
                name += "abm"[c % 3];
            names.push_back(name);
        }
    }
    unsigned seed = testtools::TestSeed("VELMORA_NAME_SEED", 286);
    for (int i = 0; i < 200; i++) {
        std::string name;
        seed = seed * 1103515245u + 12345u;
        const size_t length = 9 + (seed >> 16) % 10;
        for (size_t k = 0; k < length; k++) {
            seed = seed * 1103515245u + 12345u;
            name += "abmo"[(seed >> 16) % 4];
        }
        names.push_back(name);
    }
    for (const std::string& name : names)
        ASSERT_EQ(Joined(QuroNamePhones(name, lookUp, model)), Joined(EverySpelling(name, lookUp, model)))
            << name;
}

// A long name the dictionary's words split in very many ways, none keeping its vowels: spelt within
// ten seconds (a hang guard; the search of every split took longer than a lifetime), by our own rule
// as the search ends there. Up to 64 letters the name is still searched, beyond it not at all.
TEST(TranscriptWords, ALongNameIsSpeltAtOnce)
{
    const std::map<std::string, std::string> voiceless = {
        {"bab", "B B"}, {"baba", "B B"}, {"aba", "B"}, {"abab", "B B"}};
    const QuroLookUp lookUp = [&](const std::string& word, std::vector<std::string>* phones) {
        const auto found = voiceless.find(word);
        if (found != voiceless.end())
            *phones = Phones(found->second);
        return found != voiceless.end();
    };
    const QuroSpeller model = [](const std::string&) { return std::vector<std::string>(); };
    for (const size_t letters : {40, 64, 65, 200}) {
        std::string name;
        while (name.size() < letters)
            name += name.size() % 2 == 0 ? 'b' : 'a';
        SCOPED_TRACE(name);
        const testtools::BoundedRun run = testtools::RunUnderAddressLimit(
            [&] { return QuroNamePhones(name, lookUp, model).empty() ? 1 : 0; }, 8ul << 30, 10);
        ASSERT_TRUE(run.exited) << (run.timedOut ? "the spelling did not end" : "it did not run");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(QuroNamePhones(name, lookUp, model), QuroSpeltPhones(name));
    }
}

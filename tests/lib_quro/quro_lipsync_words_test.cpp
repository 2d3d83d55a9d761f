#include "lib_quro/quro_lipsync_words.h"

#include "lib_quro/quro_lipsync_lts.h"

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

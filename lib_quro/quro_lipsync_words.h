// The words of a lip-sync transcript as the aligner reads them, and the phones of a spelling the
// dictionary lacks (quro_lipsync_words.cpp). Plain values: nothing is owned or pointed at.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One word of a transcript.
struct QuroTranscriptWord {
    // Lower case Latin letters, those with accents as their plain letters ("zoë" is "zoe"), a typed
    // apostrophe as "'"; digits keep the comma or point between them ("1,000", "3.5"). A word with
    // letters of another script keeps them as written, in UTF-8.
    std::string spelling;
    bool pauseAfter = false;  // a comma, full stop, colon, dash, bracket or the like follows it
};

// The transcript's words in order. Letters, digits, apostrophes inside a word and every character
// beyond ASCII that is not punctuation make words; a hyphen between two letters parts words
// without a pause.
std::vector<QuroTranscriptWord> QuroTranscriptWords(const std::string& text);

// The words a spelling is read as, each to be looked up in the dictionary on its own: a run of
// digits as its number in words ("42" as "forty", "two"; "007" digit by digit), a comma between
// digits as nothing and a point as "point" with the digits after it one by one; a run of letters
// (with its apostrophes) as it stands.
std::vector<std::string> QuroReadAs(const std::string& spelling);

// The CMU phones ("P", "IH", ...) that letters say by our letter-to-sound rule: a, b ... z and
// apostrophes ("pippa's" ends in Z). Every m, b, p, f, v and ph gives its lip phone (a doubled
// letter one phone). Empty when the spelling has anything else: the aligner then falls back on
// what the phone search hears in the word's span.
std::vector<std::string> QuroSpeltPhones(const std::string& letters);

// The phones of an ending after an apostrophe ("s", "d", "ll", "ve", "re", "m", "t"), after a word
// whose last phone is lastPhone; any other ending as its letters say it.
std::vector<std::string> QuroEndingPhones(const std::string& ending, const std::string& lastPhone);

// A dictionary's phones of a word; false when the dictionary lacks it.
using QuroLookUp = std::function<bool(const std::string& word, std::vector<std::string>* phones)>;
// A letter-to-sound model's phones of letters a ... z; empty when it has none.
using QuroSpeller = std::function<std::vector<std::string>(const std::string& letters)>;

// The phones of letters a ... z the dictionary lacks (a name), spelt so that every written vowel
// group keeps a vowel: the model's spelling where it keeps them (QuroWrittenVowels); else the
// dictionary words the letters split into wholly, the longest first part first; else a dictionary
// word at the start or end (the longest) with the rest spelt the same way; else our own rule
// (QuroSpeltPhones), which gives every vowel group a vowel. Empty when none of them spells it.
// A name of more than 64 letters is not split: the model's spelling or our own rule's. Each piece
// is looked up and spelt once, so the time grows as a small power of the length, never by trying
// every split.
std::vector<std::string> QuroNamePhones(const std::string& letters, const QuroLookUp& lookUp,
                                        const QuroSpeller& model);

// The vowel groups letters a ... z write: runs of a, e, i, o and u, and a y after a consonant
// that no vowel follows; a final e after a consonant, silent, is none unless it is the only one.
int QuroWrittenVowels(const std::string& letters);

// The vowels among CMU phones.
int QuroSpokenVowels(const std::vector<std::string>& phones);

// Reading the writer's files back with independent readers: npm swf-parser (through swf_dump.mjs,
// its JSON parsed by a small reader of our own) and ffprobe. Tests skip with the reason when a
// reader is missing.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace swftest {

// A JSON value; lookups of a missing key or index give a null value.
struct Json {
    enum Type { kNull, kBool, kNumber, kString, kArray, kObject } type = kNull;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Json> items;                            // kArray
    std::vector<std::pair<std::string, Json>> members;  // kObject

    const Json& operator[](const char* key) const;
    const Json& operator[](size_t index) const;
    const Json& operator[](int index) const { return (*this)[static_cast<size_t>(index < 0 ? -1 : index)]; }
    bool Has(const char* key) const;
    size_t Size() const { return type == kArray ? items.size() : members.size(); }
    long Int() const { return static_cast<long>(number); }
};

// False when text is not one whole JSON document.
bool ParseJson(const std::string& text, Json& out);

// Null when node and the installed swf-parser are there, else why they are not.
const char* SwfParserMissing();
// The movie as swf-parser reads it; false with the reader's message when it cannot.
bool ReadSwf(const std::string& path, Json& movie, std::string& error);
// Null when Ruffle, puppeteer-core and chromium can play a movie, else why they cannot.
const char* SwfPlayerMissing();
// The picture Ruffle shows of the movie in headless Chromium, width x height pixels, as a PNG at png;
// false with the player's message when it cannot.
bool PlaySwf(const std::string& path, int width, int height, const std::string& png, std::string& error);
// The tags of a tag list (a movie's or a sprite's "tags") of one type, in order.
std::vector<const Json*> TagsOfType(const Json& tags, const char* type);
// Whether any tag, also inside sprites, is one the reader could not parse ("Raw", "RawBody").
bool HasUnparsedTags(const Json& tags);
// A movie the writer saved to path (written: what the save returned) read back whole: fails with why
// when the save failed, the reader refused the file or a tag was not understood.
::testing::AssertionResult ReadSaved(const std::string& path, int written, Json& swf);
// The tags of a list split into frames at each ShowFrame (the last entry holds what follows the
// last ShowFrame).
std::vector<std::vector<const Json*>> SplitFrames(const Json& tags);

// One stream as ffprobe reports it.
struct ProbedStream {
    std::string codecType, codecName, pixelFormat;
    long sampleRate = 0, channels = 0, width = 0, height = 0;
    long packets = 0;
};
// The streams of a file; false with ffprobe's output when it refuses the file.
bool Probe(const std::string& path, std::vector<ProbedStream>& streams, std::string& output);

}  // namespace swftest

// Skips the test when swf-parser cannot run.
#define SWF_NEED_PARSER()                                  \
    do {                                                   \
        if (const char* why = swftest::SwfParserMissing()) \
            GTEST_SKIP() << why;                           \
    } while (0)

// espeak-phones VOICE WORDS-A-MINUTE TEXT SAMPLES: espeak-ng's library says the text in the voice
// at the rate, writes the sound to SAMPLES as 16-bit native-endian samples and prints "rate N",
// then "phone MNEMONIC SAMPLE" for each phoneme as it starts. A process of its own for each text:
// the library keeps state from one synthesis to the next, so that the same text said after others
// comes out as other sound (spoken_phones.h starts this program once for each utterance).
// Exit status 3: the library or a voice is missing; 2: bad arguments; 1: no sound.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The parts of espeak-ng's library interface used here, as its public header lays them out.
struct EspeakEvent {
    int type;  // 7: a phoneme starts; 0 ends the list
    unsigned int uniqueIdentifier;
    int textPosition, length;
    int audioPosition;  // milliseconds
    int sample;         // samples from the start of the sound
    void* userData;
    union {
        int number;
        const char* name;
        char string[8];  // the phoneme's mnemonic, not always terminated
    } id;
};
using EspeakCallback = int (*)(short* samples, int count, EspeakEvent* events);

// What the synthesis collects: the callback has no user pointer of its own.
std::vector<short> gSamples;
std::vector<std::pair<std::string, int>> gStarts;  // mnemonic, sample

int Collect(short* samples, int count, EspeakEvent* events)
{
    if (samples && count > 0)
        gSamples.insert(gSamples.end(), samples, samples + count);
    for (EspeakEvent* e = events; e && e->type != 0; e++) {
        if (e->type == 7)
            gStarts.emplace_back(std::string(e->id.string, strnlen(e->id.string, 8)), e->sample);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: espeak-phones VOICE WORDS-A-MINUTE TEXT SAMPLES\n");
        return 2;
    }
    const char* voice = argv[1];
    const int wordsPerMinute = std::atoi(argv[2]);
    const std::string text = argv[3];
    void* lib = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "the espeak-ng library (libespeak-ng.so.1) is not installed\n");
        return 3;
    }
    int (*initialize)(int output, int bufferMs, const char* path, int options) = nullptr;
    void (*setSynthCallback)(EspeakCallback) = nullptr;
    int (*setVoiceByName)(const char* name) = nullptr;
    int (*setParameter)(int parameter, int value, int relative) = nullptr;
    int (*synth)(const void* text, size_t size, unsigned int position, int positionType, unsigned int end,
                 unsigned int flags, unsigned int* id, void* user) = nullptr;
    int (*synchronize)() = nullptr;
    auto get = [lib](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        return fn != nullptr;
    };
    if (!get(initialize, "espeak_Initialize") || !get(setSynthCallback, "espeak_SetSynthCallback") ||
        !get(setVoiceByName, "espeak_SetVoiceByName") || !get(setParameter, "espeak_SetParameter") ||
        !get(synth, "espeak_Synth") || !get(synchronize, "espeak_Synchronize")) {
        std::fprintf(stderr, "the espeak-ng library lacks a function of its interface\n");
        return 3;
    }
    // Synchronous output; phoneme events; no exit on a fault.
    const int rate = initialize(2, 0, nullptr, 0x0001 | 0x8000);
    if (rate <= 0) {
        std::fprintf(stderr, "the espeak-ng library did not start\n");
        return 3;
    }
    setSynthCallback(Collect);
    if (setVoiceByName(voice) != 0) {
        std::fprintf(stderr, "espeak-ng has no voice %s\n", voice);
        return 3;
    }
    setParameter(1, wordsPerMinute, 0);  // the speaking rate
    const int said = synth(text.c_str(), text.size() + 1, 0, 1, 0, 0, nullptr, nullptr);
    synchronize();
    if (said != 0 || gSamples.empty()) {
        std::fprintf(stderr, "espeak-ng said nothing\n");
        return 1;
    }
    std::FILE* out = std::fopen(argv[4], "wb");
    const bool written =
        out && std::fwrite(gSamples.data(), sizeof(short), gSamples.size(), out) == gSamples.size();
    if (!out || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    std::printf("rate %d\n", rate);
    for (const auto& [name, sample] : gStarts)
        std::printf("phone %s %d\n", name.c_str(), sample);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

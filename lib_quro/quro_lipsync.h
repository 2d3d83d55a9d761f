// The lip-sync engine as the audio layer calls it: five operations on an engine handle, a table of
// function pointers so that the engine can be swapped (tests install a fake). The built-in engine is
// PocketSphinx's English phone recogniser; without its model every analysis answers
// kQuroLipSyncNotAvailable.
#pragma once

#include <cstdint>

// One timed event of the engine's result, 20 bytes as the engine lays them out. The array belongs to
// the engine and goes back through cleanupEventArray.
// The kind of a phoneme event, in the engine's events and in the layer's result alike.
constexpr uint8_t kPhonemeEvent = 1;

struct ast_event {
    int32_t start;        // milliseconds from the start of the sound
    int32_t end;          // milliseconds
    uint32_t engineData;  // the engine's own; never read here
    uint16_t energy;      // relative energy, 0 ... 100
    uint8_t kind;         // kPhonemeEvent; other kinds are ignored
    uint8_t phoneme;      // the engine's phoneme letter
    uint8_t reserved[4];
};
static_assert(sizeof(ast_event) == 20, "the engine's event records are 20 bytes");

using ast_handle = void*;

// The engine's operations. Results are 0 on success, else the engine's own nonzero code.
struct QuroLipSyncEngine {
    int (*initBeam)(ast_handle* handle, int beamWidth);
    int (*tearDownSync)(ast_handle* handle);
    // Analysis of a WAV file without a transcript.
    int (*performSyncTLS)(const char* wavPath, ast_event** events, int* eventCount, ast_handle* handle);
    // Analysis with a dictionary file and a transcript file.
    int (*performSyncTBS)(const char* wavPath, const char* dictionaryPath, const char* textPath,
                          ast_event** events, int* eventCount, ast_handle* handle);
    int (*cleanupEventArray)(ast_event** events, int eventCount);
};

// What an engine answers when it cannot analyse at all (no model installed).
constexpr int kQuroLipSyncNotAvailable = -1000;

// The engine in use: the one installed last, else the built-in one. Never null.
const QuroLipSyncEngine* QuroLipSync();
// Installs an engine (borrowed; it must outlive its use); null goes back to the built-in one.
void SetQuroLipSync(const QuroLipSyncEngine* engine);
// Changes with every engine or model folder installed: events made before are stale.
uint32_t QuroLipSyncSettings();
void QuroLipSyncSettingsChanged();

// The built-in engine on PocketSphinx (quro_lipsync_sphinx.cpp): the English model of the installed
// package, looked for when the engine is set up. It listens for words with the word model and
// aligns their phones; without the word model it listens for phones alone.
const QuroLipSyncEngine* QuroSpeechEngine();
// The folder the built-in engine looks for its models in (holding "en-us/"); null goes back to the
// installed package's. Tests point it at a folder of their own.
void SetQuroSpeechModelFolder(const char* folder);
// The phoneme letter of a CMU phone ("AA", "M", ...); '.', a rest, for silence, noise and unknown names.
char QuroPhoneLetter(const char* cmuPhone);

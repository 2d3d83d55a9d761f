// QEGlobalNames: the engine's fixed name slots, each a 96-byte text holding the running language's
// form of a built-in or legacy content name, filled from the engine string table at start-up and
// read by the name tables afterwards. Plain static arrays, zero at start; nothing is allocated.
#pragma once

#include <cstdint>

// A slot holds at most 95 characters and the terminating zero.
constexpr int kQENameSlotSize = 96;
// The default texture and bump name buffers.
constexpr int kQEDefaultNameSize = 256;

// General names: body parts, cameras, lights, standard channel names, texture names and the
// names of the K2 name table.
extern char gStrArray[93][kQENameSlotSize];
// Names of the older legacy content (with the base material names in slots 916 to 971).
extern char gK3StrArray[975][kQENameSlotSize];
// Names of the newer legacy content (with its material names in slots 544 to 754).
extern char gK4StrArray[806][kQENameSlotSize];
// The whole body-part list of string table 1024, in order.
extern char K4_LOCAL_STR_BodyPartsTable[105][kQENameSlotSize];

// Copies of general slots 59, 60, 56 and 57.
extern char gDefaultMaleTextureName[kQEDefaultNameSize];
extern char gDefaultFemaleTextureName[kQEDefaultNameSize];
extern char gDefaultMaleBumpName[kQEDefaultNameSize];
extern char gDefaultFemaleBumpName[kQEDefaultNameSize];

// The number of names string table 3020 gives gK3StrArray: 916 once filled.
extern int32_t sNumK3Strings;

// Fills every slot from the engine string table in its selected language (GetIndStringAsCString).
// A missing string leaves its slot as it was; a text longer than 95 characters is cut at a
// character boundary. Slot 92 loses one trailing line feed or carriage return. Runs on the
// thread that starts the engine, before names are translated; afterwards the slots are only read.
void ReadGlobalStrings();
// The older legacy names except the material slots, then ReadGlobalStringsK4.
void ReadGlobalStringsK3();
// All of gK4StrArray.
void ReadGlobalStringsK4();
// The base material slots 916 to 971 of gK3StrArray.
void ReadGlobalMaterialStringsK3();

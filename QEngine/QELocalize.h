// QELocalize: the data-driven translation of names between their native form (the English text
// of the engine string table) and their local form (the text of the language selected when the
// maps are built): eight string maps, two per name family. Each map is null until its family's
// build operation creates it; the maps own their texts and are never emptied or freed.
#pragma once

#include <cstddef>

class BMapStringToString;

// Actor and general names (actors, node kinds, deformer and magnet names).
extern BMapStringToString* gKorvu5NativeToLocalNames;
extern BMapStringToString* gKorvu5LocalToNativeNames;
// Channel names.
extern BMapStringToString* gK5ParmNativeToLocalNames;
extern BMapStringToString* gK5ParmLocalToNativeNames;
// Material and shader-node name parts; native keys are lower case.
extern BMapStringToString* gK5MaterialNativeToLocalNames;
extern BMapStringToString* gK5MaterialLocalToNativeNames;
// Library folder names; local keys are lower case.
extern BMapStringToString* gLibNativeToLocalNames;
extern BMapStringToString* gLibLocalToNativeNames;

// Master lists of the string table: string (9999, minor) lists major ids M, comma-separated;
// string (M, 0) counts M's names and (M, 1) .. (M, count) are the names.
enum {
    kMasterNames_MajorId = 9999,
    kMasterNames_GeneralMinorId = 1,
    kMasterNames_LibMinorId = 2,
    kMasterNames_ParmMinorId = 3,
    kMasterNames_MatMinorId = 4,
};

// Native actor or general name into its local form with gKorvu5NativeToLocalNames: the whole
// name, else a name ending in '_' or ' ' and digits as the translation of what stands before the
// separator, then the separator and digits. True when the translation was written into `out`
// (`outSize` bytes); false, `out` untouched, without a map, a translation or the room for it.
bool LocalizeKorvu5ActorNames(const char* name, char* out, size_t outSize);
// The same from local to native form with gKorvu5LocalToNativeNames.
bool DeLocalizeKorvu5ActorNames(const char* name, char* out, size_t outSize);

// Adds every name pair of the tables that master list (majorId, minorId) names: the English text
// keyed to the selected language's text and back, keys lower-cased when asked. A pair either of
// whose texts is missing is left out. Switches the table's language and puts it back.
void SetupAllNativeLocalMappings(BMapStringToString* nativeToLocal, BMapStringToString* localToNative,
                                 const int& majorId, const int& minorId, bool lowerNativeKeys,
                                 bool lowerLocalKeys);

// Each creates and fills its family's pair of maps, once: nothing without an engine string table,
// while its selected language is "English", or when the family's maps exist. Run on one thread
// while nothing else reads the string table or the maps.
void BuildKorvuNameMaps();
void BuildKorvuParmNameMaps();
void BuildKorvuMaterialNameMaps();
void BuildLibNameMaps();

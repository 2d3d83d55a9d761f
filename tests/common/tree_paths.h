// Paths of the source and build trees the tests were built from. They are compiled into one small
// unit of their own, so that no other test file's object depends on where the clone lies and the
// compiler cache serves a clone in another folder.
#pragma once

#include <string>

namespace treepaths {

const char* SourceDir();
// relative ("tests/data/x") below the source tree, whatever folder the test program runs in.
std::string InSource(const std::string& relative);
const char* BuildDir();
// The program, and the part-document tool.
const char* VelmoraExe();
const char* MakeWizardParts();
// The tool that writes shipped documents again (tools/resave-documents).
const char* ResaveDocuments();
// The program that plays a BVH take onto a scene's figure (tools/make-3d-content runs it).
const char* TakeToKeys();
// The npm modules the SWF read-back runs and the script that dumps a file with them.
const char* SwfReaderModules();
const char* SwfDumpScript();
// The generated Lua binding sources.
const char* PkgQuroCpp();
const char* PkgRvCpp();
const char* PkgRvGuiCpp();
// The loadable modules of the module-loading tests.
const char* BaseTestModule();
const char* BaseTestModuleNoEntry();
const char* BaseTestModuleFailing();
// The failing calls as a module to preload (failing_calls_preload.cpp).
const char* FailingCallsPreload();
// A module with a thread-local slot (thread_slot_module.cpp).
const char* ThreadSlotModule();
// The program that says one text through espeak-ng's library (espeak_phones.cpp).
const char* EspeakPhones();

}  // namespace treepaths

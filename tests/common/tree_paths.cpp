/*
 * Returns the tree and tool paths compiled into this unit as macros, so callers link to a function
 * and never see the macro; whether a path exists is left for the caller to find out.
 */
#include "tests/common/tree_paths.h"

namespace treepaths {

const char* SourceDir()
{
    return VELMORA_SOURCE_DIR;
}
// Joins with one slash and does not normalise: "tests/data/x" gives the source folder followed by
// "/tests/data/x". The string is the caller's own, so a c_str() taken from it ends with it.
std::string InSource(const std::string& relative)
{
    return std::string(VELMORA_SOURCE_DIR) + "/" + relative;
}
const char* BuildDir()
{
    return VELMORA_BUILD_DIR;
}
const char* VelmoraExe()
{
    return VELMORA_EXE;
}
const char* MakeWizardParts()
{
    return MAKE_WIZARD_PARTS;
}
const char* ResaveDocuments()
{
    return RESAVE_DOCUMENTS;
}
const char* TakeToKeys()
{
    return TAKE_TO_KEYS;
}
const char* SwfReaderModules()
{
    return VELMORA_SWF_READER_MODULES;
}
const char* SwfDumpScript()
{
    return VELMORA_SWF_DUMP_SCRIPT;
}
const char* PkgQuroCpp()
{
    return PKG_QURO_CPP;
}
const char* PkgRvCpp()
{
    return PKG_RV_CPP;
}
const char* PkgRvGuiCpp()
{
    return PKG_RV_GUI_CPP;
}
const char* BaseTestModule()
{
    return BASE_TEST_MODULE;
}
const char* BaseTestModuleNoEntry()
{
    return BASE_TEST_MODULE_NOENTRY;
}
const char* BaseTestModuleFailing()
{
    return BASE_TEST_MODULE_FAILING;
}
const char* FailingCallsPreload()
{
    return FAILING_CALLS_PRELOAD;
}
const char* ThreadSlotModule()
{
    return THREAD_SLOT_MODULE;
}
const char* EspeakPhones()
{
    return ESPEAK_PHONES;
}

}  // namespace treepaths

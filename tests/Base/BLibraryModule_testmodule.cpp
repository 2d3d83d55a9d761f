// A plug-in module for the loadable-module tests, built in three variants: the normal one, one
// without an entry (TESTMODULE_NO_ENTRY) and one whose entry fails (TESTMODULE_FAIL).
#include "Base/BLibraryModule.h"

namespace {

int gDeleted = 0;

class TestPlugin : public BPlugin {
public:
    TestPlugin(const char* name, long flags) : BPlugin(name, "shader", "a test node", 1, 0, 4, flags) {}
    ~TestPlugin() override { ++gDeleted; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int* testModuleDeletedCount()
{
    return &gDeleted;
}

#ifndef TESTMODULE_NO_ENTRY
extern "C" __attribute__((visibility("default"))) int initLibModule(BLibraryModule* module)
{
    static TestPlugin kept("kept", 0);  // the module's own: never deleted by the loader
    module->SetModuleInfo("Test module", "1.0", "A module for tests", 7, 8);
    module->AddPlugin(new TestPlugin("owned", BPlugin::kPluginOwnedByModule));
    module->AddPlugin(&kept);
#ifdef TESTMODULE_FAIL
    return 3;
#else
    return 0;
#endif
}
#endif

// A shader plug-in module for the plug-in loader's tests, built three times: SHADER_PLUGIN_NAME
// names its node kind, SHADER_PLUGIN_RESULT is what its entry answers. Its descriptors are made with
// the program's own QEPluginShaderNode, which the test program exports.
#include "Base/BLibraryModule.h"
#include "QEngine/QEPluginShaderNode.h"

namespace {

QEQuenfelShaderNode* CreateNothing(XMLStringRes*)
{
    return nullptr;
}

QR_rgbColor ShadeGreen(QR_World*, SMP_node*, int)
{
    return {0, 1, 0};
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int initLibModule(BLibraryModule* module)
{
    module->SetModuleInfo(SHADER_PLUGIN_NAME, "1.0", "A test module", 1, 0);
    auto* descriptor =
        new QEPluginShaderNode(SHADER_PLUGIN_NAME, SHADER_PLUGIN_NAME, "a test kind",
                               BPlugin::kPluginOwnedByModule, 2, 0, &CreateNothing, &ShadeGreen);
    // A module that wants localised texts keeps the string table its record carries.
    descriptor->mStringTable = module->StringTable();
    module->AddPlugin(descriptor);
    return SHADER_PLUGIN_RESULT;
}

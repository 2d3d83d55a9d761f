// Shader plug-in modules: a folder of three test modules, the second failing in its entry.
#include "Base/BLibraryModule.h"
#include "QEngine/QEQuenfelInterface.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// The build passes the folder in as a macro; the module names used below must match the files
// built into it.
const std::string kFolder = QE_SHADER_PLUGIN_DIR;

TEST(QEShaderPlugins, TheFirstFailureStopsLoadingAndIsReturned)
{
    ASSERT_TRUE(QEQuenfelInterface::AddStdShaderNodes());
    // The indexes used below hold only if no module is loaded yet.
    ASSERT_EQ(QEQuenfelInterface::msLibModules.Count(), 0);
    // The string table has to be in place before the modules load, because their entry picks it up
    // from the record at that moment.
    ShippedStrings strings;
    ASSERT_TRUE(strings.Loaded());
    // 7 is the failing module's own result, handed back unchanged.
    EXPECT_EQ(QEQuenfelInterface::LoadShaderPlugins(kFolder.c_str()), 7);
    QEQuenfelNodeCreationTable& table = QEQuenfelInterface::msNodeCreationTable;
    QEQuenfelNodeCreationTableItem* first = table.ItemByName("plugin_a_first");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->mDescriptor, nullptr);
    // Calling through the descriptor runs code inside the module, which shows that it is still
    // mapped.
    const QR_rgbColor shaded = first->mDescriptor->mShade(nullptr, nullptr, 0);
    EXPECT_EQ(shaded.g, 1.0f);
    // The module's entry found the engine's string table on its record and kept it.
    EXPECT_EQ(first->mDescriptor->mStringTable, gXMLStringRes);
    EXPECT_EQ(QEQuenfelInterface::msLibModules[0]->StringTable(), gXMLStringRes);
    EXPECT_EQ(table.ItemByName("plugin_b_failing"), nullptr);
    EXPECT_EQ(table.ItemByName("plugin_c_third"), nullptr);

    // The failing module is gone; the third is listed but was never loaded.
    ASSERT_EQ(QEQuenfelInterface::msLibModules.Count(), 2);
    EXPECT_TRUE(QEQuenfelInterface::msLibModules[0]->IsReady());
    // With the failing module removed, index 1 is the third one; operator[] counts from 0 here.
    EXPECT_FALSE(QEQuenfelInterface::msLibModules[1]->IsReady());
    EXPECT_EQ(QEQuenfelInterface::msLibModules[1]->PluginCount(), 0);

    // Unloading also takes the modules' kinds out of the creation table, so first is not used
    // after this.
    QEQuenfelInterface::UnloadShaderPlugins();
    EXPECT_EQ(QEQuenfelInterface::msLibModules.Count(), 0);
    EXPECT_EQ(table.ItemByName("plugin_a_first"), nullptr);
    EXPECT_NE(table.ItemByName("movie"), nullptr);  // the standard kinds stay
}

TEST(QEShaderPlugins, AMissingFolderLoadsNothing)
{
    TempFolder empty;
    // The table may already hold kinds from other tests, so the count is compared with itself.
    const int kinds = QEQuenfelInterface::msNodeCreationTable.Count();
    // A folder that does not exist and one that is empty both count as success with nothing
    // loaded.
    EXPECT_EQ(QEQuenfelInterface::LoadShaderPlugins((empty.Path() + "/absent").c_str()), 0);
    EXPECT_EQ(QEQuenfelInterface::LoadShaderPlugins(empty.Path().c_str()), 0);
    EXPECT_EQ(QEQuenfelInterface::msLibModules.Count(), 0);
    EXPECT_EQ(QEQuenfelInterface::msNodeCreationTable.Count(), kinds);
}

TEST(QEShaderPlugins, ModulesExportTheirEntryUnmangled)
{
    if (!testtools::HaveTool("nm"))
        GTEST_SKIP() << "nm is not installed (tools/install-deps)";
    for (const char* name : {"a_first", "b_failing", "c_third"}) {
        SCOPED_TRACE(name);
        // nm marks a global function in the code section with "T". A C++ mangled entry would be
        // listed under a longer name, and the search for the plain one would fail.
        const testtools::ToolResult listed =
            testtools::RunTool({"nm", "-D", "--defined-only", kFolder + "/" + name + ".korvushader"});
        ASSERT_EQ(listed.status, 0) << listed.out;
        EXPECT_NE(listed.out.find(" T initLibModule\n"), std::string::npos) << listed.out;
    }
}

}  // namespace

#include "lib_quro/quro_scriptmanagerhook.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"

#include <gtest/gtest.h>

namespace {

// Without an application no script manager is installed, so layer scripts do not run.
TEST(QuroScriptManager, NoneUntilTheApplicationInstallsOne)
{
    EXPECT_EQ(QuroScriptManager(), nullptr);
    EXPECT_EQ(QuroScriptHost(), nullptr);
    QuroDoc doc;
    QuroLayer layer;
    layer.SetLayerScript("/nowhere/script.lua");
    layer.RunLayerScript();  // a no-op, not a crash
    EXPECT_EQ(QuroScriptManager(), nullptr);
}

}  // namespace

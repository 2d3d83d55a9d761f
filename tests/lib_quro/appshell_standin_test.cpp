#include "lib_quro/appshell_standin.h"

#include <gtest/gtest.h>

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"

namespace {

TEST(MainLayer, ActivatingAToolNamesItInTheDocument)
{
    QuroDoc doc;
    MainLayer main(&doc);
    ToolScript bones("RV_ManipulateBones");
    main.ActivateTool(&bones);
    EXPECT_EQ(main.CurrentTool(), &bones);
    EXPECT_STREQ(doc.CurrentTool(), "RV_ManipulateBones");
    main.ActivateTool(nullptr);
    EXPECT_EQ(main.CurrentTool(), nullptr);
    EXPECT_STREQ(doc.CurrentTool(), "");
}

// Without an application no script manager is installed, so layer scripts do not run.
TEST(QuroScriptManager, NoneUntilTheApplicationInstallsOne)
{
    EXPECT_EQ(QuroScriptManager(), nullptr);
    QuroDoc doc;
    QuroLayer layer;
    layer.SetLayerScript("/nowhere/script.lua");
    layer.RunLayerScript();   // a no-op, not a crash
    EXPECT_EQ(QuroScriptManager(), nullptr);
}

}  // namespace

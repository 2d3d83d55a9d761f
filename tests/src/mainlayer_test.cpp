#include "src/mainlayer.h"

#include <gtest/gtest.h>

#include "lib_quro/qurodoc.h"
#include "src/scripting/scriptmanager.h"

namespace {

TEST(MainLayer, ActivatingAToolNamesItInTheDocument)
{
    QuroDoc doc;
    ScriptManager manager;
    MainLayer main(&doc);
    ToolScript bones(&manager);
    bones.fTableName = "RV_ManipulateBones";
    main.ActivateTool(&bones);
    EXPECT_EQ(main.CurrentTool(), &bones);
    EXPECT_STREQ(doc.CurrentTool(), "RV_ManipulateBones");
    main.ActivateTool(nullptr);
    EXPECT_EQ(main.CurrentTool(), nullptr);
    EXPECT_STREQ(doc.CurrentTool(), "");
}

}  // namespace

#include "lib_quro/appshell_standin.h"

#include <gtest/gtest.h>

#include "lib_quro/qurodoc.h"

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
    EXPECT_EQ(Quro::GetScriptManager(), nullptr);
}

}  // namespace

#include "Base/BError.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class RecordingAlert : public BAlert {
public:
    int Show(BError::TYPE kind, long id, const char* text) override
    {
        log.push_back("show " + std::to_string(kind) + " " + std::to_string(id) + " " + text);
        return 7;
    }
    int Show(BError::TYPE kind, long a, long b, long c) override
    {
        log.push_back("ids " + std::to_string(kind) + " " + std::to_string(a) + " " + std::to_string(b) +
                      " " + std::to_string(c));
        return 8;
    }
    int SimpleYesNo(long, long) override { return 1; }
    int SimpleOkCancel(long, long) override { return 2; }
    void SimpleOk(long a, long) override { log.push_back("ok " + std::to_string(a)); }
    std::vector<std::string> log;
};

// An installed alert object cannot be removed again, so both phases share one test.
TEST(BError, WithoutAlertObjectNothingBlocksThenEverythingForwards)
{
    static RecordingAlert recorder;
    if (BError::AlertObject() == nullptr) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(BError::SimpleYesNo(1, 2), 0);
        EXPECT_EQ(BError::SimpleOkCancel(1, 2), 0);
        EXPECT_EQ(BError::Show(BError::kError, 1031L, "disk full"), 0);
        EXPECT_EQ(BError::Show(BError::kError, 1L, 2L, 3L), 0);
        BError::SimpleOk(156, 148);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("disk full"), std::string::npos);
        // A numbered alert has no words without its alert object: its bare numbers say nothing to
        // a reader of a run without windows, whose caller tells the failure itself.
        EXPECT_EQ(err.find("Alert 2: 1 2 3"), std::string::npos) << err;
        EXPECT_EQ(err.find("Alert: 156 148"), std::string::npos) << err;
        // A warning in its own words (the engine's refused folder) has no alert number to show.
        testing::internal::CaptureStderr();
        berrorPutWarning("The 3D engine does not use the folder /tmp/x.");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "The 3D engine does not use the folder /tmp/x.\n");
        EXPECT_EQ(BError::SetAlertObject(nullptr), nullptr);
        EXPECT_EQ(BError::AlertObject(), nullptr);
    }
    BError::SetAlertObject(&recorder);
    EXPECT_EQ(BError::Show(BError::kError, 5L, "text"), 7);
    EXPECT_EQ(BError::Show(BError::kWarning, 4L, 5L, 6L), 8);
    EXPECT_EQ(BError::SimpleYesNo(0, 0), 1);
    EXPECT_EQ(BError::SimpleOkCancel(0, 0), 2);
    BError::SimpleOk(9, 0);
    EXPECT_EQ(BError::SetAlertObject(nullptr), &recorder);
    testing::internal::CaptureStdout();
    bWarning("100% %s done");
    unsigned char pascal[] = "\x05hello world";
    PutWarning(pascal);
    bWarning(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% %s donehello");
    ASSERT_EQ(recorder.log.size(), 5u);
    EXPECT_EQ(recorder.log[0], "show 2 5 text");
    EXPECT_EQ(recorder.log[1], "ids 0 4 5 6");
    EXPECT_EQ(recorder.log[2], "ok 9");
    EXPECT_EQ(recorder.log[3], "show 0 0 100% %s done");
    EXPECT_EQ(recorder.log[4], "show 0 0 hello");
}

}  // namespace

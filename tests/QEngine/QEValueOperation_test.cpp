// Value operations: the seven kinds, the key table, binding a source by names, what is written,
// and what happens when a source or owner goes.
#include "QEngine/QEValueOperation.h"

#include "Base/BFile.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

struct ValueOpTest : ::testing::Test {
    void SetUp() override
    {
        savedMovie = gMovie;
        scene.mMovie->SetNumbFrames(30, kFrameCountQuiet);
        owner = MakeActor("lHand");
        driver = MakeActor("rHand");
        target = AddParm(owner, "bend");
        source = AddParm(driver, "curl");
    }
    void TearDown() override { gMovie = savedMovie; }
    QEActor3D* MakeActor(const char* name)
    {
        QEActor3D* a = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        a->SetInternalName(name);
        a->SetName(name);
        scene.AddActorToEnd(a, false, false);
        return a;
    }
    QEParm* AddParm(QEActor3D* actor, const char* name)
    {
        QEParm* p = new QEParm(0x80001, &scene, nullptr);
        p->IParm(name, 0, 20, actor, 0);
        actor->AddParm(p);
        return p;
    }
    QEValueOperation* Make(QESceneObject::ID id)
    {
        QEValueOperation* op = dynamic_cast<QEValueOperation*>(QEScene::CreateObject(id, &scene, nullptr));
        EXPECT_NE(op, nullptr) << std::hex << id;
        return op;
    }
    // Deletes the scene's channels before the scene (actors do not own them yet).
    ~ValueOpTest() override
    {
        for (QEActor3D* a : {owner, driver})
            while (a->mParmList->Count() > 0)
                a->DeleteParm(static_cast<QEParm*>(a->mParmList->NthItem(1)));
    }

    QEScene scene{nullptr, nullptr};
    QEActor3D* owner = nullptr;
    QEActor3D* driver = nullptr;
    QEParm* target = nullptr;
    QEParm* source = nullptr;
    QEMovie* savedMovie = nullptr;
};

std::string ReadAll(const std::string& path)
{
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

}  // namespace

TEST_F(ValueOpTest, KindsCombineOwnerAndSource)
{
    struct Case {
        QESceneObject::ID id;
        float expected;
    } cases[] = {
        {QEValueOperation::kPlusID, 12.5f},       {QEValueOperation::kMinusID, 7.5f},
        {QEValueOperation::kTimesID, 25.0f},      {QEValueOperation::kDivideByID, 4.0f},
        {QEValueOperation::kDivideIntoID, 0.25f}, {QEValueOperation::kDeltaAddID, 11.25f},
    };
    for (const Case& c : cases) {
        QEValueOperation* op = Make(c.id);
        ASSERT_NE(op, nullptr);
        if (auto* delta = dynamic_cast<QEValueOpDeltaAdd*>(op))
            delta->mDelta = 0.5f;
        float result = 0.0f;
        op->PerformOp(10.0f, 2.5f, &result);
        EXPECT_FLOAT_EQ(result, c.expected) << std::hex << c.id;
        delete op;
    }
    QEValueOperation* divide = Make(QEValueOperation::kDivideByID);
    float r = 0.0f;
    divide->PerformOp(1.0f, 0.0f, &r);
    EXPECT_TRUE(std::isinf(r));
    delete divide;
}

TEST_F(ValueOpTest, ChannelFollowsItsSource)
{
    QEValueOperation* op = Make(QEValueOperation::kPlusID);
    op->SetOtherParm(source);
    EXPECT_STREQ(op->mParmName, "curl");
    EXPECT_STREQ(op->mActorName, "rHand");
    EXPECT_STREQ(op->mFigureName, "");
    target->AddValueOperation(op);
    EXPECT_EQ(op->mOwner, target);
    target->SetValue(10.0f);
    source->SetValue(2.5f);
    EXPECT_FLOAT_EQ(target->GetValue(), 12.5f);
    scene.mValueOpsSuspended = true;
    EXPECT_FLOAT_EQ(target->GetValue(), 10.0f);
    scene.mValueOpsSuspended = false;

    // A second operation on the same source is refused.
    QEValueOperation* again = Make(QEValueOperation::kTimesID);
    again->SetOtherParm(source);
    target->AddValueOperation(again);
    EXPECT_EQ(target->NumValueOperations(), 1);
    delete again;
}

TEST_F(ValueOpTest, KeyTableAddsTheCurveValue)
{
    auto* op = dynamic_cast<QEValueOpKey*>(Make(QEValueOperation::kKeyID));
    ASSERT_NE(op, nullptr);
    float r = 0.0f;
    op->PerformOp(3.0f, 5.0f, &r);
    EXPECT_FLOAT_EQ(r, 3.0f);
    op->AddKey(0.0f, 0.0f);
    op->AddKey(10.0f, 100.0f);
    op->UpdateKeys();
    struct Case {
        float source, added;
    } cases[] = {{5.0f, 50.0f}, {-3.0f, 0.0f}, {20.0f, 100.0f}, {2.5f, 25.0f}};
    for (const Case& c : cases) {
        op->PerformOp(1.0f, c.source, &r);
        EXPECT_FLOAT_EQ(r, 1.0f + c.added) << c.source;
    }
    op->ClearKeys();
    EXPECT_EQ(op->NumKeys(), 0);
    op->AddKey(2.0f, 7.0f);
    for (float s : {-10.0f, 2.0f, 50.0f}) {
        op->PerformOp(0.0f, s, &r);
        EXPECT_FLOAT_EQ(r, 7.0f) << s;
    }
    delete op;
}

TEST_F(ValueOpTest, DeletingTheSourceDeletesTheOperation)
{
    QEValueOperation* op = Make(QEValueOperation::kMinusID);
    op->SetOtherParm(source);
    target->AddValueOperation(op);
    ASSERT_EQ(target->NumValueOperations(), 1);
    driver->DeleteParm(source);
    source = nullptr;
    EXPECT_EQ(target->NumValueOperations(), 0);
    target->SetValue(4.0f);
    EXPECT_FLOAT_EQ(target->GetValue(), 4.0f);
}

TEST_F(ValueOpTest, BindsLazilyByNames)
{
    QEValueOperation* op = Make(QEValueOperation::kPlusID);
    target->AddValueOperation(op);
    op->SetOtherParmByName(nullptr, "rHand", "nope");
    EXPECT_EQ(op->mSource, nullptr);
    target->SetValue(1.0f);
    source->SetValue(2.0f);
    EXPECT_FLOAT_EQ(target->GetValue(), 1.0f);
    std::snprintf(op->mParmName, sizeof op->mParmName, "%s", "curl");
    EXPECT_FLOAT_EQ(target->GetValue(), 3.0f);
    EXPECT_EQ(op->mSource, source);
}

TEST_F(ValueOpTest, SourceActorSetByTheReaderIsSearchedAlone)
{
    QEActor3D* prop = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    prop->SetInternalName("box");
    scene.AddActorToEnd(prop, false, false);
    QEParm* onProp = AddParm(prop, "curl");
    QEValueOperation* op = Make(QEValueOperation::kPlusID);
    op->mSourceActor = prop;
    target->AddValueOperation(op);
    op->SetOtherParmByName("_NO_FIG_", "rHand", "curl");
    EXPECT_EQ(op->mSource, onProp);
    prop->DeleteParm(onProp);
}

TEST_F(ValueOpTest, WritesKeywordNamesAndExtras)
{
    const std::string path = ::testing::TempDir() + "valueop.txt";
    auto* delta = dynamic_cast<QEValueOpDeltaAdd*>(Make(QEValueOperation::kDeltaAddID));
    auto* table = dynamic_cast<QEValueOpKey*>(Make(QEValueOperation::kKeyID));
    auto* unbound = dynamic_cast<QEValueOpKey*>(Make(QEValueOperation::kKeyID));
    delta->mDelta = 0.5f;
    delta->SetOtherParm(source);
    table->SetOtherParm(source);
    table->AddKey(0.0f, 1.0f);
    table->AddKey(4.0f, 2.5f);
    BFile* out = BFile::OpenFile(path.c_str(), BFile::kBFileWrite | BFile::kBFileCreate, false);
    ASSERT_NE(out, nullptr);
    delta->WriteValueOp(out);
    unbound->WriteValueOp(out);
    table->WriteValueOp(out);
    delete out;
    EXPECT_EQ(
        ReadAll(path),
        "\t\t\tvalueOpDeltaAdd\n\t\t\t\t_NO_FIG_\n\t\t\t\trHand\n\t\t\t\tcurl\n\t\t\tdeltaAddDelta 0.500000\n"
        "\t\t\tvalueOpKey\n\t\t\t\t_NO_FIG_\n\t\t\t\trHand\n\t\t\t\tcurl\n\t\t\t\tbeginValueKeys\n"
        "\t\t\t\t\tvalueKey 0 1\n\t\t\t\t\tvalueKey 4 2.5\n\t\t\t\tendValueKeys\n");
    delete delta;
    delete table;
    delete unbound;
    std::remove(path.c_str());
}

/*
 * Checks a registry that keeps properties in the order they were attached, finds them by id and
 * drives their life cycle for one owner. Attaching calls Initialize, and leaving the registry
 * calls Terminate and then Release. LoggedProperty writes these calls into a string shared by the
 * test, so the expected text fixes both which calls happen and in what order. Tests clear the log
 * after their setup to see only the step in question.
 */
#include "Base/BPropertyRegistery.h"

#include "Base/BFile.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Records every call into a shared log; writes its id into the file.
class LoggedProperty : public BDynamicProperty {
public:
    // The log is held by reference and must outlive the property.
    LoggedProperty(uint32_t id, std::string& log, bool initOk = true, bool termOk = true)
        : BDynamicProperty(id), mLog(log), mInitOk(initOk), mTermOk(termOk)
    {}
    bool Initialize(void* owner) override
    {
        // The "o" marks a non-null owner, so "I7o " means that property 7 was initialized with
        // one.
        mLog += "I" + std::to_string(mID) + (owner ? "o " : " ");
        return mInitOk;
    }
    bool Terminate(void*) override
    {
        mLog += "T" + std::to_string(mID) + " ";
        return mTermOk;
    }
    void Release() override
    {
        // Logged first, so that the members are read before the base class does its part of the
        // release.
        mLog += "R" + std::to_string(mID) + " ";
        BDynamicProperty::Release();
    }
    void Write(BFile* file, void*) override { file->printf("prop %u\n", mID); }

private:
    std::string& mLog;
    bool mInitOk;
    bool mTermOk;
};

class BPropertyRegisteryTest : public testing::Test {
protected:
    // Only the address matters: it stands for the owner handed to each callback.
    int owner = 0;
    // As a member of the fixture it outlives the registries in the test bodies, whose destructors
    // still write to it.
    std::string log;
};

TEST_F(BPropertyRegisteryTest, AttachesInOrderAndFindsById)
{
    BPropertyRegistery reg(&owner);
    EXPECT_EQ(reg.GetCapacity(), 8);
    EXPECT_TRUE(reg.AttachProperty(new LoggedProperty(7, log), false));
    EXPECT_TRUE(reg.AttachProperty(new LoggedProperty(3, log), false));
    // A failed Initialize makes the result false but does not take the property out again, which
    // is why the count below is 3.
    EXPECT_FALSE(reg.AttachProperty(new LoggedProperty(4, log, false), false));
    EXPECT_EQ(log, "I7o I3o I4o ");
    EXPECT_EQ(reg.GetCount(), 3);
    EXPECT_EQ(reg.GetIdxFromName(3), 1);
    EXPECT_EQ(reg.GetIdxFromName(9), -1);
    EXPECT_EQ(reg.GetEntryByIdx(0)->GetID(), 7u);
    EXPECT_EQ(reg.GetEntryByIdx(3), nullptr);
    EXPECT_EQ(reg.GetEntryByName(3), reg.GetProperty(3));
    EXPECT_EQ(reg.GetProperty(9), nullptr);
    EXPECT_TRUE(reg.HasProperty(7, false));
    EXPECT_FALSE(reg.HasProperty(9, true));
    EXPECT_FALSE(reg.AttachProperty(nullptr, false));
    LoggedProperty spare(1, log);
    EXPECT_FALSE(reg.SetProperty(7, nullptr));
    EXPECT_TRUE(reg.SetProperty(7, &spare));
    EXPECT_FALSE(reg.SetProperty(9, &spare));
    // Although spare has id 1, the entry found under 7 still answers with 7.
    EXPECT_EQ(reg.GetProperty(7)->GetID(), 7u);
}

TEST_F(BPropertyRegisteryTest, DuplicateIdWithoutReplaceChangesNothing)
{
    BPropertyRegistery reg(&owner);
    reg.AttachProperty(new LoggedProperty(7, log), false);
    // On the stack, since a refused duplicate is not taken over and remains the caller's. It is
    // refused before Initialize, so the log stays empty.
    LoggedProperty duplicate(7, log);
    log.clear();
    EXPECT_FALSE(reg.AttachProperty(&duplicate, false));
    EXPECT_EQ(log, "");
    EXPECT_EQ(reg.GetCount(), 1);
    EXPECT_NE(reg.GetEntryByIdx(0), &duplicate);
}

TEST_F(BPropertyRegisteryTest, ReplaceTakesTheOldPlace)
{
    BPropertyRegistery reg(&owner);
    reg.AttachProperty(new LoggedProperty(1, log), false);
    reg.AttachProperty(new LoggedProperty(2, log), false);
    reg.AttachProperty(new LoggedProperty(3, log), false);
    LoggedProperty* fresh = new LoggedProperty(2, log);
    log.clear();
    EXPECT_TRUE(reg.AttachProperty(fresh, true));
    // The old property is terminated and released before the new one is initialized, so the two
    // are never active together. The new one takes over index 1.
    EXPECT_EQ(log, "T2 R2 I2o ");
    EXPECT_EQ(reg.GetCount(), 3);
    EXPECT_EQ(reg.GetEntryByIdx(1), fresh);
}

TEST_F(BPropertyRegisteryTest, RemoveTerminatesThenReleases)
{
    BPropertyRegistery reg(&owner);
    reg.AttachProperty(new LoggedProperty(1, log), false);
    reg.AttachProperty(new LoggedProperty(2, log, true, false), false);
    log.clear();
    // The result is that of Terminate, but the property is released and removed even when it
    // fails. The second call returns false because the id is gone.
    EXPECT_FALSE(reg.RemoveProperty(2));
    EXPECT_EQ(log, "T2 R2 ");
    EXPECT_EQ(reg.GetCount(), 1);
    EXPECT_FALSE(reg.RemoveProperty(2));
    EXPECT_TRUE(reg.RemoveProperty(1));
    EXPECT_TRUE(reg.IsEmpty());
}

TEST_F(BPropertyRegisteryTest, DestructionTerminatesAllBeforeReleasingAny)
{
    {
        // The inner block ends the registry's life before the log is compared.
        BPropertyRegistery reg(&owner);
        reg.AttachProperty(new LoggedProperty(1, log), false);
        reg.AttachProperty(new LoggedProperty(2, log, true, false), false);
        reg.AttachProperty(new LoggedProperty(3, log), false);
        log.clear();
    }
    // All are terminated before the first is released, so during Terminate every other property
    // still exists. The failure of property 2 does not stop the rest.
    EXPECT_EQ(log, "T1 T2 T3 R1 R2 R3 ");
}

TEST_F(BPropertyRegisteryTest, SaveAllWritesInAttachmentOrder)
{
    TempFolder tmp;
    std::string path = tmp / "props.txt";
    {
        BPropertyRegistery reg(&owner);
        reg.AttachProperty(new LoggedProperty(9, log), false);
        reg.AttachProperty(new LoggedProperty(4, log), false);
        BFile file(path.c_str(), "w");
        ASSERT_TRUE(file.IsOpen());
        reg.SaveAll(&file, nullptr);
        // Closing the file puts the text on disk before it is read back.
        file.Close();
        reg.PurgeAll();
        EXPECT_EQ(reg.GetCount(), 0);
    }
    EXPECT_EQ(TempFolder::Read(path), "prop 9\nprop 4\n");
}

TEST(BDynamicProperty, DefaultsSucceedAndWriteNothing)
{
    BDynamicProperty* p = new BDynamicProperty(0x4D4F5250u);
    EXPECT_EQ(p->GetID(), 0x4D4F5250u);
    EXPECT_TRUE(p->Initialize(nullptr));
    EXPECT_TRUE(p->Terminate(nullptr));
    // The default must not touch the file, since it is null here.
    p->Write(nullptr, nullptr);
    p->Release();
}

}  // namespace

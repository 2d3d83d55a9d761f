/*
 * Checks how QEScene::CreateObject turns an id into an object and how qeDeleteSceneObject removes
 * one. A factory hook is asked first, the table of registered classes comes next, and the created
 * hook sees whatever object results. The hooks and the current scene are static state shared by
 * the whole program, so each test puts back what it replaces. The created objects belong to the
 * caller, which is why the tests hold them in a unique_ptr.
 */
#include "QEngine/QEObjectFactory.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The two lists grow together: data[i] is the custom pointer that came with created[i].
struct HookLog {
    std::vector<QESceneObject*> created;
    std::vector<void*> data;
};
// The hook is a plain function and reaches the log of the running test through this pointer. It is
// null between tests, and RecordCreated then records nothing.
HookLog* gHooks = nullptr;

void RecordCreated(QESceneObject* object, void* data)
{
    if (gHooks) {
        gHooks->created.push_back(object);
        gHooks->data.push_back(data);
    }
}

// Makes plain scene objects for the id 0x7777 only.
QESceneObject* MakeSeven(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    // Null means that the hook declines the id, not that creation has failed.
    return id == 0x7777 ? new QESceneObject(id, scene, handler) : nullptr;
}

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gHooks = &log;
        QESceneObject::msObjectCreatedFunc = RecordCreated;
        // The same address as gHooks, so a test can tell that the custom pointer reached the hook
        // unchanged.
        QESceneObject::msObjectCreatedFuncCustomData = &log;
    }
    void TearDown() override { gHooks = nullptr; }

    HookLog log;
    // Members are constructed before SetUp runs, so these take the earlier values before SetUp
    // overwrites the statics, and they give them back only after the test body and TearDown.
    Restore<QESceneObject::ObjectFactoryFunc> keepFactory{QESceneObject::msObjectFactoryFunc};
    Restore<QESceneObject::ObjectCreatedFunc> keepCreated{QESceneObject::msObjectCreatedFunc};
    Restore<void*> keepData{QESceneObject::msObjectCreatedFuncCustomData};
    Restore<QEScene*> keepCurrent{QEScene::msCurrentScene};
};

TEST_F(FactoryTest, UnregisteredIdsGiveNullAndNoCreatedHook)
{
    // 0x7777 belongs here because no test hook is installed: MakeSeven is what makes that id valid
    // in the next test.
    const QESceneObject::ID unknown[] = {0x0, 0x7777, 0x40001, 0x80001, 0xc0001, 0x20000, 0xFFFFFFFFu};
    for (QESceneObject::ID id : unknown)
        EXPECT_EQ(QEScene::CreateObject(id, nullptr, nullptr), nullptr) << std::hex << id;
    EXPECT_TRUE(log.created.empty());
}

TEST_F(FactoryTest, FactoryHookObjectIsReturnedAndSeenByCreatedHook)
{
    QESceneObject::msObjectFactoryFunc = MakeSeven;
    QEScene scene(nullptr, nullptr);
    QESceneObjectHandler handler;
    // Declared after the scene and the handler it points to, so it is destroyed before either of
    // them.
    std::unique_ptr<QESceneObject> object(QEScene::CreateObject(0x7777, &scene, &handler));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetType(), 0x7777u);
    EXPECT_EQ(object->mScene, &scene);
    EXPECT_EQ(object->mHandler, &handler);
    ASSERT_EQ(log.created.size(), 1u);
    EXPECT_EQ(log.created[0], object.get());
    EXPECT_EQ(log.data[0], &log);
}

TEST_F(FactoryTest, FactoryHookDecliningLeavesTheTable)
{
    QESceneObject::msObjectFactoryFunc = MakeSeven;
    std::unique_ptr<QESceneObject> actor(QEScene::CreateObject(QESceneObject::kBodyPartID, nullptr, nullptr));
    ASSERT_NE(actor, nullptr);
    EXPECT_NE(dynamic_cast<QEActor3D*>(actor.get()), nullptr);
    // One entry and not two: the declined attempt does not reach the created hook.
    ASSERT_EQ(log.created.size(), 1u);
    EXPECT_EQ(log.created[0], actor.get());
}

struct RegisteredCase {
    QESceneObject::ID id;
    bool isActor;
    bool isFigure;
};

TEST_F(FactoryTest, TableMakesTheRegisteredClassesInTheCurrentSceneForNull)
{
    QEScene current(nullptr, nullptr);
    QEScene::msCurrentScene = &current;
    // Both classes are made with a null scene and must end up in the current one. The null
    // handler, in contrast, stays null.
    const RegisteredCase cases[] = {{QESceneObject::kBodyPartID, true, false},
                                    {QESceneObject::kFigureID, false, true}};
    for (const RegisteredCase& c : cases) {
        std::unique_ptr<QESceneObject> object(QEScene::CreateObject(c.id, nullptr, nullptr));
        ASSERT_NE(object, nullptr) << std::hex << c.id;
        EXPECT_EQ(object->GetType(), c.id);
        EXPECT_EQ(object->mScene, &current);
        EXPECT_EQ(object->mHandler, nullptr);
        EXPECT_EQ(dynamic_cast<QEActor3D*>(object.get()) != nullptr, c.isActor);
        EXPECT_EQ(dynamic_cast<QEFigure*>(object.get()) != nullptr, c.isFigure);
    }
    EXPECT_EQ(log.created.size(), 2u);
}

TEST_F(FactoryTest, NoCurrentSceneGivesAnObjectWithoutScene)
{
    QEScene::msCurrentScene = nullptr;
    std::unique_ptr<QESceneObject> object(
        QEScene::CreateObject(QESceneObject::kBodyPartID, nullptr, nullptr));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->mScene, nullptr);
}

TEST_F(FactoryTest, RegisterAllRunsOnce)
{
    QEngineRegisterAll();
    QEngineRegisterAll();
    // After the repeated registration the figure id must still give an object.
    std::unique_ptr<QESceneObject> figure(QEScene::CreateObject(QESceneObject::kFigureID, nullptr, nullptr));
    EXPECT_NE(figure, nullptr);
}

int gDeletedCount = 0;
void CountDeleted(QESceneObject*)
{
    ++gDeletedCount;
}

TEST(QEObjectFactory, DeleteSceneObjectDeletesAndIgnoresNull)
{
    Restore<QESceneObject::ObjectDeletedFunc> keep(QESceneObject::msObjectDeletedFunc);
    QESceneObject::msObjectDeletedFunc = CountDeleted;
    gDeletedCount = 0;
    BDynamicArray<QESceneObject*> list;
    // Made directly and not through CreateObject, so the ids need not be registered for this test.
    list.Append(new QESceneObject(0x80024, nullptr, nullptr));
    list.Append(new QESceneObject(0x80025, nullptr, nullptr));
    list.BVoidPtrArray::DoForEach(qeDeleteSceneObject);
    qeDeleteSceneObject(nullptr);
    // Two objects give two calls of the deleted hook; the null call adds none.
    EXPECT_EQ(gDeletedCount, 2);
}

}  // namespace

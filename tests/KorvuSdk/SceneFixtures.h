// SceneFixtures: a started universe on the shipped content with the default scene and the test
// figure opened in it.
#ifndef TESTS_KORVUSDK_SCENEFIXTURES_H
#define TESTS_KORVUSDK_SCENEFIXTURES_H

#include "Plugin/KorvuSdk/KvrScene.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "tests/KorvuSdk/UniverseFixtures.h"

#include <gtest/gtest.h>
#include <string>

struct FigureSceneTest : UniverseTest {
    FigureSceneTest() { started = universe.BigBang(); }
    void SetUp() override
    {
        ASSERT_EQ(started, 0);
        ASSERT_EQ(scene.OpenDefaultScene(), 0);
        const std::string figure = ShippedContent() + "/Runtime/libraries/character/TestFigure.wf2";
        ASSERT_EQ(scene.ReadFigureFile(figure.c_str()), 0);
        ASSERT_EQ(scene.DoInventory(), 0);
    }
    KvrUniverse universe{BPath(ShippedContent().c_str()), kInstancedByApplication};
    long started = -1;
    KvrScene scene{&universe};
};

#endif

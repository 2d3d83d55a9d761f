// ChannelFixtures: an actor with the standard channels in a small scene, channels blocks read into
// it from memory and written to a private folder.
#ifndef TESTS_QENGINE_CHANNELFIXTURES_H
#define TESTS_QENGINE_CHANNELFIXTURES_H

#include "QEngine/QEActor3D.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QEParser.h"
#include "QEngine/QESceneParse.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

struct ChannelsTest : ::testing::Test {
    ChannelsTest() : flags(gIOFlags), version(gFileVersion)
    {
        gIOFlags = kIOIdle;
        gFileVersion = 5.0f;
        gSkippedChannel = 0;
        actor->AddStandardParms(nullptr);
    }
    ~ChannelsTest() override { gSkippedChannel = 0; }

    // Reads "{ channels { body } }" into actor (the parser's data).
    void Read(const std::string& body, QEActor3D* into = nullptr, const char* keyword = "channels")
    {
        MemoryFile file(std::string("{\n") + keyword + "\n{\n" + body + "}\n}\n");
        QEParser parser;
        parser.SetScene(&s.scene);
        parser.SetData(into != nullptr ? into : actor);
        parser.AddCommand("channels", actorBlockCmd_channelsBlock, 0);
        parser.AddCommand("ikchannels", actorBlockCmd_channelsBlock, 0);
        ASSERT_EQ(parser.ParseAsciiStream(&file), 0);
    }
    int Count() const { return actor->GetParmList()->Count(); }

    Restore<uint32_t> flags;
    Restore<float> version;
    LayerScene s{30};
    QEActor3D* actor = s.actor;
};

struct ChannelWriteTest : ChannelsTest {
    std::string Channels(QEActor3D* a = nullptr)
    {
        const std::string path = folder / "channels.txt";
        {
            BFile file(path.c_str(), "w");
            EXPECT_TRUE(WriteChannelsBlock(&file, a != nullptr ? a : actor));
        }
        return FileText(path);
    }
    // The blocks of a written channels block, by their header lines.
    static bool HasBlock(const std::string& text, const std::string& keyword)
    {
        return text.find("\t\t" + keyword + " ") != std::string::npos;
    }
    TempFolder folder{"qechannels-test"};
};

#endif

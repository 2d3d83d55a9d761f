// Value operations in channel blocks: the keyword and three name lines each kind writes, the delta
// and key-table lines, and how a read resolves the source channel with and without the figure name.
#include "QEngine/QEChannelsBlockCommands.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QEValueOperation.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Fixture around one scene with two loose actors, owner and source. A test declares the actors it
// wants found by name, reads channel text into an actor with Read and gets the written form back
// from Channels.
struct ValueOpsTest : ::testing::Test {
    ValueOpsTest()
    {
        gIOFlags = kIOStandard;  // a scene read
        // Actors named earlier in the file are found through the scene's top-level parser.
        s.scene.InitParser();
    }
    ~ValueOpsTest() override
    {
        // The pointer is cleared because s, a member, is destroyed only after this body has run;
        // it must not be left holding a deleted parser.
        delete s.scene.mParser;
        s.scene.mParser = nullptr;
    }
    void Declare(QEActor3D* a, const char* name)
    {
        s.scene.mParser->AddNamedItem(s.scene.mParser->FindCommand("actor"), name, a);
    }
    void Read(const std::string& body, QEActor3D* into)
    {
        // The body goes inside an outer block and a channels block of its own, so it must end with
        // a newline to keep the closing brace on its own line.
        MemoryFile file("{\nchannels\n{\n" + body + "}\n}\n");
        QEParser parser;
        parser.SetScene(&s.scene);
        parser.SetData(into);
        parser.AddCommand("channels", actorBlockCmd_channelsBlock, 0);
        // A failed ASSERT here leaves only Read, not the calling test, which goes on with whatever
        // was read so far.
        ASSERT_EQ(parser.ParseAsciiStream(&file), 0);
    }
    std::string Channels(QEActor3D* a)
    {
        const std::string path = folder / "channels.txt";
        {
            // The inner scope ends the BFile before FileText opens the same path, so no buffered
            // text is missed.
            BFile file(path.c_str(), "w");
            EXPECT_TRUE(WriteChannelsBlock(&file, a));
        }
        return FileText(path);
    }
    // Four channels "c1" .. "c4" of the actor to be sources.
    void SourceChannels(QEActor3D* a)
    {
        Read("rotateX c1\n{\n}\nrotateY c2\n{\n}\nrotateZ c3\n{\n}\nscale c4\n{\n}\n", a);
    }

    // Declared first, so it saves gIOFlags before the constructor's body changes them and puts
    // them back last, after the scene and the folder are gone.
    Restore<uint32_t> flags{gIOFlags};
    FigureScene s;
    QEActor3D* owner = s.FreeActor("owner");
    QEActor3D* source = s.FreeActor("source");
    TempFolder folder{"qevalueops-test"};
};

}  // namespace

TEST_F(ValueOpsTest, OperationsReadAndWriteInListOrder)
{
    // The source must be declared and have its channels before owner is read, since the operations
    // look them up by name while the block is parsed.
    Declare(source, "source");
    SourceChannels(source);
    const std::string x = "c1", y = "c2", z = "c3";
    // Each operation takes three lines after its keyword: figure, actor, channel. The first names
    // a figure that does not exist here, which must not matter in a scene read.
    Read(
        "rotateX op\n{\n"
        "valueOpDeltaAdd\nsomeFigure\nsource\n" +
            x +
            "\ndeltaAddDelta 0.5\n"
            "valueOpPlus\n_NO_FIG_\nsource\n" +
            y +
            "\n"
            "valueOpDeltaAdd\n_NO_FIG_\nsource\n" +
            z +
            "\ndeltaAddDelta 2\n"
            "valueOpKey\n_NO_FIG_\nsource\n" +
            "c4" +
            "\nbeginValueKeys\nendValueKeys\n"
            "}\n",
        owner);
    QEParm* channel = owner->FindParmByInternalName("op");
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->NumValueOperations(), 4);
    // Operations are counted from 1 in file order, so 1 and 3 are the two delta-adds, with the
    // plus between them and the key operation last.
    auto* first = dynamic_cast<QEValueOpDeltaAdd*>(channel->NthValueOperation(1));
    auto* third = dynamic_cast<QEValueOpDeltaAdd*>(channel->NthValueOperation(3));
    ASSERT_TRUE(first != nullptr && third != nullptr);
    EXPECT_EQ(first->mDelta, 0.5f) << "each delta belongs to the operation just before it";
    EXPECT_EQ(third->mDelta, 2.0f);
    EXPECT_EQ(first->mSource, source->FindParmByInternalName("c1"))
        << "a scene read resolves by actor and channel";
    EXPECT_EQ(channel->NthValueOperation(2)->GetType(), QEValueOperation::kPlusID);

    const std::string text = Channels(owner);
    // The first operation was read with "someFigure" but is written with "_NO_FIG_": the line
    // comes from the resolved source, an actor without a figure, and not from the text read.
    const std::string expected = "\t\t\tvalueOpDeltaAdd\n\t\t\t\t_NO_FIG_\n\t\t\t\tsource\n\t\t\t\t" + x +
                                 "\n\t\t\tdeltaAddDelta 0.500000\n"
                                 "\t\t\tvalueOpPlus\n\t\t\t\t_NO_FIG_\n\t\t\t\tsource\n\t\t\t\t" +
                                 y +
                                 "\n"
                                 "\t\t\tvalueOpDeltaAdd\n\t\t\t\t_NO_FIG_\n\t\t\t\tsource\n\t\t\t\t" +
                                 z +
                                 "\n\t\t\tdeltaAddDelta 2.000000\n"
                                 "\t\t\tvalueOpKey\n\t\t\t\t_NO_FIG_\n\t\t\t\tsource\n\t\t\t\t" +
                                 "c4" + "\n\t\t\t\tbeginValueKeys\n\t\t\t\tendValueKeys\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;

    // Read back into another actor: the same operations, written the same.
    QEActor3D* copy = s.FreeActor("copy");
    // Cuts out what lies between the first and the last brace, because Read puts its own channels
    // frame around the body.
    Read(text.substr(text.find('{') + 1, text.rfind('}') - text.find('{') - 1), copy);
    // The comparison starts at the header of "op", so blocks written ahead of it do not count. If
    // the header were absent, substr would throw and fail the test.
    const auto opBlock = [](const std::string& t) { return t.substr(t.find("\t\trotateX op\n")); };
    EXPECT_EQ(opBlock(Channels(copy)), opBlock(text));
}

TEST_F(ValueOpsTest, TheFigureNameCountsOnlyWhenAFigureIsUpdated)
{
    // Two figures whose roots share the internal name "hip"; the file's figure is the second.
    QEFigure* one = s.NewFigure("One", 1);
    QEFigure* two = s.NewFigure("Two", 2);
    QEActor3D* hip1 = s.Root(one, "hip", {0, 0, 0}, {0, 1, 0});
    QEActor3D* hip2 = s.Root(two, "hip", {0, 0, 0}, {0, 1, 0});
    hip1->SetInternalName("hip");
    hip2->SetInternalName("hip");
    // Only the first hip is declared, so a lookup by actor name alone can give nothing but hip1,
    // while both hips own a channel "c2".
    Declare(hip1, "hip");
    SourceChannels(hip1);
    SourceChannels(hip2);
    // The figure line names Two and the actor line names "hip", so the two ways of resolving lead
    // to different actors: hip1 by name alone, hip2 through the figure.
    const std::string block =
        std::string("rotateY follow\n{\nvalueOpTimes\n") + two->GetInternalName() + "\nhip\nc2\n}\n";
    struct Case {
        const char* name;
        uint32_t flags;
        QEActor3D* expected;
    };
    const Case cases[] = {
        {"a scene read: actor and channel alone", kIOStandard, hip1},
        {"a pose onto an existing figure: the file's figure", kIOStandard | kIOUpdateExisting, hip2},
    };
    for (const Case& c : cases) {
        // A new reader for each case keeps the operation count at 1; on a shared actor the second
        // read would meet the channel of the first.
        QEActor3D* reader = s.FreeActor(c.name);
        gIOFlags = c.flags;
        Read(block, reader);
        QEParm* channel = reader->FindParmByInternalName("follow");
        ASSERT_NE(channel, nullptr) << c.name;
        ASSERT_EQ(channel->NumValueOperations(), 1) << c.name;
        QEValueOperation* op = channel->NthValueOperation(1);
        ASSERT_NE(op->mSource, nullptr) << c.name;
        EXPECT_EQ(op->mSource->GetActor(), c.expected) << c.name;
        // In the second case the two members differ on purpose: the source channel is on hip2,
        // while the actor found by name stays hip1.
        EXPECT_EQ(op->mSourceActor, hip1) << c.name << ": the hint actor is kept";
    }
    // The written figure line names the source's figure.
    gIOFlags = kIOStandard;
    // Under the scene flags the block resolves to hip1, so the write must give the name of One
    // although the text that was read says Two.
    QEActor3D* reader = s.FreeActor("writer");
    Read(block, reader);
    EXPECT_NE(
        Channels(reader).find(std::string("\t\t\tvalueOpTimes\n\t\t\t\t") + one->GetInternalName() + "\n"),
        std::string::npos);
}

TEST_F(ValueOpsTest, LinesWithoutTheirOperationChangeNothing)
{
    Declare(source, "source");
    SourceChannels(source);
    // The first deltaAddDelta and the valueKey come before any operation, and the second
    // deltaAddDelta follows a plus, which takes no delta. The closing initValue shows that parsing
    // goes on after the unknown actor "nobody".
    Read(
        "rotateZ lone\n{\ndeltaAddDelta 3\nvalueKey 1 2\nvalueOpPlus\n_NO_FIG_\nsource\nc1\ndeltaAddDelta 3\n"
        "valueOpMinus\n_NO_FIG_\nnobody\nnothing\ninitValue 7\n}\n",
        owner);
    QEParm* channel = owner->FindParmByInternalName("lone");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetInitValue(), 7.0f);
    ASSERT_EQ(channel->NumValueOperations(), 2) << "an unresolved operation is still added";
    EXPECT_EQ(channel->NthValueOperation(2)->mSource, nullptr);
    // Reading the block again adds no second operation on the same source.
    Read("rotateZ lone\n{\nvalueOpPlus\n_NO_FIG_\nsource\nc1\n}\n", owner);
    EXPECT_EQ(channel->NumValueOperations(), 2);
    // An operation without a source is not written.
    const std::string text = Channels(owner);
    EXPECT_NE(text.find("valueOpPlus"), std::string::npos);
    EXPECT_EQ(text.find("valueOpMinus"), std::string::npos);
    // Neither stray delta may stick to the plus operation, so no delta line comes out.
    EXPECT_EQ(text.find("deltaAddDelta"), std::string::npos);
}

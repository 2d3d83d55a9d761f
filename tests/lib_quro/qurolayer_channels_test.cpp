#include "lib_quro/qurolayer.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/qurodoc.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(QuroLayerChannels, DescriptorDefaults)
{
    QuroLayerChannel info;
    info.channelID = 7;
    info.subChannelCount = 9;
    info.isAngle = true;
    QuroLayer::InitChannelInfo(&info);
    EXPECT_EQ(info.channelID, 0);
    EXPECT_EQ(info.icon, nullptr);
    EXPECT_STREQ(info.name, "");
    EXPECT_FALSE(info.separatorAfter);
    EXPECT_EQ(info.subChannelCount, 1);
    EXPECT_FALSE(info.selectionBased);
    EXPECT_FALSE(info.drawSwitchBar);
    EXPECT_FALSE(info.switchBarGreen);
    EXPECT_TRUE(info.showsInGraph);
    EXPECT_FALSE(info.isAngle);
}

TEST(QuroLayerChannels, BaseEntries)
{
    struct Row {
        int index;
        int id;
        const char* name;
        int subChannels;
        bool separator, switchBar, green, inGraph, angle;
    };
    const Row rows[] = {
        {0, 10000, "Layer Translation", 1, false, false, false, true, false},
        {2, 10002, "Layer Z Rotation", 1, false, false, false, true, true},
        {4, 10004, "Layer X Rotation", 1, false, false, false, true, true},
        {8, 10008, "Path Following", 1, true, false, false, true, false},
        {11, 10011, "Physics Force Field", 1, true, false, false, true, false},
        {12, 10012, "Layer Visibility", 1, false, true, true, true, false},
        {15, 10015, "Auto Shading", 1, false, false, false, true, false},
        {16, 10016, "Layer Shadow", 8, false, true, false, false, false},
        {17, 10017, "Layer Shading", 8, false, true, false, false, false},
        {18, 10018, "Layer Motion Blur", 6, false, true, false, false, false},
        {19, 10019, "Perspective Shadow", 5, false, true, false, false, false},
        {20, 10020, "Outline", 3, true, true, false, false, false},
        {21, 10100, "Camera Tracking", 1, false, false, false, true, false},
        {23, 10102, "Camera Roll", 1, false, false, false, true, true},
        {24, 10103, "Camera Pan/Tilt", 1, false, false, false, true, true},
        {25, 10021, "All Channels", 50, true, false, false, false, false},
    };
    QuroLayer layer;
    for (const Row& row : rows) {
        QuroLayerChannel info;
        layer.GetChannelInfo(row.index, &info);
        EXPECT_EQ(info.channelID, row.id) << row.index;
        EXPECT_STREQ(info.name, row.name) << row.index;
        EXPECT_EQ(info.subChannelCount, row.subChannels) << row.index;
        EXPECT_EQ(info.separatorAfter, row.separator) << row.index;
        EXPECT_EQ(info.drawSwitchBar, row.switchBar) << row.index;
        EXPECT_EQ(info.switchBarGreen, row.green) << row.index;
        EXPECT_EQ(info.showsInGraph, row.inGraph) << row.index;
        EXPECT_EQ(info.isAngle, row.angle) << row.index;
        EXPECT_FALSE(info.selectionBased) << row.index;
    }
}

TEST(QuroLayerChannels, OutsideTheListLeavesDefaults)
{
    QuroLayer layer;
    for (int index : {-1, 26, 99}) {
        QuroLayerChannel info;
        info.channelID = 5;
        layer.GetChannelInfo(index, &info);
        EXPECT_EQ(info.channelID, 0) << index;
        EXPECT_EQ(info.subChannelCount, 1) << index;
        EXPECT_EQ(layer.Channel(index, 0, nullptr), nullptr) << index;
    }
}

TEST(QuroLayerChannels, SubChannels)
{
    QuroDoc doc;
    QuroLayer layer;
    EXPECT_EQ(layer.Channel(0, 0, nullptr), &layer.fTranslation);
    EXPECT_EQ(layer.Channel(0, 5, nullptr), &layer.fTranslation);  // single entries ignore sub
    EXPECT_EQ(layer.Channel(2, 0, nullptr), &layer.fRotationZ);
    EXPECT_EQ(layer.Channel(4, 0, nullptr), &layer.fRotationX);
    EXPECT_EQ(layer.Channel(10, 0, nullptr), &layer.PhysicsOptions()->fMotorSpeed);
    EXPECT_EQ(layer.Channel(11, 0, nullptr), &layer.PhysicsOptions()->fForceVector);
    EXPECT_EQ(layer.Channel(16, 0, &doc), &layer.fLayerShadow);
    EXPECT_EQ(layer.Channel(16, 7, &doc), &layer.fShadowNoiseScale);
    EXPECT_EQ(layer.Channel(16, 8, &doc), nullptr);
    EXPECT_EQ(layer.Channel(16, -1, &doc), nullptr);
    EXPECT_EQ(layer.Channel(17, 4, &doc), &layer.fShadingContraction);
    EXPECT_EQ(layer.Channel(18, 5, &doc), &layer.fMotionBlurRadius);
    EXPECT_EQ(layer.Channel(19, 4, &doc), &layer.fPerspectiveColor);
    EXPECT_EQ(layer.Channel(19, 5, &doc), nullptr);
    EXPECT_EQ(layer.Channel(20, 2, &doc), &layer.fOutlineColor);
    EXPECT_EQ(layer.Channel(20, 3, &doc), nullptr);
    EXPECT_EQ(layer.Channel(21, 0, nullptr), nullptr);
    EXPECT_EQ(layer.Channel(21, 0, &doc), &doc.fCameraTrack);
    EXPECT_EQ(layer.Channel(22, 0, &doc), &doc.fCameraZoom);
    EXPECT_EQ(layer.Channel(23, 0, &doc), &doc.fCameraRoll);
    EXPECT_EQ(layer.Channel(24, 0, &doc), &doc.fCameraPanTilt);
}

TEST(QuroLayerChannels, AllChannelsCountsThroughTheOtherEntries)
{
    QuroDoc doc;
    QuroLayer layer;
    EXPECT_EQ(layer.Channel(25, 16, &doc), &layer.fLayerShadow);
    std::vector<AnimChannel*> expected;
    for (int i = 0; i < 25; i++) {
        QuroLayerChannel info;
        layer.GetChannelInfo(i, &info);
        for (int j = 0; j < info.subChannelCount; j++)
            expected.push_back(layer.Channel(i, j, &doc));
    }
    ASSERT_EQ(expected.size(), 50u);
    for (int j = 0; j < 50; j++)
        EXPECT_EQ(layer.Channel(25, j, &doc), expected[static_cast<size_t>(j)]) << j;
    EXPECT_EQ(layer.Channel(25, 50, &doc), nullptr);
    EXPECT_EQ(layer.Channel(25, -1, &doc), nullptr);
    EXPECT_EQ(layer.Channel(25, 46, &doc), &doc.fCameraTrack);
    EXPECT_EQ(layer.Channel(25, 46, nullptr), nullptr);
}

// A kind with two entries of its own in front of the base list.
class TwoChannelLayer : public QuroLayer {
public:
    int NumChannels() override { return QuroLayer::NumChannels() + 2; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override
    {
        if (index >= 2) {
            QuroLayer::GetChannelInfo(index - 2, info);
            return;
        }
        InitChannelInfo(info);
        info->channelID = 20000 + index;
        info->subChannelCount = index == 0 ? 1 : 3;
    }
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override
    {
        if (index == 0)
            return &fOwn;
        if (index == 1)
            return (sub >= 0 && sub < 3) ? &fTriple[sub] : nullptr;
        return QuroLayer::Channel(index - 2, sub, doc);
    }
    AnimVal fOwn;
    AnimVal fTriple[3];
};

TEST(QuroLayerChannels, KindEntriesComeFirstAndCountInAllChannels)
{
    QuroDoc doc;
    TwoChannelLayer layer;
    QuroLayerChannel info;
    layer.GetChannelInfo(27, &info);
    EXPECT_EQ(info.channelID, 10021);
    EXPECT_EQ(info.subChannelCount, 54);
    EXPECT_EQ(layer.Channel(27, 0, &doc), &layer.fOwn);
    EXPECT_EQ(layer.Channel(27, 3, &doc), &layer.fTriple[2]);
    EXPECT_EQ(layer.Channel(27, 4, &doc), &layer.fTranslation);
    EXPECT_EQ(layer.Channel(27, 53, &doc), &doc.fCameraPanTilt);
    EXPECT_EQ(layer.Channel(27, 54, &doc), nullptr);
    // Whole-layer operations reach the kind's channels too.
    layer.fTriple[1].SetValue(77, 1.0f);
    EXPECT_EQ(layer.AnimDuration(), 77);
}

}  // namespace

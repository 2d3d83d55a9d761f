// QuroLayer's channel list: the 26 entries of the base layer (see the map atop qurolayer.h), their
// descriptions and their sub-channels. Kinds put their own entries in front and pass the rest on
// with the index shifted; "All Channels" always counts through the kind's whole list.
#include "lib_quro/qurolayer.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"

namespace {

// Bits for BaseEntry::flags, combined with | and unpacked one by one in GetChannelInfo. An entry
// with 0 still shows in the graph, because kNotInGraph is the one bit that is stored as its
// opposite.
enum : unsigned {
    kSeparatorAfter = 1u << 0,
    kSwitchBar = 1u << 1,
    kSwitchBarGreen = 1u << 2,
    kNotInGraph = 1u << 3,
    kAngle = 1u << 4
};

// One row of the base channel table. The row's position is the index callers pass; channelID is a
// separate number that does not follow it: row 21 has 10100, while row 25 has 10021.
struct BaseEntry {
    int32_t channelID;
    const char* icon;
    const char* name;
    // How many values of sub Channel() accepts for a grouped row. It must equal the length of the
    // matching pointer array there, since the range check relies on it.
    int32_t subChannels;
    unsigned flags;
};

// Positions in kBaseEntries, which are also case numbers in Channel(). Inserting or moving a row
// means changing these constants and the switch together, or the range checks cover the wrong
// entries.
constexpr int kShadowEntry = 16;
constexpr int kOutlineEntry = 20;
constexpr int kFirstCameraEntry = 21;
constexpr int kLastCameraEntry = 24;
constexpr int kAllChannelsEntry = 25;

// Row order must match the cases in Channel(). The array size is fixed, so a surplus row does not
// compile, but a missing one compiles and leaves a zeroed row with null strings at the end.
const BaseEntry kBaseEntries[QuroLayer::kBaseChannelCount] = {
    {10000, "channel_layer_t", "/Animation/Channels/LayerTranslation=Layer Translation", 1, 0},
    {10001, "channel_layer_s", "/Animation/Channels/LayerScale=Layer Scale", 1, 0},
    {10002, "channel_layer_rot_z", "/Animation/Channels/LayerZRotation=Layer Z Rotation", 1, kAngle},
    {10003, "channel_layer_rot_y", "/Animation/Channels/LayerYRotation=Layer Y Rotation", 1, kAngle},
    {10004, "channel_layer_rot_x", "/Animation/Channels/LayerXRotation=Layer X Rotation", 1, kAngle},
    {10005, "channel_layer_flip_h", "/Animation/Channels/LayerHorizontalFlip=Layer Horizontal Flip", 1, 0},
    {10006, "channel_layer_flip_v", "/Animation/Channels/LayerVerticalFlip=Layer Vertical Flip", 1, 0},
    {10007, "channel_layer_sh", "/Animation/Channels/LayerShear=Layer Shear", 1, 0},
    {10008, "channel_layer_follow", "/Animation/Channels/PathFollowing=Path Following", 1, kSeparatorAfter},
    {10009, "channel_physics", "/Animation/Channels/PhysicsNudge=Physics Nudge", 1, 0},
    {10010, "channel_physics", "/Animation/Channels/PhysicsMotorSpeed=Physics Motor Speed", 1, 0},
    {10011, "channel_physics", "/Animation/Channels/PhysicsForceField=Physics Force Field", 1,
     kSeparatorAfter},
    {10012, "channel_layer_vis", "/Animation/Channels/LayerVisibility=Layer Visibility", 1,
     kSwitchBar | kSwitchBarGreen},
    {10013, "channel_layer_blur", "/Animation/Channels/LayerBlur=Layer Blur", 1, 0},
    {10014, "channel_layer_alpha", "/Animation/Channels/LayerOpacity=Layer Opacity", 1, 0},
    {10015, "channel_layer_ao", "/Animation/Channels/AutoShading=Auto Shading", 1, 0},
    {10016, "channel_layer_shadow", "/Animation/Channels/LayerShadow=Layer Shadow", 8,
     kSwitchBar | kNotInGraph},
    {10017, "channel_layer_shading", "/Animation/Channels/LayerShading=Layer Shading", 8,
     kSwitchBar | kNotInGraph},
    {10018, "channel_layer_mb", "/Animation/Channels/MotionBlur=Layer Motion Blur", 6,
     kSwitchBar | kNotInGraph},
    {10019, "channel_layer_perspshadow", "/Animation/Channels/PerspectiveShadow=Perspective Shadow", 5,
     kSwitchBar | kNotInGraph},
    {10020, "channel_layer_outline", "/Animation/Channels/Outline=Outline", 3,
     kSwitchBar | kNotInGraph | kSeparatorAfter},
    {10100, "channel_camera_track", "/Animation/Channels/CameraTracking=Camera Tracking", 1, 0},
    {10101, "channel_camera_zoom", "/Animation/Channels/CameraZoom=Camera Zoom", 1, 0},
    {10102, "channel_camera_roll", "/Animation/Channels/CameraRoll=Camera Roll", 1, kAngle},
    {10103, "channel_camera_pantilt", "/Animation/Channels/CameraPanTilt=Camera Pan/Tilt", 1, kAngle},
    // The count of "All Channels" is worked out from the layer's whole list.
    {10021, "channel_layer_all", "/Animation/Channels/AllChannels=All Channels", 0,
     kNotInGraph | kSeparatorAfter},
};

}  // namespace

void QuroLayer::InitChannelInfo(QuroLayerChannel* info)
{
    if (info)
        *info = QuroLayerChannel();
}

// Fills info for one entry of the base list. A null info is ignored, and an index out of range
// leaves the defaults set by InitChannelInfo, so nothing from an earlier use of the same struct
// survives.
void QuroLayer::GetChannelInfo(int index, QuroLayerChannel* info)
{
    if (!info)
        return;
    InitChannelInfo(info);
    if (index < 0 || index >= kBaseChannelCount)
        return;
    const BaseEntry& entry = kBaseEntries[index];
    info->channelID = entry.channelID;
    info->icon = QuroResourceImage(entry.icon);
    info->name = QuroAppString(entry.name);
    info->separatorAfter = (entry.flags & kSeparatorAfter) != 0;
    info->drawSwitchBar = (entry.flags & kSwitchBar) != 0;
    info->switchBarGreen = (entry.flags & kSwitchBarGreen) != 0;
    info->showsInGraph = (entry.flags & kNotInGraph) == 0;
    info->isAngle = (entry.flags & kAngle) != 0;
    info->subChannelCount = entry.subChannels;
    // The table holds 0 for this row, so the count is summed over every entry before the last.
    // With just the 26 base entries that is 16 single channels, 8 + 8 + 6 + 5 + 3 = 30 grouped
    // ones and 4 camera channels, 50 in all.
    if (index == kAllChannelsEntry) {
        int total = 0;
        // The last entry is "All Channels" itself; including it would make this function call
        // itself without end.
        const int last = NumChannels() - 1;
        for (int i = 0; i < last; i++) {
            QuroLayerChannel other;
            GetChannelInfo(i, &other);
            total += other.subChannelCount;
        }
        info->subChannelCount = total;
    }
}

// Collects the channels behind one entry, or behind the whole list for "All Channels". The
// pointers refer to members of the layer or of doc, so the caller must not delete them or keep
// them beyond their owner's life. An index out of range gives an empty vector.
std::vector<AnimChannel*> QuroLayer::EntryChannels(int index, QuroDoc* doc)
{
    std::vector<AnimChannel*> out;
    const int last = NumChannels() - 1;
    if (index < 0 || index > last)
        return out;
    QuroLayerChannel info;
    GetChannelInfo(index, &info);
    // Both the position and the ID have to match; otherwise the last entry is handled like an
    // ordinary one.
    const bool all = index == last && info.channelID == kBaseEntries[kAllChannelsEntry].channelID;
    // "All Channels" is expanded entry by entry here, stopping before last, because asking
    // Channel() for its subs one at a time would walk the list again for each of them.
    for (int i = all ? 0 : index; i < (all ? last : index + 1); i++) {
        if (all)
            GetChannelInfo(i, &info);
        for (int j = 0; j < info.subChannelCount; j++) {
            // Null results are dropped, so without a doc the camera entries add nothing and the
            // vector can be shorter than the entry's subChannelCount.
            if (AnimChannel* channel = Channel(i, j, doc))
                out.push_back(channel);
        }
    }
    return out;
}

// Maps an entry and sub-channel to the channel object itself, not a copy, so changes through the
// pointer alter the layer or the doc. Entries with a single channel ignore sub: Channel(0, 5)
// still gives fTranslation.
AnimChannel* QuroLayer::Channel(int index, int sub, QuroDoc* doc)
{
    // The grouped cases below index their local arrays with sub unchecked, so this test has to
    // come first.
    if (index >= kShadowEntry && index <= kOutlineEntry &&
        (sub < 0 || sub >= kBaseEntries[index].subChannels))
        return nullptr;
    // The camera channels are members of the doc, which those cases dereference.
    if (index >= kFirstCameraEntry && index <= kLastCameraEntry && !doc)
        return nullptr;

    switch (index) {
        case 0:
            return &fTranslation;
        case 1:
            return &fScale;
        case 2:
            return &fRotationZ;
        case 3:
            return &fRotationY;
        case 4:
            return &fRotationX;
        case 5:
            return &fFlipH;
        case 6:
            return &fFlipV;
        case 7:
            return &fShear;
        case 8:
            return &fFollowing;
        case 9:
            return &fPhysicsNudge;
        case 10:
            return &fPhysicsOptions.fMotorSpeed;
        case 11:
            return &fPhysicsOptions.fForceVector;
        case 12:
            return &fVisibility;
        case 13:
            return &fBlur;
        case 14:
            return &fAlpha;
        case 15:
            return &fAmbientOcclusion;
        // In the grouped cases the array order defines the meaning of sub, so reordering the
        // pointers changes which channel a given sub selects.
        case 16: {
            AnimChannel* shadow[] = {&fLayerShadow,     &fShadowAngle, &fShadowOffset,   &fShadowBlur,
                                     &fShadowExpansion, &fShadowColor, &fShadowNoiseAmp, &fShadowNoiseScale};
            return shadow[sub];
        }
        case 17: {
            AnimChannel* shading[] = {&fLayerShading,    &fShadingAngle,       &fShadingOffset,
                                      &fShadingBlur,     &fShadingContraction, &fShadingColor,
                                      &fShadingNoiseAmp, &fShadingNoiseScale};
            return shading[sub];
        }
        case 18: {
            AnimChannel* motionBlur[] = {&fMotionBlur,           &fMotionBlurFrames,   &fMotionBlurSkip,
                                         &fMotionBlurAlphaStart, &fMotionBlurAlphaEnd, &fMotionBlurRadius};
            return motionBlur[sub];
        }
        case 19: {
            AnimChannel* perspective[] = {&fPerspectiveShadow, &fPerspectiveBlur, &fPerspectiveScale,
                                          &fPerspectiveShear, &fPerspectiveColor};
            return perspective[sub];
        }
        case 20: {
            AnimChannel* outline[] = {&fLayerOutline, &fOutlineWidth, &fOutlineColor};
            return outline[sub];
        }
        // Layers given the same doc return the same camera channels, so an edit made through one
        // layer applies to all of them.
        case 21:
            return &doc->fCameraTrack;
        case 22:
            return &doc->fCameraZoom;
        case 23:
            return &doc->fCameraRoll;
        case 24:
            return &doc->fCameraPanTilt;
        case kAllChannelsEntry: {
            // A negative sub would pass the sub < subChannelCount test at the first entry with
            // channels and select something there.
            if (sub < 0)
                return nullptr;
            const int last = NumChannels() - 1;
            // Turns a running number into an entry and a sub by subtracting each entry's count. In
            // the base list, sub 20 passes the 16 single entries, leaving 4, and entry 16 has 8
            // channels, so the result is Channel(16, 4), fShadowExpansion.
            for (int i = 0; i < last; i++) {
                QuroLayerChannel info;
                GetChannelInfo(i, &info);
                if (sub < info.subChannelCount)
                    return Channel(i, sub, doc);
                sub -= info.subChannelCount;
            }
            // Reached when sub is at or beyond the total count.
            return nullptr;
        }
        default:
            return nullptr;
    }
}

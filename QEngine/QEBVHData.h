// QEBVHData: one motion-capture take read from a BVH text file: a tree of joints with their rest
// offsets and animated channels, one value per channel per frame, and each joint's transforms of
// the current frame. It owns its joints; a joint's target actor belongs to the figure.
#pragma once

#include <cstdint>
#include <vector>

class BFile;
class QEActor3D;
class QEFigure;

// One channel of a joint: its code (from the channel name, see QEBVHData::AddNodeChannel) and one
// value per frame.
struct BVHCHAN {
    int32_t numValues = 0;  // the number of frames it holds (values.size())
    uint8_t code = 11;
    std::vector<float> values;
};

// One joint. Vectors are x, y, z in engine axes (after the axis swap); matrices take row vectors,
// a product A x B applies A first, the translation sits in the fourth row.
struct BVHNOD {
    float offset[3];                // the joint's OFFSET
    float endOffset[3];             // bone vector: the OFFSET of its last child joint, or of its End Site
    BVHNOD* parent;                 // borrows: the enclosing joint; null for a ROOT
    BVHNOD* next;                   // borrows: next joint in creation order
    BVHNOD* prev;                   // borrows: previous joint in creation order
    char* name;                     // owns: the joint name (malloc'ed), null until named
    std::vector<BVHCHAN> channels;  // in file order
    int32_t numChannels;
    float localMatrix[4][4];         // this frame's motion: rotations, scale and channel translation
    float absorbedMatrix[4][4];      // localMatrix with untargeted ancestors' local matrices folded in
    float worldMatrix[4][4];         // this frame's world transform
    float position[3];               // after reading: rest position; after CalcTransforms: world position
    float endPosition[3];            // the same for the bone's end
    QEActor3D* target;               // borrows: the figure actor receiving the motion; null when none
    float alignMatrix[4][4];         // turns the target's rest bone direction onto this joint's
    float alignInverseMatrix[4][4];  // inverse of alignMatrix
};

// 1 when the actor's display name is the name, or its internal name matches it (each cut at its
// last colon); else 0. Actor and name come as the list search's untyped pointers.
unsigned char figureActorAnyNameMatch(void* actor, void* name);

class QEBVHData {
public:
    // Warning entries of the engine's message table.
    enum { kMessageTable = 1031 };
    enum {
        kWarnNoJoint = 45,
        kWarnFewChannelNames = 46,
        kWarnEndSiteWithoutOffset = 47,
        kWarnEndedEarly = 48,
        kWarnShortFrameLine = 49,
        kWarnExtraChannelNames = 50,
        kWarnLongFrameLine = 51,
        kWarnNegativeFrameCount = 52,
        kWarnNoFrameTime = 53,
        kWarnNoJointMatched = 54
    };

    QEBVHData();
    ~QEBVHData();
    QEBVHData(const QEBVHData&) = delete;
    QEBVHData& operator=(const QEBVHData&) = delete;

    // A zeroed joint appended to the creation list; null when memory runs out.
    BVHNOD* NewNode();
    // Frees the joint and all it owns; does not unlink it.
    void FreeNode(BVHNOD* node);
    void SetNodeName(BVHNOD* node, const char* name);
    // Appends a channel whose code follows from its name, with mNumFrames zero values.
    void AddNodeChannel(BVHNOD* node, const char* channelName);
    // Resizes every channel to count values (new ones 0); returns 1.
    int32_t SetNumFrames(int32_t count);
    void SetFrameTime(float seconds) { mFrameTime = seconds; }
    // frame counts from 1; clamped into the take.
    void SetFrame(int32_t frame);
    void CalcTransforms();
    void AbsorbUntargettedNodes();
    // Reads the take from an open file; null reads nothing. Most problems give warnings only; a
    // take whose channels and numbers disagree, with a negative frame count or without a frame
    // time above 0 is refused (mRefused, with a warning) and must not be applied.
    void ReadBVHFile(BFile* file);

    // Gives every joint its figure actor by the usual capture joint names and the rest alignment
    // between the joint's bone and the actor's; unmatched joints warn unless quiet.
    void SetNodeTargets(QEFigure* figure, uint8_t quiet);

    // The channel code of a name: 1..3 positions, 4..6 rotations, 7..9 scales of x, y, z (with
    // the swap, file x and z change places), 10 "Ascale", 11 anything else.
    static uint8_t ChannelCode(const char* name, bool swapXZ);

    BVHNOD* mFirstNode;  // owns the list: first joint in file order
    BVHNOD* mLastNode;   // borrows
    int32_t mNumFrames;
    float mFrameTime;       // seconds per frame, 1/30 at start; changed only by SetFrameTime
    int32_t mCurFrame;      // counted from 0
    float mMinEndY;         // lowest rest endPosition y after reading
    float mMaxEndY;         // highest rest endPosition y after reading
    uint8_t mSwapXZ;        // file x becomes engine z, file z becomes engine -x
    int32_t mImportMode;    // 2: raw import; any other value: fitted import
    bool mRefused = false;  // set by ReadBVHFile: the file is malformed, nothing of it may be used

private:
    void ReadOffset(const char* line, float out[3]);
    void ReadChannels(BVHNOD* node, const char* line);
    bool ReadFrames(BFile* file, const char* line);

    float mLastOffset[3];  // the last OFFSET numbers read, kept for lines with fewer than three
};

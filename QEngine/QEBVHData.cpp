/*
 * Parses a BVH motion file into a list of joints and works out their matrices one frame at a time.
 * ReadBVHFile walks the lines: hierarchy lines create joints, offsets and channels, and the frame
 * count line hands over to ReadFrames, which appends one value per channel for each line.
 * Afterwards SetFrame picks a frame, CalcTransforms fills the matrices and AbsorbUntargettedNodes
 * folds in joints without a target, in that order. These steps share the joint list and rely on
 * parents standing before their children. mRefused marks a take that must not be used.
 */
#include "QEngine/QEBVHData.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// pi / 180; the rotation channels hold degrees.
const float kDegreesToRadians = 0.017453292f;

// Indexed by entry minus kWarnNoJoint, so the order must follow the enum without gaps:
// kWarnNoFrameTime is 53, and 53 - 45 = 8 is the text about the frame time.
const char* kWarningDefaults[] = {
    "BVH file: a joint could not be made.",
    "BVH file: a joint has too few channel names.",
    "BVH file: an End Site has no OFFSET line.",
    "BVH file: the file ends before the last frame.",
    "BVH file: a frame line has too few numbers.",
    "BVH file: a joint lists more channel names than it declares; the file was not used.",
    "BVH file: a frame line has more numbers than the joints have channels; the file was not used.",
    "BVH file: the frame count is negative; the file was not used.",
    "BVH file: the frame time is not above 0; the file was not used.",
    "BVH file: no joint matches a body part of the figure; nothing was keyed."};

void ShowWarning(int entry)
{
    const char* fallback = kWarningDefaults[entry - QEBVHData::kWarnNoJoint];
    bWarning(XMLStringResGetLocStr(QEBVHData::kMessageTable, entry, fallback).c_str());
}

// The rotation about axis 0 x, 1 y, 2 z in the layout of MAT_Rotate, with the library's sine and
// cosine: a take read, applied and written again must give back the same angles.
void AxisRotation(int axis, float radians, float out[4][4])
{
    const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    MAT_Identity(out);
    // The two axes that turn, taken in cyclic order so that each axis has the same sense of
    // rotation. For axis 1 (y) i is 2 and j is 0, so a row vector along z turns to x at 90
    // degrees.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    out[i][i] = c;
    out[i][j] = s;
    out[j][i] = -s;
    out[j][j] = c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One whole line without its line end (LF, CR or CR LF); a last line without a line end is
// delivered too. False only at the end of the file with nothing read.
bool ReadWholeLine(BFile* file, std::string& line)
{
    line.clear();
    // Kept as an int so that the negative end mark stays distinct from a character. An empty line
    // gives true with an empty string.
    int c = file->getc();
    if (c < 0)
        return false;
    while (c >= 0 && c != '\n' && c != '\r') {
        line.push_back(static_cast<char>(c));
        c = file->getc();
    }
    // A CR may be the whole line end or the first half of CR LF. One more character tells, and it
    // is put back when it belongs to the next line.
    if (c == '\r') {
        int after = file->getc();
        if (after >= 0 && after != '\n')
            file->ungetc(after);
    }
    return true;
}

// Splits at blanks, tabs and line ends.
class Words {
public:
    // Keeps only a pointer: the text must stay alive and unchanged while words are taken, and the
    // words point into it without a terminating null.
    explicit Words(const char* text) : mAt(text) {}
    // The next word as [begin, end); false when none is left.
    bool Next(const char*& begin, const char*& end)
    {
        while (*mAt && IsBlank(*mAt))
            ++mAt;
        if (!*mAt)
            return false;
        begin = mAt;
        while (*mAt && !IsBlank(*mAt))
            ++mAt;
        end = mAt;
        return true;
    }
    const char* Rest() const { return mAt; }

private:
    const char* mAt;
};

// Decimal text in the "C" format whatever the locale; a non-numeric word is 0. `ok` tells whether
// the word began with a number.
float WordToFloat(const char* begin, const char* end, bool* ok = nullptr)
{
    // std::from_chars accepts a minus sign but no plus sign, so "+1.5" would otherwise count as
    // non-numeric.
    if (begin < end && *begin == '+')
        ++begin;
    float value = 0.0f;
    std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
    bool good = result.ec == std::errc();
    if (result.ec == std::errc::result_out_of_range)
        good = true;  // keep 0: an absurd number must not stop the line
    // Text behind the number is tolerated: "12abc" gives 12 with ok true, while "abc" gives 0 with
    // ok false.
    if (ok)
        *ok = good && result.ptr != begin;
    return good ? value : 0.0f;
}

bool WordIs(const char* begin, const char* end, const char* keyword)
{
    size_t length = std::strlen(keyword);
    // Comparing the lengths first keeps a keyword from matching a longer word and memcmp from
    // reading past the word. Case counts.
    return static_cast<size_t>(end - begin) == length && std::memcmp(begin, keyword, length) == 0;
}

}  // namespace

QEBVHData::QEBVHData()
    : mFirstNode(nullptr),
      mLastNode(nullptr),
      mNumFrames(0),
      mFrameTime(1.0f / 30.0f),
      mCurFrame(0),
      mMinEndY(10000.0f),
      mMaxEndY(-10000.0f),
      mSwapXZ(0),
      mImportMode(1),
      mLastOffset{0.0f, 0.0f, 0.0f}
{}

QEBVHData::~QEBVHData()
{
    BVHNOD* node = mFirstNode;
    while (node) {
        // Read before FreeNode, because the link lives in the joint being freed.
        BVHNOD* next = node->next;
        FreeNode(node);
        node = next;
    }
}

BVHNOD* QEBVHData::NewNode()
{
    BVHNOD* node = new (std::nothrow) BVHNOD;
    if (!node)
        return nullptr;
    for (int i = 0; i < 3; ++i)
        node->offset[i] = node->endOffset[i] = node->position[i] = node->endPosition[i] = 0.0f;
    node->parent = node->next = nullptr;
    node->prev = mLastNode;
    node->name = nullptr;
    node->numChannels = 0;
    node->channels.reserve(3);
    MAT_Identity(node->localMatrix);
    MAT_Identity(node->absorbedMatrix);
    MAT_Identity(node->worldMatrix);
    MAT_Identity(node->alignMatrix);
    MAT_Identity(node->alignInverseMatrix);
    node->target = nullptr;
    // Joints go to the tail, so one made by ReadBVHFile stands behind its parent; CalcTransforms
    // depends on that.
    if (mLastNode)
        mLastNode->next = node;
    else
        mFirstNode = node;
    mLastNode = node;
    return node;
}

void QEBVHData::FreeNode(BVHNOD* node)
{
    if (!node)
        return;
    std::free(node->name);
    delete node;
}

void QEBVHData::SetNodeName(BVHNOD* node, const char* name)
{
    if (!node || !name)
        return;
    // Copied before the old name is freed: if memory runs out the joint keeps its old name, and
    // its own name may be passed in. strdup pairs with the free in FreeNode.
    char* copy = strdup(name);
    if (!copy)
        return;
    std::free(node->name);
    node->name = copy;
}

uint8_t QEBVHData::ChannelCode(const char* name, bool swapXZ)
{
    static const char* const kNames[] = {"Xposition", "Yposition", "Zposition", "Xrotation", "Yrotation",
                                         "Zrotation", "Xscale",    "Yscale",    "Zscale",    "Ascale"};
    for (int i = 0; i < 10; ++i) {
        if (std::strcmp(name, kNames[i]) != 0)
            continue;
        // Codes start at 1, and (code - 1) % 3 is the axis. With the swap "Xposition" goes from 1
        // to 3 and "Zrotation" from 6 to 4; the y names and "Ascale" stay.
        int code = i + 1;
        // With the swap the file's x and z names change places in every group of three.
        if (swapXZ && code <= 9 && (code - 1) % 3 != 1)
            code = ((code - 1) % 3 == 0) ? code + 2 : code - 2;
        return static_cast<uint8_t>(code);
    }
    return 11;
}

void QEBVHData::AddNodeChannel(BVHNOD* node, const char* channelName)
{
    if (!node || !channelName)
        return;
    BVHCHAN channel;
    channel.code = ChannelCode(channelName, mSwapXZ != 0);
    channel.values.assign(static_cast<size_t>(mNumFrames > 0 ? mNumFrames : 0), 0.0f);
    channel.numValues = static_cast<int32_t>(channel.values.size());
    node->channels.push_back(std::move(channel));
    node->numChannels = static_cast<int32_t>(node->channels.size());
}

int32_t QEBVHData::SetNumFrames(int32_t count)
{
    if (count < 0)
        count = 0;
    mNumFrames = count;
    for (BVHNOD* node = mFirstNode; node; node = node->next) {
        for (BVHCHAN& channel : node->channels) {
            // Shrinking discards the last frames' values for good; growing again brings zeros, not
            // the old values.
            channel.values.resize(static_cast<size_t>(count), 0.0f);
            channel.numValues = count;
        }
    }
    return 1;
}

void QEBVHData::SetFrame(int32_t frame)
{
    mCurFrame = frame - 1;
    if (mCurFrame >= mNumFrames)
        mCurFrame = mNumFrames - 1;
    // Also catches an empty take, where the clamp above gives -1. Index 0 then has no value behind
    // it, and CalcTransforms passes over such channels.
    if (mCurFrame < 0)
        mCurFrame = 0;
}

void QEBVHData::CalcTransforms()
{
    const bool swap = mSwapXZ != 0;
    // List order matters: each joint multiplies by its parent's worldMatrix, which must already
    // belong to this frame.
    for (BVHNOD* node = mFirstNode; node; node = node->next) {
        float motion[4][4];
        MAT_Identity(motion);
        float scale[3] = {1.0f, 1.0f, 1.0f};
        float move[3] = {0.0f, 0.0f, 0.0f};
        for (const BVHCHAN& channel : node->channels) {
            if (mCurFrame < 0 || mCurFrame >= channel.numValues)
                continue;
            float v = channel.values[static_cast<size_t>(mCurFrame)];
            float rotation[4][4];
            switch (channel.code) {
                case 1:
                    // With the swap, code 1 comes from the file's z, which is engine -x, so the
                    // sign changes: "Zposition" 5 gives move[0] = -5. The rotation about x below
                    // changes sign for the same reason.
                    move[0] = swap ? -v : v;
                    break;
                case 2:
                    move[1] = v;
                    break;
                case 3:
                    move[2] = v;
                    break;
                case 4:
                case 5:
                case 6: {
                    float degrees = (channel.code == 4 && swap) ? -v : v;
                    AxisRotation(channel.code - 4, degrees * kDegreesToRadians, rotation);
                    // The rotation named first in the file is applied last to a point.
                    MAT_Concat4x4(rotation, motion, motion);
                    break;
                }
                case 7:
                    scale[swap ? 2 : 0] = v;
                    break;
                case 8:
                    scale[1] = v;
                    break;
                case 9:
                    scale[swap ? 0 : 2] = v;
                    break;
                default:
                    break;
            }
        }
        float scaling[4][4];
        MAT_Scale(scale[0], scale[1], scale[2], scaling);
        // Put in front of the rotations, so a point is scaled first, then rotated, then moved.
        MAT_Concat4x4(scaling, motion, motion);
        MAT_ConcatTranPost(motion, move[0], move[1], move[2], node->localMatrix);
        // The rest offset enters only worldMatrix. localMatrix holds the channels' motion alone,
        // which is what UseBVHData turns into keys.
        MAT_ConcatTranPost(node->localMatrix, node->offset[0], node->offset[1], node->offset[2],
                           node->worldMatrix);
        if (node->parent)
            MAT_Concat4x4(node->worldMatrix, node->parent->worldMatrix, node->worldMatrix);
        VERTEX origin = {0.0f, 0.0f, 0.0f};
        VERTEX end = {node->endOffset[0], node->endOffset[1], node->endOffset[2]};
        VERTEX out;
        MAT_VertTransform(&origin, &out, 1, node->worldMatrix);
        node->position[0] = out.x;
        node->position[1] = out.y;
        node->position[2] = out.z;
        MAT_VertTransform(&end, &out, 1, node->worldMatrix);
        node->endPosition[0] = out.x;
        node->endPosition[1] = out.y;
        node->endPosition[2] = out.z;
        MAT_Copy(node->localMatrix, node->absorbedMatrix);
    }
}

void QEBVHData::AbsorbUntargettedNodes()
{
    // Needs the targets from SetNodeTargets and the local matrices CalcTransforms made for the
    // current frame.
    for (BVHNOD* node = mFirstNode; node; node = node->next) {
        MAT_Copy(node->localMatrix, node->absorbedMatrix);
        // Climbs to the nearest ancestor with a target. For a matched hand under an unmatched
        // wrist joint under a matched forearm the result is hand x wrist, so the wrist's motion is
        // not lost.
        for (BVHNOD* up = node->parent; up && !up->target; up = up->parent)
            MAT_Concat4x3(node->absorbedMatrix, up->localMatrix, node->absorbedMatrix);
    }
}

// ---- reading ------------------------------------------------------------------------------------

void QEBVHData::ReadOffset(const char* line, float out[3])
{
    Words words(line);
    const char* begin;
    const char* end;
    words.Next(begin, end);  // the keyword
    // A short line, or a word that is no number, leaves the remaining entries from the previous
    // OFFSET: after "OFFSET 0 5 3" the line "OFFSET 1 2" gives 1, 2, 3.
    for (int i = 0; i < 3 && words.Next(begin, end); ++i) {
        bool ok = false;
        float value = WordToFloat(begin, end, &ok);
        if (!ok)
            break;
        mLastOffset[i] = value;
    }
    // mLastOffset stays in file axes and the swap is applied only on the way out, so carried-over
    // numbers are not swapped twice. File 1, 2, 3 becomes -3, 2, 1.
    if (mSwapXZ) {
        out[0] = -mLastOffset[2];
        out[1] = mLastOffset[1];
        out[2] = mLastOffset[0];
    } else {
        out[0] = mLastOffset[0];
        out[1] = mLastOffset[1];
        out[2] = mLastOffset[2];
    }
}

void QEBVHData::ReadChannels(BVHNOD* node, const char* line)
{
    Words words(line);
    const char* begin;
    const char* end;
    words.Next(begin, end);  // the keyword
    if (!words.Next(begin, end))
        return;
    bool ok = false;
    float declared = WordToFloat(begin, end, &ok);
    // The negated comparison turns away NaN too. A count below 1 adds no channels and gives no
    // warning.
    if (!ok || !(declared >= 1.0f))
        return;
    // The cap keeps the conversion to long in range; the loop below still ends with the words on
    // the line.
    long count = declared > 1e9f ? 1000000000L : static_cast<long>(declared);
    std::string name;
    long added = 0;
    while (added < count && words.Next(begin, end)) {
        name.assign(begin, end);
        AddNodeChannel(node, name.c_str());
        ++added;
    }
    if (added < count)
        ShowWarning(kWarnFewChannelNames);
    else if (words.Next(begin, end) && !mRefused) {
        // With a surplus name the numbers of the frame lines can no longer be matched to channels
        // reliably. Reading goes on, and the flag keeps this warning from showing again for the
        // next such joint.
        mRefused = true;
        ShowWarning(kWarnExtraChannelNames);
    }
}

// The frame lines behind a "Frames:" line; false when the file ended first.
bool QEBVHData::ReadFrames(BFile* file, const char* line)
{
    Words words(line);
    const char* begin;
    const char* end;
    words.Next(begin, end);  // the keyword
    double declared = 0.0;
    if (words.Next(begin, end)) {
        float value = WordToFloat(begin, end);
        if (value < 0.0f) {
            mRefused = true;
            ShowWarning(kWarnNegativeFrameCount);
            return false;
        }
        declared = value > 0.0f ? static_cast<double>(value) : 0.0;
    }
    int64_t channelCount = 0;
    for (BVHNOD* node = mFirstNode; node; node = node->next)
        channelCount += node->numChannels;
    // The loop below appends, so the channels must be empty first; a second "Frames:" line
    // replaces the earlier frames.
    SetNumFrames(0);
    std::string text;
    // The "Frame Time:" line: the take keeps its own frame time, but a time of 0 or less (or none)
    // makes no motion.
    ReadWholeLine(file, text);
    {
        Words time(text.c_str());
        bool ok = false;
        float seconds = 0.0f;
        // Expects "Frame", a second word that is not checked, and a number, as in "Frame Time:
        // 0.0333". At the end of the file the text is empty, so that case is refused here too.
        if (time.Next(begin, end) && WordIs(begin, end, "Frame") && time.Next(begin, end) &&
            time.Next(begin, end))
            seconds = WordToFloat(begin, end, &ok);
        if (!ok || !(seconds > 0.0f)) {
            mRefused = true;
            ShowWarning(kWarnNoFrameTime);
            return false;
        }
    }
    // Keeps the cast to int32_t in range and limits the total number of values to 2^31. The take
    // is left without frames but is not marked refused.
    if (declared > 2147483647.0 || declared * static_cast<double>(channelCount) > 2147483648.0) {
        ShowWarning(kWarnEndedEarly);
        return false;
    }
    const int32_t frames = static_cast<int32_t>(declared);
    // Storage grows with the lines read, so a file that ends early keeps no zero frames.
    for (int32_t frame = 0; frame < frames; ++frame) {
        if (!ReadWholeLine(file, text)) {
            ShowWarning(kWarnEndedEarly);
            return false;
        }
        Words numbers(text.c_str());
        bool ranOut = false;
        bool shortLine = false;
        for (BVHNOD* node = mFirstNode; node; node = node->next) {
            for (BVHCHAN& channel : node->channels) {
                float value = 0.0f;
                if (!ranOut && numbers.Next(begin, end))
                    value = WordToFloat(begin, end);
                else if (!ranOut) {
                    ranOut = true;
                    // Only a line that breaks off inside a joint counts as short. With joints of 6
                    // and 3 channels, 6 numbers leave the second joint at 0 silently, while 7
                    // numbers give the warning.
                    shortLine = &channel != &node->channels.front();
                }
                // Each channel gets a value even after the line has run out, so that they stay
                // equally long and one frame index fits them all.
                channel.values.push_back(value);
                channel.numValues = static_cast<int32_t>(channel.values.size());
            }
        }
        if (shortLine)
            ShowWarning(kWarnShortFrameLine);
        if (!ranOut && numbers.Next(begin, end)) {
            mRefused = true;
            ShowWarning(kWarnLongFrameLine);
            SetNumFrames(0);
            return false;
        }
        // Raised only after a complete line: a file that declares 100 frames and ends after 60
        // leaves a take of 60.
        mNumFrames = frame + 1;
    }
    return true;
}

void QEBVHData::ReadBVHFile(BFile* file)
{
    if (!file)
        return;
    mRefused = false;
    // parent is the innermost joint whose brace is still open, current the joint made last.
    // OFFSET, CHANNELS and End lines go to current; a closing brace moves only parent.
    BVHNOD* parent = nullptr;
    BVHNOD* current = nullptr;
    std::string line;
    std::string skipped;
    while (ReadWholeLine(file, line)) {
        Words words(line.c_str());
        const char* begin;
        const char* end;
        if (!words.Next(begin, end))
            continue;
        if (WordIs(begin, end, "ROOT") || WordIs(begin, end, "JOINT")) {
            BVHNOD* node = NewNode();
            if (!node) {
                ShowWarning(kWarnNoJoint);
                break;
            }
            node->parent = parent;
            // The name: behind the keyword and one character, leading and trailing blanks dropped.
            const char* name = *end ? end + 1 : end;
            // "JOINT  Left Thigh " becomes "Left Thigh". Blanks inside the name survive, and the
            // name lists used by SetNodeTargets contain such names.
            while (*name == ' ' || *name == '\t')
                ++name;
            const char* nameEnd = name + std::strlen(name);
            while (nameEnd > name && (nameEnd[-1] == ' ' || nameEnd[-1] == '\t'))
                --nameEnd;
            SetNodeName(node, std::string(name, nameEnd).c_str());
            ReadWholeLine(file, skipped);  // the opening brace
            parent = current = node;
        } else if (WordIs(begin, end, "}")) {
            if (parent)
                parent = parent->parent;
        } else if (WordIs(begin, end, "OFFSET")) {
            float vector[3];
            // Called even without a joint, since it also updates the numbers a later short OFFSET
            // line falls back on.
            ReadOffset(line.c_str(), vector);
            if (!current)
                continue;
            for (int i = 0; i < 3; ++i)
                current->offset[i] = current->position[i] = vector[i];
            // The child's offset doubles as the parent's bone vector, and a later child overwrites
            // it. Rest positions add up from the root: a parent at y 90 and an offset of -40 give
            // 50.
            if (BVHNOD* up = current->parent) {
                for (int i = 0; i < 3; ++i) {
                    up->endOffset[i] = vector[i];
                    up->endPosition[i] = up->position[i] + vector[i];
                    current->position[i] += up->position[i];
                }
            }
        } else if (WordIs(begin, end, "CHANNELS")) {
            if (current)
                ReadChannels(current, line.c_str());
        } else if (WordIs(begin, end, "End")) {
            // The End Site is consumed here as a block, so that its closing brace is not taken for
            // the joint's and its OFFSET does not replace the joint's own.
            ReadWholeLine(file, skipped);  // the opening brace
            if (ReadWholeLine(file, line)) {
                Words inner(line.c_str());
                if (inner.Next(begin, end) && WordIs(begin, end, "OFFSET")) {
                    float vector[3];
                    ReadOffset(line.c_str(), vector);
                    if (current) {
                        for (int i = 0; i < 3; ++i) {
                            current->endOffset[i] = vector[i];
                            current->endPosition[i] = current->position[i] + vector[i];
                        }
                    }
                } else {
                    ShowWarning(kWarnEndSiteWithoutOffset);
                }
            } else {
                ShowWarning(kWarnEndSiteWithoutOffset);
            }
            ReadWholeLine(file, skipped);  // the closing brace
        } else if (WordIs(begin, end, "Frames:")) {
            // False stands for a refusal as well as an early end; either way the height pass below
            // still runs.
            if (!ReadFrames(file, line.c_str()))
                break;
        }
    }
    // Must happen before CalcTransforms overwrites the rest positions. UseBVHData scales the take
    // by this span and sets its height by the minimum. Without joints the start values remain,
    // minimum above maximum.
    mMinEndY = 10000.0f;
    mMaxEndY = -10000.0f;
    for (BVHNOD* node = mFirstNode; node; node = node->next) {
        if (node->endPosition[1] < mMinEndY)
            mMinEndY = node->endPosition[1];
        if (node->endPosition[1] > mMaxEndY)
            mMaxEndY = node->endPosition[1];
    }
}

// quro_v4::AnimChannel and its six kinds: the keyframed channels of version 8 to 10 documents. They
// read the bare legacy channel data, evaluate a channel at a frame (the conversions need a few values)
// and write the "[ keys ... ]" block the current channel reader takes. Each channel owns its key
// frames, modes and values; channels are members of their owners and never shared.
//
// Frames are integers; a cycle time above 0 makes later frames replay frames 1 ... cycle time.
// Legacy keys hold one mode each and no interpolation parameters.
#pragma once

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

#include <cstdint>
#include <memory>

class RV_IoStream;

namespace quro_v4 {

// Legacy interpolation modes; any other code evaluates as linear. The writer gives kModeCycle to the
// key it adds for a cycling channel.
enum { kModeLinear = 0, kModeSmooth = 1, kModeEase = 2, kModeStep = 3, kModeNoisy = 4, kModeCycle = 5 };

// ---- Reading helpers shared by every legacy reader ----

// A quoted string as the legacy readers took it into a buffer of bufferSize bytes: at most
// bufferSize - 2 characters. False when none can be read or it is longer.
bool ReadLegacyQuote(RV_IoStream* stream, int bufferSize, RV_String* text);
// Whether count items of at least minBytes bytes each (separators included) can still follow in the
// stream. False for a negative count.
bool CountFits(RV_IoStream* stream, int count, int minBytes);

// The word loop of the old "cMesh" and "cSkeleton" blocks. OpenLegacyBlock reads the first word,
// which must be `begin`. NextBlockWord skips comment lines and reads "selection" with its flag;
// it gives kBlockWord with the word in `word` (64 bytes), kBlockEnd at `end`, kBlockFail when the
// input ends, a comment runs into the end or the flag cannot be read.
enum BlockStep { kBlockWord, kBlockEnd, kBlockFail };
bool OpenLegacyBlock(RV_IoStream* stream, const char* begin);
BlockStep NextBlockWord(RV_IoStream* stream, const char* end, bool* selection, char (&word)[64]);

class AnimChannel {
public:
    AnimChannel();  // no keys yet, capacity 2, no cycle
    virtual ~AnimChannel();
    AnimChannel(const AnimChannel&) = delete;
    AnimChannel& operator=(const AnimChannel&) = delete;

    // Reads the bare legacy data (key count, cycle time, then frame, mode and value per key).
    virtual bool Load(RV_IoStream* stream) = 0;
    // Writes the current block; bakes a cycle into two keys first (the channel keeps them).
    virtual void Save(RV_IoStream* stream) = 0;
    // Removes the key exactly at the frame; nothing when there is none.
    virtual void DeleteKey(int frame) = 0;
    // Doubles the capacity of every key array.
    virtual void ExpandList() = 0;

    int CountKeys() const { return fNumKeys; }
    int Capacity() const { return fCapacity; }
    int GetKeyWhen(int index) const;  // 0 outside the keys
    int Duration() const;             // frame of the last key, 0 without keys
    bool HasKey(int frame) const;
    // Mode of the key exactly at the frame; SetKeyInterp does nothing without one, GetKeyInterp
    // gives kModeSmooth then.
    void SetKeyInterp(int frame, int mode);
    int GetKeyInterp(int frame) const;
    void SetKeyInterpByID(int index, int mode);  // nothing outside the keys
    int CycleTime() const { return fCycleTime; }
    void SetCycleTime(int frames) { fCycleTime = frames < 0 ? 0 : frames; }
    // The frame inside the cycle: frames 1 ... cycle stay, later ones wrap (cycle 10: 11 -> 1,
    // 20 -> 10); frames <= 0 and channels without a cycle are not mapped.
    int VirtualTime(int frame) const;
    // Keeps only a first key at frame 0; without one no key stays.
    void Clear();

protected:
    int FindKey(int frame) const;  // index of the key exactly at the frame, or -1
    // Index of the last key at or before the frame; -1 before the first key.
    int LastKeyAtOrBefore(int frame) const;
    void ExpandGenericsList();
    // Frames and modes replaced by arrays of exactly `capacity` entries, keeping none.
    void ResetGenerics(int capacity);

    int32_t fCycleTime;
    int32_t fNumKeys;
    int32_t fCapacity;
    std::unique_ptr<int32_t[]> fWhen;   // owns fCapacity frames
    std::unique_ptr<int32_t[]> fModes;  // owns fCapacity modes
};

// What a kind adds: one value per key, setting, evaluation and the two text forms. Traits supply
// the value type, the value of a new channel's key, the float components of blending kinds and
// the value tokens of both forms.
template <class Traits>
class AnimKeys : public AnimChannel {
public:
    using Value = typename Traits::Value;

    AnimKeys();  // one key: frame 0, mode 1, Traits::Initial()
    ~AnimKeys() override;

    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void DeleteKey(int frame) override;
    void ExpandList() override;

    // Replaces the value of a key at the frame (its mode stays) or inserts a key of mode 1.
    void Set(int frame, const Value& v);
    Value Get(int frame) const;
    // Frame, mode and value of the key with that index; false outside the keys (nothing copied).
    bool Get(int index, int* frame, int* mode, Value* v) const;

protected:
    Value Blend(int i, int t) const;

    std::unique_ptr<Value[]> fValues;  // owns fCapacity values, parallel to fWhen
};

struct ValTraits {
    using Value = float;
    static constexpr bool kBlends = true;
    static constexpr int kComponents = 1;
    static constexpr int kLegacyTokens = 1;
    static float Initial() { return 0.0f; }
    static float Comp(const float& v, int) { return v; }
    static float Make(const float* c) { return c[0]; }
    static bool Read(RV_IoStream* s, float* v);
    static void Write(RV_IoStream* s, const float& v);
};

struct Vec2Traits {
    using Value = RV_Vector2;
    static constexpr bool kBlends = true;
    static constexpr int kComponents = 2;
    static constexpr int kLegacyTokens = 2;
    static RV_Vector2 Initial() { return RV_Vector2(0.0f, 0.0f); }
    static float Comp(const RV_Vector2& v, int c) { return c == 0 ? v.x : v.y; }
    static RV_Vector2 Make(const float* c) { return RV_Vector2(c[0], c[1]); }
    static bool Read(RV_IoStream* s, RV_Vector2* v);
    static void Write(RV_IoStream* s, const RV_Vector2& v);
};

struct Vec3Traits {
    using Value = RV_Vector3;
    static constexpr bool kBlends = true;
    static constexpr int kComponents = 3;
    static constexpr int kLegacyTokens = 3;
    static RV_Vector3 Initial() { return RV_Vector3(0.0f, 0.0f, 0.0f); }
    static float Comp(const RV_Vector3& v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); }
    static RV_Vector3 Make(const float* c) { return RV_Vector3(c[0], c[1], c[2]); }
    static bool Read(RV_IoStream* s, RV_Vector3* v);
    static void Write(RV_IoStream* s, const RV_Vector3& v);
};

// Components blend as floats 0 ... 255 and are rounded half away from zero, then clamped.
struct ColorTraits {
    using Value = rgb_color;
    static constexpr bool kBlends = true;
    static constexpr int kComponents = 4;
    static constexpr int kLegacyTokens = 4;
    static rgb_color Initial() { return rgb_color{255, 255, 255, 255}; }
    static float Comp(const rgb_color& v, int c)
    {
        return static_cast<float>(c == 0 ? v.r : (c == 1 ? v.g : (c == 2 ? v.b : v.a)));
    }
    static rgb_color Make(const float* c);
    static bool Read(RV_IoStream* s, rgb_color* v);         // four integers, clamped to 0 ... 255
    static void Write(RV_IoStream* s, const rgb_color& v);  // each component / 255 as a float
};

struct BoolTraits {
    using Value = bool;
    static constexpr bool kBlends = false;
    static constexpr int kComponents = 0;
    static constexpr int kLegacyTokens = 1;
    static bool Initial() { return false; }
    static float Comp(const bool&, int) { return 0.0f; }
    static bool Make(const float*) { return false; }
    static bool Read(RV_IoStream* s, bool* v);
    static void Write(RV_IoStream* s, const bool& v);
};

struct StringTraits {
    using Value = RV_String;
    static constexpr bool kBlends = false;
    static constexpr int kComponents = 0;
    static constexpr int kLegacyTokens = 1;
    static RV_String Initial() { return RV_String(); }
    static float Comp(const RV_String&, int) { return 0.0f; }
    static RV_String Make(const float*) { return RV_String(); }
    static bool Read(RV_IoStream* s, RV_String* v);  // quoted, at most 254 characters
    static void Write(RV_IoStream* s, const RV_String& v);
};

extern template class AnimKeys<ValTraits>;
extern template class AnimKeys<Vec2Traits>;
extern template class AnimKeys<Vec3Traits>;
extern template class AnimKeys<ColorTraits>;
extern template class AnimKeys<BoolTraits>;
extern template class AnimKeys<StringTraits>;

class AnimVal : public AnimKeys<ValTraits> {};
class AnimVec2 : public AnimKeys<Vec2Traits> {};
class AnimVec3 : public AnimKeys<Vec3Traits> {};
class AnimColor : public AnimKeys<ColorTraits> {};
class AnimBool : public AnimKeys<BoolTraits> {};

class AnimString : public AnimKeys<StringTraits> {
public:
    // The strings of the keys around the frame and how far it lies between them; both empty and
    // fraction 0 with fewer than two keys or outside the first and last key.
    void GetInterp(int frame, const char** before, const char** after, float* fraction) const;
};

}  // namespace quro_v4

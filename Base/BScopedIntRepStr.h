// BScopedIntRepStr: owns one copy of a terminated text and frees it when it goes out of scope;
// the path code keeps temporary folder paths in it.
#pragma once

class BScopedIntRepStr {
public:
    explicit BScopedIntRepStr(const char* text = nullptr);
    virtual ~BScopedIntRepStr();
    BScopedIntRepStr(const BScopedIntRepStr&) = delete;
    BScopedIntRepStr& operator=(const BScopedIntRepStr&) = delete;

    // Frees the held copy and holds a new copy of `text` (null holds nothing).
    void Set(const char* text);
    void SetFromIntRepStr(const char* text) { Set(text); }
    void EmptyStr();

    // The held text, or null.
    const char* Str() const { return mData; }

private:
    char* mData;  // owns: from new[], or null
};

// BQueryString: a BPString read token by token, with integer, float and name conversions.
// Owns its text (through BPString) and the last token read.
#pragma once

#include "Base/BPString.h"

#include <cstdint>

class BQueryString : public BPString {
public:
    // Room for 255 characters (257 zeroed bytes), position 0.
    BQueryString();
    ~BQueryString() override;

    using BPString::operator=;

    // Empties the token and starts the next query at i (clamped to the text).
    void QueryStartAT(int32_t i);
    // The next run of characters up to a delimiter or the end; the delimiters after it are
    // passed over. False at the end of the text.
    bool QueryToken(const char* delimiters);
    bool QueryInt(int* value, const char* delimiters);
    bool QueryFloat(float* value, const char* delimiters);
    // Copies the token with its terminator into `name`, which holds 255 bytes.
    bool QueryName(char* name, const char* delimiters);

    const char* Token() const { return mToken; }
    int32_t Position() const { return mPosition; }

private:
    int32_t mPosition;  // index in the text where the next query starts
    char mToken[255];   // the last token read, at most 254 characters, terminated
};

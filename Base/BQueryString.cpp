/*
 * Splits the held text into tokens, one run of characters up to a delimiter per query. mPosition
 * carries the place from call to call and mToken keeps the last token, which the typed queries
 * convert or copy after going through QueryToken.
 */
#include "Base/BQueryString.h"

#include <cstdio>
#include <cstring>

BQueryString::BQueryString() : BPString(255), mPosition(0)
{
    mToken[0] = '\0';
}

BQueryString::~BQueryString() = default;

void BQueryString::QueryStartAT(int32_t i)
{
    mToken[0] = '\0';
    if (i < 0)
        i = 0;
    mPosition = i < mLength ? i : mLength;
}

bool BQueryString::QueryToken(const char* delimiters)
{
    if (!delimiters)
        delimiters = "";
    const char* text = CStr();
    if (mPosition >= mLength || text[mPosition] == '\0')
        return false;
    const char* start = text + mPosition;
    size_t taken = std::strcspn(start, delimiters);
    // A run over 254 characters is cut in mToken, but mPosition still passes all of it.
    size_t kept = taken > sizeof mToken - 1 ? sizeof mToken - 1 : taken;
    std::memcpy(mToken, start, kept);
    mToken[kept] = '\0';
    const char* next = start + taken;
    next += std::strspn(next, delimiters);
    mPosition = static_cast<int32_t>(next - text);
    return true;
}

bool BQueryString::QueryInt(int* value, const char* delimiters)
{
    // The token is used up even when it is no number or value is null.
    return QueryToken(delimiters) && value && std::sscanf(mToken, "%d", value) == 1;
}

bool BQueryString::QueryFloat(float* value, const char* delimiters)
{
    return QueryToken(delimiters) && value && std::sscanf(mToken, "%f", value) == 1;
}

bool BQueryString::QueryName(char* name, const char* delimiters)
{
    if (!QueryToken(delimiters))
        return false;
    if (name)
        std::memcpy(name, mToken, std::strlen(mToken) + 1);
    return true;
}

/*
 * Cuts tokens off the front of a remaining text, which shrinks with each GetNextToken call while a
 * running count of removed characters grows. SetString resets all the state, and the constructor
 * goes through it too. CountTokens only reads, so it can be called between tokens.
 */
#include "Base/BStringTokenizer.h"

BStringTokenizer::BStringTokenizer(const BString& text, const BString& delimiters, bool returnDelimiters,
                                   bool skipLeading)
{
    SetString(text, delimiters, returnDelimiters, skipLeading);
}

void BStringTokenizer::SetString(const BString& text, const BString& delimiters, bool returnDelimiters,
                                 bool skipLeading)
{
    mRest = text;
    mDelimiters = delimiters;
    mReturnDelimiters = returnDelimiters;
    mSkipLeading = skipLeading;
    mConsumed = 0;
    mHasMore = !text.IsEmpty();
}

BString BStringTokenizer::GetNextToken()
{
    if (!mHasMore)
        return BString();
    if (mSkipLeading) {
        uint32_t first = mRest.find_first_not_of(mDelimiters.c_str());
        // With npos the rest holds nothing but delimiters, so all of it is skipped and the token
        // comes out empty.
        uint32_t skipped = first == BString::npos ? mRest.Length() : first;
        if (skipped) {
            mRest.erase(0, skipped);
            mConsumed += skipped;
        }
    }
    BString token;
    uint32_t i = mRest.find_first_of(mDelimiters.c_str());
    if (i != BString::npos) {
        token = mRest.Left(mReturnDelimiters ? i + 1 : i);
        // The delimiter is removed along with the token even when it is not returned, so the next
        // call starts just after it.
        mRest.erase(0, i + 1);
        mConsumed += i + 1;
    } else {
        token = mRest;
        mConsumed += mRest.Length();
        mRest.Clear();
        mHasMore = false;
    }
    // Looks ahead so that HasMoreTokens turns false as soon as only delimiters remain: after "b"
    // is taken from "a,b,,", the rest is ",".
    if (mRest.IsEmpty() || mRest.find_first_not_of(mDelimiters.c_str()) == BString::npos) {
        mHasMore = false;
    }
    return token;
}

uint32_t BStringTokenizer::CountTokens() const
{
    uint32_t count = 0;
    uint32_t pos = 0;
    const char* set = mDelimiters.c_str();
    for (;;) {
        if (mSkipLeading) {
            pos = mRest.find_first_not_of(set, pos);
            if (pos == BString::npos)
                break;
        }
        uint32_t d = mRest.find_first_of(set, pos);
        if (d == BString::npos)
            break;
        ++count;
        pos = d + 1;
    }
    return count + (mRest.IsEmpty() ? 0 : 1);
}

// BStringTokenizer: splits a string at any of a set of delimiter characters, token by token.
// Holds its own copies (shared buffers) of the text and the delimiters.
#pragma once

#include "Base/BString.h"

#include <cstdint>

class BStringTokenizer {
public:
    BStringTokenizer(const BString& text, const BString& delimiters, bool returnDelimiters = false,
                     bool skipLeading = false);

    void SetString(const BString& text, const BString& delimiters, bool returnDelimiters = false,
                   bool skipLeading = false);

    // The next token; the empty string once no token is left. Consecutive delimiters give empty
    // tokens unless leading delimiters are skipped; trailing delimiters give none.
    BString GetNextToken();

    // The number of fields left: one per delimiter, plus one for a non-empty rest.
    uint32_t CountTokens() const;

    bool HasMoreTokens() const { return mHasMore; }
    // Characters removed from the front of the text so far.
    uint32_t GetPosition() const { return mConsumed; }

private:
    BString mRest;           // the text not yet consumed
    BString mDelimiters;     // the set of delimiter characters
    uint32_t mConsumed;      // characters removed from the front so far
    bool mReturnDelimiters;  // a token keeps the delimiter that ended it
    bool mHasMore;
    bool mSkipLeading;  // runs of delimiters before a token are skipped
};

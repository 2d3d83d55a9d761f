#include "Base/BError.h"

#include <cstdio>
#include <string>

BAlert* BError::msAlert = nullptr;

BAlert::~BAlert() = default;

BAlert* BError::SetAlertObject(BAlert* alert)
{
    BAlert* previous = msAlert;
    if (alert)
        msAlert = alert;
    return previous;
}

int BError::Show(TYPE kind, long id, const char* text)
{
    if (msAlert)
        return msAlert->Show(kind, id, text);
    std::fprintf(stderr, "Alert %d (%ld): %s\n", static_cast<int>(kind), id, text ? text : "");
    return 0;
}

// Without an alert object (a run without windows) a numbered alert has no words: its numbers
// alone would tell a reader nothing, and the caller of such a run tells the failure itself.
int BError::Show(TYPE kind, long a, long b, long c)
{
    if (msAlert)
        return msAlert->Show(kind, a, b, c);
    return 0;
}

int BError::SimpleYesNo(long a, long b)
{
    if (msAlert)
        return msAlert->SimpleYesNo(a, b);
    std::fprintf(stderr, "Question (answered no): %ld %ld\n", a, b);
    return 0;
}

int BError::SimpleOkCancel(long a, long b)
{
    if (msAlert)
        return msAlert->SimpleOkCancel(a, b);
    std::fprintf(stderr, "Question (answered cancel): %ld %ld\n", a, b);
    return 0;
}

void BError::SimpleOk(long a, long b)
{
    if (msAlert)
        msAlert->SimpleOk(a, b);
}

void berrorPutWarning(const char* text)
{
    // A warning of its own words has no alert number to show: without an alert object it is the
    // text alone, one line on standard error.
    if (!BError::AlertObject()) {
        std::fprintf(stderr, "%s\n", text ? text : "");
        return;
    }
    BError::Show(BError::kWarning, 0L, text);
}

void bWarning(const char* text)
{
    if (!text)
        return;
    berrorPutWarning(text);
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void PutWarning(unsigned char* text)
{
    if (!text)
        return;
    std::string converted(reinterpret_cast<const char*>(text + 1), text[0]);
    bWarning(converted.c_str());
}

// BError: the engine's alert hook. A host installs a BAlert (not owned) to show errors,
// questions and warnings; without one every question answers 0 (no, cancel) and alerts are
// written to standard error, never blocking. bWarning also prints its text to standard output.
#pragma once

class BAlert;

class BError {
public:
    // Alert kinds; the engine uses 2 for errors and 0 for warnings. Other values pass through.
    enum TYPE { kWarning = 0, kError = 2 };
    typedef int RESPONSE;

    // Installs `alert` when it is not null; the previous object. Null does not remove it.
    static BAlert* SetAlertObject(BAlert* alert);
    static BAlert* AlertObject() { return msAlert; }

    static int Show(TYPE kind, long id, const char* text);
    static int Show(TYPE kind, long a, long b, long c);
    static int SimpleYesNo(long a, long b);
    static int SimpleOkCancel(long a, long b);
    static void SimpleOk(long a, long b);

private:
    static BAlert* msAlert;  // borrows: the installed alert object, null at start
};

// The alert interface a host implements; the kinds and numbers are passed through unchanged.
class BAlert {
public:
    virtual ~BAlert();
    virtual int Show(BError::TYPE kind, long id, const char* text) = 0;
    virtual int Show(BError::TYPE kind, long a, long b, long c) = 0;
    virtual int SimpleYesNo(long a, long b) = 0;
    virtual int SimpleOkCancel(long a, long b) = 0;
    virtual void SimpleOk(long a, long b) = 0;
};

// Show with kind 0, id 0 and the text; without an alert object the text alone on standard error.
void berrorPutWarning(const char* text);
// The warning alert, then the text unchanged on standard output; nothing for null.
void bWarning(const char* text);
// The same for a length-prefixed text (at most 255 characters).
void PutWarning(unsigned char* text);

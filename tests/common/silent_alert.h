// An alert object for tests that install one of their own for a while: the engine cannot remove an
// installed object, so a test object that goes away hands its place to this one (it lives as long
// as the program) rather than leave the engine pointing at a destroyed object.
#pragma once

#include "Base/BError.h"

#include <string>
#include <vector>

class SilentAlert : public BAlert {
public:
    // The object to restore after a test's own: the one it replaced, else the silent one.
    static BAlert* Restoring(BAlert* previous)
    {
        static SilentAlert silent;
        return previous != nullptr ? previous : &silent;
    }
    int Show(BError::TYPE, long, const char*) override { return 0; }
    int Show(BError::TYPE, long, long, long) override { return 0; }
    int SimpleYesNo(long, long) override { return 0; }
    int SimpleOkCancel(long, long) override { return 0; }
    void SimpleOk(long, long) override {}
};

// Collects the texts of the warnings shown while it is installed (numbered ones are dropped), then
// hands the engine back the object it replaced.
class WarningTexts : public BAlert {
public:
    WarningTexts() : mPrevious(BError::SetAlertObject(this)) {}
    ~WarningTexts() override { BError::SetAlertObject(SilentAlert::Restoring(mPrevious)); }
    WarningTexts(const WarningTexts&) = delete;
    WarningTexts& operator=(const WarningTexts&) = delete;
    int Show(BError::TYPE, long, const char* text) override
    {
        texts.push_back(text ? text : "");
        return 0;
    }
    int Show(BError::TYPE, long, long, long) override { return 0; }
    int SimpleYesNo(long, long) override { return 0; }
    int SimpleOkCancel(long, long) override { return 0; }
    void SimpleOk(long, long) override {}

    std::vector<std::string> texts;

private:
    BAlert* mPrevious;
};

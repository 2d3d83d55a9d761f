// ParserFixtures: scene-format texts read from memory, the warnings the engine reports, and the
// shipped string table installed for one test.
#ifndef TESTS_QENGINE_PARSERFIXTURES_H
#define TESTS_QENGINE_PARSERFIXTURES_H

#include "Base/BError.h"
#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEParm.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A BFile that reads a text kept in memory.
class MemoryFile : public BFile {
public:
    explicit MemoryFile(std::string text) : mText(std::move(text))
    {
        mText.push_back('\0');  // fmemopen needs a buffer even for an empty text
        mFile = fmemopen(&mText[0], mText.size() - 1, "r");
        if (mFile != nullptr)
            SetOpened("memory", "r");
    }
    ~MemoryFile() override { Close(); }

private:
    std::string mText;
};

// A file that keeps what is written in memory and fails every write whose text holds failOn.
class MemoryOutFile : public BFile {
public:
    explicit MemoryOutFile(std::string failOn = std::string()) : mFailOn(std::move(failOn)) {}
    bool printf(const char* format, ...) override
    {
        char buf[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        if (!mFailOn.empty() && std::string(buf).find(mFailOn) != std::string::npos)
            return false;
        text += buf;
        return true;
    }
    std::string text;

private:
    std::string mFailOn;
};

// Records the texts of the warnings and the numbers of the alerts the engine shows. Installed
// once for the test program (an installed alert object cannot be removed); Clear per test.
class AlertLog : public BAlert {
public:
    static AlertLog& Installed()
    {
        static AlertLog log;
        static bool installed = false;
        if (!installed) {
            BError::SetAlertObject(&log);
            installed = true;
        }
        return log;
    }
    void Clear()
    {
        warnings.clear();
        alerts.clear();
    }
    int Show(BError::TYPE, long, const char* text) override
    {
        warnings.push_back(text != nullptr ? text : "");
        return 0;
    }
    int Show(BError::TYPE kind, long a, long b, long c) override
    {
        alerts.push_back({static_cast<long>(kind), a, b, c});
        return answer;
    }
    int SimpleYesNo(long, long) override { return answer; }
    int SimpleOkCancel(long, long) override { return answer; }
    void SimpleOk(long, long) override {}

    std::vector<std::string> warnings;
    std::vector<std::vector<long>> alerts;
    int answer = 0;
};

// The shipped string table as the engine's table while the object lives.
class ShippedStrings {
public:
    ShippedStrings()
        : mSaved(gXMLStringRes), mTable(new XMLStringRes(XMLStringRes::DefaultFilePath().c_str(), true))
    {
        gXMLStringRes = mTable->IsOpen() ? mTable.get() : nullptr;
    }
    ~ShippedStrings()
    {
        gXMLStringRes = mSaved;
        mTable.reset();
    }
    bool Loaded() const { return gXMLStringRes != nullptr; }

private:
    XMLStringRes* mSaved;
    std::unique_ptr<XMLStringRes> mTable;
};

// Deletes every channel of the actor (an actor does not own the channels of its list).
inline void DeleteChannels(QEActor3D* actor)
{
    while (actor != nullptr && actor->mParmList != nullptr && actor->mParmList->Count() > 0)
        actor->DeleteParm(static_cast<QEParm*>(actor->mParmList->NthItem(1)));
}

#endif

// TopLevelReader: reads "{ text }" into a scene through the scene's top-level table, as a scene file
// would be read. The named items stay until the next read or Close; the actors the read made but no
// figure or list took are freed then.
#pragma once

#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/ParserFixtures.h"

#include <string>

class TopLevelReader {
public:
    explicit TopLevelReader(QEScene& scene) : mScene(scene) {}
    ~TopLevelReader() { Close(); }
    TopLevelReader(const TopLevelReader&) = delete;
    TopLevelReader& operator=(const TopLevelReader&) = delete;

    // True when the parser took the whole text.
    bool Read(const std::string& text)
    {
        Close();
        mScene.InitParser();
        MemoryFile file("{\n" + text + "}\n");
        return mScene.mParser->ParseAsciiStream(&file) == 0;
    }
    void Close()
    {
        if (mScene.mParser == nullptr)
            return;
        FreeUnattachedActors(mScene.mParser);
        delete mScene.mParser;
        mScene.mParser = nullptr;
    }
    QEActor3D* Item(const char* keyword, const char* name) const
    {
        return static_cast<QEActor3D*>(mScene.mParser->GetNamedItem(keyword, name));
    }

private:
    QEScene& mScene;
};

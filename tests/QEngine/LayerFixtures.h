// LayerFixtures: a 3D scene with one actor and plain channels for the animation-layer tests (the
// scene is the engine's current scene and its timeline is gMovie while the fixture lives; both
// are put back after), and a private scratch file for writer and reader tests.
#ifndef TESTS_QENGINE_LAYERFIXTURES_H
#define TESTS_QENGINE_LAYERFIXTURES_H

#include "Base/BFile.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class LayerScene {
public:
    explicit LayerScene(int frames = 30) : scene(nullptr, nullptr)
    {
        savedScene = QEScene::msCurrentScene;
        savedMovie = gMovie;
        QEScene::msCurrentScene = &scene;
        gMovie = scene.mMovie;
        scene.mMovie->SetNumbFrames(frames, kFrameCountQuiet);
        actor = NewActor("chest");
    }
    ~LayerScene()
    {
        for (QEActor3D* a : actors)
            while (a->mParmList->Count() > 0)
                a->DeleteParm(static_cast<QEParm*>(a->mParmList->NthItem(1)));
        QEScene::msCurrentScene = savedScene;
        gMovie = savedMovie != nullptr && savedMovie != scene.mMovie ? savedMovie : nullptr;
    }
    LayerScene(const LayerScene&) = delete;
    LayerScene& operator=(const LayerScene&) = delete;

    QEActor3D* NewActor(const char* name)
    {
        QEActor3D* a = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        a->SetInternalName(name);
        a->SetName(name);
        scene.AddActorToEnd(a, false, false);
        actors.push_back(a);
        return a;
    }
    // A plain channel of the actor (the first actor when none is given) with its default key.
    QEParm* Channel(const char* name, QEActor3D* owner = nullptr)
    {
        QEParm* p = new QEParm(0x80001, &scene, nullptr);
        p->IParm(name, 0, 1, owner != nullptr ? owner : actor, 0);
        (owner != nullptr ? owner : actor)->AddParm(p);
        return p;
    }
    QEAnimationLayerManager& Layers() { return *scene.mLayerManager; }
    void Frame(float f)
    {
        scene.mMovie->SetCurrentFrame(f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    }
    float TimelineFrame() const { return gMovie != nullptr ? gMovie->GetCurrentFrame() : -1.0f; }
    float ValueAt(QEParm* p, float f)
    {
        Frame(f);
        return p->GetValue();
    }
    // A layer interpolator of the layer for the channel holding the (layer frame, value) keys.
    static QELayerInterp* Keyed(QEKeyFrameLayer* layer, QEParm* p, std::vector<std::pair<int, float>> keys)
    {
        QELayerInterp* li = layer->IsObjectIncluded(p) ? layer->FindInterp(p) : layer->AddObject(p);
        for (const auto& k : keys)
            li->SetKeyFrame(k.first, k.second);
        return li;
    }
    static std::vector<int> KeyFrames(const QEInterp* interp)
    {
        std::vector<int> frames;
        for (int i = 0; interp != nullptr && i < interp->GetNumbKeys(); ++i)
            frames.push_back(interp->GetKey(i)->frame);
        return frames;
    }

    QEScene scene;
    QEActor3D* actor;
    std::vector<QEActor3D*> actors;

private:
    QEScene* savedScene;
    QEMovie* savedMovie;
};

// The whole text of the file at path; empty when it cannot be read.
inline std::string FileText(const std::string& path)
{
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "r");
    char buf[512];
    size_t n;
    while (f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    if (f != nullptr)
        std::fclose(f);
    return text;
}

// A private temporary file for the text a writer makes and a reader reads.
class ScratchFile {
public:
    ScratchFile()
    {
        std::string pattern = ::testing::TempDir() + "q3dXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd >= 0)
            close(fd);
        path = name.data();
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The text that write puts into the file.
    std::string Written(const std::function<void(BFile*)>& write)
    {
        {
            std::unique_ptr<BFile> out(
                BFile::OpenFile(path.c_str(), BFile::kBFileWrite | BFile::kBFileCreate, false));
            if (!out)
                return std::string();
            write(out.get());
        }
        return FileText(path);
    }
    // The file holding text, open for reading.
    std::unique_ptr<BFile> Reading(const std::string& text)
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (f != nullptr) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        return std::unique_ptr<BFile>(BFile::OpenFile(path.c_str(), BFile::kBFileRead, false));
    }

    std::string path;
};

#endif

// Reading and writing a scene of a 50-part figure keyed on all of its 50 frames (about 100,000
// lines), plain and gzip, beside the floor of reading the same file's tokens with BFile::getword
// alone. Each run reports lines per second.
#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneWrite.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// SceneFiles builds the keyed figure once, saves it plain and gzipped in a temporary folder and
// counts the plain file's lines. The benchmarks take their input from those files, and their
// argument picks the plain or the gzip form. Scenes reach the engine through globals that
// BenchScene sets and clears, and gIOFlags is switched to kIOStandard for reading and saving and
// to kIOIdle afterwards. Rate turns the shared line count into the figure that lets the three
// benchmarks be compared.
constexpr int kParts = 50;
constexpr int kFrames = 50;

// A scene the engine works on, made current; its channels go before its actors.
class BenchScene {
public:
    BenchScene() : scene(nullptr, nullptr)
    {
        QEScene::msCurrentScene = &scene;
        gMovie = scene.mMovie;
        scene.mMovie->SetNumbFrames(kFrames, kFrameCountQuiet);
        QEActor3D* universe = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
        universe->SetInternalName("UNIVERSE");
        universe->SetName("UNIVERSE");
        scene.AddActorToEnd(universe, 0, 0);
    }
    ~BenchScene()
    {
        // The channels are deleted while the scene and the current-scene globals are still in
        // place, since the scene member is destroyed only after this body ends. The first item is
        // taken each time because the list shrinks under the loop; a rising index would skip
        // channels. These lists count from 1.
        BDynamicArray<QEActor3D*>* all = scene.CreateAllActorList();
        for (int32_t i = 1; i <= all->Count(); ++i) {
            QEActor3D* a = all->NthItem(i);
            while (a->mParmList->Count() > 0)
                a->DeleteParm(static_cast<QEParm*>(a->mParmList->NthItem(1)));
        }
        // The list returned by CreateAllActorList belongs to the caller; the actors in it stay
        // with the scene.
        delete all;
        QEScene::msCurrentScene = nullptr;
        gMovie = nullptr;
    }
    QEScene scene;
};

void Setup()
{
    // Static because gXMLStringRes keeps a pointer to it after Setup returns.
    static XMLStringRes strings(XMLStringRes::DefaultFilePath().c_str(), false);
    static bool done = false;
    if (done)
        return;
    gXMLStringRes = &strings;
    ReadGlobalStrings();
    done = true;
}

// A chain of body parts, every rotation, translation and scale keyed on every frame.
void BuildChain(QEScene& scene)
{
    QEFigure* figure = QECreateFigure(&scene, nullptr, "Chain");
    figure->mFigureNum = 1;
    scene.mFigureList.Append(figure);
    QEActor3D* parent = nullptr;
    for (int i = 0; i < kParts; ++i) {
        QEActor3D* a = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        const std::string name = "part" + std::to_string(i);
        a->SetInternalName(name.c_str());
        a->SetName(name.c_str());
        a->AddStandardParms("xyz");
        // Each part ends where the next one starts: part 3 runs from y = 0.3 to 0.4, and part 4
        // has its origin at 0.4.
        VERTEX origin = {0, 0.1f * float(i), 0};
        a->AddOffset(&origin);
        a->mEndPoint = {0, 0.1f * float(i + 1), 0};
        scene.AddActorToEnd(a, 0, 0);
        // The first part becomes the figure's root. It leaves the scene's own actor list and is
        // appended to the figure's, and its internal name becomes part0:1, ending in the number
        // given to mFigureNum. Later parts are attached through their parent instead.
        if (parent == nullptr) {
            scene.mActorList.Remove(a);
            a->mFigure = figure;
            figure->mRootActor = a;
            figure->AppendActor(a);
            a->SetInternalName((name + ":1").c_str());
        } else {
            a->SetParentByActor(parent, false, false, true, nullptr, false, false, true, -1);
        }
        parent = a;
    }
    for (int f = 0; f < kFrames; ++f) {
        // The movie goes to frame f before any value is set, so that the values and the key made
        // by AddKey belong to that frame.
        scene.mMovie->SetCurrentFrame(float(f), kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
        for (int32_t n = 1; n <= figure->mActorList.Count(); ++n) {
            QEActor3D* actor = figure->mActorList.NthItem(n);
            QEForEachChannel(actor, [&](QEParm* p) {
                const int code = p->GetChannelCode();
                // Codes 7 to 10 stay near one, from 1.00 at frame 0 to 1.49 at frame 49. Codes 1
                // to 6 vary with frame, part and channel: f = 2, n = 3, code 4 gives 0.5 * 5 +
                // 0.125 * 4 = 3.0. Channels with other codes keep their value.
                if (code >= 7 && code <= 10)
                    p->SetValue(1.0f + 0.01f * float(f));
                else if (code >= 1 && code <= 6)
                    p->SetValue(0.5f * float(f + n) + 0.125f * float(code));
            });
            actor->AddKey(false);
        }
    }
    scene.mMovie->SetCurrentFrame(0.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
}

struct Files {
    std::string folder, plain, gz;
    long lines = 0;
};

const Files& SceneFiles()
{
    static Files files;
    if (!files.folder.empty())
        return files;
    Setup();
    char pattern[] = "/tmp/qe_scene_io_bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    files.folder = pattern;
    files.plain = files.folder + "/chain.ws3";
    files.gz = files.folder + "/chain.wsz";
    {
        // The block destroys the building scene before the files are counted and handed out, which
        // also clears the globals it had set.
        BenchScene s;
        BuildChain(s.scene);
        gIOFlags = kIOStandard;
        if (QESaveSceneFile(&s.scene, files.plain.c_str(), false, &QEScene::DoSaveV2) != 1 ||
            QESaveSceneFile(&s.scene, files.gz.c_str(), true, &QEScene::DoSaveV2) != 1)
            std::abort();
        gIOFlags = kIOIdle;
    }
    std::ifstream in(files.plain);
    for (std::string line; std::getline(in, line);)
        ++files.lines;
    // rmdir removes only an empty folder, so both files go first; BM_WriteScene deletes its own
    // output for the same reason. The handler's calls return the stored names, as folder is
    // already set.
    std::atexit([] {
        std::remove(SceneFiles().plain.c_str());
        std::remove(SceneFiles().gz.c_str());
        rmdir(SceneFiles().folder.c_str());
    });
    return files;
}

void Rate(benchmark::State& state)
{
    // The gzip runs use the plain file's line count too, since both files were saved from the same
    // scene; their rates can so be compared directly.
    state.counters["lines/s"] = benchmark::Counter(double(SceneFiles().lines) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["lines"] = double(SceneFiles().lines);
}

const std::string& PathOf(const benchmark::State& state)
{
    return state.range(0) != 0 ? SceneFiles().gz : SceneFiles().plain;
}

void BM_ReadScene(benchmark::State& state)
{
    const std::string& path = PathOf(state);
    for (auto _ : state) {
        // A new scene for every pass, so nothing from the last read is left in it. Its
        // construction and teardown are part of the time.
        BenchScene s;
        gIOFlags = kIOStandard;
        // ReadScript returns 0 on success, whereas QESaveSceneFile returns 1. The figure count
        // also catches a read that reports success but leaves no figure.
        if (s.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0) != 0 || s.scene.mFigureList.Count() != 1)
            state.SkipWithError("the scene did not read");
        gIOFlags = kIOIdle;
    }
    Rate(state);
}
BENCHMARK(BM_ReadScene)->ArgName("gzip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteScene(benchmark::State& state)
{
    BenchScene s;
    gIOFlags = kIOStandard;
    // Read once, ahead of the loop, so that only saving is timed. The source is the plain file for
    // both forms; the argument changes just the output.
    s.scene.ReadScript(SceneFiles().plain.c_str(), 0, nullptr, 1, 0, 0);
    const std::string out = SceneFiles().folder + (state.range(0) != 0 ? "/out.wsz" : "/out.ws3");
    for (auto _ : state) {
        gIOFlags = kIOStandard;
        if (QESaveSceneFile(&s.scene, out.c_str(), state.range(0) != 0, &QEScene::DoSaveV2) != 1)
            state.SkipWithError("the scene did not write");
    }
    gIOFlags = kIOIdle;
    std::remove(out.c_str());
    Rate(state);
}
BENCHMARK(BM_WriteScene)->ArgName("gzip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: every token of the same file through the reader's word routine, nothing built.
void BM_TokenFloor(benchmark::State& state)
{
    const std::string& path = PathOf(state);
    char word[1024];
    for (auto _ : state) {
        // Reopened in every pass so that each one starts at the first token, and opening the file
        // counts in the floor as it does in BM_ReadScene.
        std::unique_ptr<BFile> file(BFile::OpenFile(path.c_str(), BFile::kBFileRead, false));
        long words = 0;
        while (file != nullptr && file->getword(word, sizeof word))
            ++words;
        benchmark::DoNotOptimize(words);
    }
    Rate(state);
}
BENCHMARK(BM_TokenFloor)->ArgName("gzip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

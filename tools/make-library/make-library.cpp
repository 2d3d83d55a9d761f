// make-library: writes the content library Velmora ships, documents with a PNG thumbnail each, into
// the category folders of the library:
//
//   make-library [library folder] [character wizard folder] [3D content folder]
//       (defaults: share/velmora/Library, share/velmora/Character Wizard, share/velmora/3d)
//
//   Characters/Velmora People   Man, Woman: the character wizard's presets with all views and
//                               their actions, as its Insert makes them
//   Props/Velmora Props         Ball, Tree, Crate, Flower
//   Scenes/Backgrounds          Meadow, Night Sky, Room
//   3D/Velmora Figures          Walking Humanoid: a figure layer on the humanoid's walk scene
//                               (written by tools/make-3d-content into the 3D content folder,
//                               share/velmora/3d unless a third argument names another), the
//                               scene copied beside the document
//
// A thumbnail is the document's first frame framed on its drawing, 160 x 120 over its background
// colour. Layer units: the frame is 2 units high from -1 (bottom) to 1, 2.67 wide at 4:3. The
// output is the same on every run.
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_path.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_filelister.h"
#include "src/characterwizard.h"
#include "src/characterwizarddialog.h"
#include "tools/common/vector_doc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using vectordoc::AddShape;
using vectordoc::Ellipse;
using vectordoc::Folder;

constexpr const char* kTool = "make-library";
constexpr int kThumbnailWidth = 160;
constexpr int kThumbnailHeight = 120;

rgb_color Rgb(int r, int g, int b)
{
    return rgb_color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
}

// A new 640 x 480 document at 24 frames a second.
std::unique_ptr<QuroDoc> NewDoc()
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(640, 480);
    doc->SetFps(24);
    return doc;
}

// The first frame at the document's size; the background colour, with alpha 0, where nothing is
// drawn.
bool RenderFirstFrame(QuroDoc& doc, RV_BaseImage* target)
{
    int width = 0, height = 0;
    doc.GetShape(&width, &height);
    RV_BaseImage scratch;
    if (target->Initialize(width, height, 32) != 0)
        return false;
    RV_ImageOps::Clear(target->Image(), doc.BackCol());
    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fDoc = &doc;
    options.fRenderStyle = doc.GlobalRenderStyle();
    options.fTarget = target;
    options.fScratchImage = &scratch;
    options.fStartFrame = options.fEndFrame = doc.StartFrame();
    QuroRenderMgr manager;
    manager.SetOptions(&options);
    while (manager.Tick()) {}
    return true;
}

// The part of the frame a thumbnail shows: the drawing with a margin, at the thumbnail's aspect,
// at least a quarter of the frame wide, inside the frame.
RV_Rect ThumbnailCrop(const RV_BaseImage& frame)
{
    int left = frame.Width(), top = frame.Height(), right = -1, bottom = -1;
    for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Width(); ++x) {
            if (frame.PixelPtr(x, y)[0] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return RV_Rect(0, 0, frame.Width() - 1, frame.Height() - 1);
    const double drawnWidth = (right - left + 1) * 1.2;
    const double drawnHeight = (bottom - top + 1) * 1.2;
    const double aspect = static_cast<double>(kThumbnailWidth) / kThumbnailHeight;
    int width =
        static_cast<int>(std::ceil(std::max({drawnWidth, drawnHeight * aspect, frame.Width() / 4.0})));
    width = std::min(width, frame.Width());
    int height = std::min(static_cast<int>(std::lround(width / aspect)), frame.Height());
    const int x = std::clamp((left + right + 1) / 2 - width / 2, 0, frame.Width() - width);
    const int y = std::clamp((top + bottom + 1) / 2 - height / 2, 0, frame.Height() - height);
    return RV_Rect(x, y, x + width - 1, y + height - 1);
}

// The crop of the frame scaled to the thumbnail size, each pixel the mean of the frame pixels it
// covers, opaque.
void Shrink(const RV_BaseImage& frame, const RV_Rect& crop, RV_BaseImage* thumbnail)
{
    for (int ty = 0; ty < thumbnail->Height(); ++ty) {
        const int y0 = crop.top + ty * crop.Height() / thumbnail->Height();
        const int y1 = std::max(y0 + 1, crop.top + (ty + 1) * crop.Height() / thumbnail->Height());
        for (int tx = 0; tx < thumbnail->Width(); ++tx) {
            const int x0 = crop.left + tx * crop.Width() / thumbnail->Width();
            const int x1 = std::max(x0 + 1, crop.left + (tx + 1) * crop.Width() / thumbnail->Width());
            int sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    for (int c = 1; c < 4; ++c)
                        sum[c] += frame.PixelPtr(x, y)[c];
                }
            }
            const int count = (y1 - y0) * (x1 - x0);
            uint8_t* out = thumbnail->PixelPtr(tx, ty);
            out[0] = 255;
            for (int c = 1; c < 4; ++c)
                out[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
}

// The first frame framed on its drawing at thumbnail size, over the background colour, as a PNG
// file.
bool WriteThumbnail(QuroDoc& doc, const std::string& path)
{
    RV_BaseImage frame, thumbnail;
    bool written = false;
    if (RenderFirstFrame(doc, &frame) && thumbnail.Initialize(kThumbnailWidth, kThumbnailHeight, 32) == 0) {
        Shrink(frame, ThumbnailCrop(frame), &thumbnail);
        written = RV_ImageIo::SaveImage(path.c_str(), &thumbnail, RV_ImageIo::Format_PNG, 100) == 0;
    }
    if (!written)
        std::fprintf(stderr, "%s: cannot write %s\n", kTool, path.c_str());
    return written;
}

// The document and its thumbnail: folder/name.vlmr and folder/name.png.
bool WriteItem(QuroDoc& doc, const std::string& folder, const char* name)
{
    const std::string base = folder + "/" + name;
    return vectordoc::Write(doc, base + ".vlmr", kTool) && WriteThumbnail(doc, base + ".png");
}

using Draw = std::function<void(MeshLayer*)>;

// An item of one vector layer named as the item, drawn by draw.
bool WriteDrawnItem(const std::string& folder, const char* name, const Draw& draw)
{
    std::unique_ptr<QuroDoc> doc = NewDoc();
    auto* layer = new MeshLayer();
    layer->SetName(name);
    draw(layer);
    doc->AddLayer(layer, true);
    return WriteItem(*doc, folder, name);
}

// ---- Characters ----

// The wizard's part document of that name in its catalogue folder, or, as the wizard's dialog
// takes it, the folder's first document by name when there is none of that name; null when none
// can be read.
QuroDoc* ReadPart(const std::string& wizardFolder, const char* catalogue, const char* name,
                  std::vector<std::unique_ptr<QuroDoc>>* keep)
{
    if (!name)
        return nullptr;
    const std::string folder = wizardFolder + "/" + catalogue;
    std::string file = name;
    struct stat info;
    if (stat((folder + "/" + file).c_str(), &info) != 0) {
        RV_FileLister lister(folder.c_str(), RV_FileLister::kSorted);
        file.clear();
        while (const char* entry = lister.GetNextFile()) {
            if (RV_Path(entry).Extension() == "vlmr") {
                file = entry;
                break;
            }
        }
    }
    auto doc = std::make_unique<QuroDoc>();
    doc->SetPath((folder + "/" + file).c_str());
    if (file.empty() || !CharacterWizardDialog::ValidateDoc(doc.get())) {
        std::fprintf(stderr, "%s: cannot read the part %s/%s\n", kTool, catalogue, name);
        return nullptr;
    }
    keep->push_back(std::move(doc));
    return keep->back().get();
}

bool WriteCharacter(const std::string& wizardFolder, const std::string& folder, int type, const char* name)
{
    CharacterWizard wizard;
    wizard.SeedRandom(1);
    wizard.InitializePreset(type);
    std::vector<std::unique_ptr<QuroDoc>> parts;
    const char* catalogues[6] = {"Hands", "Feet", "Heads", "Mouths", "Eyes", "Noses"};
    QuroDoc** fields[6] = {&wizard.HandDoc,  &wizard.FeetDoc, &wizard.HeadDoc,
                           &wizard.MouthDoc, &wizard.EyesDoc, &wizard.NoseDoc};
    for (int i = 0; i < 6; ++i)
        *fields[i] =
            ReadPart(wizardFolder, catalogues[i], CharacterWizardDialog::PresetPartName(type, i), &parts);
    wizard.HeadPropDoc = nullptr;

    // The actions of the Insert with all views: every document of the Actions folder, by name.
    RV_ArrayList actions;
    std::vector<std::unique_ptr<QuroDoc>> actionDocs;
    const std::string actionFolder = wizardFolder + "/Actions";
    RV_FileLister lister(actionFolder.c_str(), RV_FileLister::kSorted);
    while (const char* file = lister.GetNextFile()) {
        if (QuroDoc* action = ReadPart(wizardFolder, "Actions", file, &actionDocs))
            actions.Add(action);
    }

    std::unique_ptr<QuroDoc> doc = NewDoc();
    QuroLayer* character =
        wizard.InsertCharacter(doc.get(), true, DIR_ALL_VIEWS, true, false, true, &actions);
    if (!character) {
        std::fprintf(stderr, "%s: the wizard made no %s\n", kTool, name);
        return false;
    }
    character->SetName(name);
    return WriteItem(*doc, folder, name);
}

// ---- Props ----

bool WriteProps(const std::string& folder)
{
    const rgb_color white = Rgb(255, 255, 255);
    bool ok = WriteDrawnItem(folder, "Ball", [&](MeshLayer* l) {
        AddShape(l, Ellipse(0.0f, 0.0f, 0.5f, 0.5f), Rgb(220, 50, 50), 0.3f);
        AddShape(l, Ellipse(-0.05f, 0.0f, 0.12f, 0.48f), white, 0.3f);
        AddShape(l, Ellipse(-0.2f, 0.22f, 0.1f, 0.07f), white, 0.3f, white, false);
    });
    ok = WriteDrawnItem(folder, "Tree",
                        [&](MeshLayer* l) {
                            AddShape(l, {{-0.12f, -0.9f}, {0.12f, -0.9f}, {0.09f, 0.0f}, {-0.09f, 0.0f}},
                                     Rgb(120, 80, 45), 0.0f);
                            AddShape(l, Ellipse(0.0f, 0.35f, 0.55f, 0.5f, 10), Rgb(60, 150, 60), 0.35f);
                            AddShape(l, Ellipse(-0.3f, 0.1f, 0.3f, 0.25f), Rgb(70, 165, 70), 0.35f);
                            AddShape(l, Ellipse(0.32f, 0.12f, 0.28f, 0.24f), Rgb(70, 165, 70), 0.35f);
                        }) &&
         ok;
    ok = WriteDrawnItem(
             folder, "Crate",
             [&](MeshLayer* l) {
                 const rgb_color plank = Rgb(160, 110, 60);
                 AddShape(l, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}, Rgb(190, 140, 80),
                          0.0f);
                 for (float y : {-0.45f, 0.35f})
                     AddShape(l, {{-0.45f, y}, {0.45f, y}, {0.45f, y + 0.1f}, {-0.45f, y + 0.1f}}, plank,
                              0.0f);
                 AddShape(l, {{-0.45f, -0.35f}, {-0.3f, -0.35f}, {0.45f, 0.3f}, {0.3f, 0.35f}}, plank, 0.0f);
             }) &&
         ok;
    ok = WriteDrawnItem(
             folder, "Flower",
             [&](MeshLayer* l) {
                 AddShape(l, {{-0.03f, -0.9f}, {0.03f, -0.9f}, {0.03f, 0.1f}, {-0.03f, 0.1f}},
                          Rgb(60, 140, 50), 0.0f);
                 AddShape(l, Ellipse(0.18f, -0.45f, 0.18f, 0.07f), Rgb(80, 170, 60), 0.3f);
                 for (int i = 0; i < 6; ++i) {
                     const float a = static_cast<float>(2.0 * M_PI * i / 6);
                     AddShape(l, Ellipse(0.22f * std::cos(a), 0.25f + 0.22f * std::sin(a), 0.13f, 0.13f),
                              Rgb(240, 120, 170), 0.3f);
                 }
                 AddShape(l, Ellipse(0.0f, 0.25f, 0.12f, 0.12f), Rgb(250, 210, 60), 0.3f);
             }) &&
         ok;
    return ok;
}

// ---- Backgrounds: the whole frame, 2.67 x 2 units ----

// A band across the frame, without an outline.
void AddBand(MeshLayer* layer, float bottom, float top, rgb_color fill)
{
    AddShape(layer, {{-1.4f, bottom}, {1.4f, bottom}, {1.4f, top}, {-1.4f, top}}, fill, 0.0f, fill, false);
}

bool WriteBackgrounds(const std::string& folder)
{
    bool ok = WriteDrawnItem(folder, "Meadow", [&](MeshLayer* l) {
        AddBand(l, -1.05f, 1.05f, Rgb(150, 200, 240));
        AddShape(l, Ellipse(0.9f, 0.6f, 0.2f, 0.2f), Rgb(255, 220, 90), 0.3f, Rgb(240, 180, 60));
        AddShape(l, Ellipse(-0.6f, -0.55f, 1.4f, 0.55f, 12), Rgb(110, 180, 80), 0.35f);
        AddShape(l, Ellipse(0.8f, -0.7f, 1.2f, 0.45f, 12), Rgb(90, 160, 70), 0.35f);
        AddBand(l, -1.05f, -0.8f, Rgb(80, 150, 60));
    });
    ok = WriteDrawnItem(
             folder, "Night Sky",
             [&](MeshLayer* l) {
                 const rgb_color star = Rgb(255, 250, 210);
                 AddBand(l, -1.05f, 1.05f, Rgb(20, 30, 70));
                 AddShape(l, Ellipse(-0.8f, 0.55f, 0.22f, 0.22f), Rgb(240, 240, 220), 0.3f,
                          Rgb(200, 200, 180));
                 const float stars[][2] = {{0.2f, 0.8f}, {0.6f, 0.5f},  {1.0f, 0.85f}, {-0.3f, 0.3f},
                                           {0.9f, 0.2f}, {-1.1f, 0.1f}, {0.3f, 0.1f},  {-0.5f, 0.85f}};
                 for (const auto& s : stars)
                     AddShape(l, Ellipse(s[0], s[1], 0.025f, 0.025f, 4), star, 0.0f, star, false);
                 AddShape(l, Ellipse(0.0f, -1.1f, 1.6f, 0.45f, 12), Rgb(25, 45, 40), 0.35f, Rgb(15, 25, 25));
             }) &&
         ok;
    ok = WriteDrawnItem(folder, "Room",
                        [&](MeshLayer* l) {
                            AddBand(l, -0.45f, 1.05f, Rgb(235, 215, 170));
                            AddShape(l, {{-1.4f, -1.05f}, {1.4f, -1.05f}, {1.4f, -0.45f}, {-1.4f, -0.45f}},
                                     Rgb(150, 100, 60), 0.0f);
                            AddShape(l, {{-0.9f, 0.0f}, {-0.2f, 0.0f}, {-0.2f, 0.7f}, {-0.9f, 0.7f}},
                                     Rgb(170, 215, 245), 0.0f);
                            AddShape(l, {{-0.57f, 0.0f}, {-0.53f, 0.0f}, {-0.53f, 0.7f}, {-0.57f, 0.7f}},
                                     Rgb(255, 255, 255), 0.0f);
                            AddShape(l, {{0.4f, -0.45f}, {0.9f, -0.45f}, {0.9f, 0.55f}, {0.4f, 0.55f}},
                                     Rgb(170, 110, 70), 0.0f);
                            AddShape(l, Ellipse(0.48f, 0.05f, 0.03f, 0.03f, 6), Rgb(230, 200, 80), 0.3f);
                        }) &&
         ok;
    return ok;
}

// ---- 3D ----

// The walking humanoid: its walk scene copied into the folder, and a document of 32 frames at 30 a
// second whose one figure layer shows it; the document names the scene beside it by a relative
// path, so the two travel together.
bool WriteFigures(const std::string& folder, const std::string& content)
{
    const char* name = "Walking Humanoid";
    const std::string source = content + "/Runtime/scenes/HumanoidWalk.ws3";
    const std::string scene = folder + "/" + name + ".ws3";
    auto copyScene = [&] {
        std::ifstream in(source, std::ios::binary);
        std::ofstream out(scene, std::ios::binary);
        if (in && out << in.rdbuf())
            return true;
        std::fprintf(stderr, "%s: cannot copy %s to %s\n", kTool, source.c_str(), scene.c_str());
        return false;
    };
    if (!copyScene())
        return false;
    std::unique_ptr<QuroDoc> doc = NewDoc();
    doc->SetFps(30);
    doc->SetStartFrame(1);
    doc->SetEndFrame(32);
    auto* layer = new Mesh3DLayer();
    layer->SetName(name);
    doc->AddLayer(layer, true);
    layer->SetSourceMesh(std::filesystem::absolute(scene).string().c_str());
    // Written at its absolute path, the document names the scene relative to itself. Saving a
    // figure layer writes its scene too, in the engine's words: the generator's own copy goes back
    // in its place, the same scene.
    const bool written = WriteItem(*doc, std::filesystem::absolute(folder).string(), name);
    doc.reset();
    return copyScene() && written;
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string library = argc > 1 ? argv[1] : "share/velmora/Library";
    const std::string wizard = argc > 2 ? argv[2] : "share/velmora/Character Wizard";
    const std::string content = argc > 3 ? argv[3] : "share/velmora/3d";
    mkdir(library.c_str(), 0755);
    if (!IsFolder(library) || !IsFolder(wizard)) {
        std::fprintf(stderr, "%s: no folder %s or %s\n", kTool, library.c_str(), wizard.c_str());
        return 1;
    }
    RV_ImageIo::InitImageLoader();
    const std::string people = Folder(Folder(library, "Characters"), "Velmora People");
    bool ok = WriteCharacter(wizard, people, CharacterWizard::CHAR_MAN, "Man");
    ok = WriteCharacter(wizard, people, CharacterWizard::CHAR_WOMAN, "Woman") && ok;
    ok = WriteProps(Folder(Folder(library, "Props"), "Velmora Props")) && ok;
    ok = WriteBackgrounds(Folder(Folder(library, "Scenes"), "Backgrounds")) && ok;
    ok = WriteFigures(Folder(Folder(library, "3D"), "Velmora Figures"), content) && ok;
    RV_ImageIo::ExitImageLoader();
    return ok ? 0 : 1;
}

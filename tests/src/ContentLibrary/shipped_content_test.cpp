// The library content Velmora ships: the first start copies its category folders into the user's
// library, where the category and folder listings show the characters, props and backgrounds with
// their thumbnails (read back by ImageMagick); later starts keep what the user deleted or changed,
// and a copy cut short is finished.
#include "lib_quro/grouplayer.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_filestream.h"
#include "tests/common/run_tool.h"
#include "tests/src/ContentLibrary/commands_fixture.h"

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shipped_content_test {

namespace {

using Commands = VelmoraContentLibraryCommands;

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ShippedContentTest : public CommandsTest {
protected:
    // The labels of a listing's records of one kind, sorted, joined by "|".
    std::string Labels(const std::string& reply, const char* kind)
    {
        const ClXml xml(reply);
        std::vector<std::string> labels;
        for (wxXmlNode* n : xml.Children()) {
            if (n->GetName() == kind)
                labels.push_back(ClAttr(n, "label"));
        }
        std::sort(labels.begin(), labels.end());
        std::string joined;
        for (const std::string& label : labels)
            joined += (joined.empty() ? "" : "|") + label;
        return joined;
    }
    std::string ScanFolder(const std::string& rel)
    {
        return Run(&Commands::RestCmdHandler_scanFolder, {{"id", Lib(rel)}});
    }
};

}  // namespace

TEST_F(ShippedContentTest, AFirstStartListsTheShippedCharactersPropsAndBackgrounds)
{
    fApp->InstallLibraryContent();
    EXPECT_EQ(Labels(Run(&Commands::RestCmdHandler_scanCategory, {{"id", "chars"}}), "Folder"),
              "Velmora People");
    EXPECT_EQ(Labels(Run(&Commands::RestCmdHandler_scanCategory, {{"id", "props"}}), "Folder"),
              "Velmora Props");
    EXPECT_EQ(Labels(Run(&Commands::RestCmdHandler_scanCategory, {{"id", "scenes"}}), "Folder"),
              "Backgrounds");
    EXPECT_EQ(Labels(Run(&Commands::RestCmdHandler_scanCategory, {{"id", "3d"}}), "Folder"),
              "Velmora Figures");

    struct Folder {
        const char* rel;
        const char* items;
    } folders[] = {
        {"Characters/Velmora People", "Man|Woman"},
        {"Props/Velmora Props", "Ball|Crate|Flower|Tree"},
        {"Scenes/Backgrounds", "Meadow|Night Sky|Room"},
        // The scene beside the document is no item of its own.
        {"3D/Velmora Figures", "Walking Humanoid"},
    };
    const bool identify = testtools::HaveTool("identify");
    for (const Folder& folder : folders) {
        const std::string reply = ScanFolder(folder.rel);
        EXPECT_EQ(Labels(reply, "Item"), folder.items) << folder.rel;
        const ClXml xml(reply);
        for (wxXmlNode* item : xml.Children()) {
            const std::string id = ClAttr(item, "id");
            const std::string label = ClAttr(item, "label");
            EXPECT_EQ(id, Lib(std::string(folder.rel) + "/" + label + ".vlmr"));
            EXPECT_EQ(ClAttr(item, "thumbnail"), Lib(std::string(folder.rel) + "/" + label + ".png"));
            // The document opens with its layers, the top one named as the item.
            RV_FileStream stream;
            ASSERT_EQ(stream.Open(id.c_str(), true), 0) << id;
            QuroDoc doc(&stream);
            EXPECT_FALSE(doc.IsCorrupt()) << id;
            ASSERT_GT(doc.CountLayers(), 0) << id;
            EXPECT_STREQ(doc.Layer(doc.CountLayers() - 1)->Name(), label.c_str()) << id;
            if (identify) {
                const testtools::ToolResult size =
                    testtools::RunTool({"identify", "-format", "%m %w %h", ClAttr(item, "thumbnail")});
                EXPECT_EQ(size.status, 0) << size.out;
                EXPECT_EQ(size.out, "PNG 160 120") << label;
            }
        }
    }
    // The characters are the wizard's, with all five views in a switch layer.
    {
        RV_FileStream stream;
        ASSERT_EQ(stream.Open(Lib("Characters/Velmora People/Man.vlmr").c_str(), true), 0);
        QuroDoc man(&stream);
        QuroLayer* top = man.Layer(man.CountLayers() - 1);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->LayerType(), QuroLayer::LT_SWITCH);
        EXPECT_EQ(static_cast<GroupLayer*>(top)->CountLayers(), 5);
    }
    // The walking humanoid is a figure layer on the walk scene that travels beside its document.
    {
        RV_FileStream stream;
        ASSERT_EQ(stream.Open(Lib("3D/Velmora Figures/Walking Humanoid.vlmr").c_str(), true), 0);
        QuroDoc walk(&stream);
        ASSERT_EQ(walk.CountLayers(), 1);
        auto* figure = dynamic_cast<Mesh3DLayer*>(walk.Layer(0));
        ASSERT_NE(figure, nullptr);
        EXPECT_TRUE(figure->IsKorvuLayer());
        // The scene beside the document, wherever the document's file really lies.
        const std::filesystem::path source = figure->SourceMesh();
        EXPECT_EQ(source.filename(), "Walking Humanoid.ws3");
        EXPECT_TRUE(std::filesystem::equivalent(
            source.parent_path(),
            std::filesystem::canonical(Lib("3D/Velmora Figures/Walking Humanoid.vlmr")).parent_path()))
            << source;
        EXPECT_EQ(walk.StartFrame(), 1);
        EXPECT_EQ(walk.EndFrame(), 32);
    }
    // Only the category folders come over: the library window's own pictures stay in the resources.
    EXPECT_FALSE(std::filesystem::exists(Lib("catIconchars.png")));
    EXPECT_FALSE(std::filesystem::exists(Lib("DocumentIcon.png")));
    if (!identify)
        GTEST_SKIP() << "ImageMagick's identify is not installed (tools/install-deps installs it)";
}

TEST_F(ShippedContentTest, LaterStartsKeepWhatTheUserDeletedOrChanged)
{
    fApp->InstallLibraryContent();
    const std::string ball = Lib("Props/Velmora Props/Ball.vlmr");
    const std::string man = Lib("Characters/Velmora People/Man.vlmr");
    ASSERT_TRUE(std::filesystem::exists(ball));
    std::filesystem::remove(ball);
    std::filesystem::remove(Lib("Props/Velmora Props/Ball.png"));
    std::ofstream(man, std::ios::binary | std::ios::trunc) << "mine";

    fApp->InstallLibraryContent();
    EXPECT_FALSE(std::filesystem::exists(ball)) << "a deleted item came back";
    EXPECT_EQ(Slurp(man), "mine");

    // A copy cut short (no marker yet) is finished, and what it left that differs from the
    // installed file is its own cut copy: replaced.
    std::filesystem::remove(Lib(Quro::kShippedContentMarker));
    fApp->InstallLibraryContent();
    EXPECT_TRUE(std::filesystem::exists(ball));
    EXPECT_TRUE(Slurp(man) == Slurp(std::string(static_cast<const char*>(RV_App::ResourceDir())) +
                                    "/Library/Characters/Velmora People/Man.vlmr"));
    EXPECT_EQ(Labels(ScanFolder("Props/Velmora Props"), "Item"), "Ball|Crate|Flower|Tree");
}

namespace {

namespace fs = std::filesystem;

// Every entry below root, relative to it, sorted.
std::vector<std::string> Entries(const std::string& root)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(entry.path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t Umask()
{
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// The shipped library as a store-style install has it: folders 0555, files 0444.
std::string ReadOnlyShippedTree(const std::string& at)
{
    fs::copy(std::string(static_cast<const char*>(RV_App::ResourceDir())) + "/Library", at,
             fs::copy_options::recursive);
    std::vector<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(at)) {
        if (entry.is_directory())
            folders.push_back(entry.path().string());
        else
            chmod(entry.path().c_str(), 0444);
    }
    folders.push_back(at);
    for (const std::string& folder : folders)
        chmod(folder.c_str(), 0555);
    return at;
}

}  // namespace

// A read-only installed tree is copied whole, each folder with the user's umask and each file
// owner-writable; a folder an earlier copy left read-only and empty is made the user's and filled.
TEST_F(ShippedContentTest, AReadOnlyInstalledTreeIsCopiedWholeAndWritableByTheUser)
{
    const std::string shipped = ReadOnlyShippedTree(fLibrary + "/../installed-Library");
    const std::string into = fLibrary + "/../user-Library";
    fs::create_directories(into + "/3D/Velmora Figures");
    chmod((into + "/3D/Velmora Figures").c_str(), 0555);
    chmod((into + "/3D").c_str(), 0555);
    std::string failure;
    EXPECT_TRUE(Quro::CopyLibraryTree(shipped, into, &failure)) << failure;
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Entries(into), Entries(shipped));
    const mode_t mask = Umask();
    for (const std::string& name : Entries(into)) {
        SCOPED_TRACE(name);
        const std::string path = into + "/" + name;
        if (fs::is_directory(path)) {
            EXPECT_EQ(ModeOf(path), 0777 & ~mask);
        } else {
            EXPECT_EQ(ModeOf(path), 0666 & ~mask);
            EXPECT_TRUE(Slurp(path) == Slurp(shipped + "/" + name));
        }
    }
    // A file an earlier copy left that differs from the installed one is replaced whole, owner-writable
    // still; a link the user put at a name stays.
    std::ofstream(into + "/Props/Velmora Props/Ball.vlmr", std::ios::trunc) << "cut";
    fs::remove(into + "/Props/Velmora Props/Crate.vlmr");
    fs::create_symlink(into + "/Props/Velmora Props/Tree.vlmr", into + "/Props/Velmora Props/Crate.vlmr");
    EXPECT_TRUE(Quro::CopyLibraryTree(shipped, into, &failure)) << failure;
    EXPECT_TRUE(Slurp(into + "/Props/Velmora Props/Ball.vlmr") ==
                Slurp(shipped + "/Props/Velmora Props/Ball.vlmr"));
    EXPECT_EQ(ModeOf(into + "/Props/Velmora Props/Ball.vlmr"), 0666 & ~mask);
    EXPECT_TRUE(fs::is_symlink(into + "/Props/Velmora Props/Crate.vlmr"));
    for (const std::string& folder : Entries(shipped))
        if (fs::is_directory(shipped + "/" + folder))
            chmod((shipped + "/" + folder).c_str(), 0755);
    chmod(shipped.c_str(), 0755);
}

// A category folder that cannot be made (a plain file holds its name) fails the copy naming the
// folder and the reason, on standard error and for the window's alert; no marker is written, so
// the next start tries again.
TEST_F(ShippedContentTest, ACopyThatCannotBeMadeIsTold)
{
    fs::create_directories(fLibrary);
    std::ofstream(Lib("Props")) << "a file";
    testing::internal::CaptureStderr();
    fApp->InstallLibraryContent();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string told = Lib("Props") + " (Not a directory)";
    EXPECT_EQ(fApp->LibraryNotCopied(), told);
    EXPECT_EQ(err, "velmora: warning: the content library could not be copied into " + fLibrary + ": " +
                       told + "\n");
    EXPECT_FALSE(fs::exists(Lib(Quro::kShippedContentMarker)));
    fs::remove(Lib("Props"));
    fApp->InstallLibraryContent();
    EXPECT_EQ(fApp->LibraryNotCopied(), "");
    EXPECT_TRUE(fs::exists(Lib("Props/Velmora Props/Ball.vlmr")));
}

namespace {

// Every file in the category folders of the installed library at root (relative names, sorted):
// the files beside them stay in the resources.
std::vector<std::string> Files(const std::string& root)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path name = fs::relative(entry.path(), root);
        if (entry.is_regular_file() && name.has_parent_path())
            names.push_back(name.string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A first start killed in the middle of a file (here by the file-size limit's signal at 128 KiB,
// as a kill or a power cut would stop it) leaves no cut item under its name; a start that finds no
// marker and a cut item an earlier version left (131,072 bytes of the installed file) puts the
// whole file there. Once the marker is there a file the user edited is theirs.
TEST_F(ShippedContentTest, AFirstStartKilledMidFileLeavesEveryItemWholeAtTheNext)
{
    const std::string shipped = std::string(static_cast<const char*>(RV_App::ResourceDir())) + "/Library";
    const std::vector<std::string> files = Files(shipped);
    const std::string woman = "Characters/Velmora People/Woman.vlmr";
    ASSERT_GT(fs::file_size(shipped + "/" + woman), 131072u * 2);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        rlimit size = {131072, 131072};
        std::signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &size);
        fApp->InstallLibraryContent();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    EXPECT_FALSE(fs::exists(Lib(Quro::kShippedContentMarker)));
    size_t left = 0;
    for (const std::string& name : files) {
        if (!fs::exists(Lib(name)))
            continue;
        ++left;
        EXPECT_TRUE(Slurp(Lib(name)) == Slurp(shipped + "/" + name)) << name << " is cut";
    }
    EXPECT_LT(left, files.size()) << "the copy was not stopped";
    for (const auto& entry : fs::recursive_directory_iterator(fLibrary))
        EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << entry.path() << " was left";

    fs::create_directories(fs::path(Lib(woman)).parent_path());
    std::ofstream(Lib(woman), std::ios::binary | std::ios::trunc)
        << Slurp(shipped + "/" + woman).substr(0, 131072);
    fApp->InstallLibraryContent();
    EXPECT_EQ(fApp->LibraryNotCopied(), "");
    for (const std::string& name : files)
        EXPECT_TRUE(Slurp(Lib(name)) == Slurp(shipped + "/" + name)) << name << " is not whole";
    EXPECT_EQ(fs::file_size(Lib(woman)), fs::file_size(shipped + "/" + woman));
    ASSERT_TRUE(fs::exists(Lib(Quro::kShippedContentMarker)));

    std::ofstream(Lib(woman), std::ios::binary | std::ios::trunc) << "mine";
    fApp->InstallLibraryContent();
    EXPECT_EQ(Slurp(Lib(woman)), "mine");
}

}  // namespace shipped_content_test

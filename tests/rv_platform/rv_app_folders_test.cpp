/*
 * Checks the folders RV_App derives from the executable's path and the environment, the file
 * filter, and the file and folder dialogs. The dialog tests queue answers in the fixture's
 * headless backend, call the dialog, and then read two sides: what the backend was asked to show,
 * and what messages the Receiver got. The answers must be queued before the call, since one
 * SaveFileDialog call can use several dialogs and alerts in turn. A cancelled or refused dialog
 * shows as a missing message. The files and folders the tests need are made below fRoot, the
 * scratch root.
 */
#include "rv_platform/rv_app.h"

#include "tests/common/read_only_folder.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Keeps the messages of the dialogs in three lists, where the same index stands for the same
// message. Whether the file exists is looked up while the message is handled, because a later look
// could not tell if it was there when the message arrived.
class Receiver : public RV_Handler {
public:
    void HandleMessage(RV_Message* message) override
    {
        codes.push_back(message->what);
        RV_String path;
        message->Get("path", &path);
        paths.emplace_back(path);
        fileExisted.push_back(std::filesystem::exists(static_cast<const char*>(path)));
    }
    std::vector<int> codes;
    std::vector<std::string> paths;
    std::vector<bool> fileExisted;
};

using RV_AppFoldersTest = RV_PlatformTest;

// Every path below root, sorted.
std::vector<std::string> Tree(const std::string& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(entry.path().string());
    // Directory iteration has no fixed order; sorting lets two listings of the same tree compare
    // equal.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Folders
// ---------------------------------------------------------------------------------------------

TEST_F(RV_AppFoldersTest, ApplicationAndResourceFoldersFollowTheExecutable)
{
    EXPECT_EQ(std::string(RV_App::AppDir()), ShareDir());
    EXPECT_EQ(std::string(RV_App::ResourceDir()), ShareDir());
    fBackend.SetExecutablePath("/opt/velmora/bin/velmora");
    // The bin folder of the executable's path gives way to share/velmora. The new path counts at
    // once, so the result is not one kept from the earlier call.
    EXPECT_EQ(std::string(RV_App::AppDir()), "/opt/velmora/share/velmora");
}

TEST_F(RV_AppFoldersTest, PrefsDirIsMadeUnderTheConfigFolder)
{
    RV_App app("Velmora", "8.0.1", false);
    const std::string expected = ConfigHome() + "/Orvane/Velmora/8.0.1";
    EXPECT_EQ(std::string(app.PrefsDir()), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
}

TEST_F(RV_AppFoldersTest, PrefsDirFallsBackToHome)
{
    RV_App app("Velmora", "8.0.1", false);
    // The XDG rules allow only absolute paths, so a relative value counts as unset and .config
    // below HOME is used.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(std::string(app.PrefsDir()), fRoot + "/home/.config/Orvane/Velmora/8.0.1");
}

// Without a home that exists and can be written, the settings folders are empty (the settings stay
// in memory): the home is never made, and nothing goes into the application's installed folder.
TEST_F(RV_AppFoldersTest, WithoutAUsableHomeNoSettingsFolderIsMade)
{
    struct Case {
        const char* name;
        const char* home;  // below the scratch root; null: HOME unset
        bool readOnly;
        bool isFile;
    };
    const Case cases[] = {
        {"HOME unset", nullptr, false, false},
        {"HOME missing", "/nonexistent", false, false},
        {"HOME a file", "/file", false, true},
        {"HOME read-only", "/locked", true, false},  // last: it may skip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With both unset, HOME alone decides in each row.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        // Declared outside the if, so that the locked folder object lasts until the checks of this
        // row are done.
        std::unique_ptr<testtools::ReadOnlyFolder> locked;
        if (c.readOnly) {
            locked = std::make_unique<testtools::ReadOnlyFolder>(fRoot + c.home);
            // GTEST_SKIP returns from the whole test, not only from this row.
            if (!locked->Made())
                GTEST_SKIP() << locked->Why();
        }
        if (c.isFile)
            std::ofstream(fRoot + c.home) << "not a folder\n";
        if (c.home)
            setenv("HOME", (fRoot + c.home).c_str(), 1);
        else
            unsetenv("HOME");
        // Taken after the row's own file or folder is made, so the later comparison sees only what
        // the calls add.
        const std::vector<std::string> before = Tree(fRoot);
        RV_App app("Velmora", "8.0.1", false);
        EXPECT_EQ(std::string(app.PrefsDir()), "");
        EXPECT_EQ(std::string(app.AppPrefsDir()), "");
        EXPECT_EQ(std::string(RV_App::SharedDocumentsDir()), "");
        EXPECT_EQ(Tree(fRoot), before);
    }
}

TEST_F(RV_AppFoldersTest, AppPrefsDirUsesTheMajorVersionAndIsNotCreated)
{
    RV_App app("Velmora", "8.0.1", false);
    // Only the text before the first dot of the version is used: 8.0.1 gives 8, and 9 without a
    // dot stays 9.
    const std::string expected = DataHome() + "/Orvane/Velmora/8";
    EXPECT_EQ(std::string(app.AppPrefsDir()), expected);
    EXPECT_FALSE(Exists(expected));
    RV_App plain("Velmora", "9", false);
    EXPECT_EQ(std::string(plain.AppPrefsDir()), DataHome() + "/Orvane/Velmora/9");
}

TEST_F(RV_AppFoldersTest, SharedAndTemporaryFoldersExistAfterTheCall)
{
    EXPECT_EQ(std::string(RV_App::SharedDocumentsDir()), DataHome());
    EXPECT_TRUE(std::filesystem::is_directory(DataHome()));
    EXPECT_TRUE(std::filesystem::is_directory(static_cast<const char*>(RV_App::TempDir())));
}

TEST_F(RV_AppFoldersTest, FontDirIsThePreferenceOrTheSystemFonts)
{
    RV_App app("Velmora", "8.0.1", false);
    EXPECT_EQ(std::string(app.FontDir()), "/usr/share/fonts");
    // Read at each call: the same app object answers differently once the key is set.
    app.Prefs()->Set("FontDir", "/home/me/fonts");
    EXPECT_EQ(std::string(app.FontDir()), "/home/me/fonts");
}

// ---------------------------------------------------------------------------------------------
// The file filter
// ---------------------------------------------------------------------------------------------

TEST(RVi_FileFilterShows, PatternRules)
{
    // A path and a field must have the same extension in full, and only the path's is lower-cased.
    // A field written with capitals therefore hides even the files spelled like it, so pattern
    // lists need lower case.
    struct Case {
        const char* path;
        const char* patterns;
        bool isFolder;
        bool shown;
    } cases[] = {
        {"/p/picture.AI", "*.ai", false, true},   // the extension is lower-cased
        {"/p/picture.ai", "*.AI", false, false},  // the pattern is not
        {"/p/song.mp3", "*.wav;*.aif;*.aiff;*.au;*.snd;*.mp3;*.m4a", false, true},
        {"/p/song.ogg", "*.wav;*.aif", false, false},
        {"/p/README", "*", false, true},  // "*" stands for no extension
        {"/p/notes.txt", "*", false, false},
        {"/p/any.thing", nullptr, false, true},
        {"/p/any.thing", "", false, true},
        {"/p/folder.d", "*.wav", true, true},        // folders are always shown
        {"/p/b.aif", "*.wav;;*.aif", false, false},  // fields end at the first empty one
        {"/p/old.quro", "*.vlmr;*.quro", false, true},
        {"/p.d/file", "*.d", false, false},  // a dot before the last "/" is no extension
        {"/p/archive.tar.gz", "*.gz", false, true},
        {"/p/x.wav", "wav", false, false},  // a field without a dot stands for none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RVi_FileFilterShows(c.path, c.patterns, c.isFolder), c.shown)
            << c.path << " with " << (c.patterns ? c.patterns : "null");
    }
}

// ---------------------------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------------------------

TEST_F(RV_AppFoldersTest, ChooseAndOpenSendTheirCodeWithThePath)
{
    RV_App app("Velmora", "8.0.1", false);
    Receiver receiver;
    fBackend.AnswerDialog("/home/me/Korvu 8");
    app.ChooseFolderDialog(nullptr, "Locate Korvu", &receiver, 4215);
    fBackend.AnswerDialog("/home/me/picture.AI");
    app.OpenFileDialog(nullptr, "Import", &receiver, 3001, "Images", "*.ai", nullptr);
    fBackend.AnswerDialog("/home/me/picture.png");  // hidden by the filter: nothing is sent
    app.OpenFileDialog(nullptr, "Import", &receiver, 3002, "Images", "*.ai", nullptr);
    fBackend.CancelDialog();
    app.ChooseFolderDialog(nullptr, "Locate", &receiver, 4216);
    // Four dialogs ran, but the filtered file and the cancelled chooser sent nothing.
    EXPECT_EQ(receiver.codes, (std::vector<int>{4215, 3001}));
    EXPECT_EQ(receiver.paths, (std::vector<std::string>{"/home/me/Korvu 8", "/home/me/picture.AI"}));
    // Request 0 is the folder chooser, so 1 is the first open dialog.
    EXPECT_EQ(fBackend.DialogRequests()[1].prompt, "Import");
}

// The handler's writer replaces the file once its new one is whole; until then it stays.
TEST_F(RV_AppFoldersTest, SaveLeavesTheFileBeingReplacedToTheHandler)
{
    RV_App app("Velmora", "8.0.1", false);
    Receiver receiver;
    const std::string existing = fRoot + "/home/take.wav";
    WriteFile(existing, "old sound");
    fBackend.AnswerDialog(existing.c_str());
    app.SaveFileDialog(nullptr, "Export", &receiver, 3300, "Untitled.wav", nullptr);
    EXPECT_EQ(receiver.codes, (std::vector<int>{3300}));
    EXPECT_EQ(receiver.paths, (std::vector<std::string>{existing}));
    // True means the old file was still there when the message arrived; the dialog had not deleted
    // it to make room.
    EXPECT_EQ(receiver.fileExisted, (std::vector<bool>{true}));
    EXPECT_EQ(ReadFile(existing), "old sound");
    EXPECT_EQ(fBackend.DialogRequests()[0].defaultName, "Untitled.wav");
}

TEST_F(RV_AppFoldersTest, SaveWhereNoFileCanBeMadeShowsTheAlert)
{
    RV_App app("Velmora", "8.0.1", false);
    Receiver receiver;
    const std::string folder = fRoot + "/home/a folder";
    std::filesystem::create_directories(folder);
    // A missing folder, an empty name and a path that ends in a slash: none of these names a file
    // that could be made.
    const char* answers[] = {"/no/such/folder/x.wav", "", "/tmp/"};
    std::vector<std::string> all(std::begin(answers), std::end(answers));
    // This name has no extension, and with the suggested one it would be free, as no "a
    // folder.wav" exists. The alert shows that the name is tested as typed too.
    all.push_back(folder);  // an existing folder is no file name
    for (const std::string& answer : all) {
        fBackend.AnswerDialog(answer.c_str());
        app.SaveFileDialog(nullptr, "Export", &receiver, 3300, "x.wav", nullptr);
    }
    EXPECT_TRUE(receiver.codes.empty());
    // One alert for each of the four answers, and no message for any of them.
    ASSERT_EQ(fBackend.Alerts().size(), all.size());
    EXPECT_EQ(fBackend.Alerts()[0].kind, 1u);
    EXPECT_EQ(fBackend.Alerts()[0].lines[0], "Can't save files to this location.");
    EXPECT_EQ(fBackend.Alerts()[0].buttons[0], "OK");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(RV_AppFoldersTest, CancelledSaveSendsNothing)
{
    RV_App app("Velmora", "8.0.1", false);
    Receiver receiver;
    fBackend.CancelDialog();
    app.SaveFileDialog(nullptr, "Export", &receiver, 3300, "x.wav", nullptr);
    EXPECT_TRUE(receiver.codes.empty());
    // A cancel is no failure, so the alert of the test above must not appear.
    EXPECT_TRUE(fBackend.Alerts().empty());
}

// A save dialog opens in the folder asked when it exists, else in the folder of the last file a
// dialog gave; a name typed without an extension, or with another type's, gets the suggested name's.
TEST_F(RV_AppFoldersTest, SaveOpensInTheFolderAskedElseTheLastAndATypedNameGetsTheExtension)
{
    RV_App app("Velmora", "8.0.1", false);
    Receiver receiver;
    const std::string docs = fRoot + "/home/docs";
    const std::string takes = fRoot + "/home/takes";
    std::filesystem::create_directories(docs);
    std::filesystem::create_directories(takes);
    // The folder exists and is asked for; the answer also makes it the last one used, which the
    // next dialog depends on.
    fBackend.AnswerDialog((docs + "/first").c_str());
    app.SaveFileDialog(nullptr, "Save As", &receiver, 3114, "Untitled.vlmr", docs.c_str());
    fBackend.AnswerDialog((takes + "/take").c_str());
    app.SaveFileDialog(nullptr, "Export", &receiver, 3300, "Untitled.wav", nullptr);
    // A leading dot starts a hidden name, not an extension, so .hidden becomes .hidden.png.
    fBackend.AnswerDialog((takes + "/.hidden").c_str());
    app.SaveFileDialog(nullptr, "Export", &receiver, 3301, "x.png", (fRoot + "/gone").c_str());
    // Another type's extension is kept and the suggested one added behind it: kept.tga becomes
    // kept.tga.png.
    fBackend.AnswerDialog((docs + "/kept.tga").c_str());
    app.SaveFileDialog(nullptr, "Export", &receiver, 3302, "x.png", nullptr);
    // The cancelled dialog is there only for the folder it was opened in.
    fBackend.CancelDialog();
    app.OpenFileDialog(nullptr, "Open", &receiver, 3111, nullptr, nullptr, nullptr);
    const std::vector<RVi_HeadlessBackend::DialogRequest>& asked = fBackend.DialogRequests();
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(std::string(asked[0].folder), docs);
    EXPECT_EQ(std::string(asked[1].folder), docs) << "no folder asked: the last one";
    EXPECT_EQ(std::string(asked[2].folder), takes) << "a folder that is gone: the last one";
    EXPECT_EQ(std::string(asked[3].folder), takes);
    EXPECT_EQ(std::string(asked[4].folder), docs) << "the open dialog starts where the last save went";
    EXPECT_EQ(receiver.paths, (std::vector<std::string>{docs + "/first.vlmr", takes + "/take.wav",
                                                        takes + "/.hidden.png", docs + "/kept.tga.png"}));
    EXPECT_TRUE(fBackend.Alerts().empty());
}

// The folder chooser opens in the folder asked when it exists, else in the last folder used; the
// folder chosen is the last one used from then on, for the file dialogs too.
TEST_F(RV_AppFoldersTest, TheFolderChooserStartsInTheFolderAskedElseTheLastUsed)
{
    RV_App app("Velmora", "8.0.1", false);
    Receiver receiver;
    const std::string docs = fRoot + "/home/docs";
    const std::string renders = fRoot + "/home/renders";
    std::filesystem::create_directories(docs);
    std::filesystem::create_directories(renders);
    // Only the folder exists, not walk.vlmr; the folder part of the answer is what counts from
    // here on.
    fBackend.AnswerDialog((docs + "/walk.vlmr").c_str());
    app.OpenFileDialog(nullptr, "Open", &receiver, 3111, nullptr, nullptr, nullptr);
    fBackend.AnswerDialog(renders.c_str());
    app.ChooseFolderDialog(nullptr, "Select Export Folder", &receiver, 4217);
    fBackend.CancelDialog();
    // An empty folder name counts as no folder asked.
    app.ChooseFolderDialog(nullptr, "Select Export Folder", &receiver, 4218, "");
    fBackend.CancelDialog();
    // Being shown docs and cancelling does not make it the last folder: the next two dialogs open
    // in renders.
    app.ChooseFolderDialog(nullptr, "Locate Korvu", &receiver, 4219, docs.c_str());
    fBackend.CancelDialog();
    app.ChooseFolderDialog(nullptr, "Locate Korvu", &receiver, 4220, (fRoot + "/gone").c_str());
    fBackend.CancelDialog();
    app.OpenFileDialog(nullptr, "Open", &receiver, 3112, nullptr, nullptr, nullptr);
    const std::vector<RVi_HeadlessBackend::DialogRequest>& asked = fBackend.DialogRequests();
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_EQ(asked[1].kind, RVi_HeadlessBackend::DialogRequest::kFolder);
    EXPECT_EQ(std::string(asked[1].folder), docs) << "the folder of the last file opened";
    EXPECT_EQ(std::string(asked[2].folder), renders) << "the folder chosen last";
    EXPECT_EQ(std::string(asked[3].folder), docs) << "the folder asked";
    EXPECT_EQ(std::string(asked[4].folder), renders) << "a folder that is gone: the last one";
    EXPECT_EQ(std::string(asked[5].folder), renders)
        << "the open dialog starts where the last folder was chosen";
    EXPECT_EQ(receiver.codes, (std::vector<int>{3111, 4217}));
}

// The dialog itself asks nothing: a typed name of an existing file is asked about here, by the
// name written, also when that is the name typed.
TEST_F(RV_AppFoldersTest, ATypedNameOfAnExistingFileIsAskedAboutByTheNameWritten)
{
    RV_App app("Velmora", "8.0.1", false);
    Receiver receiver;
    const std::string shot = fRoot + "/home/shot.png";
    const std::string document = fRoot + "/home/shot.png.vlmr";
    WriteFile(shot, "picture");
    WriteFile(document, "old document");
    // One call below uses all four answers: shot.png becomes shot.png.vlmr, which exists, so the
    // first alert comes; Cancel brings the dialog back, the same name is typed, and Replace sends
    // the path.
    fBackend.AnswerDialog(shot.c_str());
    fBackend.AnswerAlert(1);  // Cancel
    fBackend.AnswerDialog(shot.c_str());
    fBackend.AnswerAlert(0);  // Replace
    app.SaveFileDialog(nullptr, "Save As", &receiver, 3114, "Untitled.vlmr", nullptr);
    ASSERT_EQ(fBackend.Alerts().size(), 2u);
    EXPECT_EQ(std::string(fBackend.Alerts()[0].lines[0]), "A file of this name already exists. Replace it?");
    EXPECT_EQ(std::string(fBackend.Alerts()[0].lines[1]), document);
    EXPECT_EQ(receiver.paths, (std::vector<std::string>{document}));
    // The question was about shot.png.vlmr; the picture whose name was typed is not touched.
    EXPECT_EQ(ReadFile(shot), "picture");

    // With the suggested name Untitled.png the typed shot.png already has the right extension, so
    // nothing is added and the typed name itself is the existing file.
    fBackend.AnswerDialog(shot.c_str());
    fBackend.AnswerAlert(0);
    app.SaveFileDialog(nullptr, "Save", &receiver, 3300, "Untitled.png", nullptr);
    ASSERT_EQ(fBackend.Alerts().size(), 3u);
    // Alerts add up over the test: 0 and 1 belong to the first save, 2 to this one.
    EXPECT_EQ(std::string(fBackend.Alerts()[2].lines[1]), shot);
    EXPECT_EQ(receiver.paths.back(), shot);
}

// The files a save would replace, as its caller says: one question names the first and how many
// there are; Cancel shows the dialog again and keeps them, and without any nothing is asked.
TEST_F(RV_AppFoldersTest, TheFilesASaveReplacesAreAskedAboutInOneQuestion)
{
    RV_App app("Velmora", "8.0.1", false);
    Receiver receiver;
    const std::string at = fRoot + "/home/";
    // Each file holds its own name, so the reads further down can tell if it was replaced.
    for (const char* name : {"frm00001.png", "frm00003.png"})
        WriteFile(at + name, name);
    std::vector<std::string> askedFor;
    // Stands for a caller that writes numbered frames: it returns the files that its writing would
    // replace, in order. frm00002.png does not exist, so the list has two entries and the first is
    // frm00001.png. It looks at the disk at each call, which the last part of the test relies on
    // once the files are gone.
    const RV_ReplacedFiles frames = [&](const RV_Path& path) {
        askedFor.emplace_back(path);
        std::vector<RV_Path> existing;
        for (const char* name : {"frm00001.png", "frm00002.png", "frm00003.png"}) {
            if (std::filesystem::exists(at + name))
                existing.emplace_back((at + name).c_str());
        }
        return existing;
    };
    // frm becomes frm.png and the function names two files, so the alert comes. Cancel shows the
    // dialog again, now with frm.png suggested, and cancelling that second dialog ends the call
    // without a message.
    fBackend.AnswerDialog((at + "frm").c_str());
    fBackend.AnswerAlert(1);  // Cancel
    fBackend.CancelDialog();
    app.SaveFileDialog(nullptr, "Save As", &receiver, 3400, "scene.png", nullptr, nullptr, frames);
    EXPECT_TRUE(receiver.codes.empty());
    ASSERT_EQ(fBackend.Alerts().size(), 1u);
    EXPECT_EQ(fBackend.Alerts()[0].kind, 2u);
    EXPECT_EQ(std::string(fBackend.Alerts()[0].lines[0]), "2 files of these names already exist, the first:");
    EXPECT_EQ(std::string(fBackend.Alerts()[0].lines[1]), at + "frm00001.png");
    EXPECT_EQ(std::string(fBackend.Alerts()[0].lines[2]), "Replace them all?");
    EXPECT_EQ(fBackend.Alerts()[0].buttons[0], "Replace");
    EXPECT_EQ(fBackend.Alerts()[0].buttons[1], "Cancel");
    ASSERT_EQ(fBackend.DialogRequests().size(), 2u);
    EXPECT_EQ(fBackend.DialogRequests()[1].defaultName, "frm.png");
    // One entry: the function gets the name with its extension added, and the cancelled second
    // dialog gave no name to ask about.
    EXPECT_EQ(askedFor, (std::vector<std::string>{at + "frm.png"}));
    EXPECT_EQ(ReadFile(at + "frm00001.png"), "frm00001.png");
    EXPECT_EQ(ReadFile(at + "frm00003.png"), "frm00003.png");

    fBackend.AnswerDialog((at + "frm").c_str());
    fBackend.AnswerAlert(0);  // Replace
    app.SaveFileDialog(nullptr, "Save As", &receiver, 3400, "scene.png", nullptr, nullptr, frames);
    EXPECT_EQ(receiver.paths, (std::vector<std::string>{at + "frm.png"}));
    // One alert from the cancelled save, one from this one.
    EXPECT_EQ(fBackend.Alerts().size(), 2u);

    std::filesystem::remove(at + "frm00001.png");
    std::filesystem::remove(at + "frm00003.png");
    fBackend.AnswerDialog((at + "frm").c_str());
    // No alert answer is queued, because none should be asked for.
    app.SaveFileDialog(nullptr, "Save As", &receiver, 3400, "scene.png", nullptr, nullptr, frames);
    EXPECT_EQ(receiver.paths.size(), 2u);
    EXPECT_EQ(fBackend.Alerts().size(), 2u) << "nothing to replace, nothing asked";
}

// A typed name that the extension makes the name of an existing file is asked about: Cancel shows
// the dialog again under that name, Replace sends it, and the older file stays for the writer.
TEST_F(RV_AppFoldersTest, ANameTheExtensionMakesAnExistingFilesAsksBeforeItIsSent)
{
    RV_App app("Velmora", "8.0.1", false);
    Receiver receiver;
    const std::string existing = fRoot + "/home/take.wav";
    WriteFile(existing, "old sound");
    const std::string typed = fRoot + "/home/take";
    // Dialog, Cancel, dialog again, Replace: all four are used within the one call below. The
    // typed take names no file; take.wav, made from it, does.
    fBackend.AnswerDialog(typed.c_str());
    fBackend.AnswerAlert(1);  // Cancel
    fBackend.AnswerDialog(typed.c_str());
    fBackend.AnswerAlert(0);  // Replace
    app.SaveFileDialog(nullptr, "Export", &receiver, 3300, "Untitled.wav", nullptr);
    ASSERT_EQ(fBackend.DialogRequests().size(), 2u);
    // The second dialog suggests the name with the extension, not the name typed or Untitled.wav,
    // and opens in the folder of the refused path.
    EXPECT_EQ(fBackend.DialogRequests()[1].defaultName, "take.wav");
    EXPECT_EQ(std::string(fBackend.DialogRequests()[1].folder), fRoot + "/home");
    ASSERT_EQ(fBackend.Alerts().size(), 2u);
    EXPECT_EQ(fBackend.Alerts()[0].kind, 2u);
    EXPECT_EQ(std::string(fBackend.Alerts()[0].lines[1]), existing);
    EXPECT_EQ(fBackend.Alerts()[0].buttons[0], "Replace");
    EXPECT_EQ(receiver.codes, (std::vector<int>{3300}));
    EXPECT_EQ(receiver.paths, (std::vector<std::string>{existing}));
    // Replace only sends the path; the handler here writes nothing, so the old contents must
    // remain.
    EXPECT_EQ(ReadFile(existing), "old sound");
}

// The library window on the headless backend: its place and limits, the web layer's page address
// and server, the hand-off from server threads (delete, new folder, closing), the sound preview and
// the front-end files the server hands out.
#include "src/ContentLibrary/librarywnd.h"

#include "src/quro_messagecodes.h"
#include "tests/common/locked_folder.h"
#include "tests/src/ContentLibrary/librarywnd_fixture.h"

#include <cstring>

// The content starts 640 pixels left of the screen's right edge and is 400 wide, which leaves 240
// free beside it: with the right edge at 1920, it starts at 1280. The limits come back through the
// two points that GetMinMaxSize fills.
TEST_F(LibraryWndTest, TheWindowTakesItsPlaceAndLimits)
{
    LibraryWnd* wnd = OpenLibrary();
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    const RV_Rect content = wnd->GlobalContent();
    EXPECT_EQ(content.left, screen.right - 640);
    EXPECT_EQ(content.top, screen.top + 64);
    EXPECT_EQ(content.Width(), 400);
    EXPECT_EQ(content.Height(), 480);
    RV_Point minSize;
    RV_Point maxSize;
    wnd->GetMinMaxSize(&minSize, &maxSize);
    EXPECT_EQ(minSize.x, 256);
    EXPECT_EQ(minSize.y, 256);
    EXPECT_EQ(maxSize.x, 8192);
    EXPECT_EQ(maxSize.y, 8192);
    // SetUp turned UseKorvuLibrary on, and that picks the web layer. The native layer must then be
    // absent, so code that reaches for either layer has to expect null.
    ASSERT_NE(wnd->WebLayer(), nullptr);
    EXPECT_EQ(wnd->NativeLayer(), nullptr);
    // The web view spans the window's width and its height less 10 pixels.
    RV_WebView* view = wnd->WebLayer()->WebView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Shape().x, 400);
    EXPECT_EQ(view->Shape().y, 470);
}

TEST_F(LibraryWndTest, ThePageAddressCarriesThePortAndTheTokenAndPollAnswers)
{
    LibraryWnd* wnd = OpenLibrary();
    ASSERT_NE(CommandsOf(wnd), nullptr);
    ASSERT_TRUE(CommandsOf(wnd)->IsRunning());
    const std::string url = static_cast<const char*>(wnd->WebLayer()->WebView()->URL());
    std::smatch parts;
    // regex_match has to cover the whole address, so a longer token or a further parameter after
    // it fails here too. The token is 32 lower-case hex digits.
    ASSERT_TRUE(std::regex_match(url, parts,
                                 std::regex("http://127\\.0\\.0\\.1:([0-9]+)/LOVGUI/"
                                            "LOVGUI_MAC\\.html\\?myport=([0-9]+)&token=([0-9a-f]{32})")))
        << url;
    // The first group is the port the page is loaded from, the second the one its query hands to
    // the page. They must agree, and both must be the port the server really listens on.
    EXPECT_EQ(parts[1], parts[2]);
    EXPECT_EQ(std::stoi(parts[1]), CommandsOf(wnd)->MainPort());
    const std::string token = parts[3];
    const ClReply poll = ClFetch(Base(wnd) + "/apps/lms/api.py?op=poll&token=" + token);
    EXPECT_EQ(poll.code, CURLE_OK);
    EXPECT_EQ(poll.status, 200);
    EXPECT_NE(poll.body.find("<OK>"), std::string::npos);
    // The page itself comes from the resource folder, blank in its path and all.
    const ClReply page = ClFetch(url);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, kPage);
    // Blanks are escaped, nothing else is.
    EXPECT_STREQ(KorvuLibraryLayer::PageAddress(8, "a b%c").Buffer(),
                 "http://127.0.0.1:8/LOVGUI/LOVGUI_MAC.html?myport=8&token=a%20b%c");
}

// Follows the window through the main window's pointer to it: the library message opens it when
// there is none and closes it when there is one, and either way of closing must leave that pointer
// null.
TEST_F(LibraryWndTest, TheToggleOpensAndClosingStopsTheServerAndTellsTheMainWindow)
{
    TestQuroWnd* main = OpenWindow();
    main->SendMessage(kLibraryWindowMsg);
    auto* wnd = dynamic_cast<LibraryWnd*>(main->LibraryWindow());
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->WindowType(), 7u);
    EXPECT_EQ(wnd->Owner(), main);
    // Activating the main window (a click in it) keeps the keyboard there.
    fBackend.SetFocusWindow(RVi_HeadlessBackend::WindowOf(main));
    // The focus is placed on the main window by hand first, so the check after this call shows
    // that activation does not pass it on to the open library window.
    main->OnActivateWindow();
    EXPECT_EQ(fBackend.FocusWindow(), RVi_HeadlessBackend::WindowOf(main));
    // The address is put together while the window is open, because port and token are read
    // through it. The same address is fetched again after the close.
    const std::string poll = Base(wnd) + "/apps/lms/api.py?op=poll&token=" + CommandsOf(wnd)->Token().c_str();
    EXPECT_EQ(ClFetch(poll).status, 200);
    fBackend.CloseBox(wnd);
    EXPECT_EQ(main->LibraryWindow(), nullptr);
    // Our server is gone: the port refuses, or another test's server has taken it and turns our
    // token away.
    const ClReply refused = ClFetch(poll);
    EXPECT_TRUE(refused.code != CURLE_OK || refused.status == 403) << refused.status << " " << refused.body;
    // The toggle makes a new window, and closes it again.
    main->SendMessage(kLibraryWindowMsg);
    ASSERT_NE(main->LibraryWindow(), nullptr);
    main->SendMessage(kLibraryWindowMsg);
    EXPECT_EQ(main->LibraryWindow(), nullptr);
}

TEST_F(LibraryWndTest, DeletingAsksThenRemovesTheItemAndItsThumbnail)
{
    fs::create_directories(fItems + "/elsewhere");
    std::ofstream(fItems + "/elsewhere/Hero.vlmr") << "target";
    fs::create_symlink(fItems + "/elsewhere/Hero.vlmr", fItems + "/Hero.vlmr");
    std::ofstream(fItems + "/Hero.png") << "thumbnail";
    std::ofstream(fItems + "/Tree.vlmr") << "item";
    std::ofstream(fItems + "/Tree.png") << "thumbnail";
    struct Case {
        const char* item;
        unsigned key;
        int answer;
        const char* firstLine;
        bool gone;
    };
    // The order matters: each refusal comes before the confirmation for the same item, so the
    // files are still there for the second round. Return counts as a no, so a user who just
    // presses it deletes nothing.
    const Case cases[] = {
        {"Hero.vlmr", 'n', 0, "The reference to this item will be deleted.", false},
        {"Hero.vlmr", 'y', 1, "The reference to this item will be deleted.", true},
        {"Tree.vlmr", kReturn, 0, "This entry will be permanently deleted.", false},
        {"Tree.vlmr", 'y', 1, "This entry will be permanently deleted.", true},
    };
    LibraryWnd* wnd = OpenLibrary();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.key));
        fAlerts.clear();
        const std::string item = fItems + "/" + c.item;
        // Five characters are cut because ".vlmr" has five: "Hero.vlmr" becomes "Hero", and the
        // thumbnail is "Hero.png" beside it.
        const std::string thumbnail = item.substr(0, item.size() - 5) + ".png";
        auto* message = new RV_Message(9306);
        message->Set("path", item.c_str());
        // HandOff calls the lambda when the message is queued but not yet handled. The key is
        // therefore in place before the alert opens, and the alert's modal loop ends inside
        // RunPending instead of waiting for a user.
        EXPECT_EQ(HandOff(wnd, message, [&] { AnswerNextAlert(c.key); }), c.answer);
        ASSERT_EQ(fAlerts.size(), 1u);
        EXPECT_TRUE(AlertSaid(0, c.firstLine));
        // symlink_status looks at the link itself. A plain exists(item) follows it, and would
        // report the item gone if the target had been deleted and the link left behind.
        EXPECT_EQ(fs::exists(fs::symlink_status(item)), !c.gone);
        EXPECT_EQ(fs::exists(thumbnail), !c.gone);
    }
    // The list is cleared at the start of each round, so entry 0 is now the alert of the last
    // case.
    EXPECT_TRUE(AlertSaid(0, "Are you sure you want to do this?"));
    // The link went, what it pointed at stays.
    EXPECT_TRUE(fs::exists(fItems + "/elsewhere/Hero.vlmr"));
}

TEST_F(LibraryWndTest, ANewFolderIsMadeOnlyWhenTheNameIsConfirmed)
{
    LibraryWnd* wnd = OpenLibrary();
    struct Case {
        const char* name;
        unsigned key;
        int answer;
    };
    // Escape goes first, while "Trees" does not exist yet, so the confirmed round can still make
    // it. "../Out" is confirmed with Return as well and must be turned down for its name alone.
    const Case cases[] = {{"Trees", kEscape, 0}, {"Trees", kReturn, 1}, {"../Out", kReturn, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.key));
        RV_Path folder(fItems.c_str());
        auto* message = new RV_Message(9307);
        message->Set("path", fItems.c_str());
        // The new folder's path comes back through this pointer, and on a refusal the path keeps
        // its old value. A local variable will do, since HandOff joins the waiting thread before
        // it returns.
        message->SetPtr("path_ptr", &folder);
        EXPECT_EQ(HandOff(wnd, message, [&] { TypeIntoNextPrompt(c.name, c.key); }), c.answer);
        if (c.answer == 1) {
            EXPECT_STREQ(folder.Buffer(), (fItems + "/" + c.name).c_str());
            EXPECT_TRUE(fs::is_directory(folder.Buffer()));
        } else {
            EXPECT_STREQ(folder.Buffer(), fItems.c_str());
        }
    }
    // Seen from the items folder, "../Out" would be "Out" next to it, so that is the place to look
    // for a folder made by mistake.
    EXPECT_FALSE(fs::exists(fFolder.File("Out")));
    // Without "path" nothing is asked.
    EXPECT_EQ(HandOff(wnd, new RV_Message(9307), [] {}), 0);
}

// What the folder refuses is told with the refused call's own reason and answered as not done, so
// that the page neither drops an item still there nor shows a folder that was not made.
TEST_F(LibraryWndTest, ADeleteOrANewFolderTheFolderRefusesIsToldWithItsReason)
{
    const std::string locked = fItems + "/Locked";
    fs::create_directories(locked);
    std::ofstream(locked + "/Tree.vlmr") << "item";
    std::ofstream(fItems + "/Taken") << "a file";
    // The lock comes after the file is written, as the folder has to refuse changes from here on.
    // Without a working lock the delete would simply succeed, so the test is skipped with the
    // reason.
    testtools::LockedFolder lock(locked);
    if (!lock.Made())
        GTEST_SKIP() << lock.Why();
    LibraryWnd* wnd = OpenLibrary();

    auto* remove = new RV_Message(9306);
    remove->Set("path", (locked + "/Tree.vlmr").c_str());
    EXPECT_EQ(HandOff(wnd, remove,
                      [&] {
                          // Both answers are scripted in advance, in the order the alerts open:
                          // first the question, then the report of the failure. The two open
                          // within the same RunPending, with no chance to add an answer in
                          // between.
                          AnswerNextAlert('y');
                          AnswerNextAlert(kReturn);
                      }),
              0);
    ASSERT_EQ(fAlerts.size(), 2u);
    EXPECT_TRUE(AlertSaid(1, "The item could not be deleted:"));
    EXPECT_TRUE(AlertSaid(1, locked + "/Tree.vlmr (" + std::strerror(lock.Error()) + ")"));
    std::ifstream kept(locked + "/Tree.vlmr");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "item");

    struct Case {
        std::string folder;
        const char* name;
        int error;
    };
    // Two different errors show that the reason comes from the call that failed and is not a fixed
    // text: the locked folder gives the lock's own error, and the name already used by a file
    // gives EEXIST.
    const Case cases[] = {{locked, "Trees", lock.Error()}, {fItems, "Taken", EEXIST}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.name);
        fAlerts.clear();
        RV_Path folder(c.folder.c_str());
        auto* make = new RV_Message(9307);
        make->Set("path", c.folder.c_str());
        make->SetPtr("path_ptr", &folder);
        EXPECT_EQ(HandOff(wnd, make,
                          [&] {
                              TypeIntoNextPrompt(c.name, kReturn);
                              AnswerNextAlert(kReturn);
                          }),
                  0);
        // Two dialogs were answered but one is counted: the prompt for the name is not among the
        // alerts, so entry 0 is already the report.
        ASSERT_EQ(fAlerts.size(), 1u);
        EXPECT_TRUE(AlertSaid(0, "The folder could not be made:"));
        EXPECT_TRUE(AlertSaid(0, c.folder + "/" + c.name + " (" + std::strerror(c.error) + ")"));
        EXPECT_STREQ(folder.Buffer(), c.folder.c_str());
    }
    EXPECT_FALSE(fs::exists(locked + "/Trees"));
    EXPECT_TRUE(fs::is_regular_file(fItems + "/Taken"));
}

TEST_F(LibraryWndTest, ClosingLetsAWaitingThreadGoWithZero)
{
    std::ofstream(fItems + "/Tree.vlmr") << "item";
    LibraryWnd* wnd = OpenLibrary();
    auto* message = new RV_Message(9306);
    message->Set("path", (fItems + "/Tree.vlmr").c_str());
    std::atomic<int> result{-1};
    // Not atomic, as the server thread writes it before it ends and this thread reads it after
    // join(), which puts the two in order.
    std::chrono::steady_clock::time_point returned;
    std::thread server([&] {
        result = wnd->WaitForMessage(message);
        returned = std::chrono::steady_clock::now();
    });
    // OpenLibrary has already run what was queued, so a pending task now is the message from the
    // thread. It is left unrun on purpose: the close has to find a waiter whose message nobody has
    // handled.
    ASSERT_TRUE(WaitUntil([this] { return fBackend.PendingTasks() > 0; }));
    const auto start = std::chrono::steady_clock::now();
    // A waiter the close does not let go waits for ever, and the window's end waits for it. The
    // bound is a hang guard: ten times the server's own stop, which may take up to 2 s.
    fBackend.CloseBox(wnd);
    server.join();
    EXPECT_LT(returned - start, std::chrono::seconds(20));
    EXPECT_EQ(result, 0);
    // The message still queued goes with the window, unanswered and unasked.
    fBackend.RunPending();
    EXPECT_TRUE(fAlerts.empty());
    EXPECT_TRUE(fs::exists(fItems + "/Tree.vlmr"));
}

// The bound guards against a hand-off that waits for an answer the closing window never gives.
TEST_F(LibraryWndTest, AfterTheCloseBeganHandOffsAnswerZero)
{
    LibraryWnd* wnd = OpenLibrary();
    // OnClose is called directly and the window object is still used below. RunPending then works
    // off whatever the close queued, so the count at the end speaks for the late hand-off alone.
    wnd->OnClose();
    fBackend.RunPending();
    std::atomic<int> result{-1};
    const auto start = std::chrono::steady_clock::now();
    std::thread server([&] { result = wnd->WaitForMessage(new RV_Message(9307)); });
    server.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result, 0);
    // A late message must not even be queued; the zero is given straight from the calling thread.
    EXPECT_EQ(fBackend.PendingTasks(), 0);
}

TEST_F(LibraryWndTest, ASoundPreviewPlaysReplacesAndEnds)
{
    TestQuroWnd* main = OpenWindow();
    ASSERT_NE(main->GetMainLayer(), nullptr);
    RV_SoundMixer* mixer = main->GetMainLayer()->SoundMixer();
    ASSERT_NE(mixer, nullptr);
    const std::string sound = fItems + "/beep.wav";
    // 800 samples at 8,000 Hz last 0.1 s, so the 0.15 s by which the clock is moved at the end is
    // longer than the whole sound.
    WriteWav(sound, 800);
    std::ofstream(fItems + "/noise.wav") << "not a sound";
    LibraryWnd* wnd = OpenLibrary(main);
    auto preview = [wnd](const std::string& path) {
        RV_Message message(9305);
        message.Set("path", path.c_str());
        wnd->SendMessage(&message);
    };
    // A file that cannot be read as sound must leave neither a clip nor a running timer behind.
    preview(fItems + "/noise.wav");
    EXPECT_EQ(wnd->PreviewClip(), nullptr);
    EXPECT_EQ(wnd->PreviewTimer(), 0u);
    preview(sound);
    ASSERT_NE(wnd->PreviewClip(), nullptr);
    EXPECT_NE(wnd->PreviewTimer(), 0u);
    EXPECT_EQ(mixer->CountTracks(), 1);
    const unsigned timer = wnd->PreviewTimer();
    // Asking again while a preview is there replaces it: the mixer still has one track, not two,
    // and the timer already running is kept instead of a second one being started.
    preview(sound);
    EXPECT_EQ(mixer->CountTracks(), 1);
    EXPECT_EQ(wnd->PreviewTimer(), timer);
    // The main layer rebuilding its tracks ends the preview; the next tick ends the timer.
    wnd->SendMessage(kStopPlaybackMsg);
    EXPECT_EQ(wnd->PreviewClip(), nullptr);
    EXPECT_EQ(mixer->CountTracks(), 0);
    // The tick is sent by hand, so the timer's end is tested without moving the clock.
    wnd->SendMessage(-1004);
    EXPECT_EQ(wnd->PreviewTimer(), 0u);
    // Without a device nothing plays: the first tick cleans up.
    preview(sound);
    fBackend.AdvanceClock(0.15);
    EXPECT_EQ(wnd->PreviewClip(), nullptr);
    EXPECT_EQ(wnd->PreviewTimer(), 0u);
}

TEST_F(LibraryWndTest, TheFrontEndFolderIsServedAndNothingOutsideIt)
{
    fs::create_directories(fShare + "/LOVGUI/js");
    std::ofstream(fShare + "/LOVGUI/js/app.js") << "// script\n";
    fs::create_symlink("/etc/passwd", fShare + "/LOVGUI/passwd");
    LibraryWnd* wnd = OpenLibrary();
    struct Case {
        const char* path;
        long status;
    };
    // The refused paths come close to real files. Cut off at %00, two of them would name a page
    // that exists; the encoded dots lead to a real file in the neighbouring folder; and the link
    // has a real target. None of the requests carries a token, so these files are served without
    // one.
    const Case cases[] = {
        {"/LOVGUI/LOVGUI_MAC.html", 200},
        {"/LOVGUI/js/app.js", 200},
        {"/LOVGUI/%2e%2e/Library/missing_img.png", 404},
        {"/LOVGUI/passwd", 404},
        {"/LOVGUI/LOVGUI_MAC.html%00.png", 404},
        {"/LOVGUI/js/app.js%00", 404},
        {"/LOVGUI/missing.html", 404},
        {"/LOVGUI/js", 404},
        {"/LOVGUI/", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ClReply reply = ClFetch(Base(wnd) + c.path);
        EXPECT_EQ(reply.code, CURLE_OK);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 404) {
            // The status alone would not show what was sent with it. "root:" stands for the
            // content behind the passwd link, and "not a picture" is what SetUp wrote into the
            // file in Library.
            EXPECT_EQ(reply.body.find("root:"), std::string::npos);
            EXPECT_EQ(reply.body.find("not a picture"), std::string::npos);
        }
    }
    EXPECT_NE(ClFetch(Base(wnd) + "/LOVGUI/LOVGUI_MAC.html").headers.find("text/html"), std::string::npos);
}

TEST(FrontEndFileTest, RequestsThatCouldLeaveTheFolderNameNothing)
{
    TempFolder folder("frontend");
    fs::create_directories(folder.File("LOVGUI/js"));
    std::ofstream(folder.File("LOVGUI/page.html")) << "page";
    std::ofstream(folder.File("LOVGUI/js/a.js")) << "a";
    std::ofstream(folder.File("secret.txt")) << "secret";
    fs::create_symlink(folder.File("secret.txt"), folder.File("LOVGUI/secret"));
    fs::create_symlink(folder.File("LOVGUI/page.html"), folder.File("LOVGUI/inner"));
    const std::string root = folder.File("LOVGUI");
    // FrontEndFile gets each request twice: uri is the decoded path, quoted the path as it was
    // sent. Both are needed, because a decoded %00 ends a C string: "/LOVGUI/page.html%00.png"
    // arrives in uri as plain "/LOVGUI/page.html", and the rest shows in quoted alone.
    struct Case {
        const char* uri;
        const char* quoted;
        const char* file;  // relative to the folder, or "" for none
    };
    // A link that stays in the folder is allowed and comes back as its target, so "inner" gives
    // page.html. A ".." is refused even where it would end inside, as in "js/../page.html", and so
    // are an empty path part and a backslash.
    const Case cases[] = {
        {"/LOVGUI/page.html", "/LOVGUI/page.html", "LOVGUI/page.html"},
        {"/LOVGUI/js/a.js", "/LOVGUI/js/a.js", "LOVGUI/js/a.js"},
        {"/LOVGUI/inner", "/LOVGUI/inner", "LOVGUI/page.html"},
        {"/LOVGUI/../secret.txt", "/LOVGUI/%2e%2e/secret.txt", ""},
        {"/LOVGUI/js/../page.html", "/LOVGUI/js/../page.html", ""},
        {"/LOVGUI/js//a.js", "/LOVGUI/js//a.js", ""},
        {"/LOVGUI//etc/passwd", "/LOVGUI//etc/passwd", ""},
        {"/LOVGUI/js\\a.js", "/LOVGUI/js%5ca.js", ""},
        {"/LOVGUI/page.html", "/LOVGUI/page.html%00.png", ""},
        {"/LOVGUI/secret", "/LOVGUI/secret", ""},
        {"/LOVGUI/js", "/LOVGUI/js", ""},
        {"/LOVGUI/", "/LOVGUI/", ""},
        {"/assets/page.html", "/assets/page.html", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        // An empty result is the answer for "no such file", so the refused cases expect an empty
        // string and not the folder's own path.
        const std::string expected = *c.file ? folder.File(c.file) : std::string();
        EXPECT_EQ(ContentLibraryCommands::FrontEndFile(root.c_str(), c.uri, c.quoted), expected);
    }
    EXPECT_EQ(ContentLibraryCommands::FrontEndFile(root.c_str(), nullptr, nullptr), "");
}

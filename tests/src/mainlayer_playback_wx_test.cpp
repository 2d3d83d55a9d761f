// Playback through the toolkit (run under an X server, managed by openbox): a tap of the space bar
// plays a 24- and a 30-frames-a-second document, and every frame a tick shows is the one whose slot
// has come on the playback's own watch, never earlier and never a slot behind, read from the
// playback's record of its ticks; a document too busy to draw a frame within its slot skips the
// slots lost, the frame field shows the frames the ticks chose, and the status bar gives the frames
// shown a second. Nothing here measures a rate in wall time: the machine may be busy or sanitized.
#include "src/mainlayer.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/statusbar.h"
#include "tests/common/address_sanitizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/common/strewn_stars.h"
#include "tests/src/managed_window_wx_fixture.h"

namespace {

using Tick = MainLayer::PlaybackTickRecord;

// Reads the frame field every few milliseconds, between the playback's ticks, as often as the
// loop lets it (a busy machine may leave it few turns: what it reads is checked, not how often).
class FrameFieldReader : public wxTimer {
public:
    FrameFieldReader(MainLayer* main, std::vector<int>* frames) : fMain(main), fFrames(frames) {}
    void Notify() override { fFrames->push_back(std::atoi(fMain->FrameField()->Value())); }

private:
    MainLayer* fMain;
    std::vector<int>* fFrames;
};

// What one play gave: the playback's record of its ticks, the frame field read between them, and
// the field and status bar's texts at the moment the record was taken.
struct Play {
    std::vector<Tick> ticks;
    std::vector<int> fieldFrames;
    int lastField = 0;
    std::string status;
};

// Under the sanitizer a star takes about twenty times as long to draw: fewer give it as many ticks.
#if defined(VELMORA_ADDRESS_SANITIZER)
constexpr int kBusyStars = 1500;
#else
constexpr int kBusyStars = 6000;
#endif

class PlaybackWxTest : public ManagedWindowWxFixture {
protected:
    // A new document at the rate, long enough not to loop, its one vector layer strewn with stars.
    QuroDoc* NewDocument(float fps, int stars)
    {
        fWnd->OnFileNew();
        Settle(0.3);
        QuroDoc* doc = fWnd->Doc();
        if (!doc)
            return nullptr;
        doc->SetFps(fps);
        doc->SetEndFrame(5000);
        // Moving, so that every frame draws them anew.
        if (auto* layer = dynamic_cast<MeshLayer*>(doc->Layer(0)); layer && stars > 0) {
            strewnstars::Add(layer->Mesh(), stars, doc->AspectRatio());
            layer->fTranslation.SetValue(1, RV_Vector3(-0.5f, 0, 0));
            layer->fTranslation.SetValue(5000, RV_Vector3(0.5f, 0, 0));
        }
        doc->SetDirty(false);
        doc->SetCurFrame(1);
        fWnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
        fWnd->GetMainLayer()->SendMessage(kRefreshInterfaceMsg);
        Settle(0.5);
        return doc;
    }
    // A tap of the space bar over the view plays until the watch has passed the seconds with a few
    // ticks shown; a second tap stops. The times are the playback's own: the wall clock only
    // guards against a hang.
    Play PlayAndRead(double seconds)
    {
        MainLayer* main = fWnd->GetMainLayer();
        TapSpaceOverTheViews();
        Play play;
        if (!RunUntil([&] { return main->IsPlaying(); }, 10))
            return play;
        {
            FrameFieldReader reader(main, &play.fieldFrames);
            reader.Start(5);
            const double guard = gWx->Now() + 20 * seconds + 30;
            for (;;) {
                RunFor(0.1);
                const std::vector<Tick> ticks = main->PlaybackRecord();
                if ((ticks.size() >= 8 && ticks.back().presented >= seconds) || gWx->Now() > guard)
                    break;
            }
            // One moment: no tick can come between these reads.
            play.ticks = main->PlaybackRecord();
            play.lastField = std::atoi(main->FrameField()->Value());
            play.status = static_cast<const char*>(main->GetStatusBar()->TextRight());
        }
        fInput.Char(' ');
        RunFor(0.3);
        // A hang guard: the stop comes with the next turn of the loop.
        RunUntil([&] { return !main->IsPlaying(); }, 10);
        return play;
    }
};

}  // namespace

TEST_F(PlaybackWxTest, EachTickShowsTheFrameWhoseSlotHasComeAndSkipsFramesTooBusyToDraw)
{
    OpenWindow();
    struct Case {
        float fps;
        int stars;  // many enough that a frame takes longer than its slot to draw
    };
    const Case cases[] = {{24, 0}, {30, 0}, {24, kBusyStars}, {30, kBusyStars}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.stars << " stars");
        QuroDoc* doc = NewDocument(c.fps, c.stars);
        ASSERT_NE(doc, nullptr);
        const Play play = PlayAndRead(3.0);
        ASSERT_GE(play.ticks.size(), 8u)
            << "playback did not start, or showed too few frames before the guard";
        const double slot = 1.0 / c.fps;
        // A millisecond for the watch's readings, which are microseconds.
        const double slack = 0.001;
        int skipped = 0;
        int overran = 0;
        for (size_t i = 0; i < play.ticks.size(); ++i) {
            const Tick& t = play.ticks[i];
            SCOPED_TRACE(testing::Message()
                         << "tick " << i << ": frame " << t.frame << ", slot " << t.slot << ", chosen at "
                         << t.chosen << " s, on the screen at " << t.presented << " s");
            EXPECT_EQ(t.watchFrame, 1) << "the document played from frame 1 and never looped";
            EXPECT_EQ(t.frame, t.watchFrame + t.slot);
            EXPECT_GE(t.chosen + slack, t.slot * slot) << "shown before its slot";
            EXPECT_LT(t.chosen, (t.slot + 1) * slot + slack) << "shown when a later slot had come";
            EXPECT_GE(t.presented, t.chosen);
            if (i == 0)
                continue;
            const Tick& before = play.ticks[i - 1];
            EXPECT_GT(t.slot, before.slot);
            EXPECT_GE(t.chosen, before.presented);
            skipped += t.slot - before.slot - 1;
            overran += before.presented > (before.slot + 1) * slot ? 1 : 0;
        }
        // The frame field shows what the ticks chose, in their order (before the first, the frame
        // at Play).
        EXPECT_EQ(play.lastField, play.ticks.back().frame);
        size_t at = 0;
        for (int frame : play.fieldFrames) {
            if (frame == play.ticks.front().watchFrame && at == 0)
                continue;
            while (at < play.ticks.size() && play.ticks[at].frame < frame)
                ++at;
            EXPECT_TRUE(at < play.ticks.size() && play.ticks[at].frame == frame)
                << "the frame field showed " << frame << ", which no tick chose (or out of order)";
        }
        // The status bar's rate is the frames shown over the watch's time, as of the tick before the
        // last (a tick writes the status before it counts itself).
        const size_t n = play.ticks.size();
        const double rate = (n - 1) / play.ticks[n - 2].presented;
        int shown = -1;
        std::sscanf(play.status.c_str(), "%d", &shown);
        EXPECT_NEAR(shown, rate, 1.0) << play.status;
        std::printf(
            "%.0f fps, %d stars: %zu ticks in %.2f s of the watch, %d slots skipped, %d frames past "
            "their slot, status \"%s\", %zu frame-field reads\n",
            c.fps, c.stars, n, play.ticks.back().presented, skipped, overran, play.status.c_str(),
            play.fieldFrames.size());
        if (c.stars > 0) {
            // The busy document takes longer than a slot to draw, so its ticks skip the slots lost.
            EXPECT_GT(skipped, 0) << "the stars drew within their slots: too few to test skipping";
        }
    }
}

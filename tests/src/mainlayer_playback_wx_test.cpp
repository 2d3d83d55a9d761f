// Playback through the toolkit (run under an X server, managed by openbox): a tap of the space bar
// plays, and the window's frame field advances at the document's own rate, read over five seconds
// for a 24- and a 30-frames-a-second document; a document too busy to draw a frame within its slot
// skips frames and keeps the rate, and the status bar then gives the frames it shows a second.
#include "src/mainlayer.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/statusbar.h"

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

struct Sample {
    double seconds;
    int frame;
};

// Reads the frame field every few milliseconds, between the playback's ticks.
class FrameFieldReader : public wxTimer {
public:
    FrameFieldReader(MainLayer* main, std::vector<Sample>* samples) : fMain(main), fSamples(samples) {}
    void Notify() override { fSamples->push_back({gWx->Now(), std::atoi(fMain->FrameField()->Value())}); }

private:
    MainLayer* fMain;
    std::vector<Sample>* fSamples;
};

// The least-squares line of frame over time: its slope is the advance a second.
double AdvanceASecond(const std::vector<Sample>& samples)
{
    double st = 0, sf = 0, stt = 0, stf = 0;
    for (const Sample& s : samples) {
        st += s.seconds;
        sf += s.frame;
        stt += s.seconds * s.seconds;
        stf += s.seconds * s.frame;
    }
    const double n = static_cast<double>(samples.size());
    const double d = n * stt - st * st;
    return d > 0 ? (n * stf - st * sf) / d : 0;
}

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
    // A tap of the space bar over the view plays; the frame field is read for the seconds (after
    // a moment to start) and a second tap stops. The status bar's text just before the stop.
    std::vector<Sample> PlayAndRead(double seconds, std::string* status)
    {
        MainLayer* main = fWnd->GetMainLayer();
        TapSpaceOverTheViews();
        RunFor(0.4);
        std::vector<Sample> samples;
        if (!main->IsPlaying())
            return samples;
        {
            FrameFieldReader reader(main, &samples);
            reader.Start(5);
            RunFor(seconds);
        }
        *status = static_cast<const char*>(main->GetStatusBar()->TextRight());
        fInput.Char(' ');
        RunFor(0.3);
        // A hang guard: the stop comes with the next turn of the loop.
        RunUntil([&] { return !main->IsPlaying(); }, 10);
        return samples;
    }
};

}  // namespace

TEST_F(PlaybackWxTest, TheFrameFieldAdvancesAtTheDocumentsRateAndSkipsFramesTooBusyToDraw)
{
    OpenWindow();
    struct Case {
        float fps;
        int stars;  // many enough that a frame takes longer than its slot to draw
    };
    const Case cases[] = {{24, 0}, {30, 0}, {24, 6000}, {30, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.stars << " stars");
        QuroDoc* doc = NewDocument(c.fps, c.stars);
        ASSERT_NE(doc, nullptr);
        std::string status;
        const std::vector<Sample> samples = PlayAndRead(5.0, &status);
        ASSERT_GT(samples.size(), 10u) << "playback did not start, or the field was never read";
        const double advance = AdvanceASecond(samples);
        EXPECT_NEAR(advance, c.fps, 0.02 * c.fps) << "the frame field's advance a second";
        // The frames the reader saw change, a second: it reads between the ticks, once a turn of
        // the loop at least, so it sees about every frame shown.
        int changes = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            changes += samples[i].frame != samples[i - 1].frame ? 1 : 0;
        const double seen = changes / (samples.back().seconds - samples.front().seconds);
        int shown = 0;
        std::sscanf(status.c_str(), "%d", &shown);
        std::printf("%.0f fps, %d stars: %.2f frames a second over 5 s, %.1f seen, status \"%s\"\n", c.fps,
                    c.stars, advance, seen, status.c_str());
        if (c.stars == 0) {
            EXPECT_NEAR(shown, c.fps, 1) << status;
        } else {
            // Shown fewer than the rate while the frame keeps to it: frames were skipped.
            EXPECT_LT(shown, 0.8 * c.fps) << status;
            EXPECT_NEAR(shown, seen, 0.25 * seen + 1) << status;
        }
    }
}

// The sound test dialog with recorded sound calls: loading into slots,
// ids past the bank, a sixth load, playing with the sliders' settings.
#include "skin_fixture.h"

#include "frontend/sound_test.h"
#include "frontend/ui_controls.h"

namespace {

// Runs the sound test dialog against a fake sound bank that writes each call into a shared log,
// then compares the log with the exact calls expected. The fixture hands the dialog its fake when
// it is built, and the tests queue clicks that run inside RunModal. As order and arguments are
// both compared, a missing, extra or misplaced call fails the test.
struct Call {
    std::string what;
    int handle, value;
    bool operator==(const Call&) const = default;
};

class RecordingSounds : public SoundTestSounds {
public:
    explicit RecordingSounds(std::vector<Call>* log) : m_log(log) {}
    int Play(int id, int loop) override
    {
        // The bank holds 100 sounds: further ids do not play.
        m_log->push_back({"Play", id, loop});
        // The call is logged even when it fails, but a failure uses up no handle: ids 5, 150 and 6
        // return 1, -2 and 2.
        return id < 100 ? ++m_next : -2;
    }
    void SetFrequency(int h, int v) override { m_log->push_back({"SetFrequency", h, v}); }
    void SetVolume(int h, int v) override { m_log->push_back({"SetVolume", h, v}); }
    void SetPan(int h, int v) override { m_log->push_back({"SetPan", h, v}); }
    void Replay(int h) override { m_log->push_back({"Replay", h, 0}); }
    void Stop(int h) override { m_log->push_back({"Stop", h, 0}); }

private:
    std::vector<Call>* m_log;
    int m_next = 0;
};

class SoundTestDialogTest : public SkinFixture {
protected:
    UiDriver& Load(UiDriver& d, const std::string& id)
    {
        // The step runs later, inside RunModal, so it keeps its own copy of the id. Setting the
        // text directly before the click lets several loads be queued in a row on one edit field.
        return d.Do([this, id] { dialog->Item(kSoundTestId)->SetText(id); }).Click(kSoundTestLoad);
    }
    // Declared before the dialog, whose fake writes here through a plain pointer, so the log is
    // destroyed after it.
    std::vector<Call> calls;
    std::unique_ptr<CSoundTestDlg> dialog = std::make_unique<CSoundTestDlg>(std::make_unique<RecordingSounds>(&calls));
};

TEST_F(SoundTestDialogTest, LoadFillsSlotsAndIgnoresWhatCannotPlay)
{
    UiDriver d;
    Load(d, "5");
    Load(d, "248");   // past the test's range
    Load(d, "150");   // past the bank: the slot stays free
    Load(d, "6x");
    Load(d, "7");
    Load(d, "8");
    Load(d, "9");
    Load(d, "10");   // a sixth load
    d.Do([&] { dialog->EndDialog(0); });
    dialog->RunModal();
    // 248 and the sixth load never reach the bank, while "6x" is read as 6. Five loads succeed,
    // which fills the slots.
    const std::vector<Call> plays = {{"Play", 5, 0}, {"Play", 150, 0}, {"Play", 6, 0}, {"Play", 7, 0},
                                     {"Play", 8, 0}, {"Play", 9, 0}};
    EXPECT_EQ(calls, plays);
    EXPECT_EQ(dialog->m_loaded, 5);
    EXPECT_EQ(dialog->m_handles[0], 1);
    EXPECT_EQ(dialog->m_handles[1], 2) << "the failed load took no slot";
}

TEST_F(SoundTestDialogTest, PlayAppliesTheSlidersToTheCurrentSlot)
{
    UiDriver d;
    d.Do([&] { dialog->Item(kSoundTestId)->SetText("3"); })
        .Click(kSoundTestLoad)
        .Click(kSoundTestLoop)
        .Click(kSoundTestLoad)
        .Do([&] { calls.clear(); })
        .Click(kSoundTestPlay)   // defaults on slot 1
        .Do([&] {
            const std::vector<Call> expected = {
                {"SetFrequency", 1, 0}, {"SetVolume", 1, 0}, {"SetPan", 1, 0}, {"Replay", 1, 0}};
            EXPECT_EQ(calls, expected);
            // Emptied so that the next comparison sees only the calls made after the sliders move.
            calls.clear();
            dynamic_cast<ui::SliderControl*>(dialog->Item(kSoundTestVolume))->SetPos(30);
            dynamic_cast<ui::SliderControl*>(dialog->Item(kSoundTestPan))->SetPos(80);
            dynamic_cast<ui::SliderControl*>(dialog->Item(kSoundTestFrequency))->SetPos(10);
        })
        .Click(kSoundTestSlot2)   // the looping sound: no replay
        .Click(kSoundTestPlay)
        .Click(kSoundTestStop)
        .Click(kSoundTestSlot3)   // empty: nothing
        .Click(kSoundTestPlay)
        .Click(kSoundTestNormal)
        .Do([&] {
            // Volume 30 becomes -3000, and pan counts from its middle at 50, so 80 gives (80 - 50)
            // * 100 = 3000. The clicks on the empty slot 3 and on the button that resets the
            // sliders add no calls.
            const std::vector<Call> expected = {
                {"SetFrequency", 2, 1100}, {"SetVolume", 2, -3000}, {"SetPan", 2, 3000}, {"Stop", 2, 0}};
            EXPECT_EQ(calls, expected);
            EXPECT_EQ(dynamic_cast<ui::SliderControl*>(dialog->Item(kSoundTestPan))->GetPos(), 50);
            EXPECT_EQ(dynamic_cast<ui::SliderControl*>(dialog->Item(kSoundTestVolume))->GetPos(), 0);
        })
        .Click(ui::IDOK);
    EXPECT_EQ(dialog->RunModal(), ui::IDOK);
}

}  // namespace

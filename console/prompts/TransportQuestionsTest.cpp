// The Seq Restart question as the operator meets it: Panelkit's question box on the display, the
// cue transport of a console without its windows behind it, and the box answered from the
// keyboard both ways.
#include "console/prompts/TransportQuestions.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "console/core/HeadlessConsole.h"
#include "console/prompts/PanelkitLink.h"
#include "platform/TextCodec.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

namespace {

constexpr int BOX_TEXT_ID = 1026;  // the text of every Panelkit box

wxDialog* FindModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

// The key goes to the box as a key press reaches a dialog: through its key hook.
void PressKey(wxWindow* window, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// Once the next modal box runs: reads its text, then presses the key.
void AnswerNextBox(int key, std::string* text, int triesLeft = 400)
{
    ui::RunOnUiThread([=]() {
        wxDialog* box = FindModalDialog();
        if (!box) {
            if (triesLeft > 0)
                AnswerNextBox(key, text, triesLeft - 1);
            return;
        }
        if (wxWindow* label = box->FindWindow(BOX_TEXT_ID))
            *text = label->GetLabel().utf8_string();
        PressKey(box, key);
    });
}

struct AnswerCase {
    const char* name;
    int key;
    int32_t currentCueAfter;  // the sequence stood at cue 2
    bool feedbackSent;
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class SeqRestartQuestion : public ui::testing::GuiTest, public ::testing::WithParamInterface<AnswerCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        std::string error;
        ASSERT_TRUE(LoadPanelkit(ui::testing::LibraryDir() + "/libPanelkit.so", &error)) << error;
        ASSERT_EQ(InitPanelkitBoxes("Brevantor", ui::kNoWindow, 0), 1);
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        for (float number : {1.0f, 2.0f, 3.0f})
            ASSERT_NE(console->AddCue(number, 10), nullptr);
        console->Restart();
        ConnectTransportQuestions(console->Transport().Services());
        console->Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    }
    void TearDown() override
    {
        console.reset();
        UnloadPanelkit();
        ui::PumpEvents(20);
    }

    std::unique_ptr<HeadlessConsole> console;
};

TEST_P(SeqRestartQuestion, TheOperatorsAnswerDecidesWhetherTheSequenceGoesBackToItsStart)
{
    const AnswerCase& c = GetParam();
    CueTransport& transport = console->Transport();
    transport.StepSequenceForward();
    transport.StepSequenceForward();
    ASSERT_EQ(console->Show().currentCue.load(), 2);

    std::string text;
    AnswerNextBox(c.key, &text);
    transport.OnSequenceRestart();

    EXPECT_EQ(text, platform::Cp1252ToUtf8(SEQ_RESTART_QUESTION));
    EXPECT_EQ(text, "\nRemettre la s\303\251quence au d\303\251but ?");  // UTF-8 on screen
    EXPECT_EQ(console->Show().currentCue.load(), c.currentCueAfter);
    MidiFeedbackQueue midi{};
    EXPECT_EQ(transport.MidiFeedback().Take(midi), c.feedbackSent);
    if (c.feedbackSent) {
        EXPECT_EQ(midi.messages[0].data1, NOTE_RESTART);
    }
    EXPECT_EQ(FindModalDialog(), nullptr) << "the box is gone";
}

INSTANTIATE_TEST_SUITE_P(Answers, SeqRestartQuestion,
                         ::testing::Values(AnswerCase{"YesWithEnter", WXK_RETURN, 0, true},
                                           AnswerCase{"NoWithEscape", WXK_ESCAPE, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SeqRestartQuestionWithoutPanelkit, AnswersNoAndShowsNothing)
{
    UnloadPanelkit();
    EXPECT_FALSE(AskSequenceRestart(nullptr));
}

}  // namespace

// Window calls made from a worker thread fail at once with the call's name, in every build (these
// tests run in the release build the suite is built as). Also: the one question a worker may ask,
// whether a window is still there.
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <functional>
#include <thread>

namespace {

using ui::testing::GuiTest;

constexpr int kWorkerDialog = 9201;
constexpr int kCueEdit = 1201;

const ui::ControlTemplate kControls[] = {
    {ui::ControlKind::DefPushButton, ui::IDOK, 10, 30, 40, 14, ui::STYLE_VISIBLE, "OK", 0},
    {ui::ControlKind::Edit, kCueEdit, 10, 10, 60, 12, ui::STYLE_VISIBLE | ui::STYLE_BORDER, "", 0},
};
// The trailing 2 is the number of rows in kControls and must be raised with them.
const ui::DialogTemplate kDialog = {kWorkerDialog,
                                    "Go",
                                    "Microsoft Sans Serif",
                                    8,
                                    120,
                                    50,
                                    ui::STYLE_POPUP | ui::STYLE_CAPTION | ui::STYLE_VISIBLE,
                                    nullptr,
                                    kControls,
                                    2};

// The edit is bound to a member of the dialog, so the pointer stays good while the dialog lives,
// and the TransferToControls row has a value to move.
class WorkerDialog : public ui::TemplateDialog {
public:
    std::string text = "1";
    WorkerDialog() { BindText(kCueEdit, &text); }
};

// Joins before returning: what the call captures by reference outlives the thread, and what it
// wrote can be read by the caller without a lock.
void FromWorker(const std::function<void()>& call)
{
    std::thread worker(call);
    worker.join();
}

struct OffThreadCall {
    // Becomes part of the test's name, where googletest takes only letters, digits and
    // underscores; hence "TimerStart" here beside "CallbackTimer::Start" in expected.
    const char* name;
    const char* expected;  // in the failure message
    std::function<void(WorkerDialog&, ui::CallbackTimer&)> call;
};

class ThreadChecks : public GuiTest, public ::testing::WithParamInterface<OffThreadCall> {};

TEST_P(ThreadChecks, WindowCallFromAWorkerFailsWithItsName)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The threadsafe style runs this test again from its start in a child process, so the dialog
    // and the timer are made there too before the worker's call ends that child.
    auto* dialog = new WorkerDialog();
    ASSERT_TRUE(dialog->CreateFromTemplate(nullptr, kDialog));
    dialog->Show();
    ui::CallbackTimer timer([] {});
    const OffThreadCall& row = GetParam();
    EXPECT_DEATH(FromWorker([&] { row.call(*dialog, timer); }),
                 std::string("window call off the user-interface thread: .*") + row.expected);
    // The call failed in the child; this process still holds its dialog and has to release it.
    dialog->Destroy();
}

const OffThreadCall kCalls[] = {
    {"SetLabel", "SetLabel", [](WorkerDialog& d, ui::CallbackTimer&) { d.SetLabel("Cue 12"); }},
    {"Refresh", "Refresh", [](WorkerDialog& d, ui::CallbackTimer&) { d.Refresh(); }},
    {"TransferToControls", "TransferToControls", [](WorkerDialog& d, ui::CallbackTimer&) { d.TransferToControls(); }},
    {"ApplyCtlColors", "ApplyCtlColors", [](WorkerDialog& d, ui::CallbackTimer&) { d.ApplyCtlColors(); }},
    {"TimerStart", "CallbackTimer::Start", [](WorkerDialog&, ui::CallbackTimer& t) { t.StartEvery(50); }},
    {"EndDialog", "EndDialog", [](WorkerDialog& d, ui::CallbackTimer&) { d.EndDialog(ui::IDOK); }},
    {"Show", "Show", [](WorkerDialog& d, ui::CallbackTimer&) { d.Show(false); }},
    {"Control", "Control", [](WorkerDialog& d, ui::CallbackTimer&) { d.Control(kCueEdit); }},
};

INSTANTIATE_TEST_SUITE_P(Calls, ThreadChecks, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, WorkerAsksWhetherTheMainDialogIsStillAWindow)
{
    auto* dialog = new WorkerDialog();
    ASSERT_TRUE(dialog->CreateFromTemplate(nullptr, kDialog));
    ui::WindowHandle handle = dialog->Handle();
    bool alive = false;
    FromWorker([&] { alive = ui::IsWindowAlive(handle); });
    EXPECT_TRUE(alive);
    // Deleted outright, so the window is gone before the worker asks again.
    delete dialog;
    // alive is still true from the first question, so a false below can come only from this second
    // answer.
    FromWorker([&] { alive = ui::IsWindowAlive(handle); });
    EXPECT_FALSE(alive);
}

}  // namespace

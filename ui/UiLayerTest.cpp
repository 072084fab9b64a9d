/*
 * Exercises the window layer on real windows: messages to window handles, template dialogs and
 * pages, modal loops, timers, pumped waits and owner drawing. The static templates feed CueDialog
 * and GoPage, whose members are bound to controls and whose starting values the tests expect to
 * find there. Posts and timers are delivered while the UI thread pumps, so a test first queues its
 * work, then pumps or runs a modal loop, and checks last. Waits that have a condition end as soon
 * as it holds, their time being only a limit.
 */
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/PostQueue.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"
#include "ui/WindowClass.h"
#include "ui/WindowHandle.h"

#include "platform/PumpedWait.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <thread>
#include <vector>

namespace {

using ui::testing::GuiTest;

constexpr int kNameEdit = 1001;
constexpr int kCountEdit = 1002;
constexpr int kArmedCheck = 1003;
constexpr int kLabel = 1004;
// Templates made by the tests themselves (the packs' ids come from their id tables).
constexpr int kRecordCueTemplate = 9001;
constexpr int kGoPageTemplate = 9002;
constexpr int kRenameTemplate = 9003;
constexpr int kGoButton = 2001;
constexpr int kLevelEdit = 2002;

const ui::ControlTemplate kControls[] = {
    {ui::ControlKind::DefPushButton, ui::IDOK, 150, 80, 40, 14, ui::STYLE_VISIBLE, "OK", 0},
    {ui::ControlKind::PushButton, ui::IDCANCEL, 196, 80, 40, 14, ui::STYLE_VISIBLE, "Cancel", 0},
    {ui::ControlKind::Edit, kNameEdit, 10, 10, 100, 12, ui::STYLE_VISIBLE | ui::STYLE_BORDER, "", 0},
    {ui::ControlKind::Edit, kCountEdit, 10, 30, 40, 12, ui::STYLE_VISIBLE | ui::STYLE_BORDER, "", 0},
    {ui::ControlKind::CheckBox, kArmedCheck, 10, 50, 60, 10, ui::STYLE_VISIBLE, "Armed", 0},
    {ui::ControlKind::Text, kLabel, 120, 10, 100, 10, ui::STYLE_VISIBLE, "Cue", 0},
};
// 240 by 100 is the client area in dialog units. The control count is taken from the array, so a
// row can be added without touching this.
const ui::DialogTemplate kDialog = {kRecordCueTemplate,
                                    "Record Cue ...",
                                    "Microsoft Sans Serif",
                                    8,
                                    240,
                                    100,
                                    ui::STYLE_POPUP | ui::STYLE_CAPTION | ui::STYLE_SYSMENU | ui::STYLE_VISIBLE,
                                    nullptr,
                                    kControls,
                                    uint16_t(std::size(kControls))};

// A record-cue style dialog: bound members, dark colours for every control kind.
class CueDialog : public ui::TemplateDialog {
public:
    // These starting values are also what the binding test expects to read in the edits.
    std::string name = "Opening";
    int count = 12;
    int armed = 1;

    // The members are bound before the window is made, because creation runs OnInitDialog, which
    // moves bound values into the controls. Bound later, the edits would open empty.
    bool Make(wxWindow* parent)
    {
        BindText(kNameEdit, &name);
        BindInt(kCountEdit, &count);
        BindCheck(kArmedCheck, &armed);
        return CreateFromTemplate(parent, kDialog);
    }

protected:
    // Edits get a dark blue ground and everything else, the dialog included, a black one; the
    // tests tell the kinds apart by that. Returning true makes the answer count.
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors) override
    {
        colors.back = kind == ui::CTLCOLOR_EDIT ? wxColour(0, 0, 0x40) : wxColour(0, 0, 0);
        colors.text = wxColour(0xA0, 0xA0, 0xA0);
        return true;
    }
};

// Hands the key straight to the window's handler, so neither focus nor a keyboard is needed, and
// it has been handled by the time this returns. No modifier is set.
void PressKey(wxWindow* window, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

class UiLayer : public GuiTest {};

TEST_F(UiLayer, PostedMessagesArriveInOrderFromAnyThread)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "console");
    ui::WindowHandle handle = ui::HandleOf(frame);
    std::vector<int64_t> received;
    frame->Bind(ui::EVT_UI_MESSAGE, [&](ui::UiMessageEvent& event) {
        // Counts just this test's own posts, so another message to the frame cannot end the wait
        // early.
        if (event.Id() == ui::WM_CONSOLE_COMMAND && event.WParam() == 256)
            received.push_back(event.LParam());
    });
    // The worker gets the handle by value and does not touch the frame, which belongs to the UI
    // thread.
    std::thread worker([handle]() {
        for (int i = 0; i < 50; ++i)
            ui::PostUiMessage(handle, ui::WM_CONSOLE_COMMAND, 256, i);
    });
    worker.join();
    // The posts were all made while this thread stood in join, so they are delivered from here on.
    platform::WaitPumping(2000, [&]() { return received.size() == 50; });
    ASSERT_EQ(received.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(received[i], i);
    // Destroying a frame only queues its deletion; the short pump lets it happen before the next
    // test.
    frame->Destroy();
    ui::PumpEvents(10);
}

// More posts than the ring holds, messages and calls in turn, from two threads while the UI thread
// is busy: each thread's posts arrive whole and in the order it made them.
TEST_F(UiLayer, PostsPastTheRingsCapacityArriveWholeAndInOrder)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "console");
    const ui::WindowHandle handle = ui::HandleOf(frame);
    // Twice the capacity for one thread, four times for both: a ring of 256 would face 512 posts
    // from each and 1024 in all.
    const int perThread = int(ui::detail::PostRingCapacity()) * 2;
    // One list for each posting thread, picked by WParam. No lock is needed, since the handler and
    // the posted calls both fill them on the UI thread.
    std::vector<int64_t> received[2];
    frame->Bind(ui::EVT_UI_MESSAGE, [&](ui::UiMessageEvent& event) {
        if (event.Id() == ui::WM_CONSOLE_COMMAND)
            received[event.WParam()].push_back(event.LParam());
    });
    auto post = [&](int thread) {
        for (int i = 0; i < perThread; ++i) {
            // Even numbers go as messages and odd ones as calls, so a list in order proves that
            // the two kinds keep their order with each other, not just among themselves.
            if (i % 2)
                ui::RunOnUiThread([&received, thread, i] { received[thread].push_back(i); });
            else
                ui::PostUiMessage(handle, ui::WM_CONSOLE_COMMAND, uint64_t(thread), i);
        }
    };
    std::thread first(post, 0), second(post, 1);
    // Nothing is pumped until both threads are done, so the ring is sure to overflow; a post that
    // waited for room would hang here.
    first.join();
    second.join();
    platform::WaitPumping(
        20000, [&] { return received[0].size() == size_t(perThread) && received[1].size() == size_t(perThread); });
    for (auto& list : received) {
        // Stops on a wrong length before the loop below indexes the list.
        ASSERT_EQ(list.size(), size_t(perThread));
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(list[i], i) << "post " << i;
    }
    frame->Destroy();
    ui::PumpEvents(10);
}

// A handler that waits pumping (a modal box) still receives what is posted meanwhile, and the
// posts after it follow once it returns.
TEST_F(UiLayer, PostsReachAHandlerThatWaitsInsideAPost)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "console");
    const ui::WindowHandle handle = ui::HandleOf(frame);
    std::vector<int64_t> order;
    frame->Bind(ui::EVT_UI_MESSAGE, [&](ui::UiMessageEvent& event) {
        if (event.Id() != ui::WM_CONSOLE_COMMAND)
            return;
        // Recorded before the wait below, so the trace is 1 on entry, 2 from the nested delivery
        // to this same handler, and 100 once the inner wait has returned.
        order.push_back(event.LParam());
        if (event.LParam() == 1) {
            // The detached thread holds a copy of the handle and nothing from this stack frame, so
            // it may outlive the handler.
            std::thread([handle] { ui::PostUiMessage(handle, ui::WM_CONSOLE_COMMAND, 0, 2); }).detach();
            // Two entries mean that message 2 has arrived inside this handler; were posts held
            // back until it returned, the wait would run out and 100 would come before 2.
            platform::WaitPumping(5000, [&] { return order.size() >= 2; });
            order.push_back(100);
        }
    });
    ui::PostUiMessage(handle, ui::WM_CONSOLE_COMMAND, 0, 1);
    platform::WaitPumping(5000, [&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<int64_t>{1, 2, 100}));
    frame->Destroy();
    ui::PumpEvents(10);
}

TEST_F(UiLayer, MessageToDestroyedWindowIsDropped)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "panel");
    ui::WindowHandle handle = ui::HandleOf(frame);
    int delivered = 0;
    frame->Bind(ui::EVT_UI_MESSAGE, [&](ui::UiMessageEvent&) { ++delivered; });
    ui::PostUiMessage(handle, ui::WM_CONSOLE_COMMAND, 64, 0);
    // Deleted with the message still queued: the handle has to be looked up on delivery, not when
    // the post is made.
    delete frame;
    ui::PumpEvents(50);
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(ui::IsWindowAlive(handle));
    // Sending to a dead handle answers 0 and does not fail.
    EXPECT_EQ(ui::SendUiMessage(handle, ui::WM_CONSOLE_COMMAND, 64, 0), 0);
}

TEST_F(UiLayer, HandlesAreNeverReused)
{
    auto* first = new wxFrame(nullptr, wxID_ANY, "a");
    ui::WindowHandle a = ui::HandleOf(first);
    // Asking again for the same window gives the handle it already has.
    EXPECT_EQ(ui::HandleOf(first), a);
    delete first;
    // The new frame may be given the memory of the deleted one, so a handle made from the address
    // could come out equal to the old one.
    auto* second = new wxFrame(nullptr, wxID_ANY, "b");
    ui::WindowHandle b = ui::HandleOf(second);
    EXPECT_NE(a, b);
    EXPECT_EQ(ui::WindowFromHandle(b), second);
    EXPECT_EQ(ui::WindowFromHandle(a), nullptr);
    delete second;
}

TEST_F(UiLayer, SentMessageReturnsTheHandlersResult)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
    frame->Bind(ui::EVT_UI_MESSAGE, [](ui::UiMessageEvent& event) { event.SetResult(event.LParam() * 2); });
    // No pump is needed: the handler runs inside the send, and its 21 * 2 comes back as the
    // result.
    EXPECT_EQ(ui::SendUiMessage(ui::HandleOf(frame), ui::WM_CONSOLE_COMMAND, 2, 21), 42);
    delete frame;
}

TEST_F(UiLayer, TemplateControlsSitAtTheirDialogUnitRectangles)
{
    CueDialog dialog;
    ASSERT_TRUE(dialog.Make(nullptr));
    // A dialog unit's size in pixels depends on the font, so the expected places are computed with
    // the dialog's own units and not written as fixed pixels.
    const ui::DialogUnits& units = dialog.Units();
    for (const auto& ct : kControls) {
        SCOPED_TRACE(ct.id);
        wxWindow* control = dialog.Control(ct.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetPosition(), wxPoint(units.ToPixelsX(ct.x), units.ToPixelsY(ct.y)));
    }
    EXPECT_EQ(dialog.GetClientSize(), wxSize(units.ToPixelsX(240), units.ToPixelsY(100)));
    EXPECT_EQ(dialog.GetTitle(), "Record Cue ...");
    dialog.Destroy();
}

TEST_F(UiLayer, BindingMovesValuesBothWays)
{
    CueDialog dialog;
    ASSERT_TRUE(dialog.Make(nullptr));
    auto* nameEdit = static_cast<wxTextCtrl*>(dialog.Control(kNameEdit));
    auto* countEdit = static_cast<wxTextCtrl*>(dialog.Control(kCountEdit));
    EXPECT_EQ(nameEdit->GetValue(), "Opening");
    EXPECT_EQ(countEdit->GetValue(), "12");
    // ChangeValue sets the text without a text event, so the member can change only through the
    // transfer. The accented letter checks that it comes back as UTF-8.
    nameEdit->ChangeValue(wxString::FromUTF8("Entrée"));
    countEdit->ChangeValue("40");
    ASSERT_TRUE(dialog.TransferFromControls());
    EXPECT_EQ(dialog.name, "Entrée");
    EXPECT_EQ(dialog.count, 40);
    countEdit->ChangeValue("forty");
    // "forty" is no number: the transfer reports failure and count keeps the 40 of the transfer
    // before.
    EXPECT_FALSE(dialog.TransferFromControls());
    EXPECT_EQ(dialog.count, 40);
    dialog.Destroy();
}

struct KeyCase {
    const char* name;
    int action;  // 0 Enter, 1 Esc, 2 close box
    int expected;
};

// Found by googletest through the namespace of KeyCase; it describes the case in a failure in
// place of a dump of its bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name << " (returns " << c.expected << ")";
}

class ModalKeys : public GuiTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ModalKeys, ModalDialogEndsWithTheDesignedResult)
{
    CueDialog dialog;
    ASSERT_TRUE(dialog.Make(nullptr));
    int action = GetParam().action;
    // Queued first because RunModal blocks: the action then runs inside the modal loop and ends
    // it. Done directly, it would reach a dialog that is not yet running.
    ui::RunOnUiThread([&dialog, action]() {
        if (action == 0)
            PressKey(&dialog, WXK_RETURN);
        else if (action == 1)
            PressKey(&dialog, WXK_ESCAPE);
        else
            dialog.Close();
    });
    EXPECT_EQ(dialog.RunModal(), GetParam().expected);
    dialog.Destroy();
}

INSTANTIATE_TEST_SUITE_P(Keys, ModalKeys,
                         ::testing::Values(KeyCase{"Enter", 0, ui::IDOK}, KeyCase{"Esc", 1, ui::IDCANCEL},
                                           KeyCase{"CloseBox", 2, ui::IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

// A dialog ended inside a wait that pumps keeps its loop on the stack until that wait returns:
// what must not run under the loop (a shutdown freeing the dialog) waits for its return.
TEST_F(UiLayer, WorkAfterTheModalLoopsWaitsForAnEndedDialogsLoopToReturn)
{
    std::vector<std::string> order;
    // With no loop on the stack the function runs before WhenNoModalLoop returns, so order can be
    // checked without a pump.
    ui::WhenNoModalLoop([&order] { order.push_back("none running"); });
    ASSERT_EQ(order, std::vector<std::string>{"none running"});
    order.clear();
    CueDialog dialog;
    ASSERT_TRUE(dialog.Make(nullptr));
    ui::RunOnUiThread([&dialog, &order]() {
        order.push_back("loops:" + std::to_string(ui::RunningModalLoops()));
        // Ends the dialog from inside its own loop. The loop is still below this call on the
        // stack, so the work handed over next has to be held back.
        dialog.EndDialog(ui::IDOK);
        ui::WhenNoModalLoop([&order] { order.push_back("after the loop"); });
        // The wait the dialog was ended in: its loop cannot return before this does.
        ui::PumpEvents(50);
        order.push_back("wait over");
    });
    EXPECT_EQ(dialog.RunModal(), ui::IDOK);
    order.push_back("returned");
    EXPECT_EQ(ui::RunningModalLoops(), 0);
    // The held work runs as the loop returns, ahead of the code after RunModal, so it stands
    // between "wait over" and "returned".
    EXPECT_EQ(order, (std::vector<std::string>{"loops:1", "wait over", "after the loop", "returned"}));
    dialog.Destroy();
}

TEST_F(UiLayer, ControlsTakeTheColourOfTheirKind)
{
    CueDialog dialog;
    ASSERT_TRUE(dialog.Make(nullptr));
    EXPECT_EQ(dialog.Control(kNameEdit)->GetBackgroundColour(), wxColour(0, 0, 0x40));
    EXPECT_EQ(dialog.Control(kLabel)->GetBackgroundColour(), wxColour(0, 0, 0));
    EXPECT_EQ(dialog.Control(kLabel)->GetForegroundColour(), wxColour(0xA0, 0xA0, 0xA0));
    wxBitmap shot(dialog.GetClientSize().x, dialog.GetClientSize().y, 24);
    {
        // The block ends the memory DC, which releases the bitmap before it is converted to an
        // image.
        wxMemoryDC dc(shot);
        dialog.RenderClient(dc);
    }
    wxImage image = shot.ConvertToImage();
    // The nearest controls start at 10, 10 in dialog units, so this pixel shows the dialog's own
    // ground.
    EXPECT_EQ(wxColour(image.GetRed(5, 5), image.GetGreen(5, 5), image.GetBlue(5, 5)), wxColour(0, 0, 0));
    dialog.Destroy();
}

TEST_F(UiLayer, UnnamedLabelsAreColouredToo)
{
    // Both labels carry -1, as template texts that are not addressed by id do. A colouring pass
    // that went by id would miss them or find just one.
    const ui::ControlTemplate labels[] = {
        {ui::ControlKind::Text, -1, 4, 4, 60, 10, ui::STYLE_VISIBLE, "New Name :", 0},
        {ui::ControlKind::Text, -1, 4, 20, 60, 10, ui::STYLE_VISIBLE, "Level :", 0},
    };
    const ui::DialogTemplate tmpl = {
        kRenameTemplate, "Rename", "Microsoft Sans Serif", 8, 80, 40, ui::STYLE_CAPTION, nullptr, labels, 2};
    CueDialog dialog;
    // Called directly and not through Make, since this template has none of the controls that Make
    // binds.
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, tmpl));
    int coloured = 0;
    // The children are walked because -1 cannot be looked up; Control(-1) answers null below.
    for (wxWindow* child : dialog.GetChildren())
        if (child->GetBackgroundColour() == wxColour(0, 0, 0))
            ++coloured;
    EXPECT_EQ(coloured, 2);
    EXPECT_EQ(dialog.Control(-1), nullptr);
    dialog.Destroy();
}

TEST_F(UiLayer, PumpedWaitKeepsTimersFiring)
{
    int ticks = 0;
    ui::CallbackTimer timer([&]() { ++ticks; });
    timer.StartEvery(10);
    // Five ticks at 10 ms take about 50 ms; the 5000 only bounds a failing run.
    platform::WaitPumping(5000, [&]() { return ticks >= 5; });
    timer.Stop();
    EXPECT_GE(ticks, 5);
}

// A fader dragged by the mouse: the button held down sends nothing, and the pumped wait the drag
// runs in must still run its timers and posted calls for its whole time, the capture kept.
TEST_F(UiLayer, PumpRunsTimersAndPostsForItsWholeTimeWhileADragHoldsTheMouse)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "fader", wxPoint(0, 0), wxSize(300, 200));
    auto* fader = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    fader->Bind(wxEVT_LEFT_DOWN, [fader](wxMouseEvent&) { fader->CaptureMouse(); });
    fader->Bind(wxEVT_LEFT_UP, [fader](wxMouseEvent&) {
        if (fader->HasCapture())
            fader->ReleaseMouse();
    });
    // wxWidgets asserts when a window that captured the mouse loses it without handling this
    // event, so even an empty handler is needed.
    fader->Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    frame->Show();
    wxUIActionSimulator sim;
    // The pointer is shared with other window programs on the display: pressed again until the
    // fader holds it.
    for (int attempt = 0; attempt < 5 && !fader->HasCapture(); ++attempt) {
        frame->Raise();
        // Lets the window manager bring the frame up before its screen position is read and the
        // pointer sent there.
        platform::WaitPumping(100);
        const wxPoint at = fader->ClientToScreen(wxPoint(150, 100));
        sim.MouseMove(at.x, at.y);
        platform::WaitPumping(50);
        sim.MouseDown();
        platform::WaitPumping(2000, [&] { return fader->HasCapture(); });
        // Lets go after a failed try, so that the next attempt is a new press and not a button
        // already held.
        if (!fader->HasCapture())
            sim.MouseUp();
    }
    ASSERT_TRUE(fader->HasCapture()) << "the drag never began";

    bool timerFired = false, postRan = false;
    ui::CallbackTimer due([&] { timerFired = true; });
    // Due long before the 600 ms pump ends. With the mouse still, no input arrives to wake the
    // pump, so it has to wake for the timer by itself.
    due.StartOnce(40);
    ui::RunOnUiThread([&] { postRan = true; });
    ui::PumpEvents(600);
    EXPECT_TRUE(timerFired) << "a timer due at 40 ms did not fire in a 600 ms pump";
    EXPECT_TRUE(postRan);
    EXPECT_TRUE(fader->HasCapture()) << "the drag lost the mouse during the wait";

    // The simulated button is state of the whole display: left down, it would reach into later
    // tests. The release runs the handler that gives up the capture.
    sim.MouseUp();
    platform::WaitPumping(2000, [&] { return !fader->HasCapture(); });
    EXPECT_FALSE(fader->HasCapture());
    frame->Destroy();
    ui::PumpEvents(10);
}

TEST_F(UiLayer, PumpedWaitsNestInsideHandlers)
{
    // A handler that itself waits (a flashing field inside a warning window's wait) still lets the
    // outer wait's timers run.
    int outerTicks = 0;
    bool innerDone = false;
    ui::CallbackTimer outer([&]() { ++outerTicks; });
    ui::CallbackTimer nested;
    // Waits inside a timer callback, so a second wait sits on the stack above the test's own. For
    // its 100 ms the outer timer can tick only if the inner wait serves it.
    nested.SetCallback([&]() {
        platform::WaitPumping(100);
        innerDone = true;
    });
    outer.StartEvery(10);
    nested.StartOnce(10);
    // Asks for both: the inner wait has returned and the outer timer has ticked eight times, about
    // 80 ms at 10 ms a tick.
    platform::WaitPumping(5000, [&]() { return innerDone && outerTicks >= 8; });
    outer.Stop();
    EXPECT_TRUE(innerDone);
    EXPECT_GE(outerTicks, 8);
}

TEST_F(UiLayer, DialogEndedDuringAWaitIsFreedOnlyAfterTheWaitReturns)
{
    auto* dialog = new CueDialog();
    ASSERT_TRUE(dialog->Make(nullptr));
    dialog->Show();
    ui::WindowHandle handle = dialog->Handle();
    // Goes null when the object is really deleted, which tells apart a window that no longer
    // counts as alive from memory that has been freed.
    wxWeakRef<wxWindow> object(dialog);
    ui::CallbackTimer esc([&] { PressKey(dialog, WXK_ESCAPE); });
    // Fires well within the 250 ms wait, so the dialog ends while that wait is on the stack.
    esc.StartOnce(30);
    bool ended = false, keptDuringWait = true;
    // The condition serves as a probe run during the wait. It returns false each time, so the wait
    // lasts its full length and goes on looking after the dialog has ended.
    platform::WaitPumping(250, [&] {
        if (!ui::IsWindowAlive(handle)) {
            ended = true;
            // Once false it stays false, so a single look that finds the object freed fails the
            // test.
            keptDuringWait = keptDuringWait && object.get() != nullptr;
        }
        return false;
    });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(keptDuringWait);
    // With the first wait returned, the deferred deletion can run in this one.
    platform::WaitPumping(50);
    EXPECT_EQ(object.get(), nullptr);
}

TEST_F(UiLayer, WindowClassNamesAreRegisteredOnce)
{
    ui::WindowClassInfo info{"BRV_TEST_CLASS", ui::CLASS_DBLCLKS, ui::ClassCursor::Cross, 0, 0};
    EXPECT_TRUE(ui::RegisterWindowClass(info));
    EXPECT_FALSE(ui::RegisterWindowClass(info));
    ASSERT_NE(ui::FindWindowClass("BRV_TEST_CLASS"), nullptr);
    // Also takes the name out of the registry again, so the test can be repeated in the same
    // process.
    EXPECT_TRUE(ui::UnregisterWindowClass("BRV_TEST_CLASS"));
    EXPECT_EQ(ui::FindWindowClass("BRV_TEST_CLASS"), nullptr);
}

TEST_F(UiLayer, OwnedDrawingObjectsAreCountedWhileTheyLive)
{
    // Objects made elsewhere may be alive, so the counts are compared with this one and not with
    // zero.
    std::size_t before = ui::LiveDrawingObjects();
    {
        ui::OwnedBrush brush(wxBrush(wxColour(0x80, 0x90, 0xFF)));
        ui::OwnedPen pen(wxPen(wxColour(0xC0, 0xC0, 0xC0), 2));
        EXPECT_EQ(ui::LiveDrawingObjects(), before + 2);
        // A move hands the brush over: the count stays at two more than before, and at the end of
        // the block the emptied source must not be counted off a second time.
        ui::OwnedBrush moved = std::move(brush);
        EXPECT_EQ(ui::LiveDrawingObjects(), before + 2);
    }
    EXPECT_EQ(ui::LiveDrawingObjects(), before);
}

}  // namespace

namespace {

const ui::ControlTemplate kPageControls[] = {
    {ui::ControlKind::PushButton, kGoButton, 4, 4, 40, 14, ui::STYLE_VISIBLE, "GO", 0},
    {ui::ControlKind::Edit, kLevelEdit, 50, 4, 40, 12, ui::STYLE_VISIBLE, "", 0},
};
// The child style and the missing title make this a page to embed. The closing 2 is the number of
// rows in kPageControls.
const ui::DialogTemplate kPage = {
    kGoPageTemplate, nullptr, "Microsoft Sans Serif", 8, 100, 30, ui::STYLE_CHILD | ui::STYLE_VISIBLE, nullptr,
    kPageControls,   2};

class GoPage : public ui::TemplatePage {
public:
    int commands = 0;
    int level = 128;

protected:
    // The level is bound ahead of the base initialisation, so that 128 stands in the edit when
    // CreateFromTemplate returns.
    bool OnInitPage() override
    {
        BindInt(kLevelEdit, &level);
        return ui::TemplatePage::OnInitPage();
    }
    void OnCommand(int id, int code) override
    {
        // Notifications of the edit arrive here as well, so both the id and the code are checked
        // before a click is counted.
        if (id == kGoButton && code == ui::BN_CLICKED)
            ++commands;
    }
};

class SolidView : public ui::OwnerDrawWindow {
public:
    // One white point on a plain ground: the ground shows that the drawing ran, and the point that
    // it was not shifted.
    void Draw(wxDC& dc) override
    {
        dc.SetBackground(wxBrush(wxColour(0x20, 0x40, 0x60)));
        dc.Clear();
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawPoint(3, 2);
    }
};

TEST_F(UiLayer, ChildPageBuildsItsControlsAndRunsItsOwnButtons)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "console");
    auto* page = new GoPage();
    ASSERT_TRUE(page->CreateFromTemplate(frame, kPage, nullptr, wxPoint(10, 10)));
    EXPECT_EQ(page->GetParent(), frame);
    EXPECT_EQ(page->GetPosition(), wxPoint(10, 10));
    EXPECT_EQ(static_cast<wxTextCtrl*>(page->Control(kLevelEdit))->GetValue(), "128");
    // A command event travels from the button up to its parent, so the page hears it as it would a
    // real click, with no pointer and no shown window.
    wxCommandEvent click(wxEVT_BUTTON, kGoButton);
    click.SetEventObject(page->Control(kGoButton));
    page->Control(kGoButton)->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(page->commands, 1);
    frame->Destroy();
}

TEST_F(UiLayer, OwnerDrawnWindowPaintsTheSameDrawingIntoABitmap)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "console");
    auto* view = new SolidView();
    ASSERT_TRUE(view->Create(frame, wxID_ANY, wxPoint(0, 0), wxSize(16, 8)));
    // The frame is not shown, so the pixels come from Draw called for the bitmap and not from a
    // copy of the screen.
    wxImage image = ui::RenderToBitmap(*view).ConvertToImage();
    EXPECT_EQ(wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0)), wxColour(0x20, 0x40, 0x60));
    EXPECT_EQ(wxColour(image.GetRed(3, 2), image.GetGreen(3, 2), image.GetBlue(3, 2)), *wxWHITE);
    frame->Destroy();
}

TEST_F(UiLayer, ShownWindowHasAnXWindowIdForOtherProcesses)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "console");
    frame->Show();
    // The id is read after the shown frame has had a moment to be set up on the display.
    ui::PumpEvents(10);
    EXPECT_NE(ui::NativeWindowId(frame), 0u);
    // No window gives 0, the same value that the line above takes to mean no id.
    EXPECT_EQ(ui::NativeWindowId(nullptr), 0u);
    frame->Destroy();
}

}  // namespace

// The main dialog's firmware procedures: the Rev. B and ODE updates of the selected node and the
// emergency recovery of an ODE that answers no poll. Each runs inside its call on the UI thread;
// its waits sleep a step and dispatch pending events, which is how the replies reach the node
// manager's parser and set the dialog's flags.
#include <wx/filedlg.h>
#include <wx/progdlg.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fleetscope/FirmwareImage.h"
#include "fleetscope/FirmwareProgress.h"
#include "fleetscope/FirmwareTexts.h"
#include "fleetscope/FleetscopeBoxes.h"
#include "fleetscope/FleetscopeTexts.h"
#include "fleetscope/MainDialog.h"
#include "fleetscope/MainFrame.h"
#include "fleetscope/WaitStep.h"

namespace fleetscope {

namespace {

using nodemanager::BoxIcon;

// The loops count the steps returned here, which take test mode and an environment variable into
// account, while several dialog maxima come straight from WaitOf(). The two can differ, so a loop
// may end before its bar is full.
int Steps(FirmwareWait wait)
{
    return WaitSteps(wait, TestMode(), std::getenv(NODE_WAIT_LIMIT_VARIABLE));
}

// The format needs one %d followed by one %s, in that order. The percent sign comes in as the
// suffix, so the formats need no escaped one: 40 with PERCENT_TEXT ends in "40  % ". Text beyond
// 127 characters is cut off.
std::string Progress(const char* format, int value, const char* suffix)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value, suffix);
    return text;
}

}  // namespace

// Any other type does nothing. requestFirst matters to the ODE alone, since a Rev. B upload has
// its own handshake in block 0.
void MainDialog::UpdateFirmware(bool requestFirst)
{
    if (selectedType == 4)
        UpdateFirmwareOde(requestFirst);
    else if (selectedType == 11)
        UpdateFirmwareRevB();
}

// Empty both when the user closes the chooser and when the image is refused. The refusal has
// already been explained in a box by then, so callers just return.
std::optional<std::vector<uint8_t>> MainDialog::ChooseFirmwareImage(FirmwareProcedure procedure, const char* title)
{
    wxFileDialog chooser(this, title, "", FIRMWARE_DEFAULT_FILE, FIRMWARE_FILE_FILTER,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    WriteTestLine(std::string("chooser:") + title);
    if (chooser.ShowModal() != wxID_OK)
        return std::nullopt;
    // Every upload counts its acknowledgements from this zero; neither UpdateFirmwareRevB nor
    // UploadBlocks resets the count before its loop.
    ackCount = 0;
    // Read once: what passes the check is what is sent, whatever happens to the file meanwhile.
    std::optional<std::vector<uint8_t>> image = ReadFirmwareFile(chooser.GetPath().utf8_string());
    const char* reason = nullptr;
    // A file that could not be read reaches the check as a null pointer. A verdict added later
    // needs its own case here, or reason stays null when the box text is put together.
    switch (CheckFirmwareImage(procedure, image ? &*image : nullptr)) {
    case ImageVerdict::Accepted:
        return image;
    case ImageVerdict::Invalid:
        reason = INVALID_FILE_REASON;
        break;
    case ImageVerdict::RevBTooLarge:
        reason = REVB_TOO_LARGE_REASON;
        break;
    case ImageVerdict::RevBImageOnOde:
        reason = REVB_IMAGE_ON_ODE_REASON;
        break;
    }
    ShowBox("\n " + productLabel + ABORTED_REASON + reason, FIRMWARE_STATUS_CAPTION, BoxIcon::Error);
    return std::nullopt;
}

void MainDialog::SendImageBlock(const std::vector<uint8_t>& image, const FirmwareBlock& block, bool recovery)
{
    const auto data = BlockData(image, block);
    m_frame.nodeManager->SendFirmwareBlock(block.number, data.data(), block.kind, recovery);
}

// The caller clears blockAcked before sending. Pending events are dispatched before the first
// sleep, so a reply already queued costs no delay. With 10 steps there are at most 9 sleeps and 10
// dispatches.
bool MainDialog::WaitForAcknowledgement(FirmwareWait wait)
{
    const int steps = Steps(wait), stepMs = WaitOf(wait).stepMs;
    DispatchPendingOnce();
    for (int n = 1; !state.blockAcked && n < steps; ++n) {
        Sleep(stepMs);
        DispatchPendingOnce();
    }
    return state.blockAcked;
}

// The product label follows reasonStart directly, because NOT_RESPONDING_REASON is worded to
// continue it. reasonStart therefore has to end where the reason begins.
void MainDialog::ShowNotResponding(const std::string& reasonStart)
{
    ShowBox(reasonStart + productLabel + NOT_RESPONDING_REASON, FIRMWARE_STATUS_CAPTION, BoxIcon::Error);
}

void MainDialog::EmptyListAfterUpdate()
{
    SetConfigureLabel(CONFIGURE_LABEL);
    ClearDeviceList();
}

// A wait of fixed length: no reply ends it early. maximum only scales the bar. If the steps go
// past it, the dialog closes at the maximum and the remaining updates do nothing, but the loop
// still sleeps to its end.
void MainDialog::WaitForRestart(FirmwareWait wait, int maximum)
{
    FirmwareProgress finalizing(this, FINALIZING_TITLE, FINALIZING_TEXT + productLabel + TO_RESTART_TEXT, maximum);
    const int steps = Steps(wait), stepMs = WaitOf(wait).stepMs;
    for (int n = 1; n <= steps; ++n) {
        DispatchPendingOnce();
        finalizing.Update(n, "");
        Sleep(stepMs);
    }
    finalizing.Hide();
}

void MainDialog::UpdateFirmwareRevB()
{
    const std::optional<std::vector<uint8_t>> image = ChooseFirmwareImage(FirmwareProcedure::RevB, LOAD_FIRMWARE_TITLE);
    if (!image)
        return;
    // Held until the method returns, so it also spans the early returns and the boxes shown before
    // them.
    MainFrame::CommandHold hold(m_frame);
    const std::vector<FirmwareBlock> plan = FirmwareBlockPlan(FirmwareProcedure::RevB, image->size());
    const int count = static_cast<int>(plan.size());
    std::unique_ptr<FirmwareProgress> upload;
    for (const FirmwareBlock& block : plan) {
        // Cleared ahead of the send, as a flag left over from the previous block would end this
        // block's wait at once.
        state.blockAcked = state.blockRejected = false;
        state.currentBlock = block.number;
        // Block 0 has to come first in the plan: the upload dialog is created here and the later
        // blocks use it unchecked. The continue also keeps block 0 out of ackCount, so a plan of 5
        // blocks is complete at 4 acknowledgements.
        if (block.number == 0) {
            AwaitRevBReadiness(*image, block);
            upload = std::make_unique<FirmwareProgress>(this, REVB_UPLOAD_TITLE,
                                                        Progress(UPDATE_PROGRESS_FORMAT, 0, PERCENT_TEXT), count - 1);
            Sleep(WaitOf(FirmwareWait::RevBPause).stepMs);
            continue;
        }
        if (!SendRevBBlock(*image, block)) {
            // Setting the maximum closes the dialog, so the box does not open on top of it.
            upload->Update(upload->Maximum(), "");
            ShowNotResponding("\n " + productLabel + ABORTED_REASON);
            return;
        }
        ++ackCount;
        // The last acknowledgement is left out, because reaching the maximum would close the
        // dialog. With 5 blocks the texts show 20, 40 and 60 percent, and the fourth
        // acknowledgement changes nothing.
        if (static_cast<int>(ackCount) < count - 1)
            upload->Update(static_cast<int>(ackCount),
                           Progress(UPLOAD_PROGRESS_FORMAT, static_cast<int>(ackCount * 100 / count), PERCENT_TEXT));
        Sleep(WaitOf(FirmwareWait::RevBBlock).stepMs);
        DispatchPendingOnce();
    }
    // An empty plan gets here without an upload dialog having been created, so it must leave
    // before the dialog is used below.
    if (count == 0 || static_cast<int>(ackCount) != count - 1) {
        char acks[64];
        std::snprintf(acks, sizeof acks, ACKS_FORMAT, static_cast<int>(ackCount), count);
        ShowBox("\n " + productLabel + ABORTED_REASON_JOINED + acks + " ", FIRMWARE_STATUS_CAPTION, BoxIcon::Error);
        return;
    }
    upload->Update(upload->Maximum(), UPLOAD_COMPLETE_TEXT + productLabel + RESTARTING_TEXT);
    upload.reset();
    WaitForRestart(FirmwareWait::RevBRestart, WaitOf(FirmwareWait::RevBRestart).steps);
    ShowBox("\n " + productLabel + COMPLETE_TEXT + productLabel + COMPLETE_END, FIRMWARE_STATUS_CAPTION,
            BoxIcon::Information);
    EmptyListAfterUpdate();
}

// The Rev. B board asks for a block again by rejecting it.
void MainDialog::ResendIfRejected(const std::vector<uint8_t>& image, const FirmwareBlock& block)
{
    if (!state.blockRejected)
        return;
    SendImageBlock(image, block, false);
    state.blockRejected = false;
}

// Block 0 doubles as the handshake: the transfer goes on whether or not it was acknowledged.
void MainDialog::AwaitRevBReadiness(const std::vector<uint8_t>& image, const FirmwareBlock& block)
{
    SendImageBlock(image, block, false);
    FirmwareProgress ready(this, STARTING_TITLE, WAITING_FOR_TEXT + productLabel + REVB_READY_TEXT,
                           WaitOf(FirmwareWait::RevBReadiness).steps);
    const int steps = Steps(FirmwareWait::RevBReadiness), stepMs = WaitOf(FirmwareWait::RevBReadiness).stepMs;
    // n is raised before the first check, so 5 steps give at most 3 sleeps. Resends do not restart
    // the count, which bounds the wait even if the board keeps rejecting.
    for (int n = 1;;) {
        ++n;
        ResendIfRejected(image, block);
        if (state.blockAcked || n >= steps)
            break;
        ready.Update(n, "");
        Sleep(stepMs);
        DispatchPendingOnce();
    }
    ready.Update(ready.Maximum(), "");
}

// One block of the Rev. B upload, sent again for each rejection; true once acknowledged.
bool MainDialog::SendRevBBlock(const std::vector<uint8_t>& image, const FirmwareBlock& block)
{
    SendImageBlock(image, block, false);
    const int steps = Steps(FirmwareWait::RevBBlock), stepMs = WaitOf(FirmwareWait::RevBBlock).stepMs;
    // The acknowledgement is tested before the step limit, so one that arrives during the last
    // sleep still counts. With 5 steps there are at most 4 sleeps, however many rejections come in
    // between.
    for (int n = 0;;) {
        ++n;
        ResendIfRejected(image, block);
        if (state.blockAcked)
            return true;
        if (n >= steps)
            return false;
        Sleep(stepMs);
        DispatchPendingOnce();
    }
}

void MainDialog::UpdateFirmwareOde(bool requestFirst)
{
    const std::optional<std::vector<uint8_t>> image = ChooseFirmwareImage(FirmwareProcedure::Ode, LOAD_FIRMWARE_TITLE);
    if (!image)
        return;
    MainFrame::CommandHold hold(m_frame);
    // Block 0 is an ordinary counted block here, unlike in the Rev. B update, so the full count is
    // the goal and the bar's maximum.
    const int count = static_cast<int>(FirmwareBlockPlan(FirmwareProcedure::Ode, image->size()).size());
    if (requestFirst)
        AwaitOdeReadiness();
    FirmwareProgress upload(this, ODE_UPLOAD_TITLE, Progress(UPDATE_PROGRESS_FORMAT, 0, PERCENT_TEXT), count);
    switch (UploadBlocks(*image, FirmwareProcedure::Ode, upload, "")) {
    case UploadEnd::FullBlockUnanswered:
        // Closes the dialog with a test line at count/count, whereas Hide() in the next case
        // writes the last value reached.
        upload.Update(count, "");
        ShowNotResponding("\n " + productLabel + ABORTED_REASON);
        return;
    case UploadEnd::ShortBlockUnanswered:
    // Cancelled arises only in the recovery's power-on wait, which this procedure never enters.
    case UploadEnd::Cancelled:
        upload.Hide();
        ShowNotResponding("\n " + productLabel + ABORTED_REASON_JOINED);
        return;
    case UploadEnd::Whole:
        break;
    }
    char restarting[128];
    std::snprintf(restarting, sizeof restarting, ODE_RESTARTING_FORMAT, "%");
    // One below the maximum, so that the dialog stays up to show the text. After a short block
    // UploadBlocks has already closed it, and this call does nothing.
    upload.Update(count - 1, restarting + productLabel + RESTARTING_TEXT);
    upload.Hide();
    WaitForRestart(FirmwareWait::OdeRestart, WaitOf(FirmwareWait::OdeReadiness).steps);
    ShowBox("\n " + productLabel + COMPLETE_TEXT + productLabel + COMPLETE_END, FIRMWARE_STATUS_CAPTION,
            BoxIcon::Information);
    EmptyListAfterUpdate();
}

// The blocks of an ODE update or a recovery, each waited for; the recovery's block 0 waits for a
// node to be switched on first. A rejection is not acted on: the node is given the block's wait.
MainDialog::UploadEnd MainDialog::UploadBlocks(const std::vector<uint8_t>& image, FirmwareProcedure procedure,
                                               FirmwareProgress& progress, const std::string& waiting)
{
    const bool recovery = procedure == FirmwareProcedure::Recovery;
    const std::vector<FirmwareBlock> plan = FirmwareBlockPlan(procedure, image.size());
    const int count = static_cast<int>(plan.size());
    for (const FirmwareBlock& block : plan) {
        const bool shortBlock = block.length < FIRMWARE_BLOCK_BYTES;
        state.blockAcked = false;
        state.currentBlock = block.number;
        SendImageBlock(image, block, recovery);
        if (recovery && block.number == 0 && !AwaitPowerOn(image, block, progress, waiting))
            return UploadEnd::Cancelled;
        // Only full blocks of a recovery get the recovery's own wait; a short block uses the ODE
        // wait in both procedures.
        const FirmwareWait wait = recovery && !shortBlock ? FirmwareWait::RecoveryBlock : FirmwareWait::OdeBlock;
        if (!WaitForAcknowledgement(wait))
            return shortBlock ? UploadEnd::ShortBlockUnanswered : UploadEnd::FullBlockUnanswered;
        ++ackCount;
        // A short block fills the bar and so closes the dialog. After full blocks only, the last
        // one makes no update: 4 blocks show 25, 50 and 75 percent, and the dialog is left to the
        // caller.
        if (shortBlock)
            progress.Update(count, "");
        else if (static_cast<int>(ackCount) < count)
            progress.Update(static_cast<int>(ackCount),
                            Progress(UPDATE_PROGRESS_FORMAT, static_cast<int>(ackCount * 100 / count), PERCENT_TEXT));
    }
    // This comparison relies on ackCount having been zero before block 0 was counted:
    // ChooseFirmwareImage sets it, and AwaitPowerOn sets it again after using the counter for its
    // bar.
    return static_cast<int>(ackCount) == count ? UploadEnd::Whole : UploadEnd::ShortBlockUnanswered;
}

// The firmware request and the wait for the node's answer; the upload goes on in either case.
void MainDialog::AwaitOdeReadiness()
{
    // Despite its name, this flag is what the normal update's request waits on. It is cleared
    // before the request goes out so that an earlier reply cannot end the wait.
    state.recoveryReplied = false;
    m_frame.nodeManager->SendFirmwareStart();
    FirmwareProgress ready(this, STARTING_TITLE, WAITING_FOR_TEXT + productLabel + ODE_READY_TEXT,
                           WaitOf(FirmwareWait::OdeReadiness).steps);
    const int steps = Steps(FirmwareWait::OdeReadiness), stepMs = WaitOf(FirmwareWait::OdeReadiness).stepMs;
    DispatchPendingOnce();
    for (int n = 1; !state.recoveryReplied && n < steps; ++n) {
        ready.Update(n, "");
        Sleep(stepMs);
        DispatchPendingOnce();
    }
    ready.Update(ready.Maximum(), "");
}

void MainDialog::RecoverOdeFirmware()
{
    const std::string question = RECOVERY_STEP1_START + productLabel + RECOVERY_STEP1_MIDDLE + productLabel +
                                 RECOVERY_STEP1_DOWNLOAD + NodeVendorWebSite() + RECOVERY_STEP1_END;
    if (!AskYesNo(question, RECOVERY_STEP1_CAPTION, BoxIcon::Information))
        return;
    const std::optional<std::vector<uint8_t>> image =
        ChooseFirmwareImage(FirmwareProcedure::Recovery, LOAD_ODE_FIRMWARE_TITLE);
    if (!image)
        return;
    MainFrame::CommandHold hold(m_frame);
    const int count = static_cast<int>(FirmwareBlockPlan(FirmwareProcedure::Recovery, image->size()).size());
    const std::string waiting = RECONNECT_TEXT + productLabel + POWER_ON_WAITING_TEXT + productLabel + ELLIPSIS_TEXT;
    // The Cancel button is for the power-on wait, which has no set moment of success; only
    // AwaitPowerOn turns a press into UploadEnd::Cancelled.
    FirmwareProgress progress(this, RECOVERY_UPLOAD_TITLE, waiting, count, true);
    switch (UploadBlocks(*image, FirmwareProcedure::Recovery, progress, waiting)) {
    case UploadEnd::Cancelled:
        ShowBox("\n " + productLabel + ABORTED_REASON + CANCELLED_REASON, UPDATE_STATUS_CAPTION, BoxIcon::Error);
        return;
    case UploadEnd::FullBlockUnanswered:
        progress.Update(count, "");
        ShowNotResponding("\n " + productLabel + ABORTED_REASON);
        return;
    case UploadEnd::ShortBlockUnanswered:
        progress.Hide();
        ShowNotResponding("\n " + productLabel + ABORTED_REASON);
        return;
    case UploadEnd::Whole:
        break;
    }
    progress.Update(count - 1, RECOVERY_RESTARTING_TEXT);
    progress.Update(count, "");
    ShowBox(RECOVERY_COMPLETE_TEXT + productLabel + RECOVERY_COMPLETE_END, UPDATE_STATUS_CAPTION, BoxIcon::Information);
    EmptyListAfterUpdate();
    // Only the recovery starts a discovery itself, after the list has been emptied; the other two
    // procedures stop at the empty list.
    Discover("", 0);
}

// Block 0 again every 200 ms until a node, switched on, acknowledges it; the bar counts 1 to 25
// and starts again. False when the user cancelled: nothing more is sent then.
bool MainDialog::AwaitPowerOn(const std::vector<uint8_t>& image, const FirmwareBlock& block, FirmwareProgress& progress,
                              const std::string& waiting)
{
    const int sends = Steps(FirmwareWait::RecoveryPowerOn), stepMs = WaitOf(FirmwareWait::RecoveryPowerOn).stepMs;
    // Starts at 1 because UploadBlocks has already sent block 0 once. With 5 sends allowed, the
    // loop adds at most 4.
    for (int sent = 1; sent < sends; ++sent) {
        Sleep(stepMs);
        DispatchPendingOnce();
        // ackCount serves as the bar's counter here, not as a count of acknowledgements. It shows
        // 1 to 25, the next pass sets it back to 1 without drawing, and the one after shows 2.
        if (++ackCount > POWER_ON_BAR_STEPS) {
            ackCount = 1;
        } else {
            // keepShown matters for small images: with a maximum of 10, a count of 10 or more
            // would otherwise close the dialog and its Cancel button. The bar stays at 9 instead.
            progress.Update(static_cast<int>(ackCount), waiting, true);
            progress.WriteLine();
        }
        const bool cancelled = progress.Cancelled();
        // Tested before the cancellation, so a node that answered in the same step as the press is
        // still updated.
        if (state.blockAcked) {
            // Drops the bar's count, so that the caller's increment makes block 0 the first
            // acknowledgement. Once hidden, the dialog ignores the updates of the blocks that
            // follow.
            ackCount = 0;
            progress.Hide();
            return true;
        }
        if (cancelled)
            return false;
        SendImageBlock(image, block, true);
    }
    // Running out of sends is not a cancellation. The caller goes on to its normal wait for block
    // 0, which reports the node as unanswered if nothing arrives.
    return true;
}

}  // namespace fleetscope

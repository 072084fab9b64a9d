// The main dialog's status group (the power item the frame asks for) and the network service's
// events, both items of the status word.
#include "console/maindialog/MainDialog.h"

#include "console/maindialog/MainDialogParts.h"
#include "console/maindialog/PowerStatus.h"

#include <cstdio>

namespace {

constexpr uint64_t STATUS_SUB_CODES[] = {CONSOLE_CMD_POWER_STATUS};

}  // namespace

const HandlerGroup& CMainDialog::StatusGroup()
{
    static const HandlerGroup group{"Status", STATUS_SUB_CODES, {}, &CMainDialog::OnStatusCommand, nullptr};
    return group;
}

void CMainDialog::OnStatusCommand(uint64_t subCode, int64_t)
{
    if (subCode == CONSOLE_CMD_POWER_STATUS)
        UpdatePowerStatusItem(m_context.StatusWord);
}

void CMainDialog::OpenGeneralSetup(int page)
{
    if (MainDialogTestMode()) {
        std::fprintf(stderr, "slot:setup:%d\n", page);
        std::fflush(stderr);
    }
}

void CMainDialog::OnNetworkServiceEvent(int64_t code)
{
    // The system library's own codes: 253 the network lost, 254 back (it is then refreshed). The
    // raw packets themselves are the remote commands' and are dropped until those exist.
    if (code == NETWORK_SERVICE_LOST) {
        m_context.SetStatusBits(STATUS_NETWORK_LOST);
    } else if (code == NETWORK_SERVICE_BACK) {
        m_context.ClearStatusBits(STATUS_NETWORK_LOST);
        if (m_context.networkCalls != nullptr && m_context.networkCalls->refreshNetwork != nullptr)
            m_context.networkCalls->refreshNetwork();
    }
}

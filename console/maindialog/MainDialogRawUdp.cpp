// The raw port's datagrams (trigger mode and the consoles' own packets) and the remote-control
// receiver of port 9495.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

void CMainDialog::OnRawUdpEvent(int64_t lParam)
{
    // The system library's own codes: 253 the network lost, 254 back. The datagrams themselves are
    // dropped until their handler exists.
    const int64_t code = lParam & 0xFFFF;
    if (code == NETWORK_SERVICE_LOST || code == NETWORK_SERVICE_BACK)
        OnNetworkServiceEvent(code);
}

void CMainDialog::OnRemoteUdpEvent(int64_t)
{
}

bool CMainDialog::OpenRemoteControl()
{
    return false;
}

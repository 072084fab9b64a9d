// Show transfer between consoles: pings, offers and requests on the raw port, the sender and the
// receiver companions, and their results.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

void CMainDialog::OnRawUdpCommand(const RawPacket&, uint32_t)
{
}

void CMainDialog::OnShowTransferResult(uint64_t, int64_t)
{
}

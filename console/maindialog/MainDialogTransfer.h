#pragma once
// The show transfer's companions as the main dialog starts them: the real launches by default,
// a test's own in their place.
#include <cstdint>
#include <string>

#include "console/transfer/ShowTransferLaunch.h"

struct ShowTransferStarters {
    bool (*sender)(const ShowTransferLaunch& launch, const std::string& showName, int32_t showAction) = nullptr;
    bool (*receiver)(const ShowTransferLaunch& launch, const std::string& offeredName) = nullptr;
};
// Null members take the real launch (Packetpost, Packetdock from the install folder).
void SetShowTransferStarters(const ShowTransferStarters& starters);

// With the test mode, the network show transfer dialog opens once the start-up has ended.
void SetTransferDialogAtStart(bool open);

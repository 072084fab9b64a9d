#pragma once
// The configuration dialogs of the node families, each in its own files, and what their callers share: the ODE
// dialog's form by firmware, and the "slot:<what>" line of a call whose window is not there yet.
#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <string>

#include "fleetscope/ConfigDialog.h"
#include "fleetscope/DatagateConfig.h"
#include "fleetscope/SWingConfig.h"
#include "fleetscope/WingConfig.h"
#include "fleetscope/records/SelectionRecords.h"
#include "nodemanager/NodeProtocol.h"

namespace fleetscope {

// Writes "slot:<what>" on standard error (always: a slot says that it was reached).
void WriteSlotLine(const std::string& what);

}  // namespace fleetscope

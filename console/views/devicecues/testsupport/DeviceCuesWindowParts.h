#pragma once
// The device control window's parts, for the main dialog's tests of the window on screen: its
// device-cue list, master frames, output grid and direct mover, which those tests look into to
// find where to click and what to compare. Test-only.
#include "console/views/devicecues/DeviceCueViews.h"
#include "console/views/devicecues/DeviceMasterFrame.h"
#include "console/views/devicecues/DeviceOutView.h"
#include "console/views/devicecues/MoverDirectDialog.h"
#include "console/views/devicecues/MoverDirectPanel.h"

#pragma once
// The device template library's messages, shown in Panelkit's warning and error boxes.
#include "console/devices/DeviceTemplates.h"

// The boxes the library shows its messages in: Panelkit's QZDC_WarnBox and QZDC_ErrorBox, which
// show nothing until Panelkit is loaded.
DeviceTemplateBoxes PanelkitTemplateBoxes();

#pragma once
// The device dialogs' answer to the caption's help button (F1 here): the quick help page of the
// devices. One handler, so that every device dialog opens the same page.
#include <cstdint>

class wxWindow;

inline constexpr int DEVICES_HELP_PAGE = 27;  // "Devices.html"
inline constexpr uint32_t SYSCOMMAND_CONTEXT_HELP = 0xF180;

// A system command to a device dialog: the context help (with any of its low four bits) opens
// the devices' page and answers true; any other command is left to the default handling (false).
bool OnDevicesSysCommand(wxWindow* dialog, uint32_t command);
// F1 in dialog sends it the context help command.
void BindDevicesHelp(wxWindow* dialog);

#pragma once
// What the console's MIDI device controls (channel 16) reach of the device windows. Each window
// fills its entries while it exists and empties them when it goes, all on the user-interface
// thread; an empty entry does nothing.
#include <cstdint>
#include <functional>

struct DeviceControlHooks {
    // The device control window's 16 master panels (index 0..15): the master button of a panel's
    // device submaster pressed (true) or released (false), and its mover's start/pause button
    // clicked.
    std::function<void(int panel, bool pressed)> masterButton;
    std::function<void(int panel)> moverStartPause;
    // The device control window's direct mover panel: delta (the decoded encoder value times its
    // step) added to the selected device's pan or tilt, limited to its range and written to the
    // device frame. False when the panel is not open or no device is selected.
    std::function<bool(bool tilt, int32_t delta)> directMoverStep;
    // The device channel editor's four parameter rows (0..3), only while its window is visible:
    // a value added to a row's parameter, a row stepped by steps of its step size, and a row's
    // step size advanced (its value field then takes the focus).
    std::function<void(int row, int increment)> addToParameter;
    std::function<void(int row, int steps)> stepParameter;
    std::function<void(int row)> advanceRowStep;
};

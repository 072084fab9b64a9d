#pragma once
// The step multiplier of a MIDI rotary encoder on the device controls: controllers 0-3 give 1,
// 4-7 give 8, 8-11 give 64, 12-15 give 512, any other 0.
inline int EncoderStepForController(int controller)
{
    if (controller < 0 || controller > 15)
        return 0;
    constexpr int steps[4] = {1, 8, 64, 512};
    return steps[controller / 4];
}

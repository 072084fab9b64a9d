#pragma once
// The detection process's result: its exit code and DmxDevDetectRecord::detectResult.
#include <cstdint>

enum DetectResult : int32_t {
    DETECT_RESULT_FAILED = 1,        // a probe failed, or the record or start block could not be used
    DETECT_RESULT_SEVERAL = 2,       // more than one interface: the operator must choose
    DETECT_RESULT_VIRTUAL = 10,      // nothing found
    DETECT_RESULT_OPEN_DMX = 11,     // one FTDI device of the Open DMX kind
    DETECT_RESULT_DMX_USB_PRO = 12,  // one DMX USB Pro or Pro Mk2 widget
    DETECT_RESULT_ARTNET = 13,       // one Art-Net node answered
    DETECT_RESULT_PRO_CABLE = 15,    // one FT232R cable identified by the operator as a Pro cable
    DETECT_RESULT_SACN = 19,         // sACN configured and usable, nothing else
    DETECT_RESULT_UNSUPPORTED = 32,  // an FTDI device of another kind, or the choice was cancelled
};

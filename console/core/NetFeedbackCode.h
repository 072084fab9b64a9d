#pragma once
// The codes of the network feedback: each console action announced to the network has the code of
// the network text command that would do the same. The address each code sends is in
// console/setup/NetworkFeedback.h.
#include <cstdint>

enum NetFeedbackCode : int32_t {
    NETFB_GO = 1,
    NETFB_PAUSE = 2,
    NETFB_BACK = 3,
    NETFB_SEQ_FORWARD = 4,
    NETFB_SEQ_BACK = 5,
    NETFB_RESTART = 6,
    NETFB_GOTO = 7,  // cue number and time
    NETFB_NEXT = 8,  // cue number and time
    NETFB_TAP_TEMPO = 9,
    NETFB_GRANDMASTER_VOLUME = 10,  // value
    NETFB_GRANDMASTER_BLACKOUT = 11,
    NETFB_GRANDMASTER_XO_BLACKOUT = 12,
    NETFB_GRANDMASTER_FREEZE = 13,
    NETFB_SUBMASTER_VOLUME = 14,    // number, value
    NETFB_SUBMASTER_ON = 15,        // number
    NETFB_SUBMASTER_OFF = 16,       // number
    NETFB_SUBMASTER_CLIC = 17,      // number
    NETFB_INDEPENDENT_VOLUME = 18,  // number, value
    NETFB_INDEPENDENT_ON = 19,      // number
    NETFB_INDEPENDENT_OFF = 20,     // number
    NETFB_INDEPENDENT_CLIC = 21,    // number
    NETFB_AUTO_ONLY_GO = 22,
    NETFB_AUTO_ONLY_PAUSE = 23,
    NETFB_AUTO_ONLY_SEQ_FORWARD = 24,
    NETFB_AUTO_ONLY_SEQ_BACK = 25,
    NETFB_AUTO_ONLY_RESTART = 26,
    NETFB_CHANNEL_LEVEL = 27,       // number, value
    NETFB_CHANNEL_LEVEL_UP = 28,    // number
    NETFB_CHANNEL_LEVEL_DOWN = 29,  // number
    NETFB_CHANNEL_CLEAR_ALL = 30,
    NETFB_RUN_MACRO = 31,  // number
    NETFB_WAIT = 32,
};
inline constexpr int32_t NETFB_FIRST = NETFB_GO;
inline constexpr int32_t NETFB_LAST = NETFB_WAIT;

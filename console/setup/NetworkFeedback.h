#pragma once
// Network feedback and the OSC send queue: each transport or master action done on the console is
// announced with the address of the network text command that does the same (no OSC arguments:
// the values are part of the address), and the show's named messages are queued as they stand.
// Both go to the OSC send thread through the transport's mailbox, which keeps what is appended
// until the thread takes it all, so a GO's feedback and the messages of its cue all leave.
#include <cstdint>

#include "console/core/CueTransport.h"
#include "console/core/NetFeedbackCode.h"

// The address formats by NetFeedbackCode (entry 0 empty); "%d" places are filled by the code's
// values, the cue number of codes 7 and 8 is written with one decimal.
inline constexpr const char* NetFeedbackAddressTable[NETFB_LAST + 1] = {
    "",
    "/Brevantor/Playback/Go",
    "/Brevantor/Playback/Pause",
    "/Brevantor/Playback/Back",
    "/Brevantor/Playback/Seq+",
    "/Brevantor/Playback/Seq-",
    "/Brevantor/Playback/Restart",
    "/Brevantor/Playback/GoTo/%s/Time/%d",
    "/Brevantor/Playback/Next/%s/Time/%d",
    "/Brevantor/Playback/TapTempo",
    "/Brevantor/GrandMaster/Volume/%d",
    "/Brevantor/GrandMaster/Blackout",
    "/Brevantor/GrandMaster/XOBlackout",
    "/Brevantor/GrandMaster/Freeze",
    "/Brevantor/SubMaster/%d/Volume/%d",
    "/Brevantor/SubMaster/%d/On",
    "/Brevantor/SubMaster/%d/Off",
    "/Brevantor/SubMaster/%d/Clic",
    "/Brevantor/Independent/%d/Volume/%d",
    "/Brevantor/Independent/%d/On",
    "/Brevantor/Independent/%d/Off",
    "/Brevantor/Independent/%d/Clic",
    "/Brevantor/AutoOnlyCue/Go",
    "/Brevantor/AutoOnlyCue/Pause",
    "/Brevantor/AutoOnlyCue/Seq+",
    "/Brevantor/AutoOnlyCue/Seq-",
    "/Brevantor/AutoOnlyCue/Restart",
    "/Brevantor/Channel/%d/Level/%d",
    "/Brevantor/Channel/%d/Level+",
    "/Brevantor/Channel/%d/Level-",
    "/Brevantor/Channel/ClearAll",
    "/Brevantor/RunMacro/%d",
    "/Brevantor/Wait/%d",
};

// The address of a feedback code with its values, in the C locale, into a 160-byte buffer; false
// (and an empty text) for a code outside 1 to 32.
bool FormatNetworkFeedback(int32_t code, uint8_t number, uint8_t value, uint16_t time, float cueNumber, char* address);

// Builds the feedback packet of the code and queues it for the OSC send thread; false when the code
// is outside 1 to 32 (nothing is queued) or the mailbox is full. Callers send only while feedback is
// on (NetworkFeedbackWanted).
bool SendNetworkFeedback(CueTransport& transport, int32_t code, uint8_t number, uint8_t value, uint16_t time,
                         float cueNumber);

// Queues one ready 160-byte packet (a named message: the macro command SENDNETCMD, the manager's
// "Send Now"); false when the mailbox is full.
bool QueueOscPacket(CueTransport& transport, const uint8_t* packet);

// The transport's feedback hook: the transport buttons' codes with their cue number and time.
void SendTransportNetworkFeedback(void* context, CueTransport& transport, int32_t code, float cueNumber, uint16_t time);

struct NetworkSetup;
// Fills the transport's feedback hook and sets its feedback switch from the network setup (on while
// the network is usable and the page's switch is on). Called after the start-up opening and after
// the network page changed the setup.
void ConnectNetworkFeedback(CueTransport& transport, const NetworkSetup& setup);

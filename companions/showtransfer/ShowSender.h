#pragma once
// Packetpost's work: one show file sent to the peer console, stop-and-wait, and the outcome
// posted to the console that started it (SHOWXFER_SENT or SHOWXFER_SEND_FAILED).
#include <string>
#include <vector>

// arguments: the six of the show-transfer command line. Returns the exit code: 0 when sent, 1 on
// a failure (posted) and on a wrong command line (not posted).
int RunShowSender(const std::vector<std::string>& arguments);

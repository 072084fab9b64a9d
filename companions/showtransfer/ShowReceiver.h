#pragma once
// Packetdock's work: listens on the show-transfer port, takes one connection from the peer
// console of the command line, and stores the show it sends; the outcome goes to the console
// that started it (SHOWXFER_LISTENING, then SHOWXFER_RECEIVED or SHOWXFER_RECV_FAILED).
//
// A show counts as received only whole: the data goes to a temporary file beside the show file,
// which replaces the show file (after fsync) on an END that comes when exactly the size BEGIN
// announced has arrived. A transfer that ends any other way leaves the old show as it was.
#include <string>
#include <vector>

// arguments: the six of the show-transfer command line. Returns the exit code: 0 when received, 1
// on a failure (posted) and on a wrong command line (not posted).
int RunShowReceiver(const std::vector<std::string>& arguments);

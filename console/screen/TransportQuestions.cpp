/*
 * Hooks a question box into the transport's restart confirmation; only answer 1 confirms.
 */
#include "console/screen/TransportQuestions.h"

#include "console/screen/PanelkitLink.h"

bool AskSequenceRestart(void*) { return PanelkitQuestBox(SEQ_RESTART_QUESTION) == 1; }

void ConnectTransportQuestions(TransportServices& services) { services.confirmRestart = &AskSequenceRestart; }

/*
 * Turns the box's answer into a bool: only 1 is Yes, so the 0 returned without Panelkit means No.
 */
#include "console/prompts/TransportQuestions.h"

#include "console/prompts/PanelkitLink.h"

bool AskSequenceRestart(void*)
{
    return PanelkitQuestBox(SEQ_RESTART_QUESTION) == 1;
}

void ConnectTransportQuestions(TransportServices& services)
{
    services.confirmRestart = &AskSequenceRestart;
}

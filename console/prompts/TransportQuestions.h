#pragma once
// The questions the cue transport asks the operator, put to the operator in Panelkit's boxes.
#include "console/core/CueTransport.h"

// Windows-1252, as the console's texts are kept ("\351" is the octal of 0xE9, e acute).
inline constexpr char SEQ_RESTART_QUESTION[] = "\nRemettre la s\351quence au d\351but ?";

// The Seq Restart question; true when the operator answers Yes. The context is not used: the
// question needs nothing but Panelkit.
bool AskSequenceRestart(void* context);

// Fills the transport's question hooks; the other hooks and the context are left as they are.
void ConnectTransportQuestions(TransportServices& services);

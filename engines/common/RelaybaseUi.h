#pragma once
// The toolkit's own thread inside the engine common library. wxWidgets (GTK) is driven from one
// thread only; an engine's main thread is its command loop, so the toolkit runs its event loop on
// a thread the library starts when something first goes on screen (the tray icon or a dialog) and
// ends in RLYB_Release. Other threads hand it work and wait for the answer.
//
// Nothing starts unless the engine may show itself on screen (EngineDialogsOnScreen): an engine
// on a headless machine never opens a display.
#include <functional>

// Starts the toolkit thread when allowed and not yet running; true when it runs.
bool StartEngineUi();
// Ends the event loop (the tray icon and any window go with it), tears the toolkit down and
// joins the thread. Nothing when it does not run.
void StopEngineUi();
// Runs work on the toolkit thread and returns its result; the caller waits (a modal dialog keeps
// it waiting until answered). Called on the toolkit thread itself, runs it at once.
int RunOnEngineUi(const std::function<int()>& work);

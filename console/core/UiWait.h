#pragma once
// The console's one wait timer (created at start-up). WaitPumpingMessages waits ms on it while
// the user interface stays alive; without the timer it returns ms at once; 0 when the timer
// cannot be set; else 1 once it fired and was cancelled.
bool CreateUiWaitTimer();
void DestroyUiWaitTimer();
int WaitPumpingMessages(int milliseconds);
// After a long operation: the saved cursor back and the mouse released (the window layer's
// hook; nothing before the windows exist).
void SetCursorRestoreHook(void (*restore)());
void RestoreSavedCursor();

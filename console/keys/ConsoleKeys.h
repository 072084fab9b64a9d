#pragma once
// The console's keys stay with the start-up windows while they are open: both the shared flag and
// the application's key hook are cleared.
void DisableConsoleKeys();

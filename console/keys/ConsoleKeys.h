#pragma once
// The console's keys stay with the start-up windows while they are open: the application's key
// flag is cleared.
void DisableConsoleKeys();

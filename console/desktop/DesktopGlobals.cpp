#include "console/desktop/DesktopGlobals.h"

char HelpFolder[HELP_FOLDER_SIZE] = {};
std::atomic<bool> ConsoleKeysEnabled{true};
char LastHelpTopic[HELP_TOPIC_SIZE] = {};
std::atomic<bool> HelpOpenLastTopic{false};

#include "console/desktop/DesktopGlobals.h"

uint32_t StartOptions = 0;
TemplateRect MainTemplateRect;
char HelpFolder[HELP_FOLDER_SIZE] = {};
std::atomic<bool> ConsoleKeysEnabled{true};
int32_t MainIntrfPos = MAIN_POSITION_CENTRED;
int32_t MidiAvailable = 0;
char LastHelpTopic[HELP_TOPIC_SIZE] = {};
std::atomic<bool> HelpOpenLastTopic{false};

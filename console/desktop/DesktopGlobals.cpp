#include "console/desktop/DesktopGlobals.h"

uint32_t StartOptions = 0;
TemplateRect MainTemplateRect;
char HelpFolder[HELP_FOLDER_SIZE] = {};
std::atomic<bool> ConsoleKeysEnabled{true};
int32_t MainIntrfPos = MAIN_POSITION_CENTRED;
int32_t ExitAction = EXIT_ACTION_NONE;
int32_t GlobalScreenSize = 0;
char ProgramVersionText[PROGRAM_VERSION_TEXT_SIZE] = {};
int32_t MidiDeviceCount = 0;
int32_t MidiAvailable = 0;
char LastHelpTopic[HELP_TOPIC_SIZE] = {};
std::atomic<bool> HelpOpenLastTopic{false};

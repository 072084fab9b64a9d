#include "console/views/cuestepeditor/CueSheetChanTimePage.h"

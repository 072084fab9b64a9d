#include "console/showfile/SetupFolders.h"

SetupFoldersNVX SetupFoldersMain{};
SetupFoldersNVX SetupFoldersAlt{};
SetupFoldersNVX* CurrentSetupFolders = nullptr;

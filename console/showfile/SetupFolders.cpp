/*
 * Holds the process-wide folder trees, built on the first call.
 */
#include "console/showfile/SetupFolders.h"

SetupFolderTrees& ConsoleSetupFolders()
{
    static SetupFolderTrees trees;
    return trees;
}

#pragma once
// The command numbers of Cuequill's menu and accelerators 128: the framework's standard file, edit,
// view and help commands keep their designed numbers, beside the editor's own.
namespace cuequill {

enum CuequillCommand : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_FIND = 57636,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_REPEAT = 57640,
    ID_EDIT_REPLACE = 57641,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_STATUS_BAR = 59393,
    ID_TOOLS_HEX_TO_DEC = 32771,
    ID_TOOLS_DEC_TO_HEX = 32772,
    ID_TOOLS_CONVERT_WINDOWS = 32773,
    ID_TOOLS_CONVERT_UNIX = 32774,
    ID_TOOLS_CONVERT_MAC = 32775,
    ID_FIND_CUE = 32776,
    ID_FIND_GROUP = 32777,
    ID_FIND_SUB = 32778,
    ID_FIND_PATCH = 32779,
    ID_FIND_SET = 32780,
    ID_TOOLS_FILE_INFO = 32781,
    ID_TOOLS_ASC_VIEWER = 32782,
};

// The toolkit takes window ids below 32767 only: a command's toolkit id is its number less 32768.
constexpr int ToolkitId(int command)
{
    return command - 32768;
}
constexpr int CommandOf(int toolkitId)
{
    return toolkitId + 32768;
}

}  // namespace cuequill

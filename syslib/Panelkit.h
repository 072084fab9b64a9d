#pragma once
// Panelkit, the console's system and controls library: the exported C interface. The console loads
// libPanelkit.so at start-up and finds every export by its name; the ordinal each export had is kept
// in PanelkitOrdinals below, since two ordinals may name one routine.
//
// With BREVANTOR_TEST_MODE=1 every box also writes one line to standard error,
// "box:<kind>:<text>", the text in UTF-8 with line breaks written as \n. Kinds: info, warn, error,
// quest, questinfo, questwarn, queststop, and warnwindow for the modeless warning window.
#include <cstddef>
#include <cstdint>

// A window as the library's callers name it: a handle of the window layer (0 = none).
using PanelkitWindow = uint32_t;

// Kinds of message box: the low four bits choose the picture and the colour, 0x80 two buttons.
enum MsgBoxKind : int32_t {
    MSGBOX_INFO = 1,
    MSGBOX_WARN = 2,
    MSGBOX_ERROR = 3,
    MSGBOX_TWO_BUTTONS = 0x80,
    MSGBOX_QUEST = 0x84,
    MSGBOX_QUESTINFO = 0x85,
    MSGBOX_QUESTWARN = 0x86,
    MSGBOX_QUESTSTOP = 0x87,
};

// Text-fitting flags of QZDC_GetMsgBoxFormatString, with the values the console passes.
enum : int {
    FORMAT_END_ELLIPSIS = 0x8000,
    FORMAT_PATH_ELLIPSIS = 0x4000,
    FORMAT_WORD_ELLIPSIS = 0x40000,
};

// The request a box, tip or warning window is made from.
struct MsgBoxRequest {
    char caption[81];
    char text[263];
    int32_t kind;
};

extern "C" {
int QZSYSCTRL_GetDllBits();

int QZDC_InitQZDlgCtrl(const char* caption, PanelkitWindow mainWindow, int sizeClass);
const char* QZDC_LoadTextResource(void* module, unsigned id);
int QZDC_InfoBox(const char* text);
int QZDC_WarnBox(const char* text);
int QZDC_ErrorBox(const char* text);
int QZDC_QuestBox(const char* text);
int QZDC_QuestInfoBox(const char* text);
int QZDC_QuestWarnBox(const char* text);
int QZDC_QuestStopBox(const char* text);
int QZDC_StartWarnBox(const char* text);
int QZDC_StopWarnBox();
int QZDC_StartStopWarnBox(const char* text, int milliseconds);
const void* QZDC_GetDlgClassIcon();
int QZDC_DisplayTipInfo(const char* text, PanelkitWindow window);
void QZDC_DestroyTipInfo();
const char* QZDC_GetMsgBoxFormatString(const char* text, int flags);

int QZDC_DestroyMaskLayerWnd();
PanelkitWindow QZDC_CreateMaskLayerWnd(PanelkitWindow owner, int alpha);
void QZDC_MoveMaskLayerWnd();
}

struct PanelkitOrdinal {
    int ordinal;
    const char* name;
};

// The export table by ordinal; where two ordinals name one routine, both rows carry the same name.
inline constexpr PanelkitOrdinal PanelkitOrdinals[] = {
    {1, "QZSYSCTRL_GetDllBits"},
    {2, "QZDC_InitQZDlgCtrl"},
    {3, "QZDC_LoadTextResource"},
    {4, "QZDC_InfoBox"},
    {5, "QZDC_WarnBox"},
    {6, "QZDC_ErrorBox"},
    {7, "QZDC_QuestBox"},
    {8, "QZDC_QuestInfoBox"},
    {9, "QZDC_QuestWarnBox"},
    {10, "QZDC_QuestStopBox"},
    {11, "QZDC_StartWarnBox"},
    {12, "QZDC_StopWarnBox"},
    {13, "QZDC_StartStopWarnBox"},
    {14, "QZDC_GetDlgClassIcon"},
    {15, "QZDC_DestroyMaskLayerWnd"},
    {16, "QZDC_CreateMaskLayerWnd"},
    {17, "QZDC_MoveMaskLayerWnd"},
    {18, "QZDC_DisplayTipInfo"},
    {19, "QZDC_DestroyTipInfo"},
    {20, "QZDC_GetMsgBoxFormatString"},
};

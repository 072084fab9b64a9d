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

#include "netsvc/NetworkOpenFlags.h"
#include "netsvc/RawPacket.h"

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

// --- Network service: adapters, neighbour table, ping and ARP; the console's four UDP sockets;
// the remote-control receiver. Errors are kept as the console's historical socket error numbers
// (10022 invalid argument, 10040 message too long, 10048 address in use, 10049 cannot assign the
// address...), read with QZNSNV_GetError and QZNSNV_GetErrorText.

// An address entry as the adapter records carry it: the link is a plain copy, never followed.
struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    char IpAddress[16];
    char IpMask[16];
    uint32_t Context;
};
static_assert(sizeof(IP_ADDR_STRING) == 48 && offsetof(IP_ADDR_STRING, IpMask) == 24);

inline constexpr uint32_t ADAPTER_FLAG_DHCP = 0x4;  // the address is leased (a finite lifetime)
inline constexpr uint32_t ADAPTER_STATUS_UP = 1;

// One IPv4 adapter as QZNSNV_GetNetworkAdapterList hands it out (the console reads the array).
// Texts are 8-bit; an adapter without IPv4 keeps empty address texts.
struct NetworkAdapterRecord {
    uint32_t interfaceIndex;
    char adapterName[260];   // the interface name ("eth0")
    char description[132];   // the interface name too
    char friendlyName[260];  // the interface's alias, or its name when it has none
    uint8_t hardwareAddress[8];
    uint32_t hardwareAddressLength;
    uint32_t interfaceType;      // IANA: 6 Ethernet, 71 wireless, 131 tunnel...
    uint32_t flags;              // ADAPTER_FLAG_DHCP
    uint32_t operationalStatus;  // ADAPTER_STATUS_UP when up with a carrier
    IP_ADDR_STRING address;      // first IPv4 address and its mask
    IP_ADDR_STRING gateway;      // default gateway through the adapter
    IP_ADDR_STRING dhcpServer;   // empty: the system does not tell it
};
static_assert(sizeof(NetworkAdapterRecord) == 824 && offsetof(NetworkAdapterRecord, description) == 264 &&
              offsetof(NetworkAdapterRecord, friendlyName) == 396 &&
              offsetof(NetworkAdapterRecord, hardwareAddress) == 656 &&
              offsetof(NetworkAdapterRecord, operationalStatus) == 676 &&
              offsetof(NetworkAdapterRecord, address) == 680 && offsetof(NetworkAdapterRecord, gateway) == 728 &&
              offsetof(NetworkAdapterRecord, dhcpServer) == 776);

// The console's fixed ports and the receive buffer every datagram goes through.
inline constexpr uint16_t RAW_PACKET_PORT = 9494;
inline constexpr uint16_t REMOTE_CONTROL_PORT = 9495;
inline constexpr uint16_t ARTNET_PORT = 6454;
inline constexpr int NETWORK_RECEIVE_BYTES = 256;

// Where the open reads the network setup record: send port, receive port (int32, low 16 bits),
// flags (int32) and the unicast target (an IPv4 text of at most 23 characters).
inline constexpr size_t NETSETUP_OSC_SEND_PORT = 28;
inline constexpr size_t NETSETUP_OSC_RECEIVE_PORT = 32;
inline constexpr size_t NETSETUP_OSC_FLAGS = 36;
inline constexpr size_t NETSETUP_OSC_TARGET = 40;

extern "C" {
int QZNSNV_GetError();
const char* QZNSNV_GetErrorText();
int QZNSNV_Initialize();
int QZNSNV_CleanUp();
int QZNSNV_SetMainParams(PanelkitWindow window);
int QZNSNV_IsOSWinXP();
int QZNSNV_GetLocalName(char* out);
char* QZNSNV_GetRemoteName(const char* address, char* out);
int QZNSNV_GetCurrentLocalIPAddressSTR(char* out);
int QZNSNV_GetLocalIPAddressSTR(int adapter, char* out);
int QZNSNV_GetLocalIPAddressBYTE(int adapter, uint8_t* out);
int QZNSNV_GetLocalIPMaskSTR(int adapter, char* out);
int QZNSNV_GetRouterIPAddressSTR(int adapter, char* out);
int QZNSNV_GetLoopBackIPAddressSTR(char* out);
int QZNSNV_DetectNetwork();
int QZNSNV_RefreshNetwork();
const NetworkAdapterRecord* QZNSNV_GetNetworkAdapterList();
int QZNSNV_GetNetworkAdapterCount();
int QZNSNV_SetNetworkAdapterIndex(int index);
int QZNSNV_GetIPNetTableCount();
char* QZNSNV_GetIPNetTableAddress(int adapter, int row, char* out);
int QZNSNV_CheckNetworkPorts();
int QZNSNV_CheckQZNetworkPort();
int QZNSNV_OpenNetwork(int adapter, const void* networkSetup);
int QZNSNV_CloseNetwork();
int QZNSNV_OSC_ReceivePacket();
int QZNSNV_RAW_ReceivePacket();
int QZNSNV_RAW_GetPacket(uint8_t* buffer, unsigned size, int* length);
int QZNSNV_RAW_SendPacketToAddr(RawPacket* packet, const char* destination);
int QZNSNV_OSC_GetReceiverSocketID();
int QZNSNV_RAW_GetReceiverSocketID();
// The sender (IPv4, host order) of the datagram QZNSNV_RAW_GetPacket hands out: 1, or 0 when the
// buffer holds none or the network is closed. It has no ordinal.
int QZNSNV_RAW_GetPacketSource(uint32_t* address);
int QZNSNV_SendPingReqst(const char* destination);
int QZNSNV_SendPingReply(const char* destination);
int QZNSNV_PingIPAddress(const char* address, char* out);
int QZNSNV_ArpIPAddress(const char* destination, const char* source);
int QZNSNV_IsNetworkOpen();
int QZNSNV_InfoBox();
int QZNSNV_OSC_IsValidPort(int port);
int QZNSNV_OSC_GetPacket(uint8_t* buffer, unsigned size, int* length);
int QZNSNV_OSC_SendPacket(const uint8_t* bytes, int length);

int QZRMTCTRL_IsRmtCtrlOpen();
int QZRMTCTRL_OpenRemoteControl(PanelkitWindow window);
int QZRMTCTRL_CloseRemoteControl();
int QZRMTCTRL_ReceiveRmtCtrlCommand();
int QZRMTCTRL_GetRmtCtrlCommand(uint8_t* buffer, unsigned size, int* length);
}

// --- System folders, file and folder boxes, folder archives, the PDF text writer ---
//
// Texts cross as Windows-1252 and paths are at most 260 characters; names on disk are UTF-8. The
// private temporary folder is per user: $TMPDIR (default /tmp), "brevantor-<uid>" (0700, this
// user's own real folder) and "Brevantor".

// Results of the file and folder boxes (never 0): chosen, or cancelled (also when the box or its
// mask layer cannot be made, or the chosen path has no Windows-1252 form or is too long).
enum : int {
    FILEBOX_CHOSEN = 1,
    FILEBOX_CANCELLED = 2,
};

// Page flags of PDFSTREAM_BeginWrite. Right wins over centre, centre over left; none: x 0.
enum PdfPageFlags : int32_t {
    PDF_PAGE_HEADER = 0x1,
    PDF_PAGE_FOOTER = 0x2,
    PDF_POS_LEFT = 0x4,
    PDF_POS_CENTER = 0x8,
    PDF_POS_RIGHT = 0x10,
    PDF_PAGE_NUMBER = 0x200,
};

// Font styles of PDFSTREAM_WriteLine: Courier, Courier-Bold, Courier-Oblique, Courier-BoldOblique.
enum PdfFontStyle : int32_t {
    PDF_FONT_NORMAL = 0,
    PDF_FONT_BOLD = 1,
    PDF_FONT_OBLIQUE = 2,
    PDF_FONT_BOLD_OBLIQUE = 3,
};

extern "C" {
int QZSYS_Initialize();
int QZSYS_Release();
const char* QZSYS_GetTempDir();
int QZSYS_ZipAllFiles(const char* archivePath, const char* folderPath);
int QZSYS_UnzipAllFiles(const char* archivePath, const char* destinationPath);
int QZSYS_BackupFolder(const char* archivePath, const char* folderPath);
int QZSYS_RestoreFolder(const char* archivePath, const char* destinationPath);
int QZSYS_BrowseFoldersBox(PanelkitWindow owner, const char* title, const char* startFolder);
const char* QZSYS_GetBWFolderName();
const char* QZSYS_GetBWFolderPath();
const char* QZSYS_GetBWFolderDir();
int QZSYS_OpenFileBox(PanelkitWindow owner, const char* title, const char* filter, int filterIndex,
                      const char* initialFolder, const char* initialName, const char* defaultExtension);
int QZSYS_SaveFileBox(PanelkitWindow owner, const char* title, const char* filter, int filterIndex,
                      const char* initialFolder, const char* initialName, const char* defaultExtension);
const char* QZSYS_GetFileName();
const char* QZSYS_GetFilePath();
const char* QZSYS_GetFileTitle();
const char* QZSYS_GetFileDir();
int EXTT_UnzipDirectoryTree(const char* archivePath, const char* destinationPath);
int EXTT_ZipAllFiles(const char* archivePath, const char* folderPath);

int PDFSTREAM_Initialize();
int PDFSTREAM_Release();
void PDFSTREAM_DestroyNewDoc();
int PDFSTREAM_CreateNewDoc();
int PDFSTREAM_SaveToFile(const char* path);
int PDFSTREAM_BeginWrite(const char* header, const char* footer, int flags);
int PDFSTREAM_WriteLine(const char* text, int style);
int PDFSTREAM_EndWrite();
int PDFSTREAM_SetAttributes(const char* author, const char* creator, const char* title, const char* subject);
int PDFSTREAM_SetTimeAttributes();
}

struct PanelkitOrdinal {
    int ordinal;
    const char* name;
};

// The export table by ordinal. Where two ordinals name one routine (48 and 59, 65 and 67), the rows
// carry the routine's two names, which both lead to it.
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
    // Network service; 48 and 59 are one routine under two names.
    {21, "QZNSNV_GetError"},
    {22, "QZNSNV_GetErrorText"},
    {23, "QZNSNV_Initialize"},
    {24, "QZNSNV_CleanUp"},
    {25, "QZNSNV_SetMainParams"},
    {26, "QZNSNV_IsOSWinXP"},
    {27, "QZNSNV_GetLocalName"},
    {28, "QZNSNV_GetRemoteName"},
    {29, "QZNSNV_GetCurrentLocalIPAddressSTR"},
    {30, "QZNSNV_GetLocalIPAddressSTR"},
    {31, "QZNSNV_GetLocalIPAddressBYTE"},
    {32, "QZNSNV_GetLocalIPMaskSTR"},
    {33, "QZNSNV_GetRouterIPAddressSTR"},
    {34, "QZNSNV_GetLoopBackIPAddressSTR"},
    {35, "QZNSNV_DetectNetwork"},
    {36, "QZNSNV_RefreshNetwork"},
    {37, "QZNSNV_GetNetworkAdapterList"},
    {38, "QZNSNV_GetNetworkAdapterCount"},
    {39, "QZNSNV_SetNetworkAdapterIndex"},
    {40, "QZNSNV_GetIPNetTableCount"},
    {41, "QZNSNV_GetIPNetTableAddress"},
    {42, "QZNSNV_CheckNetworkPorts"},
    {43, "QZNSNV_CheckQZNetworkPort"},
    {44, "QZNSNV_OpenNetwork"},
    {45, "QZNSNV_CloseNetwork"},
    {46, "QZNSNV_OSC_ReceivePacket"},
    {47, "QZNSNV_RAW_ReceivePacket"},
    {48, "QZNSNV_RAW_GetPacket"},
    {49, "QZNSNV_RAW_SendPacketToAddr"},
    {50, "QZNSNV_OSC_GetReceiverSocketID"},
    {51, "QZNSNV_RAW_GetReceiverSocketID"},
    {52, "QZNSNV_SendPingReqst"},
    {53, "QZNSNV_SendPingReply"},
    {54, "QZNSNV_PingIPAddress"},
    {55, "QZNSNV_ArpIPAddress"},
    {56, "QZNSNV_IsNetworkOpen"},
    {57, "QZNSNV_InfoBox"},
    {58, "QZNSNV_OSC_IsValidPort"},
    {59, "QZNSNV_OSC_GetPacket"},
    {60, "QZNSNV_OSC_SendPacket"},
    // System folders, boxes, archives (65 and 67 are one routine).
    {61, "QZSYS_Initialize"},
    {62, "QZSYS_Release"},
    {63, "QZSYS_GetTempDir"},
    {64, "QZSYS_ZipAllFiles"},
    {65, "QZSYS_UnzipAllFiles"},
    {66, "QZSYS_BackupFolder"},
    {67, "QZSYS_RestoreFolder"},
    {68, "QZSYS_BrowseFoldersBox"},
    {69, "QZSYS_GetBWFolderName"},
    {70, "QZSYS_GetBWFolderPath"},
    {71, "QZSYS_GetBWFolderDir"},
    {72, "QZSYS_OpenFileBox"},
    {73, "QZSYS_SaveFileBox"},
    {74, "QZSYS_GetFileName"},
    {75, "QZSYS_GetFilePath"},
    {76, "QZSYS_GetFileTitle"},
    {77, "QZSYS_GetFileDir"},
    {78, "EXTT_UnzipDirectoryTree"},
    {79, "EXTT_ZipAllFiles"},
    // Remote-control receiver.
    {80, "QZRMTCTRL_IsRmtCtrlOpen"},
    {81, "QZRMTCTRL_OpenRemoteControl"},
    {82, "QZRMTCTRL_CloseRemoteControl"},
    {83, "QZRMTCTRL_ReceiveRmtCtrlCommand"},
    {84, "QZRMTCTRL_GetRmtCtrlCommand"},
    // The PDF text writer.
    {85, "PDFSTREAM_Initialize"},
    {86, "PDFSTREAM_Release"},
    {87, "PDFSTREAM_DestroyNewDoc"},
    {88, "PDFSTREAM_CreateNewDoc"},
    {89, "PDFSTREAM_SaveToFile"},
    {90, "PDFSTREAM_BeginWrite"},
    {91, "PDFSTREAM_WriteLine"},
    {92, "PDFSTREAM_EndWrite"},
    {93, "PDFSTREAM_SetAttributes"},
    {94, "PDFSTREAM_SetTimeAttributes"},
};

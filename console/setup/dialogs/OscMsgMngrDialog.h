#pragma once
// "OSC Messages Manager" (COSCMsgMngrDialog, modal): creates, changes, deletes and test-sends the
// show's named OSC messages. Every change goes straight into the show's table; there is no OK or
// Cancel. A template table of the console's own command addresses fills the fields.
#include "console/screen/DialogLook.h"

#include <string>
#include <vector>

class CXPOPUPEditTextCtrl;
class SetupDialogHost;
namespace ui {
class ResourceSource;
}

struct OscCommandTemplate {
    const char* name;
    const char* address;
    const char* legend;
};
// The 33 rows, the first empty.
inline constexpr int OSC_COMMAND_TEMPLATES = 33;
extern const OscCommandTemplate OscCommandTemplates[OSC_COMMAND_TEMPLATES];

// The field limits: name, address, one argument; and the most arguments a message takes here.
inline constexpr int OSC_NAME_FIELD_LIMIT = 24;
inline constexpr int OSC_ADDRESS_FIELD_LIMIT = 152;
inline constexpr int OSC_ARGUMENT_FIELD_LIMIT = 24;
inline constexpr int OSC_MANAGER_ARGUMENTS = 16;

// An OSC address the console accepts: at least 2 characters, a leading "/", none of blank, "#",
// "*", ",", "?", "[", "]", "{", "}".
bool IsAcceptedOscAddress(const std::string& address);
// An argument the manager accepts: "i" then only "+-0123456789", or "f" then only "+-.0123456789",
// at least 2 characters.
bool IsAcceptedOscArgument(const std::string& argument);

class COSCMsgMngrDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ENTRY;
    static constexpr int HELP_PAGE = 23;  // F1: "Network.html"

    explicit COSCMsgMngrDialog(SetupDialogHost& host);
    ~COSCMsgMngrDialog() override;

    // The buttons' and lists' commands, as their clicks run them.
    void ShowSelectedMessage();
    void AddMessage();
    void ModifyMessage();
    void DeleteMessage();
    void DeleteAllMessages();
    void SendNow();
    void AddArgument();
    void ReplaceArgument();
    void DeleteArgument();
    void ClearArguments();
    void SelectArgument();
    void ClearFields();
    void ChooseTemplate();

    CXPOPUPEditTextCtrl* Field(int id) const;
    std::vector<std::string> MessageNames() const;
    std::vector<std::string> Arguments() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ReleaseAutoSave();
    // The field's text (Windows-1252) when it passes the shared text check; else the field flashes.
    bool ReadCheckedField(int id, std::string& text);
    std::string FieldText(int id) const;
    // The fields' packet; false (with the address warning, or silently when it does not fit) else.
    bool BuildPacketFromFields(uint8_t* packet);
    bool ReadArgumentField(std::string& argument);
    void FillMessageList(int select);

    SetupDialogHost& m_host;
    bool m_autoSaveHeld = false;
};

// The manager over parent (null: no owner), modal; nothing without a show.
void RunOscMessageManager(SetupDialogHost& host, const ui::ResourceSource& pack, wxWindow* parent);

#pragma once
// The two dialogs a configuration starts with: the saved configuration (CCurrentConfigDialog, shown
// before any new configuration) and the manual configuration (CManualConfigDialog).
#include "configurators/Nodeward/NodewardConfig.h"
#include "toolshared/dialogs/ConfiguratorDialog.h"

#include <optional>

namespace tooldialogs {
class CIPAddr4Ctrl;
}

namespace nodeward {

inline constexpr const char* SYSTEM_ERROR_TEXT = "\nSystem Error";
inline constexpr const char* PARAMETER_ERROR_TEXT = "\nErreur de Paramètres";

// Shows the saved ArtNetInit.bin before a new configuration. IDOK: go on (at once, without being
// shown, when nothing is saved: no file, a file that cannot be read, or mode 0); IDCANCEL: leave
// the program (at once, after the error box, when the settings folder cannot be found).
class CCurrentConfigDialog : public tooldialogs::CConfiguratorDialog {
public:
    bool Create(wxWindow* parent);
    const ArtNetInitRecord& Record() const { return m_record; }

protected:
    bool OnInitDialog() override;

private:
    ArtNetInitRecord m_record{};
};

class CManualConfigDialog : public tooldialogs::CConfiguratorDialog {
public:
    bool Create(wxWindow* parent);
    // The checked entry once the dialog ended with IDOK.
    const std::optional<ManualResult>& Result() const { return m_result; }
    tooldialogs::CIPAddr4Ctrl* NodeEntry() const { return m_node; }
    tooldialogs::CIPAddr4Ctrl* LocalEntry() const { return m_local; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id, int code) override;

private:
    bool OpenHelpPane();

    tooldialogs::CIPAddr4Ctrl* m_node = nullptr;
    tooldialogs::CIPAddr4Ctrl* m_local = nullptr;
    std::optional<ManualResult> m_result;
};

// The program that opens the system's network connections (NetworkManager's editor); empty when
// it is not installed.
std::string ConnectionEditorPath();

}  // namespace nodeward

/*
 * Builds the tools window and its six pages, and turns page button clicks into system queries or
 * actions followed by a message or status line. PAGE_ROWS ties everything together: a row's index
 * is at once the ToolPage value, the slot in m_pages and the number in the test report.
 * OnInitDialog makes each page from its row, and the page's OnInitPage fills its texts and asks
 * the system for its state, so a message box can open, or the program can end, before the window
 * is shown. The French texts are held as Windows-1252 bytes and become UTF-8 where they reach a
 * control, a message box or a report line.
 */
#include "maintenance/Kitbench/KitbenchDlg.h"

#include "console/screen/DialogLook.h"
#include "maintenance/Kitbench/KitbenchIds.h"
#include "maintenance/Kitbench/KitbenchPower.h"
#include "maintenance/Kitbench/hostednetwork/HostedNetwork.h"
#include "maintenance/Kitbench/KitbenchResources.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "toolshared/OsVersionText.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "toolshared/dialogs/ToolMessageDialog.h"
#include "ui/ResourceModule.h"

#include <wx/utils.h>

#include <optional>
#include <utility>
#include <vector>

namespace kitbench {

const char* const ABOUT_TEXT = "Kitbench        v.  3.0.5.1\n\nKelmarin - Brevantor. Tous droits r\xe9serv\xe9s.";

namespace {

// Some literals are cut right after an accented letter because a hex escape takes every hex digit
// that follows it. "\xe9" followed by "e" in one literal would be read as the single escape \xe9e,
// which does not fit a char; "\xe8tres" needs no cut because t is not a hex digit. Keep the cuts
// when rewording.
const char* const SOUND_TEXT = "Ouvre les param\xe8tres son.\nPour activer une entr\xe9"
                               "e son (input)  :\n    "
                               "P\xe9riph\xe9riques d'entr\xe9"
                               "e/S\xe9lectionner une entr\xe9"
                               "e.";
const char* const SOUND_BUTTON_TEXT = "Ouvrir les param\xe8tres syst\xe8me son";

const char* const UPDATE_TEXT = "D\xe9sactivation / Activation des mises \xe0 jour automatiques.";
const char* const UPDATE_ENABLED_TEXT = "Mises \xe0 jour automatiques activ\xe9"
                                        "es.";
const char* const UPDATE_DISABLED_TEXT = "Mises \xe0 jour automatiques d\xe9sactiv\xe9"
                                         "es.";
const char* const UPDATE_ENABLE_BUTTON = "Activer les mises \xe0 jour";
const char* const UPDATE_DISABLE_BUTTON = "D\xe9sactiver les mises \xe0 jour";
const char* const SYSTEM_ERROR_TEXT = "\nErreur Syst\xe8me.";
// Ends after the password label on purpose: the Wi-Fi page appends HostedNetworkKey() when it
// fills the control.
const char* const WIFI_TEXT = "Cr\xe9"
                              "er / supprimer un routeur-point d'acc\xe8s WiFi virtuel :\n\n    - SSID     :  "
                              "WiFiShimmerwave\n    - Password :  ";
const char* const WIFI_CREATE_BUTTON = "Cr\xe9"
                                       "er Virtual WiFi";
const char* const WIFI_DELETE_BUTTON = "Supprimer Virtual WiFi";
const char* const WIFI_CREATED_TEXT = "\nRouteur Virtual WiFi cr\xe9\xe9.";
const char* const WIFI_DELETED_TEXT = "\nRouteur Virtual WiFi supprim\xe9.";
const char* const WIFI_CREATION_ERROR_TEXT = "\nErreur de cr\xe9"
                                             "ation Virtual WiFi.";
const char* const WIFI_DELETION_ERROR_TEXT = "\nErreur de suppression Virtual WiFi.";
const char* const WIFI_ACTIVE_TEXT = "Virtual WiFi Activ\xe9.";
const char* const WIFI_IDLE_TEXT = "Virtual WiFi En attente.";
const char* const WIFI_UNAVAILABLE_TEXT = "Virtual WiFi D\xe9sactiv\xe9.";
const char* const POWER_TEXT = "Cr\xe9"
                               "er et activer la configuration\nde gestion de l'alimentation pour  Brevantor :\n    - "
                               "D\xe9sactivation des mises en veille.\n    - D\xe9sactivation des ScreenSavers.";
const char* const POWER_BUTTON_TEXT = "Cr\xe9"
                                      "er et activer la configuration";
const char* const POWER_DONE_TEXT = "\nSyst\xe8me d'alimentation configur\xe9.";
// This text and the next differ only in the capital of "Configuration", which is all that tells a
// setting error from a profile error on screen.
const char* const POWER_SETTING_ERROR_TEXT = "\nErreur de Configuration Alimentation.";
const char* const POWER_PROFILE_ERROR_TEXT = "\nErreur de configuration Alimentation.";
const char* const PRODUCT_BUTTON_TEXT = "Brevantor Updates";
// The name of the stored machine value to read, not an address.
const char* const PRODUCT_ADDRESS_VALUE = "MakerProductPageAddress";

// One page: the button that shows it, the template that lays it out and also picks its class in
// MakePage, and the window title. The table needs as many rows as m_pages has slots, because
// OnInitDialog counts by m_pages and reads the rows by the same index. Moving a row means moving
// its ToolPage value too.
struct PageRow {
    int button;
    int templateId;
    const char* title;
};

// In the order the pages are made.
constexpr PageRow PAGE_ROWS[] = {
    {IDC_KITBENCH_ABOUT, IDD_KITBENCH_ABOUT, "Kitbench  -  About"},
    {IDC_KITBENCH_UPDATE, IDD_KITBENCH_UPDATE, "Kitbench  -  System Update"},
    {IDC_KITBENCH_POWER, IDD_KITBENCH_POWER, "Kitbench  -  Power Config"},
    {IDC_KITBENCH_WIFI, IDD_KITBENCH_WIFI, "Kitbench  -  Virtual WiFi"},
    {IDC_KITBENCH_PRODUCT, IDD_KITBENCH_PRODUCT, "Kitbench  -  Brevantor Update"},
    {IDC_KITBENCH_SOUND, IDD_KITBENCH_SOUND, "Kitbench  -  Sound System"},
};

// The conversion has to come first: a lone Windows-1252 byte such as \xe9 is not valid UTF-8, and
// FromUTF8 gives an empty string for invalid input.
wxString TextOf(const std::string& cp1252)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

// The frame and every page: the console's dialog colours for every control type.
bool AnswerColours(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    return HandleDialogCtlColor(colors, control, kind, CTLFLAG_ALL, nullptr);
}

// In test mode, once: "place:<name>:x,y,w,h" on the screen of each control named, then of the
// window itself, so that a test reads the places once the last line is there.
void ReportPlaces(const std::vector<std::pair<const char*, wxWindow*>>& controls)
{
    for (const auto& [name, control] : controls) {
        // A control that its template lacks gives no line at all, so a reader can't count on a
        // fixed number of lines.
        if (control == nullptr)
            continue;
        const wxRect r = control->GetScreenRect();
        tooldialogs::ReportToolLine("place", name,
                                    std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
                                        "," + std::to_string(r.height));
    }
}

class CToolPageAbout : public CToolPage {
protected:
    bool OnInitPage() override
    {
        SetText(IDC_PAGE_TEXT, ABOUT_TEXT);
        char version[toolshared::OS_VERSION_TEXT_MIN_BUFFER] = {};
        // If the version text can't be built, the status is emptied and the page still opens.
        SetText(IDC_PAGE_STATUS, toolshared::BuildWindowsVersionText(version, sizeof version) ? version : "");
        return CToolPage::OnInitPage();
    }
};

// Runs a modal box, so the caller goes on only after the user has answered it.
void ShowMessage(wxWindow* owner, const char* cp1252, int kind)
{
    tooldialogs::ToolMessageRequest request{platform::Cp1252ToUtf8(cp1252), KITBENCH_CAPTION, kind};
    tooldialogs::RunToolMessageDialog(owner, request);
}

void ShowError(wxWindow* owner, const char* cp1252)
{
    ShowMessage(owner, cp1252, tooldialogs::TOOLMSG_ERROR);
}

// A page action runs with the wait cursor and the mouse held by its page, so that no other page
// is reached meanwhile; both are given back before its message is shown.
class PageActionHold {
public:
    explicit PageActionHold(wxWindow* page) : m_page(page) { m_page->CaptureMouse(); }
    ~PageActionHold() { Release(); }
    // May run twice, once by the page action and again from the destructor: the cleared pointer
    // and the emptied optional make the second call do nothing. Calling it before a message box
    // matters, since a page still holding the mouse would take the clicks meant for the box.
    void Release()
    {
        // The capture can be lost to another window during the action, and wxWidgets expects
        // ReleaseMouse only from the window that has it.
        if (m_page && m_page->HasCapture())
            m_page->ReleaseMouse();
        m_page = nullptr;
        m_cursor.reset();
    }

private:
    wxWindow* m_page;
    // Built in place together with the hold, so the wait cursor lasts from construction until
    // reset() destroys it, which can be before the end of the scope.
    std::optional<wxBusyCursor> m_cursor{std::in_place};
};

// The buttons stay disabled: changing the update policy needs the administrator, which the tools
// program never is.
class CToolPageWinUpdate : public CToolPage {
protected:
    bool OnInitPage() override
    {
        SetText(IDC_PAGE_TEXT, UPDATE_TEXT);
        SetText(IDC_UPDATE_ENABLE, UPDATE_ENABLE_BUTTON);
        SetText(IDC_UPDATE_DISABLE, UPDATE_DISABLE_BUTTON);
        const bool ready = CToolPage::OnInitPage();
        // A failed query shows its error box from here, while the window is still being created.
        // It does not change the return value, so the window opens anyway.
        QueryWindowsUpdateState();
        return ready;
    }

private:
    // Enabled needs both system answers to agree: in the window tests an active timer with '1'
    // reads as enabled, while an inactive timer with '1', or an active one with '0', reads as
    // disabled. On failure the status control keeps its template text.
    void QueryWindowsUpdateState()
    {
        switch (QueryAutomaticUpdateState()) {
        case UpdateState::Enabled:
            SetText(IDC_PAGE_STATUS, UPDATE_ENABLED_TEXT);
            break;
        case UpdateState::Disabled:
            SetText(IDC_PAGE_STATUS, UPDATE_DISABLED_TEXT);
            break;
        case UpdateState::Failed:
            ShowError(this, SYSTEM_ERROR_TEXT);
            break;
        }
    }
};

// The installed console's version and the way to the maker's page. Without a readable version the
// program has nothing to stand on: the error, then the whole program ends.
class CToolPageQZUpdate : public CToolPage {
protected:
    bool OnInitPage() override
    {
        SetText(IDC_PAGE_ACTION, PRODUCT_BUTTON_TEXT);
        const bool ready = CToolPage::OnInitPage();
        std::string version;
        // Ending the program here does not stop the start work: the return value is still the
        // base's, so the sound page after this one is made and the first page is chosen as usual.
        // The main dialog is already marked as ended, and a later RunModal returns at once with 2.
        if (!ReadInstalledVersion(version)) {
            EndProgram();
            return ready;
        }
        // An overlong version arrives here cut: in the window tests a stored text of 40 characters
        // is shown as its first 31.
        SetText(IDC_PAGE_TEXT, ProductPageText(version, SystemWidthBits()));
        return ready;
    }
    void OnCommand(int id, int code) override
    {
        if (id == IDC_PAGE_ACTION && code == ui::BN_CLICKED) {
            OpenProductPage();
            return;
        }
        CToolPage::OnCommand(id, code);
    }

private:
    // Only a checked web address reaches the opener; any other stored text is the system error.
    void OpenProductPage()
    {
        std::string address;
        const auto command =
            ReadMachineText(PRODUCT_ADDRESS_VALUE, address) ? ProductPageCommand(address) : std::vector<std::string>{};
        // The empty check comes first so that the opener is never started without a command; a
        // negative result means that the start failed. The program ends in either case, after the
        // error box has been answered if there was one.
        if (command.empty() || platform::StartDetached(command, true) < 0)
            ShowError(this, SYSTEM_ERROR_TEXT);
        EndMainDialog();
    }
    void EndProgram()
    {
        ShowError(this, SYSTEM_ERROR_TEXT);
        EndMainDialog();
    }
    void EndMainDialog()
    {
        // The parent is the main dialog because OnInitDialog passes itself when it creates the
        // pages. Under any other parent the cast gives null and nothing is ended.
        if (auto* main = dynamic_cast<ui::TemplateDialog*>(GetParent()))
            main->EndDialog(ui::IDCANCEL);
    }
};

class CToolPagePwrCfg : public CToolPage {
protected:
    bool OnInitPage() override
    {
        SetText(IDC_PAGE_TEXT, POWER_TEXT);
        SetText(IDC_POWER_CREATE, POWER_BUTTON_TEXT);
        return CToolPage::OnInitPage();
    }
    void OnCommand(int id, int code) override
    {
        if (id == IDC_POWER_CREATE && code == ui::BN_CLICKED) {
            ImportPowerScheme();
            return;
        }
        CToolPage::OnCommand(id, code);
    }

private:
    void ImportPowerScheme()
    {
        PageActionHold hold(this);
        // The result is kept and the hold released before the switch, since every branch opens a
        // box.
        const PowerResult result = ApplyShowPowerSettings();
        hold.Release();
        switch (result) {
        case PowerResult::Configured:
            ShowMessage(this, POWER_DONE_TEXT, tooldialogs::TOOLMSG_INFO);
            break;
        case PowerResult::SystemError:
            ShowError(this, SYSTEM_ERROR_TEXT);
            break;
        case PowerResult::ConfigurationError:
            ShowError(this, POWER_SETTING_ERROR_TEXT);
            break;
        case PowerResult::ProfileError:
            ShowError(this, POWER_PROFILE_ERROR_TEXT);
            break;
        }
    }
};

class CToolPageVirtWiFi : public CToolPage {
protected:
    bool OnInitPage() override
    {
        // Creation below takes its key from the same function, so the password shown and the one
        // used have a single source.
        SetText(IDC_PAGE_TEXT, WIFI_TEXT + HostedNetworkKey());
        SetText(IDC_WIFI_CREATE, WIFI_CREATE_BUTTON);
        SetText(IDC_WIFI_DELETE, WIFI_DELETE_BUTTON);
        const bool ready = CToolPage::OnInitPage();
        ShowHostedNetworkState();
        return ready;
    }
    void OnCommand(int id, int code) override
    {
        if ((id == IDC_WIFI_CREATE || id == IDC_WIFI_DELETE) && code == ui::BN_CLICKED) {
            PageActionHold hold(this);
            // One path serves both buttons; the id picks the action here and the success text in
            // ShowResult.
            const WifiResult result =
                id == IDC_WIFI_CREATE ? CreateHostedNetwork(HostedNetworkKey()) : DeleteHostedNetwork();
            hold.Release();
            ShowResult(result, id == IDC_WIFI_CREATE);
            // Asked again whatever the result was, so the status line follows the system's state
            // and not the outcome the button hoped for.
            ShowHostedNetworkState();
            return;
        }
        CToolPage::OnCommand(id, code);
    }

private:
    // The creating flag matters only for Done; the error results already say which action failed.
    void ShowResult(WifiResult result, bool creating)
    {
        switch (result) {
        case WifiResult::Done:
            ShowMessage(this, creating ? WIFI_CREATED_TEXT : WIFI_DELETED_TEXT, tooldialogs::TOOLMSG_INFO);
            break;
        case WifiResult::SystemError:
            ShowError(this, SYSTEM_ERROR_TEXT);
            break;
        case WifiResult::CreationError:
            ShowError(this, WIFI_CREATION_ERROR_TEXT);
            break;
        case WifiResult::DeletionError:
            ShowError(this, WIFI_DELETION_ERROR_TEXT);
            break;
        }
    }
    // Each state either sets a text or returns. A new WifiState must do one of the two, because
    // SetText builds a std::string from the pointer and that must not be null.
    void ShowHostedNetworkState()
    {
        const char* text = nullptr;
        switch (QueryHostedNetworkState()) {
        case WifiState::Active:
            text = WIFI_ACTIVE_TEXT;
            break;
        case WifiState::Idle:
            text = WIFI_IDLE_TEXT;
            break;
        case WifiState::Unavailable:
            text = WIFI_UNAVAILABLE_TEXT;
            break;
        case WifiState::Unknown:
            // Leaves the previous status text standing and writes no report line.
            return;
        }
        SetText(IDC_PAGE_STATUS, text);
        // The report takes UTF-8, while SetText above takes the Windows-1252 text and converts it
        // itself.
        tooldialogs::ReportToolLine("wifi", "state", platform::Cp1252ToUtf8(text));
    }
};

class CToolPageSoundParam : public CToolPage {
protected:
    bool OnInitPage() override
    {
        SetText(IDC_PAGE_TEXT, SOUND_TEXT);
        SetText(IDC_PAGE_ACTION, SOUND_BUTTON_TEXT);
        return CToolPage::OnInitPage();
    }
    void OnCommand(int id, int code) override
    {
        if (id == IDC_PAGE_ACTION && code == ui::BN_CLICKED) {
            // An empty command means there is nothing to start, and the click then has no effect.
            // Unlike the product button, this one leaves the program running.
            if (const auto command = SoundSettingsCommand(); !command.empty())
                platform::StartDetached(command, true);
            return;
        }
        CToolPage::OnCommand(id, code);
    }
};

// Every template in PAGE_ROWS has its own case. A new row without one would still get a page, but
// a plain CToolPage with no texts filled in and no button handling of its own.
std::unique_ptr<CToolPage> MakePage(int templateId)
{
    switch (templateId) {
    case IDD_KITBENCH_ABOUT:
        return std::make_unique<CToolPageAbout>();
    case IDD_KITBENCH_SOUND:
        return std::make_unique<CToolPageSoundParam>();
    case IDD_KITBENCH_UPDATE:
        return std::make_unique<CToolPageWinUpdate>();
    case IDD_KITBENCH_PRODUCT:
        return std::make_unique<CToolPageQZUpdate>();
    case IDD_KITBENCH_POWER:
        return std::make_unique<CToolPagePwrCfg>();
    case IDD_KITBENCH_WIFI:
        return std::make_unique<CToolPageVirtWiFi>();
    default:
        return std::make_unique<CToolPage>();
    }
}

}  // namespace

// The reverse of SetText, giving back Windows-1252 so that a result compares directly with the
// constants above. A missing control reads as empty, just like an empty label.
std::string CToolPage::Text(int id) const
{
    wxWindow* control = Control(id);
    return control ? platform::Utf8ToCp1252(control->GetLabel().ToStdString(wxConvUTF8)) : std::string();
}

// An id that the page's template lacks is ignored without a report.
void CToolPage::SetText(int id, const std::string& cp1252)
{
    if (wxWindow* control = Control(id))
        control->SetLabel(TextOf(cp1252));
}

bool CToolPage::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    return AnswerColours(kind, control, colors);
}

// m_shown already names the first page although none is visible yet; m_anyShown stays false until
// ShowToolPage has really shown one.
CKitbenchDlg::CKitbenchDlg(ToolPage first) : m_first(first), m_shown(first)
{
}

bool CKitbenchDlg::Create(wxWindow* parent)
{
    return CreateFromTemplate(parent, Resources(), IDD_KITBENCH);
}

bool CKitbenchDlg::OnInitDialog()
{
    // This control only marks where the pages go: its position becomes the top left corner of all
    // six, which therefore lie on top of each other.
    wxWindow* place = Control(IDC_KITBENCH_PAGE_PLACE);
    if (place == nullptr)
        return false;
    if (wxIcon icon = ui::LoadIconResource(Resources(), IDI_KITBENCH); icon.IsOk())
        SetIcon(icon);
    const wxPoint corner = place->GetPosition();
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        // m_pages owns the pages although the dialog is also their window parent. As a member it
        // is destroyed before the wxWindow base, so each page has left the parent's child list
        // before the parent deletes its remaining children.
        m_pages[i] = MakePage(PAGE_ROWS[i].templateId);
        if (!m_pages[i]->CreateFromTemplate(this, Resources(), PAGE_ROWS[i].templateId, corner))
            return false;
        // Kept hidden until ShowToolPage picks one, so that the stacked pages never show together.
        m_pages[i]->Hide();
    }
    if (!ui::TemplateDialog::OnInitDialog())
        return false;
    ShowToolPage(m_first);
    return true;
}

void CKitbenchDlg::ShowToolPage(ToolPage page)
{
    const int index = static_cast<int>(page);
    // All three checks are needed. On the first call m_shown already equals the page asked for,
    // and only m_anyShown keeps that call from returning with nothing visible and no title set.
    // IsShown lets a page that was hidden some other way be shown again.
    if (m_anyShown && m_shown == page && m_pages[index]->IsShown())
        return;
    for (auto& shown : m_pages)
        shown->Hide();
    m_pages[index]->Show();
    m_shown = page;
    m_anyShown = true;
    SetLabel(PAGE_ROWS[index].title);
    tooldialogs::ReportToolLine("page", std::to_string(index).c_str(), PAGE_ROWS[index].title);
}

void CKitbenchDlg::OnCommand(int id, int code)
{
    // The row index is the page: the power button is in row 2, so its click shows the ToolPage
    // with value 2. Ids that match no row go on to the base dialog.
    for (std::size_t i = 0; i < std::size(PAGE_ROWS); ++i)
        if (PAGE_ROWS[i].button == id && code == ui::BN_CLICKED) {
            ShowToolPage(static_cast<ToolPage>(i));
            return;
        }
    ui::TemplateDialog::OnCommand(id, code);
}

bool CKitbenchDlg::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    return AnswerColours(kind, control, colors);
}

void CKitbenchDlg::PaintClient(wxDC& dc)
{
    ui::TemplateDialog::PaintClient(dc);
    if (m_placesWritten || !tooldialogs::ToolTestMode())
        return;
    // Set before the report is queued, so that a second paint arriving before the queued call runs
    // does not queue another.
    m_placesWritten = true;
    // Put off until the paint handler has returned. The call is queued on the dialog itself, and
    // wxWidgets drops a handler's pending calls when it is destroyed, so the captured pointer does
    // not outlive the window.
    CallAfter([this] {
        // The "dialog" entry must stay last, as its line tells a test that the list is complete.
        // The picture is looked up on the page shown when this call runs, while the other page
        // controls are reported even if their page is hidden.
        ReportPlaces({{"about", Control(IDC_KITBENCH_ABOUT)},
                      {"update", Control(IDC_KITBENCH_UPDATE)},
                      {"power", Control(IDC_KITBENCH_POWER)},
                      {"wifi", Control(IDC_KITBENCH_WIFI)},
                      {"product", Control(IDC_KITBENCH_PRODUCT)},
                      {"sound", Control(IDC_KITBENCH_SOUND)},
                      {"picture", Page(m_shown)->Control(IDC_PAGE_PICTURE)},
                      {"action", Page(ToolPage::ProductUpdate)->Control(IDC_PAGE_ACTION)},
                      {"powercreate", Page(ToolPage::PowerConfig)->Control(IDC_POWER_CREATE)},
                      {"wificreate", Page(ToolPage::VirtualWifi)->Control(IDC_WIFI_CREATE)},
                      {"wifidelete", Page(ToolPage::VirtualWifi)->Control(IDC_WIFI_DELETE)},
                      {"dialog", this}});
    });
}

}  // namespace kitbench

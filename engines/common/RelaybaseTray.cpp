#include "engines/common/RelaybaseTray.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/taskbar.h>

#include "engines/common/EngineFrame.h"
#include "engines/common/RelaybaseDialogs.h"
#include "engines/common/RelaybaseUi.h"
#include "platform/MessagePort.h"

namespace {

// The menu as the engine has always had it: Info, Critical Quit, Quit, with separators between.
// The toolkit numbers its items below 0x7FFF, under the engine's ids; an item's toolkit id is
// TRAY_ITEM_BASE + its row.
struct TrayMenuItem {
    uint64_t id;
    const char* label;
};
constexpr int TRAY_ITEM_BASE = 100;
constexpr TrayMenuItem ENGINE_TRAY_MENU[] = {
    {IDM_ENGINE_INFO, "DMX Engine Info"},
    {IDM_ENGINE_CRITICAL_QUIT, "Critical Quit"},
    {IDM_ENGINE_QUIT, "Quit"},
};

class EngineTrayIcon : public wxTaskBarIcon {
public:
    explicit EngineTrayIcon(std::string portName) : m_portName(std::move(portName))
    {
        Bind(wxEVT_MENU, &EngineTrayIcon::OnMenu, this);
        // A left click opens the menu too (the right click does by itself).
        Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) {
            std::unique_ptr<wxMenu> menu(CreatePopupMenu());
            PopupMenu(menu.get());
        });
    }

protected:
    wxMenu* CreatePopupMenu() override
    {
        auto* menu = new wxMenu;
        for (int row = 0; row < static_cast<int>(std::size(ENGINE_TRAY_MENU)); ++row) {
            if (row > 0)
                menu->AppendSeparator();
            menu->Append(TRAY_ITEM_BASE + row, ENGINE_TRAY_MENU[row].label);
        }
        return menu;
    }

private:
    // The choice goes to the engine's command loop like any posted menu command; the dialogs it
    // may ask for come back to this thread, which is free again by then.
    void OnMenu(wxCommandEvent& event)
    {
        const int row = event.GetId() - TRAY_ITEM_BASE;
        if (row < 0 || row >= static_cast<int>(std::size(ENGINE_TRAY_MENU)))
            return;
        const uint64_t id = ENGINE_TRAY_MENU[row].id;
        if (!platform::MessagePort::Post(m_portName, {WM_ENGINE_COMMAND, id, 0}))
            std::fprintf(stderr, "Relaybase: the engine's message port %s did not take menu command %llu\n",
                         m_portName.c_str(), static_cast<unsigned long long>(id));
    }

    std::string m_portName;
};

// Only the toolkit thread touches it.
EngineTrayIcon* g_trayIcon = nullptr;

wxIcon ToIcon(const EngineStatusBitmap& picture)
{
    wxIcon icon;
    icon.CopyFromBitmap(ToBitmap(picture.side, picture.rgb));
    return icon;
}

}  // namespace

bool ShowEngineTrayIcon(const std::string& portName, const EngineStatusBitmap& picture)
{
    if (!picture.IsValid() || !StartEngineUi())
        return false;
    return RunOnEngineUi([&portName, &picture] {
               if (g_trayIcon)
                   return 1;
               if (!wxTaskBarIcon::IsAvailable())
                   return 0;
               auto icon = std::make_unique<EngineTrayIcon>(portName);
               if (!icon->SetIcon(ToIcon(picture), ENGINE_TRAY_TIP))
                   return 0;
               g_trayIcon = icon.release();
               return 1;
           }) == 1;
}

void RemoveEngineTrayIcon()
{
    RunOnEngineUi([] {
        if (g_trayIcon) {
            g_trayIcon->RemoveIcon();
            delete g_trayIcon;
            g_trayIcon = nullptr;
        }
        return 1;
    });
}

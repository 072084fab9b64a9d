#pragma once
// The progress dialog of the firmware procedures and of the ODE dialog's restart, with its
// "progress:<title>:<value>/<maximum>" test-mode lines.
#include <wx/progdlg.h>

#include <memory>
#include <string>

#include "fleetscope/FirmwareImage.h"
#include "fleetscope/FleetscopeBoxes.h"

namespace fleetscope {

// A progress dialog of the procedures: application-modal, smooth, hidden at its maximum; its
// values kept within the maximum. Hidden means gone: what a procedure sets afterwards is not shown.
class FirmwareProgress {
public:
    // cancel: the dialog has a Cancel button, and stays shown by its values (a power-on count past
    // a small maximum must not take away the Cancel the user needs meanwhile).
    FirmwareProgress(wxWindow* parent, const std::string& title, const std::string& text, int maximum,
                     bool cancel = false)
        : m_title(title), m_maximum(ProgressMaximum(maximum))
    {
        int style = wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH;
        if (cancel)
            style |= wxPD_CAN_ABORT;
        m_dialog = std::make_unique<wxProgressDialog>(wxString::FromUTF8(title), wxString::FromUTF8(text), m_maximum,
                                                      parent, style);
        Update(1, "", cancel, false);
        WriteLine();
    }
    ~FirmwareProgress() { Hide(); }
    FirmwareProgress(const FirmwareProgress&) = delete;
    FirmwareProgress& operator=(const FirmwareProgress&) = delete;

    int Maximum() const { return m_maximum; }
    // False once the user pressed Cancel. At the maximum the dialog hides, unless kept shown: then
    // its bar stops just short of full.
    bool Update(int value, const std::string& text, bool keepShown = false, bool hideLine = true)
    {
        if (!m_dialog)
            return !m_cancelled;
        m_value = ProgressValue(value, m_maximum);
        if (m_value >= m_maximum && !keepShown) {
            if (hideLine)
                Hide();
            else
                m_dialog.reset();
            return !m_cancelled;
        }
        const int shown = m_value >= m_maximum ? m_maximum - 1 : m_value;
        if (!m_dialog->Update(shown, text.empty() ? wxString() : wxString::FromUTF8(text)))
            m_cancelled = true;
        return !m_cancelled;
    }
    bool Cancelled()
    {
        if (m_dialog && m_dialog->WasCancelled())
            m_cancelled = true;
        return m_cancelled;
    }
    void Hide()
    {
        if (!m_dialog)
            return;
        m_dialog.reset();
        WriteLine();
    }
    void WriteLine() const
    {
        WriteTestLine("progress:" + m_title + ":" + std::to_string(m_value) + "/" + std::to_string(m_maximum));
    }

private:
    std::string m_title;
    int m_maximum;
    int m_value = 0;
    bool m_cancelled = false;
    std::unique_ptr<wxProgressDialog> m_dialog;
};

}  // namespace fleetscope

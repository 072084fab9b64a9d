#include "console/views/devicecues/MoverDirectPanel.h"

#include "console/views/devicecues/MoverDirectDialog.h"

MoverDirectPanel::~MoverDirectPanel()
{
    Close();
}

void MoverDirectPanel::Open(wxWindow* owner, const wxRect& anchor, const ui::ResourceSource* pack)
{
    Close();
    if (pack == nullptr)
        return;
    auto* dialog = new CMoverDirectDialog(m_context, anchor);
    if (!dialog->CreateFromTemplate(owner, *pack, CMoverDirectDialog::TEMPLATE_ID) || dialog->HasEnded()) {
        // Refused in its initialisation (no live state, no frame): it goes at once.
        dialog->Destroy();
        return;
    }
    dialog->Show();
    m_window = dialog;
}

void MoverDirectPanel::Close()
{
    CMoverDirectDialog* dialog = Dialog();
    m_window = nullptr;
    if (dialog == nullptr)
        return;
    dialog->RestoreSaved();
    dialog->Destroy();
}

CMoverDirectDialog* MoverDirectPanel::Dialog() const
{
    auto* dialog = static_cast<CMoverDirectDialog*>(m_window.get());
    // Closed by Escape or its close box: ended, and deleted a little later.
    if (dialog == nullptr || dialog->HasEnded() || dialog->IsBeingDeleted())
        return nullptr;
    return dialog;
}

bool MoverDirectPanel::IsOpen() const
{
    return Dialog() != nullptr;
}

bool MoverDirectPanel::StepPanTilt(bool tilt, int32_t delta)
{
    CMoverDirectDialog* dialog = Dialog();
    return dialog != nullptr && dialog->StepAxis(tilt, delta);
}

#include "console/views/devicecues/MoverDirectPanel.h"

MoverDirectPanel::~MoverDirectPanel()
{
    Close();
}

void MoverDirectPanel::Open(wxWindow*, const wxRect&, const ui::ResourceSource*) {}

void MoverDirectPanel::Close()
{
    m_window = nullptr;
}

bool MoverDirectPanel::IsOpen() const
{
    return m_window != nullptr;
}

bool MoverDirectPanel::StepPanTilt(bool, int32_t)
{
    return false;
}

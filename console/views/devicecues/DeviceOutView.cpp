#include "console/views/devicecues/DeviceOutView.h"

bool CQZNXDEVOutView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    return CQZNX_View::CreateOverPlaceholder(parent, placeholderId);
}

void CQZNXDEVOutView::Draw(wxDC& dc)
{
    CQZNX_View::Draw(dc);
}

void CQZNXDEVOutView::SetUniverse(int universe)
{
    m_universe = universe;
    Refresh(false);
}

void CQZNXDEVOutView::SetFirstAddress(int firstAddress)
{
    m_firstAddress = firstAddress;
    Refresh(false);
}

void CQZNXDEVOutView::RefreshCells()
{
    Refresh(false);
}

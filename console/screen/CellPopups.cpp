/*
 * Runs a one-field dialog laid over a list cell. The base class handles opening and Enter, and
 * asks its subclass for the field's rules, its first text and the verdict on an entry. The number
 * and text popups keep the value in a member that changes only when an entry is accepted, so after
 * a cancel the caller still reads the initial one.
 */
#include "console/screen/CellPopups.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "console/screen/RenameObjectDialog.h"
#include "console/screen/StockEditCallbacks.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

using namespace facepack;

const int CPopupDmxVal::TEMPLATE_ID = IDD_DMX_VALUE_POPUP;
const int CPopupDmxText::TEMPLATE_ID = IDD_DMX_TEXT_POPUP;

CPopupCellField::CPopupCellField(int fieldId, const wxRect& cellOnScreen)
    : CConsoleDialog(1, 12), m_fieldId(fieldId), m_cell(cellOnScreen)
{
    SetControlClass(fieldId, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

CXPOPUPEditTextCtrl* CPopupCellField::Edit() const
{
    return Control<CXPOPUPEditTextCtrl>(m_fieldId);
}

bool CPopupCellField::OnInitDialog()
{
    CXPOPUPEditTextCtrl* edit = Edit();
    if (!edit)
        return false;
    // The rules go in before Start, so the first text is set under them.
    ApplyEditFieldSpec(*edit, Rules());
    edit->SetSize(0, 0, m_cell.width, m_cell.height);
    SetSize(m_cell.x, m_cell.y, m_cell.width, m_cell.height);
    // Sets the inner area to the cell's size after the outer one, so that any window border does
    // not cut into the field.
    SetClientSize(m_cell.GetSize());
    Start(*edit);
    edit->SetFocus();
    // With everything selected, the first key typed replaces the old entry.
    edit->SelectAll();
    return true;
}

// Take stores the entry itself, so the dialog closes only after the value is kept; a refused entry
// leaves it open for another try.
void CPopupCellField::OnOK()
{
    CXPOPUPEditTextCtrl* edit = Edit();
    if (!edit)
        return;
    if (!Take(*edit)) {
        FlashInvalidField(edit);
        return;
    }
    EndDialog(ui::IDOK);
}

CPopupCellNumber::CPopupCellNumber(int fieldId, int stockSpec, int initial, int minimum, int maximum,
                                   const wxRect& cellOnScreen)
    : CPopupCellField(fieldId, cellOnScreen), m_stockSpec(stockSpec), m_value(initial), m_minimum(minimum),
      m_maximum(maximum)
{
}

EditFieldSpec CPopupCellNumber::Rules() const
{
    // A copy, so the limits set here do not reach other fields that use the same stock rules.
    EditFieldSpec spec = StockEditFieldSpecs[m_stockSpec];
    spec.textLimit = 3;
    // Parser and formatter get the same range, packed as two 16-bit halves, so both bounds must
    // fit in 16 bits.
    spec.callbacks.intParserC1 = PackedRange::Pack(uint16_t(m_minimum), uint16_t(m_maximum));
    spec.callbacks.intFormatterC1 = spec.callbacks.intParserC1;
    return spec;
}

void CPopupCellNumber::Start(CXPOPUPEditTextCtrl& edit)
{
    edit.SetValue(int32_t{m_value});
}

bool CPopupCellNumber::Take(const CXPOPUPEditTextCtrl& edit)
{
    // The parser refuses what lies outside the range (-1).
    const int32_t value = edit.GetIntValue();
    if (value < m_minimum || value > m_maximum)
        return false;
    m_value = value;
    return true;
}

// A minimum below 1 is raised to 1, so address 0 is refused whatever the caller passes.
CPopupDmxAddr::CPopupDmxAddr(int initial, int minimum, int maximum, const wxRect& cellOnScreen)
    : CPopupCellNumber(IDC_DMX_ADDRESS_FIELD, EDITSPEC_DMX_ADDRESS, initial, std::max(minimum, 1), maximum,
                       cellOnScreen)
{
}

// Both bounds are brought into the level range: -5 to 300 becomes 0 to 255.
CPopupDmxVal::CPopupDmxVal(int initial, int minimum, int maximum, const wxRect& cellOnScreen)
    : CPopupCellNumber(IDC_DMX_VALUE_FIELD, EDITSPEC_LEVEL255, initial, std::clamp(minimum, 0, 255),
                       std::clamp(maximum, 0, 255), cellOnScreen)
{
}

// At most 255 characters, which with the terminator fill the 256 bytes of m_text. A null initial
// text counts as empty.
CPopupDmxText::CPopupDmxText(const char* initial, int maxLength, const wxRect& cellOnScreen)
    : CPopupCellField(IDC_DMX_TEXT_FIELD, cellOnScreen), m_maxLength(std::clamp(maxLength, 1, 255))
{
    std::snprintf(m_text, sizeof m_text, "%s", initial ? initial : "");
}

EditFieldSpec CPopupDmxText::Rules() const
{
    EditFieldSpec spec = StockEditFieldSpecs[EDITSPEC_NAME];
    spec.textLimit = m_maxLength;
    spec.callbacks.validatorC1 = m_maxLength;
    return spec;
}

void CPopupDmxText::Start(CXPOPUPEditTextCtrl& edit)
{
    std::string text(m_text);
    // Only the shown text is cut: with a limit of 6, "Gobo 12" appears as "Gobo 1", while m_text
    // keeps the whole name until an entry is taken.
    text.resize(std::min<std::size_t>(text.size(), std::size_t(m_maxLength)));
    edit.SetValidatedText(text);
}

bool CPopupDmxText::Take(const CXPOPUPEditTextCtrl& edit)
{
    // Read into a local first, so a refused entry leaves m_text as it was.
    std::string text;
    if (!TakeValidatedText(edit, m_maxLength, sizeof m_text, text))
        return false;
    std::snprintf(m_text, sizeof m_text, "%s", text.c_str());
    return true;
}

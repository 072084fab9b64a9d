#pragma once
// One-field popups opened exactly over a list cell (its rectangle on screen), so that the entry is
// typed in place of the cell: a whole number within a range (a DMX value, a start address) or a
// name. Enter takes an accepted entry (IDOK), a refused one flashes the field; Escape cancels.
#include <wx/gdicmn.h>

#include "console/screen/DialogLook.h"
#include "console/screen/StockEditFields.h"

class CXPOPUPEditTextCtrl;

class CPopupCellField : public CConsoleDialog {
public:
    CXPOPUPEditTextCtrl* Edit() const;

protected:
    CPopupCellField(int fieldId, const wxRect& cellOnScreen);
    bool OnInitDialog() override;
    void OnOK() override;

    // The field's rules, its first text, and whether an entry is taken (kept by the popup).
    virtual EditFieldSpec Rules() const = 0;
    virtual void Start(CXPOPUPEditTextCtrl& edit) = 0;
    virtual bool Take(const CXPOPUPEditTextCtrl& edit) = 0;

private:
    int m_fieldId;
    wxRect m_cell;
};

// A whole number from minimum to maximum, three characters at most.
class CPopupCellNumber : public CPopupCellField {
public:
    int Value() const { return m_value; }

protected:
    CPopupCellNumber(int fieldId, int stockSpec, int initial, int minimum, int maximum, const wxRect& cellOnScreen);
    EditFieldSpec Rules() const override;
    void Start(CXPOPUPEditTextCtrl& edit) override;
    bool Take(const CXPOPUPEditTextCtrl& edit) override;

private:
    int m_stockSpec;
    int m_value;
    int m_minimum;
    int m_maximum;
};

// The start-address popup over a list cell: an address from minimum to maximum.
class CPopupDmxAddr : public CPopupCellNumber {
public:
    CPopupDmxAddr(int initial, int minimum, int maximum, const wxRect& cellOnScreen);
};

// A DMX value from minimum to maximum (a level, 0 to 255, narrowed).
class CPopupDmxVal : public CPopupCellNumber {
public:
    static const int TEMPLATE_ID;
    CPopupDmxVal(int initial, int minimum, int maximum, const wxRect& cellOnScreen);
};

// A name of at most maxLength characters (up to 255), under the name rules.
class CPopupDmxText : public CPopupCellField {
public:
    static const int TEMPLATE_ID;
    CPopupDmxText(const char* initial, int maxLength, const wxRect& cellOnScreen);
    // Windows-1252, terminated.
    const char* Text() const { return m_text; }

protected:
    EditFieldSpec Rules() const override;
    void Start(CXPOPUPEditTextCtrl& edit) override;
    bool Take(const CXPOPUPEditTextCtrl& edit) override;

private:
    int m_maxLength;
    char m_text[256] = {};
};

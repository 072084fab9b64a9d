#pragma once
// "Device Template Parameters": edits one parameter of a template in place: its kind, modes, size,
// values (one byte, or a 16-bit pair shown as coarse, fine and word, each row kept in step while
// typing) and its sub-functions. Modes, size and values reach the record on OK only; sub-function
// names, values, additions, deletions and the home choice reach it as they are made.
#include <array>

#include "console/devices/DeviceTemplates.h"
#include "console/screen/BytePairFields.h"
#include "console/screen/DialogLook.h"
#include "console/views/devicetemplates/ParameterEditing.h"

namespace ui {
class ResourceSource;
}
class wxComboBox;
class CXReportList;
class CXPOPUPEditTextCtrl;

class CPopupDevTemplParam : public CConsoleDialog {
public:
    static const int TEMPLATE_ID;
    static constexpr int HELP_PAGE = 27;
    // The sub-function list's columns in pixels at scale 1.
    static constexpr std::array<int, 4> COLUMN_WIDTHS = {32, 128, 64, 48};
    enum SubFunctionColumn : int { SUB_NUMBER = 0, SUB_NAME = 1, SUB_VALUE = 2, SUB_HOME = 3 };
    static constexpr int SUB_NAME_LENGTH = 22;

    // The pack gives the cell popups; boxes show the size refusal.
    CPopupDevTemplParam(DeviceTemplateRecord& t, int index, int screenSizeClass, const ui::ResourceSource* pack,
                        const DeviceTemplateBoxes& boxes);
    ~CPopupDevTemplParam() override;

    bool NewParameter() const { return m_newParameter; }
    wxComboBox* List(int id) const;
    CXPOPUPEditTextCtrl* Field(int id) const;
    CXReportList* SubFunctions() const;
    // A double click on a cell of the sub-function list (a row and a column).
    void EditSubFunctionCell(long row, int column);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    DeviceParameterRecord& Parameter() const { return m_template.parameters[m_index]; }
    int Selection(int id) const;
    void FillLists();
    void ConfigureFields();
    void KindChanged();
    void SizeChanged();
    void ShowModes(const ParameterProposal& proposal);
    void ShowValues(const ParameterProposal& proposal);
    void RestoreFirstHeading();
    void RestoreFineHeading();
    void RebuildSubFunctions();
    void SelectSubFunction(long row);
    void AddSubFunctionRow();
    void DeleteSubFunctionRow();
    void MarkHome(long row);
    void EditName(long row);
    void EditValue(long row);
    // A column's three fields read within their ranges; false after flashing the first refused.
    bool ReadColumn(const std::array<int, 3>& ids, std::array<int32_t, 3>& values);
    void Trace(const char* what) const;

    DeviceTemplateRecord& m_template;
    int m_index;
    int m_sizeClass;
    const ui::ResourceSource* m_pack;
    DeviceTemplateBoxes m_boxes;
    bool m_newParameter = false;
    // The coarse, fine and word fields of Min, Max and Home, each row following its own changes.
    std::array<BytePairRow, 3> m_rows{};
};

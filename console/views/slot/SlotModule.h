#pragma once
// A view, panel or editor not built yet: an inert window at its designed place that paints its
// name on the slot colour (or no window at all, for a command owner that has none). Whatever
// reaches it is reported on standard error ("slot:<sub-code>", "slot:button:<id>") and changes
// nothing.
#include "console/views/ViewModule.h"

#include <cstdint>
#include <vector>

// The colour an inert slot window fills itself with (0x00BBGGRR).
inline constexpr uint32_t SLOT_FILL_COLOUR = 0x403830;

class SlotModule : public ViewModule {
public:
    // name: its label; entry: its dialog template entry (-1 for a view of the screen layer or a
    // window of its own).
    SlotModule(ConsoleContext& context, const char* name, int entry, std::vector<uint64_t> subCodes = {},
               std::vector<int> buttonIds = {});

    const char* Name() const override { return m_name; }
    int Entry() const { return m_entry; }
    wxWindow* Make(const ViewPlace& place) override;
    std::span<const uint64_t> SubCodes() const override { return m_subCodes; }
    std::span<const int> ButtonIds() const override { return m_buttonIds; }
    void OnConsoleCommand(uint64_t subCode, int64_t lParam) override;
    void OnButton(int id) override;
    // A built view takes the slot's place: the inert window goes and the view is the module's
    // window from then on (its refreshes and its enabling reach the view).
    void Adopt(wxWindow* view);

private:
    const char* m_name;
    int m_entry;
    std::vector<uint64_t> m_subCodes;
    std::vector<int> m_buttonIds;
};

// The inert window alone, for a place the template makes.
wxWindow* MakeSlotWindow(const ViewPlace& place, const char* name);

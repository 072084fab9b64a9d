/*
 * Keeps at most one stopwatch window: the open command goes through Make, which destroys the old
 * window before building a new one, and the close command destroys it.
 */
#include "console/views/chrono/ChronoModule.h"

#include "console/context/ConsoleContext.h"
#include "console/records/ConsoleMessages.h"
#include "console/views/chrono/ChronoDialog.h"
#include "ui/TemplateDialog.h"

namespace {

constexpr uint64_t kChronoSubCodes[] = {CONSOLE_CMD_CHRONO};

}  // namespace

ChronoModule::ChronoModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

std::span<const uint64_t> ChronoModule::SubCodes() const
{
    return kChronoSubCodes;
}

wxWindow* ChronoModule::Make(const ViewPlace& place)
{
    // Runs before the pack check, so an open without a pack still ends the old stopwatch.
    DestroyWindow();
    ui::TemplatePage* mainDialog = Context().TheMainDialog;
    if (m_pack == nullptr)
        return nullptr;
    auto* chrono = new CChronoDialog(mainDialog != nullptr ? ui::HandleOf(mainDialog) : ui::kNoWindow);
    if (!chrono->Create(place.parent, *m_pack)) {
        // SetWindow has not taken the dialog yet, so nothing else would destroy it here.
        chrono->Destroy();
        return nullptr;
    }
    SetWindow(chrono);
    return chrono;
}

void ChronoModule::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    if (subCode != CONSOLE_CMD_CHRONO)
        return;
    if (lParam == CHRONO_OPEN) {
        ui::TemplatePage* mainDialog = Context().TheMainDialog;
        // Without a main dialog the stopwatch is made with no owner.
        wxWindow* frame = mainDialog != nullptr ? mainDialog->GetParent() : nullptr;
        Make({frame, wxID_ANY, wxDefaultPosition, wxDefaultSize});
    } else if (lParam == CHRONO_CLOSE) {
        DestroyWindow();
    }
}

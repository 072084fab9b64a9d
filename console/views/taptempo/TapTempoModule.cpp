/*
 * Opens the window on its menu button and passes meter levels on to it. OnButton takes the main
 * dialog's parent as owner and calls Make, which removes the earlier window and registers the new
 * one only once its creation has succeeded. Dialog looks the registered window up on each call, so
 * a level that arrives with no window open is dropped.
 */
#include "console/views/taptempo/TapTempoModule.h"

#include "console/context/ConsoleContext.h"
#include "console/views/taptempo/TapTempoDialog.h"
#include "ui/TemplateDialog.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kTapTempoButtons[] = {IDM_TAP_TEMPO_VU};

}  // namespace

// The pack pointer and the meter flags are kept as references, so the caller's variables have to
// outlive the module. Values set after construction still count at the next Make.
TapTempoModule::TapTempoModule(ConsoleContext& context, const ui::ResourceSource* const& pack,
                               const int32_t& meterFlags)
    : ViewModule(context), m_pack(pack), m_meterFlags(meterFlags)
{
}

std::span<const int> TapTempoModule::ButtonIds() const
{
    return kTapTempoButtons;
}

CTapTempoVUDialog* TapTempoModule::Dialog() const
{
    return dynamic_cast<CTapTempoVUDialog*>(Window());
}

wxWindow* TapTempoModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    if (m_pack == nullptr)
        return nullptr;
    ui::TemplatePage* mainDialog = Context().TheMainDialog;
    auto* dialog = new CTapTempoVUDialog(Context(), mainDialog != nullptr ? ui::HandleOf(mainDialog) : ui::kNoWindow,
                                         m_meterFlags);
    if (!dialog->Create(place.parent, *m_pack)) {
        dialog->Destroy();
        return nullptr;
    }
    SetWindow(dialog);
    if (place.shown)
        dialog->Show();
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "taptempo:open\n");
    return dialog;
}

void TapTempoModule::OnButton(int id)
{
    if (id != IDM_TAP_TEMPO_VU)
        return;
    ui::TemplatePage* mainDialog = Context().TheMainDialog;
    Make({mainDialog != nullptr ? mainDialog->GetParent() : nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize, true});
}

void TapTempoModule::ShowLevel(int level)
{
    if (CTapTempoVUDialog* dialog = Dialog())
        dialog->ShowLevel(level);
}

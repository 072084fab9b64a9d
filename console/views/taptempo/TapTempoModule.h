#pragma once
// The "TapTempo / VUmeter" window's module: the setup menu's row 32889 destroys an open window
// and makes it again over the desktop frame, shown; the meter's level posts reach its bar while
// it exists.
#include "console/views/ViewModule.h"

#include <cstdint>
#include <span>

namespace ui {
class ResourceSource;
}
class CTapTempoVUDialog;

inline constexpr int IDM_TAP_TEMPO_VU = 32889;
// The meter's level post to the main dialog (lParam 0..100), which hands it to the bar.
inline constexpr uint32_t METER_LEVEL_POST = 1026;

class TapTempoModule : public ViewModule {
public:
    // pack: the main dialog's screen pack; meterFlags: the meters the start-up opened (both read
    // when a window is made).
    TapTempoModule(ConsoleContext& context, const ui::ResourceSource* const& pack, const int32_t& meterFlags);

    const char* Name() const override { return "Tap tempo"; }
    // The window over place.parent (the desktop frame), at its own place.
    wxWindow* Make(const ViewPlace& place) override;
    std::span<const int> ButtonIds() const override;
    void OnButton(int id) override;

    CTapTempoVUDialog* Dialog() const;
    // The meter's reading on the bar (nothing while the window is not there).
    void ShowLevel(int level);

private:
    const ui::ResourceSource* const& m_pack;
    const int32_t& m_meterFlags;
};

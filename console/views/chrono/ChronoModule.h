#pragma once
// The stopwatch's module: sub-code 48 of the console command opens it (lParam 1: any stopwatch
// window destroyed and a new one made over the desktop frame) and closes it (lParam 2). A window
// that closed itself (Escape) is found gone by its handle.
#include "console/views/ViewModule.h"

#include <cstdint>
#include <span>

namespace ui {
class ResourceSource;
}

inline constexpr int64_t CHRONO_OPEN = 1;
inline constexpr int64_t CHRONO_CLOSE = 2;

class ChronoModule : public ViewModule {
public:
    // pack: the main dialog's screen pack, read when a window is made (null: none is made).
    ChronoModule(ConsoleContext& context, const ui::ResourceSource* const& pack);

    const char* Name() const override { return "Chrono"; }
    // A stopwatch over place.parent (the desktop frame); its place is its own.
    wxWindow* Make(const ViewPlace& place) override;
    std::span<const uint64_t> SubCodes() const override;
    void OnConsoleCommand(uint64_t subCode, int64_t lParam) override;

private:
    const ui::ResourceSource* const& m_pack;
};

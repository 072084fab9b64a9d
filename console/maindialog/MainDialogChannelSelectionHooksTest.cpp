// The grid selection and the cue reload that the main dialog lends the views through the
// console's context, filled while the dialog exists.
#include "console/context/ConsoleContext.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/OpenedConsoleFixture.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ChannelSelectionHooks : public maindialog::test::OpenedConsoleFixture {};

TEST_F(ChannelSelectionHooks, AViewsMaskReplacesTheGridsSelectionAndTheReloadMarksTheShow)
{
    if (IsSkipped() || HasFatalFailure() || dialog == nullptr)
        return;
    ::ChannelSelectionHooks& hooks = MainConsoleContext().ChannelSelection;
    ASSERT_TRUE(hooks.selectChannelsFromMask);
    ASSERT_TRUE(hooks.reloadCurrentCueLevels);
    LiveOutputState& live = console->Live();
    live.channelFlags[3].fetch_or(CHF_SELECTED);
    // The same selection as the dialog's own, through the hook.
    std::vector<uint8_t> mask(CONSOLE_CHANNELS, 0);
    hooks.selectChannelsFromMask(mask.data());
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        EXPECT_EQ(live.channelFlags[c].load() & CHF_SELECTED, 0) << c;
    Show().modified.store(0);
    hooks.reloadCurrentCueLevels();
    EXPECT_EQ(Show().modified.load(), 1);
}

}  // namespace

#pragma once
// The main dialog on the ML screen pack with its show opened and no transport-key filter: the
// fixture of the tests that drive the running console through its commands (network text
// commands, macros), with the strip and output probes they share.
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/views/submasters/SubMastersModule.h"

#include <cstring>

namespace maindialog::test {

class OpenedConsoleFixture : public MainDialogFixture {
protected:
    // Derived set-ups go on only when the dialog is there: !IsSkipped() && !HasFatalFailure().
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        transportKeys = false;
        Start(kPackCases[1].suffix, kPackCases[1].sizeClass);
        if (HasFatalFailure() || dialog == nullptr)
            return;
        dialog->FinishShowOpening();
    }
    CueTransport& Transport() { return console->Transport(); }
    // Strip 3 of the page shown, named "Three", holding channel 1 at full with its preset at 100.
    void LoadStripThreeOnChannelOne()
    {
        ASSERT_NE(dialog->SubPages().Bank(), nullptr);
        SubMasterSlot slot{};
        std::strcpy(slot.name, "Three");
        slot.levels[0] = 255;
        slot.presetLevel = 100;
        dialog->SubPages().LoadStrip(2, slot);
    }
    // One byte of the output frame (channel from 1), read between ticks.
    uint8_t OutputLevel(int channel)
    {
        TransportAccess access(Transport().Guard());
        return console->Live().outputFrame[channel - 1];
    }
};

}  // namespace maindialog::test

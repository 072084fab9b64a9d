// Udpshim: the network engines' driver file. It carries no code; its version record is what the
// sACN and Art-Net engines show as their driver in the engine info dialog.
#include "engines/common/DriverVersionRecord.h"

namespace {

constexpr uint16_t LANGUAGE_FRENCH_SWITZERLAND = 0x100C;
constexpr uint16_t CODE_PAGE_UNICODE = 1200;

}  // namespace

extern "C" __attribute__((used, section(".brevantor_version"), visibility("default")))
const DriverVersionRecord UDPSHIM_VERSION_RECORD = {
    .signature = "BREVANTOR_VER_1",
    .fileVersion = {4, 3, 5, 1},
    .productVersion = {4, 3, 5, 1},
    .translationCount = 1,
    .translations = {{
        .language = LANGUAGE_FRENCH_SWITZERLAND,
        .codePage = CODE_PAGE_UNICODE,
        .strings =
            {
                .companyName = "Kelmarin",
                .fileDescription = "Brevantor UDP/IP-DMX Network Driver",
                .fileVersion = "4.3.5.1",
                .productVersion = "4.3.5.1",
                .internalName = "Udpshim.dll",
                .originalFilename = "Udpshim.dll",
                .productName = "UDP-DMX Network Driver",
            },
    }},
};

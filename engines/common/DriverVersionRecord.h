#pragma once
// The version record a driver library carries, read from the file without loading it (the
// engines show the provider and version of their driver in the info dialog). It sits in the ELF
// section DRIVER_VERSION_SECTION; texts are 8-bit, NUL-terminated.
#include <cstddef>
#include <cstdint>

inline constexpr const char* DRIVER_VERSION_SECTION = ".brevantor_version";
inline constexpr char DRIVER_VERSION_SIGNATURE[16] = "BREVANTOR_VER_1";
inline constexpr int DRIVER_VERSION_MAX_TRANSLATIONS = 4;
inline constexpr uint16_t LANGUAGE_EN_US = 1033;

#pragma pack(push, 1)

struct DriverVersionStrings {
    char companyName[64];
    char fileDescription[64];
    char fileVersion[24];
    char productVersion[24];
    char internalName[32];
    char originalFilename[32];
    char productName[64];
};
static_assert(sizeof(DriverVersionStrings) == 304);

struct DriverVersionTranslation {
    uint16_t language;  // e.g. 0x100C French (Switzerland), 1033 English (US)
    uint16_t codePage;
    DriverVersionStrings strings;
};
static_assert(sizeof(DriverVersionTranslation) == 308);

struct DriverVersionRecord {
    char signature[16];       // DRIVER_VERSION_SIGNATURE
    uint16_t fileVersion[4];  // most significant first: 4, 3, 5, 1
    uint16_t productVersion[4];
    uint32_t translationCount;  // entries of translations in use
    DriverVersionTranslation translations[DRIVER_VERSION_MAX_TRANSLATIONS];
};
static_assert(sizeof(DriverVersionRecord) == 36 + 4 * 308);
static_assert(offsetof(DriverVersionRecord, translations) == 36);

#pragma pack(pop)

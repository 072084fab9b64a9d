#pragma once
// The texts of the engine info dialog: which device the engine drives, and who made its driver
// in which version (read from the driver file's version record).
#include <optional>
#include <string>

#include "engines/common/DriverVersionRecord.h"

inline constexpr const char* ENGINE_VERSION_TEXT = "4.3.5.1";
inline constexpr const char* NO_DRIVER_VERSION_TEXT = "-.-.-.-";
inline constexpr const char* NO_DRIVER_PROVIDER_TEXT = "----";

// The version record of a driver file, or nothing when the file, its section or the record
// cannot be read or is damaged.
std::optional<DriverVersionRecord> ReadDriverVersionRecord(const std::string& driverFile);

// CompanyName and ProductName of the English (US) translation, or of the first one when there
// is none; false when the record or a value is missing.
bool ReadDriverVersionStrings(const std::string& driverFile, std::string* company, std::string* product);

// The info text's last line when the engine's output thread runs without real-time priority.
inline constexpr const char* BEST_EFFORT_OUTPUT_TIMING_NOTE = "Output timing : best effort (no real-time scheduling)";

// "Brevantor DMX Engine\nversion  4.3.5.1\n\nDMX Device :  <device>"
std::string BuildEngineInfoText(const std::string& deviceName);

// "Provider :  <company>    <product>\nDriver version : a.b.c.d", with placeholders for what
// cannot be read.
std::string BuildDriverText(const std::string& driverFile);

// Folder of the shared libraries: the program's own in an install folder, bin/../lib in the build.
std::string EngineLibraryFolder();

#pragma once
// Streamward's start and end: the console's colour table, then the main dialog run modally.
namespace streamward {

inline constexpr const char* STREAMWARD_START_ERROR_TEXT = "Erreur d'Initialisation.";

class CStreamwardApp {
public:
    // Runs the whole program; the exit code (0, or 1 when the start failed).
    int InitInstance();
};

}  // namespace streamward

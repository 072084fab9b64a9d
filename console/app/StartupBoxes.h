#pragma once
// The start-up's error texts and box types, the plain boxes they are shown in (captioned
// "Brevantor  4.3.5.1"; in test mode each also writes a "box:" line on standard error), and the
// process exit status an end code gives.
#include <cstdint>
#include <string>

// Box types as the start-up names them: the low four bits the buttons, then the picture, then the
// modality.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
// Answers.
inline constexpr int ID_BOX_OK = 1;
inline constexpr int ID_BOX_YES = 6;
inline constexpr int ID_BOX_NO = 7;

// The start-up's end codes.
inline constexpr int32_t STARTUP_NOT_INSTALLED = 1010;
inline constexpr int32_t STARTUP_RESOURCES = 1020;
inline constexpr int32_t STARTUP_MIDI = 1021;
inline constexpr int32_t STARTUP_NOT_STARTED = 1022;
inline constexpr int32_t STARTUP_ALREADY_RUNNING = 1023;
inline constexpr int32_t STARTUP_NO_INSTANCE_LOCK = 1024;
inline constexpr int32_t STARTUP_COMPONENT = 1026;
inline constexpr int32_t STARTUP_USER_SETUP = 1031;
inline constexpr int32_t STARTUP_SPLASH = 1032;
inline constexpr int32_t STARTUP_SYSTEM_CHECKS = 1033;
inline constexpr int32_t STARTUP_DMX_START = 1034;
inline constexpr int32_t STARTUP_RECORDS = 1036;
inline constexpr int32_t STARTUP_MAIN_DIALOG = 1042;

// The texts (UTF-8) of the boxes shown at the point of failure.
inline constexpr const char* TEXT_NOT_INSTALLED =
    "Brevantor est introuvable, a été supprimé\nou n'a pas été correctement "
    "installé.\n\nRéinstallez Brevantor avec le programme de Setup original.";
inline constexpr const char* TEXT_COMPONENTS_MISSING =
    "Certains composants de l'application sont introuvables.\nLe programme va s'arrêter.";
inline constexpr const char* TEXT_DISPLAY_TOO_SMALL =
    "Affichage d'écran insuffisant.\n(1200 x 768 x 24bpp au minimum)\nLe programme va s'arrêter.";
inline constexpr const char* TEXT_USER_SETUP =
    "Erreur de Setup Utilisateur.\nBrevantor ne peut pas démarrer.\nRéinstallez "
    "l'application.";
// The exit's box for every code above 1024, a printf form taking the code.
inline constexpr const char* TEXT_EXIT_ERROR_FORM =
    "Brevantor a provoqué une erreur,\nou a été arrêté par l'utilisateur.\nCode erreur  :  %d.";

// The text and box type of 1020, 1021 and 1023; any other code: "" and 0.
std::string GetStartupErrorText(int32_t code);
uint32_t GetStartupErrorBoxType(int32_t code);

// A plain modal box with the product caption; returns the answer (ID_BOX_OK, ID_BOX_YES or
// ID_BOX_NO; a closed question answers No).
int ShowPlainBox(const std::string& utf8Text, uint32_t type);
// The "box:<kind>:<text>" line a box writes in test mode (kind: error, warn, questwarn, info).
std::string PlainBoxLine(const std::string& utf8Text, uint32_t type);

// The process exit status of a result: the code less 1000 above 1000, the code itself otherwise,
// cut to 0..255.
int ExitStatusOf(int32_t result);

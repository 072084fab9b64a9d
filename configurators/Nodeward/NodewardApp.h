#pragma once
// Nodeward's start and end: the console's colour table, the help page, the random generator, then
// the main dialog run modally.
namespace nodeward {

inline constexpr const char* NODEWARD_START_ERROR_TEXT =
    "Nodeward a provoqué une erreur système.\n\nQuittez le programme et recommencez.";

class CNodewardApp {
public:
    // Runs the whole program; the exit code (0, or 1 when the start failed).
    int InitInstance();
};

// Seeds rand() from the clock and the pointer, then draws and drops a few numbers, so that two
// runs started alike draw different addresses.
void SeedRandomGenerator();

}  // namespace nodeward

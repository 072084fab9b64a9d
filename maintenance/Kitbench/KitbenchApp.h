#pragma once
// Kitbench's start and end: the console's colour table, the page of the command line, then the
// main dialog run modally.
namespace kitbench {

class CKitbenchApp {
public:
    // Runs the whole program; the exit code: 0, also when the main dialog ended at once (the
    // product page's system error), 1 when the colour table cannot be made (nothing is shown).
    int InitInstance(int argc, const char* const* argv);
};

}  // namespace kitbench

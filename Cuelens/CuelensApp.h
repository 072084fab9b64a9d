#pragma once
// Cuelens's application: the tables mapped, the path from the command line, the dialog run.
#include <string>

namespace cuelens {

class CCuelensApp {
public:
    // The arguments after the program's name, joined by blanks, are the path of the file to open.
    int InitInstance(int argc, char** argv);
};

std::string JoinedArguments(int argc, char** argv);

}  // namespace cuelens

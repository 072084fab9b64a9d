// Relauncher, the restarter: starts the console again once its old process has gone.
#include "companions/Relauncher/Restarter.h"

int main(int argc, char** argv)
{
    return RestarterWinMain(std::vector<std::string>(argv + 1, argv + argc));
}

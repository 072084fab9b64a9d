/*
 * Runs the virtual engine and returns RunEngine's result as exit code.
 */
#include "engines/virtual/VirtualEngine.h"

int main()
{
    VirtualEngine engine;
    return RunEngine(engine);
}

// DrivexS: the sACN (E1.31) output engine.
#include "engines/sacn/SacnEngine.h"

int main()
{
    sacn::SacnEngine family;
    return RunEngine(family);
}

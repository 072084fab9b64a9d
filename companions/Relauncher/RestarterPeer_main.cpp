// The console the restarter's tests watch and restart. With "wait" it runs until it is killed;
// without arguments (as the restarter starts it) it writes "started <pid> <session id>" to the
// file BREVANTOR_RESTART_MARKER names, and ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        for (;;)
            pause();
    }
    const char* marker = std::getenv("BREVANTOR_RESTART_MARKER");
    if (!marker)
        return 2;
    FILE* out = std::fopen(marker, "w");
    if (!out)
        return 3;
    std::fprintf(out, "started %d %d\n", static_cast<int>(getpid()), static_cast<int>(getsid(0)));
    return std::fclose(out) == 0 ? 0 : 4;
}

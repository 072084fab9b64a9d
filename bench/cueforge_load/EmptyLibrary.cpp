// A shared library with one export and nothing else: what loading any library costs, for the
// cueforge_load benchmark's baseline.
extern "C" int BenchEmptyLibrary()
{
    return 0;
}

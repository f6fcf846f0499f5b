// Start-up: the runtime's C start-up code has run by now; hand over to the
// program body, which ends the process itself.
#include "benchmark.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return RunBenchmark();
}

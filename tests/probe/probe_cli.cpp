// Runs tamsolvine.exe to its results without a user: waits until both
// buttons are enabled, prints the two counts as the window shows them, then
// (optionally once a file appears, so that a picture can be taken first)
// closes the window as a user would and passes on the program's exit code.
//
//   probe_cli TAMSOLVINE_EXE [--hold FILE] [--timeout SECONDS]
//
// Exit code: the program's own, or 70 when the probe had to give up (the
// program is then ended).
#include "probe.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kProbeFailed = 70;

std::wstring PathArgument(const char* arg)
{
    return arg[0] == '/' ? WindowsPathFromUnix(arg) : Widen(arg);
}

int GiveUp(Program* program, const std::string& why)
{
    std::fprintf(stderr, "probe: %s\n", why.c_str());
    EndProgram(program);
    return kProbeFailed;
}

bool WaitForFile(const std::wstring& path, DWORD timeoutMs)
{
    const double start = NowMs();
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (NowMs() - start > timeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

bool ButtonsEnabled(const Sample& s)
{
    return s.alive && s.exitEnabled && s.updatesEnabled;
}

} // namespace

int main(int argc, char** argv)
{
    // Read by shell scripts: plain "\n" line ends.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TAMSOLVINE_EXE [--hold FILE] [--timeout SECONDS]\n", argv[0]);
        return 2;
    }
    const std::wstring exe = PathArgument(argv[1]);
    std::wstring hold;
    DWORD timeoutMs = 120000;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hold") == 0)
            hold = PathArgument(argv[i + 1]);
        else if (std::strcmp(argv[i], "--timeout") == 0)
            timeoutMs = static_cast<DWORD>(std::atoi(argv[i + 1])) * 1000;
    }

    Program program;
    std::string why;
    ResultControls controls;
    if (!StartProgram(exe, 0, &program, &why) || !WaitForProgramWindow(&program, 60000, &why) ||
        !FindResultControls(program.window, &controls, &why))
        return GiveUp(&program, why);

    std::vector<Sample> samples;
    if (!Observe(program, controls, timeoutMs, ButtonsEnabled, &samples))
        return GiveUp(&program, IsRunning(program)
                                    ? "gave up waiting for both buttons to be enabled"
                                    : "the program ended before both buttons were enabled");
    std::printf("left count: %s\nright count: %s\nready\n", Narrow(TextOf(controls.left)).c_str(),
                Narrow(TextOf(controls.right)).c_str());
    std::fflush(stdout);

    if (!hold.empty() && !WaitForFile(hold, timeoutMs))
        return GiveUp(&program, "gave up waiting for " + Narrow(hold));

    RequestClose(program.window, kCloseSysCommand);
    DWORD code = 0;
    if (!WaitForExit(&program, 15000, &code))
        return GiveUp(&program, "gave up after 15 s waiting for the program to end on the close request");
    std::printf("tamsolvine ended with exit code %lu\n", code);
    EndProgram(&program);
    return static_cast<int>(code);
}

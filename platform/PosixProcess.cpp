#include "platform/Process.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace umorvek::platform {

void KeepSecretsInProcess()
{
    const rlimit NoCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
    // Also covers core handlers that pipe dumps to a program and ignore the limit.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

} // namespace umorvek::platform

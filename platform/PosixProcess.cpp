#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace umorvek::platform {

void FillRandom(void* Bytes, std::size_t Count)
{
    auto* Out = static_cast<unsigned char*>(Bytes);
    while (Count > 0) {
        const ssize_t Got = ::getrandom(Out, Count, 0);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            TIoError::ThrowSystemCode(errno);
        }
        // A large request may be met in part: 300 wanted and 256 got leaves 44 for the next round.
        Out += Got;
        Count -= static_cast<std::size_t>(Got);
    }
}

void KeepSecretsInProcess()
{
    const rlimit NoCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
    // Also covers core handlers that pipe dumps to a program and ignore the limit.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    // With argc 0, argv + 1 would lie past the range's end.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

unsigned UsableProcessors()
{
    // Asked once: every run state asks, a run side by side one per file.
    static const unsigned Count = [] {
        cpu_set_t Set;
        if (::sched_getaffinity(0, sizeof Set, &Set) != 0)
            return 1u;
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&Set)));
    }();
    return Count;
}

std::size_t OpenFilesLimit()
{
    struct rlimit Limit;
    if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return 1u << 20;
    return static_cast<std::size_t>(Limit.rlim_cur);
}

void ReserveOpenFiles(std::size_t Count)
{
    const int Any = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (Any < 0)
        return;
    // A descriptor at Count grows the table to hold it; beyond the limit, the
    // table stays as it is and grows as files are opened.
    const int High = ::fcntl(Any, F_DUPFD_CLOEXEC, static_cast<int>(std::min<std::size_t>(Count, OpenFilesLimit() - 1)));
    if (High >= 0)
        ::close(High);
    ::close(Any);
}

} // namespace umorvek::platform

#include "Process.h"

#include "core/Error.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vrtq
{

void UseUtf8CharacterType()
{
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const std::string_view codeset = ::nl_langinfo(CODESET);
        if (codeset == "UTF-8" || codeset == "utf8")
            return;
    }
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

struct EndRequests::Impl {
    int fd = -1;
};

EndRequests::EndRequests()
    : impl_(std::make_unique<Impl>())
{
    sigset_t signals;
    ::sigemptyset(&signals);
    ::sigaddset(&signals, SIGINT);
    ::sigaddset(&signals, SIGTERM);
    // nohup asked the program to outlive its terminal.
    struct sigaction hangup {
    };
    if (::sigaction(SIGHUP, nullptr, &hangup) != 0 || hangup.sa_handler != SIG_IGN)
        ::sigaddset(&signals, SIGHUP);

    // Blocked in this thread and so in every thread started after it, the signals wait for
    // the descriptor: no handler runs, neither ours nor the one the client library installs
    // on its first call, which would shut the database engine down under the window.
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        throw Error("Cannot block the signals that end the program");
    impl_->fd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (impl_->fd < 0)
        throw Error(std::string("Cannot watch the signals that end the program: ") + std::strerror(errno));
}

// The signals stay blocked: one that comes while the process ends is dropped instead of
// cutting that end short.
EndRequests::~EndRequests()
{
    ::close(impl_->fd);
}

int EndRequests::Descriptor() const
{
    return impl_->fd;
}

bool EndRequests::Take()
{
    bool any = false;
    signalfd_siginfo request;
    for (;;) {
        const ssize_t got = ::read(impl_->fd, &request, sizeof request);
        if (got == static_cast<ssize_t>(sizeof request)) {
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return any;
    }
}

} // namespace vrtq

// Stands in for the ERP's main program. It only has to exist as a process with this image path;
// it does nothing and ends cleanly on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>

int main() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // A shell starts background jobs with SIGINT ignored, and an ignored signal is dropped rather than
    // left pending; blocked signals with their default action stay pending until sigwait takes them.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (sigprocmask(SIG_BLOCK, &stop, nullptr) != 0) {
        std::perror("sigprocmask");
        return 1;
    }
    int received = 0;
    if (sigwait(&stop, &received) != 0) {
        std::perror("sigwait");
        return 1;
    }
    return 0;
}

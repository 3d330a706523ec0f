// Stands in for the system's programs in process tests: it does nothing but wait to be ended.
#include <csignal>
#include <unistd.h>

int main() {
    std::signal(SIGTERM, SIG_DFL);
    // A copy left behind by a crashed test ends by itself.
    alarm(300);
    for (;;)
        pause();
}

// Stands in for the relay in the idle benchmark: a program that runs, under the relay copy's name,
// until it is told to end.
#include <unistd.h>

int main() {
    for (;;)
        pause();
}

// Starts the program given as its argument as the relay starts its browser, prints "CHILD <pid>"
// and waits to be killed: the test then looks whether the child went with it.
#include "relay/devtools/BrowserProcess.h"
#include "relay/devtools/DevToolsPipe.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    BrowserProcess browser;
    if (!browser.start(QString::fromLocal8Bit(argv[1]), {}))
        return 1;
    const auto pipe = browser.takePipe();
    std::printf("CHILD %lld\n", static_cast<long long>(browser.pid()));
    std::fflush(stdout);
    return app.exec();
}

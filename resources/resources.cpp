// Resources of a static library must be registered once by the program that links them; the
// notifier does so through this function.
#include <QtGlobal>

void qorvaInitResources() {
    // Q_INIT_RESOURCE must be used outside any namespace: it declares the registration function
    // that rcc generated for the .qrc file of the same base name.
    Q_INIT_RESOURCE(qorva);
}

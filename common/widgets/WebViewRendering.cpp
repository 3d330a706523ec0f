/*
 * Picks the drawing backend for browser views by trying to create an OpenGL context once; the
 * probe context is thrown away, and a switch to software is logged.
 */
#include "common/widgets/WebViewRendering.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {
Q_LOGGING_CATEGORY(lcRendering, "qorva.rendering")
}

namespace WebViewRendering {

bool chooseForDisplay() {
    QOpenGLContext probe;
    // A context that can be created means OpenGL works here, so the default backend stays.
    if (probe.create())
        return false;
    qCInfo(lcRendering) << "no OpenGL context on this display: browser views drawn in software";
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

} // namespace WebViewRendering

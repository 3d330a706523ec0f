/*
 * A fixed-size dialog with a busy indicator and a message, kept on top and centred on the primary
 * screen. Every way of closing it, from the window frame or by Escape through reject, asks
 * mayClose and is refused while that answers false.
 */
#pragma once

#include "relay/engine/EngineApplication.h"
#include "relay/engine/EngineMessages.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <functional>

// Shown while a shutdown waits for the console; it may be closed only once the engine has ended.
class ShutdownWaitWindow final : public QDialog, public EngineApplication::WaitWindow {
public:
    ShutdownWaitWindow(const EngineMessages& messages, std::function<bool()> mayClose)
        : m_mayClose(std::move(mayClose)) {
        setWindowTitle(messages.AguardeFinalizandoServico);
        setWindowFlags(Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint);
        setFixedSize(298, 124);

        // The layouts and widgets are parented to the dialog and are deleted with it.
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* panel = new QFrame(this);
        panel->setFixedWidth(81);
        panel->setFrameShape(QFrame::NoFrame);
        auto* panelLayout = new QVBoxLayout(panel);
        auto* activity = new QProgressBar(panel);
        activity->setRange(0, 0); // busy: animates without a value
        activity->setTextVisible(false);
        activity->setOrientation(Qt::Vertical);
        activity->setFixedSize(24, 64);
        panelLayout->addWidget(activity, 0, Qt::AlignCenter);
        layout->addWidget(panel);

        auto* label = new QLabel(messages.FinalizandoThreads, this);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setMargin(8);
        QFont font = label->font();
        font.setPointSize(10);
        label->setFont(font);
        layout->addWidget(label, 1);

        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event keeps the window open, for example when the frame's close button is
        // pressed before the engine has ended.
        if (m_mayClose())
            event->accept();
        else
            event->ignore();
    }
    // Escape reaches the dialog through reject; without this check, it would close the window
    // whatever mayClose answers.
    void reject() override {
        if (m_mayClose())
            QDialog::reject();
    }

private:
    std::function<bool()> m_mayClose;
};

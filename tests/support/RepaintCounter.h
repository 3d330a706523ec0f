#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts how often a window is asked to repaint.
class RepaintCounter final : public QObject {
public:
    explicit RepaintCounter(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

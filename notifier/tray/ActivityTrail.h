#pragma once

#include <QObject>

// Notes for the crash log what the user does in any window of the program: a window shown or
// hidden, a button pressed, a menu item chosen. Installed once on the application.
class ActivityTrail final : public QObject {
    Q_OBJECT
public:
    explicit ActivityTrail(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

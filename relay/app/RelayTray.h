#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

// The relay's icon in the notification area and its menu (menuNotificacao). The rest of the relay
// sees only the signals; where the desktop has no notification area the relay runs on without it.
class RelayTray : public QObject {
    Q_OBJECT
public:
    explicit RelayTray(QObject* parent = nullptr);

    void show();

    // What the relay is doing when it is not its usual work (why it does not start, for example):
    // shown beside the name on the icon, and announced once. Empty text clears it.
    void setStatus(const QString& status);
    const QString& status() const { return m_status; }

    QMenu& menu() { return m_menu; }
    // The picture the notification area shows.
    QIcon picture() const { return m_picture; }
    // The menu entry with this caption, for tests.
    QAction* action(const QString& caption) const;

signals:
    void finalizarChosen();   // F1
    void mostrarChatChosen(); // M1
    void novoLoginChosen();   // E1

private:
    QMenu m_menu;
    QIcon m_picture;
    QString m_status;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

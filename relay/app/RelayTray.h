#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

// The relay's icon in the notification area and its menu (menuNotificacao). The rest of the relay
// sees only the signals; where the desktop has no notification area the relay runs on without it.
class RelayTray : public QObject {
    Q_OBJECT
public:
    explicit RelayTray(QObject* parent = nullptr);

    void show();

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
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

// The notifier's icon in the notification area and its menu. The rest of the program sees only
// the signals; where the desktop has no notification area the program runs on without it.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    void show();

    bool soundChecked() const { return m_sound->isChecked(); }
    void setSoundChecked(bool on) { m_sound->setChecked(on); }

    QMenu& menu() { return m_menu; }
    // The tooltip: the program's name, then a line on WhatsApp when there is one.
    void setWhatsAppLine(const QString& line);
    QString toolTip() const;
    // The menu entry with this caption, for tests.
    QAction* action(const QString& caption) const;

signals:
    void aniversariantesChosen();
    void contasPagarChosen();
    void contasReceberChosen();
    void locacoesChosen();
    void historicoChosen();
    void configuracaoChosen();
    void soundChosen();
    void sairChosen();

private:
    QMenu m_menu;
    QAction* m_sound = nullptr;
    QString m_whatsAppLine;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

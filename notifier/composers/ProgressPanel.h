#pragma once

#include <QDateTime>
#include <QFrame>

#include <memory>

class Clock;
class QLabel;
class QLineEdit;
class QPushButton;
class SystemClock;
class Timer;

// The panel a composer shows while it sends: a caption, optionally the customer on its way, and
// "Parar", which asks the walk to stop after the message on its way.
class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    // The shortest time between two repaints of the panel while it is up.
    static constexpr int kRefreshMs = 250;

    // `withCustomer` adds the boxes "Aniversariante" and "Email". `clock` paces the repaints
    // (null: the system's clock).
    ProgressPanel(bool withCustomer, QWidget* parent = nullptr, Clock* clock = nullptr);
    ~ProgressPanel() override;

    // Shows the panel with `caption` (and the customer). Its boxes hold the texts at once; the
    // window repaints the panel as its event loop next runs (a send lets it run), but at most every
    // kRefreshMs, then with the latest texts: a repaint of a composer's window can cost as much as
    // sending a message (the whole window is composed again), and a walk sends dozens a second.
    void mostra(const QString& caption, const QString& nome = QString(), const QString& email = QString());
    void esconde();

    QLabel* caption() const { return m_caption; }
    QLineEdit* nome() const { return m_nome; }
    QLineEdit* email() const { return m_email; }
    QPushButton* parar() const { return m_parar; }

signals:
    void pararClicked();

private:
    // The texts now in the boxes go on screen.
    void refresh();

    std::unique_ptr<SystemClock> m_systemClock;
    Clock& m_clock;
    // Goes before the clock it runs on.
    std::unique_ptr<Timer> m_refresh;
    // When the panel's texts last went on screen; invalid while it is hidden.
    QDateTime m_refreshed;
    QLabel* m_caption = nullptr;
    QLineEdit* m_nome = nullptr;
    QLineEdit* m_email = nullptr;
    QPushButton* m_parar = nullptr;
};

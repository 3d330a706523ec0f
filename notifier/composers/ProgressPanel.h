#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;

// The panel a composer shows while it sends: a caption, optionally the customer on its way, and
// "Parar", which asks the walk to stop after the message on its way.
class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    // `withCustomer` adds the boxes "Aniversariante" and "Email".
    ProgressPanel(bool withCustomer, QWidget* parent = nullptr);

    // Shows the panel with `caption` (and the customer) and lets the window repaint.
    void mostra(const QString& caption, const QString& nome = QString(), const QString& email = QString());
    void esconde();

    QLabel* caption() const { return m_caption; }
    QLineEdit* nome() const { return m_nome; }
    QLineEdit* email() const { return m_email; }
    QPushButton* parar() const { return m_parar; }

signals:
    void pararClicked();

private:
    QLabel* m_caption = nullptr;
    QLineEdit* m_nome = nullptr;
    QLineEdit* m_email = nullptr;
    QPushButton* m_parar = nullptr;
};

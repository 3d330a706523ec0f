/*
 * Runs the sending panel, whose texts change at every message but whose repaints are at least
 * kRefreshMs apart. mostra sets the texts and then either repaints at once or disables updates and
 * starts a timer. refresh, run by that timer or called directly, turns updates back on. esconde
 * hides the panel and resets the pacing.
 */
#include "notifier/composers/ProgressPanel.h"

#include "common/platform/Clock.h"
#include "common/platform/Timer.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ProgressPanel::ProgressPanel(bool withCustomer, QWidget* parent, Clock* clock)
    : QFrame(parent)
    , m_systemClock(clock ? nullptr : std::make_unique<SystemClock>())
    , m_clock(clock ? *clock : *m_systemClock) {
    m_refresh = std::make_unique<Timer>(m_clock, kRefreshMs);
    connect(m_refresh.get(), &Timer::timeout, this, &ProgressPanel::refresh);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    m_caption = new QLabel(QStringLiteral("Enviando..."), this);
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_caption);
    if (withCustomer) {
        auto* form = new QFormLayout;
        m_nome = new QLineEdit(this);
        m_email = new QLineEdit(this);
        for (QLineEdit* box : {m_nome, m_email}) {
            box->setReadOnly(true);
            box->setMinimumWidth(260);
        }
        auto* nomeLabel = new QLabel(QStringLiteral("Aniversariante"), this);
        auto* emailLabel = new QLabel(QStringLiteral("Email"), this);
        nomeLabel->setBuddy(m_nome);
        emailLabel->setBuddy(m_email);
        m_nome->setAccessibleName(nomeLabel->text());
        m_email->setAccessibleName(emailLabel->text());
        form->addRow(nomeLabel, m_nome);
        form->addRow(emailLabel, m_email);
        layout->addLayout(form);
        m_parar = new QPushButton(QStringLiteral("Parar"), this);
        m_parar->setAccessibleName(m_parar->text());
        m_parar->setToolTip(QStringLiteral("Parar depois da mensagem que está sendo enviada"));
        layout->addWidget(m_parar, 0, Qt::AlignCenter);
        connect(m_parar, &QPushButton::clicked, this, [this] {
            m_parar->setEnabled(false);
            emit pararClicked();
        });
    }
    hide();
}

ProgressPanel::~ProgressPanel() = default;

void ProgressPanel::mostra(const QString& caption, const QString& nome, const QString& email) {
    // "Parar" is enabled again only when the panel comes up, so a click holds for the rest of the
    // walk.
    if (!isVisible() && m_parar)
        m_parar->setEnabled(true);
    const QDateTime now = m_clock.now();
    // With no earlier repaint, `since` counts as a full interval so the panel paints at once.
    const qint64 since = m_refreshed.isValid() ? m_refreshed.msecsTo(now) : kRefreshMs;
    // A negative interval, after the clock went back, also repaints at once. Example: 100 ms after
    // the last repaint the timer is set to 150 ms, and further calls before it fires only change
    // the texts.
    if (!isVisible() || since >= kRefreshMs || since < 0) {
        refresh();
    } else if (!m_refresh->isActive()) {
        // The texts change below without a repaint; the timer puts the latest ones on screen.
        setUpdatesEnabled(false);
        m_refresh->setInterval(int(kRefreshMs - since));
        m_refresh->start();
    }
    m_caption->setText(caption);
    if (m_nome) {
        m_nome->setText(nome);
        m_email->setText(email);
    }
    show();
    raise();
    if (parentWidget()) {
        // Centred over the composer.
        const QSize size = sizeHint();
        // The size hint decides the place, so the panel is centred before the resize that gives it
        // that size.
        move((parentWidget()->width() - size.width()) / 2, (parentWidget()->height() - size.height()) / 2);
        resize(size);
    }
}

void ProgressPanel::esconde() {
    hide();
    m_refresh->stop();
    setUpdatesEnabled(true);
    // An invalid time makes the next mostra repaint at once.
    m_refreshed = QDateTime();
}

void ProgressPanel::refresh() {
    // Stopped first so that a direct call leaves no pending timeout behind.
    m_refresh->stop();
    m_refreshed = m_clock.now();
    // Enabling updates repaints the whole panel.
    setUpdatesEnabled(true);
}

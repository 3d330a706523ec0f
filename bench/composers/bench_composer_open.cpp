// The e-mail composer opened with the default letter: the time from creating the window until the
// letter takes keys (a key typed into the editor shows in the exported letter), and the
// proportional memory of this program with every process below it while the composer is open.
// One opening per run, so that every run starts cold; prints one line of figures.
//   bench_composer_open
#include "common/platform/Prompt.h"
#include "common/text/AnsiCodec.h"
#include "notifier/composers/ComposerChannels.h"
#include "notifier/composers/ComposerContext.h"
#include "notifier/composers/ComposerDialogs.h"
#include "notifier/composers/LetterEditor.h"
#include "notifier/composers/TfrmEmail.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

class SilentPrompt final : public Prompt {
public:
    void message(Icon, const QString&, const QString&) override {}
    bool ask(const QString&, const QString&, Icon, Answer) override { return false; }
};

class NoEmail final : public CanalEmail {
public:
    ResultadoEmail EnviaEMail(const ContaEmail&, const QString&, const QString&, const QString&,
                              const QString&, QString*) override {
        return ResultadoEmail::Enviado;
    }
};

// The demo's default letter.
const QString kLetter =
    u"<html><head><title>Feliz Aniversário</title></head><body>\n"
    u"<p style=\"font-family: Arial, sans-serif; font-size: 14pt; color: #b00020\"><b>Feliz aniversário, "
    u"$$PRIM_NOME!</b></p>\n<p style=\"font-family: Arial, sans-serif\">Prezado(a) $$NOME_COMPLETO, hoje, "
    u"$$DATA, toda a equipe da Loja deseja a você muitas felicidades, saúde e conquistas.</p>\n"
    u"<p style=\"font-family: Arial, sans-serif\">Um grande abraço!</p>\n</body></html>\n"_qs;

struct Memory {
    long pss = 0; // KiB
    long rss = 0; // KiB
    int processes = 0;
};

// Proportional and resident set sizes of `pid`, from its smaps_rollup; zero when it cannot be read.
Memory memoryOf(const QString& pid) {
    Memory m;
    QFile rollup(u"/proc/"_qs + pid + u"/smaps_rollup");
    if (!rollup.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            m.pss = line.mid(4).trimmed().split(' ').value(0).toLong();
        else if (line.startsWith("Rss:"))
            m.rss = line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    m.processes = 1;
    return m;
}

// This process and every process below it, summed.
Memory treeMemory() {
    QMap<QString, QString> parent;
    for (const QString& pid : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_qs + pid + u"/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parent.insert(pid, QString::fromLatin1(fields[1]));
    }
    QStringList tree{QString::number(QCoreApplication::applicationPid())};
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
            if (it.value() == tree[i])
                tree << it.key();
        }
    }
    Memory sum;
    for (const QString& pid : tree) {
        const Memory m = memoryOf(pid);
        sum.pss += m.pss;
        sum.rss += m.rss;
        sum.processes += m.processes;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir install;
    const QString folder = install.path() + u'/';
    QDir().mkpath(folder + u"Cartas/Email");
    QFile letter(folder + QStringLiteral(u"Cartas/Email/Padrão.html"));
    if (!letter.open(QIODevice::WriteOnly) || letter.write(Ansi::encode(kLetter)) < 0)
        return 1;
    letter.close();

    SilentPrompt prompt;
    SystemComposerDialogs dialogs;
    NoEmail canal;
    const Memory before = treeMemory();

    QElapsedTimer clock;
    clock.start();
    TfrmEmail frm(ComposerContext{folder, prompt, dialogs, [](const QString& s) { return s; },
                                  [] { return QList<Destinatario>(); }, [] { return 0; }},
                  canal);
    frm.show();
    QApplication::setActiveWindow(&frm);
    frm.editor()->setFocus();
    QGuiApplication::clipboard()->clear();
    qint64 tookKeys = -1;
    while (clock.elapsed() < 60000) {
        QWidget* target = frm.editor()->focusProxy() ? frm.editor()->focusProxy() : frm.editor();
        // A click into the letter puts the caret there, as the user's first click does.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(60, 20));
        QTest::keyClick(target, 'Q');
        frm.ExportarHtml();
        QTest::qWait(2);
        if (QGuiApplication::clipboard()->text().contains(u'Q')) {
            tookKeys = clock.elapsed();
            break;
        }
    }
    if (tookKeys < 0) {
        std::fprintf(stderr, "the letter took no key within 60 s\n");
        return 1;
    }
    // The browser's helpers, where there are any, settle before the reading.
    QTest::qWait(3000);
    const Memory open = treeMemory();
    std::printf("composer_open took_keys_ms=%lld pss_kib=%ld rss_kib=%ld processes=%d before_pss_kib=%ld "
                "before_rss_kib=%ld\n",
                tookKeys, open.pss, open.rss, open.processes, before.pss, before.rss);
    return 0;
}

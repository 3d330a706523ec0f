/*
 * Keeps the injected script in memory and in step with its stored copy. UpdateNow picks a source
 * from AutoUpdate and the stored file's staleness, then calls LoadScript. LoadScript reads either
 * the stored file or the staging copy that DownloadScript leaves in the temporary folder. Every
 * candidate passes ValidateScript, which reads the header through ReadVersionHeader, looks for the
 * required markers and compares versions with IsVersionAtLeast. A successful load fills m_script,
 * m_define and m_jsVersion, stamps freshness, rewrites the stored copy when the script came from
 * elsewhere, and raises OnUpdateJS; Ready is derived from m_script afterwards.
 */
#include "relay/engine/TWhatsEngineJS.h"

#include "common/platform/Addresses.h"
#include "common/platform/Prompt.h"
#include "common/platform/UrlDownload.h"
#include "common/platform/UserTempFolder.h"
#include "common/text/TextEncoding.h"
#include "relay/engine/EngineLog.h"
#include "relay/engine/TCSVImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

// Each header line may be long, but only this much of it is looked at.
constexpr qsizetype kMaxHeaderChars = 5000;

// Used as the title of every message box raised here.
QString appTitle() {
    return QCoreApplication::applicationName();
}

// A script without a byte-order mark is read in the ANSI code page, unless it is valid UTF-8 (as
// scripts served over the web normally are); pure ASCII reads the same either way.
QStringList scriptLines(const QByteArray& bytes) {
    // Ansi here means no byte-order mark was found. Valid UTF-8 is then decoded as UTF-8, and
    // anything else falls through to the ANSI code page.
    if (detectByteOrderMark(bytes.left(4)) == TextEncoding::Ansi && isValidUtf8(bytes))
        return splitLines(QString::fromUtf8(bytes));
    return splitLines(decodeWithByteOrderMark(bytes).text);
}

bool readScriptFile(const QString& path, QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcEngine).noquote() << "script file" << path << "unreadable:" << file.errorString();
        return false;
    }
    // The size is checked before readAll, so an oversized file is never loaded into memory and
    // `lines` is left as it was.
    if (file.size() > TWhatsEngineJS::kMaxScriptBytes) {
        qCWarning(lcEngine).noquote() << "script file" << path << "too large:" << file.size() << "bytes";
        return false;
    }
    lines = scriptLines(file.readAll());
    return true;
}

// Written beside the target and renamed over it, so a reader never sees half a script and a failed
// write leaves the previous file whole.
bool writeScriptFile(const QString& path, const QStringList& lines) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcEngine).noquote() << "cannot write script" << path << ":" << file.errorString();
        return false;
    }
    // Encoded as UTF-8 with a byte-order mark and CRLF line ends, so a later read takes the
    // byte-order-mark path.
    const QByteArray bytes = encodeWithByteOrderMark(joinLinesCrLf(lines), TextEncoding::Utf8);
    // Without commit the temporary file is discarded when the QSaveFile is destroyed, so a short
    // write leaves the target untouched.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcEngine).noquote() << "cannot write script" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

// Digits of one version, three per part, after padding it to `parts` parts.
qint64 versionValue(const QStringList& split, qsizetype parts) {
    QString digits;
    for (qsizetype i = 0; i < parts; ++i) {
        const QString part = i < split.size() ? split.at(i) : QString();
        digits += QString(part + u"00000000").left(3);
    }
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

// A relative certificate-authority file from enderecos.ini is resolved against the program folder;
// an absolute one is kept as it is.
TWhatsEngineJS::TWhatsEngineJS(TWhatsEngineJSRuntime& runtime, Prompt& prompt, const QString& programFolder)
    : m_runtime(runtime)
    , m_prompt(prompt)
    , m_programFolder(programFolder)
    , m_stagingFolder(userTempFolder()) {
    const Addresses addresses(programFolder);
    m_jsUrl = addresses.scriptWapi();
    m_siteAddress = addresses.downloads();
    const QString authorities = addresses.certificadosCA();
    if (!authorities.isEmpty())
        m_authorities = QFileInfo(authorities).isRelative() ? programFolder + authorities : authorities;
}

TWhatsEngineJS::~TWhatsEngineJS() {
    DelFileTemp();
}

// Empty when there is no staging folder, which DownloadScript takes as the signal to skip the
// download.
QString TWhatsEngineJS::StagingPath() const {
    if (m_stagingFolder.isEmpty())
        return {};
    return QDir(m_stagingFolder).filePath(StagingFileName());
}

void TWhatsEngineJS::DelFileTemp() {
    const QString path = StagingPath();
    if (QFileInfo::exists(path) && !QFile::remove(path))
        qCWarning(lcEngine).noquote() << "cannot delete the staging copy" << path;
}

bool TWhatsEngineJS::UpdateNow() {
    bool loaded = false;
    if (!AutoUpdate) {
        loaded = LoadScript(Source::StoredFile);
    } else if (QFileInfo::exists(m_runtime.PathJs()) && !m_runtime.PathJsOverdue()) {
        loaded = LoadScript(Source::StoredFile);
    } else {
        // If the download fails while a script is already held, LoadScript still succeeds with
        // that script, so the stored file is read only when nothing usable is held.
        loaded = LoadScript(Source::Network);
        if (!loaded)
            loaded = LoadScript(Source::StoredFile);
    }
    // A failed load clears m_script, so Ready turns false whenever no script of at least kMinLines
    // is held.
    m_ready = m_script.size() >= kMinLines;
    return loaded;
}

bool TWhatsEngineJS::LoadScript(Source source) {
    const QString storedPath = m_runtime.PathJs();
    const QString path = source == Source::StoredFile ? storedPath : DownloadScript();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QStringList lines;
        // An unreadable or oversized file leaves `lines` empty. Validation then fails, so the held
        // script is discarded and the load fails.
        readScriptFile(path, lines);
        m_script = lines;
        if (ValidateScript(m_script)) {
            // ValidateScript has just set m_define from this script's header.
            m_jsVersion = m_define.Version_JS;
            if (m_jsVersion.isEmpty()) {
                qCWarning(lcEngine).noquote()
                    << "script" << path << "rejected: its header gives no Version_JS";
                m_script.clear();
            }
        } else {
            qCWarning(lcEngine).noquote() << "script" << path << "rejected";
            m_script.clear();
        }
    }
    // A failed download leaves the script held before, which still counts.
    if (m_script.size() < kMinLines) {
        m_script.clear();
        m_jsVersion.clear();
        return false;
    }
    // Stored-file loads renew the stamp too, which restarts the staleness window measured by
    // PathJsOverdue.
    m_runtime.UpdateDateIniFile();
    // A staging copy, or a held script kept after a failed download, is written to the stored
    // path. A load from the stored file itself is not rewritten.
    if (path.compare(storedPath, Qt::CaseInsensitive) != 0)
        writeScriptFile(storedPath, m_script);
    if (OnUpdateJS)
        OnUpdateJS();
    return true;
}

QString TWhatsEngineJS::DownloadScript() {
    const QString staging = StagingPath();
    if (staging.isEmpty()) {
        qCWarning(lcEngine) << "no temporary folder of the user's own; script download skipped";
        return {};
    }
    // Clears this process's own leftover copy first, so the existence check below catches only a
    // file that could not be removed.
    DelFileTemp();
    // In a shared temporary folder a copy left by someone else cannot be removed; never read it.
    if (QFileInfo::exists(staging)) {
        qCWarning(lcEngine).noquote() << "staging copy" << staging << "is in the way; download skipped";
        return {};
    }
    // Only logged; the download still goes ahead over plain HTTP.
    if (QUrl(m_jsUrl).scheme().compare(u"https", Qt::CaseInsensitive) != 0)
        qCWarning(lcEngine).noquote() << "script address" << m_jsUrl << "is configured without TLS";

    UrlDownloadOptions options;
    // Example: 0 gives a 1000 ms limit and the default 10 gives 10000 ms.
    options.timeoutMs = qMax(1, AutoUpdateTimeOut) * 1000;
    options.extraAuthorities = m_authorities;
    options.maxBytes = kMaxScriptBytes;
    options.headers = {QByteArrayLiteral("Accept: text/html, */*")};
    options.userAgent = QByteArrayLiteral("Mozilla/5.0 (compatible; Test)");
    const UrlDownloadResult reply = urlDownload(m_jsUrl, options);

    if (!reply.ok) {
        if (reply.tlsUnavailable)
            m_prompt.message(
                Prompt::Icon::Error, appTitle(),
                QStringLiteral("Seu computador não possui as DLLs \"libeay32.dll\" e \"ssleay32.dll\". "
                               "Para continuar coloque as DLL na pasta system ou dentro do diretório "
                               "da aplicação."));
        else
            m_prompt.message(Prompt::Icon::Warning, appTitle(), u"Erro HTTP GET (wapi.js) " + reply.error);
        return {};
    }
    if (reply.body.isEmpty()) {
        qCWarning(lcEngine) << "script download gave an empty reply";
        return {};
    }

    // Validation happens before anything is written, so a rejected reply never reaches the disk.
    // LoadScript validates the staging copy again when it reads it back.
    QStringList lines = scriptLines(reply.body);
    if (!ValidateScript(lines)) {
        qCWarning(lcEngine).noquote() << "downloaded script from" << m_jsUrl << "rejected";
        lines.clear();
    }
    // The existence check is repeated just before writing, so a file that appeared at the staging
    // path since the first check is not overwritten.
    if (lines.size() > 1 && !QFileInfo::exists(staging) && writeScriptFile(staging, lines))
        return staging;
    return {};
}

bool TWhatsEngineJS::ValidateScript(const QStringList& lines) {
    // SetError on a version mismatch sets this flag, so after one mismatch every later script is
    // refused here for the rest of the run.
    if (m_runtime.ErrorInt()) {
        qCWarning(lcEngine) << "script refused: the engine is disabled for this run";
        return false;
    }
    // Counted first, so short or empty replies cost nothing more.
    if (lines.size() < kMinLines) {
        qCWarning(lcEngine) << "script refused: only" << lines.size() << "lines, at least" << kMinLines
                            << "expected";
        return false;
    }
    // The first line must contain ';' to count as a header, and this is tested before the CSV
    // reader is called.
    if (!lines.at(0).contains(u';')) {
        qCWarning(lcEngine) << "script refused: its first line is no version header";
        return false;
    }
    TWhatsEngineJSDefine define;
    if (!ReadVersionHeader(lines.at(0), lines.at(1), define)) {
        qCWarning(lcEngine) << "script refused: its version header cannot be read";
        return false;
    }
    // No marker holds a line break, so searching line by line finds what a search of the whole text
    // would, without joining megabytes first.
    for (const QString& marker : {QStringLiteral("!window.Store"), QStringLiteral("window.WAPI"),
                                  QStringLiteral("window.Store.Chat.")}) {
        const bool found = std::any_of(lines.cbegin(), lines.cend(), [&marker](const QString& line) {
            return line.contains(marker, Qt::CaseInsensitive);
        });
        if (!found) {
            qCWarning(lcEngine).noquote() << "script refused: it lacks" << marker;
            return false;
        }
    }
    if (!IsVersionAtLeast(define.Version_EngineMin, EngineVersion())) {
        qCWarning(lcEngine).noquote() << "script refused: it needs engine" << define.Version_EngineMin;
        // The engine is disabled before the message is shown, so later loads stop at the first
        // check.
        m_runtime.SetError();
        showVersionMismatch(QStringLiteral("Sua versão do componente WhatsEngine não é compatível com o novo "
                                           "JavaScript, por favor, atualize suas biblioteca em ") +
                            m_siteAddress);
        return false;
    }
    if (!IsVersionAtLeast(define.Version_CEF4Min, RuntimeLibraryVersion())) {
        qCWarning(lcEngine).noquote() << "script refused: it needs browser runtime" << define.Version_CEF4Min;
        m_runtime.SetError();
        showVersionMismatch(u"Sua versão do CEF4 não é compatível, por favor, atualize suas biblioteca em " +
                            m_siteAddress + u"\nVersão requerida: " + define.Version_CEF4Min +
                            u"\nVersão identificada: " + RuntimeLibraryVersion());
        return false;
    }
    // m_define changes only after every check has passed.
    m_define = define;
    return true;
}

void TWhatsEngineJS::showVersionMismatch(const QString& text) {
    // The handler is never called here; its presence alone decides whether the message box
    // appears.
    if (OnErrorInternal)
        m_prompt.message(Prompt::Icon::Error, appTitle(), text);
}

bool TWhatsEngineJS::IsVersionAtLeast(const QString& minimum, const QString& actual) {
    QString min = minimum;
    QString act = actual;
    const QStringList minParts = min.replace(u',', u'.').split(u'.');
    const QStringList actParts = act.replace(u',', u'.').split(u'.');
    // Both are read with the same number of parts, so "5.4.5" is not taken for less than "5.4.4.1".
    const qsizetype parts = qMax(minParts.size(), actParts.size());
    return versionValue(actParts, parts) >= versionValue(minParts, parts);
}

bool TWhatsEngineJS::ReadVersionHeader(const QString& line1, const QString& line2,
                                       TWhatsEngineJSDefine& define) {
    TCSVImport csv;
    // The two leading comment characters are dropped and each line is capped at kMaxHeaderChars.
    // The lines are joined into a two-line CSV text of field names followed by values.
    if (!csv.ImportarCSV_viaTexto(line1.mid(2).left(kMaxHeaderChars) + u'\n' +
                                  line2.mid(2).left(kMaxHeaderChars)))
        return false;
    const TCSVRegistros& table = csv.Registros();
    if (table.isEmpty())
        return false;
    const qsizetype js = table.fieldIndex(QStringLiteral("Version_JS"));
    const qsizetype engine = table.fieldIndex(QStringLiteral("Version_EngineMin"));
    const qsizetype runtime = table.fieldIndex(QStringLiteral("Version_CEF4Min"));
    // A missing column leaves `define` untouched.
    if (js < 0 || engine < 0 || runtime < 0)
        return false;
    // Only the first value row is read.
    const QStringList& row = table.Rows.first();
    define.Version_JS = row.at(js);
    define.Version_EngineMin = row.at(engine);
    define.Version_CEF4Min = row.at(runtime);
    return true;
}

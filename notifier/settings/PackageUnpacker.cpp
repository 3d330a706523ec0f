/*
 * Unpacks a package archive read through libarchive into the program folder in two stages. extract
 * reads every entry into a staging folder inside the program folder and checks each one as it
 * goes: names refusedEntryName rejects, links, entries that are neither file nor folder, entries
 * aimed at the staging folder, and totals past maxTotalBytes. It also notes whether the marker
 * arrived. unpackPackage clears any leftover staging folder, runs extract under a UTF-8 locale and
 * requires the marker. It then moves each staged file into place with the marker last, and a guard
 * deletes the staging folder on every return. Cancellation is polled through the options' atomic
 * flag between entries and between data blocks.
 */
#include "notifier/settings/PackageUnpacker.h"

#include "notifier/settings/PackageEntryName.h"
#include "notifier/settings/RecursiveDelete.h"
#include "notifier/settings/RelayFiles.h"
#include "notifier/settings/SettingsLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <locale.h>

#include <memory>

namespace {

// Deleter for the reader, so each early return in extract frees it; archive_read_free also closes
// a reader that is still open.
struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;

// libarchive turns stored names into text through the thread's locale; names with accents need a
// UTF-8 one. The switch is made for this thread only and undone on return.
class Utf8Locale {
public:
    Utf8Locale() {
        // Only character handling changes. If "C.UTF-8" cannot be made, m_locale stays null, the
        // thread keeps its locale and the destructor does nothing.
        m_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~Utf8Locale() {
        if (m_locale) {
            // The previous locale is put back before ours is freed, because freeing the locale the
            // thread is still using is undefined.
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t m_locale = static_cast<locale_t>(nullptr);
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

// Leaves files and bytes at zero, so a refused, failed or cancelled run reports no counts even
// when some entries were already staged.
UnpackResult stop(UnpackResult::Outcome outcome, const QString& error) {
    UnpackResult result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// A null cancel pointer means the run cannot be cancelled.
bool cancelled(const UnpackOptions& options) {
    return options.cancel && options.cancel->load();
}

// Names are compared and placed with "/" only; a "\" from a package made on Windows separates too.
QString normalisedName(const QString& name) {
    // For example "./bin\a.dll" becomes "bin/a.dll", and "./" becomes "", which extract skips.
    // Empty and "." parts are dropped; ".." is left as it stands.
    QString clean = name;
    clean.replace(u'\\', u'/');
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& part : parts) {
        if (part != u".")
            kept << part;
    }
    return kept.join(u'/');
}

// Each file gets read-write for the owner and read for the group and others. Only the
// owner-execute bit (0100) of the stored mode counts, and it grants execute to everyone: 0755 and
// 0700 both give rwxr-xr-x, while 0644 gives rw-r--r--.
QFileDevice::Permissions filePermissions(mode_t mode) {
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (mode & 0100)
        permissions |=
            QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return permissions;
}

// Reads every entry into `staging`; the result is Installed when everything arrived.
UnpackResult extract(const QString& archivePath, const QString& staging, const UnpackOptions& options,
                     bool& hasMarker) {
    Archive reader(archive_read_new());
    if (!reader)
        return stop(UnpackResult::Outcome::Failed, QStringLiteral("out of memory"));
    // Only 7-Zip is enabled, so an archive in any other format fails at open or at its first
    // header and is refused.
    archive_read_support_format_7zip(reader.get());
    archive_read_support_filter_all(reader.get());
    const QByteArray nativePath = QFile::encodeName(archivePath);
    // Reads in 64 KiB blocks. A file that cannot be opened is reported as Refused, not as Failed.
    if (archive_read_open_filename(reader.get(), nativePath.constData(), 1 << 16) != ARCHIVE_OK)
        return stop(UnpackResult::Outcome::Refused,
                    QStringLiteral("not a readable package: %1")
                        .arg(QString::fromLocal8Bit(archive_error_string(reader.get()))));

    // Counts files and bytes over all entries. Its outcome stays Failed until the loop completes.
    UnpackResult result;
    archive_entry* entry = nullptr;
    for (;;) {
        if (cancelled(options))
            return stop(UnpackResult::Outcome::Cancelled, QStringLiteral("cancelled"));
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN counts as success for headers here, as it does for data blocks below; any
        // worse status refuses the whole package.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return stop(UnpackResult::Outcome::Refused,
                        QStringLiteral("damaged package: %1")
                            .arg(QString::fromLocal8Bit(archive_error_string(reader.get()))));
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        // The UTF-8 form depends on the locale that Utf8Locale sets. Without it, the raw bytes are
        // decoded as local 8-bit text, and an entry with neither form becomes an empty name that
        // goes to refusedEntryName.
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        const QString refused = refusedEntryName(name);
        if (!refused.isEmpty())
            return stop(UnpackResult::Outcome::Refused,
                        QStringLiteral("entry \"%1\": %2").arg(name, refused));
        const mode_t type = archive_entry_filetype(entry);
        // Hard links and symbolic links are refused even when their type reads as a regular file.
        // Devices, pipes and sockets fail the type test.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
            (type != AE_IFREG && type != AE_IFDIR))
            return stop(UnpackResult::Outcome::Refused,
                        QStringLiteral("entry \"%1\": neither a file nor a folder").arg(name));
        const QString relative = normalisedName(name);
        // A name that normalises to nothing, such as "." or "/", is skipped rather than refused.
        if (relative.isEmpty())
            continue;
        // Such a name would be staged under staging/.pacote-whatsapp and then moved into the
        // staging folder itself, which is deleted at the end.
        if (relative == packageStagingName() || relative.startsWith(packageStagingName() + u'/'))
            return stop(UnpackResult::Outcome::Refused,
                        QStringLiteral("entry \"%1\": the staging folder").arg(name));
        // Written as a subtraction so the sum cannot overflow. With a 2 GiB cap and 1.5 GiB
        // already written, a declared 600 MiB entry is refused before any byte of it is written.
        // Entries without a declared size are bounded only by the block checks below.
        if (archive_entry_size_is_set(entry) &&
            archive_entry_size(entry) > options.maxTotalBytes - result.bytes)
            return stop(UnpackResult::Outcome::Refused,
                        QStringLiteral("the package holds more than %1 bytes").arg(options.maxTotalBytes));
        const QString target = staging + relative;
        if (type == AE_IFDIR) {
            // Folders are only created in staging. unpackPackage moves files alone, so an empty
            // folder in the package never reaches the program folder.
            if (!QDir().mkpath(target))
                return stop(UnpackResult::Outcome::Failed, QStringLiteral("cannot create %1").arg(target));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return stop(UnpackResult::Outcome::Failed,
                        QStringLiteral("cannot create the folder of %1").arg(target));
        QFile out(target);
        // Truncate makes a repeated entry name overwrite the earlier staged copy, yet files and
        // bytes still count both entries.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return stop(UnpackResult::Outcome::Failed,
                        QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK && read != ARCHIVE_WARN)
                return stop(UnpackResult::Outcome::Refused,
                            QStringLiteral("damaged package: %1")
                                .arg(QString::fromLocal8Bit(archive_error_string(reader.get()))));
            if (cancelled(options))
                return stop(UnpackResult::Outcome::Cancelled, QStringLiteral("cancelled"));
            // The offset is bounded too, so a seek cannot push a file past the cap. A block is
            // refused when its size exceeds what is left of the allowance.
            if (offset < 0 || offset > options.maxTotalBytes ||
                qint64(size) > options.maxTotalBytes - result.bytes)
                return stop(
                    UnpackResult::Outcome::Refused,
                    QStringLiteral("the package holds more than %1 bytes").arg(options.maxTotalBytes));
            // Sparse entries give offsets past the end written so far: the gap reads as zeros.
            if (offset != out.pos() && !out.seek(offset))
                return stop(UnpackResult::Outcome::Failed, QStringLiteral("cannot write %1").arg(target));
            if (out.write(static_cast<const char*>(block), qint64(size)) != qint64(size))
                return stop(UnpackResult::Outcome::Failed,
                            QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
            result.bytes += qint64(size);
        }
        // Flushing first brings write errors to light; close alone would discard them.
        if (!out.flush())
            return stop(UnpackResult::Outcome::Failed, QStringLiteral("cannot write %1").arg(target));
        out.close();
        // Applied after close; whether setPermissions succeeds is not checked.
        out.setPermissions(filePermissions(archive_entry_perm(entry)));
        ++result.files;
        // Only an exact top-level match counts: a file of the same name in a subfolder does not
        // set hasMarker.
        if (relative == RelayFiles::marker())
            hasMarker = true;
    }
    // Installed here only means that everything is staged; unpackPackage still has to move it.
    result.outcome = UnpackResult::Outcome::Installed;
    return result;
}

// Moves one staged file over its place in the program folder.
bool place(const QString& from, const QString& to, QString& error) {
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
        error = QStringLiteral("cannot create the folder of %1").arg(to);
        return false;
    }
    const QFileInfo existing(to);
    // QFile::rename does not overwrite, so an existing file, or a symlink even when dangling, is
    // removed first. A folder at the target is left alone, and the rename then fails.
    if ((existing.exists() || existing.isSymLink()) && !existing.isDir() && !QFile::remove(to)) {
        error = QStringLiteral("cannot replace %1").arg(to);
        return false;
    }
    // Staging lives inside the program folder, so this rename stays on one file system.
    if (!QFile::rename(from, to)) {
        error = QStringLiteral("cannot move %1 into place").arg(to);
        return false;
    }
    return true;
}

} // namespace

QString packageStagingName() {
    return QStringLiteral(".pacote-whatsapp");
}

UnpackResult unpackPackage(const QString& archivePath, const QString& programFolder,
                           const UnpackOptions& options) {
    // Held for the whole call, so every header that extract reads is decoded under it.
    const Utf8Locale locale;
    const QString staging = programFolder + packageStagingName() + u'/';
    // A staging folder left by a program that was killed mid-way holds nothing worth keeping.
    RecursiveDelete(staging);
    if (!QDir().mkpath(staging))
        return stop(UnpackResult::Outcome::Failed, QStringLiteral("cannot create %1").arg(staging));
    // Declared only once staging exists, so every later return, including refusals and failed
    // moves, deletes the staging folder. Files already moved into the program folder stay where
    // they are.
    struct StagingCleanup {
        QString path;
        ~StagingCleanup() { RecursiveDelete(path); }
    } cleanup{staging};

    bool hasMarker = false;
    UnpackResult result = extract(archivePath, staging, options, hasMarker);
    if (result.outcome != UnpackResult::Outcome::Installed) {
        qCWarning(lcSettings).noquote() << "package" << archivePath << "not installed:" << result.error;
        return result;
    }
    // The marker is checked only after everything is staged, so a package without it is refused
    // before anything is moved.
    if (!hasMarker)
        return stop(UnpackResult::Outcome::Refused,
                    QStringLiteral("the package holds no %1 at its top").arg(RelayFiles::marker()));

    QStringList files;
    // Hidden and System include dotfiles, and folders are not listed. mid(staging.size()) strips
    // the staging prefix and leaves the relative path.
    QDirIterator it(staging, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(staging.size());
    // Removing the marker and appending it after the sort makes it the last file to appear in the
    // program folder, after every other file is in place.
    files.removeAll(RelayFiles::marker());
    files.sort();
    files << RelayFiles::marker();
    for (const QString& relative : std::as_const(files)) {
        QString error;
        // The first failure stops the moves. Files moved before it stay, and the rest are deleted
        // with the staging folder.
        if (!place(staging + relative, programFolder + relative, error)) {
            qCWarning(lcSettings).noquote() << "package" << archivePath << "not installed:" << error;
            return stop(UnpackResult::Outcome::Failed, error);
        }
    }
    qCInfo(lcSettings) << "package installed:" << result.files << "files," << result.bytes << "bytes";
    return result;
}

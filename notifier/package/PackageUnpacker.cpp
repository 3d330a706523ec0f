/*
 * Unpacks a checked 7-Zip package in two stages. extractPackage reads every entry from the already
 * open file's descriptor into a staging folder inside the program folder. It refuses unsafe names,
 * links, special files and contents over the size limit, and requires the marker at the top.
 * placePackage then moves the staged files into the program folder one by one, marker last,
 * setting aside each file it replaces and putting everything back on the first failure.
 * PackageStaging empties its folder when created and when destroyed.
 */
#include "notifier/package/PackageUnpacker.h"

#include "notifier/package/PackageEntryName.h"
#include "notifier/package/PackageLog.h"
#include "notifier/package/RecursiveDelete.h"
#include "notifier/package/RelayFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <locale.h>

#include <memory>

namespace {

// Frees the libarchive reader on every return from extract.
struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;

// libarchive turns stored names into text through the thread's locale; names with accents need a
// UTF-8 one. The switch is made for this thread only and undone on return.
class Utf8Locale {
public:
    // If no C.UTF-8 locale exists, nothing is switched and names are read through the thread's
    // current locale.
    Utf8Locale() {
        m_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~Utf8Locale() {
        if (m_locale) {
            // Restores the locale the thread had before, then frees the one made here.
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

using Problem = UnpackResult::Problem;

UnpackResult stop(UnpackResult::Outcome outcome, Problem problem, const QString& name, const QString& error) {
    UnpackResult result;
    result.outcome = outcome;
    result.problem = problem;
    result.name = name;
    result.error = error;
    return result;
}

UnpackResult cancelledResult() {
    return stop(UnpackResult::Outcome::Cancelled, Problem::None, {}, QStringLiteral("cancelled"));
}

UnpackResult refused(Problem problem, const QString& name, const QString& error) {
    return stop(UnpackResult::Outcome::Refused, problem, name, error);
}

UnpackResult storageFailure(const QString& name, const QString& error) {
    return stop(UnpackResult::Outcome::Failed, Problem::Storage, name, error);
}

// A write that failed while the disk holds less than a little more than what was being written
// failed for want of space.
UnpackResult writeFailure(const QString& folder, const QString& name, qint64 writing, const QString& error) {
    // Writing a 4 MiB block with 3 MiB free gives 3 < 4 + 1 MiB, so DiskFull. Where nothing was
    // being written, only less than 1 MiB free counts.
    constexpr qint64 kMargin = 1024 * 1024;
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < writing + kMargin)
        return stop(UnpackResult::Outcome::Failed, Problem::DiskFull, name, error);
    return storageFailure(name, error);
}

QString libarchiveError(archive* a) {
    return QString::fromLocal8Bit(archive_error_string(a));
}

bool cancelled(const UnpackOptions& options) {
    // The cancel pointer is optional; without it unpacking cannot be stopped.
    return options.cancel && options.cancel->load();
}

// Names are compared and placed with "/" only; a "\" from a package made on Windows separates too.
QString normalisedName(const QString& name) {
    // Empty and "." parts are dropped: "a\\.\\b//c" becomes "a/b/c", and "./" becomes empty.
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

// Owner and user get read and write, group and others read. The owner-execute bit (0100) makes the
// file executable for everyone; all other mode bits are ignored.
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
UnpackResult extract(QFile& archiveFile, const QString& staging, const UnpackOptions& options) {
    Archive reader(archive_read_new());
    if (!reader)
        return storageFailure({}, QStringLiteral("out of memory"));
    // Only the 7-Zip format is accepted, with any compression filter.
    archive_read_support_format_7zip(reader.get());
    archive_read_support_filter_all(reader.get());
    // The descriptor of the file that was checked is read, never the name again.
    if (!archiveFile.isOpen() || !archiveFile.seek(0))
        return storageFailure(archiveFile.fileName(), QStringLiteral("the package is not open"));
    // Reads through the descriptor in 64 KiB blocks.
    if (archive_read_open_fd(reader.get(), archiveFile.handle(), 1 << 16) != ARCHIVE_OK)
        return refused(Problem::Damaged, {},
                       QStringLiteral("not a readable package: %1").arg(libarchiveError(reader.get())));

    UnpackResult result;
    archive_entry* entry = nullptr;
    for (;;) {
        if (cancelled(options))
            return cancelledResult();
        // ARCHIVE_WARN still yields a usable header, so only worse statuses refuse the package.
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return refused(Problem::Damaged, {},
                           QStringLiteral("damaged package: %1").arg(libarchiveError(reader.get())));
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        // The stored UTF-8 name is preferred; otherwise the raw name goes through the local
        // encoding, and a missing name becomes empty.
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        // A non-empty answer is the reason the name is refused.
        const QString refusal = refusedEntryName(name);
        if (!refusal.isEmpty())
            return refused(Problem::UnsafeName, name, QStringLiteral("entry \"%1\": %2").arg(name, refusal));
        const mode_t type = archive_entry_filetype(entry);
        // Hard links, symbolic links and every type other than a regular file or a folder are
        // refused outright.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
            (type != AE_IFREG && type != AE_IFDIR))
            return refused(Problem::NotAFile, name,
                           QStringLiteral("entry \"%1\": neither a file nor a folder").arg(name));
        const QString relative = normalisedName(name);
        // Entries that normalise to nothing, such as "./", are skipped.
        if (relative.isEmpty())
            continue;
        // Placing writes to the program folder plus the name, so a name under the staging folder's
        // name would write into the staging folder itself.
        if (relative == packageStagingName() || relative.startsWith(packageStagingName() + u'/'))
            return refused(Problem::UnsafeName, name,
                           QStringLiteral("entry \"%1\": the staging folder").arg(name));
        // The declared size is checked against what is left of the budget, a subtraction that
        // cannot overflow. With 1 GiB allowed and 900 MiB written, a declared 200 MiB exceeds the
        // remaining 124 MiB and is refused. The blocks are checked again below, because a size may
        // be unset or wrong.
        if (archive_entry_size_is_set(entry) &&
            archive_entry_size(entry) > options.maxTotalBytes - result.bytes)
            return refused(Problem::TooLarge, name,
                           QStringLiteral("the package holds more than %1 bytes").arg(options.maxTotalBytes));
        const QString target = staging + relative;
        // Folder entries are only created; an empty folder is never moved into place, since
        // placePackage lists files only.
        if (type == AE_IFDIR) {
            if (!QDir().mkpath(target))
                return writeFailure(staging, relative, 0, QStringLiteral("cannot create %1").arg(target));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return writeFailure(staging, relative, 0,
                                QStringLiteral("cannot create the folder of %1").arg(target));
        QFile out(target);
        // Truncate, because an entry repeated in the archive overwrites the earlier one.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return writeFailure(staging, relative, 0,
                                QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK && read != ARCHIVE_WARN)
                return refused(Problem::Damaged, name,
                               QStringLiteral("damaged package: %1").arg(libarchiveError(reader.get())));
            // Checked per block so a large entry can be stopped midway.
            if (cancelled(options))
                return cancelledResult();
            // The offset cap keeps seeks within the limit. result.bytes counts bytes written, so
            // sparse gaps do not count against the budget.
            if (offset < 0 || offset > options.maxTotalBytes ||
                qint64(size) > options.maxTotalBytes - result.bytes)
                return refused(
                    Problem::TooLarge, name,
                    QStringLiteral("the package holds more than %1 bytes").arg(options.maxTotalBytes));
            // Sparse entries give offsets past the end written so far: the gap reads as zeros.
            if (offset != out.pos() && !out.seek(offset))
                return writeFailure(staging, relative, qint64(size),
                                    QStringLiteral("cannot write %1").arg(target));
            if (out.write(static_cast<const char*>(block), qint64(size)) != qint64(size))
                return writeFailure(staging, relative, qint64(size),
                                    QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
            result.bytes += qint64(size);
        }
        // Errors still buffered surface here, since close reports none.
        if (!out.flush())
            return writeFailure(staging, relative, 0, QStringLiteral("cannot write %1").arg(target));
        out.close();
        // Set after closing, and a failure to set them is ignored.
        out.setPermissions(filePermissions(archive_entry_perm(entry)));
        ++result.files;
    }
    result.outcome = UnpackResult::Outcome::Installed;
    return result;
}

// Moving files into place, and taking every step back when one of them fails.
class Placement {
public:
    // The backup folder sits beside the staging folder in the program folder, under
    // packageBackupName.
    Placement(const QString& staging, const QString& programFolder)
        : m_staging(staging)
        , m_folder(programFolder)
        , m_backup(programFolder + packageBackupName() + u'/') {}

    // Places the files in the given order. On the first failure everything done so far is undone,
    // and keptBackup names the backup folder when that undoing was incomplete.
    UnpackResult run(const QStringList& files) {
        // A backup left by a program that was killed mid-way belongs to an installation long over.
        RecursiveDelete(m_backup);
        for (const QString& relative : files) {
            UnpackResult failed;
            if (!place(relative, failed)) {
                failed.keptBackup = rollBack();
                return failed;
            }
        }
        // On success the replaced files are no longer needed.
        RecursiveDelete(m_backup);
        UnpackResult placed;
        placed.outcome = UnpackResult::Outcome::Installed;
        return placed;
    }

private:
    // hadOld means the earlier file was moved into the backup; isNew means the staged file now
    // stands at the target.
    struct Placed {
        QString relative;
        bool hadOld = false;
        bool isNew = false;
    };

    // Walks up from folder until an existing path or the program folder, then creates the missing
    // folders top-down. For a/b/c with only the program folder existing it creates a, a/b and
    // a/b/c, and records them as a/b/c, a/b, a so the rollback removes the deepest first.
    bool makeFolder(const QString& folder) {
        QStringList missing;
        for (QString f = folder; !QFileInfo::exists(f) && f.size() > m_folder.size();
             f = QFileInfo(f).absolutePath())
            missing.prepend(f);
        for (const QString& f : std::as_const(missing)) {
            if (!QDir().mkdir(f))
                return false;
            m_createdFolders.prepend(f);
        }
        return true;
    }

    // A link inside the program folder is never followed: the package's files stay inside it.
    bool throughLink(const QString& relative) const {
        const QStringList parts = relative.split(u'/');
        QString path = m_folder;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            path += parts[i];
            if (QFileInfo(path).isSymLink())
                return true;
            path += u'/';
        }
        return false;
    }

    bool place(const QString& relative, UnpackResult& failed) {
        const QString to = m_folder + relative;
        if (throughLink(relative)) {
            failed = storageFailure(relative, QStringLiteral("a link stands in the way of %1").arg(to));
            return false;
        }
        if (!makeFolder(QFileInfo(to).absolutePath())) {
            failed = storageFailure(relative, QStringLiteral("cannot create the folder of %1").arg(to));
            return false;
        }
        Placed step{relative, false, false};
        const QFileInfo existing(to);
        // A real folder at the target blocks the file, while a link, even one to a folder, is
        // moved aside like a file.
        if (existing.isDir() && !existing.isSymLink()) {
            failed = storageFailure(relative, QStringLiteral("a folder stands where %1 goes").arg(to));
            return false;
        }
        // isSymLink also catches a dangling link, for which exists is false.
        if (existing.exists() || existing.isSymLink()) {
            const QString aside = m_backup + relative;
            if (!QDir().mkpath(QFileInfo(aside).absolutePath()) || !QFile::rename(to, aside)) {
                failed = storageFailure(relative, QStringLiteral("cannot move %1 aside").arg(to));
                return false;
            }
            step.hadOld = true;
        }
        // Recorded before the move, so a rollback restores the set-aside file even if the move
        // fails. isNew is set only after success, so the rollback never deletes a file it did not
        // place.
        m_placed << step;
        if (!QFile::rename(m_staging + relative, to)) {
            failed = storageFailure(relative, QStringLiteral("cannot move %1 into place").arg(to));
            return false;
        }
        m_placed.last().isNew = true;
        return true;
    }

    // Returns the backup folder when something could not be put back, else empty.
    QString rollBack() {
        // Undoes in reverse order: each placed file is removed, then its earlier file is renamed
        // back. rmdir leaves a created folder that is not empty.
        bool complete = true;
        for (auto it = m_placed.crbegin(); it != m_placed.crend(); ++it) {
            const QString to = m_folder + it->relative;
            if (it->isNew && !QFile::remove(to))
                complete = false;
            if (it->hadOld && !QFile::rename(m_backup + it->relative, to))
                complete = false;
        }
        for (const QString& folder : std::as_const(m_createdFolders))
            QDir().rmdir(folder);
        // When anything could not be put back, the backup stays in place so those files are not
        // lost.
        if (!complete) {
            qCCritical(lcPackage).noquote()
                << "the files replaced so far could not all be put back; they stay in" << m_backup;
            return m_backup;
        }
        RecursiveDelete(m_backup);
        return {};
    }

    QString m_staging;
    QString m_folder;
    QString m_backup;
    QList<Placed> m_placed;
    QStringList m_createdFolders; // deepest first
};

} // namespace

QString packageStagingName() {
    return QStringLiteral(".pacote-whatsapp");
}

QString packageBackupName() {
    return QStringLiteral(".pacote-whatsapp-anterior");
}

// The staging path is the program folder plus packageStagingName and "/", and relative entry names
// are appended to it.
PackageStaging::PackageStaging(const QString& programFolder)
    : m_folder(programFolder + packageStagingName() + u'/') {
    // A staging folder left by a program that was killed mid-way holds nothing worth keeping.
    RecursiveDelete(m_folder);
    // On failure extractPackage refuses to run, reporting a write failure for the staging folder.
    m_valid = QDir().mkpath(m_folder);
}

// Deletes whatever is still staged, whether or not it was placed.
PackageStaging::~PackageStaging() {
    RecursiveDelete(m_folder);
}

QByteArray PackageStaging::marker() const {
    // Reads at most 1 MiB; an unreadable marker gives an empty text and so a null version.
    constexpr qint64 kMaxMarkerBytes = 1024 * 1024;
    QFile file(m_folder + RelayFiles::marker());
    return file.open(QIODevice::ReadOnly) ? file.read(kMaxMarkerBytes) : QByteArray();
}

UnpackResult extractPackage(QFile& archive, const PackageStaging& staging, const UnpackOptions& options) {
    // The UTF-8 locale stays in force for the whole extraction on this thread.
    const Utf8Locale locale;
    if (!staging.isValid())
        return writeFailure(staging.folder(), packageStagingName(), 0,
                            QStringLiteral("cannot create %1").arg(staging.folder()));
    UnpackResult result = extract(archive, staging.folder(), options);
    // The marker must be at the top of the package; a package without it is refused even though
    // every entry arrived.
    if (result.outcome == UnpackResult::Outcome::Installed &&
        !QFile::exists(staging.folder() + RelayFiles::marker()))
        return refused(Problem::NoMarker, RelayFiles::marker(),
                       QStringLiteral("the package holds no %1 at its top").arg(RelayFiles::marker()));
    if (result.outcome != UnpackResult::Outcome::Installed)
        qCWarning(lcPackage).noquote() << "package" << archive.fileName() << "not installed:" << result.error;
    return result;
}

// Lists every staged file recursively, hidden and system ones included, as paths relative to the
// staging folder. They are sorted, and the marker is moved to the end so it appears only once
// everything else is in place. That matters because VerificaArquivosWhats takes the marker as
// proof of an installed package.
UnpackResult placePackage(const PackageStaging& staging, const QString& programFolder) {
    const QString from = staging.folder();
    QStringList files;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(from.size());
    files.removeAll(RelayFiles::marker());
    files.sort();
    files << RelayFiles::marker();
    UnpackResult result = Placement(from, programFolder).run(files);
    if (result.outcome != UnpackResult::Outcome::Installed) {
        qCWarning(lcPackage).noquote() << "package not installed:" << result.error;
        return result;
    }
    // Counts the files placed, the marker included.
    result.files = files.size();
    qCInfo(lcPackage) << "package installed:" << result.files << "files";
    return result;
}

// Extracts and places in one call; the staging folder is deleted on return, and the byte count
// comes from the extraction.
UnpackResult unpackPackage(QFile& archive, const QString& programFolder, const UnpackOptions& options) {
    const PackageStaging staging(programFolder);
    UnpackResult extracted = extractPackage(archive, staging, options);
    if (extracted.outcome != UnpackResult::Outcome::Installed)
        return extracted;
    UnpackResult placed = placePackage(staging, programFolder);
    placed.bytes = extracted.bytes;
    return placed;
}

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// A broken property is a crash to the fuzzer: it keeps the input that broke it.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// One file in a folder of its own that lives as long as the fuzzing process, rewritten per input:
// the routines under test read paths, not buffers.
class ScratchFile {
public:
    explicit ScratchFile(const QString& name)
        : m_path(m_dir.filePath(name)) {
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "cannot create a temporary folder\n");
            std::abort();
        }
    }

    const QString& path() const { return m_path; }

    void write(const QByteArray& bytes) const {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write the scratch file\n");
            std::abort();
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

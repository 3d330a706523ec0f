#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>

class DevToolsSession;
class QTemporaryDir;

// Texts handed to the page as files (see PageText): each is written to a folder of its own, set on
// a file input of the page with DOM.setFileInputFiles and read by the page itself, so the base64 of
// a large document never crosses the debugging pipe, which carries tens of megabytes to the page
// several times more slowly. A file is removed once the page is done with it, or has gone; the
// folder goes with this object.
class PageTextFiles {
public:
    // The files go to a folder of this object's own inside `folder` (the relay's folder for
    // temporary work, which a kill leaves behind for the next start to clear). Without a folder no
    // file is written: pass() answers false.
    explicit PageTextFiles(const QString& folder);
    ~PageTextFiles();
    PageTextFiles(const PageTextFiles&) = delete;
    PageTextFiles& operator=(const PageTextFiles&) = delete;

    // Hands `text`, without its line breaks, to `page` under `key`. False when the file could not
    // be written: nothing has reached the page.
    bool pass(DevToolsSession& page, const QString& key, QStringView text);

    // Files the page is not done with yet.
    int waiting() const { return int(m_waiting.size()); }

private:
    QString write(const QString& key, QStringView text);
    void remove(const QString& key);

    QString m_parent;
    std::unique_ptr<QTemporaryDir> m_folder;
    QSet<QString> m_waiting;
    // Lets replies that arrive after this object is gone find nothing to do.
    std::shared_ptr<PageTextFiles*> m_self = std::make_shared<PageTextFiles*>(this);
};

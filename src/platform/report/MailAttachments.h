#pragma once

#include <QString>

#include <memory>
#include <vector>

class QLockFile;

namespace report {

// Temporary folders for files handed to the mail program. xdg-email returns
// before the mail program has read the attachment, so a folder lives until its
// owner is done with it (the preview, when it closes). Each folder holds a lock
// with this process's id: a folder whose process ended without removing it
// (a crash) is removed the next time a folder is made.
class MailAttachments {
  public:
    static inline const QString kPrefix = QStringLiteral("tracora-mail-");

    // The folders are made in `baseDir`; the system's temporary folder when empty.
    explicit MailAttachments(QString baseDir = QString());
    ~MailAttachments();
    MailAttachments(const MailAttachments&) = delete;
    MailAttachments& operator=(const MailAttachments&) = delete;

    // A new empty folder, or empty text when it cannot be made.
    QString newFolder();
    // Removes one folder made here, at once: for a mail that was not sent.
    void remove(const QString& folder);
    // Removes every folder made here.
    void removeAll();

  private:
    QString baseDir() const;
    void removeLeftovers() const;

    struct Folder {
        QString path;
        std::unique_ptr<QLockFile> lock;
    };
    QString baseDir_;
    std::vector<Folder> folders_;
};

}  // namespace report

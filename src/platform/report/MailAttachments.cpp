#include "MailAttachments.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <algorithm>

namespace report {

namespace {

const QString kLockName = QStringLiteral(".lock");

// A folder without a lock is being made right now, or comes from a version
// that kept no lock; past this age it is taken as left behind.
constexpr qint64 kUnlockedGraceSeconds = 60;

}  // namespace

MailAttachments::MailAttachments(QString baseDir) : baseDir_(std::move(baseDir)) {}

MailAttachments::~MailAttachments() {
    removeAll();
}

QString MailAttachments::baseDir() const {
    return baseDir_.isEmpty() ? QDir::tempPath() : baseDir_;
}

QString MailAttachments::newFolder() {
    removeLeftovers();
    QTemporaryDir dir(QDir(baseDir()).filePath(kPrefix + QStringLiteral("XXXXXX")));
    if (!dir.isValid())
        return {};
    auto lock = std::make_unique<QLockFile>(dir.filePath(kLockName));
    lock->setStaleLockTime(0);  // stale only when its process is gone
    if (!lock->tryLock(0))
        return {};
    dir.setAutoRemove(false);
    folders_.push_back({dir.path(), std::move(lock)});
    return folders_.back().path;
}

void MailAttachments::remove(const QString& folder) {
    const auto it = std::find_if(folders_.begin(), folders_.end(),
                                 [&](const Folder& f) { return f.path == folder; });
    if (it == folders_.end())
        return;
    it->lock->unlock();
    QDir(it->path).removeRecursively();
    folders_.erase(it);
}

void MailAttachments::removeAll() {
    while (!folders_.empty())
        remove(folders_.back().path);
}

void MailAttachments::removeLeftovers() const {
    const QDir base(baseDir());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto found = base.entryInfoList({kPrefix + QStringLiteral("*")},
                                          QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& info : found) {
        const QString lockPath = QDir(info.filePath()).filePath(kLockName);
        if (QFileInfo::exists(lockPath)) {
            QLockFile lock(lockPath);
            lock.setStaleLockTime(0);
            if (!lock.tryLock(0))
                continue;  // a live process still owns it
            lock.unlock();
        } else if (info.lastModified().secsTo(now) < kUnlockedGraceSeconds) {
            continue;
        }
        QDir(info.filePath()).removeRecursively();
    }
}

}  // namespace report

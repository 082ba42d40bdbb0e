/*
 * Talks to a CUPS queue through the CUPS C API around one print job. The constructor notes the
 * newest active job before Qt sends the new one. confirmJobSent then reads the status of Qt's
 * hand-over and the queue's current state, and cancelSentJob removes any active job newer than the
 * one noted. Both must run after painting has ended, on the thread that painted.
 */
#include "PrintQueue.h"

#include "PagePainter.h"

#include <cups/cups.h>

#include <stdexcept>

namespace report {

namespace {

// Frees the destination on every way out, including the throws in confirmJobSent. It cannot be
// copied, so it is never freed twice.
struct Dest {
    cups_dest_t* dest = nullptr;
    // dest is null when the server has no queue of that name.
    explicit Dest(const QByteArray& name)
        : dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name, nullptr)) {}
    ~Dest() {
        if (dest != nullptr)
            cupsFreeDests(1, dest);
    }
    Dest(const Dest&) = delete;
    Dest& operator=(const Dest&) = delete;

    QByteArray option(const char* key) const {
        // Gives an empty array when there is no destination or the option is absent.
        return dest != nullptr ? QByteArray(cupsGetOption(key, dest->num_options, dest->options))
                               : QByteArray();
    }
};

// The newest job of the queue that is still waiting or printing, 0 when none.
int newestActiveJob(const QByteArray& queue) {
    cups_job_t* jobs = nullptr;
    // Active jobs of all users on the queue. An error gives no jobs, and then 0.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ACTIVE);
    int newest = 0;
    for (int i = 0; i < count; ++i)
        newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return newest;
}

[[noreturn]] void fail(const QString& reason) {
    throw PaintError(reason.toStdString());
}

}  // namespace

PrintQueue::PrintQueue(const QString& printerName)
    : name_(printerName.section(QLatin1Char('/'), 0, 0)),
      newestJobBefore_(newestActiveJob(name_.toLocal8Bit())) {}

void PrintQueue::confirmJobSent() const {
    // Qt's hand-over to CUPS is the last CUPS request of this thread.
    const ipp_status_t sent = cupsLastError();
    const QByteArray queue = name_.toLocal8Bit();
    const Dest dest(queue);
    if (dest.dest == nullptr)
        fail(QStringLiteral("a impressora \"%1\" não existe mais no servidor de impressão")
                 .arg(name_));
    // Any status above the last successful IPP code counts as the job not taken. A queue that
    // refuses jobs gets a plain reason.
    if (sent > IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (dest.option("printer-is-accepting-jobs") == "false")
            fail(QStringLiteral("a impressora \"%1\" não está aceitando trabalhos").arg(name_));
        // The print service's own words may be English: name the printer only.
        fail(QStringLiteral("o servidor de impressão recusou o trabalho para a impressora \"%1\"")
                 .arg(name_));
    }
    // IPP's printer-state 5: stopped.
    if (dest.option("printer-state") == "5") {
        // The job is cancelled before the throw, so it does not print when the queue is restarted.
        cancelSentJob();
        fail(QStringLiteral("a impressora \"%1\" está parada no servidor de impressão; o trabalho "
                            "foi cancelado: reative a impressora ou escolha outra")
                 .arg(name_));
    }
}

void PrintQueue::cancelSentJob() const {
    const QByteArray queue = name_.toLocal8Bit();
    const int job = newestActiveJob(queue);
    // Only a job newer than the one noted is cancelled. With 41 noted and 42 active, job 42 is
    // cancelled; with no active job, the result is 0 and nothing happens.
    if (job > newestJobBefore_)
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue, job, 0);
}

}  // namespace report

#pragma once

#include <QString>

namespace report {

// A CUPS queue that a job is being printed to. Qt hands the job to CUPS without
// saying whether CUPS took it, and a stopped queue takes a job and holds it
// without a word; this tells the operator instead.
class PrintQueue {
  public:
    // Notes the queue's newest job, before the new one is sent. A Qt printer
    // name may carry an instance after a slash; the queue is the part before.
    explicit PrintQueue(const QString& printerName);

    const QString& name() const noexcept { return name_; }

    // Throws PaintError with the reason, in Portuguese, when the job did
    // not reach the queue, or when the queue is stopped: the job is cancelled
    // then, so that it does not come out later without the operator knowing.
    void confirmJobSent() const;

    // Cancels the job sent since this was made, if any.
    void cancelSentJob() const;

  private:
    QString name_;
    int newestJobBefore_ = 0;
};

}  // namespace report

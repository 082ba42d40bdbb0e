/*
 * Polls the provider's text progress every 100 ms once watch starts the timer, writing the
 * percentage to the panel until the texts are complete or have failed. At that point check stops
 * the timer, resets the panel and calls finishTexts; if that throws, the result is closed and the
 * exception is thrown again. waitForAll drives the same check in a loop while pumping events. end
 * stops the stream at once and closes a result whose texts were cut short.
 */
#include "TextsArrival.h"

#include "dataset/Provider.h"
#include "dataset/ResultSet.h"

#include "widgets/Application.h"
#include "widgets/InputBlocker.h"

#include <QCoreApplication>
#include <QLabel>

#include <chrono>

TextsArrival::TextsArrival(dataset::Provider& provider, dataset::ResultSet& result, QLabel* panel,
                           QObject* parent)
    : QObject(parent), provider_(&provider), result_(&result), panel_(panel) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, widgets::guarded([this] { check(); }));
}

void TextsArrival::watch() {
    check();
    // The timer starts only if a stream is still in progress after the first check.
    if (provider_->textsProgress())
        timer_.start();
}

void TextsArrival::check() {
    // A failure closes the result, which a long sort may be reading: it waits.
    if (result_->beingRead())
        return;
    const auto progress = provider_->textsProgress();
    if (progress && !progress->error && !progress->complete()) {
        panel_->setText(QStringLiteral("-> carregando textos (%1%)").arg(progress->percent()));
        return;
    }
    timer_.stop();
    panel_->setText(QStringLiteral("->"));
    try {
        provider_->finishTexts();
    } catch (...) {
        result_->close();
        throw;
    }
}

bool TextsArrival::waitForAll() {
    if (!provider_->textsProgress())
        return result_->active();
    bool cancelled = false;
    const widgets::InputBlocker blocker([&] { cancelled = true; });
    while (!cancelled) {
        // Each wait returns after at most 20 ms, so the loop can still process events and notice a
        // cancel.
        const auto progress = provider_->waitForTexts(std::chrono::milliseconds(20));
        if (!progress || progress->error || progress->complete()) {
            check();
            return result_->active();
        }
        check();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

void TextsArrival::end() {
    // The progress is read before endTexts, so the check is made on the stream as it stood.
    const auto progress = provider_->textsProgress();
    timer_.stop();
    panel_->setText(QStringLiteral("->"));
    provider_->endTexts();
    if (progress && !progress->complete())
        result_->close();
}

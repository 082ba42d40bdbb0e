/*
 * Turns a count of entries into a day-by-day schedule of logins, work and logouts. The constructor
 * weighs each day of the span by its weekday and splits the count into per-day budgets. next()
 * plans one day at a time, only when the previous day's events are used up. A day holds an
 * optional night session plus sessions for randomly chosen workers, sorted by second. Every random
 * draw happens in a fixed order, so one seed always yields the same events.
 */
#include "WorkCalendar.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace logwriter {

namespace {

// Seconds after midnight, e.g. hm(7, 30) = 27000.
constexpr int hm(int hour, int minute) {
    return hour * 3600 + minute * 60;
}

// Splits `total` by the weights so that the parts add up to it exactly.
std::vector<std::size_t> shares(std::size_t total, const std::vector<double>& weights) {
    const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
    std::vector<std::size_t> parts;
    parts.reserve(weights.size());
    double running = 0;
    std::size_t given = 0;
    for (double w : weights) {
        running += w;
        // Rounds the running cut point, e.g. total 10 with weights {1,1,1}: cuts at 3.83→3, 7.17→7
        // and 10.5→10, giving parts {3,4,3}; min keeps a cut from passing total.
        const auto upTo =
            static_cast<std::size_t>(static_cast<double>(total) * running / sum + 0.5);
        const std::size_t part = std::min(upTo, total) - given;
        parts.push_back(part);
        given += part;
    }
    // Hands the last part whatever the cuts left short of total.
    if (!parts.empty())
        parts.back() += total - given;
    return parts;
}

}  // namespace

WorkCalendar::WorkCalendar(std::uint64_t seed, std::size_t count, std::size_t users, Span span)
    : random_(seed ^ 0x6C6F672D63616C65ull), users_(users), span_(span) {
    // Without days, all entries go into one budget for day 0, planned as a Monday.
    if (span_.days <= 0) {
        span_ = {0, 0};
        budgets_ = {count};
        return;
    }
    // Busy and quiet weekdays; a few people on Saturday mornings, fewer on Sundays.
    std::vector<double> weights;
    for (int d = 0; d < span_.days; ++d) {
        // 5 and 6 are Saturday and Sunday; other days weigh between 0.75 and 1.25.
        const int weekday = (span_.firstWeekday + d) % 7;
        weights.push_back(weekday == 5   ? 0.15
                          : weekday == 6 ? 0.05
                                         : 0.75 + static_cast<double>(random_.below(51)) / 100);
    }
    budgets_ = shares(count, weights);
}

WorkCalendar::Event WorkCalendar::next() {
    // Loops past days whose budget is zero, since planDay leaves them without events.
    while (at_ >= events_.size()) {
        if (day_ + 1 >= static_cast<int>(budgets_.size()))
            throw std::logic_error("the synthetic log has no more entries");
        planDay(++day_);
    }
    return events_[at_++];
}

void WorkCalendar::planDay(int day) {
    events_.clear();
    at_ = 0;
    std::size_t left = budgets_[static_cast<std::size_t>(day)];
    const bool weekend = (span_.firstWeekday + day) % 7 >= 5;
    if (left == 0)
        return;

    // Some weekdays someone works late or a routine runs before dawn.
    if (!weekend && left >= 8 && random_.below(100) < 45) {
        // Takes at least three entries, e.g. a budget of 100 gives 4; an evening start plus at
        // most 1:30 still ends before midnight.
        const std::size_t entries = std::max<std::size_t>(3, left / 25);
        const int start = random_.below(2) == 0 ? random_.between(hm(19, 0), hm(22, 0))
                                                : random_.between(hm(0, 30), hm(4, 0));
        const int end = start + random_.between(hm(0, 15), hm(1, 30));
        addSession({random_.below(users_), start, end, end, end}, entries);
        left -= entries;
    }

    // About a dozen entries a person, as many people as that needs.
    const std::size_t most = weekend ? std::min<std::size_t>(3, users_) : users_;
    // About twelve entries a worker, at least one worker and at most the user count (three on
    // weekends).
    const std::size_t workers = std::clamp<std::size_t>(left / 12, 1, most);
    std::vector<std::size_t> people(users_);
    std::iota(people.begin(), people.end(), std::size_t{0});
    std::vector<double> weights;
    for (std::size_t i = 0; i < workers; ++i) {
        // Partial shuffle, so the first `workers` slots hold distinct users.
        std::swap(people[i], people[i + random_.below(users_ - i)]);
        weights.push_back(0.5 + static_cast<double>(random_.below(101)) / 100);
    }
    auto counts = shares(left, weights);
    // A session of one entry would be a login without a logout: none when others work.
    for (std::size_t i = 0; i + 1 < workers; ++i)
        if (counts[i] == 1)
            counts[i] = 0, ++counts[i + 1];
    if (workers > 1 && counts[workers - 1] == 1)
        counts[workers - 1] = 0, ++counts[0];
    for (std::size_t i = 0; i < workers; ++i)
        planWorker(people[i], counts[i], weekend);

    // Stable, so events at the same second keep their insertion order.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const Event& a, const Event& b) { return a.at.second < b.at.second; });
    for (auto& e : events_)
        e.at.day = span_.days > 0 ? day : 0;
}

void WorkCalendar::planWorker(std::size_t user, std::size_t entries, bool weekend) {
    if (weekend) {
        addSession({user, random_.between(hm(7, 45), hm(9, 30)),
                    random_.between(hm(11, 30), hm(13, 0)), 0, 0},
                   entries);
        return;
    }
    const int start = random_.between(hm(7, 30), hm(9, 0));
    const int end = random_.between(hm(17, 0), hm(18, 30));
    const int lunchFrom = random_.between(hm(11, 30), hm(13, 0));
    const int lunchTo = lunchFrom + random_.between(hm(0, 45), hm(1, 20));
    // Some log out for lunch and in again after it; the others stay logged in, idle.
    if (entries >= 20 && random_.below(100) < 30) {
        // The split sessions share entries in proportion to the morning and afternoon lengths.
        const auto parts = shares(
            entries, {static_cast<double>(lunchFrom - start), static_cast<double>(end - lunchTo)});
        // Lunch bounds equal to the end mean no gap inside the session.
        addSession({user, start, lunchFrom, lunchFrom, lunchFrom}, parts[0]);
        addSession({user, lunchTo, end, end, end}, parts[1]);
    } else {
        addSession({user, start, end, lunchFrom, lunchTo}, entries);
    }
}

void WorkCalendar::addSession(const Session& s, std::size_t entries) {
    if (entries == 0)
        return;
    const int length = s.end - s.start;
    events_.push_back({{0, s.start}, s.user, Step::Login, length});
    if (entries == 1)
        return;
    // Work falls strictly between the login and the logout, outside lunch.
    const int lunch = std::max(0, s.lunchTo - s.lunchFrom);
    // Seconds strictly inside the session, minus lunch.
    const int open = length - 1 - lunch;
    // Starts at 2 because the login and logout are two of the entries.
    for (std::size_t i = 2; i < entries; ++i) {
        int second = s.start + 1 + random_.between(0, open - 1);
        // E.g. start 8:00, end 17:00, lunch 12:00–13:00: a draw of 14400 gives 43201, which is
        // past 12:00 and shifts to 46801; the largest draw lands at end − 1.
        if (lunch > 0 && second >= s.lunchFrom)
            second += lunch;
        events_.push_back({{0, second}, s.user, Step::Work, length});
    }
    events_.push_back({{0, s.end}, s.user, Step::Logout, length});
}

}  // namespace logwriter

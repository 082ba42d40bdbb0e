#pragma once

#include "Random.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace logwriter {

// When an entry was written: `day` days after the first day of the span and
// `second` seconds after that day's midnight.
struct Moment {
    int day = 0;
    int second = 0;

    auto operator<=>(const Moment&) const = default;
};

// The days a log covers: `days` days from a first day that falls on
// `firstWeekday` (0 Monday .. 6 Sunday). No days: every entry on one weekday.
struct Span {
    int days = 0;
    int firstWeekday = 0;
};

// Who writes to the log and when: most entries on weekdays in office hours
// with a dip at lunch, a few at night and on weekends. Every session opens
// with a login early in the user's day and closes with a logout, and one
// user's sessions never overlap, so a user's first entry of a day is a login.
// The events come in time order; the same seed and span give the same events.
class WorkCalendar {
  public:
    enum class Step { Login, Work, Logout };
    struct Event {
        Moment at;
        std::size_t user = 0;
        Step step = Step::Work;
        int sessionSeconds = 0;  // how long the session lasts
    };

    WorkCalendar(std::uint64_t seed, std::size_t count, std::size_t users, Span span);

    // The next of the `count` events; asking for more is a logic error.
    Event next();

  private:
    struct Session {
        std::size_t user;
        int start;
        int end;
        // No activity in [lunchFrom, lunchTo): the user is out but still logged in.
        int lunchFrom;
        int lunchTo;
    };

    void planDay(int day);
    void planWorker(std::size_t user, std::size_t entries, bool weekend);
    void addSession(const Session& s, std::size_t entries);

    Random random_;
    std::size_t users_;
    Span span_;
    std::vector<std::size_t> budgets_;  // entries of each day
    int day_ = -1;
    std::vector<Event> events_;  // of the current day, in time order
    std::size_t at_ = 0;
};

}  // namespace logwriter

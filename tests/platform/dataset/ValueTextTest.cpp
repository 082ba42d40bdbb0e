/*
 * Checks dateText and timeText, which format three integers as day/month/year and
 * hour:minute:second. Day, month, hour, minute and second are padded to two digits and the year to
 * four, sign included; wider or negative values are written in full, never cut.
 */
#include "dataset/ValueText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(ValueText, DatesAndTimesAsTheGridShowsThemWhateverTheirRange) {
    struct Case {
        int a, b, c;
        const char* date;  // of year a, month b, day c
        const char* time;  // of hour a, minute b, second c
    };
    const Case cases[] = {
        {2014, 3, 1, "01/03/2014", "2014:03:01"},
        {1, 12, 31, "31/12/0001", "01:12:31"},
        {0, 0, 0, "00/00/0000", "00:00:00"},
        {23, 59, 59, "59/59/0023", "23:59:59"},
        {9999, 99, 99, "99/99/9999", "9999:99:99"},
        {10000, 100, 100, "100/100/10000", "10000:100:100"},
        {-1, -1, -1, "-1/-1/-001", "-1:-1:-1"},
        {INT_MIN, INT_MIN, INT_MIN, "-2147483648/-2147483648/-2147483648",
         "-2147483648:-2147483648:-2147483648"},
    };
    // Reused across every call and starting longer than any result, so leftover characters would
    // show in a wrong answer.
    std::string scratch = "longer than any of them, so that it must shrink";
    for (const Case& c : cases) {
        EXPECT_EQ(dataset::dateText(c.a, c.b, c.c, scratch), c.date);
        EXPECT_EQ(dataset::timeText(c.a, c.b, c.c, scratch), c.time);
    }
}

}  // namespace

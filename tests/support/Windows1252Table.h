#pragma once

#include <QChar>

#include <string>

namespace testsupport {

// Windows-1252 by its definition, for tests to check the converters against:
// ASCII and 0xA0-0xFF are their own code points; 0x80-0x9F as the code page
// assigns them, and the five bytes it leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) as the C1 control of the same number.
inline QChar windows1252CharOf(int byte) {
    constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return QChar(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte));
}

inline std::string byteText(int byte) {
    return std::string(1, static_cast<char>(byte));
}

}  // namespace testsupport

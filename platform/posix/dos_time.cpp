/*
 * Converts between a packed 32-bit DOS date and time (date in the high half, time in the low half)
 * and a Unix time, in both directions through local time. Either direction gives nullopt for a
 * value the other side cannot express.
 */
#include "platform/dos_time.h"

namespace upd {

std::optional<std::time_t> DosDateTimeToUnix(std::uint32_t dosDateTime) {
    const std::uint32_t date = dosDateTime >> 16;
    const std::uint32_t time = dosDateTime & 0xFFFF;
    std::tm tm{};
    // Year bits count from 1980 and tm_year counts from 1900, hence the 80: date 0x5A21 gives
    // 45+80=125 (2025), month 1, day 1.
    tm.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
    tm.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    tm.tm_mday = static_cast<int>(date & 0x1F);
    tm.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
    // Seconds are stored halved, so only even seconds survive a round trip.
    tm.tm_sec = static_cast<int>(time & 0x1F) * 2;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 59) {
        return std::nullopt;
    }
    // Lets mktime decide whether daylight saving applies.
    tm.tm_isdst = -1;
    const int month = tm.tm_mon;
    const std::time_t result = std::mktime(&tm);
    // mktime normalises a 31st of a 30-day month into the next month: refuse such a value.
    if (result == static_cast<std::time_t>(-1) || tm.tm_mon != month) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::uint32_t> UnixToDosDateTime(std::time_t time) {
    std::tm tm{};
    if (localtime_r(&time, &tm) == nullptr) {
        return std::nullopt;
    }
    const int year = tm.tm_year + 1900;
    // The seven year bits hold offsets 0 to 127 only.
    if (year < 1980 || year > 2107) {
        return std::nullopt;
    }
    const auto date =
        static_cast<std::uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    const auto clock =
        static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return (date << 16) | clock;
}

}  // namespace upd

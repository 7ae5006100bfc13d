// MS-DOS date and time in local time: date in the high 16 bits (day, month, year - 1980),
// time in the low 16 bits (seconds / 2, minutes, hours).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace upd {

// nullopt for a value that names no real local time.
std::optional<std::time_t> DosDateTimeToUnix(std::uint32_t dosDateTime);
// nullopt for a time before 1980 or after 2107.
std::optional<std::uint32_t> UnixToDosDateTime(std::time_t time);

}  // namespace upd

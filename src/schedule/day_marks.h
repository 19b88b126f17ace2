// Which days of a month pair have schedule items in the morning, in the
// afternoon or both, from the schedule index of the open area or of the
// other area (read directly from its files, never written).
#pragma once
#include <cstdint>
#include <vector>

#include "schedule/calendar_data.h"

namespace kem {

constexpr uint8_t MARK_MORNING = 1;
constexpr uint8_t MARK_AFTERNOON = 2;
constexpr uint8_t MARK_WHOLE_DAY = 3;

// The schedule index of the area whose files are not open.
struct OtherAreaIndex {
    int count = 0;
    std::vector<uint8_t> entries;  // count x 12 bytes
};
extern OtherAreaIndex other_area_index;
void reset_other_area_index();
// Reads the count and the entries of a schedule pair without opening it
// as the kind: no data file means no items.  What cannot be read counts as
// nothing.
void read_other_area_index(const char* data_name, const char* index_name);

// ORs the marks of the pair starting at year/month (and the month after)
// into pair.marks; area 1 uses the open pair's index, 2 the other area's.
// leap is the leap flag of year (kept for callers that have it at hand).
void day_marks(MonthPairDays& pair, int year, int month, int leap, int area);
// The same over any entries.
void day_marks_of(MonthPairDays& pair, int year, int month, const uint8_t* entries, int count);

}  // namespace kem

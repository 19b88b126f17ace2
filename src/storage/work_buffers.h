// The work areas allocated once at start and freed at the end.  The record
// cache (14600 bytes) and the index (30000 bytes) live in kind_state
// (storage/record_files.h), which every record operation needs whether or
// not a mode runs; the two areas here are the ones only whole operations
// borrow.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

namespace kem {

constexpr int RECORD_WORK_SIZE = 7296;
constexpr int WORK_AREA_SIZE = 50970;

// The areas are not cleared when they are taken: a borrower writes what
// it reads back, and pages nobody writes are never taken from the system.
struct WorkBuffers {
    // Record copies: search results, the FUNCTION operations, transfers.
    std::array<uint8_t, RECORD_WORK_SIZE> record_work;
    // The FUNCTION operations and the calendar.
    std::array<uint8_t, WORK_AREA_SIZE> work_area;
};
// Null until alloc_work_buffers succeeded.
extern std::unique_ptr<WorkBuffers> work_buffers;

// 0, or -1 when the memory could not be had (start-up ends with
// "MEMORY ERROR !").  A second call keeps the buffers it has.
int alloc_work_buffers();
void free_work_buffers();

}  // namespace kem

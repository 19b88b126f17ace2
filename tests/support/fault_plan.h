// Disk faults for tests: a table of file operations put in front of the
// system calls that makes chosen dos_* calls fail, store less than they
// were given, or be lost as if the process had died there.  Linking the
// plan into a test program installs it; with the plan at its defaults every
// call reaches the system as it is.
#pragma once
#include <cstdint>

#include "platform/dos_files.h"

namespace kem {

// Counters count calls since the last reset; an "_at" value of N makes the
// Nth such call fail (0 = never).
struct FaultPlan {
    int write_calls = 0;
    int short_write_at = 0;       // the write stores short_write_bytes and reports no error (disk full)
    int disk_full_from = 0;       // from this write on the disk has no free room: what a write
                                  // would add to a file (or a new file) is not stored
    unsigned short_write_bytes = 0;
    int write_protect_at = 0;     // the write stores nothing, reports success, critical code 0
    int write_error_at = 0;       // the write fails with access denied (a plain write error)
    int read_calls = 0;
    int read_error_at = 0;        // the read fails with access denied
    int create_calls = 0;
    int create_error_at = 0;      // the create fails with create_error
    int create_error = DOS_ACCESS_DENIED;
    int16_t create_critical = CRIT_NONE;
    int open_calls = 0;
    int open_error_at = 0;        // the open fails with open_error
    int open_error = DOS_ACCESS_DENIED;
    int16_t open_critical = CRIT_NONE;
    // A crash at the Nth change of the disk (a write, a cut, a create, a
    // rename or a delete; 0 = never): that change and every later one are
    // dropped while the calls report success, as if the process had died
    // there.  With crash_part_bytes above 0 a crashing write stores that
    // many of its bytes first (a torn write).
    int changes = 0;
    int crash_at = 0;
    // Benchmarks: the syncs are left out, to time the program's own work.
    bool skip_syncs = false;
    unsigned crash_part_bytes = 0;
    bool crashed = false;
};
extern FaultPlan fault_plan;
void reset_fault_plan();

}  // namespace kem

// What /proc tells of other processes: a process may end at any moment,
// and the readers here then give nothing instead of failing.
#pragma once
#include <string>
#include <vector>

namespace kem::test {

// The text of /proc/PID/NAME, empty once the process is gone.  A process
// that ends between the open and the read makes the read fail (ESRCH),
// which an ifstream would throw out of the test as an exception.
std::string proc_text(int pid, const std::string& name);

// The state letter of the process (R running or waiting for the CPU, S
// asleep, D waiting for the disk, Z ended and not yet reaped, ...); 0
// once it is gone.
char proc_state(int pid);

// The children of the process, those of all its threads.
std::vector<int> proc_children(int pid);

}  // namespace kem::test

/*
 * Creates and releases the single heap block holding both work areas.
 */
#include "storage/work_buffers.h"

#include <new>

namespace kem {

std::unique_ptr<WorkBuffers> work_buffers;

int alloc_work_buffers() {
    if (work_buffers) return 0;
    // Writing WorkBuffers() would zero all 58266 bytes.
    work_buffers.reset(new (std::nothrow) WorkBuffers);
    return work_buffers ? 0 : -1;
}

void free_work_buffers() { work_buffers.reset(); }

}  // namespace kem

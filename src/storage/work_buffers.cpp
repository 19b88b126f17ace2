/*
 * Owns the single shared block of work areas; after it is freed, alloc_work_buffers can make a new
 * one.
 */
#include "storage/work_buffers.h"

#include <new>

namespace kem {

std::unique_ptr<WorkBuffers> work_buffers;

int alloc_work_buffers() {
    if (work_buffers) return 0;
    try {
        work_buffers = std::make_unique<WorkBuffers>();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

void free_work_buffers() { work_buffers.reset(); }

}  // namespace kem

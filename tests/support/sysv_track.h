// The System V objects this test process creates: every queue, semaphore set
// and shared-memory segment made through msgget, semget and shmget is noted,
// so that a test can tell what it left behind from what other processes of
// the machine have, as ipcs would show it. Objects made by forked children
// are noted in the child's memory only.
#pragma once

#include "process_run.h"

#include <cstddef>
#include <vector>

// The number of objects noted so far, to pass to sysvTrackLeft later.
size_t sysvTrackMark();
// The objects noted since the mark, as "msg", "sem" or "shm" and id.
std::vector<SysvObject> sysvTrackSince(size_t ulMark);

// Those of them that still exist.
inline std::vector<SysvObject> sysvTrackLeft(size_t ulMark)
{
    std::set<SysvObject> all = sysvObjects();
    std::vector<SysvObject> left;
    for (const SysvObject& o : sysvTrackSince(ulMark))
        if (all.count(o) != 0)
            left.push_back(o);
    return left;
}

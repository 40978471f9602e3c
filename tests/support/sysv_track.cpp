// Notes the System V objects this process creates: the program's own msgget,
// semget and shmget stand before the C library's and call the kernel
// directly, so every object made by the product's code is seen.
#include "sysv_track.h"

#include <atomic>
#include <sys/ipc.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr size_t kMAX = 8192;

struct Noted
{
    char cKind; // 'm', 's' or 'h'
    int iId;
};

Noted gaNoted[kMAX];
std::atomic<size_t> gulNoted{0};

int _note(char cKind, long lId)
{
    if (lId >= 0) {
        size_t ul = gulNoted.fetch_add(1);
        if (ul < kMAX)
            gaNoted[ul] = {cKind, static_cast<int>(lId)};
    }
    return static_cast<int>(lId);
}

} // namespace

extern "C" int msgget(key_t key, int iFlags)
{
    return _note('m', syscall(SYS_msgget, key, iFlags));
}

extern "C" int semget(key_t key, int iNbSems, int iFlags)
{
    return _note('s', syscall(SYS_semget, key, iNbSems, iFlags));
}

extern "C" int shmget(key_t key, size_t ulSize, int iFlags)
{
    return _note('h', syscall(SYS_shmget, key, ulSize, iFlags));
}

size_t sysvTrackMark()
{
    return gulNoted.load() < kMAX ? gulNoted.load() : kMAX;
}

std::vector<SysvObject> sysvTrackSince(size_t ulMark)
{
    std::vector<SysvObject> objects;
    size_t ulEnd = sysvTrackMark();
    for (size_t ul = ulMark; ul < ulEnd; ul++) {
        const Noted& n = gaNoted[ul];
        objects.push_back({n.cKind == 'm' ? "msg" : n.cKind == 's' ? "sem" : "shm", n.iId});
    }
    return objects;
}

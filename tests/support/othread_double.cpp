// Stand-in for the thread module's permissions lock until that module lands:
// one process mutex, enough for the file tools' tests.
#include <pthread.h>

static pthread_mutex_t gmutexPermDouble = PTHREAD_MUTEX_INITIALIZER;

int othreadLockPermissions()
{
    return pthread_mutex_lock(&gmutexPermDouble) == 0 ? 0 : 0x1DA000;
}

int othreadUnlockPermissions()
{
    return pthread_mutex_unlock(&gmutexPermDouble) == 0 ? 0 : 0x1DA000;
}

// The dump switches: see vrk3dump.h.
#include "vrk3dump.h"

int gboDumpEmp = 0;
int gboDumpEmpBck = 0;
int gboDumpDat = 0;

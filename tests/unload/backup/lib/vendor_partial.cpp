// A storage library that lacks one of the five entries (the one that the
// build leaves out), for the checks of the library loader.
#include "db2vend.h"

int sqluvint(Init_input*, Init_output*, Return_code*)
{
    return SQLUV_INIT_FAILED;
}

int sqluvget(void*, Data*, Return_code*)
{
    return SQLUV_IO_ERROR;
}

int sqluvput(void*, Data*, Return_code*)
{
    return SQLUV_INV_ACTION;
}

#ifndef VENDOR_PARTIAL_NO_SQLUVDEL
int sqluvdel(Init_input*, Init_output*, Return_code*)
{
    return SQLUV_INV_ACTION;
}
#endif

#ifndef VENDOR_PARTIAL_NO_SQLUVEND
int sqluvend(int32_t, void*, Init_output*, Return_code*)
{
    return SQLUV_OK;
}
#endif

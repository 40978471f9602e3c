// DB2's vendor storage interface as this system calls it: the records given
// to a storage library's five entries and the results they answer. The
// records are in-memory call records in the program's byte order, pointers
// pointer-wide; a library keeps its own session behind the control block it
// hands out at init.
#pragma once

#include <cstdint>

extern "C" {

// Results of the entries.
#define SQLUV_OK 0
#define SQLUV_COMM_ERROR 2
#define SQLUV_INV_VERSION 3
#define SQLUV_INV_ACTION 4
#define SQLUV_NO_DEV_AVAIL 5
#define SQLUV_OBJ_NOT_FOUND 6
#define SQLUV_OBJS_FOUND 7
#define SQLUV_INV_OPTIONS 10
#define SQLUV_INIT_FAILED 11
#define SQLUV_INV_DEV_HANDLE 12
#define SQLUV_BUFF_SIZE 13
#define SQLUV_END_OF_DATA 15 // end of the object, with its last bytes
#define SQLUV_DEV_ERROR 18
#define SQLUV_WARNING 19
#define SQLUV_MORE_DATA 21          // data delivered, more may follow
#define SQLUV_ENDOFMEDIA_NO_DATA 22 // end of the object, nothing delivered
#define SQLUV_ENDOFMEDIA 23         // end of the object, the last data delivered
#define SQLUV_IO_ERROR 25

// Actions of sqluvend.
#define SQLUV_COMMIT 0
#define SQLUV_ABORT 1

// Who calls and what for. Texts end in a NUL; sequence is the number of the
// image object (from 0) in decimal; timestamp is empty or a prefix of the
// 14-digit backup time.
struct DB2_info
{
    char* DB2_id;
    char* version;
    char* release;
    char* level;
    char* action; // "R": read
    char* filename;
    char* server_id;
    char* db2instance;
    char* type; // "0" database, "3" tablespace backup
    char* dbname;
    char* alias;
    char* timestamp;
    char* sequence;
    void* obj_list;
    int32_t max_bytes_per_txn;
    char* image_filename;
    void* reserve;
    char* nodename;
    char* password;
    char* owner;
    char* mcNameP;
    int16_t nodeNum;
};

// What the library is; it lives as long as the session.
struct Vendor_info
{
    char* vendor_id;
    char* version;
    char* release;
    char* level;
    char* server_id;
    int32_t max_bytes_per_txn;
    int32_t num_objects_in_backup; // image objects (sequences) of the backup
    void* reserve;
};

struct Init_input
{
    struct DB2_info* DB2_session;
    uint16_t size_options;
    uint32_t size_HI_order;
    uint32_t size_LOW_order;
    void* options;
    void* reserve; // the caller's own block, never read by a library
    int32_t prompt_lvl;
    uint16_t num_sessions;
};

struct Init_output
{
    struct Vendor_info* vendor_session;
    void* pVendorCB; // the session control block, passed back to get and end
    void* reserve;
};

struct Data
{
    uint32_t obj_num;
    uint32_t buff_size;        // bytes asked for
    uint32_t actual_buff_size; // bytes delivered
    char* dataptr;
    void* reserve;
};

struct Return_code
{
    int32_t return_code;
    char description[30];
    void* reserve;
};

// Opens for reading the image object that the DB2_info record names.
int sqluvint(struct Init_input* pInput, struct Init_output* pOutput, struct Return_code* pRc);
// Reads the next at most buff_size bytes into dataptr.
int sqluvget(void* pVendorCB, struct Data* pData, struct Return_code* pRc);
// Writes; a library that only serves images answers SQLUV_INV_ACTION.
int sqluvput(void* pVendorCB, struct Data* pData, struct Return_code* pRc);
// Deletes an image object; likewise.
int sqluvdel(struct Init_input* pInput, struct Init_output* pOutput, struct Return_code* pRc);
// Ends the session (SQLUV_COMMIT or SQLUV_ABORT); the control block is gone.
int sqluvend(int32_t action, void* pVendorCB, struct Init_output* pOutput, struct Return_code* pRc);
}

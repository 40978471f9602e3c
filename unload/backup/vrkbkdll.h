// Built-in reader of backup image files on disk: the storage entries init,
// get and end of a backup handle read from the directories of FROM. It finds
// the files of the wanted backup by their names,
// <alias>.<type>.<instance>.NODEnnnn.CATNnnnn.<14-digit timestamp>.<sequence>,
// the newest backup unless a timestamp is asked, and reads the file of the
// session's sequence with plain reads.
#pragma once

#include "vrkbk.h"

#include <cstdint>

// Results of the entries, those of the vendor interface.
constexpr int VRKBKDLL_OK = 0;
constexpr int VRKBKDLL_NOT_FOUND = 6;
constexpr int VRKBKDLL_SEVERAL = 7;
constexpr int VRKBKDLL_MORE_DATA = 21;
constexpr int VRKBKDLL_END_OF_MEDIA = 23;
constexpr int VRKBKDLL_IO_ERROR = 25;

// Fills the table with the three entries; put and delete stay empty.
void vrkbkdllDskLoad(pbkDllTable* pdll);

// Opens the image file of the sequence that the DB2 information record asks
// for (its text counts from 0; the files from 001), searching every directory
// of the program's init block (the reserved pointer of the input). The output
// record's two sub-records are the caller's: the vendor information receives
// the number of files of the backup as its object count, the session control
// block the file. 0; 6 for no file (or a directory that cannot be listed,
// after VRKU347E), 7 for more than one file of the sequence, 25 when the file
// cannot be opened (after VRKU347E).
[[nodiscard]] int vrkbkdllDskSqluvint(const pbkDllTable* pdll, Init_input* pInput, Init_output* pOutput,
                                      Return_code* pRc);

// After the caller's message for a result of 6 or 7 of the init: names the
// file that the search looked for, the directories it looked in, and the
// image files they hold instead (or the files that matched twice). Nothing
// when a directory cannot be listed, which the search has named.
void vrkbkdllDskExplain(const Init_input* pInput, int iCode);

// One read of up to the requested size into the data buffer; the size read in
// the data record. 21 for bytes read, 23 at the end of the file, 25 on a read
// error or a closed file.
[[nodiscard]] int vrkbkdllDskSqluvget(void* pVendorCB, Data* pData, Return_code* pRc);

// Closes the file: 0, or 25 when closing fails.
[[nodiscard]] int vrkbkdllDskSqluvend(int32_t iAction, void* pVendorCB, Init_output* pOutput, Return_code* pRc);

// Object table and extent maps of DMS tablespaces: where a table's entry lies
// in the object table, the conversion of an entry of the older layout, and the
// extent map iterator that walks an object's extents in order or maps one of
// its pages to its pool page. Map pages are read through the access object's
// absolute page reader, a whole extent at a time.
//
// Entry counts and indexes read from map pages are checked against the page
// and against the object's map before they are used: a damaged map gives
// VRKTS_RC_BAD_MAP, never a read outside a buffer.
#pragma once

#include "vrkts.h"

#include <cstdint>

// Return-code words besides those of vrkts.h.
// A damaged extent map or object-table entry; damaged input.
constexpr uint32_t VRKTS_RC_BAD_MAP = orcDamagedCode(0x01130000, 6);

// Extent map page, from the page header length H on.
constexpr size_t VRKTS_EMP_LEVEL = 4;        // u32: 0 indirect page, 2 second level
constexpr size_t VRKTS_EMP_N_ENTRIES = 12;   // u32 entries in use
constexpr size_t VRKTS_EMP_ALLOCATIONS = 40; // u32 each: pool page of an extent's first page
constexpr uint32_t VRKTS_EMP_LEVEL_INDIRECT = 0;
constexpr uint32_t VRKTS_EMP_LEVEL_SECOND = 2;
constexpr uint32_t VRKTS_EMP_DOUBLE_ENTRIES = 16;

// Object-table entry, current layout.
constexpr uint32_t VRKTS_OBJTAB_ENTRY_SIZE = 148;
constexpr uint32_t VRKTS_OBJTAB_OLD_SIZE = 136; // bytes the older layout uses
constexpr uint8_t VRKTS_OBJTAB_OLD_MARK = 0x4F; // byte 2 of an older-layout entry
constexpr size_t VRKTS_OBJTAB_FLAG = 3;         // 0: the long-field and LOB ids apply
constexpr size_t VRKTS_OBJTAB_DATA = 4;         // descriptor of the data object
constexpr size_t VRKTS_OBJTAB_ANCHOR = 8;       // extent map anchor of the data object
constexpr size_t VRKTS_OBJTAB_POOL_PAGE0 = 16;  // pool page of data object page 0
constexpr size_t VRKTS_OBJTAB_LF_TSID = 64;     // u16 tablespace id, u16 object id, u32 anchor
constexpr size_t VRKTS_OBJTAB_LF_OBJID = 66;
constexpr size_t VRKTS_OBJTAB_LF_ANCHOR = 68;
constexpr size_t VRKTS_OBJTAB_LOB_TSID = 88;
constexpr size_t VRKTS_OBJTAB_LOB_OBJID = 90;
constexpr size_t VRKTS_OBJTAB_LOB_ANCHOR = 92;
// Bit of a 4 KiB tablespace's flags: object-table pages also take bits 5-7 of the id.
constexpr uint32_t VRKTS_OBJTAB_F_WIDE = 0x100;

// Entries of one map page by page size (N), and the single-indirect entries
// of the indirect page (L). False for another page size.
bool vrktsEmpEntries(uint32_t ulPageSize, uint32_t* pulN, uint32_t* pulL) noexcept;

// Page and slot of an object's entry in the object table. ulTsFlags is the
// tablespace's flag word (bit 0x100 counts for 4 KiB pages only).
void vrktsGetObjTabRecordPos(const vrkts* pts, uint16_t usObjectId, uint32_t ulTsFlags, uint32_t* pulPage,
                             uint16_t* pusSlot);

// A new 148-byte entry of the current layout from the entry found (ulLen bytes
// of it): a copy, or the conversion of an older-layout entry. None with
// *pulRc set: VRKTS_RC_MEMORY after VRKU363E, VRKTS_RC_BAD_MAP for an entry
// too short for its layout. *pulRc is untouched on success.
uint8_t* vrktsObjTabToLastVersion(const uint8_t* pEntry, uint32_t ulLen, uint32_t* pulRc);
void vrktsObjTabDestroy(uint8_t* pEntry);

// Reads the object-table entry of an object: pool page 1 (the object table's
// map page), the entry's page and its slot, through the access object's
// absolute reader (cache slot iSlot, sector bits restored), and converts it.
// None with *pulRc set: the read's code, VRKTS_RC_BAD_MAP after VRKU347E
// naming the object when the page or the record is not there or is too
// short, or VRKTS_RC_MEMORY after VRKU363E.
uint8_t* vrktsGetObjTabEntry(vrkts* pts, uint16_t usObjectId, uint32_t ulTsFlags, int32_t iSlot, uint32_t* pulRc);

// Creates the iterator of the object whose extent map starts at pool page
// ulAnchor, reading the first map extent (slot pts->iMapSlot). The result
// may come with *pulRc = VRKTS_RC_NO_EXTENT (an empty map); none with *pulRc
// set on failure (VRKTS_RC_MEMORY after VRKU430E, VRKTS_RC_BAD_MAP, or the
// read's code).
vrktsEmpIterator* vrktsEmpIteratorCreate(vrkts* pts, uint32_t ulAnchor, uint32_t* pulRc);
void vrktsEmpIteratorDestroy(vrktsEmpIterator* pIterator);

// The next extent of the object in map order (pool page of its first page
// divided by the extent size): 0, VRKTS_RC_NO_EXTENT at the end, or a failure
// (VRKTS_RC_BAD_MAP, a read's code). One thread per iterator; no lock.
[[nodiscard]] uint32_t vrktsGetNextExtentPos(vrkts* pts, vrktsEmpIterator* pIterator, uint32_t* pulExtent);

// The pool page of an object page, reading map pages through slot iSlot when
// it lies past the first map extent. 0xFFFFFFFF with *pulRc set when the page
// lies beyond the map or a read fails. Safe from several threads at once.
uint32_t vrktsEmpToAbs(vrkts* pts, int32_t iSlot, vrktsEmpIterator* pIterator, uint32_t ulObjectPage, uint32_t* pulRc);

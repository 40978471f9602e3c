// Subsystem startup/ — the program: command line, main sequence, requests,
// the services it gives the control step, the registration of every slot.
// Uses every folder below it.
//
// The unload program's start-up and request: the end-of-run report and exit
// level, help and version, the PARMLIB task, the switch to the instance
// owner's ids, the authorisation step, and the control-file, single-table and
// remote requests with the four steps of a local execution. The main sequence
// itself is the program's main (db2zal_main.cpp).
#pragma once

#include "orc.h"
#include "vrk3config.h"
#include <cstdint>
#include <string>

struct vrkargs;
struct vrkatom;
struct vrkcontrol;
struct vrktask;
struct ochar;
struct ostream;

// The program's version text.
constexpr const char* MAIN_VERSION = CONFIG_PRODUCT_VERSION;

// Return-code words of the start-up module.
constexpr uint32_t MAIN_RC_SYSIN = 0x0124A001;        // control file or standard input unreadable
constexpr uint32_t MAIN_RC_SYNTAX = 0x0124A002;       // syntax error in the control statements
constexpr uint32_t MAIN_RC_UNKNOWN_USER = 0x0124A003; // --identity or instance user unknown
constexpr uint32_t MAIN_RC_SWITCH = 0x0124A004;       // ids cannot be switched
constexpr uint32_t MAIN_RC_CONFIG = 0x0124A005;       // main configuration file not loaded
constexpr uint32_t MAIN_RC_SAVE_FILE = 0x0124A006;    // the other host did not take the control text
constexpr uint32_t MAIN_RC_STANDALONE = 0x0124A007;   // standalone without a catalog from backup
constexpr uint32_t MAIN_RC_MEMORY = 0x0124A008;       // a task tree cannot be built
constexpr uint32_t MAIN_RC_INTERRUPTED = 0x0124A009;  // a signal ended the run before its end
constexpr uint32_t MAIN_RC_ECHO = 0x0124C000;         // the echo cannot open the file
constexpr uint32_t MAIN_RC_OUTLIVED = 0x01249001;     // a process outlived the run and was killed

// Width of the echo's column ruler; a piece of a control-file line is at most
// one byte longer (its line feed).
constexpr int MAIN_ECHO_WIDTH = 132;
constexpr int MAIN_ECHO_PIECE = 133;

[[nodiscard]] uint32_t vrkargsFillParms(vrkargs* pargs);

// What the program gives the control step of the modules above it: the backup
// catalog, backup handles and the IXF header records.
struct vrkcontrolServices;
extern const vrkcontrolServices gcontrolServices;

// Fills every slot by which a lower folder reaches a higher one's work: the
// atom value operations, the binder of the SELECT checks, the catalog's
// column operations and table reader, the storage layer's creator over an
// image, the run step's backup operations and the control step's services;
// then fills the converter registry with the output formats' tables. Called
// once by the program's main before any thread starts; the slots and the
// registry are read-only afterwards, and forked children inherit them. 0, or
// the registry's failure (after its message).
[[nodiscard]] uint32_t vrk3mainRegisterSlots();

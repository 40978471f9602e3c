// Private to the sources of the vrk3sysibm module: what its files share.
#pragma once

#include "vrk3sysibm.h"

// Item print procedures of the three catalog chains: a record, its fields
// and its child chain into the trace of the word given as target, at the
// indentation iIndent.
void _sysibmTbsOchainePrintServices(ochaine* pchaine, void* precord, void* pTarget, int iIndent);

void _sysibmTabOchainePrintServices(ochaine* pchaine, void* precord, void* pTarget, int iIndent);

// Backup image reader: the calls that the tablespace access layer makes on the
// extraction candidate of a table object read from a backup image.
#pragma once

#include <cstdint>

struct pbkCandidat;

// Waits until the candidate's first pages, and with them its table description,
// have arrived; 0, or the return-code word of the failure.
uint32_t vrkbkInitCandidat(pbkCandidat* pCandidat);

// Stops the delivery of pages to the candidate; returns 0.
int32_t vrkbkStopCandidat(pbkCandidat* pCandidat);

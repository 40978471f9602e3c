// Private to the sources of the vrk3args module: what its files share.
#pragma once

#include "vrk3args.h"

// The partition set of the command line: empty for none or "all" (all
// partitions); for "current" the partitions of this host among the instance's
// node entries (iEntrySize bytes each, a 32-bit partition number then the host
// name); none when a partition number is above 999 or memory is short.
obf* _vrkargsParsePart(const vrkargs* pargs, const void* pvNodes, int iNodes, int iEntrySize);

// The partitions of --remote-parts ("n" and "n-m" joined by ','); none for
// an empty list, another character, a range that runs backwards, a number
// above 999 or short memory.
obf* _vrkargsParseRemoteParts(const char* pzcList);

// Builds the command line that a request to another host carries into the
// record: the arguments less the control-file, message-file, host and author
// options with their values, then " -l" unless a host option was seen, then
// " --identity ". Credentials that came from an author file travel as -u and
// -p instead (the other host's daemon makes its own author file).
void _vrkargsGetRemoteArgs(vrkargs* pargs, int argc, char** argv);

// Reads the author file (user on the first line, password on the second) and
// deletes it. 0; or VRKARGS_RC_PARSE with a message when the file is not a
// private regular file of the real user, lacks a line or has a line too long.
// A file that cannot be opened is passed over, as the option's callers expect.
[[nodiscard]] uint32_t _vrkargsReadAuthor(vrkargs* pargs, const char* pzcName);

// Writes the arguments joined by blanks into the buffer of ulSize bytes (cut
// to fit), with every password value replaced by VRKARGS_MASK. Returns the
// buffer.
char* _vrkargsMaskedLine(int argc, char** argv, char* pcBuffer, uint32_t ulSize);

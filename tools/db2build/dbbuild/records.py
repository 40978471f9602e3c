"""Row records of a table: the standard form (fixed part, then the varying
part) and the value-compressed form (a directory of positions, then the
column data), with long-field and LOB values stored in their own objects.
"""

import struct

from . import coltypes
from .layout import record

_u16 = struct.Struct('>H')
_u32 = struct.Struct('>I')

LF_SECTOR = 512
LOB_BLOCK = 1024
LOB_MAX_SEG_SIZE = 64 * 1024 * 1024


class LongObject:
    """Bytes of a long-field or LOB object, addressed in units of 512
    (long field) or 1,024 (LOB) bytes from the object's start."""

    def __init__(self, unit):
        self.unit = unit
        self.buf = bytearray()

    def put(self, data):
        start = len(self.buf) // self.unit
        self.buf += data
        pad = -len(self.buf) % self.unit
        self.buf += bytes(pad)
        return start


def lf_descriptor(lfobj, data):
    # bytes 4-7 and 12-19 are not read: zero
    return struct.pack('>iIII4x', len(data), 0, lfobj.put(data), 0)


def lob_segment_sizes(length):
    """Segment sizes of a LOB with size exponent 0: 1 KiB, then each size
    shifted left by the segment's index (1, 2, 8, 64 ... KiB)."""
    sizes = []
    size = LOB_BLOCK
    left = length
    i = 0
    while left > 0:
        if size < LOB_MAX_SEG_SIZE:
            size <<= i
        sizes.append(size)
        left -= size
        i += 1
    return sizes


def lob_descriptor(lobobj, data, forward=None):
    """LOB descriptor: entry count n at 2, length at 8, trailing segments t
    at 20, size exponent 0, the first 1 KiB block of each segment from byte
    56.  Without forward, every segment is a forward one.  With forward, at
    most that many full forward segments, then the rest of the value in
    trailing segments of 1 KiB << k for each bit k of its size in KiB: entry
    n - 1 + k, stored largest first; entries of the bits not set hold
    0xFFFFFFFF."""
    entries = []
    pos = 0
    length = len(data)
    if forward is None:
        for size in lob_segment_sizes(length):
            entries.append(lobobj.put(data[pos:pos + size]))
            pos += size
        n, t = len(entries), 0
    else:
        for size in lob_segment_sizes(length)[:forward]:
            if pos + size > length:
                break
            entries.append(lobobj.put(data[pos:pos + size]))
            pos += size
        n, t = len(entries), 0
        kib = (length - pos + LOB_BLOCK - 1) // LOB_BLOCK
        if kib:
            first = len(entries)
            entries += [0xFFFFFFFF] * kib.bit_length()
            for k in reversed(range(kib.bit_length())):
                if kib >> k & 1:
                    size = LOB_BLOCK << k
                    entries[first + k] = lobobj.put(data[pos:pos + size])
                    pos += size
            n, t = first + 1, bin(kib).count('1')
    if not entries:
        entries, n = [0xFFFFFFFF], 1   # an empty LOB still has one (unused) entry
    d = bytearray(coltypes.LOB_FIRST_ENTRY + 4 * len(entries))
    d[2] = n
    _u32.pack_into(d, 8, length)
    d[20] = t
    struct.pack_into('>%dI' % len(entries), d, coltypes.LOB_FIRST_ENTRY, *entries)
    return bytes(d)


class RecordEncoder:
    """Encodes rows of one table on one partition; long values go to the
    partition's long-field and LOB objects."""

    def __init__(self, columns, fixed_len, lob_forward=None):
        self.columns = columns
        self.fixed_len = fixed_len
        self.lob_forward = lob_forward
        self.lf = LongObject(LF_SECTOR)
        self.lob = LongObject(LOB_BLOCK)
        self.plan = [(c.offset, c.fixed_size, c.nullable, c.is_var, c.value_bytes,
                      self._var_maker(c)) for c in columns]

    def _var_maker(self, c):
        if c.type in coltypes.LONGFIELD:
            return lambda v: lf_descriptor(self.lf, c.value_bytes(v))
        if c.type in coltypes.LOBS:
            return lambda v: lob_descriptor(self.lob, c.value_bytes(v), self.lob_forward)
        return c.value_bytes

    def stored(self, values):
        """Per column: None for NULL, else the bytes the record carries
        (fixed value, varying data, or a long-field or LOB descriptor).
        Long values are written to their objects here, once per row."""
        out = []
        for (_, _, _, var, vb, varf), v in zip(self.plan, values):
            out.append(None if v is None else (varf(v) if var else vb(v)))
        return out

    def standard(self, stored, ncols=None, rtype=0):
        """Format 1 record; ncols < column count writes a row of a table
        that had only its first ncols columns then."""
        plan = self.plan if ncols is None else self.plan[:ncols]
        flen = self.fixed_len if ncols is None else (
            self.columns[ncols].offset if ncols < len(self.columns) else self.fixed_len)
        fixed = bytearray(flen)
        var = bytearray()
        for (off, size, nullable, isvar, _, _), b in zip(plan, stored):
            if b is None:
                if not nullable:
                    raise ValueError('NULL in a NOT NULL column')
                fixed[off + size] = 1
                continue
            if isvar:
                struct.pack_into('>HH', fixed, off, flen + len(var), len(b))
                var += b
            else:
                fixed[off:off + size] = b
        return record(rtype, fixed + var, 1, flen)

    def compressed(self, stored, values, rtype=0):
        """Format 2 record: n + 1 positions from the record start, the flag
        0x8000 on columns held as one attribute byte (1 NULL, 0x80 the
        system default)."""
        n = len(self.columns)
        pos = 8 + 2 * (n + 1)
        dirent = []
        data = bytearray()
        for c, b, v in zip(self.columns, stored, values):
            if b is None:
                if not c.nullable:
                    raise ValueError('NULL in a NOT NULL column')
                dirent.append(0x8000 | pos)
                data.append(1)
                pos += 1
            elif c.is_system_default(v):
                dirent.append(0x8000 | pos)
                data.append(0x80)
                pos += 1
            else:
                dirent.append(pos)
                data += b
                pos += len(b)
        dirent.append(pos)
        if pos >= 0x8000:
            raise ValueError('value-compressed record too long')
        return record(rtype, struct.pack('>%dH' % (n + 1), *dirent) + data, 2, n)

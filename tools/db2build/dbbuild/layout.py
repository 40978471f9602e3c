"""Byte encoders of DB2's storage structures: data and extent-map pages with
their sector check bits, object-table entries, extent maps, tablespace
control records, database directory files, db2nodes.cfg and the packed
table descriptor.  Everything is big-endian unless said otherwise.

The description key "byte_order": "little" writes the tablespace control
records and the media headers of backup images little-endian, as DB2 on
Linux x86-64 and Windows writes them, for the test of the readers'
byte-order check; the pages stay big-endian, since no reader gets past
those first structures.
"""

import struct

PAGE_HEADER = 48          # every page header the builder writes is 48 bytes
DATA_HEADER = 20          # data-page header before the slot directory
REVISION = 4
OBJ_DATA = 0x00
OBJ_EMP = 0x40
MAX_SLOTS = 255           # a record id keeps the slot in 8 bits
UNFORMATTED = 0xFFFF

_u16 = struct.Struct('>H')
_i16 = struct.Struct('>h')
_u32 = struct.Struct('>I')

BYTE_ORDERS = {'big': '>', 'little': '<'}


def byte_order(desc):
    """The struct prefix of the description's byte order."""
    name = desc.get('byte_order', 'big')
    if name not in BYTE_ORDERS:
        raise ValueError('byte_order is big or little, not %r' % (name,))
    return BYTE_ORDERS[name]

# entries per extent-map page and single-indirect entries of the indirect page
EMP_ENTRIES = {4096: (1000, 984), 8192: (2026, 2010), 16384: (4074, 4058),
               32768: (8170, 8154)}
EMP_DOUBLE = 16


def unformatted_page(page_size):
    p = bytearray(page_size)
    p[0:2] = b'\xff\xff'
    return p


def write_page_header(page, pool_page, obj_id, obj_type, obj_page, pool_id):
    # Bytes the header table leaves open (2-7, 9-15, 23-27) stay zero.
    _u16.pack_into(page, 0, PAGE_HEADER)
    page[8] = REVISION
    _u32.pack_into(page, 16, pool_page & 0xFFFFFFFF)
    _u16.pack_into(page, 20, obj_id)
    page[22] = obj_type
    _u32.pack_into(page, 28, obj_page)
    _u32.pack_into(page, 32, pool_id)


def set_check_bits(page):
    """Save bit 0 of the first byte of every sector after sector 0 in the
    two header masks and set it, so that a torn write shows as a clear bit."""
    n = len(page) // 512 - 1
    k = min(n, 31)
    m0 = m1 = 0
    for s in range(1, k + 1):
        m0 |= (page[s * 512] & 1) << (k - s)
        page[s * 512] |= 1
    for s in range(32, n + 1):
        m1 |= (page[s * 512] & 1) << (63 - s)
        page[s * 512] |= 1
    _u32.pack_into(page, 36, m0)
    _u32.pack_into(page, 40, m1)


class DataPage:
    """A data page being filled: records grow down from the page end, the
    slot directory grows up from the data-page header."""

    def __init__(self, page_size):
        self.size = page_size
        self.buf = bytearray(page_size)
        self.slots = []
        self.low = page_size          # lowest byte used by a record
        self.base = PAGE_HEADER + DATA_HEADER

    def free(self):
        return self.low - self.base - 2 * len(self.slots)

    def fits(self, nbytes, new_slot=True):
        return (len(self.slots) < MAX_SLOTS or not new_slot) and \
            nbytes + (2 if new_slot else 0) <= self.free()

    def _put(self, rec):
        self.low -= len(rec)
        self.buf[self.low:self.low + len(rec)] = rec
        return self.low - self.base

    def add(self, rec):
        """Place a record in a new slot; returns the slot or None."""
        if not self.fits(len(rec)):
            return None
        self.slots.append(self._put(rec))
        return len(self.slots) - 1

    def add_dead(self, rec):
        """A deleted row: its bytes stay on the page, its slot is empty."""
        if not self.fits(len(rec)):
            return None
        self._put(rec)
        self.slots.append(-1)
        return len(self.slots) - 1

    def add_empty_slot(self):
        self.slots.append(-1)

    def record_offset(self, slot):
        return self.base + self.slots[slot]

    def finish(self, pool_page, obj_id, obj_page, pool_id, cbits=True):
        b = self.buf
        write_page_header(b, pool_page, obj_id, OBJ_DATA, obj_page, pool_id)
        _i16.pack_into(b, PAGE_HEADER, len(self.slots))
        # Free bytes between the slot directory and the records; the other
        # bytes of the data-page header stay zero.
        _u16.pack_into(b, PAGE_HEADER + 2, self.free())
        for i, off in enumerate(self.slots):
            _u16.pack_into(b, self.base + 2 * i, off & 0xFFFF)
        if cbits:
            set_check_bits(b)
        return b


def record(rtype, body_after_header, b4=0, b6=0):
    """A record with the 8-byte header: type, length, byte 4, u16 at 6."""
    n = 8 + len(body_after_header)
    return struct.pack('>BBHBBH', rtype, 0, n, b4, 0, b6) + bytes(body_after_header)


def pointer_record(page, slot):
    return struct.pack('>BBHI', 2, 0, 8, (page << 8) | slot)


def data_file_header_record(page_count):
    # 32 bytes; only the page count at bytes 4-7 carries meaning.
    return struct.pack('>BBHI', 0, 0, 32, page_count) + bytes(24)


def table_directory_record():
    # located by the readers, never interpreted: a 16-byte record of zeros
    return struct.pack('>BBH', 0, 0, 16) + bytes(12)


def tbdesc_record(columns, rtype=0):
    body = b''.join(struct.pack('>HHHH', c.code, c.desc_length,
                                1 if c.nullable else 0, c.offset)
                    for c in columns)
    return record(rtype, body, 0, len(columns))


# -- extent maps ----------------------------------------------------------

def emp_page(page_size, entries, level, obj_id, obj_page, pool_page, pool_id):
    n, _ = EMP_ENTRIES[page_size]
    assert len(entries) <= n
    p = bytearray(page_size)
    write_page_header(p, pool_page, obj_id, OBJ_EMP, obj_page, pool_id)
    h = PAGE_HEADER
    # version and unFmtChild are not interpreted by readers: zero
    _u32.pack_into(p, h + 4, level)
    _u32.pack_into(p, h + 12, len(entries))
    struct.pack_into('>%dI' % len(entries), p, h + 40, *entries)
    set_check_bits(p)
    return p


# Direct map pages are never revisited by a walk; level 1 keeps them apart
# from the indirect page (0) and the second-level pages (2).
LEVEL_INDIRECT, LEVEL_DIRECT, LEVEL_SECOND = 0, 1, 2


def build_extent_map(page_size, extent_size, extents, alloc_extent, obj_id, pool_id,
                     per_page=None):
    """Map pages of one object.  extents: pool page of the first page of
    each extent of the object, in object order.  alloc_extent() returns the
    first pool page of a fresh extent.  per_page: at most this many entries
    on a direct or second-level page (a deep map from a small object; the
    indirect page keeps its single-indirect count).  Returns (anchor,
    {pool page: page})."""
    n, single = EMP_ENTRIES[page_size]
    if per_page is not None:
        if not 0 < per_page <= n:
            raise ValueError('map_entries must lie in 1 to %d' % n)
        n = per_page
    e = extent_size
    pages = {}
    seq = [e]   # map page numbers; the first map extent holds 0 to e - 1

    def write(first_pool, chunks, level):
        for i in range(e):
            ents = chunks[i] if i < len(chunks) else []
            pages[first_pool + i] = emp_page(page_size, ents, level, obj_id,
                                             seq[0], first_pool + i, pool_id)
            seq[0] += 1

    def split(ents):
        return [ents[i:i + n] for i in range(0, len(ents), n)]

    anchor = alloc_extent()
    direct_cover = n * (e - 1)
    first = extents[:direct_cover]
    rest = extents[direct_cover:]
    indirect = []
    span = n * e
    singles, doubles = rest[:single * span], rest[single * span:]
    for i in range(0, len(singles), span):
        ext = alloc_extent()
        write(ext, split(singles[i:i + span]), LEVEL_DIRECT)
        indirect.append(ext)
    for i in range(0, len(doubles), span * span):
        if len(indirect) >= single + EMP_DOUBLE:
            raise ValueError('object too large for its extent map')
        block = doubles[i:i + span * span]
        second = []
        for j in range(0, len(block), span):
            ext = alloc_extent()
            write(ext, split(block[j:j + span]), LEVEL_DIRECT)
            second.append(ext)
        ext2 = alloc_extent()
        write(ext2, split(second), LEVEL_SECOND)
        indirect.append(ext2)
    chunks = split(first)
    for i in range(e - 1):
        pages[anchor + i] = emp_page(page_size, chunks[i] if i < len(chunks) else [],
                                     LEVEL_DIRECT, obj_id, i, anchor + i, pool_id)
    last = anchor + e - 1
    pages[last] = emp_page(page_size, indirect, LEVEL_INDIRECT, obj_id, e - 1,
                           last, pool_id)
    return anchor, pages


# -- object table -----------------------------------------------------------

TS_FLAG_OBJTAB_HIGH = 0x100


def objtab_position(obj_id, page_size, ts_flags=0):
    """(page, slot) of an object's entry in the object table.  A 4 KiB
    tablespace with flag 0x100 also takes bits 0xE0 of the id into the page
    (shifted to 0x100 and up); other page sizes ignore the flag."""
    shift = {4096: 8, 8192: 6, 16384: 7, 32768: 8}[page_size]
    page = obj_id >> shift
    if page_size == 4096 and ts_flags & TS_FLAG_OBJTAB_HIGH:
        page |= (obj_id & 0xE0) << 3
    return page, obj_id & ((1 << shift) - 1)


def objtab_entry(flag, tbs_id, obj_id, anchor, pool_page0,
                 lf=(0, 0, 0, 0), lob=(0, 0, 0, 0), old=False):
    """148-byte object-table entry.  lf and lob are (tablespace id, object
    id, extent map anchor, pool page of object page 0).  old=True writes the
    older layout that readers convert (byte 2 'O')."""
    e = bytearray(148)
    if not old:
        e[3] = flag
        struct.pack_into('>HHIIII', e, 4, tbs_id, obj_id, anchor, 0, pool_page0, 0)
        struct.pack_into('>HHII', e, 64, *lf)
        struct.pack_into('>HHIIII', e, 88, lob[0], lob[1], lob[2], 0, lob[3], 0)
    else:
        e[2] = 0x4F
        _u32.pack_into(e, 12, flag)
        struct.pack_into('>HHII', e, 16, tbs_id, obj_id, anchor, pool_page0)
        struct.pack_into('>HHII', e, 64, *lf)
        struct.pack_into('>HHII', e, 88, *lob)
    return bytes(e)


# -- tablespace control file ------------------------------------------------

SPCS_RECORD = 65536


def spcs_records(ts, order='>'):
    """The records of a tablespace in SQLSPCS.1.  With negative_id_twin in
    its description, a record of the same name comes first whose id is
    negative (it never matches) and whose containers do not exist, so that a
    reader that takes it reads nothing of the tablespace.  order '<' writes
    the numbers little-endian (the description key byte_order)."""
    if not ts.ts.spec.get('negative_id_twin'):
        return spcs_record(ts, order=order)
    return spcs_record(ts, twin=True, order=order) + spcs_record(ts, order=order)


def spcs_record(ts, twin=False, order='>'):
    """One 65,536-byte record of SQLSPCS.1 for a tablespace object with the
    attributes id, name, flags, extent_size, prefetch_size, total_pages,
    page_size, stripes [(last_page, last_extent, first_on_ref, last_on_ref,
    [container ids])] and containers [(type, pages, path)]."""
    r = bytearray(SPCS_RECORD)
    _i16 = struct.Struct(order + 'h')
    _u32 = struct.Struct(order + 'I')
    _i16.pack_into(r, 8, -1 - ts.id if twin else ts.id)
    name = ts.name.encode('utf-8')
    r[10:10 + len(name)] = name
    _u32.pack_into(r, 144, ts.flags)
    _u32.pack_into(r, 160, ts.extent_size)
    _u32.pack_into(r, 164, ts.prefetch_size)
    _u32.pack_into(r, 1036, ts.total_pages)
    _u32.pack_into(r, 1040, ts.total_pages)
    conts = ts.spcs_containers()
    clist = bytearray()
    if twin:
        conts = [(ctype, pages, path + '.dropped') for ctype, pages, path in conts]
    for ctype, pages, path in conts:
        ent = bytearray(52)
        struct.pack_into(order + 'III', ent, 0, ctype, pages, pages)
        _u32.pack_into(ent, 20, ts.page_size)
        clist += ent + path.encode('cp850') + b'\0'
    if 24576 + len(clist) > SPCS_RECORD:
        raise ValueError('container list of %s does not fit its record' % ts.name)
    r[24576:24576 + len(clist)] = clist
    _u32.pack_into(r, 1060, len(conts))
    _u32.pack_into(r, 1068, len(clist))
    stripes = ts.stripes if ts.is_dms else []
    _u32.pack_into(r, 1076, len(stripes))
    _u32.pack_into(r, 1080, ts.page_size)
    m = max([len(s[4]) for s in stripes] + [len(conts)])
    _u32.pack_into(r, 1156, m)
    stride = 44 + 4 * m
    if 1288 + stride * len(stripes) > 24576:
        raise ValueError('stripe map of %s does not fit its segment' % ts.name)
    for i, (last_page, last_ext, first_ref, last_ref, ids) in enumerate(stripes):
        o = 1288 + i * stride
        struct.pack_into(order + 'IIII', r, o, last_page, last_ext, first_ref, last_ref)
        _u32.pack_into(r, o + 40, len(ids))
        struct.pack_into(order + '%dI' % len(ids), r, o + 44, *ids)
    return bytes(r)


# -- database directory -----------------------------------------------------

DBDIR_HEADER = 208
DBDIR_ENTRY = 256


def dbdir_entry(alias, name, subdir, drive, etype, node=0):
    """Entry of a database directory file.  The readers of the local file
    take the name at 9 and the subdirectory at 19; the builder also keeps
    the alias at 0, the drive (database path) at 28, the entry type at 244
    and the node number at 246, for the system directory."""
    e = bytearray(DBDIR_ENTRY)
    a = alias.encode('ascii')[:8]
    e[0:8] = a.ljust(8, b' ')
    n = name.encode('ascii')[:9]
    e[9:9 + len(n)] = n
    s = subdir.encode('ascii')[:9]
    e[19:19 + len(s)] = s
    d = drive.encode('utf-8')
    if len(d) > 215:
        raise ValueError('database path too long for a directory entry: %s' % drive)
    e[28:28 + len(d)] = d
    e[244] = ord(etype)
    _u16.pack_into(e, 246, node)
    return bytes(e)


def dbdir_file(entries, deleted=0, stamp=b'\x20\x05\x11\x28', bad_stamp=False):
    """Directory file: 208-byte header, the entries, 2 x deleted bytes that
    belong to neither, and the integrity stamp again in the last 4 bytes."""
    h = bytearray(DBDIR_HEADER)
    _i16.pack_into(h, 18, 1)
    _i16.pack_into(h, 20, len(entries))
    _i16.pack_into(h, 24, deleted)
    h[28:32] = stamp
    tail = b'\x00\x00\x00\x00' if bad_stamp else stamp
    return bytes(h) + b''.join(entries) + bytes(2 * deleted) + tail


def db2nodes_cfg(partitions):
    lines = []
    for p in partitions:
        parts = [str(p['number']), p['host'], str(p.get('port', 0))]
        if p.get('netname'):
            parts.append(p['netname'])
        lines.append(' '.join(parts))
    return ('\n'.join(lines) + '\n').encode('ascii')


# -- packed table descriptor (SYSTABLES.PACKED_DESC) ------------------------

PACKED_VERSION = 0x0A00
PACKED_FIRST = 416
PACKED_FIRST_OLD = 368    # versions below 0x0A00
PACKED_HAS_DEFAULT = 0x20
PACKED_FILL = 0xA5        # the bytes that L counts: not read, so not zero


def _up8(n):
    return (n + 7) & ~7


def packed_desc(columns, default_bytes, version=PACKED_VERSION, extra=0):
    """Packed descriptor.  default_bytes(col) gives the stored bytes of a
    column's default or None.  Per entry: name length N at 0, column number
    at 4, flags at 24, CCSID at 28, a little-endian extra length L at 60.
    From version 0x0A00 (entries from 416): the name from 80, L bytes, and
    the default-value area at entry + up8(L + up8(N) + 80), its value at
    area + 16 padded to 8 bytes, length at area + 4 after the 2 at area.
    Older versions (entries from 368): the area size at 30, the name from
    88, L bytes, the area at entry + L + N + 88 holding the 2 at area + 8
    and the length at area + 12 (the area's other form), unpadded."""
    old = version < 0x0A00
    out = bytearray(PACKED_FIRST_OLD if old else PACKED_FIRST)
    for c in columns:
        name = c.name.encode('utf-8')
        dv = default_bytes(c)
        ent = bytearray(88 if old else 80)
        ent[0] = len(name)
        _u32.pack_into(ent, 4, c.colno)
        struct.pack_into('<I', ent, 60, extra)
        if dv is not None:
            _u32.pack_into(ent, 24, PACKED_HAS_DEFAULT)
            _u16.pack_into(ent, 28, c.codepage or 0)
            if old:
                _u16.pack_into(ent, 30, 16 + len(dv))
        if old:
            ent += name + bytes([PACKED_FILL]) * extra
        else:
            ent += name + bytes(_up8(len(name)) - len(name)) + bytes([PACKED_FILL]) * extra
            ent += bytes(_up8(len(ent)) - len(ent))
        out += ent
        if dv is None:
            continue
        area = bytearray(16)
        if old:
            struct.pack_into('>II', area, 8, 2, len(dv))
            out += area + dv
        else:
            struct.pack_into('>II', area, 0, 2, len(dv))
            out += area + dv + bytes(_up8(len(dv)) - len(dv))
    _u32.pack_into(out, 0, len(out))
    _i16.pack_into(out, 4, version)
    return bytes(out)

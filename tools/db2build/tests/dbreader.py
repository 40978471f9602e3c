"""A second, deliberately plain reader of the files the builder writes,
used by the tests to decode them by another route than the encoders: it
imports nothing of the builder and follows the byte layouts directly.
"""

import ctypes
import ctypes.util
import datetime
import os
import re
import struct


def be16(b, o):
    return struct.unpack_from('>H', b, o)[0]


def sbe16(b, o):
    return struct.unpack_from('>h', b, o)[0]


def be32(b, o):
    return struct.unpack_from('>I', b, o)[0]


# -- pages --------------------------------------------------------------------

def cbits_ok(page):
    return all(page[s] & 1 for s in range(512, len(page), 512))


def restore_cbits(page):
    """Put the saved low bits back into the first byte of each sector."""
    page = bytearray(page)
    n = len(page) // 512 - 1
    k = min(n, 31)
    mask = be32(page, 36)
    for s in range(k, 0, -1):
        page[s * 512] = (page[s * 512] & 0xFE) | (mask & 1)
        mask >>= 1
    if n // 32 == 1:
        mask = be32(page, 40)
        for s in range(63, 31, -1):
            page[s * 512] = (page[s * 512] & 0xFE) | (mask & 1)
            mask >>= 1
    return bytes(page)


def slots(page):
    """[(slot, record bytes or None)] of a data page."""
    h = be16(page, 0)
    if h == 0xFFFF:
        return []
    out = []
    for i in range(sbe16(page, h)):
        e = sbe16(page, h + 20 + 2 * i)
        if e == -1:
            out.append((i, None))
            continue
        start = h + 20 + e
        out.append((i, page[start:start + be16(page, start + 2)]))
    return out


# -- tablespace control file ------------------------------------------------

def read_spcs(path, negative=False):
    """Tablespace records in file order.  A record with a negative id never
    matches a name: it is left out unless negative is true."""
    with open(path, 'rb') as f:
        data = f.read()
    out = []
    for r in range(len(data) // 65536):
        rec = data[r * 65536:(r + 1) * 65536]
        if sbe16(rec, 8) < 0 and not negative:
            continue
        ts = {'id': sbe16(rec, 8),
              'name': rec[10:rec.index(b'\0', 10)].decode('utf-8'),
              'flags': be32(rec, 144), 'extent': be32(rec, 160),
              'prefetch': be32(rec, 164), 'pages': be32(rec, 1036),
              'pagesize': be32(rec, 1080)}
        ncont, nmap = be32(rec, 1060), be32(rec, 1076)
        m = be32(rec, 1156) or ncont
        ts['stripes'] = []
        for i in range(nmap if ts['flags'] & 3 == 2 else 0):
            o = 1288 + i * (44 + 4 * m)
            nc = be32(rec, o + 40)
            ts['stripes'].append({
                'last_page': be32(rec, o), 'last_extent': be32(rec, o + 4),
                'first_ref': be32(rec, o + 8), 'last_ref': be32(rec, o + 12),
                'ids': [be32(rec, o + 44 + 4 * j) for j in range(nc)]})
        ts['containers'] = []
        o = 24576
        for _ in range(ncont):
            end = rec.index(b'\0', o + 52)
            ctype = be32(rec, o)
            ts['containers'].append({
                'type': ctype, 'pages': be32(rec, o + 4),
                'header': ts['extent'] if ctype & 4 else 1,
                'path': rec[o + 52:end].decode('cp850')})
            o = end + 1
        out.append(ts)
    return out


class Tablespace:
    """Reads pages of one tablespace of one database directory."""

    def __init__(self, dbdir, ts):
        self.dbdir = dbdir
        self.ts = ts
        self.P, self.E = ts['pagesize'], ts['extent']
        self.dms = ts['flags'] & 3 == 2
        self.paths = [c['path'] if c['path'].startswith('/') else
                      os.path.join(dbdir, c['path']) for c in ts['containers']]

    # SMS: object page -> (file, offset)
    def sms_page(self, tid, ext, p):
        n = len(self.paths)
        x = p // self.E
        path = os.path.join(self.paths[(x + tid) % n], 'SQL%05d%s' % (tid, ext))
        off = ((x // n) * self.E + p % self.E) * self.P
        with open(path, 'rb') as f:
            f.seek(off)
            b = f.read(self.P)
        return b if len(b) == self.P else None

    def sms_pages(self, tid, ext='.DAT'):
        p = 0
        while True:
            b = self.sms_page(tid, ext, p)
            if b is None:
                return
            yield b
            p += 1

    # DMS: pool page -> bytes, through the stripe map
    def pool_page(self, pp):
        x = pp // self.E
        s = 0
        for i, st in enumerate(self.ts['stripes']):
            if x <= st['last_extent']:
                r = x - s
                c = st['ids'][r % len(st['ids'])]
                k = r // len(st['ids'])
                for prev in self.ts['stripes'][:i]:
                    if c in prev['ids']:
                        k += prev['last_ref'] - prev['first_ref'] + 1
                break
            s = st['last_extent'] + 1
        else:
            raise ValueError('pool page %d beyond the stripe map' % pp)
        hdr = self.ts['containers'][c]['header']
        with open(self.paths[c], 'rb') as f:
            f.seek((hdr + k * self.E + pp % self.E) * self.P)
            return f.read(self.P)

    def map_page(self, pp):
        b = self.pool_page(pp)
        assert cbits_ok(b), 'check bits of map page %d' % pp
        return restore_cbits(b)

    @staticmethod
    def emp_entries(page):
        h = be16(page, 0)
        n = be32(page, h + 12)
        return [be32(page, h + 40 + 4 * i) for i in range(n)], be32(page, h + 4)

    def objtab_entry(self, obj_id):
        shift = {4096: 8, 8192: 6, 16384: 7, 32768: 8}[self.P]
        p, s = obj_id >> shift, obj_id & ((1 << shift) - 1)
        if self.P == 4096 and self.ts['flags'] & 0x100:
            p |= (obj_id & 0xE0) << 3
        ents, _ = self.emp_entries(self.map_page(1))
        page = self.map_page(ents[p // self.E] + p % self.E)
        rec = dict(slots(page))[s]
        e = bytes(rec[4:])
        if e[2] == 0x4F:
            # older layout: flag at 15, descriptors of 24 bytes
            return {'flag': e[15], 'tbs': be16(e, 16), 'id': be16(e, 18),
                    'anchor': be32(e, 20), 'lf': (be16(e, 64), be16(e, 66), be32(e, 68)),
                    'lob': (be16(e, 88), be16(e, 90), be32(e, 92))}
        return {'flag': e[3], 'tbs': be16(e, 4), 'id': be16(e, 6), 'anchor': be32(e, 8),
                'lf': (be16(e, 64), be16(e, 66), be32(e, 68)),
                'lob': (be16(e, 88), be16(e, 90), be32(e, 92))}

    def extents(self, anchor):
        """First pool pages of an object's extents, in object order, from
        its extent map."""
        E = self.E
        first = [self.map_page(anchor + i) for i in range(E)]
        out = []
        for pg in first[:E - 1]:
            out += self.emp_entries(pg)[0]
        ind, level = self.emp_entries(first[E - 1])
        assert level == 0
        _, single = {4096: (1000, 984), 8192: (2026, 2010), 16384: (4074, 4058),
                     32768: (8170, 8154)}[self.P]
        for j, a in enumerate(ind):
            if j < single:
                for i in range(E):
                    out += self.emp_entries(self.map_page(a + i))[0]
            else:
                for i in range(E):
                    ents, lvl = self.emp_entries(self.map_page(a + i))
                    assert lvl == 2
                    for d in ents:
                        for k in range(E):
                            out += self.emp_entries(self.map_page(d + k))[0]
        return out

    def object_pool_pages(self, anchor, npages=None):
        pools = [x + i for x in self.extents(anchor) for i in range(self.E)]
        return pools if npages is None else pools[:npages]


# -- table descriptor and rows ----------------------------------------------

def tbdesc(rec):
    n = sbe16(rec, 6)
    cols = []
    for i in range(n):
        code, length, flags, off = struct.unpack_from('>HHHH', rec, 8 + 8 * i)
        cols.append({'code': code, 'length': length, 'nullable': flags & 1, 'offset': off})
    return cols


VAR = {0x101, 0x201, 0x104, 0x202, 0x108, 0x109, 0x203}


def fixed_size(c):
    code = c['code']
    if code == 2:
        return (c['length'] >> 8) // 2 + 1
    if code in VAR:
        return 4
    return {0: 2, 1: 4, 4: 4, 3: 8, 5: 8, 0x105: 4, 0x106: 3, 0x107: 10}.get(code, c['length'])


def split_record(rec, desc):
    """Per column: None (NULL), 'absent' (beyond the record's fixed part)
    or the stored bytes (fixed value, or varying data / descriptor)."""
    fmt = rec[4]
    if fmt == 1:
        data = rec[8:]
        flen = be16(rec, 6)
        out = []
        for c in desc:
            o = c['offset']
            if o >= flen:
                out.append('absent')
                continue
            size = fixed_size(c)
            if c['nullable'] and data[o + size]:
                out.append(None)
            elif c['code'] in VAR:
                vo, vl = be16(data, o), be16(data, o + 2)
                out.append(bytes(data[vo:vo + vl]))
            else:
                out.append(bytes(data[o:o + size]))
        return out
    assert fmt == 2
    n = be16(rec, 6)
    ents = [be16(rec, 8 + 2 * i) for i in range(n + 1)]
    out = []
    for i, c in enumerate(desc):
        if i >= n:
            out.append('absent')
            continue
        pos = ents[i] & 0x7FFF
        if ents[i] & 0x8000:
            attr = rec[pos]
            out.append(None if attr == 1 else ('sysdefault' if attr == 0x80 else '?'))
        else:
            out.append(bytes(rec[pos:(ents[i + 1] & 0x7FFF)]))
    return out


def unpack_bcd(b):
    return ''.join('%02x' % x for x in b)


def decimal_text(b, precision, scale):
    h = b.hex()
    digits, sign = h[:-1], h[-1]
    digits = digits[-precision:] if precision else digits
    n = int(digits)
    neg = sign in 'bd' and n != 0
    s = str(n).rjust(scale + 1, '0')
    body = s[:len(s) - scale] + ('.' + s[len(s) - scale:] if scale else '')
    return ('-' if neg else '') + body


def float_text(v, single):
    if single:
        for p in range(1, 10):
            s = '%.*g' % (p, v)
            try:
                back = struct.unpack('>f', struct.pack('>f', float(s)))[0]
            except OverflowError:
                continue
            if back == v:
                v = float(s)
                break
    s = repr(v)
    return s[:-2] if s.endswith('.0') else s


def escape(s):
    out = []
    for ch in s:
        o = ord(ch)
        if ch == '\\':
            out.append('\\\\')
        elif ch == '\t':
            out.append('\\t')
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\r':
            out.append('\\r')
        elif o < 0x20 or o == 0x7F:
            out.append('\\x%02X' % o)
        else:
            out.append(ch)
    return ''.join(out)


CODECS = {1208: 'utf-8', 1200: 'utf-16-be', 850: 'cp850', 819: 'latin-1', 1252: 'cp1252',
          37: 'cp037'}


def icu_decode(cp, b):
    """Text of bytes in a code page Python has no codec for, through ICU's
    converter "ibm-N" (called by ctypes; invalid bytes are an error)."""
    lib = ctypes.CDLL(ctypes.util.find_library('icuuc'))
    ver = '_' + lib._name.rsplit('.so.', 1)[1].split('.')[0]
    f = lambda name: getattr(lib, name + ver)
    err = ctypes.c_int(0)
    f('ucnv_open').restype = ctypes.c_void_p
    cnv = ctypes.c_void_p(f('ucnv_open')(b'ibm-%d' % cp, ctypes.byref(err)))
    assert cnv.value and err.value <= 0, 'ICU has no converter ibm-%d' % cp
    try:
        old_a, old_c = ctypes.c_void_p(), ctypes.c_void_p()
        f('ucnv_setToUCallBack')(cnv, ctypes.cast(f('UCNV_TO_U_CALLBACK_STOP'), ctypes.c_void_p),
                                 None, ctypes.byref(old_a), ctypes.byref(old_c), ctypes.byref(err))
        out = ctypes.create_string_buffer(4 * len(b) + 8)
        n = f('ucnv_toUChars')(cnv, out, 2 * len(b) + 4, bytes(b), len(b), ctypes.byref(err))
        assert err.value <= 0, 'bytes %s not valid in code page %d' % (bytes(b).hex(), cp)
        return out.raw[:2 * n].decode('utf-16-le')
    finally:
        f('ucnv_close')(cnv)


def value_text(b, col):
    """Canonical text of a stored value; col is a SYSCOLUMNS row (dict)."""
    t = col['COLTYPE'].strip()
    if t == 'SMALLINT':
        return str(struct.unpack('>h', b)[0])
    if t == 'INTEGER':
        return str(struct.unpack('>i', b)[0])
    if t == 'BIGINT':
        return str(struct.unpack('>q', b)[0])
    if t == 'REAL':
        return float_text(struct.unpack('>f', b)[0], True)
    if t == 'DOUBLE':
        return float_text(struct.unpack('>d', b)[0], False)
    if t == 'DECIMAL':
        return decimal_text(b, col['LENGTH'], col['SCALE'])
    if t == 'DATE':
        d = unpack_bcd(b)
        return '%s-%s-%s' % (d[0:4], d[4:6], d[6:8])
    if t == 'TIME':
        d = unpack_bcd(b)
        return '%s.%s.%s' % (d[0:2], d[2:4], d[4:6])
    if t == 'TIMESTMP':
        d = unpack_bcd(b)
        return '%s-%s-%s-%s.%s.%s.%s' % (d[0:4], d[4:6], d[6:8], d[8:10], d[10:12],
                                        d[12:14], d[14:20])
    if col['CODEPAGE'] == 0:
        return b.hex().upper()
    cp = col['CODEPAGE']
    return escape(b.decode(CODECS[cp]) if cp in CODECS else icu_decode(cp, b))


def default_text(col):
    """Text of a catalog default (SYSCOLUMNS.DEFAULT) in manifest form."""
    d = col['DEFAULT']
    if d is None or d == 'NULL':
        return '\\N'
    t = col['COLTYPE'].strip()
    if d.startswith("'"):
        s = d[1:-1].replace("''", "'")
        if t == 'CHAR':
            s = s.ljust(col['LENGTH'])
        return escape(s)
    if d.startswith("X'"):
        return d[2:-1].upper()
    if t == 'DECIMAL':
        sc = col['SCALE']
        whole, _, frac = d.lstrip('-').partition('.')
        return ('-' if d.startswith('-') else '') + (whole or '0') + \
            ('.' + frac.ljust(sc, '0') if sc else '')
    return d


def packed_defaults(pd):
    """{column number: default bytes, CCSID} of a packed descriptor, walked
    as the catalog loader walks it: entries from 368 (version below 0x0A00)
    or 416, until an entry would start within 50 bytes of the end."""
    end, version = be32(pd, 0), sbe16(pd, 4)
    assert end == len(pd), 'packed descriptor length'
    old = version < 0x0A00
    e = 368 if old else 416
    out = {}
    while e + 50 < end:
        n = pd[e]
        colno, flags, ccsid = be32(pd, e + 4), be32(pd, e + 24), be16(pd, e + 28)
        extra = struct.unpack_from('<I', pd, e + 60)[0]
        if old:
            area = e + extra + n + 88
        else:
            area = e + ((extra + ((n + 7) & ~7) + 80 + 7) & ~7)
        if not flags & 0x20:
            e = area
            continue
        if be32(pd, area) == 2:
            length = be32(pd, area + 4)
        elif be32(pd, area + 8) == 2:
            length = be32(pd, area + 12)
        else:
            length = 0
        value = area + 16 if length else area
        assert value + length <= end, 'default value past the descriptor'
        out[colno] = (bytes(pd[value:value + length]), ccsid or 65535)
        if old:
            e = area + sbe16(pd, e + 30)
        else:
            e = value + ((length + 7) & ~7) if length else area
    return out


def system_default_text(col):
    t = col['COLTYPE'].strip()
    if t in ('SMALLINT', 'INTEGER', 'BIGINT', 'REAL', 'DOUBLE'):
        return '0'
    if t == 'DECIMAL':
        return '0' + ('.' + '0' * col['SCALE'] if col['SCALE'] else '')
    if t == 'DATE':
        return '0001-01-01'
    if t == 'TIME':
        return '00.00.00'
    if t == 'TIMESTMP':
        return '0001-01-01-00.00.00.000000'
    if t == 'GRAPHIC' and col['CODEPAGE'] not in (1200, 13488):
        return '\u3000' * col['LENGTH']      # X'4040', the double-byte blank
    if t in ('CHAR', 'GRAPHIC'):
        return ' ' * col['LENGTH']
    return ''


def lf_value(desc, read_obj_page, page_size):
    n = struct.unpack_from('>i', desc, 0)[0]
    start = be32(desc, 8) * 512
    return read_bytes(read_obj_page, page_size, start, n)


def lob_value(desc, read_obj_page, page_size):
    """Forward segments 0 .. n-2 (n-1 without trailing segments), sizes 1 KiB
    << e shifted by each index; then, with t trailing segments, from the
    t-th used entry counted from n-1 down to n-1, 1 KiB << (j - n + 1)
    bytes each."""
    n, length, t, e = desc[2], be32(desc, 8), desc[20], desc[21]
    entries = [be32(desc, o) for o in range(56, len(desc) - 3, 4)]
    out = bytearray()

    def take(blk, size):
        out.extend(read_bytes(read_obj_page, page_size, blk * 1024,
                              min(size, length - len(out))))
    size = 1024 << e
    for i in range(n - 1 if t else n):
        if len(out) >= length:
            break
        if size < 0x4000000:
            size <<= i
        take(entries[i], size)
    if len(out) < length and t:
        used = [j for j in range(n - 1, len(entries)) if entries[j] != 0xFFFFFFFF]
        assert len(used) >= t, 'fewer trailing segments than the descriptor counts'
        for j in reversed(used[:t]):
            if len(out) >= length:
                break
            take(entries[j], 1024 << (j - n + 1))
    assert len(out) == length, 'LOB segments hold fewer bytes than its length'
    return bytes(out)


def read_bytes(read_obj_page, page_size, start, n):
    out = bytearray()
    while len(out) < n:
        p, o = divmod(start + len(out), page_size)
        page = read_obj_page(p)
        out += page[o:o + min(page_size - o, n - len(out))]
    return bytes(out)


# -- directories and whole tables -------------------------------------------

def read_dbdir(path):
    """Entries (name, subdirectory, alias, drive) of a directory file."""
    with open(path, 'rb') as f:
        b = f.read()
    assert b[28:32] == b[-4:], 'integrity stamp'
    n, d = sbe16(b, 20), sbe16(b, 24)
    size = (len(b) - 2 * d - 212) // n
    out = []
    for i in range(n):
        e = b[208 + i * size:208 + (i + 1) * size]
        z = lambda o: e[o:e.index(b'\0', o)].decode('ascii')
        out.append({'name': z(9), 'subdir': z(19), 'alias': e[0:8].decode().rstrip(),
                    'drive': e[28:e.index(b'\0', 28)].decode('utf-8'), 'type': e[244:245]})
    return out


def database_dir(instance_home, instance, dbname, node):
    """<drive>/<instance>/NODEnnnn/<subdir>/ found through both directories."""
    sysdir = read_dbdir(os.path.join(instance_home, 'sqllib', 'sqldbdir', 'sqldbdir'))
    ent = next(e for e in sysdir if e['alias'] == dbname and e['type'] == b'0')
    nodedir = os.path.join(ent['drive'], instance, 'NODE%04d' % node)
    local = read_dbdir(os.path.join(nodedir, 'sqldbdir', 'sqldbdir'))
    sub = next(e['subdir'] for e in local if e['name'] == ent['name'])
    return os.path.join(nodedir, sub) + '/'


def catalog(con, schema, name):
    con.row_factory = None
    cur = con.execute('SELECT FID, TID, LONG_TBSPACE, TBSPACE FROM "SYSIBM.SYSTABLES" '
                      'WHERE CREATOR = ? AND NAME = ?', (schema, name))
    fid, tid, long_ts, tbspace = cur.fetchone()
    cur = con.execute('SELECT * FROM "SYSIBM.SYSCOLUMNS" WHERE TBCREATOR = ? AND TBNAME = ? '
                      'ORDER BY COLNO', (schema, name))
    names = [d[0] for d in cur.description]
    cols = [dict(zip(names, r)) for r in cur.fetchall()]
    return fid, tid, long_ts, tbspace, cols


def read_table(dbdir, con, schema, name, stats=None):
    """Rows of a table in the order they lie in the containers, as
    manifest lines.  stats (a dict) receives counts of record forms."""
    fid, tid, long_ts, tbspace, cols = catalog(con, schema, name)
    spaces = {t['name']: t for t in read_spcs(os.path.join(dbdir, 'SQLSPCS.1'))}
    ts = Tablespace(dbdir, spaces[tbspace])
    lts = Tablespace(dbdir, spaces[long_ts]) if long_ts else ts
    stats = {} if stats is None else stats
    if ts.dms:
        entry = ts.objtab_entry(fid)
        pools = ts.object_pool_pages(entry['anchor'])
        pages = (ts.pool_page(pp) for pp in pools)
        # long-field and LOB objects: their own entry in the long tablespace
        lf_page = lob_page = None
        if entry['flag'] == 0:
            lfe = lts.objtab_entry(entry['lf'][1])
            lfpools = lts.object_pool_pages(lfe['lf'][2])
            lobpools = lts.object_pool_pages(lfe['lob'][2])
            lf_page = lambda p: lts.pool_page(lfpools[p])
            lob_page = lambda p: lts.pool_page(lobpools[p])
    else:
        pages = ts.sms_pages(fid)
        lf_page = lambda p: ts.sms_page(fid, '.LF', p)
        lob_page = lambda p: ts.sms_page(fid, '.LB', p)
    desc = None
    npages = None
    lines = []
    for n, raw in enumerate(pages):
        if npages is not None and n >= npages:
            # the tail of a partly filled last extent
            assert be16(raw, 0) == 0xFFFF, 'formatted page %d past the page count' % n
        if be16(raw, 0) == 0xFFFF:
            stats['unformatted'] = stats.get('unformatted', 0) + 1
            continue
        assert be16(raw, 0) == 48
        assert cbits_ok(raw), 'check bits of page %d' % n
        page = restore_cbits(raw)
        assert be32(page, 28) == n and be16(page, 20) == fid and page[22] == 0
        assert be32(page, 32) == ts.ts['id']
        recs = slots(page)
        if n == 0:
            npages = be32(recs[0][1], 4)
            d = recs[3][1]
            if d[0] & 0xF == 2:
                # the descriptor lies elsewhere: follow the pointer once
                rid = be32(d, 4)
                stats['tbdesc_pointer'] = 1
                target = (ts.pool_page(rid >> 8) if ts.dms else
                          ts.sms_page(fid, '.DAT', rid >> 8))
                d = dict(slots(restore_cbits(target)))[rid & 0xFF]
            desc = tbdesc(d)
        for slot, rec in recs:
            if rec is None:
                stats['empty_slots'] = stats.get('empty_slots', 0) + 1
                continue
            rtype = rec[0] & 0xF
            if rtype == 2:
                stats['pointers'] = stats.get('pointers', 0) + 1
                continue
            if rtype not in (0, 4) or rec[4] not in (1, 2):
                continue
            if rtype == 4:
                stats['overflows'] = stats.get('overflows', 0) + 1
            if rec[4] == 2:
                stats['compressed'] = stats.get('compressed', 0) + 1
            parts = split_record(rec, desc)
            texts = []
            for c, d, col in zip(desc, parts, cols):
                t = col['COLTYPE'].strip()
                if d is None:
                    texts.append('\\N')
                elif d == 'absent':
                    stats['absent'] = stats.get('absent', 0) + 1
                    texts.append(default_text(col) if col['DEFAULT'] else
                                 ('\\N' if col['NULLS'] == 'Y' else system_default_text(col)))
                elif d == 'sysdefault':
                    texts.append(system_default_text(col))
                elif t in ('LONGVAR', 'LONGVARG'):
                    v = lf_value(d, lf_page, lts.P)
                    texts.append(value_text(v, col))
                elif t in ('BLOB', 'CLOB', 'DBCLOB'):
                    if d[20]:
                        stats['lob_trailing'] = stats.get('lob_trailing', 0) + 1
                        if any(be32(d, o) == 0xFFFFFFFF
                               for o in range(56 + 4 * (d[2] - 1), len(d), 4)):
                            stats['lob_trailing_gap'] = stats.get('lob_trailing_gap', 0) + 1
                    v = lob_value(d, lob_page, lts.P)
                    texts.append(value_text(v, col))
                else:
                    texts.append(value_text(d, col))
            lines.append('\t'.join(texts))
    return lines

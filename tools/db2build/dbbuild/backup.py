"""Backup images of the database the builder has written, one backup per
entry of the description's "backup" key, each partition in one or more
image files (sequences).  An image file is a 4,096-byte media header
followed by buffers of the image's buffer size; a buffer holds objects,
each a 512-byte object header and its data, and an object never runs past
the end of its buffer.  Everything is big-endian.  The pages in the images
are those of the containers, taken before the storage faults are applied.
"""

import json
import os
import struct
import zlib

from . import layout, syscat
from .storage import long_pages

MEDIA_HEADER = 4096
OBJ_HEADER = 512
EYECATCHER = b'SQLUBROBJHEAD'
LOB_UNIT = 1024
COMPRESSED = 0x0010
PLATFORM = 30
BACKUP_OPTIONS = 0x00000400
TIMESTAMP = '20051128134530'
LIBRARY_NAME = 'libdb2compr.so'
# Stands in for the library a real image may carry; never code.
LIBRARY_BYTES = b'db2build: no decompression library is carried in this image\n'

TYPES = {
    'SQLUDAT': 0, 'SQLULF': 2, 'SQLUCNF': 7, 'SQLULISTOFTABLESPACES': 9,
    'SQLUTABLESPACETABLE': 11, 'SQLUDMSTABLESPACEDATA': 12, 'SQLUBACKUPTAIL': 13,
    'SQLUDMSLOBDATA': 14, 'SQLUDMSLONGDATA': 15, 'SQLUSMSLOBDATA': 16,
    'SQLUCOMPRLIB': 27, 'SQLUCOMPRLIB_DATA': 28, 'SQLUENDOFINITIALDATA': 31}
TYPE_NAMES = {v: k for k, v in TYPES.items()}

_u16 = struct.Struct('>H')
_u32 = struct.Struct('>I')


class Options:
    """One backup as the description asks for it."""

    KEYS = {'timestamp', 'type', 'sequences', 'sessions', 'buffer_size', 'compress',
            'level', 'carry_library', 'library_name', 'legacy_buffer_size',
            'piece_pages', 'control_record_pieces', 'sysboot', 'partitions', 'dir',
            'faults', 'datatypes'}

    def __init__(self, spec, db):
        unknown = set(spec) - self.KEYS
        if unknown:
            raise ValueError('backup: unknown keys %s' % ', '.join(sorted(unknown)))
        self.timestamp = str(spec.get('timestamp', TIMESTAMP))
        if len(self.timestamp) != 14 or not self.timestamp.isdigit():
            raise ValueError('backup: timestamp must be 14 digits')
        self.type = str(spec.get('type', 0))
        if len(self.type) != 1 or not self.type.isdigit():
            raise ValueError('backup: type must be one digit')
        self.sequences = int(spec.get('sequences', 1))
        if not 1 <= self.sequences <= 999:
            raise ValueError('backup: sequences must lie in 1 to 999')
        self.sessions = int(spec.get('sessions', self.sequences))
        self.buffer_size = int(spec.get('buffer_size', 262144))
        biggest = max(ts.page_size for ts in db.tablespaces)
        if self.buffer_size % 4096 or self.buffer_size < OBJ_HEADER + biggest:
            raise ValueError('backup: buffer size must be a multiple of 4096 that holds '
                             'an object header and a %d-byte page' % biggest)
        self.compress = bool(spec.get('compress', False))
        self.level = int(spec.get('level', 6))
        self.carry_library = bool(spec.get('carry_library', True))
        self.library_name = spec.get('library_name', LIBRARY_NAME)
        if len(self.library_name.encode()) > 257:
            raise ValueError('backup: library name too long')
        self.legacy_buffer_size = bool(spec.get('legacy_buffer_size', False))
        self.piece_pages = spec.get('piece_pages')
        if self.piece_pages is not None and int(self.piece_pages) < 1:
            raise ValueError('backup: piece_pages must be at least 1')
        self.control_pieces = list(spec.get('control_record_pieces', []))
        if self.control_pieces and sum(self.control_pieces) != layout.SPCS_RECORD:
            raise ValueError('backup: control record pieces must add up to 65536')
        if any(p < 1 or p > self.buffer_size - OBJ_HEADER for p in self.control_pieces):
            raise ValueError('backup: a control record piece does not fit a buffer')
        self.sysboot = spec.get('sysboot', 'first')
        if self.sysboot not in ('first', 'last', 'omit'):
            raise ValueError('backup: sysboot is first, last or omit')
        nums = [p['number'] for p in db.partitions]
        self.partitions = [int(n) for n in spec.get('partitions', nums)]
        if any(n not in nums for n in self.partitions):
            raise ValueError('backup: no such partition in %r' % self.partitions)
        self.dir = spec.get('dir', 'backup')
        self.order = layout.byte_order(db.desc)
        # false: a catalog of three tables, without SYSDATATYPES
        self.datatypes = bool(spec.get('datatypes', True))
        self.faults = list(spec.get('faults', []))
        # Release 8 layouts keep the buffer size at 468 and list tablespaces
        # in 48-byte entries; the older ones use 72.
        self.release_marker = 8 if db.release > 0x0900 and not self.legacy_buffer_size else 0
        self.lot_entry = 48 if self.release_marker == 8 else 72


class Item:
    """An object before it is cut to the buffers.  unit is the size of the
    steps of its offset (page size, 1,024 for SMS LOB data) when it may be
    cut, None when it goes whole."""

    def __init__(self, otype, data, ts=0, token=0, name='', offset=0, unit=None,
                 filesize=0, compressible=True):
        self.type, self.data, self.ts, self.token = otype, data, ts, token
        self.name, self.offset, self.unit, self.filesize = name, offset, unit, filesize
        self.compressible = compressible


def media_header(db, opt, node, catn):
    h = bytearray(MEDIA_HEADER)
    _u16 = struct.Struct(opt.order + 'H')
    _u32 = struct.Struct(opt.order + 'I')

    def text(off, width, s):
        b = s.encode('ascii')
        if len(b) >= width:
            raise ValueError('backup: %r does not fit the media header' % s)
        h[off:off + len(b)] = b

    text(16, 9, db.alias)
    text(25, 15, opt.timestamp)
    _u16.pack_into(h, 40, node)
    text(42, 9, db.instance)
    _u16.pack_into(h, 60, db.release)
    text(150, 30, code_set(db.codepage))
    if opt.legacy_buffer_size:
        _u32.pack_into(h, 496 if db.release > 0x0900 else 504, opt.buffer_size)
    else:
        _u32.pack_into(h, 468, opt.buffer_size)
    _u32.pack_into(h, 472, opt.sessions)
    _u32.pack_into(h, 476, PLATFORM)
    _u16.pack_into(h, 492, catn)
    return h


def code_set(cp):
    return 'UTF-8' if cp == 1208 else 'IBM-%d' % cp


def file_name(db, opt, node, catn, seq):
    return '%s.%s.%s.NODE%04d.CATN%04d.%s.%03d' % (db.alias, opt.type, db.instance, node,
                                                  catn, opt.timestamp, seq)


class ImageFile:
    """One image file being written: buffers are filled with objects and
    written out whole, padded with zeros."""

    def __init__(self, path, header, opt):
        self.path = path
        self.opt = opt
        self.B = opt.buffer_size
        self.f = open(path, 'wb')
        self.f.write(header)
        self.buf = None
        self.nbuf = 0
        self.objects = []

    def room(self):
        return 0 if self.buf is None else self.B - len(self.buf)

    def new_buffer(self):
        self.flush()
        self.buf = bytearray()

    def flush(self):
        if self.buf is not None:
            self.f.write(self.buf + bytes(self.B - len(self.buf)))
            self.nbuf += 1
            self.buf = None

    def emit(self, item, raw, offset):
        """One object of item holding raw (its data before compression)."""
        payload, flags = raw, 0
        if self.opt.compress and item.compressible and raw:
            packed = zlib.compress(raw, self.opt.level)
            if len(packed) < len(raw):
                payload, flags = packed, COMPRESSED
        if OBJ_HEADER + len(payload) > self.B:
            raise ValueError('backup: a %s object of %d bytes does not fit a buffer'
                             % (TYPE_NAMES[item.type], len(payload)))
        if self.room() < OBJ_HEADER + len(payload):
            self.new_buffer()
        h = bytearray(OBJ_HEADER)
        h[0:len(EYECATCHER)] = EYECATCHER
        _u32.pack_into(h, 20, len(payload))
        _u32.pack_into(h, 24, item.filesize)
        _u16.pack_into(h, 28, item.token)
        h[30] = item.type
        name = item.name.encode('ascii')
        h[34:34 + len(name)] = name
        _u16.pack_into(h, 292, flags)
        _u32.pack_into(h, 296, offset)
        struct.pack_into('>i', h, 300, item.ts)
        _u32.pack_into(h, 304, len(raw))
        pos = MEDIA_HEADER + self.nbuf * self.B + len(self.buf)
        self.objects.append({'type': item.type, 'type_name': TYPE_NAMES[item.type],
                             'token': item.token, 'tablespace': item.ts, 'name': item.name,
                             'offset': offset, 'objsize': len(payload),
                             'expanded': len(raw), 'compressed': bool(flags),
                             'filesize': item.filesize, 'buffer': self.nbuf, 'pos': pos})
        self.buf += h
        self.buf += payload

    def put(self, item):
        if item.unit is None:
            self.emit(item, item.data, item.offset)
            return
        u = item.unit
        total = len(item.data) // u
        limit = (self.B - OBJ_HEADER) // u
        done = 0
        while done < total:
            n = min(total - done, limit)
            if not self.opt.compress:
                # cut the object where the current buffer ends
                fit = (self.room() - OBJ_HEADER) // u
                if fit <= 0:
                    self.new_buffer()
                    continue
                n = min(n, fit)
            self.emit(item, item.data[done * u:(done + n) * u], item.offset + done)
            done += n

    def close(self):
        self.flush()
        self.f.close()
        return {'name': os.path.basename(self.path), 'size': os.path.getsize(self.path),
                'buffers': self.nbuf, 'objects': self.objects}


def _chunks(item, pages):
    """Cut a page object into items of at most pages units."""
    if item.unit is None or not pages:
        return [item]
    u = item.unit
    out = []
    for i in range(0, len(item.data) // u, pages):
        out.append(Item(item.type, item.data[i * u:(i + pages) * u], item.ts, item.token,
                        item.name, item.offset + i, u))
    return out or [item]


def _control_items(tsi, opt):
    rec = layout.spcs_record(tsi, order=opt.order)
    pieces = opt.control_pieces
    if not pieces and OBJ_HEADER + len(rec) > opt.buffer_size:
        step = (opt.buffer_size - OBJ_HEADER) // 4096 * 4096
        pieces = [min(step, len(rec) - i) for i in range(0, len(rec), step)]
    if not pieces:
        pieces = [len(rec)]
    out, pos = [], 0
    for n in pieces:
        out.append(Item(TYPES['SQLUTABLESPACETABLE'], rec[pos:pos + n], tsi.id, name=tsi.name))
        pos += n
    return out


def _lot(spaces, opt):
    out = bytearray()
    for tsi in spaces:
        e = bytearray(opt.lot_entry)
        name = tsi.name.encode('ascii')
        if len(name) > 19:
            raise ValueError('backup: tablespace name %s too long' % tsi.name)
        e[0:len(name)] = name
        struct.pack_into('>h', e, 20, tsi.id)
        struct.pack_into('>i', e, 24, 2 if tsi.is_dms else 1)
        out += e
    return bytes(out)


def _sms_items(db, img, t, tsi):
    ps = tsi.page_size
    items = [Item(TYPES['SQLUDAT'], b''.join(bytes(p.buf) for p in img.pages), tsi.id,
                  t.id, 'SQL%05d.DAT' % t.id, 0, ps)]
    if t.has_long:
        lf = b''.join(long_pages(img.enc.lf, ps))
        lob = b''.join(long_pages(img.enc.lob, ps))
        if lf:
            items.append(Item(TYPES['SQLULF'], lf, tsi.id, t.id, 'SQL%05d.LF' % t.id, 0, ps))
        if lob:
            items.append(Item(TYPES['SQLUSMSLOBDATA'], lob, tsi.id, t.id,
                              'SQL%05d.LB' % t.id, 0, LOB_UNIT))
    return items


def _dms_items(tsi, kind_of_extent):
    """Runs of extents that hold a formatted page, in pool-page order; a run
    also ends where the object type changes."""
    e, ps = tsi.extent_size, tsi.page_size
    unformatted = bytes(layout.unformatted_page(ps))
    used = sorted({pp // e for pp in tsi.pages})
    items = []
    run = []
    for x in used + [None]:
        if run and (x is None or x != run[-1] + 1 or kind_of_extent(x) != kind_of_extent(run[0])):
            data = b''.join(bytes(tsi.pages.get(pp, unformatted))
                            for pp in range(run[0] * e, (run[-1] + 1) * e))
            items.append(Item(kind_of_extent(run[0]), data, tsi.id, 0, tsi.name,
                              run[0] * e, ps))
            run = []
        if x is not None:
            run.append(x)
    return items


def _long_kinds(db, summary, num, tsi):
    """Object type of each extent of a DMS tablespace: LOB and long-field
    data of a long tablespace go as their own types."""
    ts = tsi.ts
    long_space = ts.datatype == 'L' or any(t.long_ts is ts for t in db.tables)
    if not long_space:
        return lambda x: TYPES['SQLUDMSTABLESPACEDATA']
    part = next(p for p in summary['partitions'] if p['number'] == num)
    lob_extents = set()
    for t in db.tables:
        if (t.long_ts or t.ts) is ts and t.has_long:
            info = part['tables'][t.fullname]
            lob_extents.update(pp // tsi.extent_size for pp in info.get('lob_pool_pages', []))
    return lambda x: TYPES['SQLUDMSLOBDATA'] if x in lob_extents else TYPES['SQLUDMSLONGDATA']


def _partition_images(db, opt, num, images, ts_images, summary, cat, directory):
    catn = db.partitions[0]['number']
    is_cat = num == catn
    spaces = [cat.tsi if (is_cat and ts.id == 0) else ts_images[num, ts.name]
              for ts in db.tablespaces if is_cat or ts.id != 0]
    initial = []
    if opt.compress:
        if opt.carry_library:
            initial.append(Item(TYPES['SQLUCOMPRLIB'], LIBRARY_BYTES, name=opt.library_name,
                                filesize=len(LIBRARY_BYTES), compressible=False))
        options = b'ZLIB' + _u32.pack(opt.level)
        info = bytearray(16)
        _u32.pack_into(info, 4, BACKUP_OPTIONS)
        _u32.pack_into(info, 12, len(options))
        initial.append(Item(TYPES['SQLUCOMPRLIB_DATA'], bytes(info) + options,
                            compressible=False))
    initial.append(Item(TYPES['SQLULISTOFTABLESPACES'], _lot(spaces, opt)))
    for tsi in spaces:
        initial += _control_items(tsi, opt)
    initial.append(Item(TYPES['SQLUCNF'], b'db2build database configuration\n'))
    initial.append(Item(TYPES['SQLUENDOFINITIALDATA'], b''))

    data = []
    boot = None
    if is_cat and opt.sysboot != 'omit':
        boot = Item(TYPES['SQLUDAT'], cat.boot, 0, syscat.SYSBOOT_ID, 'SQL00001.DAT', 0,
                    cat.ts.page_size)
    if boot and opt.sysboot == 'first':
        data.append(boot)
    for tsi in spaces:
        if tsi is cat.tsi and not cat.is_dms:
            for fid in sorted(cat.objects):
                data.append(Item(TYPES['SQLUDAT'], b''.join(cat.objects[fid]), 0, fid,
                                 'SQL%05d.DAT' % fid, 0, tsi.page_size))
        elif tsi.is_dms:
            data += _dms_items(tsi, _long_kinds(db, summary, num, tsi))
        else:
            for t in db.tables:
                if t.ts is tsi.ts:
                    data += _sms_items(db, images[num, t.fullname], t, tsi)
    pieces = []
    for item in data:
        pieces += _chunks(item, opt.piece_pages and int(opt.piece_pages))

    files = [ImageFile(os.path.join(directory, file_name(db, opt, num, catn, s + 1)),
                       media_header(db, opt, num, catn), opt)
             for s in range(opt.sequences)]
    for item in initial:
        files[0].put(item)
    for i, item in enumerate(pieces):
        files[i % len(files)].put(item)
    if boot and opt.sysboot == 'last':
        files[-1].put(boot)
    files[-1].put(Item(TYPES['SQLUBACKUPTAIL'], bytes(16)))
    out = []
    for s, f in enumerate(files):
        d = f.close()
        d.update(partition=num, sequence=s + 1)
        out.append(d)
    return out


def write(db, images, ts_images, stats, summary, specs):
    """Write every backup that specs (a dict or a list of dicts) asks for;
    returns the image manifest, also written to backup.json."""
    if isinstance(specs, dict):
        specs = [specs]
    outdir = os.path.dirname(summary['sqlite'])
    result = []
    stamps = set()
    for spec in specs:
        opt = Options(spec, db)
        if (opt.dir, opt.timestamp) in stamps:
            raise ValueError('backup: two backups with timestamp %s in %s'
                             % (opt.timestamp, opt.dir))
        stamps.add((opt.dir, opt.timestamp))
        directory = os.path.join(outdir, opt.dir)
        os.makedirs(directory, exist_ok=True)
        catn = db.partitions[0]['number']
        cat = syscat.CatalogImage(db, stats, db.db_dir(catn), opt.release_marker,
                                  opt.datatypes, [f for f in opt.faults
                                                  if f['fault'] == 'catalog_value'])
        files = []
        for num in opt.partitions:
            files += _partition_images(db, opt, num, images, ts_images, summary, cat,
                                       directory)
        entry = {'dir': directory, 'timestamp': opt.timestamp, 'type': opt.type,
                 'buffer_size': opt.buffer_size, 'sessions': opt.sessions,
                 'sequences': opt.sequences, 'compressed': opt.compress,
                 'release_marker': opt.release_marker, 'lot_entry': opt.lot_entry,
                 'code_set': code_set(db.codepage), 'catalog_partition': catn,
                 'catalog': {'type': 2 if cat.is_dms else 1, 'file_ids': cat.file_ids,
                             'sysboot': opt.sysboot},
                 'files': files}
        entry['faults'] = apply_faults(entry, opt.faults)
        result.append(entry)
    manifest = {'backups': result}
    path = os.path.join(outdir, 'backup.json')
    with open(path, 'w') as f:
        json.dump(manifest, f, indent=1, sort_keys=True)
    manifest['path'] = path
    return manifest


# -- faults -------------------------------------------------------------------

CONTROL_FIELDS = {'containers': 1060, 'container_list': 1068, 'range_entries': 1076,
                  'stripe_width': 1160}


def _find_file(entry, spec):
    num = spec.get('partition', entry['catalog_partition'])
    seq = spec.get('sequence', 1)
    for f in entry['files']:
        if f['partition'] == num and f['sequence'] == seq:
            return f
    raise ValueError('backup fault: no image file of partition %d sequence %d' % (num, seq))


def _find_object(f, spec):
    if 'object' in spec:
        return f['objects'][spec['object']]
    want = spec.get('type')
    want = TYPES[want] if isinstance(want, str) else want
    for o in f['objects']:
        if (want is None or o['type'] == want) and \
                spec.get('tablespace', o['tablespace']) == o['tablespace'] and \
                spec.get('token', o['token']) == o['token']:
            return o
    raise ValueError('backup fault: no object matches %r in %s' % (spec, f['name']))


def apply_faults(entry, specs):
    """Damage the written image files; returns what was done, with the file
    and the object each fault hit."""
    done = []
    for spec in specs:
        kind = spec['fault']
        if kind == 'catalog_value':
            done.append(dict(spec))     # made while the catalog was encoded
            continue
        f = _find_file(entry, spec)
        path = os.path.join(entry['dir'], f['name'])
        rec = dict(spec, file=f['name'])
        if kind == 'missing_sequence':
            os.remove(path)
        elif kind == 'foreign_timestamp':
            # the file looks like one of another backup of the database
            stamp = spec.get('timestamp', '19990101000000').encode('ascii')[:14]
            _patch(path, 25, 15, lambda b: b.__setitem__(slice(0, 15), stamp.ljust(15, b'\0')))
        elif kind == 'wrong_codeset':
            name = spec.get('codeset', 'NO-SUCH-CODESET').encode('ascii')[:29]
            _patch(path, 150, 30, lambda b: b.__setitem__(slice(0, 30), name.ljust(30, b'\0')))
        elif kind in ('bad_eyecatcher', 'truncated_object', 'object_past_buffer',
                      'control_record'):
            o = _find_object(f, spec)
            rec['object'] = f['objects'].index(o)
            if kind == 'bad_eyecatcher':
                _patch(path, o['pos'], 16, lambda b: b.__setitem__(12, ord('X')))
            elif kind == 'truncated_object':
                keep = spec.get('keep', o['objsize'] // 2)
                os.truncate(path, o['pos'] + OBJ_HEADER + keep)
            elif kind == 'object_past_buffer':
                end = MEDIA_HEADER + (o['buffer'] + 1) * entry['buffer_size']
                size = end - o['pos'] - OBJ_HEADER + spec.get('excess', 4096)
                rec['objsize'] = size
                _patch(path, o['pos'] + 20, 4, lambda b: _u32.pack_into(b, 0, size))
            else:
                if o['compressed'] or o['objsize'] != layout.SPCS_RECORD:
                    raise ValueError('backup fault: control_record needs a whole, '
                                     'uncompressed record')
                off = CONTROL_FIELDS[spec['field']]
                value = int(spec['value'])
                _patch(path, o['pos'] + OBJ_HEADER + off, 4,
                       lambda b: _u32.pack_into(b, 0, value))
        else:
            raise ValueError('backup fault: unknown fault %r' % kind)
        done.append(rec)
    return done


def _patch(path, offset, size, fn):
    with open(path, 'r+b') as f:
        f.seek(offset)
        b = bytearray(f.read(size))
        fn(b)
        f.seek(offset)
        f.write(b)

"""Tablespaces, tables and their pages on one partition: filling data
pages with records as inserts, updates and deletes leave them, allocating
DMS extents with their object table and extent maps, and writing SMS and
DMS containers.
"""

import os
import struct
import tempfile
import zlib

from . import coltypes, layout
from .layout import DataPage
from .records import RecordEncoder

_u16 = struct.Struct('>H')
_u32 = struct.Struct('>I')

OBJTAB_ID = 0xFFFF


class Tablespace:
    def __init__(self, spec, ts_id):
        self.spec = spec
        self.id = ts_id
        self.name = spec['name']
        kind = spec.get('type', 'SMS').upper()
        if kind not in ('SMS', 'DMS'):
            raise ValueError('tablespace %s: type must be SMS or DMS' % self.name)
        self.is_dms = kind == 'DMS'
        self.page_size = int(spec.get('pagesize', 4096))
        if self.page_size in (4, 8, 16, 32):
            self.page_size *= 1024
        if self.page_size not in layout.EMP_ENTRIES:
            raise ValueError('tablespace %s: page size %d' % (self.name, self.page_size))
        self.extent_size = int(spec.get('extentsize', 32))
        if self.extent_size < 2:
            raise ValueError('tablespace %s: extent size below 2' % self.name)
        self.prefetch_size = int(spec.get('prefetchsize', self.extent_size))
        self.flags = 2 if self.is_dms else 1
        if spec.get('objtab_high_pages'):
            if not self.is_dms:
                raise ValueError('tablespace %s: only DMS tablespaces have an object table'
                                 % self.name)
            self.flags |= layout.TS_FLAG_OBJTAB_HIGH
        self.datatype = spec.get('datatype', 'A')
        default = 'SQLT%04d.%d' if not self.is_dms else 'SQLD%04d.%d'
        self.container_paths = spec.get('containers') or [default % (self.id, 0)]
        self.stripe_spec = spec.get('stripes')
        self.next_obj = int(spec.get('first_object_id', 4 if self.is_dms else 2))
        if not 2 <= self.next_obj < OBJTAB_ID:
            raise ValueError('tablespace %s: first object id %d' % (self.name, self.next_obj))
        self.old_objtab = bool(spec.get('old_objtab_entries', False))
        self.free_extents = int(spec.get('free_extents', 0))
        # The older layout puts each object's extent map after its data and
        # the object table after every object, so that a reader of an image
        # meets data pages before it can place them.
        self.maps_after_data = bool(spec.get('maps_after_data', False))
        # DMS containers start with an extent of header pages (type word 6)
        # or with a single header page (type word 2).
        hp = spec.get('header_pages', 'extent')
        if hp not in ('extent', 1):
            raise ValueError('tablespace %s: header_pages is "extent" or 1' % self.name)
        self.container_type = 6 if hp == 'extent' else 2
        self.header_pages = self.extent_size if hp == 'extent' else 1
        self.system = spec.get('system', False)
        self.ngname = spec.get('nodegroup', 'IBMDEFAULTGROUP')

    def new_object_id(self):
        i = self.next_obj
        if i >= OBJTAB_ID:
            raise ValueError('tablespace %s: no object id left' % self.name)
        self.next_obj += 1
        return i


class TablespaceImage:
    """One tablespace on one partition: its extents and pages, built into
    the stripe map, container list and container files."""

    def __init__(self, ts, dbdir):
        self.ts = ts
        self.dbdir = dbdir
        self.id, self.name = ts.id, ts.name
        self.page_size, self.extent_size = ts.page_size, ts.extent_size
        self.prefetch_size, self.flags, self.is_dms = ts.prefetch_size, ts.flags, ts.is_dms
        self.pages = {}          # DMS: pool page -> page bytes
        self.written = set()     # DMS: extents written as their rows came
        self.open_files = {}     # DMS: container index -> file of those extents
        self.extents_used = 1 if ts.is_dms else 0   # DMS extent 0: tablespace metadata
        self.objtab = {}         # object id -> 148-byte entry
        self.stripes = []
        self.sms_pages = 0
        self.total_pages = 0
        # The object table's first extent is made with the tablespace.
        self.objtab_firsts = []
        if ts.is_dms and not ts.maps_after_data:
            self.objtab_firsts.append(self.alloc_extent())

    def spcs_containers(self):
        if self.is_dms:
            return [(self.ts.container_type, self.ts.header_pages + self.extent_size * held, p)
                    for p, held in zip(self.ts.container_paths, self.held)]
        return [(0, 0, p) for p in self.ts.container_paths]

    # -- DMS --------------------------------------------------------------

    def alloc_extent(self):
        first = self.extents_used * self.extent_size
        self.extents_used += 1
        return first

    def place_object(self, obj_id, pages, map_entries=None, map_pages=None):
        """Give an object's pages (a list, object order; None for an
        unformatted page) extents and an extent map (map_entries: at most
        so many entries a map page); returns (anchor, pool page of each
        object page).  A list given as map_pages receives the pool pages
        of the map, in order."""
        e = self.extent_size
        extents = ObjectExtents(self, map_entries)
        for _ in range((len(pages) + e - 1) // e):
            extents.add()
        return self.map_object(extents, obj_id, len(pages), map_entries, map_pages)

    def map_object(self, extents, obj_id, npages, map_entries=None, map_pages=None):
        """The extent map of an object whose extents are given (an
        ObjectExtents); returns (anchor, pool page of each of its npages
        object pages)."""
        e = self.extent_size
        firsts = extents.firsts
        if self.ts.maps_after_data:
            alloc_map = self.alloc_extent
        else:
            alloc_map = iter(extents.map_requests()).__next__
        pool = [firsts[p // e] + p % e for p in range(npages)]
        anchor, maps = layout.build_extent_map(self.page_size, e, firsts,
                                               alloc_map, obj_id, self.id,
                                               map_entries)
        self.pages.update(maps)
        if map_pages is not None:
            map_pages.extend(sorted(maps))
        return anchor, pool

    def stream_file(self, ci):
        """Container ci, opened for the pages written while their table's
        rows come (write_dms writes the rest)."""
        f = self.open_files.get(ci)
        if f is None:
            full = os.path.join(self.dbdir, self.ts.container_paths[ci])
            os.makedirs(os.path.dirname(full) or '.', exist_ok=True)
            f = self.open_files[ci] = open(full, 'w+b')
        return f

    def store_pages(self, pool, pages):
        for pp, pg in zip(pool, pages):
            if pg is not None:
                self.pages[pp] = pg

    def finish_dms(self):
        """Object table, pool page 1, stripe map and container shares."""
        ps, e = self.page_size, self.extent_size
        slots = {}
        for oid in self.objtab:
            pg, slot = layout.objtab_position(oid, ps, self.flags)
            slots.setdefault(pg, {})[slot] = oid
        npages = max(slots) + 1 if slots else 1
        pages = []
        for pg in range(npages):
            dp = DataPage(ps)
            for slot in range(max(slots.get(pg, {0: 0})) + 1):
                oid = slots.get(pg, {}).get(slot)
                if oid is None:
                    dp.add_empty_slot()
                else:
                    # 4-byte record header, then the entry
                    ent = self.objtab[oid]
                    dp.add(struct.pack('>BBH', 0, 0, 4 + len(ent)) + ent)
            pages.append(dp)
        firsts = self.objtab_firsts[:(npages + e - 1) // e]
        firsts += [self.alloc_extent() for _ in range((npages + e - 1) // e - len(firsts))]
        for pg, dp in enumerate(pages):
            pp = firsts[pg // e] + pg % e
            self.pages[pp] = dp.finish(pp, OBJTAB_ID, pg, self.id)
        self.pages[1] = layout.emp_page(ps, firsts, layout.LEVEL_DIRECT, OBJTAB_ID,
                                        0, 1, self.id)
        self.extents_used += self.ts.free_extents
        self._stripe(self.extents_used)

    def stream_location(self, x):
        """(container, extent in container) of extent x while extents are
        still being given out: the stripes as if every extent to come were
        already used."""
        if not self.stripes:
            self._stripe(self.extents_used + (1 << 40))
        return self.extent_location(x)

    def _stripe(self, used):
        n = len(self.ts.container_paths)
        spec = self.ts.stripe_spec or [{'containers': list(range(n))}]
        self.stripes = []
        self.held = [0] * n
        start = 0
        for i, s in enumerate(spec):
            ids = s['containers']
            if not ids or any(not 0 <= c < n for c in ids):
                raise ValueError('tablespace %s: bad stripe %r' % (self.name, s))
            if i + 1 < len(spec):
                count = int(s['extents'])
            else:
                count = max(used - start, len(ids))
                count += -count % len(ids)
            if count % len(ids):
                raise ValueError('tablespace %s: stripe extents must be a multiple '
                                 'of its containers' % self.name)
            per = count // len(ids)
            ref = self.held[ids[0]]
            last = start + count - 1
            self.stripes.append(((last + 1) * self.extent_size - 1, last, ref,
                                 ref + per - 1, ids))
            for c in ids:
                self.held[c] += per
            start += count
        if start < used:
            raise ValueError('tablespace %s: stripes hold fewer extents than used'
                             % self.name)
        self.total_extents = start
        self.total_pages = start * self.extent_size

    def extent_location(self, x):
        """(container, extent in container) of tablespace extent x."""
        s = 0
        for i, (_, last, _, _, ids) in enumerate(self.stripes):
            if x <= last:
                r = x - s
                c = ids[r % len(ids)]
                k = r // len(ids)
                for (_, _, f, l, ids2) in self.stripes[:i]:
                    if c in ids2:
                        k += l - f + 1
                return c, k
            s = last + 1
        raise ValueError('extent %d beyond the stripe map' % x)

    def write_dms(self):
        ps, e = self.page_size, self.extent_size
        header = self.ts.header_pages
        files = []
        for ci, path in enumerate(self.ts.container_paths):
            full = os.path.join(self.dbdir, path)
            os.makedirs(os.path.dirname(full) or '.', exist_ok=True)
            files.append(self.open_files.pop(ci, None) or open(full, 'wb'))
            files[-1].truncate((header + self.held[ci] * e) * ps)
        unformatted = bytes(layout.unformatted_page(ps))
        blank_extent = unformatted * e
        try:
            for x in range(self.total_extents):
                if x in self.written:
                    continue
                c, k = self.extent_location(x)
                f = files[c]
                f.seek((header + k * e) * ps)
                first = x * e
                chunk = [self.pages.get(first + i) for i in range(e)]
                if all(p is None for p in chunk):
                    f.write(blank_extent)
                else:
                    f.write(b''.join(bytes(p) if p is not None else unformatted
                                     for p in chunk))
        finally:
            for f in files:
                f.close()

    # -- SMS --------------------------------------------------------------

    def sms_file(self, ci, tid, ext):
        return os.path.join(self.dbdir, self.ts.container_paths[ci],
                            'SQL%05d%s' % (tid, ext))

    def write_sms_object(self, tid, ext, pages):
        """Extent x of the object lies in container (x + tid) mod N, as the
        (x / N)-th extent of that container's file."""
        n = len(self.ts.container_paths)
        e = self.extent_size
        per = [[] for _ in range(n)]
        for x in range(0, (len(pages) + e - 1) // e):
            per[(x + tid) % n].append(pages[x * e:(x + 1) * e])
        for ci in range(n):
            with open(self.sms_file(ci, tid, ext), 'wb') as f:
                for chunk in per[ci]:
                    f.write(b''.join(bytes(p) for p in chunk))
        self.sms_pages += len(pages)

    def make_dirs(self):
        if not self.is_dms:
            for p in self.ts.container_paths:
                os.makedirs(os.path.join(self.dbdir, p), exist_ok=True)


class ObjectExtents:
    """The extents of one DMS object given out as it grows: with the map
    extents first, the anchor, then each map extent just before the first
    data extent it names (a second-level page before its direct pages);
    with maps_after_data, the data extents alone (the map follows the
    data)."""

    def __init__(self, tsi, map_entries=None):
        self.tsi = tsi
        e = tsi.extent_size
        n, self.single = layout.EMP_ENTRIES[tsi.page_size]
        if map_entries is not None and 0 < map_entries <= n:
            n = map_entries
        self.direct_cover, self.span = n * (e - 1), n * e
        self.maps_first = not tsi.ts.maps_after_data
        self.requests = [tsi.alloc_extent()] if self.maps_first else []
        self.firsts = []
        self.block = None   # [second-level extent, its direct extents]

    def add(self):
        """First pool page of the object's next data extent."""
        alloc = self.tsi.alloc_extent
        if self.maps_first:
            span, single = self.span, self.single
            r = len(self.firsts) - self.direct_cover
            if r >= 0 and r < single * span:
                if r % span == 0:
                    self.requests.append(alloc())
            elif r >= 0:
                d = r - single * span
                if d % (span * span) == 0:
                    if self.block:
                        self.requests += self.block[1] + [self.block[0]]
                    self.block = [alloc(), []]
                if d % span == 0:
                    self.block[1].append(alloc())
        self.firsts.append(alloc())
        return self.firsts[-1]

    def map_requests(self):
        """The map extents in the order layout.build_extent_map asks for
        them."""
        block = self.block
        return self.requests + (block[1] + [block[0]] if block else [])


class SmsPages:
    """Where the pages of a streamed SMS table go: extent x of the object in
    container (x + id) mod N, as the (x / N)-th extent of its file."""

    def __init__(self, ts_img, obj_id):
        self.ts_img = ts_img
        self.obj_id = obj_id
        self.ps, self.e = ts_img.page_size, ts_img.extent_size
        n = len(ts_img.ts.container_paths)
        self.files = [open(ts_img.sms_file(ci, obj_id, '.DAT'), 'wb') for ci in range(n)]

    def pool(self, n):
        return n

    def write(self, n, page):
        x, i = divmod(n, self.e)
        nf = len(self.files)
        f = self.files[(x + self.obj_id) % nf]
        f.seek(((x // nf) * self.e + i) * self.ps)
        f.write(page)

    def close(self, npages):
        """What a test needs to find the object."""
        for f in self.files:
            f.close()
        self.ts_img.sms_pages += npages
        return {'id': self.obj_id, 'pages': npages, 'lf_pages': 0, 'lob_pages': 0}


class DmsPages:
    """Where the pages of a streamed DMS table go: extents given out as the
    table grows (the first when its first page is placed), written into the
    containers at once; the extent map and object-table entry follow the
    last page."""

    def __init__(self, ts_img, obj_id):
        self.ts_img = ts_img
        self.obj_id = obj_id
        self.extents = None

    def pool(self, n):
        e = self.ts_img.extent_size
        if self.extents is None:
            self.extents = ObjectExtents(self.ts_img)
        x, i = divmod(n, e)
        firsts = self.extents.firsts
        while len(firsts) <= x:
            self.extents.add()
        return firsts[x] + i

    def write(self, n, page):
        tsi = self.ts_img
        e, ps = tsi.extent_size, tsi.page_size
        pp = self.pool(n)
        x = pp // e
        c, k = tsi.stream_location(x)
        tsi.written.add(x)
        f = tsi.stream_file(c)
        f.seek((tsi.ts.header_pages + k * e + pp % e) * ps)
        f.write(page)

    def close(self, npages):
        tsi, oid = self.ts_img, self.obj_id
        map_pages = []
        anchor, pool = tsi.map_object(self.extents, oid, npages, None, map_pages)
        # without long data the long-field and LOB ids do not apply (flag 1)
        none = (0, 0, 0, 0)
        tsi.objtab[oid] = layout.objtab_entry(1, tsi.id, oid, anchor, pool[0], none, none,
                                              tsi.ts.old_objtab)
        return {'id': oid, 'pages': npages, 'anchor': anchor, 'pool_pages': pool[:npages],
                'map_pages': map_pages}


def page_sink(ts_img, obj_id):
    return (DmsPages if ts_img.is_dms else SmsPages)(ts_img, obj_id)


class TableImage:
    """One table on one partition: its data pages (object order), the rows
    in the order they lie there, and its long-field and LOB objects."""

    def __init__(self, table, ts_img):
        self.table = table
        self.ts_img = ts_img
        self.page_size = ts_img.page_size
        self.enc = RecordEncoder(table.columns, table.fixed_len,
                                 table.knobs.get('lob_trailing_segments'))
        self.pages = []
        self.page_rows = []      # per page: [(slot, values)]
        self.pointers = []       # (page, slot, target page, target slot)
        self.pending = []        # overflow records waiting for a later page
        self.cur = 0
        self.overflows = 0
        self.nrows = 0

    def _new_page(self):
        self.pages.append(DataPage(self.page_size))
        self.page_rows.append([])

    def start(self):
        t = self.table
        self._new_page()
        p0 = self.pages[0]
        p0.add(layout.data_file_header_record(0))     # page count patched later
        p0.add_empty_slot()
        p0.add(layout.table_directory_record())
        desc = layout.tbdesc_record(t.columns)
        if t.knobs.get('tbdesc_elsewhere'):
            # slot 3 points to the descriptor, kept as an overflow record on page 1
            self._new_page()
            slot = self.pages[1].add(layout.tbdesc_record(t.columns, rtype=4))
            p0.add(layout.pointer_record(0, 0))
            self.pointers.append((0, 3, 1, slot))
        elif p0.add(desc) is None:
            raise ValueError('table descriptor of %s does not fit a page' % t.fullname)

    def _place(self, rec, values=None, dead=False):
        """Put a record on the current page or the next ones; returns
        (page, slot)."""
        while True:
            page = self.pages[self.cur]
            slot = page.add_dead(rec) if dead else page.add(rec)
            if slot is not None:
                if values is not None:
                    self.page_rows[self.cur].append((slot, values))
                return self.cur, slot
            if not page.slots or len(rec) + 2 > page.size - page.base:
                raise ValueError('a row of %s (%d bytes) does not fit a %d-byte page'
                                 % (self.table.fullname, len(rec), page.size))
            self.cur += 1
            if self.cur == len(self.pages):
                self._new_page()
            self._flush_pending()

    def _flush_pending(self):
        pend, self.pending = self.pending, []
        for psrc, ssrc, rec, values in pend:
            pg, slot = self._place(rec, values)
            self.pointers.append((psrc, ssrc, pg, slot))

    def add_row(self, i, values):
        k = self.table.knobs
        stored = self.enc.stored(values)
        every = lambda name: k.get(name) and i % k[name] == k[name] - 1
        added = self.table.added_columns
        if added and i < added['rows']:
            rec = self.enc.standard(stored, len(self.table.columns) - added['count'])
            values = self.table.with_defaults(values, len(self.table.columns) - added['count'])
        elif every('compress_every'):
            rec = self.enc.compressed(stored, values)
        else:
            rec = self.enc.standard(stored)
        self.nrows += 1
        if every('overflow_every'):
            # an update that grew the row: a pointer stays in the row's slot
            # and the row moves, as an overflow record, to a later page
            pg, slot = self._place(layout.pointer_record(0, 0))
            self.pending.append((pg, slot, bytes([4]) + rec[1:], values))
            self.overflows += 1
        else:
            self._place(rec, values)
        if every('delete_every'):
            self._place(rec, dead=True)
        return values

    def end(self):
        if self.pending:
            self.cur += 1
            if self.cur == len(self.pages):
                self._new_page()
            self._flush_pending()
        e = self.ts_img.extent_size
        if not self.table.knobs.get('partial_last_extent'):
            while len(self.pages) % e:
                self._new_page()

    def rows_in_order(self):
        for rows in self.page_rows:
            for _, values in sorted(rows, key=lambda r: r[0]):
                yield values

    def finish_pages(self, pool_of_page, obj_id):
        """Patch page counts and record ids, then write headers and check
        bits.  pool_of_page maps an object page to its pool page (object
        page itself for SMS)."""
        p0 = self.pages[0]
        _u32.pack_into(p0.buf, p0.record_offset(0) + 4, len(self.pages))
        for psrc, ssrc, pdst, sdst in self.pointers:
            page = self.pages[psrc]
            rid = (pool_of_page(pdst) << 8) | sdst
            _u32.pack_into(page.buf, page.record_offset(ssrc) + 4, rid)
        out = []
        self.records = []
        for n, page in enumerate(self.pages):
            for slot, off in enumerate(page.slots):
                if off >= 0:
                    at = page.base + off
                    rec = page.buf[at:at + _u16.unpack_from(page.buf, at + 2)[0]]
                    self.records.append((n, slot, zlib.crc32(rec)))
            out.append(page.finish(pool_of_page(n), obj_id, n, self.ts_img.id))
        return out


class StreamedTableImage(TableImage):
    """A plain table (no long data, no record knobs) written while its
    rows come: each page goes to its container once the next page is
    started, so memory stays flat in rows.  Rows come as encoded records
    (add_records), their manifest text through the open manifest.  Page 0
    waits for the page count; the bytes are those of TableImage."""

    streamed = True

    def __init__(self, table, ts_img, manifest_path, records_path):
        super().__init__(table, ts_img)
        self.npages = 0
        self.nrows_out = 0
        self.page0 = None
        self.crcs = []           # of the rows on the current page
        self.sink = page_sink(ts_img, table.id)
        self.placed = None
        # the manifest lines come encoded
        self.manifest = open(manifest_path, 'wb')
        self.records_path = records_path
        self.later_records = tempfile.TemporaryFile('w+', encoding='ascii', newline='\n')

    def _new_page(self):
        if self.pages:
            self._seal(self.npages - 1, self.pages[0])
        self.pages = [DataPage(self.page_size)]
        self.npages += 1

    def add_row(self, i, values):
        raise TypeError('a streamed table takes encoded records')

    def add_records(self, recs, lengths, crcs):
        """Place records (recs: their bytes joined) in order, each in a new
        slot of the current page or, when it does not fit, of the next one
        (DataPage.add, inline)."""
        page = self.pages[0]
        buf, slots, low, base = page.buf, page.slots, page.low, page.base
        pos = 0
        recs = memoryview(recs)
        for n, crc in zip(lengths, crcs):
            if len(slots) >= layout.MAX_SLOTS or n + 2 > low - base - 2 * len(slots):
                page.low = low
                if not slots or n + 2 > page.size - base:
                    raise ValueError('a row of %s (%d bytes) does not fit a %d-byte page'
                                     % (self.table.fullname, n, page.size))
                self._new_page()
                page = self.pages[0]
                buf, slots, low = page.buf, page.slots, page.low
            low -= n
            buf[low:low + n] = recs[pos:pos + n]
            pos += n
            slots.append(low - base)
            self.crcs.append(crc)
        page.low = low
        self.nrows_out += len(lengths)

    def _seal(self, n, page):
        if n == 0:
            # its bytes follow the page count
            self.page0 = page
        else:
            # every slot past page 0 holds a row, whose CRC came with it
            self.later_records.write(''.join(['%d %d %08x\n' % (n, slot, crc)
                                              for slot, crc in enumerate(self.crcs)]))
            sink = self.sink
            sink.write(n, page.finish(sink.pool(n), self.table.id, n, self.ts_img.id))
        self.crcs = []

    def end(self):
        e = self.ts_img.extent_size
        if not self.table.knobs.get('partial_last_extent'):
            while self.npages % e:
                self._new_page()
        self._seal(self.npages - 1, self.pages[0])
        self.pages = []
        p0 = self.page0
        _u32.pack_into(p0.buf, p0.record_offset(0) + 4, self.npages)
        with open(self.records_path, 'w', encoding='ascii', newline='\n') as f:
            f.writelines('%d %d %08x\n' % r for r in _page_records(0, p0))
            self.later_records.seek(0)
            while True:
                chunk = self.later_records.read(1 << 20)
                if not chunk:
                    break
                f.write(chunk)
        self.later_records.close()
        sink = self.sink
        sink.write(0, p0.finish(sink.pool(0), self.table.id, 0, self.ts_img.id))
        self.placed = sink.close(self.npages)
        self.manifest.close()
        self.page0 = None


def _page_records(n, page):
    """(page, slot, CRC) of the live records of a page, before its header
    and check bits are written."""
    out = []
    for slot, off in enumerate(page.slots):
        if off >= 0:
            at = page.base + off
            out.append((n, slot, zlib.crc32(page.buf[at:at + _u16.unpack_from(page.buf, at + 2)[0]])))
    return out


def long_pages(obj, page_size):
    """Pages of a long-field or LOB object: its bytes cut into pages, with
    no page header (the loaders read them by sector and block)."""
    data = bytes(obj.buf)
    data += bytes(-len(data) % page_size)
    return [data[i:i + page_size] for i in range(0, len(data), page_size)]

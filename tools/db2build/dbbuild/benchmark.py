"""The benchmark build: tables of any size written at the speed of several
processes, with only what an unload benchmark reads (containers, catalog,
and each table's rows as a gzip-compressed PostgreSQL csv file to load a
database to compare with).  No manifest, record list or SQLite rows are written.

A generated table's rows are cut into chunks of CHUNK_ROWS rows; chunk j
draws its values from a random stream of its own (seeded by the table's
seed and j), so that worker processes make whole chunks side by side:
values, records, full data pages and csv lines.  Each chunk starts a new
page.  The building process only numbers the pages and writes them, in
order, to the container files.  The rows are therefore not those of an
ordinary build of the same description; their distributions are.
"""

import collections
import gzip
import multiprocessing
import random
import struct

from . import coltypes, layout, rows, storage, stream
from .layout import DataPage

CHUNK_ROWS = 16384

_u32 = struct.Struct('>I')


def _pg_time(v):
    return '%02d:%02d:%02d' % v


def _pg_timestamp(v):
    return '%04d-%02d-%02d %02d:%02d:%02d.%06d' % (
        v.year, v.month, v.day, v.hour, v.minute, v.second, v.microsecond)


def _pg_quoted(s):
    return '"' + s.replace('"', '""') + '"'


def csv_text(col):
    """Function from a value of the column to its field in PostgreSQL's csv
    form: texts quoted (an unquoted empty field is NULL there), dates and
    times in the forms PostgreSQL reads, binary values as bytea hex."""
    t = col.type
    if t in ('SMALLINT', 'INTEGER', 'BIGINT'):
        return str
    if t == 'TIME':
        return _pg_time
    if t == 'TIMESTAMP':
        return _pg_timestamp
    if col.binary:
        return lambda v: '\\x' + v.hex()
    if t in coltypes.CHARS or t in coltypes.GRAPHICS:
        return _pg_quoted
    # DECIMAL, REAL, DOUBLE and DATE: the manifest text is PostgreSQL's
    return col._text


def csv_line(funcs, values):
    return ','.join(['' if v is None else f(v) for f, v in zip(funcs, values)])


def compressed(text):
    """A gzip member of the text; members one after the other are one gzip
    file.  Without a time in its header the member is the same in every
    build."""
    return gzip.compress(text, compresslevel=1, mtime=0) if text else b''


def chunk_seed(seed, j):
    return '%s:%d' % (seed, j)


class _Chunks:
    """What the workers need of a table, set before they fork."""

    def __init__(self, table, count, seed, page_size):
        self.table = table
        self.count = count
        self.seed = seed
        self.page_size = page_size
        self.records = stream.ChunkEncoder(table, [], None).records
        self.csv = [csv_text(c) for c in table.columns]

    def make(self, j):
        """(page 0 unfinished or None, the chunk's other pages finished and
        joined, their number, csv text compressed) of chunk j.  The pages carry page
        number 0 until the building process numbers them."""
        t = self.table
        rng = random.Random(chunk_seed(self.seed, j))
        makers = [rows._maker(c, rng) for c in t.columns]
        record = self.records
        csvf = self.csv
        ps = self.page_size
        tid, tsid = t.id, t.ts.id
        page = DataPage(ps)
        if j == 0:
            page.add(layout.data_file_header_record(0))
            page.add_empty_slot()
            page.add(layout.table_directory_record())
            if page.add(layout.tbdesc_record(t.columns)) is None:
                raise ValueError('table descriptor of %s does not fit a page' % t.fullname)
        page0 = page if j == 0 else None
        done = []
        lines = []
        buf, slots, low, base = page.buf, page.slots, page.low, page.base
        for i in range(j * CHUNK_ROWS, min(self.count, (j + 1) * CHUNK_ROWS)):
            values = [m(i) for m in makers]
            rec = record(values)
            n = len(rec)
            if len(slots) >= layout.MAX_SLOTS or n + 2 > low - base - 2 * len(slots):
                page.low = low
                if not slots or n + 2 > ps - base:
                    raise ValueError('a row of %s (%d bytes) does not fit a %d-byte page'
                                     % (t.fullname, n, ps))
                if page is not page0:
                    done.append(page.finish(0, tid, 0, tsid))
                page = DataPage(ps)
                buf, slots, low = page.buf, page.slots, page.low
            low -= n
            buf[low:low + n] = rec
            slots.append(low - base)
            lines.append(csv_line(csvf, values))
        page.low = low
        if page is not page0:
            done.append(page.finish(0, tid, 0, tsid))
        text = compressed(('\n'.join(lines) + '\n').encode('utf-8')) if lines else b''
        return page0, bytearray().join(done), len(done), text


_CHUNKS = None


def _make_in_worker(j):
    return _CHUNKS.make(j)


class BenchmarkTableImage:
    """A plain table written by chunks of pages, with its csv file."""

    streamed = True

    def __init__(self, table, ts_img, csv_path):
        self.table = table
        self.ts_img = ts_img
        self.page_size = ts_img.page_size
        self.npages = 0
        self.nrows_out = 0
        self.overflows = 0
        self.page0 = None
        self.sink = storage.page_sink(ts_img, table.id)
        self.placed = None
        self.csv = open(csv_path, 'wb')

    def start(self):
        pass

    def take(self, result, rows_in_chunk):
        page0, pages, count, text = result
        ps = self.page_size
        sink = self.sink
        if page0 is not None:
            # its bytes follow the page count
            self.page0 = page0
            self.npages = 1
        view = memoryview(pages)
        for k in range(count):
            n = self.npages
            at = k * ps
            _u32.pack_into(pages, at + 16, sink.pool(n))
            _u32.pack_into(pages, at + 28, n)
            sink.write(n, view[at:at + ps])
            self.npages = n + 1
        self.csv.write(text)
        self.nrows_out += rows_in_chunk

    def end(self):
        t, ps, tsid = self.table, self.page_size, self.ts_img.id
        sink = self.sink
        while self.npages % self.ts_img.extent_size:
            n = self.npages
            sink.write(n, DataPage(ps).finish(sink.pool(n), t.id, n, tsid))
            self.npages = n + 1
        p0 = self.page0
        _u32.pack_into(p0.buf, p0.record_offset(0) + 4, self.npages)
        sink.write(0, p0.finish(sink.pool(0), t.id, 0, tsid))
        self.placed = sink.close(self.npages)
        self.csv.close()
        self.page0 = None


def stream_table(table, image, workers):
    """Write a table's rows through image (a BenchmarkTableImage) with this
    many worker processes (none below 2)."""
    global _CHUNKS
    g = table.spec.get('generate')
    count = int(g['count']) if g else 0
    chunks = _Chunks(table, count, g.get('seed', 1) if g else 1, image.page_size)
    nchunks = max(1, (count + CHUNK_ROWS - 1) // CHUNK_ROWS)

    def rows_in(j):
        return min(count, (j + 1) * CHUNK_ROWS) - j * CHUNK_ROWS

    if workers < 2 or nchunks < 2:
        for j in range(nchunks):
            image.take(chunks.make(j), rows_in(j))
        return
    _CHUNKS = chunks
    try:
        with multiprocessing.get_context('fork').Pool(workers) as pool:
            # a bounded window keeps memory flat when the writes fall behind
            pending = collections.deque()
            for j in range(nchunks):
                if len(pending) >= 2 * workers:
                    k, res = pending.popleft()
                    image.take(res.get(), rows_in(k))
                pending.append((j, pool.apply_async(_make_in_worker, (j,))))
            while pending:
                k, res = pending.popleft()
                image.take(res.get(), rows_in(k))
    finally:
        _CHUNKS = None

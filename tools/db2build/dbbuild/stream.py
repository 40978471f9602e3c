"""Rows of a streamed table made into their bytes in chunks: records, the
manifest and view lines, and a small SQLite file of the chunk's rows.  A
large table's values are drawn by one forked process (their random stream
is one sequence), its chunks made by forked worker processes and taken
back in order by the building process, which places the records on pages.
"""

import array
import multiprocessing
import os
import queue
import sqlite3
import struct
import zlib

from . import catalog, rows

CHUNK_ROWS = 4096
# below this many chunks the workers cost more than they save
POOL_MIN_CHUNKS = 4
# worker processes of a large table unless the caller says otherwise
WORKERS = 4

_HEADER = struct.Struct('>BBHBBH')
_VAR = struct.Struct('>HH')
_NOT_NULL = b'\0'


class ChunkEncoder:
    """What a chunk of a table's rows becomes, as the in-memory path makes
    it: standard records, manifest text and the SQLite values."""

    def __init__(self, table, views, tmpdir):
        self.table = table
        self.tmpdir = tmpdir
        self.flen = table.fixed_len
        # per column: NULL bytes, nullable, varying, value bytes
        self.plan = [(bytes(c.fixed_size) + b'\x01', c.nullable, c.is_var, c.value_bytes)
                     for c in table.columns]
        self.texts = [c._text for c in table.columns]
        # the columns whose SQLite value is not the value itself but, as
        # for dates and decimals, its manifest text
        self.sqlite_text = [c.colno for c in table.columns if not c.sqlite_is_value]
        self.sqlite_float = [c.colno for c in table.columns if c.type in ('REAL', 'DOUBLE')]
        self.views = [[c.colno for _, c in v.columns] for v in views]
        self.from_wire = [(c.colno, f) for c in table.columns
                          for f in [rows.wire_form(c)] if f is not None]
        self.insert = catalog.user_table_sql(table)

    def records(self, values):
        """The table's standard record of one row."""
        flen = self.flen
        parts = []
        var = []
        vlen = flen
        for (nulls, nullable, isvar, vb), v in zip(self.plan, values):
            if v is None:
                if not nullable:
                    raise ValueError('NULL in a NOT NULL column')
                parts.append(nulls)
                continue
            b = vb(v)
            if isvar:
                parts.append(_VAR.pack(vlen, len(b)))
                var.append(b)
                vlen += len(b)
            else:
                parts.append(b)
            if nullable:
                parts.append(_NOT_NULL)
        body = b''.join(parts) + b''.join(var)
        return _HEADER.pack(0, 0, 8 + len(body), 1, 0, flen) + body

    def encode(self, index, chunk, wire=False):
        """(records joined, their lengths, their CRCs, manifest text, text
        of each view, SQLite file) of the chunk numbered index, its rows
        in wire form with wire."""
        text_of = self.texts
        as_text = self.sqlite_text
        as_float = self.sqlite_float
        if wire and self.from_wire:
            for values in chunk:
                for k, f in self.from_wire:
                    if values[k] is not None:
                        values[k] = f(values[k])
        recs = []
        lines = []
        vlines = [[] for _ in self.views]
        sql = []
        record = self.records
        for values in chunk:
            recs.append(record(values))
            texts = ['\\N' if v is None else f(v) for f, v in zip(text_of, values)]
            lines.append('\t'.join(texts))
            for cols, out in zip(self.views, vlines):
                out.append('\t'.join([texts[k] for k in cols]))
            row = list(values)
            for k in as_text:
                if row[k] is not None:
                    row[k] = texts[k]
            for k in as_float:
                if row[k] is not None:
                    row[k] = float(row[k])
            sql.append(row)
        path = os.path.join(self.tmpdir, 'chunk-%08d.sqlite' % index)
        con = sqlite3.connect(path, isolation_level=None)
        try:
            con.execute('PRAGMA journal_mode=OFF')
            con.execute('PRAGMA synchronous=OFF')
            con.execute(catalog.user_table_ddl(self.table))
            con.execute('BEGIN')
            con.executemany(self.insert, sql)
            con.execute('COMMIT')
        finally:
            con.close()
        crc = zlib.crc32
        return (b''.join(recs), array.array('H', [len(r) for r in recs]),
                array.array('I', [crc(r) for r in recs]), _lines(lines),
                [_lines(v) for v in vlines], path)


def _lines(lines):
    return ('\n'.join(lines) + '\n').encode('utf-8') if lines else b''


def chunks(table):
    """The table's rows in chunks, their count, and whether they are in
    wire form."""
    g = table.spec.get('generate')
    if 'rows' in table.spec:
        given = list(rows.given_rows(table, table.spec['rows']))
        return ((given[i:i + CHUNK_ROWS] for i in range(0, len(given), CHUNK_ROWS)),
                len(given), False)
    if g:
        count = int(g['count'])
        return (rows.generated_chunks(table, count, g.get('seed', 1), CHUNK_ROWS, wire=True),
                count, True)
    return iter(()), 0, False


def stream_table(table, image, views, view_files, rowsdb, workers=WORKERS):
    """Write a table's rows through image (a StreamedTableImage), its
    manifest and view manifests, and its SQLite rows into rowsdb (a
    RowsDatabase), with this many worker processes (none below 2)."""
    source, count, wire = chunks(table)
    enc = ChunkEncoder(table, views, rowsdb.tmpdir)
    nchunks = (count + CHUNK_ROWS - 1) // CHUNK_ROWS
    rowsdb.create(table)

    def take(result):
        recs, lengths, crcs, text, vtexts, path = result
        image.add_records(recs, lengths, crcs)
        image.manifest.write(text)
        for f, t in zip(view_files, vtexts):
            f.write(t)
        rowsdb.append(table, path)

    if nchunks < POOL_MIN_CHUNKS or workers < 2:
        for i, chunk in enumerate(source):
            take(enc.encode(i, chunk, wire))
        return
    in_order(source, lambda i, chunk: enc.encode(i, chunk, wire), take, nchunks, workers)


def in_order(source, work, take, count, workers):
    """take(work(i, item)) for the count items of source in order: one
    forked process draws the items, workers forked processes do the work,
    this one takes the results.  At most a few items a worker are in
    flight, so memory stays flat however fast each stage is."""
    ctx = multiprocessing.get_context('fork')
    window = ctx.Semaphore(2 * workers + 2)
    tasks = ctx.Queue()
    results = ctx.Queue()

    def draw():
        try:
            for i, item in enumerate(source):
                window.acquire()
                tasks.put((i, item))
        except Exception as e:
            results.put((-1, e, True))
        for _ in range(workers):
            tasks.put(None)

    def serve():
        while True:
            task = tasks.get()
            if task is None:
                return
            i, item = task
            try:
                results.put((i, work(i, item), False))
            except Exception as e:
                results.put((i, e, True))

    procs = [ctx.Process(target=draw)] + [ctx.Process(target=serve) for _ in range(workers)]
    for p in procs:
        p.start()
    try:
        held = {}
        nxt = 0
        while nxt < count:
            try:
                i, result, failed = results.get(timeout=1)
            except queue.Empty:
                dead = [p.exitcode for p in procs if p.exitcode not in (None, 0)]
                if dead:
                    raise RuntimeError('a process of the build ended with status %d' % dead[0])
                continue
            if failed:
                raise result
            held[i] = result
            while nxt in held:
                take(held.pop(nxt))
                nxt += 1
                window.release()
    finally:
        for p in procs:
            if p.is_alive():
                p.terminate()
        for p in procs:
            p.join()


class RowsDatabase:
    """The streamed tables' SQLite rows in order, gathered from the chunk
    files into one database that the catalog copies from."""

    def __init__(self, tmpdir):
        self.tmpdir = tmpdir
        self.path = os.path.join(tmpdir, 'rows.sqlite')
        self.con = sqlite3.connect(self.path, isolation_level=None)
        self.con.execute('PRAGMA journal_mode=OFF')
        self.con.execute('PRAGMA synchronous=OFF')

    def create(self, table):
        self.con.execute(catalog.user_table_ddl(table))

    def append(self, table, chunk_path):
        q = catalog.qname(table.schema, table.name)
        self.con.execute('ATTACH DATABASE ? AS chunk', (chunk_path,))
        try:
            self.con.execute('INSERT INTO main.%s SELECT * FROM chunk.%s' % (q, q))
        finally:
            self.con.execute('DETACH DATABASE chunk')
        os.remove(chunk_path)

    def close(self):
        self.con.close()

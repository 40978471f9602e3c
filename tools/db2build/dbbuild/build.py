"""From a description to the files: instance home, database directories,
tablespace control files, containers, the SQLite database and the
manifest.
"""

import json
import os
import shutil
import socket
import tempfile
import zlib

from . import backup as backup_images
from . import benchmark as bench
from . import catalog, coltypes, faults, layout, rows, stream
from .storage import StreamedTableImage, Tablespace, TablespaceImage, TableImage, long_pages

PMAP_BUCKETS = 4096


class Table:
    def __init__(self, spec, db):
        self.spec = spec
        self.schema = spec.get('schema', db.instance.upper())
        self.name = spec['name']
        self.fullname = '%s.%s' % (self.schema, self.name)
        self.columns = []
        for i, c in enumerate(spec['columns']):
            # a column of a distinct type is stored as its source type
            dt = db.distinct_type(c.get('type', ''), self.schema)
            try:
                col = coltypes.Column(dict(c, type=dt.source) if dt else c, i,
                                      db.codepage, db.graphic_codepage)
            except ValueError as e:
                raise ValueError('%s column %s: %s' % (self.fullname, c.get('name'), e))
            col.distinct = dt
            self.columns.append(col)
        if not self.columns:
            raise ValueError('table %s has no column' % self.fullname)
        off = 0
        for c in self.columns:
            c.offset = off
            off += c.fixed_size + (1 if c.nullable else 0)
        self.fixed_len = off
        self.ts = db.tablespace(spec.get('tablespace', 'USERSPACE1'))
        lt = spec.get('long_tablespace')
        self.long_ts = db.tablespace(lt) if lt else None
        if self.long_ts and not (self.ts.is_dms and self.long_ts.is_dms):
            raise ValueError('%s: a long tablespace needs DMS tablespaces' % self.fullname)
        self.id = self.ts.new_object_id()
        has_long = any(c.type in coltypes.LONGFIELD or c.type in coltypes.LOBS
                       for c in self.columns)
        self.has_long = has_long
        self.long_id = self.long_ts.new_object_id() if self.long_ts and has_long else self.id
        self.knobs = dict(spec.get('records', {}))
        self.added_columns = spec.get('added_columns')
        if self.added_columns:
            k = self.added_columns['count']
            if not 0 < k < len(self.columns):
                raise ValueError('%s: added_columns count out of range' % self.fullname)
            for c in self.columns[-k:]:
                if not c.nullable and not c.has_default:
                    raise ValueError('%s: added column %s needs a default or NULL'
                                     % (self.fullname, c.name))
        keys = spec.get('partition_key') or [self.columns[0].name]
        names = [c.name for c in self.columns]
        self.partkey = [names.index(k) for k in keys]

    def with_defaults(self, values, ncols):
        """Values of a row written before the last columns were added: those
        columns read as their defaults."""
        return values[:ncols] + [c.default if c.has_default else None
                                 for c in self.columns[ncols:]]

    def row_source(self):
        if 'rows' in self.spec:
            return rows.given_rows(self, self.spec['rows'])
        g = self.spec.get('generate')
        if g:
            return rows.generated_rows(self, int(g['count']), g.get('seed', 1))
        return iter(())


class DistinctType:
    """A user-defined distinct type: its values are those of its source, a
    built-in type written as a column type is."""

    def __init__(self, spec, typeid, db):
        self.schema = spec.get('schema', db.instance.upper())
        self.name = spec['name']
        self.fullname = '%s.%s' % (self.schema, self.name)
        self.source = spec['source']
        self.typeid = int(spec.get('id', typeid))
        if len(self.name) > 18 or len(self.schema) > 8:
            raise ValueError('distinct type %s: at most 18 characters of name, 8 of schema'
                             % self.fullname)
        if not 0 < self.typeid <= 0x7FFF:
            raise ValueError('distinct type %s: id %d' % (self.fullname, self.typeid))
        try:
            self.column = coltypes.Column({'name': self.name, 'type': self.source}, 0,
                                          db.codepage, db.graphic_codepage)
        except ValueError as e:
            raise ValueError('distinct type %s: %s' % (self.fullname, e))


class Database:
    def __init__(self, desc, outdir):
        self.desc = desc
        self.outdir = os.path.abspath(outdir)
        self.instance = desc.get('instance', 'db2inst1')
        self.name = desc.get('database', 'SAMPLE').upper()
        self.alias = desc.get('alias', self.name).upper()
        if len(self.name) > 8 or len(self.alias) > 8:
            raise ValueError('database names and aliases have at most 8 characters')
        self.codepage = int(desc.get('codepage', 1208))
        self.graphic_codepage = int(desc.get('graphic_codepage', 1200))
        self.territory = desc.get('territory', 'US')
        self.country = int(desc.get('country_code', 1))
        self.release = int(str(desc.get('release', 0x0A00)), 0)
        self.db_number = int(desc.get('db_number', 1))
        host = socket.gethostname().split('.')[0]
        parts = desc.get('partitions') or [{'number': 0}]
        self.partitions = [dict(p, host=p.get('host', host)) for p in parts]
        self.instance_home = os.path.join(self.outdir, 'home', self.instance)
        self.dbpath = os.path.join(self.outdir, 'db')
        self.tablespaces = []
        specs = list(desc.get('tablespaces', []))
        names = {s['name'] for s in specs}
        # the catalog and temporary tablespaces every database has
        if 'SYSCATSPACE' not in names:
            specs.insert(0, {'name': 'SYSCATSPACE', 'id': 0, 'system': True,
                             'nodegroup': 'IBMCATGROUP', 'extentsize': 32})
        if 'TEMPSPACE1' not in names:
            specs.insert(1, {'name': 'TEMPSPACE1', 'id': 1, 'system': True,
                             'datatype': 'T', 'nodegroup': 'IBMTEMPGROUP',
                             'extentsize': 32})
        used = {s['id'] for s in specs if 'id' in s}
        nxt = 2
        for s in specs:
            if 'id' in s:
                tid = s['id']
            else:
                while nxt in used:
                    nxt += 1
                tid = nxt
                used.add(tid)
            self.tablespaces.append(Tablespace(s, tid))
        self.types = {}
        for i, spec in enumerate(desc.get('types', [])):
            dt = DistinctType(spec, 1001 + i, self)
            if dt.fullname in self.types or dt.typeid in {t.typeid for t in self.types.values()}:
                raise ValueError('distinct type %s: name or id taken' % dt.fullname)
            self.types[dt.fullname] = dt
        self.tables = [Table(t, self) for t in desc.get('tables', [])]
        self.users = desc.get('users') or {self.instance: ['SYSADM', 'DBADM', 'CONNECT']}

    def distinct_type(self, text, schema):
        """The distinct type a column type names (SCHEMA.NAME, or NAME in the
        table's schema), or None for a built-in type."""
        text = text.strip()
        return self.types.get(text if '.' in text else '%s.%s' % (schema, text))

    def tablespace(self, name):
        for ts in self.tablespaces:
            if ts.name == name:
                return ts
        raise ValueError('no tablespace %s' % name)

    def node_dir(self, num):
        return os.path.join(self.dbpath, self.instance, 'NODE%04d' % num)

    def db_dir(self, num):
        return os.path.join(self.node_dir(num), 'SQL%05d' % self.db_number)

    def pmap(self):
        nums = [p['number'] for p in self.partitions]
        return [nums[b % len(nums)] for b in range(PMAP_BUCKETS)]

    def partition_of(self, table, values, pmap):
        if len(self.partitions) == 1:
            return self.partitions[0]['number']
        key = '\t'.join(table.columns[i].text(values[i]) for i in table.partkey)
        return pmap[zlib.crc32(key.encode('utf-8')) % PMAP_BUCKETS]


def build(desc, outdir, force=False, backup=False, benchmark=False, workers=stream.WORKERS):
    """Write everything; returns the summary also written to build.json.
    Backup images are written when the description has the key "backup"
    or backup is true.  With benchmark, a benchmark build (the benchmark
    module): no manifests, record lists or SQLite rows, but a compressed
    csv file of each table's rows.  workers: processes that make the rows
    of a large table (none below 2)."""
    outdir = os.path.abspath(outdir)
    if os.path.exists(outdir) and os.listdir(outdir):
        if not force:
            raise FileExistsError('%s is not empty (use --force)' % outdir)
        shutil.rmtree(outdir)
    os.makedirs(outdir, exist_ok=True)
    db = Database(desc, outdir)
    pmap = db.pmap()

    manifest_dir = os.path.join(outdir, 'manifest')
    records_dir = os.path.join(outdir, 'records')
    csv_dir = os.path.join(outdir, 'csv')
    for d in [csv_dir] if benchmark else [manifest_dir, records_dir]:
        os.makedirs(d)

    # Rows go to their partition's table image in description order.
    images = {}        # (partition, table name) -> TableImage
    ts_images = {}     # (partition, tablespace name) -> TablespaceImage
    streamed = _streamed_tables(db, desc, backup)
    if benchmark:
        # generated rows are made by chunks; given ones are held in memory
        streamed = {t.fullname for t in db.tables
                    if t.fullname in streamed and 'rows' not in t.spec}
    for p in db.partitions:
        num = p['number']
        for ts in db.tablespaces:
            ts_images[num, ts.name] = TablespaceImage(ts, db.db_dir(num))
        for t in db.tables:
            tsi = ts_images[num, t.ts.name]
            if benchmark and t.fullname in streamed:
                tsi.make_dirs()
                images[num, t.fullname] = bench.BenchmarkTableImage(
                    t, tsi, _csv_file(csv_dir, t))
            elif t.fullname in streamed:
                tsi.make_dirs()
                images[num, t.fullname] = StreamedTableImage(
                    t, tsi, _table_file(manifest_dir, t, num), _table_file(records_dir, t, num))
            else:
                images[num, t.fullname] = TableImage(t, tsi)
            images[num, t.fullname].start()
    views = catalog.views(db)
    tmpdir = tempfile.mkdtemp(prefix='rows-', dir=outdir) if streamed and not benchmark else None
    rowsdb = stream.RowsDatabase(tmpdir) if tmpdir else None
    counters = {}
    for t in db.tables:
        img = images[db.partitions[0]['number'], t.fullname]
        if t.fullname in streamed:
            if benchmark:
                bench.stream_table(t, img, workers)
            else:
                _stream_table(t, img, views, manifest_dir, rowsdb, workers)
            # the next table of a DMS tablespace takes the extents after
            # this one's map
            img.end()
            continue
        for values in t.row_source():
            num = db.partition_of(t, values, pmap)
            i = counters.get((num, t.fullname), 0)
            counters[num, t.fullname] = i + 1
            images[num, t.fullname].add_row(i, values)
    for img in images.values():
        if not getattr(img, 'streamed', False):
            img.end()

    summary = {'instance': db.instance, 'instance_home': db.instance_home,
               'database': db.name, 'alias': db.alias, 'dbpath': db.dbpath,
               'sqlite': os.path.join(outdir, 'db2.sqlite'),
               'partitions': [], 'tables': {}}
    ordered = {}       # table -> rows in container order, all partitions
    stats = {}
    for p in db.partitions:
        num = p['number']
        dbdir = db.db_dir(num)
        os.makedirs(dbdir, exist_ok=True)
        for ts in db.tablespaces:
            ts_images[num, ts.name].make_dirs()
        placed = {}
        for t in db.tables:
            img = images[num, t.fullname]
            tsi = ts_images[num, t.ts.name]
            lsi = ts_images[num, (t.long_ts or t.ts).name]
            placed[t.fullname] = _place_table(t, img, tsi, lsi)
        for ts in db.tablespaces:
            tsi = ts_images[num, ts.name]
            if tsi.is_dms:
                tsi.finish_dms()
                tsi.write_dms()
        spcs = b''.join(layout.spcs_records(ts_images[num, ts.name], layout.byte_order(desc))
                        for ts in db.tablespaces)
        for name in ('SQLSPCS.1', 'SQLSPCS.2'):
            with open(os.path.join(dbdir, name), 'wb') as f:
                f.write(spcs)
        part = {'number': num, 'host': p['host'], 'dbdir': dbdir + '/', 'tables': {}}
        for t in db.tables:
            img = images[num, t.fullname]
            path = _table_file(manifest_dir, t, num)
            records = _table_file(records_dir, t, num)
            if t.fullname in streamed:
                st = stats.setdefault(t.fullname, {'card': 0, 'npages': 0, 'overflow': 0})
                st['card'] += img.nrows_out
                st['npages'] += img.npages
                files = dict(csv=_csv_file(csv_dir, t)) if benchmark else dict(
                    manifest=path, records=records)
                part['tables'][t.fullname] = dict(placed[t.fullname], rows=img.nrows_out,
                                                  **files)
                continue
            rows_here = list(img.rows_in_order())
            st = stats.setdefault(t.fullname, {'card': 0, 'npages': 0, 'overflow': 0})
            st['card'] += len(rows_here)
            st['npages'] += len(img.pages)
            st['overflow'] += img.overflows
            if benchmark:
                # every partition's rows in one file, in partition order
                funcs = [bench.csv_text(c) for c in t.columns]
                with open(_csv_file(csv_dir, t), 'ab') as f:
                    f.write(bench.compressed(''.join(bench.csv_line(funcs, values) + '\n'
                                                     for values in rows_here).encode('utf-8')))
                part['tables'][t.fullname] = dict(placed[t.fullname], rows=len(rows_here),
                                                  csv=_csv_file(csv_dir, t))
                continue
            n = 0
            with open(path, 'w', encoding='utf-8', newline='\n') as f:
                for values in rows_here:
                    f.write('\t'.join(c.text(v) for c, v in zip(t.columns, values)))
                    f.write('\n')
                    n += 1
            with open(records, 'w', encoding='ascii', newline='\n') as f:
                f.writelines('%d %d %08x\n' % r for r in img.records)
            ordered.setdefault(t.fullname, []).extend(rows_here)
            part['tables'][t.fullname] = dict(placed[t.fullname], rows=n, manifest=path,
                                              records=records)
        summary['partitions'].append(part)
    _write_directories(db)
    if rowsdb:
        rowsdb.close()
    catalog.write(db, os.path.join(outdir, 'db2.sqlite'), ordered, stats, pmap,
                  rowsdb.path if rowsdb else None)
    if tmpdir:
        shutil.rmtree(tmpdir)
    for t in db.tables:
        summary['tables'][t.fullname] = {
            'id': t.id, 'tablespace': t.ts.name, 'tablespace_id': t.ts.id,
            'long_tablespace': t.long_ts.name if t.long_ts else None,
            'columns': [c.name for c in t.columns], 'rows': stats[t.fullname]['card']}
    summary['views'] = {}
    for v in views:
        path = None if benchmark else _view_file(manifest_dir, v)
        if path and v.table.fullname not in streamed:
            with open(path, 'w', encoding='utf-8', newline='\n') as f:
                f.writelines(v.manifest_line(r) + '\n' for r in ordered.get(v.table.fullname, []))
        summary['views'][v.fullname] = {'table': v.table.fullname, 'manifest': path,
                                        'columns': [name for name, _ in v.columns]}
    if backup or 'backup' in desc:
        summary['backup'] = backup_images.write(db, images, ts_images, stats, summary,
                                                desc.get('backup', {}))['path']
    summary['faults'] = faults.apply(db, images, ts_images, desc.get('faults', []))
    with open(os.path.join(outdir, 'build.json'), 'w') as f:
        json.dump(summary, f, indent=1, sort_keys=True)
    return summary


def _streamed_tables(db, desc, backup):
    """Tables whose pages and rows are written as they come: plain tables
    of a one-partition database that no backup image or fault reads again
    from memory.  A DMS tablespace streams only when all its tables do, so
    that its extents are given out in the tables' order all the same."""
    if len(db.partitions) != 1 or backup or 'backup' in desc or desc.get('faults'):
        return set()
    plain = {t.fullname for t in db.tables
             if not t.has_long and not t.knobs and not t.added_columns}
    held = {ts.name for t in db.tables if t.fullname not in plain
            for ts in (t.ts, t.long_ts) if ts is not None}
    return {t.fullname for t in db.tables
            if t.fullname in plain and not (t.ts.is_dms and t.ts.name in held)}


def _stream_table(t, img, views, manifest_dir, rowsdb, workers):
    """Rows of a streamed table, with the manifests of the views over it."""
    mine = [v for v in views if v.table is t]
    files = [open(_view_file(manifest_dir, v), 'wb') for v in mine]
    try:
        stream.stream_table(t, img, mine, files, rowsdb, workers)
    finally:
        for f in files:
            f.close()


def _view_file(manifest_dir, v):
    return os.path.join(manifest_dir, '%s.VIEW.txt' % v.fullname)


def _csv_file(directory, t):
    return os.path.join(directory, '%s.csv.gz' % t.fullname)


def _table_file(directory, t, num):
    return os.path.join(directory, '%s.NODE%04d.txt' % (t.fullname, num))


def _place_table(t, img, tsi, lsi):
    """Give one table's objects their pages on one partition; returns what
    a test needs to find them."""
    if getattr(img, 'streamed', False):
        return img.placed
    info = {'id': t.id, 'pages': len(img.pages)}
    lf_pages = long_pages(img.enc.lf, lsi.page_size) if t.has_long else []
    lob_pages = long_pages(img.enc.lob, lsi.page_size) if t.has_long else []
    if not tsi.is_dms:
        data = img.finish_pages(lambda n: n, t.id)
        tsi.write_sms_object(t.id, '.DAT', data)
        if t.has_long:
            tsi.write_sms_object(t.id, '.LF', lf_pages)
            tsi.write_sms_object(t.id, '.LB', lob_pages)
        info['lf_pages'], info['lob_pages'] = len(lf_pages), len(lob_pages)
        return info
    e = tsi.extent_size
    npages = len(img.pages)
    # a partially filled last extent keeps its tail pages unformatted
    slots = img.pages + [None] * (-npages % e)
    map_pages = []
    anchor, pool = tsi.place_object(t.id, slots, t.knobs.get('map_entries'), map_pages)
    img.pool_pages = pool
    data = img.finish_pages(lambda n: pool[n], t.id)
    tsi.store_pages(pool, data)
    info['anchor'] = anchor
    info['pool_pages'] = pool[:npages]
    info['map_pages'] = map_pages
    lf = lob = (0, 0, 0, 0)
    if t.has_long:
        lfa, lfpool = lsi.place_object(t.long_id, lf_pages or [None])
        lsi.store_pages(lfpool, lf_pages)
        loba, lobpool = lsi.place_object(t.long_id, lob_pages or [None])
        lsi.store_pages(lobpool, lob_pages)
        lf = (lsi.id, t.long_id, lfa, lfpool[0])
        lob = (lsi.id, t.long_id, loba, lobpool[0])
        info.update(lf_anchor=lfa, lob_anchor=loba, lf_pool_pages=lfpool[:len(lf_pages)],
                    lob_pool_pages=lobpool[:len(lob_pages)])
    old = tsi.ts.old_objtab
    if t.long_ts and t.has_long:
        tsi.objtab[t.id] = layout.objtab_entry(0, tsi.id, t.id, anchor, pool[0],
                                               (lsi.id, t.long_id, 0, 0),
                                               (lsi.id, t.long_id, 0, 0), old)
        lsi.objtab[t.long_id] = layout.objtab_entry(0, lsi.id, t.long_id, 0, 0, lf, lob,
                                                    lsi.ts.old_objtab)
    else:
        # without long data the long-field and LOB ids do not apply (flag 1)
        tsi.objtab[t.id] = layout.objtab_entry(0 if t.has_long else 1, tsi.id, t.id,
                                               anchor, pool[0], lf, lob, old)
    return info


def _write_directories(db):
    sqllib = os.path.join(db.instance_home, 'sqllib')
    os.makedirs(os.path.join(sqllib, 'sqldbdir'), exist_ok=True)
    with open(os.path.join(sqllib, 'db2nodes.cfg'), 'wb') as f:
        f.write(layout.db2nodes_cfg(db.partitions))
    sysent = layout.dbdir_entry(db.alias, db.name, '', db.dbpath, '0',
                                db.partitions[0]['number'])
    with open(os.path.join(sqllib, 'sqldbdir', 'sqldbdir'), 'wb') as f:
        f.write(layout.dbdir_file([sysent]))
    bad = {f.get('partition', 0) for f in db.desc.get('faults', [])
           if f.get('fault') == 'dbdir_stamp'}
    for p in db.partitions:
        num = p['number']
        d = os.path.join(db.node_dir(num), 'sqldbdir')
        os.makedirs(d, exist_ok=True)
        ent = layout.dbdir_entry(db.alias, db.name, 'SQL%05d' % db.db_number,
                                 db.dbpath, '\0', num)
        with open(os.path.join(d, 'sqldbdir'), 'wb') as f:
            f.write(layout.dbdir_file([ent], bad_stamp=num in bad))

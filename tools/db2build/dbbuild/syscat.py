"""The catalog tablespace as a backup image carries it: the catalog tables
SYSIBM.SYSTABLES, SYSIBM.SYSCOLUMNS, SYSIBM.SYSTABLESPACES and
SYSIBM.SYSDATATYPES as data pages,
their rows taken from the described database, and the boot page (object 1)
whose record in slot 4 names the file ids of those tables.  The containers
on disk never hold these pages; only the images do.
"""

import struct

from . import catalog, coltypes, layout
from .storage import TablespaceImage, TableImage

SYSBOOT_ID = 1
SYSBOOT_SLOT = 4
# The boot record is read at indexes that depend on the catalog's storage:
# 2, 3, 27 (SMS) and 5, 6, 264 or 266 (DMS), and 30 for SYSDATATYPES in
# both.  Every index names the same ids.
BOOT_INDEXES = {'SYSTABLES': (2, 5), 'SYSCOLUMNS': (3, 6), 'SYSTABLESPACES': (27, 264, 266),
                'SYSDATATYPES': (30,)}
# SMS file ids differ from the indexes, so that a reader that skips the boot
# record finds nothing; DMS ids equal the indexes the readers start from.
SMS_IDS = {'SYSTABLES': 4, 'SYSCOLUMNS': 5, 'SYSTABLESPACES': 18, 'SYSDATATYPES': 19}
DMS_IDS = {'SYSTABLES': 5, 'SYSCOLUMNS': 6, 'SYSDATATYPES': 30}
BOOT_OFFSET = 8           # u16 at the start of the fixed part

N = 'NOT NULL'


def _cols(spec):
    """[(name, type, nullable)] from (position, name, type, flag) entries;
    positions the catalog readers never look at are nullable fillers."""
    by_pos = {p: (n, t, f != N) for p, n, t, f in spec}
    out = []
    for p in range(max(by_pos) + 1):
        out.append(by_pos.get(p, ('RESERVED%02d' % p,
                                  'INTEGER' if p % 2 else 'VARCHAR(30)', True)))
    return out


# Positions as the catalog loader reads them from the rows of an image.
SYSTABLES = _cols([
    (0, 'NAME', 'VARCHAR(128)', N), (1, 'CREATOR', 'VARCHAR(128)', N),
    (2, 'TYPE', 'CHAR(1)', N), (3, 'CTIME', 'TIMESTAMP', N),
    (4, 'REMARKS', 'VARCHAR(254)', ''),
    (7, 'COLCOUNT', 'SMALLINT', N), (8, 'FID', 'SMALLINT', N), (9, 'TID', 'SMALLINT', N),
    (10, 'NPAGES', 'INTEGER', N), (11, 'FPAGES', 'INTEGER', N),
    (20, 'BASE_NAME', 'VARCHAR(128)', ''), (21, 'BASE_SCHEMA', 'VARCHAR(128)', ''),
    (22, 'TBSPACE', 'VARCHAR(18)', N), (23, 'INDEX_TBSPACE', 'VARCHAR(18)', ''),
    (24, 'LONG_TBSPACE', 'VARCHAR(18)', ''), (29, 'DEFINER', 'VARCHAR(128)', N),
    (34, 'PMAP_ID', 'SMALLINT', N)])

SYSCOLUMNS = _cols([
    (0, 'NAME', 'VARCHAR(128)', N), (1, 'TBNAME', 'VARCHAR(128)', N),
    (2, 'TBCREATOR', 'VARCHAR(128)', N), (3, 'REMARKS', 'VARCHAR(254)', ''),
    (4, 'COLTYPE', 'CHAR(8)', N), (5, 'NULLS', 'CHAR(1)', N),
    (6, 'CODEPAGE', 'SMALLINT', N), (7, 'DBCSCODEPG', 'SMALLINT', N),
    (8, 'LENGTH', 'SMALLINT', N), (9, 'SCALE', 'SMALLINT', N), (10, 'COLNO', 'SMALLINT', N),
    (16, 'TYPENAME', 'VARCHAR(128)', N), (17, 'TYPESCHEMA', 'VARCHAR(128)', N),
    (18, 'DEFAULT', 'VARCHAR(2048)', ''), (19, 'LONGLENGTH', 'INTEGER', N),
    (20, 'LOGGED', 'CHAR(1)', N), (21, 'COMPACT', 'CHAR(1)', N),
    (24, 'COMPOSITE_CODEPAGE', 'SMALLINT', N)])

SYSTABLESPACES = _cols([
    (0, 'TBSPACE', 'VARCHAR(18)', N), (1, 'DEFINER', 'VARCHAR(128)', N),
    (2, 'CREATE_TIME', 'TIMESTAMP', N), (3, 'TBSPACEID', 'INTEGER', N),
    (4, 'TBSPACETYPE', 'CHAR(1)', N), (5, 'DATATYPE', 'CHAR(1)', N),
    (6, 'EXTENTSIZE', 'INTEGER', N), (7, 'PREFETCHSIZE', 'INTEGER', N),
    (8, 'OVERHEAD', 'DOUBLE', N), (9, 'TRANSFERRATE', 'DOUBLE', N),
    (10, 'REMARKS', 'VARCHAR(254)', ''), (11, 'NGNAME', 'VARCHAR(18)', N),
    (12, 'BUFFERPOOLID', 'INTEGER', N), (13, 'PAGESIZE', 'INTEGER', N),
    (14, 'DROP_RECOVERY', 'CHAR(1)', N)])

SYSDATATYPES = _cols([
    (0, 'NAME', 'VARCHAR(128)', N), (1, 'SCHEMA', 'VARCHAR(128)', N),
    (2, 'DEFINER', 'VARCHAR(128)', N), (3, 'SOURCESCHEMA', 'VARCHAR(128)', ''),
    (4, 'SOURCETYPE', 'VARCHAR(128)', ''), (5, 'METATYPE', 'CHAR(1)', N),
    (6, 'TYPEID', 'SMALLINT', N), (7, 'SOURCETYPEID', 'SMALLINT', ''),
    (8, 'LENGTH', 'INTEGER', N), (9, 'SCALE', 'SMALLINT', N)])

TABLES = (('SYSTABLES', SYSTABLES), ('SYSCOLUMNS', SYSCOLUMNS),
          ('SYSTABLESPACES', SYSTABLESPACES), ('SYSDATATYPES', SYSDATATYPES))


class CatalogTable:
    """The attributes of a described table that the page encoder reads."""

    def __init__(self, name, cols, db):
        self.schema, self.name = 'SYSIBM', name
        self.fullname = 'SYSIBM.' + name
        self.columns = [coltypes.Column({'name': n, 'type': t, 'nullable': nl}, i,
                                        db.codepage, db.graphic_codepage)
                        for i, (n, t, nl) in enumerate(cols)]
        off = 0
        for c in self.columns:
            c.offset = off
            off += c.fixed_size + (1 if c.nullable else 0)
        self.fixed_len = off
        # the last extent ends after the last page: no empty pages to carry
        self.knobs = {'partial_last_extent': True}
        self.added_columns = None

    def row(self, values):
        """Values by column name -> a parsed row; fillers stay NULL."""
        return [c.parse(values.get(c.name)) for c in self.columns]


def _short(n):
    # LENGTH is 16 bits in the catalog rows; LONGLENGTH carries longer lengths
    return n if n <= 0x7FFF else 0


def rows(db, stats, file_ids, cat_tables):
    """{table name: [row as a dict by column name]} of the catalog tables."""
    owner = db.instance.upper()
    ctime = catalog.CREATE_TIME
    tables, columns = [], []
    for name, t in cat_tables.items():
        tables.append({'NAME': name, 'CREATOR': 'SYSIBM', 'TYPE': 'T', 'CTIME': ctime,
                       'COLCOUNT': len(t.columns), 'FID': file_ids[name], 'TID': 0,
                       'NPAGES': 0, 'FPAGES': 0, 'TBSPACE': 'SYSCATSPACE',
                       'DEFINER': 'SYSIBM', 'PMAP_ID': catalog.NODEGROUP_PMAP['IBMCATGROUP']})
        for c in t.columns:
            columns.append(_column_row(c, name, 'SYSIBM'))
    for t in db.tables:
        st = stats[t.fullname]
        tables.append({'NAME': t.name, 'CREATOR': t.schema, 'TYPE': 'T', 'CTIME': ctime,
                       'COLCOUNT': catalog.colcount(t), 'FID': t.id, 'TID': t.ts.id,
                       'NPAGES': st['npages'], 'FPAGES': st['npages'],
                       'TBSPACE': t.ts.name,
                       'LONG_TBSPACE': t.long_ts.name if t.long_ts else None,
                       'DEFINER': owner, 'PMAP_ID': catalog.NODEGROUP_PMAP[t.ts.ngname]})
        for c in t.columns:
            columns.append(_column_row(c, t.name, t.schema))
    spaces = [{'TBSPACE': ts.name, 'DEFINER': 'SYSIBM', 'CREATE_TIME': ctime,
               'TBSPACEID': ts.id, 'TBSPACETYPE': 'D' if ts.is_dms else 'S',
               'DATATYPE': ts.datatype, 'EXTENTSIZE': ts.extent_size,
               'PREFETCHSIZE': ts.prefetch_size, 'OVERHEAD': 12.67, 'TRANSFERRATE': 0.18,
               'NGNAME': ts.ngname, 'BUFFERPOOLID': 1, 'PAGESIZE': ts.page_size,
               'DROP_RECOVERY': 'N'} for ts in db.tablespaces]
    types = [dict(zip([n for n, _ in catalog.SYSDATATYPES], r), DEFINER=owner)
             for r in catalog.datatype_rows(db)]
    return {'SYSTABLES': tables, 'SYSCOLUMNS': columns, 'SYSTABLESPACES': spaces,
            'SYSDATATYPES': types}


def change_cell(rows, tables, spec):
    """One cell of the image's catalog changed before its pages are written:
    the column's SYSCOLUMNS row when a column is named, else the table's
    SYSTABLES row (`catalog_value` of the image faults)."""
    schema, name = spec['table'].split('.', 1)
    if 'column' in spec:
        kind, key = 'SYSCOLUMNS', lambda r: (r['TBCREATOR'], r['TBNAME'], r['NAME'])
        want = (schema, name, spec['column'])
    else:
        kind, key = 'SYSTABLES', lambda r: (r['CREATOR'], r['NAME'])
        want = (schema, name)
    field = spec['field']
    if field not in {c.name for c in tables[kind].columns}:
        raise ValueError('backup catalog fault %r: %s has no column %s' % (spec, kind, field))
    hits = [r for r in rows[kind] if key(r) == want]
    if len(hits) != 1:
        raise ValueError('backup catalog fault %r matches %d rows' % (spec, len(hits)))
    hits[0][field] = spec.get('value')


def _column_row(c, tbname, creator):
    lob = c.type in coltypes.LOBS
    coltype, typename, typeschema = catalog.column_type(c)
    return {'NAME': c.name, 'TBNAME': tbname, 'TBCREATOR': creator,
            'COLTYPE': coltype, 'TYPENAME': typename, 'TYPESCHEMA': typeschema,
            'NULLS': 'Y' if c.nullable else 'N',
            'CODEPAGE': c.codepage, 'DBCSCODEPG': c.dbcs_codepage,
            'LENGTH': _short(c.length), 'SCALE': c.scale, 'COLNO': c.colno,
            'DEFAULT': c.default_text(), 'LONGLENGTH': c.length if lob else 0,
            'LOGGED': 'Y' if lob else ' ', 'COMPACT': 'N' if lob else ' ',
            'COMPOSITE_CODEPAGE': 0}


def boot_page(page_size, file_ids):
    """Object 1's page 0: slots 0 to 3 empty, slot 4 the boot record.  The
    id of index k is the i16 at 4k - 8 bytes after (fixed part + offset).
    Two filler bytes end the record so that every sector start inside it
    falls on the third byte of an entry, which holds 1: the record reads
    the same whether or not a reader restores the sector bits."""
    last = max(k for ks in BOOT_INDEXES.values() for k in ks)
    ents = bytearray(4 * (last - 1))
    for k in range(2, last + 1):
        ents[4 * (k - 2) + 2] = 1
    for name, ks in BOOT_INDEXES.items():
        for k in ks:
            struct.pack_into('>h', ents, 4 * (k - 2), file_ids.get(name, 0))
    fixed = struct.pack('>H', BOOT_OFFSET) + bytes(BOOT_OFFSET - 2) + ents + bytes(2)
    rec = layout.record(0, fixed, 1, len(fixed))
    page = layout.DataPage(page_size)
    for _ in range(SYSBOOT_SLOT):
        page.add_empty_slot()
    if page.add(rec) != SYSBOOT_SLOT:
        raise ValueError('the boot record does not fit a %d-byte page' % page_size)
    return bytes(page.finish(0, SYSBOOT_ID, 0, 0))


class CatalogImage:
    """The catalog tablespace of the catalog partition with its catalog
    tables.  For SMS, objects maps a file id to its pages; for DMS, tsi
    holds the pool pages with object table and extent maps."""

    def __init__(self, db, stats, dbdir, release_marker, datatypes=True, changes=()):
        ts = db.tablespace('SYSCATSPACE')
        if ts.id != 0:
            raise ValueError('the catalog tablespace must have id 0')
        inside = [t.fullname for t in db.tables if t.ts is ts or t.long_ts is ts]
        if inside:
            raise ValueError('images keep SYSCATSPACE for the catalog: move %s'
                             % ', '.join(inside))
        self.ts = ts
        self.is_dms = ts.is_dms
        if ts.is_dms:
            self.file_ids = dict(DMS_IDS, SYSTABLESPACES=266 if release_marker == 8 else 264)
        else:
            self.file_ids = dict(SMS_IDS)
        if not datatypes:
            del self.file_ids['SYSDATATYPES']
        self.tsi = TablespaceImage(ts, dbdir)
        self.tables = {name: CatalogTable(name, cols, db) for name, cols in TABLES
                       if name in self.file_ids}
        self.rows = rows(db, stats, self.file_ids, self.tables)
        self.rows = {name: r for name, r in self.rows.items() if name in self.file_ids}
        for spec in changes:
            change_cell(self.rows, self.tables, spec)
        self.boot = boot_page(ts.page_size, self.file_ids)
        self.objects = {}
        for name, t in self.tables.items():
            self._encode(t, self.file_ids[name], self.rows[name])
        if ts.is_dms:
            self.tsi.finish_dms()

    def _encode(self, t, fid, table_rows):
        img = TableImage(t, self.tsi)
        img.start()
        for i, r in enumerate(table_rows):
            img.add_row(i, t.row(r))
        img.end()
        if not self.is_dms:
            self.objects[fid] = [bytes(p) for p in img.finish_pages(lambda n: n, fid)]
            return
        tsi = self.tsi
        slots = img.pages + [None] * (-len(img.pages) % tsi.extent_size)
        anchor, pool = tsi.place_object(fid, slots)
        tsi.store_pages(pool, img.finish_pages(lambda n: pool[n], fid))
        tsi.objtab[fid] = layout.objtab_entry(1, tsi.id, fid, anchor, pool[0],
                                              old=self.ts.old_objtab)

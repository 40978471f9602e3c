"""The SQLite database that the stand-in DB2 client serves: catalog tables
named "SYSIBM.<TABLE>", the client's own tables named "STANDIN.<TABLE>",
and every user table named "<SCHEMA>.<NAME>" with the same rows as the
containers, in container order.  Table names hold the dot; SQL must quote
them.
"""

import os
import sqlite3

from . import coltypes
from .layout import PACKED_VERSION, packed_desc

CREATE_TIME = '2005-11-28-13.45.30.123456'

# SQLite column types of the catalog tables, in the order of the catalog
# queries that read them.
SYSTABLESPACES = [
    ('TBSPACE', 'TEXT'), ('DEFINER', 'TEXT'), ('CREATE_TIME', 'TEXT'),
    ('TBSPACEID', 'INTEGER'), ('TBSPACETYPE', 'TEXT'), ('DATATYPE', 'TEXT'),
    ('EXTENTSIZE', 'INTEGER'), ('PREFETCHSIZE', 'INTEGER'), ('OVERHEAD', 'REAL'),
    ('TRANSFERRATE', 'REAL'), ('REMARKS', 'TEXT'), ('NGNAME', 'TEXT'),
    ('BUFFERPOOLID', 'INTEGER'), ('PAGESIZE', 'INTEGER'), ('DROP_RECOVERY', 'TEXT')]

SYSTABLES = [
    ('NAME', 'TEXT'), ('CREATOR', 'TEXT'), ('TYPE', 'TEXT'), ('CTIME', 'TEXT'),
    ('REMARKS', 'TEXT'), ('COLCOUNT', 'INTEGER'), ('FID', 'INTEGER'), ('TID', 'INTEGER'),
    ('CARD', 'INTEGER'), ('NPAGES', 'INTEGER'), ('FPAGES', 'INTEGER'),
    ('OVERFLOW', 'INTEGER'), ('PARENTS', 'INTEGER'), ('CHILDREN', 'INTEGER'),
    ('SELFREFS', 'INTEGER'), ('KEYCOLUMNS', 'INTEGER'), ('KEYOBID', 'INTEGER'),
    ('BASE_NAME', 'TEXT'), ('BASE_SCHEMA', 'TEXT'), ('TBSPACE', 'TEXT'),
    ('INDEX_TBSPACE', 'TEXT'), ('LONG_TBSPACE', 'TEXT'), ('KEYUNIQUE', 'INTEGER'),
    ('CHECKCOUNT', 'INTEGER'), ('STATS_TIME', 'TEXT'), ('DEFINER', 'TEXT'),
    ('DATA_CAPTURE', 'TEXT'), ('STATUS', 'TEXT'), ('CONST_CHECKED', 'TEXT'),
    ('PMAP_ID', 'INTEGER'), ('LOG_ATTRIBUTE', 'TEXT'), ('PCTFREE', 'INTEGER'),
    ('ROWTYPESCHEMA', 'TEXT'), ('ROWTYPENAME', 'TEXT'), ('APPEND_MODE', 'TEXT'),
    ('PARTITION_MODE', 'TEXT'), ('REFRESH', 'TEXT'), ('REFRESH_TIME', 'TEXT'),
    ('LOCKSIZE', 'TEXT'), ('VOLATILE', 'TEXT'), ('PACKED_DESC', 'BLOB')]

SYSCOLUMNS = [
    ('NAME', 'TEXT'), ('TBNAME', 'TEXT'), ('TBCREATOR', 'TEXT'), ('REMARKS', 'TEXT'),
    ('COLTYPE', 'TEXT'), ('NULLS', 'TEXT'), ('CODEPAGE', 'INTEGER'),
    ('DBCSCODEPG', 'INTEGER'), ('LENGTH', 'INTEGER'), ('SCALE', 'INTEGER'),
    ('COLNO', 'INTEGER'), ('COLCARD', 'INTEGER'), ('HIGH2KEY', 'TEXT'),
    ('LOW2KEY', 'TEXT'), ('AVGCOLLEN', 'INTEGER'), ('KEYSEQ', 'INTEGER'),
    ('TYPENAME', 'TEXT'), ('TYPESCHEMA', 'TEXT'), ('DEFAULT', 'TEXT'),
    ('LONGLENGTH', 'INTEGER'), ('LOGGED', 'TEXT'), ('COMPACT', 'TEXT'),
    ('NQUANTILES', 'INTEGER'), ('NMOSTFREQ', 'INTEGER'),
    ('COMPOSITE_CODEPAGE', 'INTEGER'), ('PARTKEYSEQ', 'INTEGER'),
    ('SOURCE_TABSCHEMA', 'TEXT'), ('SOURCE_TABNAME', 'TEXT'), ('HIDDEN', 'TEXT'),
    ('GENERATED', 'TEXT'), ('INLINE_LENGTH', 'INTEGER'), ('NUMNULLS', 'INTEGER'),
    ('DATAMODEL', 'INTEGER'), ('SUB_COUNT', 'INTEGER'), ('SUB_DELIM_LENGTH', 'INTEGER'),
    ('IDENTITY', 'TEXT')]

# User-defined distinct types (the description's "types"): each column of one
# has COLTYPE DISTINCT and names it by TYPESCHEMA and TYPENAME.
SYSDATATYPES = [('NAME', 'TEXT'), ('SCHEMA', 'TEXT'), ('SOURCESCHEMA', 'TEXT'),
                ('SOURCETYPE', 'TEXT'), ('METATYPE', 'TEXT'), ('TYPEID', 'INTEGER'),
                ('SOURCETYPEID', 'INTEGER'), ('LENGTH', 'INTEGER'), ('SCALE', 'INTEGER')]

SYSNODEGROUPDEF = [('NGNAME', 'TEXT'), ('NODENUM', 'INTEGER'), ('IN_USE', 'TEXT')]
SYSNODEGROUPS = [('NGNAME', 'TEXT'), ('DEFINER', 'TEXT'), ('PMAP_ID', 'INTEGER'),
                 ('REMARKS', 'TEXT')]

STANDIN = {
    # sqlfxdb tokens: 101 code page, 100 territory code, 102 release
    'DBCFG': [('TOKEN', 'INTEGER'), ('NAME', 'TEXT'), ('VALUE', '')],
    # system (TYPE '0') and per-node local entries of the database directory
    'DBDIRECTORY': [('KIND', 'TEXT'), ('NODENUM', 'INTEGER'), ('ALIAS', 'TEXT'),
                    ('DBNAME', 'TEXT'), ('DRIVE', 'TEXT'), ('SUBDIR', 'TEXT'),
                    ('TYPE', 'TEXT')],
    'USERS': [('USERNAME', 'TEXT'), ('PASSWORD', 'TEXT')],
    # one row per user and authority field of the authorisation record
    'AUTHORITIES': [('USERNAME', 'TEXT'), ('AUTHORITY', 'TEXT'),
                    ('RECORD_OFFSET', 'INTEGER'), ('GRANTED', 'INTEGER')],
    # 4,096 big-endian u16 partition numbers, one per hash bucket
    'PARTMAPS': [('PMAP_ID', 'INTEGER'), ('NGNAME', 'TEXT'), ('PMAP', 'BLOB')],
    'PARTKEYS': [('TABSCHEMA', 'TEXT'), ('TABNAME', 'TEXT'), ('KEYSEQ', 'INTEGER'),
                 ('COLNAME', 'TEXT'), ('SQLTYPE', 'INTEGER'), ('SQLLEN', 'INTEGER')],
    # quiesce state per tablespace: NONE until the stand-in records one
    'QUIESCE': [('TBSPACE', 'TEXT'), ('STATE', 'TEXT'), ('TABSCHEMA', 'TEXT'),
                ('TABNAME', 'TEXT'), ('USERNAME', 'TEXT')],
}

AUTHORITY_OFFSETS = [
    ('SYSADM', 2), ('DBADM', 4), ('CONNECT', 10), ('SYSADM_GROUP', 12),
    ('DBADM_GROUP', 14), ('CONNECT_GROUP', 20), ('SYSCTRL', 22),
    ('SYSCTRL_GROUP', 24), ('SYSMAINT', 26), ('SYSMAINT_GROUP', 28),
    ('LOAD', 38), ('LOAD_GROUP', 40)]

NODEGROUP_PMAP = {'IBMCATGROUP': 0, 'IBMDEFAULTGROUP': 1, 'IBMTEMPGROUP': 2}

TYPENAMES = {'CHAR': 'CHARACTER', 'DOUBLE': 'DOUBLE', 'LONG VARCHAR': 'LONG VARCHAR',
             'LONG VARGRAPHIC': 'LONG VARGRAPHIC'}

# SQL type codes of partitioning-key columns (NOT NULL form)
KEY_SQLTYPES = {'SMALLINT': 500, 'INTEGER': 496, 'DECIMAL': 484, 'DOUBLE': 480,
                'REAL': 480, 'BIGINT': 492, 'CHAR': 452, 'VARCHAR': 448, 'DATE': 384,
                'TIME': 388, 'TIMESTAMP': 392, 'GRAPHIC': 468, 'VARGRAPHIC': 464}


def _schema8(schema):
    # TYPESCHEMA and the type schemas keep the blanks of an 8-byte schema
    return schema.ljust(8)


def column_type(c):
    """(COLTYPE, TYPENAME, TYPESCHEMA) of a column's catalog row."""
    dt = getattr(c, 'distinct', None)
    if dt:
        return 'DISTINCT', dt.name, _schema8(dt.schema)
    return c.coltype, TYPENAMES.get(c.type, c.type), _schema8('SYSIBM')


def datatype_rows(db):
    """SYSDATATYPES rows of the described distinct types, in the order of
    SYSDATATYPES above."""
    out = []
    for dt in db.types.values():
        c = dt.column
        out.append((dt.name, _schema8(dt.schema), _schema8('SYSIBM'),
                    TYPENAMES.get(c.type, c.type), 'T', dt.typeid, c.typeid,
                    c.precision if c.type == 'DECIMAL' else c.length, c.scale))
    return out


def qname(schema, name):
    return '"%s"' % ('%s.%s' % (schema, name)).replace('"', '""')


def _create(cur, schema, name, cols):
    cur.execute('CREATE TABLE %s (%s)' % (
        qname(schema, name), ', '.join('"%s" %s' % c for c in cols)))


def user_table_ddl(t):
    ucols = [('"%s"' % c.name.replace('"', '""'), c.sqlite_type) for c in t.columns]
    return 'CREATE TABLE %s (%s)' % (qname(t.schema, t.name),
                                     ', '.join('%s %s' % uc for uc in ucols))


def user_table_sql(t):
    """The statement that inserts one row of a user table."""
    return 'INSERT INTO %s VALUES (%s)' % (qname(t.schema, t.name),
                                           ', '.join('?' * len(t.columns)))


def _insert(cur, schema, name, cols, rows):
    cur.executemany('INSERT INTO %s VALUES (%s)' % (
        qname(schema, name), ', '.join('?' * len(cols))), rows)


def _default_bytes(c):
    if not c.has_default or c.default is None:
        return None
    return c.value_bytes(c.default)


class View:
    """A view over one table: some of its columns, perhaps renamed."""

    def __init__(self, spec, db):
        self.schema = spec.get('schema', db.instance.upper())
        self.name = spec['name']
        self.fullname = '%s.%s' % (self.schema, self.name)
        self.table = next((t for t in db.tables if t.fullname == spec['table']), None)
        if self.table is None:
            raise ValueError('view %s: no table %s' % (self.fullname, spec['table']))
        byname = {c.name: c for c in self.table.columns}
        self.columns = []      # (view column name, table column)
        for c in spec.get('columns') or [c.name for c in self.table.columns]:
            name, base = (c, c) if isinstance(c, str) else (c['name'], c['column'])
            if base not in byname:
                raise ValueError('view %s: %s has no column %s'
                                 % (self.fullname, self.table.fullname, base))
            self.columns.append((name, byname[base]))
        if not self.columns:
            raise ValueError('view %s has no column' % self.fullname)

    def sql(self):
        return 'CREATE VIEW %s AS SELECT %s FROM %s' % (
            qname(self.schema, self.name),
            ', '.join('"%s" AS "%s"' % (c.name, name) for name, c in self.columns),
            qname(self.table.schema, self.table.name))

    def manifest_line(self, values):
        return '\t'.join(c.text(values[c.colno]) for _, c in self.columns)


def views(db):
    names = {t.fullname for t in db.tables}
    out = []
    for spec in db.desc.get('views', []):
        v = View(spec, db)
        if v.fullname in names:
            raise ValueError('view %s: the name is taken' % v.fullname)
        names.add(v.fullname)
        out.append(v)
    return out


def colcount(t):
    """The COLCOUNT the catalog gives the table: its column count unless
    the description's catalog_colcount says otherwise."""
    return t.spec.get('catalog_colcount', len(t.columns))


def _packed_desc(t):
    """The table's packed descriptor, of the version and extra length that
    its description's packed_desc asks for."""
    knob = t.spec.get('packed_desc', {})
    version = int(str(knob.get('version', PACKED_VERSION)), 0)
    extra = int(knob.get('extra', 0))
    if not 0 < version <= 0x7FFF or not 0 <= extra <= 4096:
        raise ValueError('%s: packed_desc version %#x, extra %d' % (t.fullname, version, extra))
    return packed_desc(t.columns, _default_bytes, version, extra)


def write(db, path, ordered, stats, pmap, streamed_rows=None):
    """ordered: rows of each table in container order; a table missing
    there has its rows in the database streamed_rows, as a table of the
    same name."""
    if os.path.exists(path):
        os.remove(path)
    con = sqlite3.connect(path)
    cur = con.cursor()
    if streamed_rows:
        # before the first insert opens the transaction, which ATTACH may not be in
        cur.execute('ATTACH DATABASE ? AS streamed', (streamed_rows,))
    for name, cols in (('SYSTABLESPACES', SYSTABLESPACES), ('SYSTABLES', SYSTABLES),
                       ('SYSCOLUMNS', SYSCOLUMNS), ('SYSDATATYPES', SYSDATATYPES),
                       ('SYSNODEGROUPDEF', SYSNODEGROUPDEF),
                       ('SYSNODEGROUPS', SYSNODEGROUPS)):
        _create(cur, 'SYSIBM', name, cols)
    for name, cols in STANDIN.items():
        _create(cur, 'STANDIN', name, cols)

    owner = db.instance.upper()
    _insert(cur, 'SYSIBM', 'SYSTABLESPACES', SYSTABLESPACES, [
        (ts.name, 'SYSIBM', CREATE_TIME, ts.id, 'D' if ts.is_dms else 'S', ts.datatype,
         ts.extent_size, ts.prefetch_size, 12.67, 0.18, None, ts.ngname, 1,
         ts.page_size, 'N') for ts in db.tablespaces])
    _insert(cur, 'SYSIBM', 'SYSDATATYPES', SYSDATATYPES, datatype_rows(db))
    nums = [p['number'] for p in db.partitions]
    groups = {'IBMCATGROUP': nums[:1], 'IBMDEFAULTGROUP': nums, 'IBMTEMPGROUP': nums}
    _insert(cur, 'SYSIBM', 'SYSNODEGROUPDEF', SYSNODEGROUPDEF,
            [(g, n, 'Y') for g, ns in groups.items() for n in ns])
    _insert(cur, 'SYSIBM', 'SYSNODEGROUPS', SYSNODEGROUPS,
            [(g, 'SYSIBM', NODEGROUP_PMAP[g], None) for g in groups])
    pm_rows = []
    for g, ns in groups.items():
        m = pmap if len(ns) > 1 else [ns[0]] * len(pmap)
        pm_rows.append((NODEGROUP_PMAP[g], g, b''.join(n.to_bytes(2, 'big') for n in m)))
    _insert(cur, 'STANDIN', 'PARTMAPS', STANDIN['PARTMAPS'], pm_rows)

    for t in db.tables:
        st = stats[t.fullname]
        multi = len(db.partitions) > 1
        _insert(cur, 'SYSIBM', 'SYSTABLES', SYSTABLES, [(
            t.name, t.schema, 'T', CREATE_TIME, None, colcount(t), t.id, t.ts.id,
            st['card'], st['npages'], st['npages'], st['overflow'], 0, 0, 0, 0, 0,
            None, None, t.ts.name, None, t.long_ts.name if t.long_ts else None, 0, 0,
            None, owner, 'N', 'N', 'Y' * 32, NODEGROUP_PMAP[t.ts.ngname], '0', -1,
            None, None, 'N', 'H' if multi else ' ', ' ', None, 'R', ' ',
            _packed_desc(t))])
        colrows = []
        for c in t.columns:
            keyseq = t.partkey.index(c.colno) + 1 if c.colno in t.partkey else None
            longlen = c.length if c.type in coltypes.LOBS else 0
            coltype, typename, typeschema = column_type(c)
            colrows.append((
                c.name, t.name, t.schema, None, coltype, 'Y' if c.nullable else 'N',
                c.codepage, c.dbcs_codepage, c.length, c.scale, c.colno, -1, None, None,
                -1, None, typename, typeschema, c.default_text(),
                longlen, 'Y' if c.type in coltypes.LOBS else ' ',
                'N' if c.type in coltypes.LOBS else ' ', -1, -1, 0, keyseq,
                t.schema, t.name, ' ', ' ', 0, -1, 0, -1, -1, 'N'))
            if keyseq and c.type in KEY_SQLTYPES:
                cur.execute('INSERT INTO "STANDIN.PARTKEYS" VALUES (?,?,?,?,?,?)', (
                    t.schema, t.name, keyseq, c.name,
                    KEY_SQLTYPES[c.type] + (1 if c.nullable else 0),
                    (c.precision << 8 | c.scale) if c.type == 'DECIMAL' else c.length))
        _insert(cur, 'SYSIBM', 'SYSCOLUMNS', SYSCOLUMNS, colrows)
        cur.execute(user_table_ddl(t))
        if t.fullname not in ordered and streamed_rows:
            q = qname(t.schema, t.name)
            cur.execute('INSERT INTO main.%s SELECT * FROM streamed.%s' % (q, q))
            continue
        conv = [c.sqlite_value for c in t.columns]
        cur.executemany(user_table_sql(t), ([f(v) for f, v in zip(conv, r)]
                                            for r in ordered.get(t.fullname, [])))

    for v in views(db):
        # views own no storage: no tablespace, object or statistics
        _insert(cur, 'SYSIBM', 'SYSTABLES', SYSTABLES, [(
            v.name, v.schema, 'V', CREATE_TIME, None, len(v.columns), 0, 0,
            -1, -1, -1, -1, 0, 0, 0, 0, 0, None, None, None, None, None, 0, 0,
            None, owner, 'N', 'N', 'Y' * 32, None, '0', -1, None, None, 'N', ' ', ' ',
            None, ' ', ' ', None)])
        _insert(cur, 'SYSIBM', 'SYSCOLUMNS', SYSCOLUMNS, [(
            name, v.name, v.schema, None, column_type(c)[0], 'Y' if c.nullable else 'N',
            c.codepage, c.dbcs_codepage, c.length, c.scale, colno, -1, None, None,
            -1, None, column_type(c)[1], column_type(c)[2], None,
            c.length if c.type in coltypes.LOBS else 0,
            'Y' if c.type in coltypes.LOBS else ' ', 'N' if c.type in coltypes.LOBS else ' ',
            -1, -1, 0, None, v.table.schema, v.table.name, ' ', ' ', 0, -1, 0, -1, -1, 'N')
            for colno, (name, c) in enumerate(v.columns)])
        cur.execute(v.sql())

    _insert(cur, 'STANDIN', 'DBCFG', STANDIN['DBCFG'], [
        (101, 'CODEPAGE', db.codepage), (100, 'COUNTRY', db.country),
        (102, 'RELEASE', db.release), (None, 'TERRITORY', db.territory),
        (None, 'DBNAME', db.name), (None, 'GRAPHIC_CODEPAGE', db.graphic_codepage)])
    dirs = [('SYSTEM', db.partitions[0]['number'], db.alias, db.name, db.dbpath, None, '0')]
    dirs += [('LOCAL', p['number'], db.alias, db.name, db.dbpath, 'SQL%05d' % db.db_number,
              None) for p in db.partitions]
    _insert(cur, 'STANDIN', 'DBDIRECTORY', STANDIN['DBDIRECTORY'], dirs)
    users, auths = [], []
    for user, spec in db.users.items():
        granted = spec if isinstance(spec, list) else spec.get('authorities', [])
        password = None if isinstance(spec, list) else spec.get('password')
        users.append((user, password))
        for a, off in AUTHORITY_OFFSETS:
            auths.append((user, a, off, 1 if a in granted else 0))
    _insert(cur, 'STANDIN', 'USERS', STANDIN['USERS'], users)
    _insert(cur, 'STANDIN', 'AUTHORITIES', STANDIN['AUTHORITIES'], auths)
    _insert(cur, 'STANDIN', 'QUIESCE', STANDIN['QUIESCE'],
            [(ts.name, 'NONE', None, None, None) for ts in db.tablespaces])
    con.commit()
    con.close()

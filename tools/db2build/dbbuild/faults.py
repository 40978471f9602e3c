"""Damage applied after the files are written, for the readers' error
paths: a page with a bad check bit, an unformatted page, a damaged slot
directory, damaged records and page counts, a truncated container, a
missing container, and damaged catalog values served to the client.  The
manifest
and the SQLite rows describe the database as it was before the damage.
"""

import os
import re
import sqlite3
import struct

from .layout import PAGE_HEADER, DATA_HEADER, set_check_bits


RECORD_FAULTS = ('page_count', 'record_type', 'record_format', 'slot_into_directory',
                 'overlapping_slot', 'header_length', 'fixed_length')


def page_location(img, tsi, page):
    """(file, byte offset) of an object page of a table image."""
    t = img.table
    ps, e = tsi.page_size, tsi.extent_size
    if page >= len(img.pages):
        raise ValueError('%s has no page %d' % (t.fullname, page))
    if not tsi.is_dms:
        n = len(tsi.ts.container_paths)
        x = page // e
        return tsi.sms_file((x + t.id) % n, t.id, '.DAT'), ((x // n) * e + page % e) * ps
    pool = img.pool_pages[page]
    c, k = tsi.extent_location(pool // e)
    path = os.path.join(tsi.dbdir, tsi.ts.container_paths[c])
    return path, (tsi.ts.header_pages + k * e + pool % e) * ps


def _patch(path, offset, fn, size):
    with open(path, 'r+b') as f:
        f.seek(offset)
        buf = bytearray(f.read(size))
        fn(buf)
        f.seek(offset)
        f.write(buf)


def _restore_check_bits(page):
    """The page as its writer meant it: the saved bits put back."""
    n = len(page) // 512 - 1
    k = min(n, 31)
    m0, m1 = struct.unpack_from('>II', page, 36)
    for s in range(1, k + 1):
        page[s * 512] = (page[s * 512] & 0xFE) | ((m0 >> (k - s)) & 1)
    for s in range(32, n + 1):
        page[s * 512] = (page[s * 512] & 0xFE) | ((m1 >> (63 - s)) & 1)


def _row_slot(b, page, slot):
    """The slot a record fault hits: the one named, else the first row."""
    if slot is not None:
        return slot
    n = struct.unpack_from('>h', b, PAGE_HEADER)[0]
    for i in range(4 if page == 0 else 0, n):
        if struct.unpack_from('>h', b, PAGE_HEADER + DATA_HEADER + 2 * i)[0] != -1:
            return i
    raise ValueError('page %d holds no row' % page)


def _record_fault(kind, spec, page, ps):
    """The change of a record or slot fault, made on the restored page."""
    base = PAGE_HEADER + DATA_HEADER

    def f(b):
        _restore_check_bits(b)
        if kind == 'header_length':
            struct.pack_into('>H', b, 0, spec.get('value', ps))
        else:
            slot = 0 if kind == 'page_count' else _row_slot(b, page, spec.get('slot'))
            entry = struct.unpack_from('>H', b, base + 2 * slot)[0]
            if kind == 'record_type':
                b[base + entry] = spec.get('value', 0x07)
            elif kind == 'record_format':
                b[base + entry + 4] = spec.get('value', 3)
            elif kind == 'fixed_length':
                struct.pack_into('>H', b, base + entry + 6, spec.get('value', 0x7FFF))
            elif kind == 'slot_into_directory':
                struct.pack_into('>H', b, base + 2 * slot, 0)
            elif kind == 'overlapping_slot':
                # the record of the first other row: two slots, one record
                n = struct.unpack_from('>h', b, PAGE_HEADER)[0]
                other = next(i for i in range(n) if i != slot and
                             struct.unpack_from('>h', b, base + 2 * i)[0] != -1)
                at = struct.unpack_from('>H', b, base + 2 * other)[0]
                struct.pack_into('>H', b, base + 2 * slot, at)
            else:
                # page_count: the data file header of page 0, slot 0
                struct.pack_into('>I', b, base + entry + 4, spec['count'] & 0xFFFFFFFF)
        set_check_bits(b)
    return f


CATALOG_FAULTS = ('catalog_value', 'catalog_columns', 'dbcfg_value')


def _catalog_columns(con, spec):
    """The catalog gives the table `count` columns, as after an ALTER that
    the pages never saw: the rows of the last columns go, or copies of the
    last column's row are added as ADDEDn; COLCOUNT follows."""
    schema, name = spec['table'].split('.', 1)
    count = int(spec['count'])
    where = 'TBCREATOR = ? AND TBNAME = ?'
    rows = con.execute('SELECT * FROM "SYSIBM.SYSCOLUMNS" WHERE %s ORDER BY COLNO' % where,
                       (schema, name)).fetchall()
    if not rows or count < 1:
        raise ValueError('catalog fault %r: %d columns, count %d' % (spec, len(rows), count))
    names = [d[1] for d in con.execute('PRAGMA table_info("SYSIBM.SYSCOLUMNS")')]
    con.execute('DELETE FROM "SYSIBM.SYSCOLUMNS" WHERE %s AND COLNO >= ?' % where, (schema, name, count))
    for colno in range(len(rows), count):
        row = dict(zip(names, rows[-1]), NAME='ADDED%d' % colno, COLNO=colno)
        con.execute('INSERT INTO "SYSIBM.SYSCOLUMNS" VALUES (%s)' % ','.join('?' * len(names)),
                    [row[n] for n in names])
    n = con.execute('UPDATE "SYSIBM.SYSTABLES" SET COLCOUNT = ? WHERE CREATOR = ? AND NAME = ?',
                    (count, schema, name)).rowcount
    if n != 1:
        raise ValueError('catalog fault %r matches %d tables' % (spec, n))


def _catalog_fault(path, spec):
    """One catalog cell of the SQLite file changed: a column's row in
    SYSCOLUMNS when a column is named, else the table's row in SYSTABLES;
    or a database configuration item."""
    if spec['fault'] == 'catalog_columns':
        con = sqlite3.connect(path)
        try:
            _catalog_columns(con, spec)
            con.commit()
        finally:
            con.close()
        return
    value = spec.get('value')
    if isinstance(value, dict):
        value = bytes.fromhex(value['hex'])
    if spec['fault'] == 'dbcfg_value':
        sql, args = 'UPDATE "STANDIN.DBCFG" SET VALUE = ? WHERE TOKEN = ?', (value, spec.get('token', 101))
    else:
        field = spec['field']
        if not re.fullmatch(r'[A-Z_][A-Z0-9_]*', field):
            raise ValueError('bad catalog field %r' % field)
        schema, name = spec['table'].split('.', 1)
        if 'column' in spec:
            sql = ('UPDATE "SYSIBM.SYSCOLUMNS" SET "%s" = ? WHERE TBCREATOR = ? AND TBNAME = ? AND NAME = ?'
                   % field)
            args = (value, schema, name, spec['column'])
        else:
            sql = 'UPDATE "SYSIBM.SYSTABLES" SET "%s" = ? WHERE CREATOR = ? AND NAME = ?' % field
            args = (value, schema, name)
    con = sqlite3.connect(path)
    try:
        n = con.execute(sql, args).rowcount
        if n != 1:
            raise ValueError('catalog fault %r matches %d rows' % (spec, n))
        con.commit()
    finally:
        con.close()


def apply(db, images, ts_images, specs):
    done = []
    for spec in specs:
        kind = spec['fault']
        num = spec.get('partition', db.partitions[0]['number'])
        if kind == 'dbdir_stamp':
            done.append(dict(spec))       # written with the directories
            continue
        if kind in CATALOG_FAULTS:
            path = os.path.join(db.outdir, 'db2.sqlite')
            _catalog_fault(path, spec)
            done.append(dict(spec, file=path))
        elif kind in RECORD_FAULTS:
            t = next(t for t in db.tables if t.fullname == spec['table'])
            img = images[num, t.fullname]
            tsi = ts_images[num, t.ts.name]
            page = 0 if kind == 'page_count' else spec.get('page', 1)
            path, off = page_location(img, tsi, page)
            _patch(path, off, _record_fault(kind, spec, page, tsi.page_size), tsi.page_size)
            done.append(dict(spec, file=path, offset=off))
        elif kind in ('bad_check_bits', 'unformatted_page', 'bad_slot_directory'):
            t = next(t for t in db.tables if t.fullname == spec['table'])
            img = images[num, t.fullname]
            tsi = ts_images[num, t.ts.name]
            page = spec.get('page', 1)
            path, off = page_location(img, tsi, page)
            ps = tsi.page_size
            if kind == 'bad_check_bits':
                sector = spec.get('sector', 1)

                def f(b):
                    b[sector * 512] &= 0xFE
            elif kind == 'unformatted_page':
                def f(b):
                    b[:] = b'\xff\xff' + bytes(ps - 2)
            else:
                mode = spec.get('mode', 'offset')

                def f(b):
                    h = PAGE_HEADER
                    if mode == 'count':
                        struct.pack_into('>h', b, h, 0x7FFF)
                        return
                    n = struct.unpack_from('>h', b, h)[0]
                    for i in range(n):
                        if struct.unpack_from('>h', b, h + 20 + 2 * i)[0] != -1:
                            # the record would start past the page end
                            struct.pack_into('>H', b, h + 20 + 2 * i, ps)
                            return
            _patch(path, off, f, ps)
            done.append(dict(spec, file=path, offset=off))
        elif kind in ('truncate_container', 'missing_container'):
            ts = db.tablespace(spec['tablespace'])
            tsi = ts_images[num, ts.name]
            ci = spec.get('container', 0)
            if ts.is_dms:
                path = os.path.join(tsi.dbdir, ts.container_paths[ci])
            else:
                t = next(t for t in db.tables if t.fullname == spec['table'])
                path = tsi.sms_file(ci, t.id, spec.get('extension', '.DAT'))
            if kind == 'missing_container':
                os.remove(path)
            else:
                size = os.path.getsize(path)
                keep = spec.get('keep_bytes', size // 2)
                with open(path, 'r+b') as f:
                    f.truncate(keep)
            done.append(dict(spec, file=path))
        else:
            raise ValueError('unknown fault %r' % kind)
    return done

"""Backup images read back by the tests' own image reader and compared
with the containers, the control file, the SQLite catalog and the image
manifest the builder writes beside them."""

import copy
import json
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from dbbuild.build import build
from tests import dbreader, imgreader

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.dirname(HERE)

TMP = None
BUILT = {}

COLUMNS = [{'name': 'K', 'type': 'INTEGER', 'not_null': True},
           {'name': 'V', 'type': 'VARCHAR(40)'},
           {'name': 'D', 'type': 'DECIMAL(9,2)', 'default': 0}]

# Two partitions, SMS and DMS tablespaces, long data in an SMS table and in
# a separate long tablespace; three backups of different kinds.
SPREAD = {
    'instance': 'db2inst1', 'database': 'BKDB', 'codepage': 1208,
    'partitions': [{'number': 0}, {'number': 1}],
    'tablespaces': [
        {'name': 'USERSPACE1', 'type': 'SMS', 'pagesize': 4096, 'extentsize': 2,
         'containers': ['s0', 's1']},
        {'name': 'DMSDATA', 'type': 'DMS', 'pagesize': 4096, 'extentsize': 2,
         'containers': ['d0', 'd1']},
        {'name': 'LONGTS', 'type': 'DMS', 'pagesize': 8192, 'extentsize': 2,
         'datatype': 'L', 'containers': ['l0']}],
    'tables': [
        {'schema': 'S', 'name': 'SMST', 'tablespace': 'USERSPACE1',
         'columns': COLUMNS + [{'name': 'C', 'type': 'CLOB(5K)'},
                               {'name': 'L', 'type': 'LONG VARCHAR'}],
         'generate': {'count': 160, 'seed': 3}},
        {'schema': 'S', 'name': 'DMST', 'tablespace': 'DMSDATA', 'long_tablespace': 'LONGTS',
         'columns': COLUMNS + [{'name': 'B', 'type': 'BLOB(3K)'},
                               {'name': 'L', 'type': 'LONG VARCHAR'}],
         'generate': {'count': 220, 'seed': 4}},
        {'schema': 'S', 'name': 'PLAIN', 'tablespace': 'DMSDATA',
         'columns': COLUMNS + [{'name': 'M', 'type': 'S.MONEY'}],
         'generate': {'count': 400, 'seed': 5}}],
    'types': [{'schema': 'S', 'name': 'MONEY', 'source': 'DECIMAL(7,2)'}],
    'backup': [
        {'timestamp': '20240101120000', 'sequences': 3, 'piece_pages': 3,
         'buffer_size': 73728},
        {'timestamp': '20240102120000', 'sequences': 2, 'compress': True,
         'buffer_size': 65536, 'piece_pages': 4, 'dir': 'zipped'},
        {'timestamp': '20240103120000', 'legacy_buffer_size': True, 'partitions': [1],
         'control_record_pieces': [32768, 16384, 16384], 'dir': 'legacy'}]}

# A DMS catalog of an older release, the boot page at the very end, and a
# backup of each fault.
DMSCAT = {
    'instance': 'db2inst9', 'database': 'OLDCAT', 'alias': 'OLDA', 'codepage': 850,
    'release': '0x0900',
    'tablespaces': [
        {'name': 'SYSCATSPACE', 'id': 0, 'type': 'DMS', 'pagesize': 4096, 'extentsize': 4,
         'containers': ['cat0']},
        {'name': 'DATA', 'type': 'SMS', 'pagesize': 8192, 'extentsize': 2,
         'containers': ['t0']}],
    'tables': [
        # the generated words need a Unicode column in a database of code page 850
        {'schema': 'O', 'name': 'T', 'tablespace': 'DATA',
         'columns': [dict(c, codepage=1208) if c['name'] == 'V' else c for c in COLUMNS]
         + [{'name': 'N', 'type': 'CODE'}],
         'generate': {'count': 300, 'seed': 6}}],
    'types': [{'schema': 'O', 'name': 'CODE', 'source': 'CHAR(3)', 'id': 300}],
    'backup': [
        {'timestamp': '19990101000000', 'sequences': 2, 'sysboot': 'last'},
        {'timestamp': '19990202000000', 'sequences': 3, 'piece_pages': 4, 'dir': 'faults',
         'faults': [
            {'fault': 'bad_eyecatcher', 'sequence': 1, 'type': 'SQLUTABLESPACETABLE',
             'tablespace': 0},
            {'fault': 'object_past_buffer', 'sequence': 2, 'object': 0, 'excess': 100},
            {'fault': 'truncated_object', 'sequence': 3, 'type': 'SQLUDMSTABLESPACEDATA',
             'keep': 1000},
            {'fault': 'wrong_codeset', 'sequence': 2, 'codeset': 'KOI9-XX'}]},
        {'timestamp': '19990303000000', 'sequences': 3, 'dir': 'missing', 'faults': [
            {'fault': 'missing_sequence', 'sequence': 2},
            {'fault': 'control_record', 'sequence': 1, 'tablespace': 2,
             'field': 'range_entries', 'value': 100000}]}]}

# A backup whose catalog alone was changed: a column number and a column
# count that the database's own catalog does not give.
CATFAULT = {
    'tablespaces': [{'name': 'DATA', 'type': 'SMS', 'pagesize': 4096, 'extentsize': 2,
                     'containers': ['t0']}],
    'tables': [{'schema': 'C', 'name': 'T', 'tablespace': 'DATA', 'columns': COLUMNS,
                'generate': {'count': 10, 'seed': 1}}],
    'backup': {'timestamp': '20240101000000', 'faults': [
        {'fault': 'catalog_value', 'table': 'C.T', 'column': 'V', 'field': 'COLNO', 'value': 7},
        {'fault': 'catalog_value', 'table': 'C.T', 'field': 'COLCOUNT', 'value': 9}]}}


def setUpModule():
    global TMP
    TMP = tempfile.mkdtemp(prefix='db2build-backup-')
    for key, desc in (('spread', SPREAD), ('dmscat', DMSCAT), ('catfault', CATFAULT)):
        s = build(copy.deepcopy(desc), os.path.join(TMP, key))
        with open(s['backup']) as f:
            BUILT[key] = (s, json.load(f)['backups'])


def tearDownModule():
    shutil.rmtree(TMP, ignore_errors=True)


def read_files(backup):
    return {f['name']: imgreader.read_image(os.path.join(backup['dir'], f['name']))
            for f in backup['files'] if os.path.exists(os.path.join(backup['dir'], f['name']))}


def clean(key, i):
    s, backups = BUILT[key]
    return s, backups[i], read_files(backups[i])


def partition_objects(backup, images, node):
    """Objects of a partition's image files in sequence order."""
    out = []
    for f in sorted(backup['files'], key=lambda f: f['sequence']):
        if f['partition'] == node:
            out += images[f['name']]['objects']
    return out


def dbdir_of(summary, node):
    return next(p for p in summary['partitions'] if p['number'] == node)['dbdir']


class Layout(unittest.TestCase):

    def test_file_names_and_media_headers(self):
        cases = [('spread', 0, 73728, 8), ('spread', 1, 65536, 8), ('spread', 2, 262144, 0),
                 ('dmscat', 0, 262144, 0)]
        for key, i, size, marker in cases:
            s, b, images = clean(key, i)
            names = imgreader.image_files(b['dir'])
            self.assertEqual(names, sorted(f['name'] for f in b['files']))
            for name, img in images.items():
                with self.subTest(file=name):
                    n = imgreader.parse_name(name)
                    m = img['media']
                    self.assertEqual((n['alias'], n['instance'], n['timestamp'], n['type']),
                                     (s['alias'], s['instance'], b['timestamp'], '0'))
                    self.assertEqual((m['alias'], m['instance'], m['timestamp']),
                                     (s['alias'], s['instance'], b['timestamp']))
                    self.assertEqual((m['node'], m['catn']), (n['node'], n['catn']))
                    self.assertEqual(n['catn'], 0)
                    self.assertEqual((m['buffer_size'], m['marker']), (size, marker))
                    self.assertEqual(m['sessions'], b['sequences'])
                    self.assertEqual(m['code_set'], 'UTF-8' if key == 'spread' else 'IBM-850')
                    self.assertEqual((img['size'] - 4096) % size, 0)
                    self.assertEqual(img['stops'], [])

    def test_buffer_size_fields_by_release(self):
        # legacy layouts leave 468 at 0 and keep the size at 496 (release 8)
        # or 504 (older releases)
        for key, i, fields in (('spread', 0, (73728, 0, 0)), ('spread', 2, (0, 262144, 0)),
                               ('dmscat', 0, (262144, 0, 0))):
            _, _, images = clean(key, i)
            for img in images.values():
                m = img['media']
                self.assertEqual((m['size468'], m['size496'], m['size504']), fields)
        self.assertEqual(clean('dmscat', 0)[1]['lot_entry'], 72)

    def test_objects_are_those_of_the_manifest(self):
        keys = ('type', 'token', 'tablespace', 'name', 'offset', 'objsize', 'expanded',
                'compressed', 'pos', 'buffer', 'filesize')
        for key, i in (('spread', 0), ('spread', 1), ('spread', 2), ('dmscat', 0)):
            _, b, images = clean(key, i)
            for f in b['files']:
                with self.subTest(file=f['name']):
                    got = [{k: o[k] for k in keys} for o in images[f['name']]['objects']]
                    self.assertEqual(got, [{k: o[k] for k in keys} for o in f['objects']])
                    for o in images[f['name']]['objects']:
                        self.assertEqual(len(o['data']), o['expanded'])

    def test_first_sequence_starts_with_the_initial_objects(self):
        want = [9, 11, 11, 11, 11, 11, 7, 31]
        _, b, images = clean('spread', 0)
        first = next(f for f in b['files'] if f['partition'] == 0 and f['sequence'] == 1)
        types = [o['type'] for o in images[first['name']]['objects']]
        self.assertEqual(types[:8], want)
        _, b, images = clean('spread', 1)
        first = next(f for f in b['files'] if f['partition'] == 0 and f['sequence'] == 1)
        types = [o['type'] for o in images[first['name']]['objects']]
        self.assertEqual(types[:2], [27, 28])
        last = [o['type'] for f in b['files'] for o in images[f['name']]['objects']
                if f['sequence'] == 2]
        self.assertEqual(last[-1], 13)

    def test_list_of_tablespaces_and_control_records(self):
        s, b, images = clean('spread', 0)
        for node in (0, 1):
            with self.subTest(node=node):
                objs = partition_objects(b, images, node)
                lot = [o for o in objs if o['type'] == 9]
                self.assertEqual(len(lot), 1)
                entries = imgreader.list_of_tablespaces(lot[0]['data'], 48)
                spcs = dbreader.read_spcs(dbdir_of(s, node) + 'SQLSPCS.1')
                want = [t for t in spcs if node == 0 or t['id'] != 0]
                self.assertEqual([(e['name'], e['id'], e['type']) for e in entries],
                                 [(t['name'], t['id'], 2 if t['flags'] & 3 == 2 else 1)
                                  for t in want])
                recs = imgreader.control_records(objs)
                with open(dbdir_of(s, node) + 'SQLSPCS.1', 'rb') as f:
                    disk = f.read()
                for t in want:
                    i = [x['id'] for x in spcs].index(t['id'])
                    self.assertEqual(recs[t['id']], disk[i * 65536:(i + 1) * 65536])
                    r = imgreader.control_record(recs[t['id']])
                    self.assertEqual([c['name'] for c in r['container_records']],
                                     [c['path'] for c in t['containers']])

    def test_control_record_pieces_gather(self):
        s, b, images = clean('spread', 2)
        objs = partition_objects(b, images, 1)
        sizes = [o['objsize'] for o in objs if o['type'] == 11]
        self.assertEqual(sizes, [32768, 16384, 16384] * 4)
        with open(dbdir_of(s, 1) + 'SQLSPCS.1', 'rb') as f:
            disk = f.read()
        recs = imgreader.control_records(objs)
        # the catalog tablespace is only in the catalog partition's image
        self.assertEqual(b''.join(recs[i] for i in sorted(recs)), disk[65536:])
        lot = next(o for o in objs if o['type'] == 9)
        self.assertEqual(len(lot['data']), 4 * 72)


class Data(unittest.TestCase):

    def test_sms_objects_equal_the_container_files(self):
        for i in (0, 1, 2):
            s, b, images = clean('spread', i)
            for node in sorted({f['partition'] for f in b['files']}):
                objs = partition_objects(b, images, node)
                dbdir = dbdir_of(s, node)
                spcs = {t['name']: t for t in dbreader.read_spcs(dbdir + 'SQLSPCS.1')}
                ts = dbreader.Tablespace(dbdir, spcs['USERSPACE1'])
                tid = s['tables']['S.SMST']['id']
                for otype, ext, unit in ((0, '.DAT', 4096), (2, '.LF', 4096),
                                         (16, '.LB', 1024)):
                    with self.subTest(backup=i, node=node, ext=ext):
                        got = imgreader.join(imgreader.pieces(objs, otype, ts.ts['id'], tid),
                                             unit)
                        self.assertEqual(got, b''.join(ts.sms_pages(tid, ext)))
                        self.assertGreater(len(got), 0)

    def test_dms_pages_equal_the_containers(self):
        for i in (0, 1):
            s, b, images = clean('spread', i)
            for node in (0, 1):
                objs = partition_objects(b, images, node)
                dbdir = dbdir_of(s, node)
                for t in dbreader.read_spcs(dbdir + 'SQLSPCS.1'):
                    if t['flags'] & 3 != 2:
                        continue
                    with self.subTest(backup=i, node=node, ts=t['name']):
                        disk = dbreader.Tablespace(dbdir, t)
                        pages = {}
                        for o in objs:
                            if o['type'] in (12, 14, 15) and o['tablespace'] == t['id']:
                                for k in range(len(o['data']) // disk.P):
                                    self.assertNotIn(o['offset'] + k, pages)
                                    pages[o['offset'] + k] = o['data'][k * disk.P:
                                                                       (k + 1) * disk.P]
                        for pp, page in pages.items():
                            self.assertEqual(page, disk.pool_page(pp))
                        # every formatted page of the containers is in the image
                        for pp in range(t['pages']):
                            page = disk.pool_page(pp)
                            if dbreader.be16(page, 0) != 0xFFFF:
                                self.assertIn(pp, pages)

    def test_long_tablespace_objects_by_kind(self):
        s, b, images = clean('spread', 0)
        objs = partition_objects(b, images, 0)
        longts = s['tables']['S.DMST']
        part = next(p for p in s['partitions'] if p['number'] == 0)['tables']['S.DMST']
        lob_extents = {pp // 2 for pp in part['lob_pool_pages']}
        kinds = {}
        for o in objs:
            if o['tablespace'] == 4:
                for k in range(len(o['data']) // 8192):
                    kinds[(o['offset'] + k) // 2] = o['type']
        self.assertEqual(longts['long_tablespace'], 'LONGTS')
        self.assertEqual({x for x, t in kinds.items() if t == 14}, lob_extents)
        self.assertEqual(set(kinds.values()), {14, 15})

    def test_pieces_spread_over_sequences(self):
        _, b, images = clean('spread', 0)
        # pieces are dealt in turn: a table's data on each partition lies in
        # more than one sequence
        seqs = {}
        for f in b['files']:
            for o in images[f['name']]['objects']:
                if o['type'] == 0 and o['tablespace'] == 2:
                    seqs.setdefault((f['partition'], o['token']), []).append(f['sequence'])
                    self.assertLessEqual(o['objsize'], 3 * 4096)
        for p in (0, 1):
            self.assertGreater(len(set(seqs[p, 2])), 1)

    def test_compressed_image_holds_the_same_data(self):
        _, plain, pimg = clean('spread', 0)
        _, zipped, zimg = clean('spread', 1)
        for node in (0, 1):
            with self.subTest(node=node):
                pobj = partition_objects(plain, pimg, node)
                zobj = partition_objects(zipped, zimg, node)
                self.assertTrue(any(o['compressed'] for o in zobj))
                self.assertFalse(any(o['compressed'] for o in pobj))
                kinds = [(0, 2, 4096), (2, 2, 4096), (16, 2, 1024), (12, 3, 4096),
                         (15, 4, 8192), (14, 4, 8192)]
                if node == 0:
                    kinds.append((0, 0, 4096))    # the catalog
                for otype, ts, unit in kinds:
                    got = units(zobj, otype, ts, unit)
                    self.assertTrue(got)
                    self.assertEqual(got, units(pobj, otype, ts, unit))
                self.assertEqual(imgreader.control_records(zobj),
                                 imgreader.control_records(pobj))
                for o in zobj:
                    if o['compressed']:
                        self.assertLess(o['objsize'], o['expanded'])

    def test_compression_objects(self):
        _, b, images = clean('spread', 1)
        objs = partition_objects(b, images, 0)
        lib = next(o for o in objs if o['type'] == 27)
        self.assertEqual((lib['name'], lib['filesize']), ('libdb2compr.so', len(lib['data'])))
        self.assertFalse(lib['compressed'])
        info = next(o for o in objs if o['type'] == 28)['data']
        n = dbreader.be32(info, 12)
        self.assertEqual(info[16:16 + n], b'ZLIB' + struct.pack('>I', 6))
        self.assertEqual(dbreader.be32(info, 4), 0x400)
        # every object after the compression information may be compressed
        lot = next(o for o in objs if o['type'] == 9)
        self.assertTrue(lot['compressed'])
        with open(os.path.join(b['dir'], b['files'][0]['name']), 'rb') as f:
            f.seek(lot['pos'] + 512)
            self.assertEqual(zlib.decompress(f.read(lot['objsize'])), lot['data'])


def units(objs, otype, ts, unit):
    """{(token, offset): bytes of one unit} of an object type's pieces,
    which may leave gaps."""
    return {(o['token'], o['offset'] + k): o['data'][k * unit:(k + 1) * unit]
            for o in objs if o['type'] == otype and o['tablespace'] == ts
            for k in range(len(o['data']) // unit)}


def catalog_rows(pages):
    """Rows of a catalog table (list of column value lists, stored bytes)
    from its pages in object order."""
    desc, out = None, []
    for raw in pages:
        if dbreader.be16(raw, 0) == 0xFFFF:
            continue
        page = dbreader.restore_cbits(raw)
        recs = dbreader.slots(page)
        if desc is None:
            desc = dbreader.tbdesc(recs[3][1])
        for _, rec in recs:
            if rec is None or rec[0] & 0xF not in (0, 4) or rec[4] != 1:
                continue
            out.append(dbreader.split_record(rec, desc))
    return out


def _text(b, cp):
    return None if b is None else b.decode({1208: 'utf-8', 850: 'cp850'}[cp])


class Catalog(unittest.TestCase):

    def image_catalog(self, key, i):
        s, b, images = clean(key, i)
        objs = partition_objects(b, images, 0)
        boot = [o for o in objs if o['type'] == 0 and o['tablespace'] == 0 and o['token'] == 1]
        self.assertEqual(len(boot), 1)
        ids = imgreader.boot_ids(boot[0]['data'])
        recs = imgreader.control_records(objs)
        cat = imgreader.control_record(recs[0])
        if cat['flags'] & 3 == 2:
            marker = b['release_marker']
            fids = {'SYSTABLES': ids(5), 'SYSCOLUMNS': ids(6),
                    'SYSTABLESPACES': ids(266 if marker == 8 else 264), 'SYSDATATYPES': ids(30)}
            pages = {}
            for o in objs:
                if o['type'] == 12 and o['tablespace'] == 0:
                    for k in range(len(o['data']) // cat['pagesize']):
                        ps = cat['pagesize']
                        pages[o['offset'] + k] = o['data'][k * ps:(k + 1) * ps]
            ts = ImageTablespace({'pagesize': cat['pagesize'], 'extent': cat['extent'],
                                  'flags': cat['flags'], 'containers': [], 'id': 0}, pages)
            read = lambda fid: [ts.pool_page(pp) for pp in
                                ts.object_pool_pages(ts.objtab_entry(fid)['anchor'])]
        else:
            fids = {'SYSTABLES': ids(2), 'SYSCOLUMNS': ids(3), 'SYSTABLESPACES': ids(27),
                    'SYSDATATYPES': ids(30)}
            ps = cat['pagesize']
            read = lambda fid: [d[k:k + ps] for d in [imgreader.join(
                imgreader.pieces(objs, 0, 0, fid), ps)] for k in range(0, len(d), ps)]
        return s, b, fids, {n: catalog_rows(read(fid)) for n, fid in fids.items()}

    def test_catalog_tables_read_from_the_image(self):
        for key, i, cp in (('spread', 0, 1208), ('spread', 1, 1208), ('dmscat', 0, 850)):
            with self.subTest(db=key, backup=i):
                s, b, fids, rows = self.image_catalog(key, i)
                self.assertEqual(fids, b['catalog']['file_ids'])
                con = sqlite3.connect(s['sqlite'])
                want = con.execute('SELECT NAME, CREATOR, COLCOUNT, FID, TID, TBSPACE, '
                                   'LONG_TBSPACE, DEFINER, NPAGES FROM "SYSIBM.SYSTABLES" '
                                   'ORDER BY FID').fetchall()
                got = []
                for r in rows['SYSTABLES']:
                    if _text(r[22], cp) == 'SYSCATSPACE':
                        continue
                    h = lambda k: struct.unpack('>h', r[k])[0]
                    got.append((_text(r[0], cp), _text(r[1], cp), h(7), h(8), h(9),
                                _text(r[22], cp), _text(r[24], cp), _text(r[29], cp),
                                struct.unpack('>i', r[10])[0]))
                    self.assertEqual(r[2], b'T')
                self.assertEqual(sorted(got, key=lambda g: g[3]), want)
                cats = {_text(r[0], cp): struct.unpack('>h', r[8])[0]
                        for r in rows['SYSTABLES'] if _text(r[22], cp) == 'SYSCATSPACE'}
                self.assertEqual(cats, fids)

                want = con.execute('SELECT NAME, TBNAME, TBCREATOR, COLTYPE, NULLS, CODEPAGE, '
                                   'SCALE, COLNO, TYPENAME, TYPESCHEMA, "DEFAULT", LONGLENGTH '
                                   'FROM "SYSIBM.SYSCOLUMNS"').fetchall()
                got = []
                for r in rows['SYSCOLUMNS']:
                    if _text(r[2], cp) == 'SYSIBM':
                        continue
                    h = lambda k: struct.unpack('>h', r[k])[0]
                    got.append((_text(r[0], cp), _text(r[1], cp), _text(r[2], cp),
                                _text(r[4], cp), _text(r[5], cp), h(6), h(9), h(10),
                                _text(r[16], cp), _text(r[17], cp),
                                _text(r[18], cp), struct.unpack('>i', r[19])[0]))
                self.assertEqual(sorted(got), sorted(want))
                self.assertIn('DISTINCT', [g[3] for g in got])
                self.assertEqual(sum(1 for r in rows['SYSCOLUMNS']
                                     if _text(r[2], cp) == 'SYSIBM'), 35 + 25 + 15 + 10)

                want = con.execute('SELECT NAME, SCHEMA, SOURCETYPE, METATYPE, TYPEID, '
                                   'LENGTH, SCALE FROM "SYSIBM.SYSDATATYPES"').fetchall()
                h = lambda r, k: struct.unpack('>h', r[k])[0]
                got = [(_text(r[0], cp), _text(r[1], cp), _text(r[4], cp), _text(r[5], cp),
                        h(r, 6), struct.unpack('>i', r[8])[0], h(r, 9))
                       for r in rows['SYSDATATYPES']]
                self.assertEqual(got, want)
                self.assertEqual(len(got), 1)

                want = con.execute('SELECT TBSPACE, TBSPACEID, TBSPACETYPE, DATATYPE, '
                                   'EXTENTSIZE, NGNAME, PAGESIZE FROM '
                                   '"SYSIBM.SYSTABLESPACES"').fetchall()
                i32 = lambda r, k: struct.unpack('>i', r[k])[0]
                got = [(_text(r[0], cp), i32(r, 3), _text(r[4], cp), _text(r[5], cp),
                        i32(r, 6), _text(r[11], cp), i32(r, 13)) for r in rows['SYSTABLESPACES']]
                self.assertEqual(got, want)

    def test_catalog_value_changes_the_image_catalog_alone(self):
        s, b, _, rows = self.image_catalog('catfault', 0)
        h = lambda r, k: struct.unpack('>h', r[k])[0]
        got = {_text(r[0], 1208): h(r, 10) for r in rows['SYSCOLUMNS'] if _text(r[2], 1208) == 'C'}
        self.assertEqual(got, {'K': 0, 'V': 7, 'D': 2})
        got = [h(r, 7) for r in rows['SYSTABLES'] if _text(r[1], 1208) == 'C']
        self.assertEqual(got, [9])
        con = sqlite3.connect(s['sqlite'])
        self.assertEqual(con.execute('SELECT NAME, COLNO FROM "SYSIBM.SYSCOLUMNS" WHERE TBCREATOR = '
                                     "'C' ORDER BY COLNO").fetchall(), [('K', 0), ('V', 1), ('D', 2)])
        self.assertEqual(con.execute('SELECT COLCOUNT FROM "SYSIBM.SYSTABLES" WHERE CREATOR = '
                                     "'C'").fetchall(), [(3,)])
        self.assertEqual([f['fault'] for f in b['faults']], ['catalog_value'] * 2)

    def test_boot_page_reads_alike_with_restored_sector_bits(self):
        for key, i in (('spread', 0), ('dmscat', 0)):
            _, b, images = clean(key, i)
            objs = partition_objects(b, images, 0)
            page = next(o for o in objs if o['type'] == 0 and o['token'] == 1)['data']
            self.assertTrue(dbreader.cbits_ok(page))
            self.assertEqual(dict(dbreader.slots(page))[4],
                             dict(dbreader.slots(dbreader.restore_cbits(page)))[4])

    def test_dms_catalog_ids_and_boot_place(self):
        _, b, images = clean('dmscat', 0)
        self.assertEqual(b['catalog']['file_ids'],
                         {'SYSTABLES': 5, 'SYSCOLUMNS': 6, 'SYSTABLESPACES': 264,
                          'SYSDATATYPES': 30})
        last = next(f for f in b['files'] if f['sequence'] == 2)
        types = [(o['type'], o['token']) for o in images[last['name']]['objects']]
        self.assertEqual(types[-2:], [(0, 1), (13, 0)])
        _, b, _ = clean('spread', 0)
        self.assertEqual(b['catalog']['file_ids'],
                         {'SYSTABLES': 4, 'SYSCOLUMNS': 5, 'SYSTABLESPACES': 18,
                          'SYSDATATYPES': 19})

    def test_other_partitions_have_no_catalog(self):
        _, b, images = clean('spread', 0)
        objs = partition_objects(b, images, 1)
        self.assertFalse([o for o in objs if o['tablespace'] == 0 and o['type'] != 9
                          and o['type'] not in (7, 13, 31)])


class ImageTablespace(dbreader.Tablespace):
    """DMS pages of an image by pool page."""

    def __init__(self, ts, pages):
        super().__init__('', ts)
        self.pages = pages

    def pool_page(self, pp):
        return self.pages.get(pp, b'\xff\xff' + bytes(self.P - 2))


class Faults(unittest.TestCase):

    def test_each_fault_as_the_reader_meets_it(self):
        s, backups = BUILT['dmscat']
        b = backups[1]
        images = read_files(b)
        clean_files = {f['sequence']: f for f in b['files']}
        done = {f['fault']: f for f in b['faults']}

        f = clean_files[1]
        img = images[f['name']]
        hit = f['objects'][done['bad_eyecatcher']['object']]
        self.assertEqual(hit['type'], 11)
        self.assertIn((hit['buffer'], hit['pos'] - 4096 - hit['buffer'] * 262144,
                       'eyecatcher'), img['stops'])
        self.assertEqual([o['pos'] for o in img['objects'] if o['buffer'] == hit['buffer']],
                         [o['pos'] for o in f['objects'] if o['buffer'] == hit['buffer']
                          and o['pos'] < hit['pos']])

        f = clean_files[2]
        img = images[f['name']]
        self.assertEqual(img['stops'][0][2], 'past buffer')
        self.assertEqual(img['media']['code_set'], 'KOI9-XX')
        self.assertEqual(images[clean_files[1]['name']]['media']['code_set'], 'IBM-850')
        o = f['objects'][0]
        with open(os.path.join(b['dir'], f['name']), 'rb') as fh:
            fh.seek(o['pos'] + 20)
            size = struct.unpack('>I', fh.read(4))[0]
        self.assertEqual(o['pos'] + 512 + size, 4096 + 262144 + 100)

        f = clean_files[3]
        img = images[f['name']]
        hit = f['objects'][done['truncated_object']['object']]
        self.assertEqual(img['size'], hit['pos'] + 512 + 1000)
        self.assertEqual(img['stops'][-1][2], 'truncated')

        b = backups[2]
        names = imgreader.image_files(b['dir'])
        self.assertEqual([imgreader.parse_name(n)['sequence'] for n in names], [1, 3])
        f = next(f for f in b['files'] if f['sequence'] == 1)
        objs = imgreader.read_image(os.path.join(b['dir'], f['name']))['objects']
        rec = imgreader.control_records(objs)[2]
        self.assertEqual(imgreader.control_record(rec)['ranges'], 100000)


class Options(unittest.TestCase):

    def test_bad_backup_settings_are_refused(self):
        base = {'tablespaces': [{'name': 'T', 'pagesize': 32768}],
                'tables': [{'name': 'X', 'tablespace': 'T', 'columns': COLUMNS}]}
        cases = [({'buffer_size': 100000}, 'multiple of 4096'),
                 ({'buffer_size': 32768}, 'multiple of 4096'),
                 ({'timestamp': '2024'}, '14 digits'),
                 ({'control_record_pieces': [65535]}, 'add up'),
                 ({'sysboot': 'middle'}, 'first, last or omit'),
                 ({'partitions': [7]}, 'no such partition'),
                 ({'sequence': 2}, 'unknown keys'),
                 ({'faults': [{'fault': 'melted'}]}, 'unknown fault'),
                 ({'faults': [{'fault': 'catalog_value', 'table': 'NO.SUCH', 'column': 'K',
                               'field': 'COLNO', 'value': 1}]}, 'matches 0 rows'),
                 ({'faults': [{'fault': 'catalog_value', 'table': 'DB2INST1.X',
                               'field': 'NOSUCH', 'value': 1}]}, 'SYSTABLES has no column NOSUCH')]
        for i, (spec, text) in enumerate(cases):
            with self.subTest(spec=spec):
                with self.assertRaisesRegex(ValueError, text):
                    build(dict(base, backup=spec), os.path.join(TMP, 'bad%d' % i))
        with self.assertRaisesRegex(ValueError, 'SYSCATSPACE'):
            build({'tables': [{'name': 'X', 'tablespace': 'SYSCATSPACE', 'columns': COLUMNS}],
                   'backup': {}}, os.path.join(TMP, 'badcat'))

    def test_command_line_flag_writes_images(self):
        out = os.path.join(TMP, 'cli')
        r = subprocess.run([sys.executable, os.path.join(TOOL, 'db2build.py'), '-q', '--backup',
                            os.path.join(TOOL, 'samples', 'small.json'), out],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        names = imgreader.image_files(os.path.join(out, 'backup'))
        self.assertEqual(names, ['SAMPLE.0.db2inst1.NODE0000.CATN0000.20051128134530.001'])
        with open(os.path.join(out, 'build.json')) as f:
            self.assertEqual(json.load(f)['backup'], os.path.join(out, 'backup.json'))


if __name__ == '__main__':
    unittest.main()

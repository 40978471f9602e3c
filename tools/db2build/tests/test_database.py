"""Whole databases built from the samples, read back by the tests' own
reader and through SQLite, and compared with the manifests."""

import glob
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import zlib

from dbbuild.build import build
from tests import dbreader

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.dirname(HERE)
SAMPLES = os.path.join(TOOL, 'samples')

BUILT = {}
TMP = None


def setUpModule():
    global TMP
    TMP = tempfile.mkdtemp(prefix='db2build-test-')
    for name in ('small', 'alltypes', 'variants'):
        with open(os.path.join(SAMPLES, name + '.json')) as f:
            BUILT[name] = build(json.load(f), os.path.join(TMP, name))
    BUILT['parts'] = build(PARTITIONED, os.path.join(TMP, 'parts'))
    BUILT['header1'] = build(HEADER_PAGE, os.path.join(TMP, 'header1'))


def tearDownModule():
    shutil.rmtree(TMP, ignore_errors=True)


PARTITIONED = {
    'instance': 'db2inst2', 'database': 'PARTS', 'alias': 'PARTSA',
    'partitions': [{'number': 0}, {'number': 1, 'port': 1}, {'number': 3, 'netname': 'n3'}],
    'tablespaces': [
        {'name': 'TS1', 'type': 'DMS', 'pagesize': 4096, 'extentsize': 2,
         'containers': ['c0', 'c1']},
        {'name': 'TS2', 'type': 'SMS', 'pagesize': 8192, 'extentsize': 2,
         'containers': ['s0', 's1']}],
    'tables': [
        {'schema': 'P', 'name': 'T1', 'tablespace': 'TS1',
         'columns': [{'name': 'K', 'type': 'INTEGER', 'not_null': True},
                     {'name': 'V', 'type': 'VARCHAR(30)'}],
         'generate': {'count': 700, 'seed': 1}},
        {'schema': 'P', 'name': 'T2', 'tablespace': 'TS2',
         'columns': [{'name': 'K', 'type': 'BIGINT', 'not_null': True},
                     {'name': 'L', 'type': 'BLOB(10K)'}],
         'generate': {'count': 90, 'seed': 2}}]}


# DMS containers that start with one header page instead of an extent.
HEADER_PAGE = {
    'database': 'HDR1',
    'tablespaces': [
        {'name': 'H1', 'type': 'DMS', 'pagesize': 16384, 'extentsize': 3,
         'header_pages': 1, 'containers': ['h.c0', 'h.c1']}],
    'tables': [
        {'schema': 'H', 'name': 'T', 'tablespace': 'H1',
         'columns': [{'name': 'K', 'type': 'INTEGER', 'not_null': True},
                     {'name': 'V', 'type': 'VARCHAR(200)'}],
         'records': {'partial_last_extent': True},
         'generate': {'count': 900, 'seed': 4}}]}


def object_pages(dbdir, table_id, tbspace):
    """Pages of a table's data object by object page, check bits restored."""
    spaces = {t['name']: t for t in dbreader.read_spcs(os.path.join(dbdir, 'SQLSPCS.1'))}
    ts = dbreader.Tablespace(dbdir, spaces[tbspace])
    if not ts.dms:
        return [dbreader.restore_cbits(p) for p in ts.sms_pages(table_id)]
    anchor = ts.objtab_entry(table_id)['anchor']
    return [dbreader.restore_cbits(ts.pool_page(pp)) for pp in ts.object_pool_pages(anchor)]


def manifest(summary, table, node):
    part = next(p for p in summary['partitions'] if p['number'] == node)
    with open(part['tables'][table]['manifest'], encoding='utf-8') as f:
        return f.read().splitlines()


def sqlite_lines(con, schema, name):
    """User-table rows through SQLite, in manifest form."""
    cols = con.execute('SELECT COLTYPE, CODEPAGE FROM "SYSIBM.SYSCOLUMNS" WHERE TBCREATOR = ? '
                       'AND TBNAME = ? ORDER BY COLNO', (schema, name)).fetchall()
    out = []
    for row in con.execute('SELECT * FROM "%s.%s"' % (schema, name)):
        texts = []
        for (coltype, _), v in zip(cols, row):
            if v is None:
                texts.append('\\N')
            elif isinstance(v, bytes):
                texts.append(v.hex().upper())
            elif isinstance(v, float):
                texts.append(dbreader.float_text(v, coltype.strip() == 'REAL'))
            elif isinstance(v, int):
                texts.append(str(v))
            else:
                texts.append(dbreader.escape(v))
        out.append('\t'.join(texts))
    return out


class RowsAgree(unittest.TestCase):
    """Containers, SQLite and manifest hold the same rows."""

    def each_table(self):
        for key, summary in BUILT.items():
            con = sqlite3.connect(summary['sqlite'])
            for table in summary['tables']:
                schema, name = table.split('.')
                yield key, summary, con, table, schema, name

    def test_sqlite_rows_equal_manifest(self):
        for key, summary, con, table, schema, name in self.each_table():
            with self.subTest(db=key, table=table):
                want = []
                for p in summary['partitions']:
                    want += manifest(summary, table, p['number'])
                self.assertEqual(sqlite_lines(con, schema, name), want)

    def test_containers_decode_to_manifest(self):
        for key, summary, con, table, schema, name in self.each_table():
            for p in summary['partitions']:
                with self.subTest(db=key, table=table, node=p['number']):
                    dbdir = dbreader.database_dir(summary['instance_home'],
                                                  summary['instance'], summary['alias'],
                                                  p['number'])
                    self.assertEqual(dbdir, p['dbdir'])
                    self.assertEqual(dbreader.read_table(dbdir, con, schema, name),
                                     manifest(summary, table, p['number']))

    def test_record_forms_present(self):
        con = sqlite3.connect(BUILT['alltypes']['sqlite'])
        dbdir = BUILT['alltypes']['partitions'][0]['dbdir']
        cases = [('FORMS', ['compressed', 'pointers', 'overflows', 'empty_slots',
                            'tbdesc_pointer']),
                 ('DMSWIDE', ['compressed', 'pointers', 'overflows', 'empty_slots',
                              'unformatted']),
                 ('ADDED', ['absent'])]
        for name, forms in cases:
            stats = {}
            dbreader.read_table(dbdir, con, 'TEST', name, stats)
            for form in forms:
                with self.subTest(table=name, form=form):
                    self.assertGreater(stats.get(form, 0), 0)
        # every overflow record has its pointer
        stats = {}
        dbreader.read_table(dbdir, con, 'TEST', 'DMSWIDE', stats)
        self.assertEqual(stats['pointers'], stats['overflows'])

    def test_record_manifest_lists_every_record_of_the_object(self):
        for key, summary in BUILT.items():
            for table, info in summary['tables'].items():
                for p in summary['partitions']:
                    pt = p['tables'][table]
                    with self.subTest(db=key, table=table, node=p['number']):
                        pages = object_pages(p['dbdir'], pt['id'], info['tablespace'])
                        npages = dbreader.be32(dict(dbreader.slots(pages[0]))[0], 4)
                        got = []
                        for n, page in enumerate(pages[:npages]):
                            for slot, rec in dbreader.slots(page):
                                if rec is not None:
                                    got.append('%d %d %08x' % (n, slot, zlib.crc32(rec)))
                        with open(pt['records']) as f:
                            self.assertEqual(got, f.read().splitlines())

    def test_rows_spread_over_partitions(self):
        s = BUILT['parts']
        counts = [len(manifest(s, 'P.T1', n)) for n in (0, 1, 3)]
        self.assertEqual(sum(counts), 700)
        self.assertTrue(all(c > 100 for c in counts), counts)


class Variants(unittest.TestCase):
    """The storage and catalog variants of the variants sample."""

    @classmethod
    def setUpClass(cls):
        cls.s = BUILT['variants']
        cls.dbdir = cls.s['partitions'][0]['dbdir']
        cls.con = sqlite3.connect(cls.s['sqlite'])

    @classmethod
    def tearDownClass(cls):
        cls.con.close()

    def space(self, name):
        return next(t for t in dbreader.read_spcs(self.dbdir + 'SQLSPCS.1')
                    if t['name'] == name)

    def test_lobs_with_trailing_segments(self):
        for name in ('LOBTRAIL', 'LOBMIXED'):
            with self.subTest(table=name):
                stats = {}
                dbreader.read_table(self.dbdir, self.con, 'VAR', name, stats)
                self.assertGreater(stats.get('lob_trailing', 0), 20)
                self.assertGreater(stats.get('lob_trailing_gap', 0), 5)

    def test_object_table_entries_on_high_pages(self):
        # ids 0x11F and 0x120 of a 4 KiB tablespace with flag 0x100: object-table
        # pages 1 and 0x101 (the page takes bits 0xE0 of the id, shifted by 3)
        ts = self.space('DMS4KHI')
        self.assertEqual(ts['flags'], 0x102)
        t = dbreader.Tablespace(self.dbdir, ts)
        objtab, _ = t.emp_entries(t.map_page(1))
        pages = [a + i for a in objtab for i in range(t.E)]
        self.assertGreaterEqual(len(pages), 0x102)
        for table, oid, page, slot in (('VAR.LOBTRAIL', 0x11F, 1, 0x1F),
                                       ('VAR.HIGHID', 0x120, 0x101, 0x20)):
            with self.subTest(table=table):
                self.assertEqual(self.s['tables'][table]['id'], oid)
                recs = dict(dbreader.slots(t.map_page(pages[page])))
                self.assertEqual(dbreader.be16(recs[slot], 10), oid)
                self.assertEqual(t.objtab_entry(oid)['id'], oid)
        # without the flag the entry of 0x120 would be looked for on page 1
        self.assertIsNone(dict(dbreader.slots(t.map_page(pages[1]))).get(0x20))

    def test_negative_id_twins_come_first_and_name_no_container(self):
        records = dbreader.read_spcs(self.dbdir + 'SQLSPCS.1', negative=True)
        for name in ('DMS4KHI', 'SMSEBC'):
            with self.subTest(ts=name):
                same = [r for r in records if r['name'] == name]
                self.assertEqual(len(same), 2)
                twin, live = same
                self.assertEqual(twin['id'], -1 - live['id'])
                self.assertLess(records.index(twin), records.index(live))
                for c in twin['containers']:
                    self.assertFalse(os.path.exists(os.path.join(self.dbdir, c['path'])))
                self.assertEqual(self.space(name), live)

    def test_graphic_mixed_and_single_byte_ebcdic_bytes(self):
        ts = self.space('SMSEBC')
        page = dbreader.restore_cbits(next(dbreader.Tablespace(self.dbdir, ts).sms_pages(2)))
        recs = dict(dbreader.slots(page))
        row = dbreader.split_record(recs[4], dbreader.tbdesc(recs[3]))
        # the code pages' bytes as ICU's converters give them, blank-padded with
        # X'40' (single-byte) and X'4040' (double-byte)
        want = ['00000001', '4562456640404040', '455745754040455b4591', None, None,
                'c1c2c3400e456245660f4040', '8182400e4575454f0f40b7', 'c1c2c3404040',
                '818283']
        cols = dbreader.catalog(self.con, 'VAR', 'EBCDIC')[4]
        self.assertEqual([(c['CODEPAGE'], c['DBCSCODEPG']) for c in cols[1:]],
                         [(16684, 16684)] * 4 + [(930, 0)] * 2 + [(290, 0)] * 2)
        for i, hexval in enumerate(want):
            if hexval is not None:
                with self.subTest(column=cols[i]['NAME']):
                    self.assertEqual(row[i].hex(), hexval)

    def test_packed_descriptors_hold_the_catalog_defaults(self):
        versions = {'VAR.OLDDESC': 0x0900, 'VAR.NEWDESC': 0x0A01}
        for key, summary in BUILT.items():
            con = sqlite3.connect(summary['sqlite'])
            for table in summary['tables']:
                schema, name = table.split('.')
                with self.subTest(db=key, table=table):
                    pd, = con.execute('SELECT PACKED_DESC FROM "SYSIBM.SYSTABLES" WHERE '
                                      'CREATOR = ? AND NAME = ?', (schema, name)).fetchone()
                    self.assertEqual(dbreader.sbe16(pd, 4), versions.get(table, 0x0A00))
                    defaults = dbreader.packed_defaults(pd)
                    cols = dbreader.catalog(con, schema, name)[4]
                    want = {c['COLNO']: dbreader.default_text(c) for c in cols
                            if c['DEFAULT'] not in (None, 'NULL')}
                    got = {n: dbreader.value_text(b, cols[n]) for n, (b, _) in defaults.items()}
                    self.assertEqual(got, want)
                    for n, (_, ccsid) in defaults.items():
                        self.assertEqual(ccsid, cols[n]['CODEPAGE'] or 65535)
            con.close()

    def test_views_in_catalog_and_sqlite(self):
        for view, table in self.s['views'].items():
            schema, name = view.split('.')
            with self.subTest(view=view):
                row = self.con.execute('SELECT TYPE, COLCOUNT, TBSPACE, PACKED_DESC FROM '
                                       '"SYSIBM.SYSTABLES" WHERE CREATOR = ? AND NAME = ?',
                                       (schema, name)).fetchone()
                self.assertEqual(row, ('V', len(table['columns']), None, None))
                names = [r[0] for r in self.con.execute(
                    'SELECT NAME FROM "SYSIBM.SYSCOLUMNS" WHERE TBCREATOR = ? AND TBNAME = ? '
                    'ORDER BY COLNO', (schema, name))]
                self.assertEqual(names, table['columns'])
                with open(table['manifest'], encoding='utf-8') as f:
                    self.assertEqual(sqlite_lines(self.con, schema, name), f.read().splitlines())
        self.assertEqual(self.s['views']['VAR.V_HIGHID']['columns'], ['ID', 'LABEL'])
        # the tables of a tablespace (TYPE 'T') leave the views out
        types = {r[0] for r in self.con.execute('SELECT TYPE FROM "SYSIBM.SYSTABLES" WHERE '
                                                "TID = 0 AND TYPE = 'T'")}
        self.assertEqual(types, set())


class Storage(unittest.TestCase):

    def test_sms_file_names(self):
        dbdir = BUILT['alltypes']['partitions'][0]['dbdir']
        spaces = {t['name']: t for t in dbreader.read_spcs(dbdir + 'SQLSPCS.1')}
        names = set()
        for c in spaces['USERSPACE1']['containers']:
            for f in os.listdir(os.path.join(dbdir, c['path'])):
                self.assertRegex(f, r'^SQL\d{5}\.(DAT|LF|LB)$')
                names.add(f)
        # ALLTYPES (first table: id 2) and FORMS have long data; ADDED has none
        for f in ('SQL00002.DAT', 'SQL00002.LF', 'SQL00002.LB', 'SQL00003.LF',
                  'SQL00004.DAT'):
            self.assertIn(f, names)
        self.assertNotIn('SQL00004.LF', names)

    def test_object_ids(self):
        cases = [('alltypes', 'TEST.ALLTYPES', 2), ('alltypes', 'TEST.FORMS', 3),
                 ('alltypes', 'TEST.DMSWIDE', 4), ('alltypes', 'TEST.DMSMAP', 4),
                 ('alltypes', 'TEST.DMSLONGS', 5), ('alltypes', 'TEST.EMPTY', 2)]
        for key, table, tid in cases:
            with self.subTest(table=table):
                self.assertEqual(BUILT[key]['tables'][table]['id'], tid)

    def test_dms_object_table_and_pool_page_1(self):
        dbdir = BUILT['alltypes']['partitions'][0]['dbdir']
        for ts in dbreader.read_spcs(dbdir + 'SQLSPCS.1'):
            if ts['flags'] & 3 != 2:
                continue
            with self.subTest(ts=ts['name']):
                t = dbreader.Tablespace(dbdir, ts)
                p1 = t.map_page(1)
                self.assertEqual(p1[22], 0x40)
                self.assertEqual(dbreader.be16(p1, 20), 0xFFFF)
                self.assertEqual(dbreader.be32(p1, 16), 1)

    def test_indirect_extent_map_used(self):
        # DMSMAP has more extents than its first map extent holds
        dbdir = BUILT['alltypes']['partitions'][0]['dbdir']
        spaces = {t['name']: t for t in dbreader.read_spcs(dbdir + 'SQLSPCS.1')}
        t = dbreader.Tablespace(dbdir, spaces['DMSDATA'])
        entry = t.objtab_entry(4)
        ext = t.extents(entry['anchor'])
        self.assertGreater(len(ext), 1000 * (t.E - 1))
        self.assertEqual(len(set(ext)), len(ext))

    def test_extent_maps_come_before_the_extents_they_name(self):
        # An image gives pool pages in order: a reader places a data extent
        # only once it has met the map pages that name it, and the object
        # table before either.  The older order keeps maps after the data.
        from dbbuild import storage
        E = 2

        def placed(maps_after_data, extents):
            ts = storage.Tablespace({'name': 'T', 'type': 'DMS', 'pagesize': 4096,
                                     'extentsize': E,
                                     'maps_after_data': maps_after_data}, 3)
            tsi = storage.TablespaceImage(ts, None)
            anchor, pool = tsi.place_object(4, [None] * (extents * E), map_entries=1)
            tsi.objtab[4] = b''
            tsi.finish_dms()
            return tsi, anchor, pool

        def named(tsi, pp):
            return dbreader.Tablespace.emp_entries(dbreader.restore_cbits(tsi.pages[pp]))

        # Direct, single-indirect and double-indirect entries.
        for extents in (1, 40, 1972):
            with self.subTest(extents=extents):
                tsi, anchor, pool = placed(False, extents)
                objtab = named(tsi, 1)[0]
                self.assertLess(max(objtab), anchor)
                late, data, todo = [], [], [anchor + i for i in range(E)]
                while todo:
                    pp = todo.pop()
                    ents, level = named(tsi, pp)
                    late += [x for x in ents if x < pp]
                    if level == 1:
                        data += ents
                    else:
                        todo += [x + i for x in ents for i in range(E)]
                self.assertEqual(late, [])
                self.assertEqual(sorted(data), pool[::E])
        tsi, anchor, pool = placed(True, 40)
        self.assertGreater(anchor, max(pool))
        self.assertGreater(min(named(tsi, 1)[0]), anchor)

    def test_page_headers_and_page_zero(self):
        dbdir = BUILT['small']['partitions'][0]['dbdir']
        ts = next(t for t in dbreader.read_spcs(dbdir + 'SQLSPCS.1')
                  if t['name'] == 'USERSPACE1')
        pages = list(dbreader.Tablespace(dbdir, ts).sms_pages(2))
        for n, raw in enumerate(pages):
            with self.subTest(page=n):
                self.assertEqual(dbreader.be16(raw, 0), 48)
                self.assertTrue(dbreader.cbits_ok(raw))
        p0 = dbreader.restore_cbits(pages[0])
        recs = dict(dbreader.slots(p0))
        h = 48
        start = h + 20 + dbreader.sbe16(p0, h + 20)
        self.assertEqual(dbreader.be16(recs[0], 2), 32)
        self.assertEqual(start + 32, len(p0))
        self.assertEqual(dbreader.be32(recs[0], 4), len(pages))
        self.assertIsNone(recs[1])
        desc = dbreader.tbdesc(recs[3])
        self.assertEqual([c['code'] for c in desc], [1, 0x101, 0x100, 2, 0x105, 3])
        self.assertEqual(desc[3]['length'], (9 << 8) | 2)
        self.assertEqual([c['offset'] for c in desc], [0, 4, 8, 21, 27, 32])

    def test_tablespace_control_file(self):
        dbdir = BUILT['alltypes']['partitions'][0]['dbdir']
        with open(dbdir + 'SQLSPCS.1', 'rb') as f:
            raw = f.read()
        self.assertEqual(len(raw) % 65536, 0)
        spaces = {t['name']: t for t in dbreader.read_spcs(dbdir + 'SQLSPCS.1')}
        self.assertEqual(spaces['SYSCATSPACE']['id'], 0)
        self.assertEqual(spaces['TEMPSPACE1']['id'], 1)
        d = spaces['DMS8K']
        self.assertEqual((d['flags'] & 3, d['pagesize'], d['extent']), (2, 8192, 4))
        self.assertEqual([s['ids'] for s in d['stripes']], [[0, 1], [0, 1, 2]])
        self.assertEqual(d['stripes'][0]['last_extent'], 9)
        self.assertEqual((d['stripes'][1]['first_ref'], d['stripes'][0]['last_ref']), (5, 4))
        for c in d['containers']:
            self.assertEqual(c['header'], 4)
            size = os.path.getsize(os.path.join(dbdir, c['path']))
            self.assertEqual(size, c['pages'] * 8192)
        self.assertEqual([c['path'] for c in spaces['USERSPACE1']['containers']],
                         ['SQLT0002.0', 'SQLT0002.1', 'SQLT0002.2'])
        self.assertEqual(spaces['USERSPACE1']['flags'] & 3, 1)

    def test_single_header_page(self):
        dbdir = BUILT['header1']['partitions'][0]['dbdir']
        ts = next(t for t in dbreader.read_spcs(dbdir + 'SQLSPCS.1') if t['name'] == 'H1')
        for c in ts['containers']:
            self.assertEqual((c['type'], c['header']), (2, 1))
            size = os.path.getsize(os.path.join(dbdir, c['path']))
            self.assertEqual(size, c['pages'] * 16384)
            self.assertEqual((c['pages'] - 1) % 3, 0)

    def test_directories_and_nodes(self):
        s = BUILT['parts']
        home = s['instance_home']
        with open(os.path.join(home, 'sqllib', 'db2nodes.cfg')) as f:
            cfg = f.read().splitlines()
        host = cfg[0].split()[1]
        self.assertEqual(cfg, ['0 %s 0' % host, '1 %s 1' % host, '3 %s 0 n3' % host])
        with open(os.path.join(home, 'sqllib', 'sqldbdir', 'sqldbdir'), 'rb') as f:
            raw = f.read()
        self.assertEqual(raw[28:32], raw[-4:])
        ent = dbreader.read_dbdir(os.path.join(home, 'sqllib', 'sqldbdir', 'sqldbdir'))
        self.assertEqual((ent[0]['alias'], ent[0]['name']), ('PARTSA', 'PARTS'))
        for p in s['partitions']:
            self.assertTrue(p['dbdir'].endswith('/db2inst2/NODE%04d/SQL00001/' % p['number']))


class CommandLine(unittest.TestCase):

    def test_readme_setup_command_builds_small_sample(self):
        with open(os.path.join(TOOL, 'README.md')) as f:
            readme = f.read()
        m = re.search(r'```sh\n(python3 tools/db2build/db2build\.py [^\n]*small\.json[^\n]*)\n',
                      readme)
        self.assertIsNotNone(m, 'set-up command in README')
        root = os.path.dirname(os.path.dirname(TOOL))
        out = os.path.join(TMP, 'readme')
        cmd = m.group(1).replace('/tmp/db2sample', out).split()
        cmd[0] = sys.executable
        r = subprocess.run(cmd, cwd=root, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(os.path.join(out, 'db2.sqlite')))
        self.assertEqual(len(glob.glob(os.path.join(out, 'manifest', '*.txt'))), 1)
        # a second run into the same directory needs --force
        r = subprocess.run([c for c in cmd if c != '--force'], cwd=root,
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 2)


if __name__ == '__main__':
    unittest.main()

"""Byte encoders checked against the layouts, decoded by the tests' own
reader where one exists, and the fault knobs."""

import json
import os
import random
import shutil
import sqlite3
import struct
import tempfile
import unittest

from dbbuild import coltypes, layout, records
from dbbuild.build import build
from tests import dbreader


class Pages(unittest.TestCase):

    def test_check_bits_restore_original_bytes(self):
        rng = random.Random(5)
        for size in (4096, 8192, 16384, 32768):
            with self.subTest(page_size=size):
                page = bytearray(rng.randbytes(size))
                page[0:48] = bytes(48)      # masks live in the header
                original = bytes(page)
                layout.set_check_bits(page)
                self.assertTrue(dbreader.cbits_ok(page))
                restored = dbreader.restore_cbits(page)
                # everything but the two masks at 36-43 is as before
                self.assertEqual(restored[:36] + restored[44:], original[:36] + original[44:])

    def test_free_space_and_header(self):
        cases = [(4096, []), (8192, [b'\0' * 8 + b'abc']), (32768, [b'\0' * 20] * 3)]
        for size, recs in cases:
            with self.subTest(page_size=size, records=len(recs)):
                p = layout.DataPage(size)
                for r in recs:
                    p.add(layout.record(0, r, 1, 0))
                b = p.finish(7, 2, 7, 3)
                self.assertEqual(dbreader.be16(b, 0), 48)
                used = sum(8 + len(r) + 2 for r in recs)
                self.assertEqual(dbreader.be16(b, 50), size - 68 - used)
                self.assertEqual(dbreader.sbe16(b, 48), len(recs))
                self.assertEqual((dbreader.be32(b, 16), dbreader.be16(b, 20), b[22],
                                  dbreader.be32(b, 28), dbreader.be32(b, 32)), (7, 2, 0, 7, 3))

    def test_page_refuses_a_256th_slot(self):
        p = layout.DataPage(32768)
        for _ in range(255):
            self.assertIsNotNone(p.add(layout.pointer_record(1, 2)))
        self.assertIsNone(p.add(layout.pointer_record(1, 2)))

    def test_pointer_record(self):
        r = layout.pointer_record(0x123, 5)
        self.assertEqual(r[0] & 0xF, 2)
        self.assertEqual(dbreader.be32(r, 4), 0x00012305)


class Values(unittest.TestCase):

    def col(self, typ, **kw):
        return coltypes.Column(dict(name='C', type=typ, **kw), 0, 1208, 1200)

    def test_stored_forms(self):
        cases = [
            ('DECIMAL(5,2)', '-123.45', '12345d', '-123.45'),
            ('DECIMAL(6,2)', '-1.5', '0000150d', '-1.50'),
            ('DECIMAL(11,0)', '0', '00000000000c', '0'),
            ('DECIMAL(4,4)', '0.0001', '00001c', '0.0001'),
            ('DATE', '2005-11-28', '20051128', '2005-11-28'),
            ('TIME', '24.00.00', '240000', '24.00.00'),
            ('TIMESTAMP', '2005-11-28-13.45.30.123456', '20051128134530123456',
             '2005-11-28-13.45.30.123456'),
            ('SMALLINT', -5, 'fffb', '-5'),
            ('REAL', 0.1, '3dcccccd', '0.1'),
            ('DOUBLE', 1e16, '4341c37937e08000', '1e+16'),
            ('CHAR(4)', 'ab', '61622020', 'ab  '),
            ('GRAPHIC(2)', 'x', '00780020', 'x '),
            ('VARCHAR(9) FOR BIT DATA', {'hex': '00ff'}, '00ff', '00FF'),
            ('VARCHAR(9)', 'a\tb\\', '6109625c', 'a\\tb\\\\'),
        ]
        for typ, raw, hexval, text in cases:
            with self.subTest(type=typ, value=raw):
                c = self.col(typ)
                v = c.parse(raw)
                self.assertEqual(c.value_bytes(v).hex(), hexval)
                self.assertEqual(c.text(v), text)

    def test_out_of_range_values_refused(self):
        cases = [('SMALLINT', 40000), ('DECIMAL(3,1)', '100'), ('CHAR(2)', 'abc'),
                 ('TIME', '24.00.01'), ('VARGRAPHIC(1)', 'ab')]
        for typ, raw in cases:
            with self.subTest(type=typ):
                self.assertRaises(ValueError, self.col(typ).parse, raw)

    def test_descriptor_entries(self):
        cases = [('DECIMAL(11,3)', 2, (11 << 8) | 3, 6), ('DECIMAL(10,0)', 2, 10 << 8, 6),
                 ('GRAPHIC(3)', 0x200, 6, 6), ('VARCHAR(40)', 0x101, 40, 4),
                 ('LONG VARGRAPHIC', 0x202, 20, 4), ('DBCLOB(10K)', 0x203, 60, 4),
                 ('BLOB(1M)', 0x108, 60, 4), ('CLOB(1M)', 0x109, 60, 4),
                 ('REAL', 4, 4, 4), ('DOUBLE', 3, 8, 8), ('BIGINT', 5, 8, 8),
                 ('TIMESTAMP', 0x107, 10, 10)]
        for typ, code, length, size in cases:
            with self.subTest(type=typ):
                c = self.col(typ)
                self.assertEqual((c.code, c.desc_length, c.fixed_size), (code, length, size))

    def test_lob_segments_read_back(self):
        # A LOB of 3,000 bytes: segment 0 holds 1,024 bytes, segment 1 the
        # remaining 1,976 of its 2 KiB.  With trailing segments after one
        # forward segment, 6,656 bytes leave 5.5 KiB: 6 KiB in entries 2
        # (2 KiB) and 3 (4 KiB), entry 1 unused, read largest first.
        used, free = 'u', '-'
        cases = [(0, None, 1, 0, free), (1024, None, 1, 0, used), (3000, None, 2, 0, used * 2),
                 (40000, None, 4, 0, used * 4),
                 (6656, 1, 2, 2, used + free + used * 2),
                 (3000, 1, 2, 1, used + free + used),
                 (1024 + 2048 + 3000, 5, 3, 2, used * 4),
                 (1024 + 5 * 1024, 1, 2, 2, used + used + free + used),
                 (700, 0, 1, 1, used), (3072, 2, 2, 0, used * 2)]
        for length, forward, nseg, ntrail, pattern in cases:
            with self.subTest(length=length, forward=forward):
                obj = records.LongObject(1024)
                obj.put(b'x' * 100)          # something before the value
                data = bytes(random.Random(length).randbytes(length))
                d = records.lob_descriptor(obj, data, forward)
                ents = [dbreader.be32(d, o) for o in range(56, len(d), 4)]
                self.assertEqual((d[2], d[20], d[21]), (nseg, ntrail, 0))
                self.assertEqual(''.join(free if e == 0xFFFFFFFF else used for e in ents),
                                 pattern)
                buf = bytes(obj.buf) + bytes(-len(obj.buf) % 4096)
                page = lambda p: buf[p * 4096:(p + 1) * 4096]
                self.assertEqual(dbreader.lob_value(d, page, 4096), data)

    def test_long_field_reads_back_across_pages(self):
        obj = records.LongObject(512)
        obj.put(b'y' * 4500)
        data = bytes(range(256)) * 20
        d = records.lf_descriptor(obj, data)
        self.assertEqual((len(d), dbreader.be32(d, 8)), (20, 9))
        buf = bytes(obj.buf) + bytes(-len(obj.buf) % 4096)
        page = lambda p: buf[p * 4096:(p + 1) * 4096]
        self.assertEqual(dbreader.lf_value(d, page, 4096), data)


class MapOnly(dbreader.Tablespace):
    """The tests' extent-map walk over pages held in memory."""

    def __init__(self, pages, page_size, extent_size):
        self.pages, self.P, self.E = pages, page_size, extent_size

    def pool_page(self, pp):
        return bytes(self.pages[pp])


class ExtentMaps(unittest.TestCase):

    def walk(self, nextents, page_size=4096, e=2, per_page=None):
        counter = [10 ** 7]

        def alloc():
            counter[0] += e
            return counter[0]
        ext = [i * e for i in range(nextents)]
        anchor, pages = layout.build_extent_map(page_size, e, ext, alloc, 9, 3, per_page)
        for p in pages.values():
            self.assertEqual(p[22], 0x40)
        self.pages = pages
        return MapOnly(pages, page_size, e).extents(anchor), ext

    def test_direct_single_and_double_indirect(self):
        # 4 KiB, extent size 2: 1,000 direct entries, 2,000 per single-indirect
        # entry, 984 single-indirect entries before the double-indirect ones.
        for n in (0, 1, 1000, 1001, 5000, 1000 + 984 * 2000 + 4001):
            with self.subTest(extents=n):
                got, want = self.walk(n)
                self.assertEqual(got, want)

    def test_few_entries_a_page_make_deep_maps_of_small_objects(self):
        # One entry a page, extent size 2: one direct entry, two per
        # single-indirect entry, so 1 + 984 * 2 extents fill the single
        # indirect entries and three more need a second-level extent.
        for n, levels in ((1, {0, 1}), (2, {0, 1}), (1 + 984 * 2, {0, 1}), (1 + 984 * 2 + 3, {0, 1, 2})):
            with self.subTest(extents=n):
                got, want = self.walk(n, per_page=1)
                self.assertEqual(got, want)
                seen = {struct.unpack_from('>I', p, 48 + 4)[0] for p in self.pages.values()}
                self.assertEqual(seen, levels)
        with self.assertRaises(ValueError):
            self.walk(3, per_page=0)

    def test_object_table_position(self):
        cases = [(0x0123, 4096, 0, (1, 0x23)), (0x0123, 8192, 0, (4, 0x23)),
                 (0x0123, 16384, 0, (2, 0x23)), (0x0123, 32768, 0, (1, 0x23)),
                 (4, 4096, 0, (0, 4)),
                 (0x0123, 4096, 0x102, (0x101, 0x23)), (0x001F, 4096, 0x102, (0, 0x1F)),
                 (0x01E0, 4096, 0x102, (0x701, 0xE0)), (0x0123, 8192, 0x102, (4, 0x23))]
        for oid, size, flags, want in cases:
            with self.subTest(id=oid, page_size=size, flags=flags):
                self.assertEqual(layout.objtab_position(oid, size, flags), want)

    def test_old_object_table_entry(self):
        e = layout.objtab_entry(1, 3, 4, 100, 102, (5, 6, 200, 202), (5, 6, 300, 302), old=True)
        self.assertEqual((e[2], e[15], dbreader.be32(e, 12)), (0x4F, 1, 1))
        self.assertEqual(struct.unpack_from('>HHII', e, 16), (3, 4, 100, 102))
        self.assertEqual(struct.unpack_from('>HHI', e, 88), (5, 6, 300))
        e = layout.objtab_entry(0, 3, 4, 100, 102, (5, 6, 200, 202), (5, 6, 300, 302))
        self.assertEqual((e[3], dbreader.be32(e, 8), dbreader.be32(e, 16)), (0, 100, 102))
        self.assertEqual((dbreader.be16(e, 66), dbreader.be32(e, 68), dbreader.be32(e, 92)),
                         (6, 200, 300))


FAULTY = {
    'tablespaces': [
        {'name': 'SMS1', 'type': 'SMS', 'extentsize': 2, 'containers': ['a', 'b']},
        {'name': 'DMS1', 'type': 'DMS', 'extentsize': 2, 'containers': ['d0', 'd1']}],
    'tables': [
        {'schema': 'F', 'name': name, 'tablespace': ts,
         'columns': [{'name': 'K', 'type': 'INTEGER'}, {'name': 'V', 'type': 'CHAR(200)'}],
         'generate': {'count': 200, 'seed': 1}}
        for name, ts in (('S', 'SMS1'), ('D', 'DMS1'))],
    'faults': [
        {'fault': 'bad_check_bits', 'table': 'F.S', 'page': 1, 'sector': 3},
        {'fault': 'unformatted_page', 'table': 'F.D', 'page': 2},
        {'fault': 'bad_slot_directory', 'table': 'F.D', 'page': 3, 'mode': 'count'},
        {'fault': 'bad_slot_directory', 'table': 'F.S', 'page': 4},
        {'fault': 'truncate_container', 'tablespace': 'DMS1', 'container': 1,
         'keep_bytes': 10000},
        {'fault': 'missing_container', 'tablespace': 'SMS1', 'table': 'F.S', 'container': 1},
        {'fault': 'dbdir_stamp'}]}


class Faults(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='db2build-faults-')
        cls.s = build(json.loads(json.dumps(FAULTY)), cls.tmp)
        cls.applied = {(f['fault'], f.get('table')): f for f in cls.s['faults']}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def page(self, fault, table, size=4096):
        f = self.applied[fault, table]
        with open(f['file'], 'rb') as fh:
            fh.seek(f['offset'])
            return fh.read(size)

    def test_bad_check_bit(self):
        p = self.page('bad_check_bits', 'F.S')
        self.assertEqual(dbreader.be16(p, 0), 48)
        self.assertFalse(dbreader.cbits_ok(p))
        self.assertEqual(p[3 * 512] & 1, 0)

    def test_unformatted_page(self):
        p = self.page('unformatted_page', 'F.D')
        self.assertEqual(dbreader.be16(p, 0), 0xFFFF)
        self.assertEqual(dbreader.slots(p), [])

    def test_damaged_slot_directories(self):
        p = self.page('bad_slot_directory', 'F.D')
        self.assertEqual(dbreader.sbe16(p, 48), 0x7FFF)
        p = self.page('bad_slot_directory', 'F.S')
        n = dbreader.sbe16(p, 48)
        entries = [dbreader.be16(p, 68 + 2 * i) for i in range(n)]
        self.assertIn(4096, entries)
        self.assertTrue(dbreader.cbits_ok(p))

    def test_truncated_and_missing_containers(self):
        dbdir = self.s['partitions'][0]['dbdir']
        self.assertEqual(os.path.getsize(os.path.join(dbdir, 'd1')), 10000)
        self.assertFalse(os.path.exists(os.path.join(dbdir, 'b', 'SQL00002.DAT')))
        self.assertTrue(os.path.exists(os.path.join(dbdir, 'a', 'SQL00002.DAT')))

    def test_directory_stamp(self):
        home = os.path.join(self.tmp, 'db', 'db2inst1', 'NODE0000', 'sqldbdir', 'sqldbdir')
        with open(home, 'rb') as f:
            raw = f.read()
        self.assertNotEqual(raw[28:32], raw[-4:])


RECORD_FAULTS = {
    'tablespaces': [
        {'name': 'SMS1', 'type': 'SMS', 'extentsize': 4, 'containers': ['a']},
        {'name': 'DMS1', 'type': 'DMS', 'extentsize': 4, 'containers': ['d0']}],
    'tables': [
        {'schema': 'R', 'name': name, 'tablespace': ts,
         'columns': [{'name': 'K', 'type': 'INTEGER'}, {'name': 'V', 'type': 'CHAR(200)'}],
         'generate': {'count': 200, 'seed': 2}}
        for name, ts in (('C', 'SMS1'), ('T', 'SMS1'), ('F', 'SMS1'), ('I', 'DMS1'),
                         ('O', 'DMS1'), ('H', 'DMS1'), ('L', 'SMS1'))],
    'faults': [
        {'fault': 'page_count', 'table': 'R.C', 'count': 0xFFFFFFFF},
        {'fault': 'record_type', 'table': 'R.T', 'page': 2, 'slot': 1},
        {'fault': 'record_format', 'table': 'R.F', 'page': 0},
        {'fault': 'slot_into_directory', 'table': 'R.I', 'page': 1, 'slot': 3},
        {'fault': 'overlapping_slot', 'table': 'R.O', 'page': 1, 'slot': 2},
        {'fault': 'header_length', 'table': 'R.H', 'page': 1, 'value': 5000},
        {'fault': 'fixed_length', 'table': 'R.L', 'page': 1, 'slot': 2}]}


class RecordFaults(unittest.TestCase):
    """Each fault changes the bytes it names, as a reader sees them once the
    check bits are restored, and leaves the check bits sound."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='db2build-records-')
        cls.s = build(json.loads(json.dumps(RECORD_FAULTS)), cls.tmp)
        cls.applied = {f['table']: f for f in cls.s['faults']}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def page(self, table):
        f = self.applied[table]
        with open(f['file'], 'rb') as fh:
            fh.seek(f['offset'])
            p = fh.read(4096)
        self.assertTrue(dbreader.cbits_ok(p))
        return dbreader.restore_cbits(p)

    def entry(self, p, slot):
        return dbreader.be16(p, 68 + 2 * slot)

    def test_record_faults(self):
        p = self.page('R.C')
        self.assertEqual(dbreader.be32(p, 68 + self.entry(p, 0) + 4), 0xFFFFFFFF)
        p = self.page('R.T')
        self.assertEqual(p[68 + self.entry(p, 1)], 0x07)
        p = self.page('R.F')
        self.assertEqual(p[68 + self.entry(p, 4) + 4], 3)       # the first row of page 0
        self.assertEqual(self.entry(self.page('R.I'), 3), 0)
        p = self.page('R.O')
        self.assertEqual(self.entry(p, 2), self.entry(p, 0))
        self.assertEqual(dbreader.be16(self.page('R.H'), 0), 5000)
        p = self.page('R.L')
        self.assertEqual(dbreader.be16(p, 68 + self.entry(p, 2) + 6), 0x7FFF)


class CatalogFaults(unittest.TestCase):
    """A catalog fault changes the one cell it names in the SQLite file and
    nothing else; a fault that names no row ends the build."""

    def desc(self, faults):
        return {'tablespaces': [{'name': 'USERSPACE1', 'type': 'SMS', 'containers': ['a']}],
                'tables': [{'schema': 'R', 'name': name,
                            'columns': [{'name': 'K', 'type': 'INTEGER'}, {'name': 'V', 'type': 'CHAR(8)'}],
                            'rows': [[1, 'a']]} for name in ('A', 'B')],
                'faults': faults}

    def test_each_fault_changes_its_cell_alone(self):
        tmp = tempfile.mkdtemp(prefix='db2build-catalog-')
        self.addCleanup(shutil.rmtree, tmp, True)
        build(self.desc([
            {'fault': 'catalog_value', 'table': 'R.A', 'column': 'V', 'field': 'CODEPAGE', 'value': None},
            {'fault': 'catalog_value', 'table': 'R.B', 'column': 'K', 'field': 'COLNO', 'value': 255},
            {'fault': 'catalog_value', 'table': 'R.B', 'field': 'FID', 'value': 77},
            {'fault': 'dbcfg_value', 'value': 'abc'}]), tmp)
        con = sqlite3.connect(os.path.join(tmp, 'db2.sqlite'))
        cols = dict(((t, n), (cp, no)) for t, n, cp, no in con.execute(
            'SELECT TBNAME, NAME, CODEPAGE, COLNO FROM "SYSIBM.SYSCOLUMNS" WHERE TBCREATOR = \'R\''))
        self.assertEqual(cols[('A', 'V')], (None, 1))
        self.assertEqual(cols[('B', 'K')], (0, 255))
        self.assertEqual(cols[('A', 'K')], (0, 0))
        self.assertEqual(cols[('B', 'V')], (1208, 1))
        fids = dict(con.execute('SELECT NAME, FID FROM "SYSIBM.SYSTABLES" WHERE CREATOR = \'R\''))
        self.assertEqual(fids['B'], 77)
        self.assertNotEqual(fids['A'], 77)
        self.assertEqual(con.execute('SELECT VALUE FROM "STANDIN.DBCFG" WHERE TOKEN = 101').fetchall(), [('abc',)])
        con.close()

    def test_catalog_columns_adds_or_removes_rows_and_colcount_follows(self):
        tmp = tempfile.mkdtemp(prefix='db2build-catalog-')
        self.addCleanup(shutil.rmtree, tmp, True)
        build(self.desc([{'fault': 'catalog_columns', 'table': 'R.A', 'count': 4},
                         {'fault': 'catalog_columns', 'table': 'R.B', 'count': 1}]), tmp)
        con = sqlite3.connect(os.path.join(tmp, 'db2.sqlite'))
        cols = {}
        for t, n, no, ty in con.execute('SELECT TBNAME, NAME, COLNO, COLTYPE FROM "SYSIBM.SYSCOLUMNS" '
                                        'WHERE TBCREATOR = \'R\' ORDER BY TBNAME, COLNO'):
            cols.setdefault(t, []).append((n, no, ty.strip()))
        self.assertEqual(cols['A'], [('K', 0, 'INTEGER'), ('V', 1, 'CHAR'), ('ADDED2', 2, 'CHAR'),
                                     ('ADDED3', 3, 'CHAR')])
        self.assertEqual(cols['B'], [('K', 0, 'INTEGER')])
        counts = dict(con.execute('SELECT NAME, COLCOUNT FROM "SYSIBM.SYSTABLES" WHERE CREATOR = \'R\''))
        self.assertEqual(counts, {'A': 4, 'B': 1})
        con.close()

    def test_fault_naming_no_row_ends_the_build(self):
        tmp = tempfile.mkdtemp(prefix='db2build-catalog-')
        self.addCleanup(shutil.rmtree, tmp, True)
        with self.assertRaisesRegex(ValueError, 'matches 0 rows'):
            build(self.desc([{'fault': 'catalog_value', 'table': 'R.A', 'column': 'X', 'field': 'COLNO',
                              'value': 1}]), tmp)


if __name__ == '__main__':
    unittest.main()

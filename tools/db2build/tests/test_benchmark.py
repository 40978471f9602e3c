"""The benchmark build: its containers hold the rows of its csv files, in
order, whatever the number of workers, and it writes none of the files
that only the tests read."""

import gzip
import os
import re
import shutil
import sqlite3
import tempfile
import unittest
from unittest import mock

from dbbuild import benchmark
from dbbuild.build import build
from tests import dbreader

COLUMNS = [{'name': 'K', 'type': 'INTEGER', 'not_null': True},
           {'name': 'S', 'type': 'SMALLINT'},
           {'name': 'B', 'type': 'BIGINT'},
           {'name': 'D', 'type': 'DECIMAL(9,2)'},
           {'name': 'R', 'type': 'REAL'},
           {'name': 'F', 'type': 'DOUBLE'},
           {'name': 'C', 'type': 'CHAR(6)'},
           {'name': 'V', 'type': 'VARCHAR(30)'},
           {'name': 'X', 'type': 'VARCHAR(8) FOR BIT DATA'},
           {'name': 'W', 'type': 'DATE'},
           {'name': 'T', 'type': 'TIME'},
           {'name': 'Z', 'type': 'TIMESTAMP'}]

GIVEN = [[1, 2, 3, '4.50', 1.5, -2.25, 'a"b', 'say "hi", "bye"', {'hex': '00ff'},
          '2005-11-28', '13.45.30', '2005-11-28-13.45.30.000123'],
         [2, None, None, None, None, None, None, '', None, None, None, None]]


def _description(count):
    # Extents of two pages over three containers: chunks end inside
    # extents, and page 0 and the padding lie in different files.
    return {
        'database': 'BENCHT',
        'tablespaces': [{'name': 'USERSPACE1', 'type': 'SMS', 'pagesize': 4096,
                         'extentsize': 2, 'containers': ['s0', 's1', 's2']},
                        {'name': 'D', 'type': 'DMS', 'pagesize': 4096,
                         'extentsize': 2, 'containers': ['d0', 'd1']}],
        'tables': [{'schema': 'S', 'name': 'GEN', 'columns': COLUMNS,
                    'generate': {'count': count, 'seed': 3}},
                   {'schema': 'S', 'name': 'GIVEN', 'columns': COLUMNS, 'rows': GIVEN},
                   {'schema': 'S', 'name': 'DMS', 'columns': COLUMNS, 'tablespace': 'D',
                    'generate': {'count': count // 2, 'seed': 4}}],
        'views': [{'schema': 'S', 'name': 'V1', 'table': 'S.GEN', 'columns': ['K']}]}


_FIELD = re.compile(r'"((?:[^"]|"")*)"|([^,]*)')


def csv_fields(line):
    """Fields of a line of PostgreSQL's csv form: None for an unquoted
    empty field, the text of a quoted one."""
    out, pos = [], 0
    while True:
        m = _FIELD.match(line, pos)
        quoted, plain = m.group(1), m.group(2)
        out.append(quoted.replace('""', '"') if quoted is not None else (plain or None))
        pos = m.end()
        if pos == len(line):
            return out
        assert line[pos] == ',', line
        pos += 1


def manifest_text(field, coltype):
    """A csv field in the manifest form of the reader of the tests."""
    if field is None:
        return '\\N'
    if coltype == 'TIME':
        return field.replace(':', '.')
    if coltype == 'TIMESTMP':
        day, clock = field.split(' ')
        return day + '-' + clock.replace(':', '.')
    if coltype == 'VARCHAR' and field.startswith('\\x'):
        return field[2:].upper()
    if coltype in ('CHAR', 'VARCHAR'):
        return dbreader.escape(field)
    return field


class Benchmark(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='db2build-bench-')

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _build(self, count, workers):
        out = os.path.join(self.tmp, 'db')
        with mock.patch.object(benchmark, 'CHUNK_ROWS', 50):
            summary = build(_description(count), out, force=True, benchmark=True,
                            workers=workers)
        files = {}
        for d, _, names in os.walk(out):
            for n in names:
                with open(os.path.join(d, n), 'rb') as f:
                    files[os.path.relpath(os.path.join(d, n), out)] = f.read()
        return summary, files

    def test_containers_hold_the_csv_rows(self):
        # 0 rows: page 0 alone; 30: part of one chunk; 1000: twenty
        # chunks, made by the building process alone or by two workers.
        for count in (0, 30, 1000):
            for workers in (1, 2):
                with self.subTest(rows=count, workers=workers):
                    summary, _ = self._build(count, workers)
                    part = summary['partitions'][0]
                    con = sqlite3.connect(summary['sqlite'])
                    types = [r[0].strip() for r in con.execute(
                        'SELECT COLTYPE FROM "SYSIBM.SYSCOLUMNS" WHERE TBNAME = ? ORDER BY COLNO',
                        ('GEN',))]
                    for table, want in (('S.GEN', count), ('S.GIVEN', len(GIVEN)),
                                        ('S.DMS', count // 2)):
                        with gzip.open(part['tables'][table]['csv'], 'rt', encoding='utf-8') as f:
                            lines = f.read().splitlines()
                        got = dbreader.read_table(part['dbdir'], con, 'S', table[2:])
                        self.assertEqual(len(got), want)
                        self.assertEqual(got, ['\t'.join(manifest_text(v, t) for v, t in
                                                         zip(csv_fields(line), types))
                                               for line in lines])
                        self.assertEqual(summary['tables'][table]['rows'], want)
                        # the SQLite table is there for the catalog, empty
                        self.assertEqual(con.execute('SELECT count(*) FROM "%s"' % table)
                                         .fetchone()[0], 0)
                    con.close()
                    # the chunks come back in order
                    with gzip.open(part['tables']['S.GEN']['csv'], 'rt', encoding='utf-8') as f:
                        keys = [int(line.split(',')[0]) for line in f]
                    self.assertEqual(keys, list(range(1, count + 1)))

    def test_files_do_not_depend_on_the_workers(self):
        _, one = self._build(1000, 1)
        _, three = self._build(1000, 3)
        self.assertEqual(sorted(one), sorted(three))
        for path in one:
            self.assertEqual(one[path], three[path], path)
        self.assertFalse([p for p in one if p.startswith(('manifest', 'records', 'rows-'))])

    def test_csv_text_of_given_values(self):
        summary, files = self._build(0, 1)
        self.assertEqual(gzip.decompress(files['csv/S.GIVEN.csv.gz']).decode('utf-8').splitlines(), [
            '1,2,3,4.50,1.5,-2.25,"a""b   ","say ""hi"", ""bye""",\\x00ff,2005-11-28,'
            '13:45:30,2005-11-28 13:45:30.000123',
            '2,,,,,,,"",,,,'])


if __name__ == '__main__':
    unittest.main()

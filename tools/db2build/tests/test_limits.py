"""Values at the limits of every type: the manifest, the SQLite rows and the
stored bytes agree exactly, and a value that a column cannot store is
refused with its table, row and column."""

import json
import os
import shutil
import sqlite3
import tempfile
import unittest

from dbbuild.build import build
from tests import dbreader
from tests.test_database import sqlite_lines

NINES = '9' * 31

# type, value as the description gives it, manifest text, stored bytes
LIMITS = [
    ('SMALLINT', -32768, '-32768', '8000'),
    ('SMALLINT', 32767, '32767', '7fff'),
    ('INTEGER', -2147483648, '-2147483648', '80000000'),
    ('INTEGER', 2147483647, '2147483647', '7fffffff'),
    ('BIGINT', -9223372036854775808, '-9223372036854775808', '8000000000000000'),
    ('BIGINT', 9223372036854775807, '9223372036854775807', '7fffffffffffffff'),
    ('DECIMAL(31,0)', NINES, NINES, NINES + 'c'),
    ('DECIMAL(31,0)', '-' + NINES, '-' + NINES, NINES + 'd'),
    ('DECIMAL(31,31)', '0.' + NINES, '0.' + NINES, NINES + 'c'),
    ('DECIMAL(31,31)', '-.' + NINES, '-0.' + NINES, NINES + 'd'),
    ('DECIMAL(31,31)', '0.' + '0' * 30 + '1', '0.' + '0' * 30 + '1', '0' * 30 + '1c'),
    # more digits than Python's default decimal context keeps
    ('DECIMAL(31,6)', '-1234567890123456789012345.000001',
     '-1234567890123456789012345.000001', '1234567890123456789012345000001d'),
    ('DECIMAL(31,6)', '9999999999999999999999999.999999',
     '9999999999999999999999999.999999', NINES + 'c'),
    ('REAL', 3.4028234e38, '3.4028235e+38', '7f7fffff'),
    ('REAL', '-3.4028235e38', '-3.4028235e+38', 'ff7fffff'),
    ('REAL', 1.17549435e-38, '1.1754944e-38', '00800000'),
    ('REAL', 1.4e-45, '1e-45', '00000001'),
    ('REAL', -0.0, '-0', '80000000'),
    ('DOUBLE', 1.7976931348623157e308, '1.7976931348623157e+308', '7fefffffffffffff'),
    ('DOUBLE', -1.7976931348623157e308, '-1.7976931348623157e+308', 'ffefffffffffffff'),
    ('DOUBLE', 2.2250738585072014e-308, '2.2250738585072014e-308', '0010000000000000'),
    ('DOUBLE', 5e-324, '5e-324', '0000000000000001'),
    ('DOUBLE', -0.0, '-0', '8000000000000000'),
    ('DOUBLE', 2, '2', '4000000000000000'),
    ('DATE', '0001-01-01', '0001-01-01', '00010101'),
    ('DATE', '9999-12-31', '9999-12-31', '99991231'),
    ('TIME', '00.00.00', '00.00.00', '000000'),
    ('TIME', '24.00.00', '24.00.00', '240000'),
    ('TIMESTAMP', '0001-01-01-00.00.00.000000', '0001-01-01-00.00.00.000000',
     '00010101000000000000'),
    ('TIMESTAMP', '9999-12-31-23.59.59.999999', '9999-12-31-23.59.59.999999',
     '99991231235959999999'),
]

# type, value, what the message says
REFUSED = [
    ('DECIMAL(31,0)', '1' + '0' * 31, 'does not fit DECIMAL(31,0)'),
    ('DECIMAL(31,31)', '1', 'does not fit DECIMAL(31,31)'),
    ('DECIMAL(31,6)', '1.0000001', 'more than 6 digits after the point'),
    ('DECIMAL(5,2)', 'abc', 'not a decimal number'),
    ('REAL', '3.5e38', 'out of the range of REAL'),
    ('REAL', 1e-50, 'too small for REAL'),
    ('DOUBLE', '1e309', 'not a finite number'),
    ('SMALLINT', 32768, 'out of range for SMALLINT'),
    ('BIGINT', 9223372036854775808, 'out of range for BIGINT'),
    ('INTEGER', 1.5, 'not an integer'),
    ('DATE', '2005-02-29', 'day is out of range'),
    ('TIME', '24.00.01', 'bad TIME'),
]


def description(columns, rows):
    return json.loads(json.dumps({
        'tablespaces': [{'name': 'USERSPACE1', 'type': 'SMS', 'extentsize': 2}],
        'tables': [{'schema': 'T', 'name': 'LIMITS', 'columns': columns, 'rows': rows}]}))


class Limits(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='db2build-limits-')
        cols = [{'name': 'C%02d' % i, 'type': typ} for i, (typ, _, _, _) in enumerate(LIMITS)]
        cls.s = build(description(cols, [[v for _, v, _, _ in LIMITS]]), cls.tmp)
        cls.dbdir = cls.s['partitions'][0]['dbdir']
        cls.con = sqlite3.connect(cls.s['sqlite'])

    @classmethod
    def tearDownClass(cls):
        cls.con.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def stored_record(self):
        ts = next(t for t in dbreader.read_spcs(self.dbdir + 'SQLSPCS.1')
                  if t['name'] == 'USERSPACE1')
        page = dbreader.restore_cbits(next(dbreader.Tablespace(self.dbdir, ts).sms_pages(2)))
        recs = dict(dbreader.slots(page))
        return dbreader.split_record(recs[4], dbreader.tbdesc(recs[3]))

    def test_manifest_sqlite_and_bytes_agree(self):
        with open(self.s['partitions'][0]['tables']['T.LIMITS']['manifest'],
                  encoding='utf-8') as f:
            manifest = f.read().splitlines()
        self.assertEqual(len(manifest), 1)
        texts = manifest[0].split('\t')
        sqlite_texts = sqlite_lines(self.con, 'T', 'LIMITS')[0].split('\t')
        read_texts = dbreader.read_table(self.dbdir, self.con, 'T', 'LIMITS')[0].split('\t')
        stored = self.stored_record()
        sqlite_row = self.con.execute('SELECT * FROM "T.LIMITS"').fetchone()
        for i, (typ, value, text, hexval) in enumerate(LIMITS):
            with self.subTest(type=typ, value=value):
                self.assertEqual(texts[i], text)
                if typ in ('REAL', 'DOUBLE'):
                    # a floating value in SQLite, whatever the description gave
                    self.assertIsInstance(sqlite_row[i], float)
                self.assertEqual(sqlite_texts[i], text)
                self.assertEqual(read_texts[i], text)
                self.assertEqual(stored[i].hex(), hexval)

    def test_values_that_cannot_be_stored_are_refused(self):
        out = os.path.join(self.tmp, 'refused')
        for typ, value, says in REFUSED:
            with self.subTest(type=typ, value=value):
                desc = description([{'name': 'ID', 'type': 'INTEGER'}, {'name': 'V', 'type': typ}],
                                   [[1, None], [2, value]])
                with self.assertRaises(ValueError) as cm:
                    build(desc, out, force=True)
                msg = str(cm.exception)
                self.assertIn('T.LIMITS row 2 column V: ', msg)
                self.assertIn(says, msg)

    def test_defaults_and_nulls_refused_with_their_column(self):
        cases = [([{'name': 'V', 'type': 'REAL', 'default': '1e39'}], [],
                  'T.LIMITS column V: '),
                 ([{'name': 'V', 'type': 'INTEGER', 'not_null': True}], [[None]],
                  'T.LIMITS row 1 column V: NULL in a NOT NULL column')]
        for cols, rows, says in cases:
            with self.subTest(says=says):
                with self.assertRaises(ValueError) as cm:
                    build(description(cols, rows), os.path.join(self.tmp, 'refused'), force=True)
                self.assertIn(says, str(cm.exception))


if __name__ == '__main__':
    unittest.main()

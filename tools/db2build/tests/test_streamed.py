"""Plain tables are written while their rows come: the files must be those
of the in-memory path, and memory must not grow with the rows."""

import os
import shutil
import tempfile
import tracemalloc
import unittest
from unittest import mock

from dbbuild import build as buildmod
from dbbuild import stream
from dbbuild.build import build


def _description(count, extent=2, containers=3):
    # Small extents over three containers put page 0, the extent that
    # follows it and the padded last extent in different files.
    return {
        'database': 'STREAM',
        'tablespaces': [{'name': 'USERSPACE1', 'type': 'SMS', 'pagesize': 4096,
                         'extentsize': extent,
                         'containers': ['s%d' % i for i in range(containers)]}],
        'tables': [{'schema': 'S', 'name': 'T',
                    'columns': [{'name': 'K', 'type': 'INTEGER', 'not_null': True},
                                {'name': 'D', 'type': 'DECIMAL(9,2)'},
                                {'name': 'V', 'type': 'VARCHAR(40)'},
                                {'name': 'W', 'type': 'DATE'}],
                    'generate': {'count': count, 'seed': 7}}],
        'views': [{'schema': 'S', 'name': 'V1', 'table': 'S.T', 'columns': ['K', 'V']}]}


def _dms_description(**knobs):
    # Three tables in one DMS tablespace, the second empty: each takes its
    # extents, map and object-table entry after the one before it.
    desc = _description(0)
    desc['tablespaces'] = [dict({'name': 'D', 'type': 'DMS', 'pagesize': 4096,
                                 'extentsize': 2, 'containers': ['d0', 'd1', 'd2']}, **knobs)]
    desc['tables'] = [dict(desc['tables'][0], name=name, tablespace='D',
                           generate={'count': count, 'seed': count})
                      for name, count in (('T', 1000), ('E', 0), ('U', 300))]
    return desc


def _files(top):
    out = {}
    for d, _, names in os.walk(top):
        for n in names:
            path = os.path.join(d, n)
            with open(path, 'rb') as f:
                out[os.path.relpath(path, top)] = f.read()
    return out


class Streamed(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='db2build-stream-')

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _build_at(self, desc, name, streamed):
        # Both builds use one directory: the database path is in its files.
        out = os.path.join(self.tmp, 'db')
        if streamed:
            summary = build(desc, out, force=True, workers=2)
        else:
            with mock.patch.object(buildmod, '_streamed_tables', return_value=set()):
                summary = build(desc, out, force=True)
        shutil.move(out, os.path.join(self.tmp, name))
        return summary, _files(os.path.join(self.tmp, name))

    def _assert_streamed_equals_memory(self, desc, name):
        # The same files and summary either way; the streamed summary.
        want_sum, want = self._build_at(desc, 'memory-' + name, False)
        got_sum, got = self._build_at(desc, 'streamed-' + name, True)
        self.assertEqual(sorted(got), sorted(want))
        for path in want:
            self.assertEqual(got[path], want[path], path)
        self.assertEqual(got_sum, want_sum)
        return got_sum

    def test_streamed_dms_files_equal_the_in_memory_ones(self):
        # maps before or after the data, a stripe map of two stripes with
        # single header pages, object ids and entries of the older layout
        cases = {'maps first': {}, 'maps after data': {'maps_after_data': True},
                 'stripes': {'stripes': [{'containers': [0, 1], 'extents': 10},
                                         {'containers': [0, 1, 2]}],
                             'header_pages': 1, 'free_extents': 3},
                 'object table': {'objtab_high_pages': True, 'first_object_id': 300,
                                  'old_objtab_entries': True}}
        for name, knobs in cases.items():
            with self.subTest(case=name), mock.patch.object(stream, 'CHUNK_ROWS', 64):
                desc = _dms_description(**knobs)
                self.assertEqual(buildmod._streamed_tables(buildmod.Database(desc, self.tmp), desc,
                                                           False), {'S.T', 'S.E', 'S.U'})
                self._assert_streamed_equals_memory(desc, name)

    def test_dms_tablespace_of_a_table_held_in_memory_is_not_streamed(self):
        desc = _dms_description()
        desc['tables'][1]['records'] = {'delete_every': 3}
        desc['tablespaces'].append({'name': 'USERSPACE1', 'type': 'SMS'})
        desc['tables'].append(dict(desc['tables'][0], name='S', tablespace='USERSPACE1'))
        self.assertEqual(buildmod._streamed_tables(buildmod.Database(desc, self.tmp), desc, False),
                         {'S.S'})

    def test_streamed_files_equal_the_in_memory_ones(self):
        # 0 rows: page 0 alone; 1 row; one page; pages over several extents
        # and containers, with a padded last extent.  Chunks of 64 rows put
        # chunk ends inside pages and take the worker processes.
        for count, chunk in ((0, None), (1, None), (40, None), (1000, None), (1000, 64)):
            with self.subTest(rows=count, chunk=chunk), \
                    mock.patch.object(stream, 'CHUNK_ROWS', chunk or stream.CHUNK_ROWS):
                desc = _description(count)
                self.assertEqual(buildmod._streamed_tables(buildmod.Database(desc, self.tmp), desc,
                                                           False), {'S.T'})
                name = '%d-%s' % (count, chunk)
                got_sum = self._assert_streamed_equals_memory(desc, name)
                self.assertEqual(got_sum['tables']['S.T']['rows'], count)

    def test_chunks_come_back_in_order_and_failures_end_the_build(self):
        # Items made by three workers come back in order; an exception of
        # the drawing process or of a worker, or a worker that dies, ends
        # the build instead of leaving it waiting.
        def work(i, x):
            if x == 'bad':
                raise ValueError('chunk %d is bad' % i)
            if x == 'die':
                os._exit(9)
            return x * 2

        def bad_source():
            yield 1
            raise ValueError('no more rows')

        taken = []
        stream.in_order(iter(range(40)), work, taken.append, 40, 3)
        self.assertEqual(taken, [2 * x for x in range(40)])
        for source, count, error in ((['a', 'bad', 'c'], 3, 'chunk 1 is bad'),
                                     (bad_source(), 2, 'no more rows'),
                                     (['a', 'die', 'c'], 3, 'status 9')):
            with self.subTest(error=error):
                with self.assertRaisesRegex(Exception, error):
                    stream.in_order(iter(source), work, [].append, count, 3)

    def test_memory_stays_flat_in_rows(self):
        # Rows are held a chunk at a time, a few chunks while workers make
        # them: small chunks show the growth at small row counts.  Only
        # this process is traced; a worker holds one chunk.
        for workers in (1, 2):
            peaks = {}
            with self.subTest(workers=workers), mock.patch.object(stream, 'CHUNK_ROWS', 250):
                for count in (2000, 8000):
                    tracemalloc.start()
                    build(_description(count, extent=32, containers=1), os.path.join(self.tmp, 'm'),
                          force=True, workers=workers)
                    peaks[count] = tracemalloc.get_traced_memory()[1]
                    tracemalloc.stop()
                # Held in memory, four times the rows took two and a half
                # times the peak; streamed, the peak is the catalog's and
                # a few chunks'.
                self.assertLess(peaks[8000], peaks[2000] * 1.3, peaks)


if __name__ == '__main__':
    unittest.main()

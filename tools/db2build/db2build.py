#!/usr/bin/python3
"""Build a test DB2 database's files from a JSON description.

usage: db2build.py [--force] [--backup] [--benchmark] [--workers N] DESCRIPTION.json OUTDIR
"""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from dbbuild import stream  # noqa: E402
from dbbuild.build import build  # noqa: E402


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('description', help='JSON description of the database')
    ap.add_argument('outdir', help='directory to write (must be empty unless --force)')
    ap.add_argument('--force', action='store_true', help='replace OUTDIR')
    ap.add_argument('-q', '--quiet', action='store_true')
    ap.add_argument('--backup', action='store_true',
                    help='also write backup images (settings: the description key "backup")')
    ap.add_argument('--benchmark', action='store_true',
                    help='write no manifest, record lists or SQLite rows, but a csv file of '
                    'each table (OUTDIR/csv, gzip), from chunks that workers make side by side')
    ap.add_argument('--workers', type=int, default=stream.WORKERS,
                    help='processes that make the rows of a large table (default %(default)s; '
                    'below 2: none)')
    args = ap.parse_args(argv)
    with open(args.description, encoding='utf-8') as f:
        desc = json.load(f)
    t0 = time.time()
    try:
        summary = build(desc, args.outdir, force=args.force, backup=args.backup,
                        benchmark=args.benchmark, workers=args.workers)
    except (ValueError, FileExistsError) as e:
        print('db2build: %s' % e, file=sys.stderr)
        return 2
    if not args.quiet:
        rows = sum(t['rows'] for t in summary['tables'].values())
        secs = time.time() - t0
        print('db2build: %s: %d tables, %d rows in %.1fs (%.0f rows/s); SQLite %s; %s %s'
              % (summary['database'], len(summary['tables']), rows, secs, rows / max(secs, 1e-3),
                 summary['sqlite'], 'csv' if args.benchmark else 'manifest',
                 os.path.join(os.path.abspath(args.outdir), 'csv' if args.benchmark else 'manifest')))
    return 0


if __name__ == '__main__':
    sys.exit(main())

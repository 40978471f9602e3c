"""Rows of a table: given as lists in the description or made by a seeded
generator.  The generator is deterministic for a seed and cheap enough for
millions of rows.
"""

import datetime
import random

from . import coltypes

_WORDS = ('alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf',
          'hotel', 'india', 'juliet', 'kilo', 'lima', 'mike', 'november',
          'oscar', 'papa', 'quebec', 'romeo', 'sierra', 'tango', 'uniform',
          'victor', 'whiskey', 'xray', 'yankee', 'zulu', 'K\u00f8benhavn',
          'Z\u00fcrich', 'caf\u00e9', '\u65e5\u672c', "O'Brien", 'tab\there')

# For double-byte code pages without the characters above.
_DOUBLE_BYTE_WORDS = ('\u65e5\u672c', '\u6771\u4eac', '\u5927\u962a', '\u4eac\u90fd',
                      '\uff21\uff22\uff23', '\u30c6\u30b9\u30c8')


def given_rows(table, raw_rows):
    """Rows of the description in the columns' Python forms; a value that the
    column cannot store exactly is refused with its table, row (counted from
    1) and column."""
    cols = table.columns
    for i, r in enumerate(raw_rows, 1):
        if isinstance(r, dict):
            r = [r.get(c.name) for c in cols]
        if len(r) != len(cols):
            raise ValueError('%s row %d: %d values for %d columns'
                             % (table.fullname, i, len(r), len(cols)))
        out = []
        for c, v in zip(cols, r):
            try:
                if v is None and not c.nullable:
                    raise ValueError('NULL in a NOT NULL column')
                out.append(c.parse(v))
            except ValueError as e:
                raise ValueError('%s row %d column %s: %s' % (table.fullname, i, c.name, e))
        yield out


def _maker(col, rng):
    """Function of the row number giving a value of the column, already in
    the column's Python form."""
    t = col.type
    null_rate = 0.1 if col.nullable else 0.0
    rand = rng.random

    def rint(a, b=None):
        # cheaper than randrange, and uniform enough for test data
        if b is None:
            a, b = 0, a
        return a + int(rand() * (b - a))

    def nullable(f):
        if not null_rate:
            return f
        return lambda i: None if rand() < null_rate else f(i)

    if t == 'SMALLINT':
        return nullable(lambda i: rint(-32768, 32768))
    if t == 'INTEGER':
        if col.colno == 0:
            return lambda i: i + 1   # a key that numbers the rows
        return nullable(lambda i: rint(-2 ** 31, 2 ** 31))
    if t == 'BIGINT':
        return nullable(lambda i: rint(-2 ** 63, 2 ** 63))
    if t == 'DECIMAL':
        lim = 10 ** col.precision
        return nullable(lambda i: rint(-lim + 1, lim))
    if t == 'REAL':
        return nullable(lambda i: col.parse(round((rand() - 0.5) * 2e6, 2)))
    if t == 'DOUBLE':
        return nullable(lambda i: (rand() - 0.5) * 1e12)
    if t == 'DATE':
        base = datetime.date(1970, 1, 1).toordinal()
        return nullable(lambda i: datetime.date.fromordinal(base + rint(-25000, 25000)))
    if t == 'TIME':
        return nullable(lambda i: (rint(24), rint(60), rint(60)))
    if t == 'TIMESTAMP':
        base = datetime.datetime(2000, 1, 1)
        return nullable(lambda i: base + datetime.timedelta(
            seconds=rint(-10 ** 9, 10 ** 9), microseconds=rint(10 ** 6)))
    if col.binary:
        top = min(col.length, (col.generate_bytes or 300) if t == 'BLOB' else col.length)

        def binv(i):
            n = top if t == 'CHAR' else rint(0, top + 1)
            return col.parse(rng.randbytes(n))
        return nullable(binv)
    graphic = t in coltypes.GRAPHICS
    maxbytes = col.length * (2 if graphic else 1)
    if t in coltypes.LONGFIELD or t in coltypes.LOBS:
        maxbytes = min(maxbytes, col.generate_bytes or 3000)
    sep = coltypes.graphic_blank(col.codepage) if graphic else ' '
    words = []
    for w in _WORDS + _DOUBLE_BYTE_WORDS:
        try:
            words.append((w, len(col.encode_text(w + sep))))
        except UnicodeError:
            continue      # not in the column's code page
        if len(words) == len(_WORDS):
            break         # the double-byte words only stand in for missing ones
    nwords = len(words)
    fixed = t in ('CHAR', 'GRAPHIC')

    def textv(i):
        want = maxbytes if fixed else int(rand() * (maxbytes + 1))
        out = []
        size = 0
        while True:
            w, wb = words[int(rand() * nwords)]
            if size + wb > want:
                break
            out.append(w)
            size += wb
        s = sep.join(out)
        if fixed:
            return col.parse(s)      # pads to the column's length
        return s
    return nullable(textv)


def generated_rows(table, count, seed):
    rng = random.Random(seed)
    makers = [_maker(c, rng) for c in table.columns]
    for i in range(count):
        yield [m(i) for m in makers]

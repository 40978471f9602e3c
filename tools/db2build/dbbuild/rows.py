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


# Codecs in which the bytes of joined words are the joined bytes of the
# words, so a text's length follows from its words' lengths.
_STATELESS = {'utf-8', 'latin-1', 'cp850', 'cp437', 'cp1252', 'cp037', 'cp500',
              'cp1140', 'iso8859-2', 'iso8859-15'}


def _maker(col, rng, wire=False):
    """Function of the row number giving a value of the column, already in
    the column's Python form (with wire, dates and timestamps in the form
    of wire_form).  The draws from rng per value are part of the output: a
    change of their number or order changes every later row."""
    t = col.type
    nullable = col.nullable
    rand = rng.random

    def maybe_null(f):
        if not nullable:
            return f
        return lambda i: None if rand() < 0.1 else f(i)

    if t == 'INTEGER' and col.colno == 0:
        return lambda i: i + 1   # a key that numbers the rows
    ranges = {'SMALLINT': (-32768, 32768), 'INTEGER': (-2 ** 31, 2 ** 31),
              'BIGINT': (-2 ** 63, 2 ** 63)}
    if t == 'DECIMAL':
        ranges[t] = (-10 ** col.precision + 1, 10 ** col.precision)
    if t in ranges:
        lo, hi = ranges[t]
        span = hi - lo
        if nullable:
            return lambda i: None if rand() < 0.1 else lo + int(rand() * span)
        return lambda i: lo + int(rand() * span)
    if t == 'REAL':
        return maybe_null(lambda i: col.parse(round((rand() - 0.5) * 2e6, 2)))
    if t == 'DOUBLE':
        return maybe_null(lambda i: (rand() - 0.5) * 1e12)
    if t == 'DATE':
        first = datetime.date(1970, 1, 1).toordinal() - 25000
        ordinal = int if wire else datetime.date.fromordinal
        if nullable:
            return lambda i: None if rand() < 0.1 else ordinal(first + int(rand() * 50000))
        return lambda i: ordinal(first + int(rand() * 50000))
    if t == 'TIME':
        return maybe_null(lambda i: (int(rand() * 24), int(rand() * 60), int(rand() * 60)))
    if t == 'TIMESTAMP':
        base = datetime.datetime(2000, 1, 1)
        delta = datetime.timedelta
        if wire:
            return maybe_null(lambda i: (-10 ** 9 + int(rand() * 2 * 10 ** 9),
                                         int(rand() * 10 ** 6)))
        return maybe_null(lambda i: base + delta(seconds=-10 ** 9 + int(rand() * 2 * 10 ** 9),
                                                 microseconds=int(rand() * 10 ** 6)))
    if col.binary:
        top = min(col.length, (col.generate_bytes or 300) if t == 'BLOB' else col.length)

        def binv(i):
            n = top if t == 'CHAR' else int(rand() * (top + 1))
            return col.parse(rng.randbytes(n))
        return maybe_null(binv)
    return _text_maker(col, rand)


def _text_maker(col, rand):
    """Words drawn until the next would pass a length drawn for the value
    (a fixed-length column: its length), joined by blanks."""
    t = col.type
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
    texts = [w for w, _ in words]
    sizes = [wb for _, wb in words]
    fixed = t in ('CHAR', 'GRAPHIC')
    nullable = col.nullable
    join = sep.join
    # a CHAR value in a stateless code page is padded here rather than
    # encoded again: its bytes are its words' bytes less the last blank
    pad_here = t == 'CHAR' and col.codec in _STATELESS
    sepbytes = len(col.encode_text(sep))
    wanted = maxbytes + 1

    def textv(i):
        if nullable and rand() < 0.1:
            return None
        want = maxbytes if fixed else int(rand() * wanted)
        out = []
        size = 0
        while True:
            k = int(rand() * nwords)
            size += sizes[k]
            if size > want:
                break
            out.append(texts[k])
        if pad_here:
            size -= sizes[k]
            return join(out) + ' ' * (maxbytes - size + (sepbytes if out else 0))
        if fixed:
            return col.parse(join(out))      # pads to the column's length
        return join(out)
    return textv


def wire_form(col):
    """Function from a generated value in wire form to the column's Python
    form, or None where the forms are one.  Dates and timestamps travel
    between processes as numbers, which take a tenth of the time to
    pickle."""
    if col.type == 'DATE':
        ordinal = datetime.date.fromordinal
        return lambda v: ordinal(v)
    if col.type == 'TIMESTAMP':
        base = datetime.datetime(2000, 1, 1)
        delta = datetime.timedelta
        return lambda v: base + delta(seconds=v[0], microseconds=v[1])
    return None


def generated_chunks(table, count, seed, size, wire=False):
    """The generated rows in lists of at most size rows (with wire, in
    wire form)."""
    rng = random.Random(seed)
    makers = [_maker(c, rng, wire) for c in table.columns]
    for start in range(0, count, size):
        yield [[m(i) for m in makers] for i in range(start, min(count, start + size))]


def generated_rows(table, count, seed):
    for chunk in generated_chunks(table, count, seed, 4096):
        yield from chunk

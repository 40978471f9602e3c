"""Column types: their catalog names, table-descriptor codes, the bytes a
value takes in a row, the canonical text of the manifest and the SQLite
value.  All DB2 row values are big-endian.
"""

import codecs
import ctypes
import ctypes.util
import datetime
import decimal
import functools
import math
import re
import struct

# name -> (internal type id, SYSCOLUMNS.COLTYPE, table-descriptor code)
TYPES = {
    'SMALLINT': (1, 'SMALLINT', 0x000),
    'INTEGER': (2, 'INTEGER ', 0x001),
    'BIGINT': (6, 'BIGINT  ', 0x005),
    'DECIMAL': (3, 'DECIMAL ', 0x002),
    'REAL': (5, 'REAL    ', 0x004),
    'DOUBLE': (4, 'DOUBLE  ', 0x003),
    'CHAR': (7, 'CHAR    ', 0x100),
    'VARCHAR': (8, 'VARCHAR ', 0x101),
    'LONG VARCHAR': (9, 'LONGVAR ', 0x104),
    'DATE': (10, 'DATE    ', 0x105),
    'TIME': (11, 'TIME    ', 0x106),
    'TIMESTAMP': (12, 'TIMESTMP', 0x107),
    'GRAPHIC': (13, 'GRAPHIC ', 0x200),
    'VARGRAPHIC': (14, 'VARGRAPH', 0x201),
    'LONG VARGRAPHIC': (15, 'LONGVARG', 0x202),
    'BLOB': (16, 'BLOB    ', 0x108),
    'CLOB': (17, 'CLOB    ', 0x109),
    'DBCLOB': (18, 'DBCLOB  ', 0x203),
}
ALIASES = {'INT': 'INTEGER', 'DEC': 'DECIMAL', 'NUMERIC': 'DECIMAL',
           'FLOAT': 'DOUBLE', 'DOUBLE PRECISION': 'DOUBLE',
           'CHARACTER': 'CHAR', 'CHARACTER VARYING': 'VARCHAR'}

VARYING = {'VARCHAR', 'VARGRAPHIC'}
LONGFIELD = {'LONG VARCHAR', 'LONG VARGRAPHIC'}
LOBS = {'BLOB', 'CLOB', 'DBCLOB'}
GRAPHICS = {'GRAPHIC', 'VARGRAPHIC', 'LONG VARGRAPHIC', 'DBCLOB'}
CHARS = {'CHAR', 'VARCHAR', 'LONG VARCHAR', 'CLOB'}

# Python codecs for the code pages the builder can write.
CODECS = {
    1208: 'utf-8', 1200: 'utf-16-be', 13488: 'utf-16-be', 819: 'latin-1',
    850: 'cp850', 437: 'cp437', 1252: 'cp1252', 37: 'cp037', 500: 'cp500',
    1047: 'cp1140', 943: 'cp932', 932: 'cp932', 1386: 'gbk', 954: 'euc_jp',
    970: 'euc_kr', 1363: 'cp949', 912: 'iso8859-2', 923: 'iso8859-15',
}
EBCDIC = {37, 500, 1047, 290, 930, 939, 1390, 1399, 5026, 5035, 5123, 8482, 16684}

LF_DESC_LEN = 20
LOB_FIRST_ENTRY = 56

# Python's default context keeps 28 digits, fewer than DECIMAL(31,s) holds:
# every decimal step runs in this one, wide enough for any 31-digit value
# and its scaling, and loud on anything inexact.
DECIMAL_CONTEXT = decimal.Context(prec=80, Emax=999, Emin=-999,
                                  traps=[decimal.InvalidOperation, decimal.Inexact,
                                         decimal.Overflow])


class _Icu:
    """ICU's converters, reached through ctypes, for the code pages Python
    has no codec for (the EBCDIC double-byte and mixed ones).  They are
    opened by the name "ibm-N" as the readers open them, and stop at a
    character or byte they cannot map instead of substituting."""

    U_BUFFER_OVERFLOW = 15

    def __init__(self):
        self.lib = None
        self.loaded = False
        self.suffix = ''
        self.converters = {}

    def _load(self):
        # Looking the library up runs ldconfig and takes seconds: only a
        # build that needs a code page without a Python codec pays for it.
        self.loaded = True
        name = ctypes.util.find_library('icuuc')
        self.lib = ctypes.CDLL(name) if name else None
        if self.lib is not None:
            ver = name.rsplit('.so.', 1)[-1].split('.')[0]
            if ver.isdigit() and hasattr(self.lib, 'ucnv_open_' + ver):
                self.suffix = '_' + ver

    def fn(self, name, restype, *argtypes):
        f = getattr(self.lib, name + self.suffix)
        f.restype, f.argtypes = restype, argtypes
        return f

    def open(self, cp):
        """Converter of a code page, or None when this ICU has none."""
        if cp in self.converters:
            return self.converters[cp]
        if not self.loaded:
            self._load()
        cnv = None
        if self.lib is not None:
            err = ctypes.c_int(0)
            opened = self.fn('ucnv_open', ctypes.c_void_p, ctypes.c_char_p,
                             ctypes.POINTER(ctypes.c_int))(b'ibm-%d' % cp, ctypes.byref(err))
            if opened and err.value <= 0:
                cnv = opened
                old_a, old_c = ctypes.c_void_p(), ctypes.c_void_p()
                for which in ('From', 'To'):
                    stop = ctypes.cast(getattr(self.lib, 'UCNV_%s_U_CALLBACK_STOP%s'
                                               % (which.upper(), self.suffix)), ctypes.c_void_p)
                    self.fn('ucnv_set%sUCallBack' % which, None, ctypes.c_void_p, ctypes.c_void_p,
                            ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p),
                            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_int))(
                        cnv, stop, None, ctypes.byref(old_a), ctypes.byref(old_c),
                        ctypes.byref(err))
        self.converters[cp] = cnv
        return cnv

    def char_sizes(self, cp):
        cnv = self.open(cp)
        return (self.fn('ucnv_getMinCharSize', ctypes.c_int8, ctypes.c_void_p)(cnv),
                self.fn('ucnv_getMaxCharSize', ctypes.c_int8, ctypes.c_void_p)(cnv))

    def _run(self, cp, name, src, nsrc, unit):
        cnv = self.open(cp)
        f = self.fn(name, ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32,
                    ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(ctypes.c_int))
        cap = 4 * nsrc + 8
        dst = (ctypes.c_char * (cap * unit))()
        err = ctypes.c_int(0)
        self.fn('ucnv_reset', None, ctypes.c_void_p)(cnv)
        n = f(cnv, dst, cap, src, nsrc, ctypes.byref(err))
        return dst.raw[:n * unit], err.value

    def encode(self, cp, text, errors='strict'):
        units = text.encode('utf-16-le')
        out, err = self._run(cp, 'ucnv_fromUChars', units, len(units) // 2, 1)
        if err > 0:
            raise UnicodeEncodeError('ibm-%d' % cp, text, 0, len(text),
                                     'not in code page %d' % cp)
        return out, len(text)

    def decode(self, cp, data, errors='strict'):
        data = bytes(data)
        out, err = self._run(cp, 'ucnv_toUChars', data, len(data), 2)
        if err > 0:
            raise UnicodeDecodeError('ibm-%d' % cp, data, 0, len(data),
                                     'not valid in code page %d' % cp)
        return out.decode('utf-16-le'), len(data)


_ICU = _Icu()


def _icu_search(name):
    m = re.match(r'^icu_ibm_(\d+)$', name)
    if not m or _ICU.open(int(m.group(1))) is None:
        return None
    cp = int(m.group(1))
    return codecs.CodecInfo(lambda s, e='strict': _ICU.encode(cp, s, e),
                            lambda b, e='strict': _ICU.decode(cp, b, e), name=name)


codecs.register(_icu_search)


def codec(cp):
    """Python codec of a code page: the standard library's, else ICU's."""
    if cp in CODECS:
        return CODECS[cp]
    if _ICU.open(cp) is not None:
        return 'icu_ibm_%d' % cp
    raise ValueError('code page %d has no codec in this builder' % cp)


def double_byte(cp):
    """True for a code page whose every character takes two bytes."""
    if codec(cp) == 'utf-16-be':
        return True
    return cp not in CODECS and _ICU.char_sizes(cp) == (2, 2)


def blank(cp):
    return b'\x40' if cp in EBCDIC else b'\x20'


def graphic_blank(cp):
    """The padding character of GRAPHIC: the blank in UTF-16, the
    ideographic space (X'4040' in EBCDIC) in the other double-byte code
    pages."""
    return ' ' if codec(cp) == 'utf-16-be' else '\u3000'


class Column:
    """One column of a table as the description gives it."""

    _type_re = re.compile(
        r'^\s*([A-Z]+(?: [A-Z]+)?)\s*(?:\(\s*(\d+)\s*([KMG])?\s*(?:,\s*(\d+)\s*)?\))?'
        r'\s*(FOR BIT DATA)?\s*$')

    def __init__(self, spec, colno, db_codepage, graphic_codepage):
        self.name = spec['name']
        self.colno = colno
        m = self._type_re.match(spec['type'].upper())
        if not m:
            raise ValueError('bad type %r of column %s' % (spec['type'], self.name))
        base = ALIASES.get(m.group(1), m.group(1))
        if base not in TYPES:
            raise ValueError('unknown type %r of column %s' % (base, self.name))
        self.type = base
        self.typeid, self.coltype, self.code = TYPES[base]
        n = int(m.group(2)) if m.group(2) else None
        if n is not None and m.group(3):
            n *= {'K': 1024, 'M': 1024 ** 2, 'G': 1024 ** 3}[m.group(3)]
        self.for_bit_data = bool(m.group(5)) or spec.get('for_bit_data', False)
        self.nullable = not spec.get('not_null', False) and spec.get('nullable', True)
        self.precision = self.scale = 0
        if base == 'DECIMAL':
            self.precision = n if n is not None else 5
            self.scale = int(m.group(4)) if m.group(4) else 0
            if not 0 < self.precision <= 31 or self.scale > self.precision:
                raise ValueError('bad DECIMAL(%d,%d)' % (self.precision, self.scale))
            self.length = self.precision
        elif base in ('CHAR', 'GRAPHIC'):
            self.length = n if n is not None else 1
        elif base in ('VARCHAR', 'VARGRAPHIC'):
            if n is None:
                raise ValueError('%s needs a length' % base)
            self.length = n
        elif base in LOBS:
            self.length = n if n is not None else 1024 * 1024
        else:
            self.length = {'SMALLINT': 2, 'INTEGER': 4, 'BIGINT': 8, 'REAL': 4,
                           'DOUBLE': 8, 'DATE': 4, 'TIME': 3, 'TIMESTAMP': 10,
                           'LONG VARCHAR': 32700, 'LONG VARGRAPHIC': 16350}[base]
        if base in GRAPHICS:
            self.codepage = spec.get('codepage', graphic_codepage)
            self.dbcs_codepage = self.codepage
        elif base in CHARS and not self.for_bit_data:
            self.codepage = spec.get('codepage', db_codepage)
            self.dbcs_codepage = 0
        else:
            self.codepage = self.dbcs_codepage = 0
        if base in GRAPHICS and not double_byte(self.codepage):
            raise ValueError('graphic column %s needs a double-byte code page' % self.name)
        self.binary = self.type == 'BLOB' or self.for_bit_data
        self.codec = None if self.binary or not self.codepage else codec(self.codepage)
        # largest generated long-field or LOB value, in bytes
        self.generate_bytes = spec.get('generate_bytes')
        self.has_default = 'default' in spec
        self.default = self.parse(spec['default']) if self.has_default else None
        # Bytes this column takes in the fixed part of a row.
        if base == 'DECIMAL':
            self.fixed_size = self.precision // 2 + 1
        elif base == 'CHAR':
            self.fixed_size = self.length
        elif base == 'GRAPHIC':
            self.fixed_size = 2 * self.length
        elif self.is_var:
            self.fixed_size = 4
        else:
            self.fixed_size = self.length
        self.offset = None  # set by the table layout
        self._bind()

    @property
    def is_var(self):
        return self.type in VARYING or self.type in LONGFIELD or self.type in LOBS

    @property
    def desc_length(self):
        """Length field of the table-descriptor entry."""
        if self.type == 'DECIMAL':
            return (self.precision << 8) | self.scale
        if self.type in ('GRAPHIC', 'VARGRAPHIC'):
            return 2 * self.length
        if self.type in LONGFIELD:
            return LF_DESC_LEN
        if self.type in LOBS:
            return 60
        return min(self.length, 0xFFFF)

    @property
    def type_name(self):
        if self.type == 'DECIMAL':
            return 'DECIMAL(%d,%d)' % (self.precision, self.scale)
        if self.type in ('CHAR', 'VARCHAR', 'GRAPHIC', 'VARGRAPHIC') or self.type in LOBS:
            return '%s(%d)%s' % (self.type, self.length,
                                 ' FOR BIT DATA' if self.for_bit_data else '')
        return self.type

    # -- values -----------------------------------------------------------

    def parse(self, v):
        """JSON value -> Python value of the column (None for NULL)."""
        if v is None:
            return None
        t = self.type
        if t in ('SMALLINT', 'INTEGER', 'BIGINT'):
            if isinstance(v, float) and not v.is_integer():
                raise ValueError('%r is not an integer' % v)
            v = int(v)
            bits = {'SMALLINT': 16, 'INTEGER': 32, 'BIGINT': 64}[t]
            if not -(1 << (bits - 1)) <= v < (1 << (bits - 1)):
                raise ValueError('%d out of range for %s' % (v, t))
            return v
        if t == 'DECIMAL':
            return parse_decimal(v, self.precision, self.scale)
        if t in ('REAL', 'DOUBLE'):
            return parse_float(v, t == 'REAL')
        if t == 'DATE':
            return v if isinstance(v, datetime.date) else datetime.date.fromisoformat(v)
        if t == 'TIME':
            # a tuple, since DB2 allows 24.00.00
            if isinstance(v, datetime.time):
                return (v.hour, v.minute, v.second)
            h, m, sec = [int(x) for x in re.split(r'[.:]', v)]
            if not (0 <= m < 60 and 0 <= sec < 60 and (h < 24 or (h, m, sec) == (24, 0, 0))):
                raise ValueError('bad TIME %r' % v)
            return (h, m, sec)
        if t == 'TIMESTAMP':
            if isinstance(v, datetime.datetime):
                return v
            m = re.match(r'^(\d{4})-(\d\d)-(\d\d)[- T](\d\d)[.:](\d\d)[.:](\d\d)(?:\.(\d{1,6}))?$', v)
            if not m:
                raise ValueError('bad TIMESTAMP %r' % v)
            g = [int(x) for x in m.groups()[:6]]
            micro = int((m.group(7) or '0').ljust(6, '0'))
            return datetime.datetime(*g, micro)
        if self.binary:
            if isinstance(v, (bytes, bytearray)):
                b = bytes(v)
            elif isinstance(v, dict) and 'hex' in v:
                b = bytes.fromhex(v['hex'])
            else:
                b = str(v).encode('latin-1') if t == 'BLOB' else str(v).encode(
                    codec(self.codepage) if self.codepage else 'latin-1')
            return self._fit(b, len(b))
        s = str(v)
        return self._fit(s, len(self.encode_text(s)))

    def _fit(self, v, nbytes):
        limit = self.length * (2 if self.type in ('GRAPHIC', 'VARGRAPHIC', 'LONG VARGRAPHIC', 'DBCLOB') else 1)
        if self.type in ('CHAR', 'GRAPHIC'):
            if nbytes > limit:
                raise ValueError('value too long for %s %s' % (self.name, self.type_name))
            pad = limit - nbytes
            if isinstance(v, bytes):
                return v + (blank(self.codepage) if self.codepage else b'\x20') * pad
            # one blank is one byte in every single-byte and mixed code
            # page the builder knows, and two bytes in a double-byte one
            if self.type == 'GRAPHIC':
                return v + graphic_blank(self.codepage) * (pad // 2)
            return v + ' ' * pad
        if nbytes > limit:
            raise ValueError('value too long for %s %s' % (self.name, self.type_name))
        return v

    def encode_text(self, s):
        return s.encode(self.codec)

    def _bind(self):
        """Choose once the functions that encode a value, give its manifest
        text and its SQLite value; they run for every row."""
        t = self.type
        fixed = {'SMALLINT': struct.Struct('>h').pack, 'INTEGER': struct.Struct('>i').pack,
                 'BIGINT': struct.Struct('>q').pack, 'REAL': struct.Struct('>f').pack,
                 'DOUBLE': struct.Struct('>d').pack}
        if t in fixed:
            self.value_bytes = fixed[t]
        elif t == 'DECIMAL':
            p = self.precision
            self.value_bytes = lambda v: packed_decimal(v, p)
        elif t == 'DATE':
            self.value_bytes = packed_date
        elif t == 'TIME':
            self.value_bytes = packed_time
        elif t == 'TIMESTAMP':
            self.value_bytes = packed_timestamp
        elif self.binary:
            self.value_bytes = bytes
        else:
            # str.encode itself: no Python frame per value
            self.value_bytes = functools.partial(str.encode, encoding=self.codec)
        if t in ('SMALLINT', 'INTEGER', 'BIGINT'):
            txt = str
        elif t == 'DECIMAL':
            sc = self.scale
            txt = lambda v: decimal_text(v, sc)
        elif t in ('REAL', 'DOUBLE'):
            single = t == 'REAL'
            txt = lambda v: float_text(v, single)
        elif t == 'DATE':
            txt = date_text
        elif t == 'TIME':
            txt = time_text
        elif t == 'TIMESTAMP':
            txt = timestamp_text
        elif self.binary:
            txt = lambda v: v.hex().upper()
        else:
            txt = escape_text
        self._text = txt
        self.sqlite_is_value = t in ('SMALLINT', 'INTEGER', 'BIGINT', 'REAL', 'DOUBLE') or \
            t in LOBS or t in CHARS or t in GRAPHICS
        if t in ('REAL', 'DOUBLE'):
            # a float even where the description gives an integer: the column
            # has no affinity to turn one into the other (see sqlite_type)
            self.sqlite_value = lambda v: None if v is None else float(v)
        elif self.sqlite_is_value:
            self.sqlite_value = lambda v: v
        else:
            self.sqlite_value = lambda v: None if v is None else txt(v)

    def is_system_default(self, v):
        """True when a value-compressed record may store the value as the
        system-default attribute byte."""
        t = self.type
        if v is None or t in LONGFIELD or t in LOBS:
            return False
        if t in ('SMALLINT', 'INTEGER', 'BIGINT', 'REAL', 'DOUBLE', 'DECIMAL'):
            return v == 0 and not (isinstance(v, float) and math.copysign(1, v) < 0)
        if t == 'DATE':
            return v == datetime.date(1, 1, 1)
        if t == 'TIME':
            return v == (0, 0, 0)
        if t == 'TIMESTAMP':
            return v == datetime.datetime(1, 1, 1)
        if t == 'CHAR':
            return self.value_bytes(v) == blank(self.codepage) * self.length
        if t == 'GRAPHIC':
            return v == graphic_blank(self.codepage) * self.length
        return len(v) == 0

    def text(self, v):
        """Canonical manifest text of a value."""
        return '\\N' if v is None else self._text(v)

    @property
    def sqlite_type(self):
        t = self.type
        if t in ('SMALLINT', 'INTEGER', 'BIGINT'):
            return 'INTEGER'
        if t in ('REAL', 'DOUBLE'):
            # no declared type: SQLite's REAL affinity stores an integral
            # value as an integer, and -0.0 would come back as 0
            return ''
        if self.binary:
            return 'BLOB'
        return 'TEXT'

    def default_text(self):
        """SYSCOLUMNS.DEFAULT text of the column, or None."""
        if not self.has_default:
            return None
        v = self.default
        if v is None:
            return 'NULL'
        t = self.type
        if t in ('SMALLINT', 'INTEGER', 'BIGINT', 'DECIMAL', 'REAL', 'DOUBLE'):
            return self.text(v)
        if t in ('DATE', 'TIME', 'TIMESTAMP'):
            return "'" + self.text(v) + "'"
        if isinstance(v, bytes):
            return "X'" + v.hex().upper() + "'"
        if t == 'CHAR':
            v = v.rstrip(' ')
        return "'" + v.replace("'", "''") + "'"


_ESC = {c: '\\x%02X' % c for c in list(range(0x20)) + [0x7F]}
_ESC.update({ord('\\'): '\\\\', ord('\t'): '\\t', ord('\n'): '\\n', ord('\r'): '\\r'})


def escape_text(s):
    return s.translate(_ESC)


def parse_decimal(v, precision, scale):
    """Unscaled integer (value x 10^scale) of a decimal given as a number or
    a text; a value with more digits than the column keeps is refused, never
    rounded."""
    ctx = DECIMAL_CONTEXT
    try:
        d = ctx.create_decimal(v if isinstance(v, int) else str(v).strip())
        if not d.is_finite():
            raise decimal.InvalidOperation
        n = ctx.scaleb(d, scale)
        if n != ctx.to_integral_value(n):
            raise ValueError('%s has more than %d digits after the point' % (v, scale))
        n = int(n)
    except decimal.DecimalException:
        raise ValueError('%r is not a decimal number' % (v,))
    if abs(n) >= 10 ** precision:
        raise ValueError('%s does not fit DECIMAL(%d,%d)' % (v, precision, scale))
    return n


def parse_float(v, single):
    """A finite double, rounded to single precision for REAL; a value out of
    the type's range, or one that only its rounding would make zero, is
    refused."""
    try:
        f = float(v)
    except (TypeError, ValueError):
        raise ValueError('%r is not a number' % (v,))
    if not math.isfinite(f):
        raise ValueError('%r is not a finite number' % (v,))
    if not single:
        return f
    try:
        r = struct.unpack('>f', struct.pack('>f', f))[0]
    except OverflowError:
        raise ValueError('%r is out of the range of REAL' % (v,))
    if r == 0 and f != 0:
        raise ValueError('%r is too small for REAL' % (v,))
    return r


def decimal_text(n, scale):
    """Text of an unscaled decimal: sign, integer digits (at least one),
    then exactly scale fraction digits."""
    digits = str(abs(n)).rjust(scale + 1, '0')
    body = digits[:len(digits) - scale] + ('.' + digits[len(digits) - scale:] if scale else '')
    return '-' + body if n < 0 else body


def date_text(v):
    return '%04d-%02d-%02d' % (v.year, v.month, v.day)


def time_text(v):
    return '%02d.%02d.%02d' % v


def timestamp_text(v):
    return '%04d-%02d-%02d-%02d.%02d.%02d.%06d' % (
        v.year, v.month, v.day, v.hour, v.minute, v.second, v.microsecond)


def float_text(v, single):
    """Shortest digits that read back to the same value (in single
    precision for REAL), positional for decimal exponents -4 to 15,
    without a trailing ".0"."""
    if math.isnan(v) or math.isinf(v):
        return repr(v)
    if single:
        for p in range(1, 10):
            s = '%.*g' % (p, v)
            try:
                back = struct.unpack('>f', struct.pack('>f', float(s)))[0]
            except OverflowError:
                continue    # 3.403e+38 rounds past the largest REAL
            if back == v:
                v = float(s)
                break
    s = repr(v)
    return s[:-2] if s.endswith('.0') else s


def packed_decimal(n, precision):
    """DB2 packed decimal of precision/2+1 bytes from an unscaled integer;
    sign nibble C or D."""
    nbytes = precision // 2 + 1
    s = '%0*d%s' % (2 * nbytes - 1, -n if n < 0 else n, 'd' if n < 0 else 'c')
    if len(s) > 2 * nbytes:
        raise ValueError('decimal overflow')
    return bytes.fromhex(s)


_BCD = [(v // 10) << 4 | v % 10 for v in range(100)]


def packed_date(v):
    y = v.year
    return bytes((_BCD[y // 100], _BCD[y % 100], _BCD[v.month], _BCD[v.day]))


def packed_time(v):
    return bytes((_BCD[v[0]], _BCD[v[1]], _BCD[v[2]]))


def packed_timestamp(v):
    y, m = v.year, v.microsecond
    return bytes((_BCD[y // 100], _BCD[y % 100], _BCD[v.month], _BCD[v.day], _BCD[v.hour],
                  _BCD[v.minute], _BCD[v.second], _BCD[m // 10000], _BCD[m // 100 % 100],
                  _BCD[m % 100]))

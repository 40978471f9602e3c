"""A plain reader of the backup images the builder writes, for the tests:
file names, media headers, the walk of the objects buffer by buffer, and
the objects the readers of images look at.  Like dbreader it imports
nothing of the builder and follows the byte layouts directly.
"""

import os
import re
import struct
import zlib

from tests.dbreader import be16, be32, sbe16, slots

NAME_RE = re.compile(r'^(?P<alias>[^.]+)\.(?P<type>\d)\.(?P<instance>[^.]+)\.NODE(?P<node>\d{4})'
                     r'\.CATN(?P<catn>\d{4})\.(?P<timestamp>\d{14})\.(?P<sequence>\d{3})$')


def parse_name(name):
    m = NAME_RE.match(name)
    if not m:
        return None
    d = m.groupdict()
    for k in ('node', 'catn', 'sequence'):
        d[k] = int(d[k])
    return d


def _text(b, off, width):
    s = b[off:off + width]
    return s[:s.index(b'\0')].decode('ascii')


def media_header(h):
    m = {'alias': _text(h, 16, 9), 'timestamp': _text(h, 25, 15), 'node': be16(h, 40),
         'instance': _text(h, 42, 9), 'release': be16(h, 60), 'code_set': _text(h, 150, 30),
         'size468': be32(h, 468), 'sessions': be32(h, 472), 'platform': be32(h, 476),
         'catn': be16(h, 492), 'size496': be32(h, 496), 'size504': be32(h, 504)}
    # the buffer size field by release, and whether it is the release-8 layout
    if m['release'] > 0x0900:
        m['buffer_size'] = m['size468'] or m['size496']
        m['marker'] = 8 if m['size468'] else 0
    else:
        m['buffer_size'] = m['size468'] or m['size504']
        m['marker'] = 0
    return m


def object_header(h):
    return {'eye': bytes(h[0:16]), 'objsize': be32(h, 20), 'filesize': be32(h, 24),
            'token': be16(h, 28), 'type': h[30], 'name': _text(h, 34, 258),
            'flags': be16(h, 292), 'offset': be32(h, 296),
            'tablespace': struct.unpack_from('>i', h, 300)[0], 'expanded': be32(h, 304)}


def read_image(path):
    """{'media', 'objects', 'buffers', 'stops'}: objects in file order, each
    its header fields, 'pos' (file offset of its header), 'buffer' and
    'data' (decompressed); stops lists (buffer, position, why) where a
    buffer's walk ended early."""
    with open(path, 'rb') as f:
        raw = f.read()
    media = media_header(raw[:4096])
    B = media['buffer_size']
    objs, stops = [], []
    nbuf = 0
    for start in range(4096, len(raw), B):
        buf = raw[start:start + B]
        pos = 0
        while len(buf) - pos >= 512:
            h = object_header(buf[pos:pos + 512])
            if h['eye'][:13] != b'SQLUBROBJHEAD':
                if any(buf[pos:]):
                    stops.append((nbuf, pos, 'eyecatcher'))
                break
            end = pos + 512 + h['objsize']
            if end > len(buf):
                stops.append((nbuf, pos, 'past buffer' if len(buf) == B else 'truncated'))
                break
            data = buf[pos + 512:end]
            h['compressed'] = bool(h['flags'] & 0x10)
            if h['compressed']:
                data = zlib.decompress(data)
            h.update(pos=start + pos, buffer=nbuf, data=data)
            objs.append(h)
            pos = end
        nbuf += 1
    return {'media': media, 'objects': objs, 'buffers': nbuf, 'stops': stops,
            'size': len(raw)}


def list_of_tablespaces(data, entry):
    out = []
    for i in range(len(data) // entry):
        e = data[i * entry:(i + 1) * entry]
        out.append({'name': e[0:e.index(b'\0')].decode('ascii'), 'id': sbe16(e, 20),
                    'type': struct.unpack_from('>i', e, 24)[0]})
    return out


def control_record(rec):
    r = {'first': be32(rec, 0), 'second': be32(rec, 4), 'id': sbe16(rec, 8),
         'flags': be32(rec, 144), 'extent': be32(rec, 160), 'pages': be32(rec, 1036),
         'containers': be32(rec, 1060), 'list_size': be32(rec, 1068),
         'ranges': be32(rec, 1076), 'pagesize': be32(rec, 1080),
         'stripe_width': be32(rec, 1160) or be32(rec, 1060)}
    conts = []
    o = 24576
    for _ in range(r['containers']):
        end = rec.index(b'\0', o + 52)
        conts.append({'type': be32(rec, o), 'pages': be32(rec, o + 4),
                      'usable': be32(rec, o + 8), 'name': rec[o + 52:end].decode('cp850')})
        o = end + 1
    r['container_records'] = conts
    return r


def control_records(objects):
    """Control records gathered from their pieces, by tablespace id."""
    out, area = {}, b''
    for o in objects:
        if o['type'] != 11:
            continue
        if len(o['data']) >= 65536:
            rec = o['data']
        else:
            area += o['data']
            if len(area) < 65536:
                continue
            rec, area = area, b''
        out[sbe16(rec, 8)] = rec
    return out


def boot_ids(page):
    """Catalog file ids of the boot page at the readers' indexes."""
    rec = dict(slots(page))[4]
    assert rec[0] & 0xF in (0, 4) and rec[4] == 1
    base = 8 + be16(rec, 8)
    return lambda k: sbe16(rec, base + 4 * k - 8)


def pieces(objects, otype, ts, token=None):
    """Bytes of an object put together from its pieces by their offsets;
    unit is the size of one offset step."""
    got = {}
    for o in objects:
        if o['type'] == otype and o['tablespace'] == ts and (token is None or
                                                            o['token'] == token):
            got[o['offset']] = o['data']
    return got


def join(got, unit):
    out = bytearray()
    for off in sorted(got):
        assert off * unit == len(out), 'gap or overlap at offset %d' % off
        out += got[off]
    return bytes(out)


def image_files(directory):
    return sorted(n for n in os.listdir(directory) if parse_name(n))

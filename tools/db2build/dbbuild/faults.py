"""Damage applied after the files are written, for the readers' error
paths: a page with a bad check bit, an unformatted page, a damaged slot
directory, a truncated container and a missing container.  The manifest
and the SQLite rows describe the database as it was before the damage.
"""

import os
import struct

from .layout import PAGE_HEADER


def page_location(img, tsi, page):
    """(file, byte offset) of an object page of a table image."""
    t = img.table
    ps, e = tsi.page_size, tsi.extent_size
    if page >= len(img.pages):
        raise ValueError('%s has no page %d' % (t.fullname, page))
    if not tsi.is_dms:
        n = len(tsi.ts.container_paths)
        x = page // e
        return tsi.sms_file((x + t.id) % n, t.id, '.DAT'), ((x // n) * e + page % e) * ps
    pool = img.pool_pages[page]
    c, k = tsi.extent_location(pool // e)
    path = os.path.join(tsi.dbdir, tsi.ts.container_paths[c])
    return path, (tsi.ts.header_pages + k * e + pool % e) * ps


def _patch(path, offset, fn, size):
    with open(path, 'r+b') as f:
        f.seek(offset)
        buf = bytearray(f.read(size))
        fn(buf)
        f.seek(offset)
        f.write(buf)


def apply(db, images, ts_images, specs):
    done = []
    for spec in specs:
        kind = spec['fault']
        num = spec.get('partition', db.partitions[0]['number'])
        if kind == 'dbdir_stamp':
            done.append(dict(spec))       # written with the directories
            continue
        if kind in ('bad_check_bits', 'unformatted_page', 'bad_slot_directory'):
            t = next(t for t in db.tables if t.fullname == spec['table'])
            img = images[num, t.fullname]
            tsi = ts_images[num, t.ts.name]
            page = spec.get('page', 1)
            path, off = page_location(img, tsi, page)
            ps = tsi.page_size
            if kind == 'bad_check_bits':
                sector = spec.get('sector', 1)

                def f(b):
                    b[sector * 512] &= 0xFE
            elif kind == 'unformatted_page':
                def f(b):
                    b[:] = b'\xff\xff' + bytes(ps - 2)
            else:
                mode = spec.get('mode', 'offset')

                def f(b):
                    h = PAGE_HEADER
                    if mode == 'count':
                        struct.pack_into('>h', b, h, 0x7FFF)
                        return
                    n = struct.unpack_from('>h', b, h)[0]
                    for i in range(n):
                        if struct.unpack_from('>h', b, h + 20 + 2 * i)[0] != -1:
                            # the record would start past the page end
                            struct.pack_into('>H', b, h + 20 + 2 * i, ps)
                            return
            _patch(path, off, f, ps)
            done.append(dict(spec, file=path, offset=off))
        elif kind in ('truncate_container', 'missing_container'):
            ts = db.tablespace(spec['tablespace'])
            tsi = ts_images[num, ts.name]
            ci = spec.get('container', 0)
            if ts.is_dms:
                path = os.path.join(tsi.dbdir, ts.container_paths[ci])
            else:
                t = next(t for t in db.tables if t.fullname == spec['table'])
                path = tsi.sms_file(ci, t.id, spec.get('extension', '.DAT'))
            if kind == 'missing_container':
                os.remove(path)
            else:
                size = os.path.getsize(path)
                keep = spec.get('keep_bytes', size // 2)
                with open(path, 'r+b') as f:
                    f.truncate(keep)
            done.append(dict(spec, file=path))
        else:
            raise ValueError('unknown fault %r' % kind)
    return done

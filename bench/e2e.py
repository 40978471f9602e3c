#!/usr/bin/env python3
"""End-to-end unload benchmark over the builder's large sample.

Measures what a user gets, in interleaved rounds on this machine:
  - db2zal unloading BENCH.SALES (six columns, SMS) from the containers to
    DELIMITED, ASC and IXF with 1, 2, 4 and 8 consumers, under LANG=C and
    under a UTF-8 locale, at each row count asked for (1M and 10M rows by
    default);
  - in the same round, PostgreSQL 15's COPY (SELECT ...) TO csv of the same
    rows (a throw-away cluster this script starts once per row count) and dd
    writing the bytes of each db2zal output to a file of the same file system
    (the write limit of that output);
  - the SQL path (DB2 FORCE, served by the stand-in client) at the smallest
    row count;
  - at the largest row count, as many 1-consumer DELIMITED unloads side by
    side as the most consumers asked for, each to its own file: with nothing
    shared, the most that many consumers can gain over one on this machine.
Each figure is min/median/max over the rounds, and each ratio is taken within
its round. Peak resident memory comes from GNU time. Every output is checked
against the 1-consumer file of its format (sorted records) and its row count.
The targets are printed as met or missed.

Not part of the test command. Run after ./setup.sh:
  python3 bench/e2e.py [--work DIR] [--rows 1000000 10000000] [--rounds 3]
The samples stay in the work directory (default build/bench-e2e), so the
10M-row table is built once; outputs go to --out (default a directory under
/dev/shm) and are removed after each measurement.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
TOP = ROOT / "build" / "topzal"
DB2ZAL = TOP / "bin" / "db2zal"
PG_BIN = pathlib.Path("/usr/lib/postgresql/15/bin")
TABLE = ("BENCH", "SALES")
COLUMNS = ["ID", "CUSTOMER", "AMOUNT", "REGION", "NOTE", "SOLD"]
TEXT_COLUMNS = {"REGION", "NOTE"}
FORMATS = {"DEL": ("DELIMITED", "sales.del"), "ASC": ("ASC", "sales.asc"), "IXF": ("IXF", "sales.ixf")}
CONSUMERS = (1, 2, 4, 8)


def utf8_locale():
    out = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    for name in ("C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"):
        if name in out:
            return name
    raise SystemExit("no UTF-8 locale on this machine (locale -a)")


def build_sample(work, rows):
    """The large sample's table with the given row count, built once."""
    out = work / ("sales-%d" % rows)
    desc = json.loads((ROOT / "tools/db2build/samples/large.json").read_text())
    desc["tables"] = [t for t in desc["tables"] if (t["schema"], t["name"]) == TABLE]
    desc["tables"][0]["generate"]["count"] = rows
    spec = out.with_suffix(".json")
    if (out / "build.json").exists() and spec.exists() and spec.read_text() == json.dumps(desc):
        return out
    spec.write_text(json.dumps(desc))
    print("building %s (%d rows) ..." % (out, rows), flush=True)
    t0 = time.perf_counter()
    subprocess.run([sys.executable, str(ROOT / "tools/db2build/db2build.py"), "--force", str(spec), str(out)],
                   check=True, stdout=subprocess.DEVNULL)
    print("  built in %.1f s (%.0f rows/s)" % (time.perf_counter() - t0, rows / (time.perf_counter() - t0)),
          flush=True)
    return out


def timed(argv, env=None, cwd=None):
    """Wall seconds and peak resident KiB of a command (GNU time)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as f:
        t0 = time.perf_counter()
        r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", f.name] + argv, env=env, cwd=cwd,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        wall = time.perf_counter() - t0
        rss = int(f.read().strip().splitlines()[-1] or 0)
    return wall, rss, r


def write_changed(path, text):
    """Writes the file only when its text differs: runs side by side read it."""
    if not path.exists() or path.read_text() != text:
        tmp = path.with_suffix(".new")
        tmp.write_text(text)
        tmp.replace(path)


def installation(work, db):
    """A TOPZAL of its own: the shipped files with the sample's instance."""
    top = work / ("topzal-" + db.name)
    (top / "cfg").mkdir(parents=True, exist_ok=True)
    write_changed(top / "cfg/db2zal.locale", (TOP / "cfg/db2zal.locale").read_text())
    home = db / "home/db2inst1"
    cfg = (TOP / "cfg/db2zal.cfg").read_text()
    name = json.loads((ROOT / "tools/db2build/samples/large.json").read_text())["database"]
    user = os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
    cfg += "\ndb2instance = db2inst1\ndb2dbdft = %s\ninstusers = db2inst1:%s\ninsthomes = db2inst1:%s\n" % (
        name, user, home)
    write_changed(top / "cfg/db2zal.cfg", cfg)
    return top, home


def unload(work, out, db, fmt, nbcpu, lang, force=False, tag=""):
    """Runs db2zal; returns wall seconds, peak KiB and the output file."""
    top, home = installation(work, db)
    run = out / ("run-%s-%d-%s%s" % (fmt, nbcpu, lang, tag))
    shutil.rmtree(run, ignore_errors=True)
    run.mkdir(parents=True)
    keyword, fname = FORMATS[fmt]
    ctl = run / "bench.ctl"
    ctl.write_text("GLOBAL LOCK NO QUIESCE NO NBCPU %d%s;\nUNLOAD TABLESPACE USERSPACE1\n"
                   "  SELECT * FROM %s.%s;\n  OUTPUT(\"%s\")\n  FORMAT %s;\n"
                   % (nbcpu, " DB2 FORCE" if force else "", TABLE[0], TABLE[1], run / fname, keyword))
    env = dict(os.environ, TOPZAL=str(top), ZALDB2_INSTHOME=str(home), LANG=lang, LC_ALL=lang)
    wall, rss, r = timed([str(DB2ZAL), "-f", str(ctl), "-w", str(run)], env=env, cwd=run)
    # Characters outside an 8-bit output code page are substituted with a
    # warning (4); anything else is a failed run.
    warned = r.returncode == 4 and "VRKU427W" in r.stdout
    if r.returncode != 0 and not warned:
        print(r.stdout[-2000:], file=sys.stderr)
        raise SystemExit("db2zal %s %d consumers %s ended with %d" % (fmt, nbcpu, lang, r.returncode))
    return wall, rss, run / fname


def dd_write(path, out):
    """Seconds dd takes to write the bytes of path to a file beside it."""
    target = out / "dd.out"
    t0 = time.perf_counter()
    subprocess.run(["dd", "if=%s" % path, "of=%s" % target, "bs=1M", "status=none"], check=True)
    wall = time.perf_counter() - t0
    target.unlink()
    return wall


def side_by_side(work, out, db, lang, n):
    """Wall seconds of n 1-consumer DELIMITED unloads run side by side."""
    installation(work, db)

    def one(i):
        return unload(work, out, db, "DEL", 1, lang, tag="-side%d" % i)[2]

    t0 = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(n) as pool:
        paths = list(pool.map(one, range(n)))
    wall = time.perf_counter() - t0
    for path in paths:
        path.unlink()
    return wall


def records(path, fmt, rows):
    """The file's records, sorted: lines of DELIMITED, fixed-length records
    of ASC, and the data records (type D) of IXF."""
    data = path.read_bytes()
    if fmt == "DEL":
        return sorted(data.splitlines())
    if fmt == "ASC":
        if not rows or len(data) % rows:
            raise SystemExit("%s: %d bytes are not %d records of one length" % (path, len(data), rows))
        size = len(data) // rows
        return sorted(data[i:i + size] for i in range(0, len(data), size))
    # A row may span several D records; the first has record id 001.
    out, pos = [], 0
    while pos + 6 <= len(data):
        length = int(data[pos:pos + 6])
        rec = data[pos:pos + 6 + length]
        if rec[6:7] == b"D":
            if rec[7:10] == b"001":
                out.append(rec)
            else:
                out[-1] += rec
        pos += 6 + length
    return sorted(out)


def csv_text(v, quoted):
    """A value as PostgreSQL's csv reader takes it back: NULL an empty field,
    an empty string "" (an unquoted empty field would be NULL)."""
    if v is None:
        return ""
    if not quoted:
        return str(v)
    return '"' + str(v).replace('"', '""') + '"'


class Postgres:
    """A throw-away cluster run as postgres holding the sample's rows."""

    def __init__(self, work, db, rows):
        self.dir = work / ("pg-%d" % rows)
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir()
        self.data, self.sock, self.out = self.dir / "data", self.dir / "sock", self.dir / "out"
        self.sock.mkdir()
        self.out.mkdir()
        self.rows = rows
        con = sqlite3.connect(db / "db2.sqlite")
        src = self.dir / "sales.csv"
        with open(src, "w", encoding="utf-8", newline="") as f:
            for row in con.execute('SELECT %s FROM "%s.%s"' % (", ".join('"%s"' % c for c in COLUMNS), *TABLE)):
                f.write(",".join(csv_text(v, c in TEXT_COLUMNS) for c, v in zip(COLUMNS, row)))
                f.write("\n")
        con.close()
        for p in (self.dir, self.sock, self.out, src):
            shutil.chown(p, "postgres", "postgres")
        os.chmod(self.dir, 0o755)
        self.as_pg = ["runuser", "-u", "postgres", "--"]
        subprocess.run(self.as_pg + [str(PG_BIN / "initdb"), "-D", str(self.data), "-A", "trust", "-U",
                                     "postgres", "-E", "UTF8", "--locale=C"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(self.as_pg + [str(PG_BIN / "pg_ctl"), "-D", str(self.data), "-o",
                                     "-k %s -c listen_addresses='' -c shared_buffers=1GB" % self.sock, "-w",
                                     "start"], check=True, stdout=subprocess.DEVNULL)
        self.psql = self.as_pg + ["psql", "-h", str(self.sock), "-U", "postgres", "-q", "-v", "ON_ERROR_STOP=1",
                                  "-d", "postgres"]
        subprocess.run(self.psql, input="CREATE TABLE sales (id integer NOT NULL, customer bigint NOT NULL, "
                       "amount numeric(9,2), region char(6), note varchar(24), sold date);\n"
                       "COPY sales FROM '%s' WITH (FORMAT csv);\nVACUUM ANALYZE sales;\nCHECKPOINT;\n"
                       "SELECT count(*) FROM sales;\n" % src, text=True, check=True, stdout=subprocess.DEVNULL)
        src.unlink()

    def copy(self):
        """Seconds of COPY (SELECT ...) TO csv, timed by the server; the
        table is warm in shared buffers."""
        target = self.out / "sales.csv"
        script = ("SELECT count(*) FROM sales;\n"
                  "\\o /dev/null\n"
                  "SELECT extract(epoch FROM clock_timestamp()) AS t0 \\gset\n"
                  "COPY (SELECT * FROM sales) TO '%s' WITH (FORMAT csv);\n"
                  "SELECT extract(epoch FROM clock_timestamp()) - :t0 AS secs \\gset\n"
                  "\\o\n"
                  "\\echo SECS :secs\n" % target)
        r = subprocess.run(self.psql, input=script, capture_output=True, text=True, check=True)
        secs = float(re.search(r"SECS ([0-9.]+)", r.stdout).group(1))
        with open(target, "rb") as f:
            lines = sum(1 for _ in f)
        if lines != self.rows:
            raise SystemExit("PostgreSQL wrote %d rows, not %d" % (lines, self.rows))
        target.unlink()
        return secs

    def stop(self):
        subprocess.run(self.as_pg + [str(PG_BIN / "pg_ctl"), "-D", str(self.data), "-m", "fast", "stop"],
                       stdout=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


def spread(values):
    return min(values), statistics.median(values), max(values)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--work", default=str(ROOT / "build" / "bench-e2e"),
                    help="where the samples are built and kept (default build/bench-e2e)")
    ap.add_argument("--out", help="where outputs are written (default a directory under /dev/shm)")
    ap.add_argument("--rows", type=int, nargs="+", default=[1000000, 10000000])
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--formats", nargs="+", default=list(FORMATS), choices=list(FORMATS))
    ap.add_argument("--consumers", type=int, nargs="+", default=list(CONSUMERS))
    args = ap.parse_args()
    if not DB2ZAL.exists():
        raise SystemExit("run ./setup.sh first (%s is missing)" % DB2ZAL)
    work = pathlib.Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    os.chmod(work, 0o755)
    shm = pathlib.Path("/dev/shm")
    out = pathlib.Path(args.out or tempfile.mkdtemp(prefix="zal-e2e-", dir=shm if shm.is_dir() else None))
    out.mkdir(parents=True, exist_ok=True)
    locales = ("C", utf8_locale())
    rows_list = sorted(args.rows)
    samples = {n: build_sample(work, n) for n in rows_list}
    # (rows, locale, format, consumers) -> lists over rounds
    secs, ratio_pg, ratio_dd, peak = {}, {}, {}, {}
    pg_secs, sql_ratio, side = {n: [] for n in rows_list}, [], []
    top = max(args.consumers)
    reference = {}
    servers = {}
    try:
        for n in rows_list:
            print("loading %d rows into PostgreSQL ..." % n, flush=True)
            servers[n] = Postgres(work, samples[n], n)
        # The loads' dirty pages go to disk now, not under the rounds.
        os.sync()
        for rnd in range(args.rounds):
            print("round %d of %d ..." % (rnd + 1, args.rounds), flush=True)
            for n in rows_list:
                db = samples[n]
                for f in db.rglob("SQL*.DAT"):
                    subprocess.run(["cat", str(f)], stdout=subprocess.DEVNULL)  # into the page cache
                pg = servers[n].copy()
                pg_secs[n].append(pg)
                for lang in locales:
                    for fmt in args.formats:
                        for c in args.consumers:
                            key = (n, lang, fmt, c)
                            wall, rss, path = unload(work, out, db, fmt, c, lang)
                            if rnd == 0:
                                recs = records(path, fmt, n)
                                if len(recs) != n:
                                    raise SystemExit("%s: %d records, not %d" % (key, len(recs), n))
                                ref = reference.setdefault((n, lang, fmt), recs)
                                if recs != ref:
                                    raise SystemExit("%s: the records differ from the 1-consumer file's" % (key,))
                            dd = dd_write(path, out)
                            path.unlink()
                            secs.setdefault(key, []).append(wall)
                            ratio_pg.setdefault(key, []).append(wall / pg)
                            ratio_dd.setdefault(key, []).append(wall / dd)
                            peak.setdefault(key, []).append(rss)
                if n == rows_list[0]:
                    wall, _, path = unload(work, out, db, "DEL", 1, locales[0], force=True)
                    if rnd == 0 and records(path, "DEL", n) != reference.get((n, locales[0], "DEL")):
                        raise SystemExit("the SQL path's rows differ from the native ones")
                    path.unlink()
                    sql_ratio.append(wall / pg)
                if n == rows_list[-1] and top > 1:
                    side.append(side_by_side(work, out, db, locales[0], top))
    finally:
        for s in servers.values():
            s.stop()
        shutil.rmtree(out, ignore_errors=True)

    print("\n%-9s %-11s %-4s %3s %26s %22s %22s %9s" % ("rows", "locale", "fmt", "n", "seconds min/med/max",
                                                         "x PG COPY min/med/max", "x dd write min/med/max",
                                                         "peak KiB"))
    for key in secs:
        n, lang, fmt, c = key
        print("%-9d %-11s %-4s %3d %8.3f/%8.3f/%8.3f %6.2f/%6.2f/%6.2f %6.2f/%6.2f/%6.2f %9d"
              % (n, lang, fmt, c, *spread(secs[key]), *spread(ratio_pg[key]), *spread(ratio_dd[key]),
                 max(peak[key])))
    for n in rows_list:
        print("PostgreSQL COPY, %d rows: %.3f/%.3f/%.3f s" % (n, *spread(pg_secs[n])))
    if sql_ratio:
        print("SQL path (DB2 FORCE), DEL, 1 consumer, %d rows: %.2f/%.2f/%.2f x PG COPY"
              % (rows_list[0], *spread(sql_ratio)))

    one_del = (rows_list[-1], locales[0], "DEL", 1)
    ceiling = None
    if side and one_del in secs:
        ceiling = top * statistics.median(secs[one_del]) / statistics.median(side)
        print("%d 1-consumer DEL unloads side by side, %d rows, %s: %.3f/%.3f/%.3f s, %.2f x the work of one"
              % (top, rows_list[-1], locales[0], *spread(side), ceiling))

    print("\ntargets (medians)")
    missed = 0

    def target(text, ok):
        nonlocal missed
        missed += not ok
        print("  %-6s %s" % ("met" if ok else "MISSED", text))

    for n in rows_list:
        for lang in locales:
            for fmt, limit in (("DEL", 0.33), ("ASC", 0.40)):
                key = (n, lang, fmt, 1)
                if key in ratio_pg:
                    r = statistics.median(ratio_pg[key])
                    target("%s 1 consumer, %d rows, %s: %.2f x PG COPY <= %.2f" % (fmt, n, lang, r, limit),
                           r <= limit)
    big = rows_list[-1]
    for lang in locales:
        for fmt in ("DEL", "IXF"):
            key, one = (big, lang, fmt, top), (big, lang, fmt, 1)
            # Targets of many consumers: not met or missed by one alone.
            if top > 1 and key in ratio_dd and one in secs:
                r = statistics.median(ratio_dd[key])
                target("%s %d consumers, %d rows, %s: %.2f x the dd write <= 1.5" % (fmt, top, big, lang, r), r <= 1.5)
                s = statistics.median(secs[one]) / statistics.median(secs[key])
                beside = "" if ceiling is None else " (%d unloads side by side: %.2f x one)" % (top, ceiling)
                target("%s %d consumers, %d rows, %s: %.2f x the 1-consumer speed >= 6%s" % (fmt, top, big, lang, s,
                                                                                             beside), s >= 6)
    for key in secs:
        if key[3] == top:
            target("peak memory %s %s %d consumers, %d rows: %d KiB <= 45 MB" % (key[2], key[1], top, key[0],
                                                                                 max(peak[key])),
                   max(peak[key]) <= 45 * 1024)
    if len(rows_list) > 1:
        for key in secs:
            if key[0] == big:
                small = (rows_list[0],) + key[1:]
                grow = max(peak[key]) / max(peak[small])
                if grow > 1.1:
                    target("peak memory flat in rows %s: %.2f x from %d to %d rows" % (key[1:], grow, rows_list[0],
                                                                                       big), False)
    print("%d target%s missed" % (missed, "" if missed == 1 else "s"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End-to-end unload benchmark over the builder's large sample.

Measures what a user gets, in interleaved rounds on this machine, at each row
count asked for (1M and 10M rows by default; 100M is within reach):
  - db2zal unloading BENCH.SALES (six columns, SMS) from the containers to
    DELIMITED, ASC and IXF with 1, 2, 4, 8 and 12 consumers, under LANG=C and
    under a UTF-8 locale;
  - in the same round, PostgreSQL 15's COPY (SELECT ...) TO csv of the same
    rows (a throw-away cluster this script starts once per row count, loaded
    by COPY FROM the builder's csv file) and dd writing the bytes of each
    db2zal output to a file of the same file system (the write limit of that
    output);
  - DELIMITED and DSNTIAUL in CCSID 37 beside DELIMITED in UTF-8, 1 consumer;
  - a tablespace unload of four tables (a quarter of the rows each) into four
    files, with 1 and with 8 consumers;
  - the start of a run on a tiny table;
  - a plain and a compressed backup image beside the containers of the same
    table, 1 consumer (at the row counts up to --image-rows: the builder holds
    a table with images in memory);
  - the SQL path (DB2 FORCE, served by the stand-in client) at the smallest
    row count when it is 1M rows or fewer;
  - at the largest row count, as many 1-consumer DELIMITED unloads side by
    side as the most consumers asked for, each to its own file: with nothing
    shared, the most that many consumers can gain over one on this machine.
Each figure is min/median/max over the rounds, and each ratio is taken within
its round; each round starts at another of the unloads. Below 5M rows a
round's figure of an unload (and of its dd write) is the median of several
runs, as one such run is too short to time alone. Peak resident memory
comes from GNU time. Every output is checked against the first file of its
format: its row count (the program's
VRKU410I lines), its size and, up to --full-check rows, its sorted records.
The targets of the speed issue are printed as met or missed.

Not part of the test command. Run after ./setup.sh:
  python3 bench/e2e.py [--work DIR] [--out DIR] [--rows 1000000 10000000]
      [--rounds 3] [--formats DEL ASC IXF] [--consumers 1 2 4 8 12]
      [--locales C UTF-8] [--compare pg dd ccsid tablespace start images sql side]
A 100M-row round of the main comparisons in a few minutes, for instance:
  python3 bench/e2e.py --rows 100000000 --rounds 1 --formats DEL --consumers 1 4 8 \\
      --locales C --compare pg dd --out /var/tmp/e2e
The samples are benchmark builds of the builder (no manifest, no SQLite rows)
kept in the work directory (default build/bench-e2e) for the next run, with
their csv files; --clean removes them at the end. Outputs go to --out (default
a directory under /dev/shm) and are removed after each measurement. The disk
each part takes is printed, and a run that would not fit is refused before it
starts.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
TOP = ROOT / "build" / "topzal"
DB2ZAL = TOP / "bin" / "db2zal"
BUILDER = ROOT / "tools/db2build/db2build.py"
LARGE = ROOT / "tools/db2build/samples/large.json"
PG_BIN = pathlib.Path("/usr/lib/postgresql/15/bin")
TABLE = ("BENCH", "SALES")
# keyword of the FORMAT clause and file name of each output
FORMATS = {"DEL": ("DELIMITED", "sales.del"), "ASC": ("ASC", "sales.asc"), "IXF": ("IXF", "sales.ixf"),
           "DEL37": ("DELIMITED EBCDIC", "sales37.del"), "TIA37": ("DSNTIAUL EBCDIC", "sales37.tia")}
MAIN_FORMATS = ("DEL", "ASC", "IXF")
CONSUMERS = (1, 2, 4, 8, 12)
COMPARISONS = ("pg", "dd", "ccsid", "tablespace", "start", "images", "sql", "side")
# consumers of the memory target and of the tablespace unload
MEMORY_CONSUMERS = 8
TINY_ROWS = 10
# Bytes a row takes, measured on the sample: the containers, the builder's
# csv file, an output file (DELIMITED, the largest but IXF), PostgreSQL's table.
ROW_CONTAINERS, ROW_CSV, ROW_OUTPUT, ROW_PG = 60, 30, 70, 90
# A run of 1M rows takes 0.06-0.1 s and moves by a third from one run to the
# next on a quiet host, so that two of them in a round make a ratio of noise:
# below this many rows each timed figure of a round is the median of
# REPEAT_ROWS / rows runs (5 at 1M rows, 1 from 5M on).
REPEAT_ROWS = 5000000
GB = 1024 ** 3


def utf8_locale():
    out = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    for name in ("C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"):
        if name in out:
            return name
    raise SystemExit("no UTF-8 locale on this machine (locale -a)")


def sales_description(rows, tables=1):
    """The large sample's BENCH.SALES with the given rows; with tables > 1,
    that many such tables of the same tablespace sharing the rows."""
    desc = json.loads(LARGE.read_text())
    sales = next(t for t in desc["tables"] if (t["schema"], t["name"]) == TABLE)
    desc["tables"] = []
    for k in range(tables):
        t = json.loads(json.dumps(sales))
        t["name"] = TABLE[1] + (str(k + 1) if tables > 1 else "")
        t["generate"] = {"count": rows // tables + (k < rows % tables), "seed": sales["generate"]["seed"] + k}
        desc["tables"].append(t)
    return desc


def du(path):
    """Bytes of the files under path."""
    return sum(f.stat().st_size for f in pathlib.Path(path).rglob("*") if f.is_file())


def build_sample(work, name, desc, workers, benchmark=True):
    """A database of the builder, built once: kept while its description
    and the builder's options stay the same."""
    out = work / name
    spec = out.with_suffix(".json")
    key = json.dumps({"desc": desc, "benchmark": benchmark})
    if (out / "build.json").exists() and spec.exists() and spec.read_text() == key:
        return out
    rows = sum(t["generate"]["count"] for t in desc["tables"])
    print("building %s (%d rows) ..." % (out, rows), flush=True)
    spec.unlink(missing_ok=True)
    with tempfile.NamedTemporaryFile("w", suffix=".json") as f:
        json.dump(desc, f)
        f.flush()
        t0 = time.perf_counter()
        subprocess.run([sys.executable, str(BUILDER), "-q", "--force", "--workers", str(workers)] +
                       (["--benchmark"] if benchmark else []) + [f.name, str(out)], check=True)
        secs = time.perf_counter() - t0
    spec.write_text(key)
    print("  built in %.1f s (%.0f rows/s), %.2f GB" % (secs, rows / secs, du(out) / GB), flush=True)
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
    """A TOPZAL of its own: the shipped files with the sample's instance, the
    installation's libraries (the decompression library of images)."""
    top = work / ("topzal-" + db.name)
    (top / "cfg").mkdir(parents=True, exist_ok=True)
    if not (top / "lib").exists():
        (top / "lib").symlink_to(TOP / "lib")
    # EBCDIC outputs in CCSID 37
    write_changed(top / "cfg/db2zal.locale", (TOP / "cfg/db2zal.locale").read_text() +
                  "\n[scheme]\nebcdic = 37,37,1200\n")
    home = db / "home/db2inst1"
    # The shipped values of the keys set below go: a key given twice is warned of.
    keys = ("db2instance", "db2dbdft", "instusers", "insthomes", "stagedir")
    cfg = "".join(line for line in (TOP / "cfg/db2zal.cfg").read_text().splitlines(keepends=True)
                  if line.split("=")[0].strip() not in keys)
    name = json.loads(LARGE.read_text())["database"]
    user = os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
    cfg += "\ndb2instance = db2inst1\ndb2dbdft = %s\ninstusers = db2inst1:%s\ninsthomes = db2inst1:%s\n" % (
        name, user, home)
    cfg += "stagedir = %s\n" % (work / ("stage-" + db.name))
    (work / ("stage-" + db.name)).mkdir(exist_ok=True)
    write_changed(top / "cfg/db2zal.cfg", cfg)
    return top, home


class Unload:
    """One run of db2zal: wall seconds, peak KiB, its output files and the rows
    it says it unloaded."""

    def __init__(self, wall, rss, files, rows):
        self.wall, self.rss, self.files, self.rows = wall, rss, files, rows


def unload(work, out, db, fmt, nbcpu, lang, force=False, tag="", tables=(TABLE[1],), using=""):
    """Runs db2zal over the sample's tables of USERSPACE1, one output file of
    the format each; using is a USING clause (a backup image)."""
    top, home = installation(work, db)
    run = out / ("run-%s-%d-%s%s" % (fmt, nbcpu, lang, tag))
    shutil.rmtree(run, ignore_errors=True)
    run.mkdir(parents=True)
    keyword, fname = FORMATS[fmt]
    files = [run / (t + "." + fname) for t in tables]
    selects = "".join("  SELECT * FROM %s.%s;\n  OUTPUT(\"%s\")\n  FORMAT %s\n" % (TABLE[0], t, f, keyword)
                      for t, f in zip(tables, files))
    ctl = run / "bench.ctl"
    ctl.write_text("GLOBAL LOCK NO QUIESCE NO NBCPU %d%s;\nUNLOAD TABLESPACE USERSPACE1%s\n%s;\n"
                   % (nbcpu, " DB2 FORCE" if force else "", using, selects))
    env = dict(os.environ, TOPZAL=str(top), ZALDB2_INSTHOME=str(home), LANG=lang, LC_ALL=lang)
    wall, rss, r = timed([str(DB2ZAL), "-f", str(ctl), "-w", str(run)], env=env, cwd=run)
    # Characters outside an 8-bit output code page are substituted with a
    # warning (4); anything else is a failed run.
    warned = r.returncode == 4 and "VRKU427W" in r.stdout
    if r.returncode != 0 and not warned:
        print(r.stdout[-2000:], file=sys.stderr)
        raise SystemExit("db2zal %s %d consumers %s%s ended with %d" % (fmt, nbcpu, lang, tag, r.returncode))
    rows = sum(int(n) for n in re.findall(r"VRKU410I ZAL UTILITY HAS UNLOADED ([0-9]+) ROWS", r.stdout))
    return Unload(wall, rss, files, rows)


def dd_write(path, out):
    """Seconds dd takes to write the bytes of path to a file beside it,
    started the way db2zal is (under GNU time), so that neither side of the
    ratio carries a start the other has not."""
    target = out / "dd.out"
    wall, _, r = timed(["dd", "if=%s" % path, "of=%s" % target, "bs=1M", "status=none"])
    if r.returncode != 0:
        raise SystemExit("dd could not write %s: %s" % (target, r.stdout.strip()))
    target.unlink()
    return wall


def repeats(rows):
    return max(1, -(-REPEAT_ROWS // rows))


def median_run(k, once):
    """The Unload of k runs of once() (each checked and removed by it, with its
    run number) whose wall is the median, with the highest peak of them."""
    runs = sorted((once(i) for i in range(k)), key=lambda u: u.wall)
    u = runs[len(runs) // 2]
    return Unload(u.wall, max(r.rss for r in runs), u.files, u.rows)


def remove(u):
    for f in u.files:
        f.unlink()
    shutil.rmtree(u.files[0].parent, ignore_errors=True)


def side_by_side(work, out, db, lang, n):
    """Wall seconds of n 1-consumer DELIMITED unloads run side by side."""
    installation(work, db)

    def one(i):
        return unload(work, out, db, "DEL", 1, lang, tag="-side%d" % i)

    t0 = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(n) as pool:
        runs = list(pool.map(one, range(n)))
    wall = time.perf_counter() - t0
    for u in runs:
        remove(u)
    return wall


def records(path, fmt, rows):
    """The file's records, sorted: lines of DELIMITED (ended by X'25' in
    EBCDIC), fixed-length records of ASC, and the data records (type D) of
    IXF."""
    data = path.read_bytes()
    if fmt == "DEL":
        return sorted(data.splitlines())
    if fmt == "DEL37":
        # EBCDIC records end with X'25'
        return sorted(data.split(b"\x25"))
    if fmt in ("ASC", "TIA37"):
        if rows is None or (rows and len(data) % rows) or (not rows and data):
            raise SystemExit("%s: %d bytes are not %d records of one length" % (path, len(data), rows))
        size = len(data) // rows if rows else 1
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


class Checker:
    """Every output against the first one of its kind (the 1-consumer file):
    the rows the program reports and the file sizes always, the digest of its
    sorted records in the first round up to full rows."""

    def __init__(self, full):
        self.full = full
        self.seen = {}

    def check(self, kind, u, fmt, rows, deep):
        if u.rows != rows:
            raise SystemExit("%s: %d rows unloaded, not %d" % (kind, u.rows, rows))
        mine = [f.stat().st_size for f in u.files]
        first = self.seen.setdefault(kind, {"sizes": mine})
        if mine != first["sizes"]:
            raise SystemExit("%s: the output's size differs from the first one's" % (kind,))
        if not deep or rows > self.full:
            return
        h = hashlib.sha256()
        for f in u.files:
            # fixed-length records: one file holds all the rows
            for rec in records(f, fmt, rows if len(u.files) == 1 else None):
                h.update(len(rec).to_bytes(4, "big") + rec)
        if first.setdefault("digest", h.digest()) != h.digest():
            raise SystemExit("%s: the records differ from the first output's" % (kind,))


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
        for p in (self.dir, self.sock, self.out):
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
                       "amount numeric(9,2), region char(6), note varchar(24), sold date);\n", text=True, check=True,
                       stdout=subprocess.DEVNULL)
        # The builder's compressed csv file through the client's standard
        # input: no Python between the file and the server.
        unzip = subprocess.Popen(["gzip", "-dc", str(db / "csv" / ("%s.%s.csv.gz" % TABLE))], stdout=subprocess.PIPE)
        subprocess.run(self.psql + ["-c", "COPY sales FROM STDIN WITH (FORMAT csv)"], stdin=unzip.stdout, check=True,
                       stdout=subprocess.DEVNULL)
        unzip.stdout.close()
        if unzip.wait() != 0:
            raise SystemExit("gzip could not read the csv file of %s" % db)
        subprocess.run(self.psql, input="VACUUM ANALYZE sales;\nCHECKPOINT;\n", text=True, check=True,
                       stdout=subprocess.DEVNULL)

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
        lines = int(subprocess.run(["wc", "-l", str(target)], capture_output=True, text=True,
                                   check=True).stdout.split()[0])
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


def warm(db):
    """The sample's files into the page cache."""
    for f in db.rglob("*"):
        if f.is_file() and (f.suffix == ".DAT" or f.parent.name in ("plain", "zip")):
            subprocess.run(["cat", str(f)], stdout=subprocess.DEVNULL)


def fits(path, parts):
    """Refuses a run whose parts (text, bytes) would not fit in path."""
    free = shutil.disk_usage(path).free
    for what, need in parts:
        print("  %s: about %.1f GB in %s" % (what, need / GB, path), flush=True)
    need = sum(n for _, n in parts)
    if need > free:
        raise SystemExit("%.1f GB needed in %s, %.1f GB free" % (need / GB, path, free / GB))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--work", default=str(ROOT / "build" / "bench-e2e"),
                    help="where the samples are built and kept (default build/bench-e2e)")
    ap.add_argument("--out", help="where outputs are written (default a directory under /dev/shm)")
    ap.add_argument("--rows", type=int, nargs="+", default=[1000000, 10000000])
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--formats", nargs="+", default=list(MAIN_FORMATS), choices=MAIN_FORMATS)
    ap.add_argument("--consumers", type=int, nargs="+", default=list(CONSUMERS))
    ap.add_argument("--locales", nargs="+", default=["C", "UTF-8"], choices=["C", "UTF-8"],
                    help="LANG=C and a UTF-8 locale (C.UTF-8 where there is one)")
    ap.add_argument("--compare", nargs="*", default=list(COMPARISONS), choices=COMPARISONS,
                    help="the comparisons besides the unloads by format and consumers (default all)")
    ap.add_argument("--image-rows", type=int, default=1000000,
                    help="largest row count of the backup-image comparison (default 1000000)")
    ap.add_argument("--full-check", type=int, default=10000000,
                    help="largest row count whose outputs are compared record by record (default 10000000)")
    ap.add_argument("--workers", type=int, default=8, help="processes of the builder (default 8)")
    ap.add_argument("--clean", action="store_true", help="remove the samples at the end")
    args = ap.parse_args()
    if not DB2ZAL.exists():
        raise SystemExit("run ./setup.sh first (%s is missing)" % DB2ZAL)
    compare = set(args.compare)
    work = pathlib.Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    os.chmod(work, 0o755)
    shm = pathlib.Path("/dev/shm")
    out = pathlib.Path(args.out or tempfile.mkdtemp(prefix="zal-e2e-", dir=shm if shm.is_dir() else None))
    out.mkdir(parents=True, exist_ok=True)
    utf8 = utf8_locale()
    locales = [utf8 if name == "UTF-8" else name for name in args.locales]
    consumers = sorted(set(args.consumers))
    rows_list = sorted(set(args.rows))
    big = rows_list[-1]

    # The disk each part takes, before anything is written.
    print("disk:", flush=True)
    built = lambda name: (work / name / "build.json").exists()
    images = [n for n in rows_list if n <= args.image_rows] if "images" in compare else []
    parts = [("samples still to build", sum((ROW_CONTAINERS + ROW_CSV) * n for n in rows_list
                                            if not built("sales-%d" % n)))]
    if "tablespace" in compare:
        parts.append(("four-table samples still to build", sum((ROW_CONTAINERS + ROW_CSV) * n for n in rows_list
                                                               if not built("quad-%d" % n))))
    if images:
        # containers and two images
        parts.append(("image samples still to build", sum(3 * ROW_CONTAINERS * n for n in images
                                                          if not built("image-%d" % n))))
    if "pg" in compare:
        parts.append(("PostgreSQL's table and the file of its COPY", (ROW_PG + ROW_OUTPUT) * big))
    fits(work, parts)
    side_files = consumers[-1] if "side" in compare and consumers[-1] > 1 else 0
    fits(out, [("the largest of the outputs, one at a time, with its dd copy", ROW_OUTPUT * big * 2)
               if side_files <= 2 else
               ("%d outputs of the unloads side by side" % side_files, ROW_OUTPUT * big * side_files)])

    sales = {n: build_sample(work, "sales-%d" % n, sales_description(n), args.workers) for n in rows_list}
    quad = {n: build_sample(work, "quad-%d" % n, sales_description(n, 4), args.workers)
            for n in rows_list} if "tablespace" in compare else {}
    imaged = {}
    for n in images:
        desc = sales_description(n)
        desc["backup"] = [{"timestamp": "20240101000000", "dir": "plain"},
                          {"timestamp": "20240102000000", "dir": "zip", "compress": True}]
        imaged[n] = build_sample(work, "image-%d" % n, desc, args.workers)
    tiny = build_sample(work, "tiny", sales_description(TINY_ROWS), args.workers) if "start" in compare else None
    sql_rows = rows_list[0] if "sql" in compare and rows_list[0] <= 1000000 else None
    # The SQL path reads the rows of the catalog's database: an ordinary build.
    full = build_sample(work, "full-%d" % sql_rows, sales_description(sql_rows), args.workers,
                        benchmark=False) if sql_rows else None
    print("  samples: %.2f GB in %s" % (du(work) / GB, work), flush=True)

    checker = Checker(args.full_check)
    # (rows, locale, format, consumers) -> lists over rounds
    secs, ratio_pg, ratio_dd, peak = {}, {}, {}, {}
    pg_secs = {n: [] for n in rows_list}
    ccsid, quad_secs, image_ratio, start, sql_ratio, side = {}, {}, {}, [], [], []
    servers = {}
    try:
        if "pg" in compare:
            for n in rows_list:
                print("loading %d rows into PostgreSQL ..." % n, flush=True)
                t0 = time.perf_counter()
                servers[n] = Postgres(work, sales[n], n)
                print("  loaded in %.1f s, %.2f GB" % (time.perf_counter() - t0, du(servers[n].dir) / GB),
                      flush=True)
            # The loads' dirty pages go to disk now, not under the rounds.
            os.sync()
        for rnd in range(args.rounds):
            print("round %d of %d ..." % (rnd + 1, args.rounds), flush=True)
            for n in rows_list:
                db = sales[n]
                pg = servers[n].copy() if n in servers else None
                if pg is not None:
                    pg_secs[n].append(pg)
                # After the COPY, which warms its own table first: at 100M
                # rows its table and file evict part of the containers.
                warm(db)
                # The first unload after the COPY and the other row count's
                # runs is the slowest of its round (0.085-0.105 s against
                # 0.065-0.095 s for the same work later in the round, at 1M
                # rows): each round starts at another configuration, so that
                # no median carries that place in every round.
                configs = [(lang, fmt, c) for lang in locales for fmt in args.formats for c in consumers]
                shift = rnd * len(configs) // args.rounds
                k = repeats(n)

                def checked(kind, d, fmt, c, lang, after=None, **kw):
                    """once() of median_run: an unload of d checked as kind,
                    given to after() before its files go."""
                    def once(i):
                        u = unload(work, out, d, fmt, c, lang, **kw)
                        checker.check(kind, u, fmt, n, rnd == 0 and i == 0)
                        if after is not None:
                            after(u)
                        remove(u)
                        return u
                    return once

                for lang, fmt, c in configs[shift:] + configs[:shift]:
                    key = (n, lang, fmt, c)
                    dds = []
                    u = median_run(k, checked((n, lang, fmt), db, fmt, c, lang,
                                              after=(lambda u: dds.append(dd_write(u.files[0], out)))
                                              if "dd" in compare else None))
                    dd = statistics.median(dds) if dds else None
                    secs.setdefault(key, []).append(u.wall)
                    peak.setdefault(key, []).append(u.rss)
                    if pg is not None:
                        ratio_pg.setdefault(key, []).append(u.wall / pg)
                    if dd is not None:
                        ratio_dd.setdefault(key, []).append(u.wall / dd)
                if "ccsid" in compare:
                    base = median_run(k, checked((n, utf8, "DEL"), db, "DEL", 1, utf8))
                    for fmt in ("DEL37", "TIA37"):
                        u = median_run(k, checked((n, fmt), db, fmt, 1, utf8))
                        ccsid.setdefault((n, fmt), []).append(u.wall / base.wall)
                if n in quad:
                    warm(quad[n])
                    names = tuple("%s%d" % (TABLE[1], k + 1) for k in range(4))
                    walls = {}
                    for c in (1, MEMORY_CONSUMERS):
                        walls[c] = median_run(k, checked((n, "quad"), quad[n], "DEL", c, locales[0], tag="-quad",
                                                         tables=names)).wall
                    quad_secs.setdefault(n, []).append(walls[1] / walls[MEMORY_CONSUMERS])
                if n in imaged:
                    idb = imaged[n]
                    warm(idb)
                    walls = {}
                    for kind, using in (("containers", ""), ("plain", ' USING BACKUP DATABASE BENCH FROM "%s";'
                                                             % (idb / "plain")),
                                        ("compressed", ' USING BACKUP DATABASE BENCH FROM "%s";' % (idb / "zip"))):
                        walls[kind] = median_run(k, checked((n, "image"), idb, "DEL", 1, locales[0], tag="-" + kind,
                                                            using=using)).wall
                    for kind in ("plain", "compressed"):
                        image_ratio.setdefault((n, kind), []).append(walls[kind] / walls["containers"])
                if n == sql_rows:
                    native = median_run(k, checked((n, "sql"), full, "DEL", 1, locales[0], tag="-native"))
                    u = median_run(k, checked((n, "sql"), full, "DEL", 1, locales[0], force=True))
                    sql_ratio.append(u.wall / native.wall)
                if n == big and "side" in compare and consumers[-1] > 1:
                    side.append(side_by_side(work, out, db, locales[0], consumers[-1]))
            if tiny is not None:
                for _ in range(5):
                    u = unload(work, out, tiny, "DEL", 1, locales[0], tag="-tiny")
                    checker.check("tiny", u, "DEL", TINY_ROWS, True)
                    remove(u)
                    start.append(u.wall)
    finally:
        for s in servers.values():
            s.stop()
        shutil.rmtree(out, ignore_errors=True)
        if args.clean:
            for name in ["sales-%d" % n for n in rows_list] + ["quad-%d" % n for n in rows_list] + \
                        ["image-%d" % n for n in rows_list] + ["tiny"] + (["full-%d" % sql_rows] if sql_rows else []):
                for d in (name, "stage-" + name, "topzal-" + name):
                    shutil.rmtree(work / d, ignore_errors=True)
                (work / (name + ".json")).unlink(missing_ok=True)

    report(args, locales, utf8, consumers, rows_list, secs, ratio_pg, ratio_dd, peak, pg_secs, ccsid, quad_secs,
           image_ratio, start, sql_ratio, sql_rows, side)
    if not args.clean:
        print("the samples keep %.2f GB in %s for the next run (--clean removes them)" % (du(work) / GB, work))


def report(args, locales, utf8, consumers, rows_list, secs, ratio_pg, ratio_dd, peak, pg_secs, ccsid, quad_secs,
           image_ratio, start, sql_ratio, sql_rows, side):
    def three(values, fmt="%6.2f"):
        return "/".join(fmt % v for v in spread(values)) if values else "-"

    print("\n%-9s %-11s %-4s %3s %26s %22s %22s %9s" % ("rows", "locale", "fmt", "n", "seconds min/med/max",
                                                         "x PG COPY min/med/max", "x dd write min/med/max",
                                                         "peak KiB"))
    for key in secs:
        n, lang, fmt, c = key
        print("%-9d %-11s %-4s %3d %26s %22s %22s %9d"
              % (n, lang, fmt, c, three(secs[key], "%8.3f"), three(ratio_pg.get(key)), three(ratio_dd.get(key)),
                 max(peak[key])))
    for n in rows_list:
        if pg_secs[n]:
            print("PostgreSQL COPY, %d rows: %s s" % (n, three(pg_secs[n], "%.3f")))
    for (n, fmt), values in ccsid.items():
        print("%s (CCSID 37), 1 consumer, %d rows, %s: %s x DELIMITED UTF-8" % (FORMATS[fmt][0], n, utf8,
                                                                             three(values)))
    for n, values in quad_secs.items():
        print("tablespace of four tables, %d rows: %d consumers %s x faster than 1" % (n, MEMORY_CONSUMERS,
                                                                                    three(values)))
    for (n, kind), values in image_ratio.items():
        print("%s backup image, DEL, 1 consumer, %d rows: %s x the containers" % (kind, n, three(values)))
    if start:
        print("start on a %d-row table: %s ms" % (TINY_ROWS, three([1000 * s for s in start], "%.1f")))
    if sql_ratio:
        print("SQL path (DB2 FORCE), DEL, 1 consumer, %d rows: %s x the containers" % (sql_rows, three(sql_ratio)))
    big = rows_list[-1]
    one_del = (big, locales[0], "DEL", 1)
    ceiling = None
    if side and one_del in secs:
        ceiling = consumers[-1] * statistics.median(secs[one_del]) / statistics.median(side)
        print("%d 1-consumer DEL unloads side by side, %d rows, %s: %s s, %.2f x the work of one"
              % (consumers[-1], big, locales[0], three(side, "%.3f"), ceiling))

    print("\ntargets (medians)")
    missed = 0

    def target(text, ok):
        nonlocal missed
        missed += not ok
        print("  %-6s %s" % ("met" if ok else "MISSED", text))

    med = statistics.median
    for n in rows_list:
        for lang in locales:
            for fmt, limit in (("DEL", 0.15), ("ASC", 0.20)):
                key = (n, lang, fmt, 1)
                if key in ratio_pg:
                    r = med(ratio_pg[key])
                    target("%s 1 consumer, %d rows, %s: %.2f x PG COPY <= %.2f" % (fmt, n, lang, r, limit), r <= limit)
    for (n, fmt), values in ccsid.items():
        r = med(values)
        target("%s (CCSID 37) 1 consumer, %d rows: %.2f x DELIMITED UTF-8 <= 1.3" % (FORMATS[fmt][0], n, r),
               r <= 1.3)
    # More consumers never slower: each count within 5% of the one before, as
    # the median of their ratios in the same rounds, so that a round the host
    # slowed weighs on both sides of its ratio.
    for n in rows_list:
        for lang in locales:
            for fmt in args.formats:
                runs = [(c, secs[(n, lang, fmt, c)]) for c in consumers if (n, lang, fmt, c) in secs]
                if len(runs) > 1:
                    steps = [med([b / a for a, b in zip(t0, t1)]) for (_, t0), (_, t1) in zip(runs, runs[1:])]
                    target("%s %d rows %s: %s consumers %s s, each <= 1.05 x the one before in its round (%s)"
                           % (fmt, n, lang, "/".join(str(c) for c, _ in runs),
                              "/".join("%.3f" % med(t) for _, t in runs), "/".join("%.2f" % r for r in steps)),
                           all(r <= 1.05 for r in steps))
    for key in secs:
        n, lang, fmt, c = key
        if fmt in ("DEL", "IXF") and c >= 4 and key in ratio_dd:
            r = med(ratio_dd[key])
            target("%s %d consumers, %d rows, %s: %.2f x the dd write <= 1.1" % (fmt, c, n, lang, r), r <= 1.1)
    for n, values in quad_secs.items():
        r = med(values)
        target("tablespace of four tables, %d rows: %d consumers %.2f x faster than 1 >= 3" % (n, MEMORY_CONSUMERS, r),
               r >= 3)
    mem = {}
    for key in secs:
        n, lang, fmt, c = key
        if c == MEMORY_CONSUMERS:
            kib = max(peak[key])
            mem.setdefault((lang, fmt), []).append((n, kib))
            target("peak memory %s %s %d consumers, %d rows: %d KiB <= 45 MB" % (fmt, lang, c, n, kib),
                   kib <= 45 * 1024)
    for (lang, fmt), pairs in mem.items():
        if len(pairs) > 1:
            low, high = min(k for _, k in pairs), max(k for _, k in pairs)
            target("peak memory flat in rows, %s %s %d consumers: %.2f x from %d to %d rows <= 1.1"
                   % (fmt, lang, MEMORY_CONSUMERS, high / low, pairs[0][0], pairs[-1][0]), high <= 1.1 * low)
    if start:
        ms = 1000 * med(start)
        target("start on a %d-row table: %.1f ms <= 20 ms" % (TINY_ROWS, ms), ms <= 20)
    for (n, kind), values in image_ratio.items():
        limit = 1.2 if kind == "compressed" else 1.1
        r = med(values)
        target("%s image, 1 consumer, %d rows: %.2f x the containers <= %.1f" % (kind, n, r, limit), r <= limit)
    print("%d target%s missed" % (missed, "" if missed == 1 else "s"))


if __name__ == "__main__":
    main()

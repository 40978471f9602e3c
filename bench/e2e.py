#!/usr/bin/env python3
"""End-to-end unload benchmark over the builder's large sample.

Measures, in one run on this machine, the wall time, rows per second and peak
resident memory of:
  - db2zal unloading BENCH.SALES (a million rows, six columns, SMS) to
    DELIMITED from the containers, with 1, 2 and 4 consumer threads and with
    every processor;
  - the same SELECT through the SQL path (DB2 FORCE, served by the stand-in
    client);
  - cat of the table's container files to /dev/null (the raw read);
  - PostgreSQL 15's COPY (SELECT ...) TO a CSV file of the same rows, in a
    throw-away cluster this script starts and stops;
  - db2zal on a sample ten times smaller, for the memory comparison;
and prints one table with the ratios the project aims at. Not part of the test
command. Run after ./setup.sh:  python3 bench/e2e.py [--keep DIR]
"""
import argparse
import csv
import json
import os
import pathlib
import re
import shutil
import sqlite3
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


def build_sample(out, rows):
    """The large sample, or one with fewer rows of the same table."""
    desc = json.loads((ROOT / "tools/db2build/samples/large.json").read_text())
    desc["tables"] = [t for t in desc["tables"] if (t["schema"], t["name"]) == TABLE]
    desc["tables"][0]["generate"]["count"] = rows
    path = out.with_suffix(".json")
    # A kept work directory keeps its samples.
    if (out / "build.json").exists() and path.exists() and path.read_text() == json.dumps(desc):
        return out
    path.write_text(json.dumps(desc))
    subprocess.run([sys.executable, str(ROOT / "tools/db2build/db2build.py"), "--force", str(path), str(out)],
                   check=True, stdout=subprocess.DEVNULL)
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


def installation(work, db):
    """A TOPZAL of its own: the shipped files with the sample's instance."""
    top = work / "topzal"
    (top / "cfg").mkdir(parents=True, exist_ok=True)
    shutil.copy(TOP / "cfg/db2zal.locale", top / "cfg/db2zal.locale")
    home = db / "home/db2inst1"
    cfg = (TOP / "cfg/db2zal.cfg").read_text()
    name = json.loads((ROOT / "tools/db2build/samples/large.json").read_text())["database"]
    cfg += "\ndb2instance = db2inst1\ndb2dbdft = %s\ninstusers = db2inst1:%s\ninsthomes = db2inst1:%s\n" % (
        name, os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip(),
        home)
    (top / "cfg/db2zal.cfg").write_text(cfg)
    return top, home


def unload(work, db, name, nbcpu, force=False):
    top, home = installation(work, db)
    run = work / name
    shutil.rmtree(run, ignore_errors=True)
    run.mkdir()
    ctl = run / "bench.ctl"
    ctl.write_text("GLOBAL LOCK NO QUIESCE NO NBCPU %d%s;\nUNLOAD TABLESPACE USERSPACE1\n"
                   "  SELECT * FROM %s.%s;\n  OUTPUT(\"%s\")\n  FORMAT DELIMITED;\n"
                   % (nbcpu, " DB2 FORCE" if force else "", TABLE[0], TABLE[1], run / "sales.del"))
    env = dict(os.environ, TOPZAL=str(top), ZALDB2_INSTHOME=str(home), LANG="C")
    wall, rss, r = timed([str(DB2ZAL), "-f", str(ctl), "-w", str(run)], env=env, cwd=run)
    if r.returncode != 0:
        print(r.stdout[-2000:], file=sys.stderr)
        raise SystemExit("db2zal %s ended with %d" % (name, r.returncode))
    return wall, rss, run / "sales.del"


def containers(db):
    build = json.loads((db / "build.json").read_text())
    files = []
    for p in db.rglob("SQL*.DAT"):
        files.append(p)
    if not files:
        raise SystemExit("no container files under %s (build.json: %s)" % (db, list(build)))
    return files


def postgres(work, db, rows):
    """COPY (SELECT ...) TO a CSV file in a throw-away cluster run as postgres."""
    pgdir = work / "pg"
    shutil.rmtree(pgdir, ignore_errors=True)
    pgdir.mkdir()
    data, sock, out = pgdir / "data", pgdir / "sock", pgdir / "out"
    sock.mkdir()
    out.mkdir()
    # The rows the builder stored, as a CSV file the server loads.
    con = sqlite3.connect(db / "db2.sqlite")
    src = pgdir / "sales.csv"
    with open(src, "w", newline="") as f:
        w = csv.writer(f)
        for row in con.execute('SELECT %s FROM "%s.%s"' % (", ".join('"%s"' % c for c in COLUMNS), *TABLE)):
            w.writerow(["" if v is None else v for v in row])
    con.close()
    for p in (pgdir, data.parent, sock, out, src):
        shutil.chown(p, "postgres", "postgres")
    os.chmod(pgdir, 0o755)
    as_pg = ["runuser", "-u", "postgres", "--"]
    subprocess.run(as_pg + [str(PG_BIN / "initdb"), "-D", str(data), "-A", "trust", "-U", "postgres"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(as_pg + [str(PG_BIN / "pg_ctl"), "-D", str(data), "-o",
                            "-k %s -c listen_addresses='' -c shared_buffers=256MB" % sock, "-w", "start"],
                   check=True, stdout=subprocess.DEVNULL)
    try:
        psql = as_pg + ["psql", "-h", str(sock), "-U", "postgres", "-q", "-v", "ON_ERROR_STOP=1", "-d", "postgres"]
        subprocess.run(psql, input="CREATE TABLE sales (id integer NOT NULL, customer bigint NOT NULL, "
                       "amount numeric(9,2), region char(6), note varchar(24), sold date);\n"
                       "COPY sales FROM '%s' WITH (FORMAT csv);\nVACUUM ANALYZE sales;\n" % src, text=True,
                       check=True)
        # Warm the table into shared buffers, then time the copy; the backend's
        # peak memory is read from its own status before the session ends.
        script = ("SELECT count(*) FROM sales;\n"
                  "SELECT pg_backend_pid() AS pid \\gset\n"
                  "\\o /dev/null\n"
                  "SELECT extract(epoch FROM clock_timestamp()) AS t0 \\gset\n"
                  "COPY (SELECT * FROM sales) TO '%s/sales.csv' WITH (FORMAT csv);\n"
                  "SELECT extract(epoch FROM clock_timestamp()) - :t0 AS secs \\gset\n"
                  "\\o\n"
                  "\\echo SECS :secs\n"
                  "\\setenv PGBACKEND :pid\n"
                  "\\! grep VmHWM /proc/$PGBACKEND/status\n" % out)
        r = subprocess.run(psql, input=script, capture_output=True, text=True, check=True)
        secs = float(re.search(r"SECS ([0-9.]+)", r.stdout).group(1))
        m = re.search(r"VmHWM:\s+(\d+)", r.stdout)
        rss = int(m.group(1)) if m else 0
        lines = sum(1 for _ in open(out / "sales.csv"))
        if lines != rows:
            raise SystemExit("PostgreSQL wrote %d rows, not %d" % (lines, rows))
        return secs, rss
    finally:
        subprocess.run(as_pg + [str(PG_BIN / "pg_ctl"), "-D", str(data), "-m", "fast", "stop"],
                       stdout=subprocess.DEVNULL)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--keep", help="work directory to keep (default: a temporary one, removed)")
    ap.add_argument("--rows", type=int, default=1000000)
    args = ap.parse_args()
    if not DB2ZAL.exists():
        raise SystemExit("run ./setup.sh first (%s is missing)" % DB2ZAL)
    work = pathlib.Path(args.keep or tempfile.mkdtemp(prefix="zal-e2e-"))
    work.mkdir(parents=True, exist_ok=True)
    os.chmod(work, 0o755)
    try:
        rows = args.rows
        print("building the samples (%d and %d rows) ..." % (rows, rows // 10), flush=True)
        big = build_sample(work / "large", rows)
        small = build_sample(work / "small", rows // 10)
        results = {}
        for f in containers(big):
            subprocess.run(["cat", str(f)], stdout=subprocess.DEVNULL)  # into the page cache
        wall, rss, _ = timed(["sh", "-c", 'cat "$@" > /dev/null', "cat"] + [str(f) for f in containers(big)])
        results["cat of the containers (raw read)"] = (wall, rss)
        ncpu = os.cpu_count() or 1
        reference = None
        for n in (1, 2, 4, ncpu):
            name = "db2zal DELIMITED, %d consumer%s" % (n, "" if n == 1 else "s")
            if name in results:
                continue
            wall, rss, path = unload(work, big, "native%d" % n, n)
            # Consumers write the pages they take in turn: the same rows in
            # another order.
            data = path.read_bytes()
            if reference is None:
                reference = data
                reference_rows = sorted(data.splitlines())
            elif data != reference and sorted(data.splitlines()) != reference_rows:
                raise SystemExit("%s: the rows differ from the one-consumer file's" % name)
            results[name] = (wall, rss)
        wall, rss, path = unload(work, big, "sqlpath", 1, force=True)
        # DB2 returns the rows in an order of its own.
        if sorted(path.read_bytes().splitlines()) != reference_rows:
            raise SystemExit("the SQL path's rows differ from the native ones")
        results["db2zal DELIMITED, SQL path (DB2 FORCE)"] = (wall, rss)
        wall, rss, _ = unload(work, small, "native1-small", 1)
        results["db2zal DELIMITED, 1 consumer, sample / 10"] = (wall, rss)
        wall, rss = postgres(work, big, rows)
        results["PostgreSQL 15 COPY (SELECT ...) TO csv"] = (wall, rss)

        print("\n%-46s %10s %14s %12s" % ("", "seconds", "rows/s", "peak KiB"))
        for name, (wall, rss) in results.items():
            n = rows // 10 if "/ 10" in name else rows
            print("%-46s %10.3f %14.0f %12d" % (name, wall, n / wall if wall else 0, rss))
        one = results["db2zal DELIMITED, 1 consumer"][0]
        four = results["db2zal DELIMITED, 4 consumers"][0]
        allc = results["db2zal DELIMITED, %d consumers" % ncpu][0] if ncpu > 1 else one
        pg = results["PostgreSQL 15 COPY (SELECT ...) TO csv"][0]
        sql = results["db2zal DELIMITED, SQL path (DB2 FORCE)"][0]
        raw = results["cat of the containers (raw read)"][0]
        mem_big = results["db2zal DELIMITED, 1 consumer"][1]
        mem_small = results["db2zal DELIMITED, 1 consumer, sample / 10"][1]
        print("\nratios (target in brackets)")
        print("  1 consumer vs PostgreSQL COPY      %6.2fx  [>= 1]" % (pg / one))
        print("  all consumers vs PostgreSQL COPY   %6.2fx  [>= 4]" % (pg / allc))
        print("  native vs SQL path                 %6.2fx  [>= 5]" % (sql / one))
        print("  4 consumers vs 1                   %6.2fx  [>= 3]" % (one / four))
        print("  1 consumer vs raw read (slower by) %6.2fx  [pipeline alone within 3x: bench_pipeline]" % (one / raw))
        print("  peak memory, sample vs sample / 10 %6.2fx  [about 1]" % (mem_big / mem_small if mem_small else 0))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

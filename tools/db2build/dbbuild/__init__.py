"""Writes a DB2 UDB database's files (instance home, database directories,
tablespace control files, SMS and DMS containers), an SQLite copy of the
catalog and rows, and a manifest of the rows, from a JSON description.

The byte encoders are written from the on-disk layouts alone and share
nothing with the C++ readers, so a misreading on either side shows up as a
disagreement in tests.
"""

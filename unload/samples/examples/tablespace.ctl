-- Every table of a tablespace: one file per table, named after the OUTPUT
-- name, the tablespace, the schema and the table.
GLOBAL LOCK NO QUIESCE NO;
UNLOAD TABLESPACE USERSPACE1
  OUTPUT("userspace1.del") FORMAT DELIMITED;

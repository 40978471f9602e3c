-- DB2 FORCE: the rows are fetched through the DB2 client instead of read
-- from the storage; the file is the same.
GLOBAL LOCK NO QUIESCE NO DB2 FORCE;
UNLOAD TABLESPACE USERSPACE1
  SELECT * FROM DB2INST1.EMPLOYEE;
  OUTPUT("employee-sql.del") FORMAT DELIMITED;

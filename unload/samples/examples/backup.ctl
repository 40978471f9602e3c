-- The catalog and the pages read from a backup image in the directory
-- ../small/backup instead of the live database. DB2 NO: nothing of this
-- request goes through DB2.
GLOBAL LOCK NO QUIESCE NO DB2 NO
  USING BACKUP CATALOG SAMPLE FROM "../small/backup";;
UNLOAD TABLESPACE USERSPACE1
  USING BACKUP DATABASE SAMPLE FROM "../small/backup";
  SELECT * FROM DB2INST1.EMPLOYEE;
  OUTPUT("employee-backup.del") FORMAT DELIMITED;

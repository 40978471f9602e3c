-- The pages read from a backup image in the directory ../small/backup
-- instead of the containers.
GLOBAL LOCK NO QUIESCE NO DB2 NO;
UNLOAD TABLESPACE USERSPACE1
  USING BACKUP DATABASE SAMPLE FROM "../small/backup";
  SELECT * FROM DB2INST1.EMPLOYEE;
  OUTPUT("employee-backup.del") FORMAT DELIMITED;

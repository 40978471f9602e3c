-- An output directory that does not exist.
GLOBAL LOCK NO QUIESCE NO;
UNLOAD TABLESPACE USERSPACE1
  SELECT * FROM DB2INST1.EMPLOYEE;
  OUTPUT("no/such/dir/employee.del") FORMAT DELIMITED;

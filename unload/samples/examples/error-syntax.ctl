-- A misspelt format: a syntax error, nothing is read.
GLOBAL LOCK NO QUIESCE NO;
UNLOAD TABLESPACE USERSPACE1
  SELECT * FROM DB2INST1.EMPLOYEE;
  OUTPUT("employee.del") FORMAT DELIMTED;

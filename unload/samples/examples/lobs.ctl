-- LOB values to LOB files in the directory "lobs"; the DELIMITED file holds
-- their names.
GLOBAL LOCK NO QUIESCE NO;
UNLOAD TABLESPACE USERSPACE1
  SELECT ID, C_VARCHAR, C_CLOB, C_BLOB FROM TEST.ALLTYPES;
  OUTPUT("alltypes.del") LOB IN ("lobs") LOBFILE("alltypes") FORMAT DELIMITED;

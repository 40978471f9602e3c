// Texts of the numbered messages. They are kept byte for byte as the product
// has always printed them, odd spellings included: scripts and translations key
// on them.
#include "omsgs_table.h"

// Defines the printf-style texts of the numbered messages, one global pointer per number, and two
// constant tables that pair each number's string with the address of its pointer. Code can reach a
// text directly by its variable or by finding the number in a table and following the address, and
// both routes read the same pointer. The pointers are not const, so assigning to one changes what
// both routes see. A null pointer marks a number without text, which has to be tested before
// formatting. The conversions in a text fix the order and types of its arguments.
const char* vrku001e = "VRKU001E SYSIN CANNOT BE OPENED.\n";
// This number has a variable and a table row but no text. Code that names it still compiles and a
// table search still finds it, so finding a row does not prove there is something to print.
// Passing the null on as a printf format would be undefined behaviour.
const char* vrku002e = nullptr;
const char* vrku003e = nullptr;
const char* vrku004e = nullptr;
// The text carries its number at the front and its newline at the end, so the code that prints it
// need add neither. The number inside the literal is separate from the key string in the table:
// renumbering a message means changing the literal, the variable and the table row together.
const char* vrku005e = "VRKU005E ERROR CONVERTING A CONSTANT IN AN EXPRESSION\n";
// The numbers jump from 5 to 8 here, with wider gaps further down, such as 105 to 120 and 218 to
// 300. A number therefore cannot serve as a table index: VRKU008E sits at index 5.
const char* vrku008e = "VRKU008E THE STRIP CHARACTER OF A STRIP FUNCTION COULD NOT BE CONVERTED\n";
const char* vrku009e = nullptr;
// Takes four ints, two for each position; in printf %i means the same as %d. The values 3, 5, 3,
// 12 print "ITEM STARTING AT (3,5) ENDING AT(3,12)".
const char* vrku010i = "VRKU010I ITEM STARTING AT (%i,%i) ENDING AT(%i,%i)\n";
const char* vrku011e = "VRKU011E PARTITION NUMBER OUT OF RANGE\n";
const char* vrku012e = nullptr;
const char* vrku013e = nullptr;
// The second argument is the whole list of accepted lexemes as one ready-made string, since a
// format cannot loop over a list. VRKU017E takes the list without the keyword and VRKU022E takes
// no argument at all, so the three cannot be swapped without changing the call.
const char* vrku014e = "VRKU014E INVALID LEXEME AFTER KEYWORD %s, VALID LEXEMES ARE %s\n";
const char* vrku015e = "VRKU015E %s STATEMENT MUST BE TERMINATED BY A SEMI-COLON\n";
const char* vrku016e = "VRKU016E %s STATEMENT SYNTAX IS INVALID\n";
const char* vrku017e = "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE %s\n";
const char* vrku018e = "VRKU018E INVALID PARMLIB PARAMETER %s\n";
// The conversion %.*s consumes two arguments: an int length, then the pointer. At most that many
// bytes are read, so the name need not end in a null byte. A size_t passed as the length would not
// match the int that printf expects, so it needs a cast.
const char* vrku019e = "VRKU019E TABLESPACE NOT FOUND IN THE CATALOG %.*s\n";
const char* vrku020e = "VRKU020E ERROR WHILE RETRIEVING TABLESPACE INFO FROM THE CATALOG %.*s\n";
const char* vrku021e = nullptr;
const char* vrku022e = "VRKU022E INVALID LEXEME.\n";
const char* vrku023e = nullptr;
const char* vrku024e = "VRKU024E COLUMN %s IS NOT PART OF THE TABLE .\n";
const char* vrku025e = "VRKU025E INVALID OPERAND FOR OPERATOR %s.\n";
const char* vrku026e = "VRKU026E MISSING PARENTHESIS.\n";
const char* vrku027w = nullptr;
const char* vrku028w = nullptr;
const char* vrku029e = nullptr;
const char* vrku030e = nullptr;
const char* vrku031e = "VRKU031E DUPLICATE KEYWORD OR STATEMENT %s\n";
const char* vrku032e = nullptr;
const char* vrku033e = "VRKU033E CONSTANT EXPECTED\n";
const char* vrku034e = nullptr;
const char* vrku035e = "VRKU035E OUT OF RANGE %s\n";
const char* vrku036e = "VRKU036E MISSING PARAMETERS FOR %s\n";
const char* vrku037e = "VRKU037E IN() CLAUSE MUST CONTAINS CONSTANTS ONLY\n";
const char* vrku038e = nullptr;
const char* vrku039e = nullptr;
const char* vrku040e = nullptr;
const char* vrku041e = nullptr;
const char* vrku042e = nullptr;
const char* vrku043e = nullptr;
const char* vrku044e = nullptr;
const char* vrku045e = nullptr;
const char* vrku046e = nullptr;
const char* vrku047e = nullptr;
const char* vrku048e = "VRKU048E WHERE CLAUSE IS NOT BOOLEAN.\n";
const char* vrku049w = nullptr;
const char* vrku050w = nullptr;
const char* vrku051e = nullptr;
const char* vrku052e = nullptr;
const char* vrku053w = nullptr;
const char* vrku054e = nullptr;
const char* vrku055w = nullptr;
const char* vrku056e = nullptr;
const char* vrku057e = "VRKU057E EMPTY TABLESPACE %s.%s \n";
const char* vrku058e = nullptr;
const char* vrku059w = nullptr;
const char* vrku060e = nullptr;
const char* vrku061e = nullptr;
const char* vrku062i = nullptr;
const char* vrku063i = "VRKU063I UNSUPPORTED SELECT : \n";
const char* vrku064e = nullptr;
const char* vrku065e = "VRKU065E INCONSISTANT PARAMETER LIST\n";
const char* vrku066e = nullptr;
const char* vrku067e = nullptr;
const char* vrku068e = nullptr;
const char* vrku069e = nullptr;
const char* vrku070e = "VRKU070E %s MISSING\n";
const char* vrku071e = nullptr;
const char* vrku072e = nullptr;
const char* vrku073e = nullptr;
const char* vrku074e = nullptr;
const char* vrku075e = nullptr;
const char* vrku076e = nullptr;
const char* vrku077e = "VRKU077E NO TABLESPACE FOUND\n";
const char* vrku078e = "VRKU078E CASE STATEMENT CANNOT CONTAIN ONLY NULL EXPRESSION\n";
const char* vrku079e = nullptr;
const char* vrku080e = nullptr;
const char* vrku081e = nullptr;
const char* vrku082w = nullptr;
const char* vrku083e = nullptr;
const char* vrku084w = nullptr;
const char* vrku085w = nullptr;
const char* vrku086e = nullptr;
const char* vrku087e = nullptr;
const char* vrku088e = nullptr;
const char* vrku089e = nullptr;
const char* vrku090e = nullptr;
const char* vrku091e = nullptr;
const char* vrku092w = nullptr;
const char* vrku093e = "VRKU093E THE STRING STARTING AT (%i,%i) MUST BE ONE CHARACTER LONG.\n";
const char* vrku094e = nullptr;
const char* vrku095e = nullptr;
const char* vrku096e = nullptr;
const char* vrku097e = nullptr;
const char* vrku098e = nullptr;
const char* vrku099e = nullptr;
const char* vrku100e = nullptr;
// VRKU101E, VRKU102I and VRKU103W go with the three values of the DB2 option: NO ends the
// processing, FORCE goes through DB2, and YES tries DB2. Their last letters differ too (E, I, W),
// so a script that sorts messages by letter treats the three cases differently.
const char* vrku101e = "VRKU101E DB2 NO SPECIFIED, PROCESSING TERMINATED.\n";
const char* vrku102i = "VRKU102I  DB2 FORCE SPECIFIED, WILL PROCESS THROUGH DB2.\n";
const char* vrku103w = "VRKU103W DB2 YES SPECIFIED, WILL ATTEMPT DB2 PROCESSING.\n";
const char* vrku104i = nullptr;
const char* vrku105i = nullptr;
const char* vrku120w = nullptr;
const char* vrku121w = nullptr;
const char* vrku122w = nullptr;
const char* vrku123w = nullptr;
const char* vrku145e = nullptr;
const char* vrku146e = nullptr;
const char* vrku147e = nullptr;
const char* vrku154e = nullptr;
const char* vrku155e = nullptr;
const char* vrku156e = nullptr;
const char* vrku157e = nullptr;
const char* vrku158e = nullptr;
const char* vrku159e = nullptr;
const char* vrku160e = nullptr;
const char* vrku161e = nullptr;
const char* vrku162e = nullptr;
const char* vrku163e = nullptr;
const char* vrku164e = nullptr;
const char* vrku165e = nullptr;
const char* vrku166e = nullptr;
const char* vrku167e = nullptr;
const char* vrku168e = nullptr;
const char* vrku169e = nullptr;
const char* vrku170e = nullptr;
const char* vrku171w = nullptr;
const char* vrku172e = nullptr;
const char* vrku173i = nullptr;
const char* vrku174i = nullptr;
const char* vrku175i = nullptr;
const char* vrku176i = nullptr;
const char* vrku177e = nullptr;
const char* vrku178e = nullptr;
const char* vrku179e = nullptr;
const char* vrku180i = nullptr;
const char* vrku181i = nullptr;
const char* vrku182i = nullptr;
const char* vrku183e = nullptr;
const char* vrku184e = "VRKU184E ERROR : COLUMN TYPE %s IS NOT SUPPORTED.\n";
const char* vrku190i = nullptr;
const char* vrku191i = nullptr;
const char* vrku192i = nullptr;
const char* vrku193i = nullptr;
// The date, time and timestamp variants share one argument list, a length and a column name, so a
// caller can pick the text by column type and keep the same call.
const char* vrku200e = "VRKU200E LOAD STATEMENT ERROR : DATE FORMAT INVALID FOR COLUMN %.*s\n";
const char* vrku201e = "VRKU201E LOAD STATEMENT ERROR : TIME FORMAT INVALID FOR COLUMN %.*s\n";
const char* vrku202e = "VRKU202E LOAD STATEMENT ERROR : TIMESTAMP FORMAT INVALID COLUMN %.*s\n";
const char* vrku203e = nullptr;
// Three conversions but four arguments: length, name, CCSID of the column, CCSID of the load. With
// 4, "NAME", 1208, 819 it prints "COLUMN NAME WITH CCSID 1208 DIFFERENT FROM LOAD CCSID 819". The
// last two are both ints, so the compiler cannot notice if they are exchanged.
const char* vrku204w = "VRKU204W LOAD STATEMENT WARNING : COLUMN %.*s WITH CCSID %d DIFFERENT FROM LOAD CCSID %d\n";
const char* vrku205w = nullptr;
const char* vrku206e = nullptr;
const char* vrku207e = nullptr;
const char* vrku208e = nullptr;
const char* vrku209e = nullptr;
const char* vrku210e = nullptr;
const char* vrku211w = "VRKU211W LOAD STATEMENT WARNING : UNABLE TO DETERMINE TABLE NAME FOR SELECTSTARTING AT POS(%i, "
                       "%i).LOAD STATEMENT MUST BE MODIFIED\n";
// VRKU212W and VRKU213W separate two reasons why a selected column has no plain column behind it:
// it is a constant, or it comes from an SQL expression. Both take a length and a name.
const char* vrku212w =
    "VRKU212W LOAD STATEMENT WARNING : COLUMN %.*s IS A CONSTANT. LOAD STATEMENT MUST BE MODIFIED TO BE USABLE\n";
// The compiler joins adjacent literals without adding anything between them. The blank that ends
// the first piece is what keeps "STATEMENT" and "MUST" apart, so it has to survive any rewrapping
// of the line.
const char* vrku213w = "VRKU213W LOAD STATEMENT WARNING : COLUMN %.*s RESULTS FROM AN SQL EXPRESSION. LOAD STATEMENT "
                       "MUST BE MODIFIED TO BE USABLE\n";
const char* vrku214e = "VRKU214E LOAD STATEMENT ERROR : FAILED TO OPEN FILE %.*s\n";
const char* vrku215e = "VRKU215E LOAD STATEMENT ERROR : INVALID CONVERSION FOR COLUMN %.*s\n";
const char* vrku216i = nullptr;
const char* vrku217w = nullptr;
const char* vrku218i = nullptr;
const char* vrku300e = nullptr;
const char* vrku301e = nullptr;
const char* vrku302e =
    "VRKU302E AN UNLOAD TABLESPACE WITHOUT SELECT REQUIRES THE SPECIFICATION OF THE TABLESPACE NAME TO BE UNLOADED\n";
const char* vrku303e = "VRKU303E OUTPUT PARAMETER IS MANDATORY FOR AN UNLOAD WITHOUT SELECT\n";
const char* vrku304e = "VRKU304E OUTPUT PARAMETER IS MANDATORY FOR AN UNLOAD DATABASE\n";
const char* vrku305e = nullptr;
// The DB2 text is passed as an argument and never as the format, so a percent sign inside it is
// printed as it stands. The length lets the caller hand over a buffer that has no terminating
// null.
const char* vrku306e = "VRKU306E DB2 ERROR: %.*s\n";
const char* vrku307e = "VRKU307E ERROR WHILE ALLOCATING ENVIRONMENT HANDLE\n";
const char* vrku308e = "VRKU308E ERROR WHILE ALLOCATING CONNEXION HANDLE\n";
const char* vrku309e = "VRKU309E ERROR WHILE CONNECTING TO DATABASE %s\n";
const char* vrku310e = "VRKU310E ERROR WHILE DISCONNECTING FROM DATABASE %s\n";
const char* vrku311e = nullptr;
const char* vrku312e = "VRKU312E IMPOSSIBLE TO GET DATABASE DIRECTORY FOR %s\n";
const char* vrku313e = "VRKU313E IMPOSSIBLE TO GET DATABASE CONFIGURATION FOR %s\n";
const char* vrku314e = "VRKU314E ERROR WHILE QUIESCING FOR TABLE %s\n";
const char* vrku315e = "VRKU315E ERROR WHILE GETTING AUTHORIZATIONS FOR %s ON %s\n";
const char* vrku316e = "VRKU316E INSTANCE HOME DIRECTORY NOT FOUND IN CONFIGURATION FOR %s\n";
const char* vrku317e = "VRKU317E INVALID INSTANCE HOME DIRECTORY IN CONFIGURATION FOR %s\n";
const char* vrku318e = nullptr;
const char* vrku319e = nullptr;
const char* vrku320e = "VRKU320E PARAMETER %s TOO LONG\n";
const char* vrku321e = "VRKU321E INVALID TABLE PARAMETER %s (A DOUBLE QUOTE IS MISSING)\n";
const char* vrku322e = "VRKU322E INVALID DATABASE PARAMETER %s (A DOUBLE QUOTE IS MISSING)\n";
const char* vrku323e = "VRKU323E PART PARAMETERS MUST BE NUMERICAL IN THE LIST SPECIFIED\n";
// VRKU324E and VRKU325E together express that exactly one of the mandatory options has to be
// given: the first is for none, the second for more than one.
const char* vrku324e = "VRKU324E NO MANDATORY OPTION SPECIFIED\n";
const char* vrku325e = "VRKU325E SEVERAL MANDATORY OPTIONS SPECIFIED\n";
// This covers a user without a password or a password without a user. VRKU460E adds the case where
// even the complete pair is refused, namely standalone execution.
const char* vrku326e = "VRKU326E USER AND PASSWORD PARAMETERS MUST BE SPECIFIED TOGETHER\n";
const char* vrku327e = "VRKU327E NOEXECUTE PARAMETER IS NOT AVAILABLE\n";
const char* vrku328e = "VRKU328E CANNOT BECOME USER %s\n";
const char* vrku329e = "VRKU329E DB2 USER %s NOT AUTHORIZED TO LAUNCH ZAL (%s PRILEGE EXPECTED)\n";
const char* vrku330e = nullptr;
// Four strings in the order qualifier, table, database, instance. As they all have the same type,
// a wrong order compiles and shows up only in the printed line, so check callers by hand if the
// wording is rearranged.
const char* vrku331e = "VRKU331E UNKNOWN TABLE %s.%s IN DATABASE %s OF INSTANCE %s\n";
const char* vrku332e = nullptr;
const char* vrku333e = "VRKU333E SYNTAX ERROR IN THE CONTROL FILE\n";
const char* vrku334e = nullptr;
const char* vrku335e = nullptr;
const char* vrku336e = nullptr;
const char* vrku337e = nullptr;
// VRKU338E and VRKU339E differ in LOCAL against REMOTE and take the same two strings, the database
// first and the detail in parentheses second.
const char* vrku338e = "VRKU338E IMPOSSIBLE TO ACCESS TO A LOCAL CONTAINERS FILE OF DATABASE %s (%s)\n";
const char* vrku339e = "VRKU339E IMPOSSIBLE TO ACCESS TO A REMOTE CONTAINERS FILE OF DATABASE %s (%s)\n";
const char* vrku340e = nullptr;
const char* vrku341e = nullptr;
const char* vrku342e = nullptr;
const char* vrku343e = "VRKU343E CANNOT FIND ANY CONTAINER FOR TABLESPACE %s IN DATABASE %s\n";
const char* vrku344e = nullptr;
const char* vrku345i = nullptr;
const char* vrku346e = "VRKU346E IMPOSSIBLE TO ATTACH TO INSTANCE %s USING %s\n";
// The first argument opens the sentence and so has to read as the name of an operation. With
// "OPEN", "/tmp/t1" and "Permission denied" the line becomes "VRKU347E OPEN FAILURE ON FILE
// /tmp/t1 (Permission denied)".
const char* vrku347e = "VRKU347E %s FAILURE ON FILE %s (%s)\n";
const char* vrku348i = "VRKU348I STARTING ZAL NETWORK SERVICES.\n";
const char* vrku349i = "VRKU349I STOPPING ZAL NETWORK SERVICES.\n";
const char* vrku350i = "VRKU350I ZAL NETWORK SERVICES RECEIVED SIGNAL NUMBER <%d>.\n";
const char* vrku351e = nullptr;
const char* vrku352i = nullptr;
const char* vrku353i = "VRKU353I NO COLUMN FOUND FOR THE TABLE %s.%s\n";
const char* vrku354e = "VRKU354E UNKNOWN USER %s FOR INSTANCE %s\n";
const char* vrku355e = "VRKU355E UNKNOWN INSTANCE %s\n";
// Has the same wording as VRKU057E, down to the blank before the newline, but under a W number. A
// script that matches on the words alone would take the two for one, so the number has to be part
// of the match.
const char* vrku356w = "VRKU356W EMPTY TABLESPACE %s.%s \n";
// Each name needs its own length directly before its pointer, so the call passes four arguments
// for two conversions: with 3, "ABC", 4, "EMPL" it prints "ABC.EMPL". Passing both lengths first
// and both pointers after them would break the call.
const char* vrku357e = "VRKU357E NO DATA FOUND FOR THE TABLE %.*s.%.*s ON SPECIFIED PARTITIONS\n";
const char* vrku358w = "VRKU358W THERE IS NO ZAL DAEMON LAUNCHED ON %s HOST\n";
// The code is printed in hexadecimal, so %x expects an unsigned int: 11 appears as 0xb. The string
// after it gives the reason in words.
const char* vrku359e = "VRKU359E ZAL COULD NOT START A NEW THREAD OR PROCESS (CODE 0x%x) (%s)\n";
const char* vrku360e = "VRKU360E ERROR WHILE OPENING CONVERTER FOR CCSID %d\n";
const char* vrku361w = "VRKU361W COLUMN %s WILL NOT BE CONVERTED\n";
const char* vrku362e = nullptr;
const char* vrku363e = "VRKU363E IMPOSSIBLE TO ALLOCATE RESOURCES TO UNLOAD (%s)\n";
// VRKU364E, VRKU380E and VRKU386E carry the same closing sentence about DB2 processing and tell
// apart the clause concerned: WHERE, ORDER BY or SELECT. None takes an argument, so the text does
// not say which expression was refused.
const char* vrku364e = "VRKU364E UNSUPPORTED EXPRESSION IN WHERE CLAUSE. ATTEMPT WITH DB2 PROCESSING.\n";
// Speaks of one discarded line and gives no table or position. VRKU446W is its twin for the SELECT
// clause, and VRKU491E is the one that has room for a total and for the place of the first loss.
const char* vrku365w = "VRKU365W EVALUATION ERROR IN WHERE CLAUSE. LINE DISCARDED (REASON CODE 0x%x).\n";
// The two numbers use different bases: the return code is decimal, the reason code hexadecimal.
// The values 8 and 28 print "RETURN CODE 8 (REASON CODE 0x1c)", which matters when the output is
// compared with a code written in decimal elsewhere.
const char* vrku366i = "VRKU366I ZAL RETURN CODE %d (REASON CODE 0x%x)\n";
const char* vrku367w = nullptr;
const char* vrku368e = "VRKU368E AN UNLOAD PROCESS FINISHED ABNORMALLY WITH SIGNAL %d\n";
const char* vrku369e = "VRKU369E HOST PARAMETER CANNOT BE SPECIFIED WITH TABLE OPTION\n";
const char* vrku370e = "VRKU370E INCOMPLETE TABLE PARAMETER %s.%s (A QUALIFIER OR A TABLE IS MISSING)\n";
const char* vrku371e = "VRKU371E DEFAULT INSTANCE NAME NOT FOUND\n";
const char* vrku372e = "VRKU372E DEFAULT DATABASE NAME NOT FOUND\n";
// The table is a single %s here, whereas VRKU331E has separate places for qualifier and table. A
// caller that wants both shown has to join them into one string first.
const char* vrku373e =
    "VRKU373E ERROR WHILE GETTING PARTITION MAPPING DATA FOR TABLE %s IN DATABASE %s OF INSTANCE %s\n";
const char* vrku374e = "VRKU374E ERROR WHILE GETTING ROW PARTITION NUMBER\n";
const char* vrku375e = "VRKU375E INVALID COLUMN IN TARGET KEYS CLAUSE\n";
const char* vrku376e = "VRKU376E INVALID KEY COLUMN (COLUMN TYPE IS %s)\n";
// VRKU377I to VRKU379I announce the same outcome, an ignored TARGET clause, for three causes: the
// select goes through DB2, it has no output clause, or there is a single target part. The cause is
// fixed text, so the caller chooses the message and passes no argument.
const char* vrku377i = "VRKU377I TARGET CLAUSE WILL BE IGNORED (SELECT PROCESSED THROUGH DB2)\n";
const char* vrku378i = "VRKU378I TARGET CLAUSE WILL BE IGNORED (SELECT WITHOUT OUTPUT CLAUSE)\n";
const char* vrku379i = "VRKU379I TARGET CLAUSE WILL BE IGNORED (THERE IS ONLY ONE TARGET PART)\n";
const char* vrku380e = "VRKU380E UNSUPPORTED ORDER BY CLAUSE. ATTEMPT WITH DB2 PROCESSING.\n";
const char* vrku381i = "VRKU381I ZAL UTILITY HAS GENERATED A HEADER ON %s HOST IN %s.\n";
const char* vrku382e = "VRKU382E INVALID OUTPUT CLAUSE: HOST PARAMETER MUST BE THE SAME FOR EACH FILE\n";
const char* vrku383e = "VRKU383E INVALID OUTPUT CLAUSE: PARTS PARAMETERS MUST BE DISTINCT OR EQUAL\n";
const char* vrku384e = "VRKU384E INVALID OUTPUT CLAUSE: FILE NAMES MUST BE DISTINCT\n";
const char* vrku385e = "VRKU385E UNABLE TO GET PARTITIONS LIST OF INSTANCE %s\n";
const char* vrku386e = "VRKU386E UNSUPPORTED EXPRESSION IN SELECT CLAUSE. ATTEMPT WITH DB2 PROCESSING.\n";
const char* vrku387e = "VRKU387E INCONSISTENT DAEMON VERSION\n";
// Unlike VRKU365W and VRKU366I, this one prints its reason code in decimal, so 28 appears as 28
// and not as 0x1c. Both arguments are ints, CCSID first, and an exchange would go unnoticed by the
// compiler.
const char* vrku388e = "VRKU388E ERROR WHILE CONVERTING DATA INTO CCSID %d (REASON CODE %d)\n";
const char* vrku389e = "VRKU389E ZAL NETWORK ERROR (%s)\n";
const char* vrku390e = "VRKU390E IO FAILURE WHILE ACCESSING AN OPENED FILE (%s)\n";
const char* vrku391e = "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE %d)\n";
const char* vrku392e = "VRKU392E UNABLE TO DETERMINE A NEW FILENAME FOR LOB DATA\n";
const char* vrku393e = "VRKU393E UNABLE TO START OUTPUT GENERATION RESOURCES\n";
const char* vrku394e = "VRKU394E ZAL DAEMON EXECUTION ERROR (REASON CODE %d)\n";
const char* vrku395e = "VRKU395E ZAL DAEMON SERVICE ERROR (%s)\n";
const char* vrku396e = "VRKU396E UNABLE TO FIND A NETWORK SERVICE TO CONNECT TO %s ZAL DAEMON\n";
const char* vrku397e = "VRKU397E UNABLE TO START MESSAGES MODULE\n";
const char* vrku398i = "VRKU398I NO UNLOAD TO BE DONE ON %s\n";
const char* vrku399e = "VRKU399E ZAL CONFIGURATION FILE NOT FOUND\n";
const char* vrku400e = "VRKU400E TOPZAL IS NOT DEFINED\n";
const char* vrku401e = nullptr;
const char* vrku402e = nullptr;
const char* vrku403e = nullptr;
const char* vrku404e = nullptr;
const char* vrku405e = nullptr;
const char* vrku406e = nullptr;
const char* vrku407e = nullptr;
const char* vrku408w = nullptr;
const char* vrku409e = nullptr;
// The row count needs a long to match %ld; an int passed there is undefined behaviour in a printf
// call. With 1500L, "h1", "S", "T" and "/tmp/t.del" it prints "ZAL UTILITY HAS UNLOADED 1500 ROWS
// ON h1 HOST FOR S.T IN /tmp/t.del."
const char* vrku410i = "VRKU410I ZAL UTILITY HAS UNLOADED %ld ROWS ON %s HOST FOR %s.%s IN %s.\n";
// One message spread over three lines by the newlines inside it. Only the first line carries the
// number, so a script that filters line by line on VRKU411I gets the real time and loses the user
// and system times. The times arrive as strings the caller has already formatted.
const char* vrku411i = "VRKU411I ZAL SUCCESSFULLY ENDED: REAL TIME -> %s\nUSER TIME -> %s\nSYSTEM TIME -> %s\n";
// The longer form of VRKU411I with seven strings: real time, then total, father and children for
// user time, then the same three for system time. It also prints three lines with the number on
// the first. As the arguments are all strings, their order is the one thing that ties a value to
// its label.
const char* vrku412i = "VRKU412I ZAL SUCCESSFULLY ENDED: REAL TIME -> %s\nUSER TIME -> %s : FATHER -> %s, CHILDREN -> "
                       "%s\nSYSTEM TIME -> %s : FATHER -> %s, CHILDREN -> %s\n";
const char* vrku413i = nullptr;
const char* vrku414i = "VRKU414I ZAL DATA EXTRACTOR FOR DB2 UDB VERSION %s\n";
const char* vrku415e = "VRKU415E COULD NOT DETERMINE INSTANCE USER FOR INSTANCE NAME %s\n";
const char* vrku416i = nullptr;
const char* vrku417e =
    "VRKU417E COULD NOT DETERMINE CHARACTERS CODE PAGE FOR LOCALE %s (SPECIFY THIS LOCALE IN %s FILE)\n";
const char* vrku418e = "VRKU418E UNSUPPORTED OPTION %s\n";
const char* vrku419e = nullptr;
// An unload from backup cannot go through DB2. This warning covers DB2 YES, which is turned into
// DB2 NO so that the work can go on; VRKU421E states the impossibility as an error and announces
// no such change.
const char* vrku420w = "VRKU420W DB2 YES IS INCOMPATIBLE WITH AN UNLOAD FROM BACKUP, CONVERTED TO DB2 NO\n";
const char* vrku421e = "VRKU421E EXECUTION THROUGH DB2 IS IMPOSSIBLE FOR AN UNLOAD FROM BACKUP\n";
const char* vrku422e = nullptr;
const char* vrku423e = nullptr;
const char* vrku424e = nullptr;
const char* vrku425w = "VRKU425W ONE ASKED PARTITION AT LEAST IS NOT SPECIFIED IN 'LOB IN' CLAUSE\n";
const char* vrku426i = "VRKU426I CONTROL FILE SYNTAX IS CORRECT\n";
// The first argument is an unsigned count of characters, not of rows. The characters are replaced,
// so this reports altered data, in contrast to VRKU365W and VRKU446W, where the line is dropped.
const char* vrku427w = "VRKU427W %u CHARACTERS OF COLUMN %s HAD NO EQUIVALENT IN CCSID %d AND WERE SUBSTITUTED\n";
const char* vrku428w = nullptr;
const char* vrku429w = nullptr;
const char* vrku430e = "VRKU430E MEMORY ALLOCATION ERROR \n";
const char* vrku431w = "VRKU431W TABLESPACE RELATED TO TABLE NOT FOUND IN BACKUP OF PARTITION %d\n";
const char* vrku432e = "VRKU432E INVALID LINE IN ZAL CONFIGURATION FILE \n";
const char* vrku433e = nullptr;
const char* vrku434e = "VRKU434E SECTION %s NOT FOUND IN ZAL CONFIGURATION FILE \n";
const char* vrku435e = "VRKU435E PARAMETER %s NOT FOUND (SECTION %s) IN ZAL CONFIGURATION FILE \n";
const char* vrku436e = "VRKU436E ERROR : CLAUSE LOADFILE IS INCOMPATIBLE WITH OUTPUT FORMAT %s\n";
// The three CCSIDs are printed without labels, so their meaning for the reader rests on the
// position in which the caller passes them. Changing that order would change what the line says
// without changing its look.
const char* vrku437i = "VRKU437I THE UNLOAD PROCESS WILL BE DONE WITH CCSID (%d, %d, %d)\n";
const char* vrku438e = "VRKU438E UNKNOWN HOST %.*s SPECIFIED\n";
const char* vrku439e = "VRKU439E UNKNOWN USER %s ON %s HOST\n";
const char* vrku440e = "VRKU440E COLUMN %d - VALUE TOO LONG FOR LOAD COMMAND\n";
// Two ints stand side by side in meaning but far apart in the sentence: the size limit comes
// first, the column number second. With 32700 and 4 it prints "(> 32700) - TRUNCATION WILL BE DONE
// FOR COLUMN 4".
const char* vrku441w = "VRKU441W LOB VALUE TOO LONG (> %d) - TRUNCATION WILL BE DONE FOR COLUMN %d\n";
const char* vrku442i = "VRKU442I ZAL UTILITY HAS GENERATED LOAD FILE %s (LRECL=%d).\n";
// The general text for a backup API failure, without an explanation of the code. VRKU467E to
// VRKU476E take the same four arguments in the same order (instance, partition, a string, return
// code) and add a meaning after the code, so one argument list serves whichever of them is chosen.
const char* vrku443e =
    "VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d).\n";
const char* vrku444e = "VRKU444E ERROR WHILE CONVERTING BACKUP CODE SET (%s) TO CCSID.\n";
const char* vrku445e = "VRKU445E COLUMN (%s) TYPE NOT YET SUPPORTED IN %s OUTPUT FORMAT.\n";
const char* vrku446w = "VRKU446W EVALUATION ERROR IN SELECT CLAUSE. LINE DISCARDED (REASON CODE 0x%x).\n";
const char* vrku447e = "VRKU447E UNABLE TO LOAD STORAGE TOOL LIBRARY.\n";
const char* vrku448e = "VRKU448E SECOND OR THIRD ARGUMENT OF SUBSTR OUT OF RANGE.\n";
const char* vrku449e = "VRKU449E INVALID PARAMETER.\n";
const char* vrku450i = "VRKU450I TABLESPACE %s NOT FOUND IN SPECIFIED BACKUP.\n";
// Together with VRKU460E and VRKU461E this sets the limits of a standalone run: partition numbers
// written out at unload level, no user and password, and everything unloaded from backup.
const char* vrku451e =
    "VRKU451E A FULL STANDALONE UNLOAD FROM BACKUP REQUIRES EXPLICIT PARTITION NUMBERS SPECIFICATION AT UNLOAD LEVEL\n";
const char* vrku452w = "VRKU452W NO PARTITION FOUND ON LOCAL HOST %s\n";
const char* vrku453e = "VRKU453E UNAUTHORIZED LOCK FOR %s\n";
const char* vrku454e = "VRKU454E INVALID OUTPUT CLAUSE: FILE NAMES MUST NOT BE EMPTY\n";
const char* vrku455e = "VRKU455E INVALID OUTPUT CLAUSE: DIRECTORY NAMES MUST NOT BE EMPTY\n";
const char* vrku456e = "VRKU456E INVALID PARAMETER FOR DELIMITED FORMAT (REASON CODE %d)\n";
const char* vrku457e = "VRKU457E INVALID CATEGORY FOR CCSID %d\n";
const char* vrku458e = "VRKU458E ZAL REMOTE EXECUTION FAILED ON %s HOST\n";
const char* vrku459e = "VRKU459E CATALOG NODE NUMBER PARAMETER MUST BE NUMERICAL\n";
const char* vrku460e = "VRKU460E USER AND PASSWORD PARAMETERS CANNOT BE SPECIFIED WITH STANDALONE EXECUTION\n";
const char* vrku461e = "VRKU461E STANDALONE EXECUTION CAN BE DONE ONLY WHEN UNLOADING FULLY FROM BACKUP\n";
// VRKU462I to VRKU465I form two pairs, START and END of the control step and START and END of the
// run step. A log reader can match them by number, so a START without its END shows in which step
// a run stopped.
const char* vrku462i = "VRKU462I ZAL CONTROL STEP START: %s.\n";
const char* vrku463i = "VRKU463I ZAL CONTROL STEP END: %s.\n";
const char* vrku464i = "VRKU464I ZAL RUN STEP START: %s.\n";
const char* vrku465i = "VRKU465I ZAL RUN STEP END: %s.\n";
const char* vrku466e = "VRKU466E UNABLE TO FIND THE INTERNAL TABLE DESCRIPTION\n";
// The code is still printed from the argument while its meaning is fixed in the text. Nothing here
// links the two, so the caller has to choose the message that fits the value it passes, or the
// line contradicts itself. The same holds for the messages up to VRKU476E.
const char* vrku467e = "VRKU467E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = "
                       "COMMUNICATION ERROR WITH DEVICE).\n";
const char* vrku468e = "VRKU468E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = THE DB2 AND "
                       "VENDOR PRODUCTS ARE INCOMPATIBLE).\n";
const char* vrku469e =
    "VRKU469E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = INVALID ACTION IS REQUESTED).\n";
const char* vrku470e = "VRKU470E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = NO DEVICE IS "
                       "AVAILABLE FOR USE AT THE MOMENT).\n";
const char* vrku471e = "VRKU471E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = OBJECT "
                       "SPECIFIED CANNOT BE FOUND).\n";
const char* vrku472e = "VRKU472E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = MORE THAN 1 "
                       "OBJECT MATCHES THE REQUEST).\n";
const char* vrku473e =
    "VRKU473E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = INITIALIZATION FAILED).\n";
const char* vrku474e =
    "VRKU474E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = DEVICE ERROR).\n";
const char* vrku475e =
    "VRKU475E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = I/O ERROR ENCOUNTERED).\n";
const char* vrku476e =
    "VRKU476E BACKUP API ERROR WITH INSTANCE %s AND PARTITION %d (%s, RETURN CODE %d = SYSBOOT NOT FOUND).\n";
const char* vrku477e = "VRKU477E MISSING BACKUP CLAUSE IN AN UNLOAD BLOCK\n";
const char* vrku478e = "VRKU478E AN ERROR OCCURRED WHILE STAGING (REASON CODE %d)\n";
const char* vrku479e = nullptr;
// The numbers skip from 480 to 485 after this one, one more gap between number and table position.
const char* vrku480e =
    "VRKU480E THE TABLE STRUCTURE FOR TABLE %s.%s IN THE BACKUP IS INCONSISTENT WITH THE CURRENT ONE\n";
const char* vrku485e = "VRKU485E OUTPUT FORMAT NOT SUPPORTED WHEN A TARGET CLAUSE IS SPECIFIED\n";
const char* vrku486e = "VRKU486E INCONSISTENT DATABASE NAME %s IN THE UNLOAD DATABASE BLOCK\n";
const char* vrku487w = "VRKU487W CONFIGURATION LINE IGNORED: %s\n";
const char* vrku488i = "VRKU488I TABLE %s IS NOT IN TABLESPACE %s: %s\n";
const char* vrku489i = "VRKU489I THE SELECT READS TABLE %s\n";
// The offending text is shown between double quotes, which makes leading or trailing blanks in it
// visible. Since it is an argument, percent signs in user input have no effect on the formatting.
const char* vrku490i = "VRKU490I TEXT IN ERROR: \"%s\"\n";
// Eight arguments: a long, three strings, two unsigned values, an int and an unsigned hexadecimal
// code. With 3L, "T1", "t1.del", "WHERE", 12, 5, 0 and 31 it prints "3 ROWS OF T1 ARE MISSING FROM
// OUTPUT t1.del: EVALUATION ERROR IN WHERE, FIRST AT PAGE 12 SLOT 5 OF PARTITION 0 (REASON CODE
// 0x1f)". The page, slot and partition belong to the first lost row, not to all of them.
const char* vrku491e = "VRKU491E %ld ROWS OF %s ARE MISSING FROM OUTPUT %s: EVALUATION ERROR IN %s, FIRST AT PAGE %u "
                       "SLOT %u OF PARTITION %d (REASON CODE 0x%x)\n";
// Takes the process number as an int and a describing string. The wording states the kill as done,
// so it fits after the process has been ended and not before.
const char* vrku492w = "VRKU492W PROCESS %d (%s) WAS STILL RUNNING AT THE END OF THE RUN AND WAS KILLED\n";
// The quotes are part of the text, so the caller passes the bare name: out.del is shown as
// "out.del". A name that already has its quotes would be shown with two pairs and teach the wrong
// form.
const char* vrku493i = "VRKU493I FILE AND DIRECTORY NAMES ARE WRITTEN BETWEEN DOUBLE QUOTES: \"%s\"\n";
// The counterpart of VRKU493I for character values, which take apostrophes instead of double
// quotes. Here too the value is passed without its quotes.
const char* vrku494i = "VRKU494I A CHARACTER VALUE IS WRITTEN BETWEEN APOSTROPHES: '%s'\n";
// The two ints give the position of the semicolon that ended the block too early. The rest is
// fixed advice: options follow the semicolon of their SELECT directly, and one further semicolon
// closes the block after the last SELECT.
const char* vrku495i = "VRKU495I THE ';' AT (%i,%i) ENDS THE UNLOAD BLOCK: THE OPTIONS OF A SELECT FOLLOW ITS ';' "
                       "WITHOUT ONE OF THEIR OWN, AND ONE ';' ENDS THE BLOCK AFTER ITS LAST SELECT\n";
const char* vrku496i = "VRKU496I %s IS NO KEYWORD OF %s\n";
// Takes the word first and then its position, the reverse of the order in VRKU495I, where the
// position is all there is. The word is the place where a semicolon was expected, since the SELECT
// text is read up to the next one.
const char* vrku497i = "VRKU497I A ';' IS MISSING BEFORE %s AT (%i,%i): THE SELECT TEXT RAN ON TO THE NEXT ';'\n";
// Contains no conversion, so it takes no arguments; the n and m are literal letters that show the
// syntax. A percent sign added to this text would have to be written twice if it is printed as a
// format.
const char* vrku498i = "VRKU498I CCSID(n) TAKES A MIXED CODE PAGE SUCH AS 1208, 943 OR 1386, CCSID(n,m) A MIXED "
                       "CODE PAGE AND ITS DOUBLE-BYTE PART\n";
// The last %s completes the words "WHICH ...", so it has to be a phrase with a verb, for instance
// "DOES NOT EXIST". The key name insthomes is fixed in the text; VRKU504I is the variant that
// takes the key as an argument.
const char* vrku499i = "VRKU499I KEY insthomes OF %s GIVES \"%s\" AS THE HOME OF INSTANCE %s, WHICH %s: SET insthomes "
                       "TO instance:home FOR EACH INSTANCE, E.G. db2inst1:/home/db2inst1\n";
// The block number is the sole argument. PART(n) and PART(n, n:m) are shown literally as syntax,
// the second allowing single partitions and ranges to be mixed in one list.
const char* vrku500i = "VRKU500I UNLOAD BLOCK %d NAMES NO PARTITION: WRITE PART(n) AFTER THE NAME OF ITS UNLOAD "
                       "TABLESPACE OR UNLOAD DATABASE, E.G. UNLOAD TABLESPACE USERSPACE1 PART(0), OR PART(n, n:m) FOR "
                       "SEVERAL\n";
// Both partition lists are strings built by the caller, the requested one first and the one held
// by the host second. With "h2", "0,1" and "2,3" the line shows at once that the two do not meet.
const char* vrku501e = "VRKU501E THE REMOTE RUN ON %s HOST IS ASKED FOR PARTITIONS %s, BUT THIS HOST HOLDS PARTITIONS "
                       "%s: NOTHING IS UNLOADED\n";
const char* vrku502i = "VRKU502I %s IS WRITTEN IN CCSID %d\n";
// The key name is passed twice, as first and fifth argument, because printf takes its arguments
// strictly in order and the text repeats the key after SET. The last argument is a complete
// example value. The definition stands before VRKU503E, which has no effect: the table reaches
// each variable by its address, and lists 503 first.
const char* vrku504i = "VRKU504I KEY %s OF %s NAMES NO INSTANCE %s (%s): SET %s TO instance:value FOR EACH INSTANCE, "
                       "E.G. %s\n";
const char* vrku503e = "VRKU503E OPTION %s NEEDS A VALUE (db2zal --help lists the options)\n";
// The four arguments lead from the value to its place: CCSID, key, section, file. The square
// brackets around the section are in the text, so the section name is passed without them.
const char* vrku505e = "VRKU505E CCSID %d OF KEY %s IN SECTION [%s] OF %s IS NO DOUBLE-BYTE CODE PAGE: GRAPHIC "
                       "VALUES WOULD BE WRITTEN SHORT (GIVE ONE SUCH AS 1200)\n";
const char* vrku506i = "VRKU506I THE IMAGE FILE SOUGHT IS %s IN %s: %s\n";
const char* vrku507i = "VRKU507I CCSID %d IS NO CODE PAGE THIS PROGRAM KNOWS: NAME ONE SUCH AS 1208, 943 OR 1386\n";
// Identifies the column twice, by number and by name, after the file and before the reason. A
// number added after this one needs its variable, its row in gamsgsTable and a higher
// OMSGS_TABLE_COUNT; with the row alone the array has too many initialisers and does not compile.
const char* vrku508w = "VRKU508W THE LOAD STATEMENT IN %s CANNOT LOAD COLUMN %d (%s) AS WRITTEN: %s\n";
// A general frame whose real content comes entirely from the argument. The prefix is VRK without
// the U, so a search for lines that start with VRKU passes over this message and VRK0000I.
const char* vrk0666f = "VRK0666F FATAL ERROR : %s\n";
const char* vrk0000i = "VRK0000I : %s\n";

// The LDS, RES and RSC numbers down to RSC0003E are all null, so none of them has anything to
// print. Their variables are written in capitals, exactly like their keys, unlike the lower-case
// names above.
const char* LDS0001E = nullptr;
const char* LDS0002E = nullptr;
const char* LDS0003E = nullptr;
const char* LDS0004E = nullptr;
const char* LDS0005E = nullptr;
const char* LDS0006E = nullptr;
const char* LDS0007E = nullptr;
const char* LDS0010E = nullptr;
const char* LDS0011E = nullptr;
const char* LDS0012E = nullptr;
const char* LDS0013E = nullptr;
const char* LDS0014E = nullptr;
const char* LDS1001W = nullptr;
const char* LDS9001I = nullptr;
const char* LDS9002I = nullptr;
const char* LDS9003I = nullptr;
const char* LDS9004I = nullptr;
const char* LDS9005I = nullptr;
const char* LDS9006I = nullptr;
const char* LDS9007I = nullptr;
const char* RES0001E = nullptr;
const char* RES0002E = nullptr;
const char* RES0003E = nullptr;
const char* RES0004E = nullptr;
const char* RES0005E = nullptr;
const char* RES0006E = nullptr;
const char* RES0007E = nullptr;
const char* RES0008E = nullptr;
const char* RES0009E = nullptr;
const char* RES0010E = nullptr;
const char* RES0011E = nullptr;
const char* RES0012E = nullptr;
const char* RSC0001E = nullptr;
const char* RSC0002E = nullptr;
const char* RSC0003E = nullptr;
// The CCSIDs are unsigned here (%u), while the VRKU texts print theirs with %d. A negative value
// used as a marker would therefore appear as a very large number: -1 prints as 4294967295 with a
// 32-bit int.
const char* VRKI006E = "VRKI006E NO CONVERSION WAS AVAILABLE BETWEEN CCSID %u AND CCSID %u\n";
const char* VRKI007I = nullptr;
const char* VRKI142E = nullptr;
const char* VRKI143E = nullptr;
const char* VRKI144E = nullptr;
const char* VRKI145E = nullptr;
const char* VRKI146E = nullptr;
const char* VRKI147E = nullptr;
const char* VRKI148E = nullptr;
const char* VRKI149S = nullptr;
const char* VRKI150S = nullptr;
const char* VRKI151E = nullptr;
const char* VRKI152E = nullptr;
const char* VRKI153E = nullptr;
// The key is printed in hexadecimal without leading zeros, so 0x0a01 appears as 0xa01. This
// matters when searching the source for the value seen in a log.
const char* VRKI154E = "VRKI154E NO FORMATTING FUNCTION FOUND FOR THE KEY 0x%x\n";
const char* VRKI155E = nullptr;
const char* VRKI169E = nullptr;
const char* VRKI170E = nullptr;
const char* VRKI171E = nullptr;
const char* VRKI172E = nullptr;
const char* VRKI173E = nullptr;
const char* VRKI174E = nullptr;
const char* VRKI200E = "VRKI200E SYNTAX ERROR - UNBALANCED DELIMITERS FOR STRING STARTING AT (%i, %i).\n)";
// In EBCDIC mixed data a shift-out byte opens a double-byte section and a shift-in byte closes it.
// Without the closing byte the bytes that follow would go on being read in pairs. The position
// given is the start of the string, not the place where the byte is missing; VRKI202E does the
// same for identifiers.
const char* VRKI201E = "VRKI201E SYNTAX ERROR - MISSING SHIFT-IN IN STRING STARTING AT (%i, %i).\n";
const char* VRKI202E = "VRKI202E SYNTAX ERROR - MISSING SHIFT-IN IN DBCS IDENTIFIER STARTING AT (%i, %i).\n";
// VRKI203E to VRKI205E report an unclosed delimiter for graphic, hexadecimal and UTF16 strings.
// They share the same two ints, so the kind of string selects the text and the call stays the
// same.
const char* VRKI203E = "VRKI203E SYNTAX ERROR -  UNBALANCED DELIMITERS IN GRAPHIC STRING STARTING AT (%i, %i).\n";
const char* VRKI204E = "VRKI204E SYNTAX ERROR - UNBALANCED DELIMITER IN HEXADECIMAL STRING STARTING AT (%i, %i).\n";
const char* VRKI205E = "VRKI205E SYNTAX ERROR - UNBALANCED DELIMITERS IN UTF16 STRING STARTING AT (%i, %i).\n";

// A row holds the address of the pointer, not the text, so in the rows written here the address is
// never null while the pointer behind it may be. There are 371 rows: a smaller OMSGS_TABLE_COUNT
// fails to compile, a larger one leaves zeroed rows at the end with a null name. The last two
// rows, VRK0666F and VRK0000I, break the ascending order because '0' sorts before 'U' in ASCII, so
// a binary search over the whole array would not work.
const omsgsTableEntry gamsgsTable[OMSGS_TABLE_COUNT] = {
    {"VRKU001E", &vrku001e}, {"VRKU002E", &vrku002e}, {"VRKU003E", &vrku003e}, {"VRKU004E", &vrku004e},
    {"VRKU005E", &vrku005e}, {"VRKU008E", &vrku008e}, {"VRKU009E", &vrku009e}, {"VRKU010I", &vrku010i},
    {"VRKU011E", &vrku011e}, {"VRKU012E", &vrku012e}, {"VRKU013E", &vrku013e}, {"VRKU014E", &vrku014e},
    {"VRKU015E", &vrku015e}, {"VRKU016E", &vrku016e}, {"VRKU017E", &vrku017e}, {"VRKU018E", &vrku018e},
    {"VRKU019E", &vrku019e}, {"VRKU020E", &vrku020e}, {"VRKU021E", &vrku021e}, {"VRKU022E", &vrku022e},
    {"VRKU023E", &vrku023e}, {"VRKU024E", &vrku024e}, {"VRKU025E", &vrku025e}, {"VRKU026E", &vrku026e},
    {"VRKU027W", &vrku027w}, {"VRKU028W", &vrku028w}, {"VRKU029E", &vrku029e}, {"VRKU030E", &vrku030e},
    {"VRKU031E", &vrku031e}, {"VRKU032E", &vrku032e}, {"VRKU033E", &vrku033e}, {"VRKU034E", &vrku034e},
    {"VRKU035E", &vrku035e}, {"VRKU036E", &vrku036e}, {"VRKU037E", &vrku037e}, {"VRKU038E", &vrku038e},
    {"VRKU039E", &vrku039e}, {"VRKU040E", &vrku040e}, {"VRKU041E", &vrku041e}, {"VRKU042E", &vrku042e},
    {"VRKU043E", &vrku043e}, {"VRKU044E", &vrku044e}, {"VRKU045E", &vrku045e}, {"VRKU046E", &vrku046e},
    {"VRKU047E", &vrku047e}, {"VRKU048E", &vrku048e}, {"VRKU049W", &vrku049w}, {"VRKU050W", &vrku050w},
    {"VRKU051E", &vrku051e}, {"VRKU052E", &vrku052e}, {"VRKU053W", &vrku053w}, {"VRKU054E", &vrku054e},
    {"VRKU055W", &vrku055w}, {"VRKU056E", &vrku056e}, {"VRKU057E", &vrku057e}, {"VRKU058E", &vrku058e},
    {"VRKU059W", &vrku059w}, {"VRKU060E", &vrku060e}, {"VRKU061E", &vrku061e}, {"VRKU062I", &vrku062i},
    {"VRKU063I", &vrku063i}, {"VRKU064E", &vrku064e}, {"VRKU065E", &vrku065e}, {"VRKU066E", &vrku066e},
    {"VRKU067E", &vrku067e}, {"VRKU068E", &vrku068e}, {"VRKU069E", &vrku069e}, {"VRKU070E", &vrku070e},
    {"VRKU071E", &vrku071e}, {"VRKU072E", &vrku072e}, {"VRKU073E", &vrku073e}, {"VRKU074E", &vrku074e},
    {"VRKU075E", &vrku075e}, {"VRKU076E", &vrku076e}, {"VRKU077E", &vrku077e}, {"VRKU078E", &vrku078e},
    {"VRKU079E", &vrku079e}, {"VRKU080E", &vrku080e}, {"VRKU081E", &vrku081e}, {"VRKU082W", &vrku082w},
    {"VRKU083E", &vrku083e}, {"VRKU084W", &vrku084w}, {"VRKU085W", &vrku085w}, {"VRKU086E", &vrku086e},
    {"VRKU087E", &vrku087e}, {"VRKU088E", &vrku088e}, {"VRKU089E", &vrku089e}, {"VRKU090E", &vrku090e},
    {"VRKU091E", &vrku091e}, {"VRKU092W", &vrku092w}, {"VRKU093E", &vrku093e}, {"VRKU094E", &vrku094e},
    {"VRKU095E", &vrku095e}, {"VRKU096E", &vrku096e}, {"VRKU097E", &vrku097e}, {"VRKU098E", &vrku098e},
    {"VRKU099E", &vrku099e}, {"VRKU100E", &vrku100e}, {"VRKU101E", &vrku101e}, {"VRKU102I", &vrku102i},
    {"VRKU103W", &vrku103w}, {"VRKU104I", &vrku104i}, {"VRKU105I", &vrku105i}, {"VRKU120W", &vrku120w},
    {"VRKU121W", &vrku121w}, {"VRKU122W", &vrku122w}, {"VRKU123W", &vrku123w}, {"VRKU145E", &vrku145e},
    {"VRKU146E", &vrku146e}, {"VRKU147E", &vrku147e}, {"VRKU154E", &vrku154e}, {"VRKU155E", &vrku155e},
    {"VRKU156E", &vrku156e}, {"VRKU157E", &vrku157e}, {"VRKU158E", &vrku158e}, {"VRKU159E", &vrku159e},
    {"VRKU160E", &vrku160e}, {"VRKU161E", &vrku161e}, {"VRKU162E", &vrku162e}, {"VRKU163E", &vrku163e},
    {"VRKU164E", &vrku164e}, {"VRKU165E", &vrku165e}, {"VRKU166E", &vrku166e}, {"VRKU167E", &vrku167e},
    {"VRKU168E", &vrku168e}, {"VRKU169E", &vrku169e}, {"VRKU170E", &vrku170e}, {"VRKU171W", &vrku171w},
    {"VRKU172E", &vrku172e}, {"VRKU173I", &vrku173i}, {"VRKU174I", &vrku174i}, {"VRKU175I", &vrku175i},
    {"VRKU176I", &vrku176i}, {"VRKU177E", &vrku177e}, {"VRKU178E", &vrku178e}, {"VRKU179E", &vrku179e},
    {"VRKU180I", &vrku180i}, {"VRKU181I", &vrku181i}, {"VRKU182I", &vrku182i}, {"VRKU183E", &vrku183e},
    {"VRKU184E", &vrku184e}, {"VRKU190I", &vrku190i}, {"VRKU191I", &vrku191i}, {"VRKU192I", &vrku192i},
    {"VRKU193I", &vrku193i}, {"VRKU200E", &vrku200e}, {"VRKU201E", &vrku201e}, {"VRKU202E", &vrku202e},
    {"VRKU203E", &vrku203e}, {"VRKU204W", &vrku204w}, {"VRKU205W", &vrku205w}, {"VRKU206E", &vrku206e},
    {"VRKU207E", &vrku207e}, {"VRKU208E", &vrku208e}, {"VRKU209E", &vrku209e}, {"VRKU210E", &vrku210e},
    {"VRKU211W", &vrku211w}, {"VRKU212W", &vrku212w}, {"VRKU213W", &vrku213w}, {"VRKU214E", &vrku214e},
    {"VRKU215E", &vrku215e}, {"VRKU216I", &vrku216i}, {"VRKU217W", &vrku217w}, {"VRKU218I", &vrku218i},
    {"VRKU300E", &vrku300e}, {"VRKU301E", &vrku301e}, {"VRKU302E", &vrku302e}, {"VRKU303E", &vrku303e},
    {"VRKU304E", &vrku304e}, {"VRKU305E", &vrku305e}, {"VRKU306E", &vrku306e}, {"VRKU307E", &vrku307e},
    {"VRKU308E", &vrku308e}, {"VRKU309E", &vrku309e}, {"VRKU310E", &vrku310e}, {"VRKU311E", &vrku311e},
    {"VRKU312E", &vrku312e}, {"VRKU313E", &vrku313e}, {"VRKU314E", &vrku314e}, {"VRKU315E", &vrku315e},
    {"VRKU316E", &vrku316e}, {"VRKU317E", &vrku317e}, {"VRKU318E", &vrku318e}, {"VRKU319E", &vrku319e},
    {"VRKU320E", &vrku320e}, {"VRKU321E", &vrku321e}, {"VRKU322E", &vrku322e}, {"VRKU323E", &vrku323e},
    {"VRKU324E", &vrku324e}, {"VRKU325E", &vrku325e}, {"VRKU326E", &vrku326e}, {"VRKU327E", &vrku327e},
    {"VRKU328E", &vrku328e}, {"VRKU329E", &vrku329e}, {"VRKU330E", &vrku330e}, {"VRKU331E", &vrku331e},
    {"VRKU332E", &vrku332e}, {"VRKU333E", &vrku333e}, {"VRKU334E", &vrku334e}, {"VRKU335E", &vrku335e},
    {"VRKU336E", &vrku336e}, {"VRKU337E", &vrku337e}, {"VRKU338E", &vrku338e}, {"VRKU339E", &vrku339e},
    {"VRKU340E", &vrku340e}, {"VRKU341E", &vrku341e}, {"VRKU342E", &vrku342e}, {"VRKU343E", &vrku343e},
    {"VRKU344E", &vrku344e}, {"VRKU345I", &vrku345i}, {"VRKU346E", &vrku346e}, {"VRKU347E", &vrku347e},
    {"VRKU348I", &vrku348i}, {"VRKU349I", &vrku349i}, {"VRKU350I", &vrku350i}, {"VRKU351E", &vrku351e},
    {"VRKU352I", &vrku352i}, {"VRKU353I", &vrku353i}, {"VRKU354E", &vrku354e}, {"VRKU355E", &vrku355e},
    {"VRKU356W", &vrku356w}, {"VRKU357E", &vrku357e}, {"VRKU358W", &vrku358w}, {"VRKU359E", &vrku359e},
    {"VRKU360E", &vrku360e}, {"VRKU361W", &vrku361w}, {"VRKU362E", &vrku362e}, {"VRKU363E", &vrku363e},
    {"VRKU364E", &vrku364e}, {"VRKU365W", &vrku365w}, {"VRKU366I", &vrku366i}, {"VRKU367W", &vrku367w},
    {"VRKU368E", &vrku368e}, {"VRKU369E", &vrku369e}, {"VRKU370E", &vrku370e}, {"VRKU371E", &vrku371e},
    {"VRKU372E", &vrku372e}, {"VRKU373E", &vrku373e}, {"VRKU374E", &vrku374e}, {"VRKU375E", &vrku375e},
    {"VRKU376E", &vrku376e}, {"VRKU377I", &vrku377i}, {"VRKU378I", &vrku378i}, {"VRKU379I", &vrku379i},
    {"VRKU380E", &vrku380e}, {"VRKU381I", &vrku381i}, {"VRKU382E", &vrku382e}, {"VRKU383E", &vrku383e},
    {"VRKU384E", &vrku384e}, {"VRKU385E", &vrku385e}, {"VRKU386E", &vrku386e}, {"VRKU387E", &vrku387e},
    {"VRKU388E", &vrku388e}, {"VRKU389E", &vrku389e}, {"VRKU390E", &vrku390e}, {"VRKU391E", &vrku391e},
    {"VRKU392E", &vrku392e}, {"VRKU393E", &vrku393e}, {"VRKU394E", &vrku394e}, {"VRKU395E", &vrku395e},
    {"VRKU396E", &vrku396e}, {"VRKU397E", &vrku397e}, {"VRKU398I", &vrku398i}, {"VRKU399E", &vrku399e},
    {"VRKU400E", &vrku400e}, {"VRKU401E", &vrku401e}, {"VRKU402E", &vrku402e}, {"VRKU403E", &vrku403e},
    {"VRKU404E", &vrku404e}, {"VRKU405E", &vrku405e}, {"VRKU406E", &vrku406e}, {"VRKU407E", &vrku407e},
    {"VRKU408W", &vrku408w}, {"VRKU409E", &vrku409e}, {"VRKU410I", &vrku410i}, {"VRKU411I", &vrku411i},
    {"VRKU412I", &vrku412i}, {"VRKU413I", &vrku413i}, {"VRKU414I", &vrku414i}, {"VRKU415E", &vrku415e},
    {"VRKU416I", &vrku416i}, {"VRKU417E", &vrku417e}, {"VRKU418E", &vrku418e}, {"VRKU419E", &vrku419e},
    {"VRKU420W", &vrku420w}, {"VRKU421E", &vrku421e}, {"VRKU422E", &vrku422e}, {"VRKU423E", &vrku423e},
    {"VRKU424E", &vrku424e}, {"VRKU425W", &vrku425w}, {"VRKU426I", &vrku426i}, {"VRKU427W", &vrku427w},
    {"VRKU428W", &vrku428w}, {"VRKU429W", &vrku429w}, {"VRKU430E", &vrku430e}, {"VRKU431W", &vrku431w},
    {"VRKU432E", &vrku432e}, {"VRKU433E", &vrku433e}, {"VRKU434E", &vrku434e}, {"VRKU435E", &vrku435e},
    {"VRKU436E", &vrku436e}, {"VRKU437I", &vrku437i}, {"VRKU438E", &vrku438e}, {"VRKU439E", &vrku439e},
    {"VRKU440E", &vrku440e}, {"VRKU441W", &vrku441w}, {"VRKU442I", &vrku442i}, {"VRKU443E", &vrku443e},
    {"VRKU444E", &vrku444e}, {"VRKU445E", &vrku445e}, {"VRKU446W", &vrku446w}, {"VRKU447E", &vrku447e},
    {"VRKU448E", &vrku448e}, {"VRKU449E", &vrku449e}, {"VRKU450I", &vrku450i}, {"VRKU451E", &vrku451e},
    {"VRKU452W", &vrku452w}, {"VRKU453E", &vrku453e}, {"VRKU454E", &vrku454e}, {"VRKU455E", &vrku455e},
    {"VRKU456E", &vrku456e}, {"VRKU457E", &vrku457e}, {"VRKU458E", &vrku458e}, {"VRKU459E", &vrku459e},
    {"VRKU460E", &vrku460e}, {"VRKU461E", &vrku461e}, {"VRKU462I", &vrku462i}, {"VRKU463I", &vrku463i},
    {"VRKU464I", &vrku464i}, {"VRKU465I", &vrku465i}, {"VRKU466E", &vrku466e}, {"VRKU467E", &vrku467e},
    {"VRKU468E", &vrku468e}, {"VRKU469E", &vrku469e}, {"VRKU470E", &vrku470e}, {"VRKU471E", &vrku471e},
    {"VRKU472E", &vrku472e}, {"VRKU473E", &vrku473e}, {"VRKU474E", &vrku474e}, {"VRKU475E", &vrku475e},
    {"VRKU476E", &vrku476e}, {"VRKU477E", &vrku477e}, {"VRKU478E", &vrku478e}, {"VRKU479E", &vrku479e},
    {"VRKU480E", &vrku480e}, {"VRKU485E", &vrku485e}, {"VRKU486E", &vrku486e}, {"VRKU487W", &vrku487w},
    {"VRKU488I", &vrku488i}, {"VRKU489I", &vrku489i}, {"VRKU490I", &vrku490i}, {"VRKU491E", &vrku491e},
    {"VRKU492W", &vrku492w}, {"VRKU493I", &vrku493i}, {"VRKU494I", &vrku494i}, {"VRKU495I", &vrku495i},
    {"VRKU496I", &vrku496i}, {"VRKU497I", &vrku497i}, {"VRKU498I", &vrku498i}, {"VRKU499I", &vrku499i},
    {"VRKU500I", &vrku500i}, {"VRKU501E", &vrku501e}, {"VRKU502I", &vrku502i}, {"VRKU503E", &vrku503e},
    {"VRKU504I", &vrku504i}, {"VRKU505E", &vrku505e}, {"VRKU506I", &vrku506i}, {"VRKU507I", &vrku507i},
    {"VRKU508W", &vrku508w}, {"VRK0666F", &vrk0666f}, {"VRK0000I", &vrk0000i},
};

// Holds 63 rows under the same rule for its own count. No key appears in both tables, so a number
// missed in one can be looked for in the other without any question of precedence. Unlike in the
// first table, the keys here ascend from the first row to the last.
const omsgsTableEntry gamsgsBaseTable[OMSGS_BASE_TABLE_COUNT] = {
    {"LDS0001E", &LDS0001E}, {"LDS0002E", &LDS0002E}, {"LDS0003E", &LDS0003E}, {"LDS0004E", &LDS0004E},
    {"LDS0005E", &LDS0005E}, {"LDS0006E", &LDS0006E}, {"LDS0007E", &LDS0007E}, {"LDS0010E", &LDS0010E},
    {"LDS0011E", &LDS0011E}, {"LDS0012E", &LDS0012E}, {"LDS0013E", &LDS0013E}, {"LDS0014E", &LDS0014E},
    {"LDS1001W", &LDS1001W}, {"LDS9001I", &LDS9001I}, {"LDS9002I", &LDS9002I}, {"LDS9003I", &LDS9003I},
    {"LDS9004I", &LDS9004I}, {"LDS9005I", &LDS9005I}, {"LDS9006I", &LDS9006I}, {"LDS9007I", &LDS9007I},
    {"RES0001E", &RES0001E}, {"RES0002E", &RES0002E}, {"RES0003E", &RES0003E}, {"RES0004E", &RES0004E},
    {"RES0005E", &RES0005E}, {"RES0006E", &RES0006E}, {"RES0007E", &RES0007E}, {"RES0008E", &RES0008E},
    {"RES0009E", &RES0009E}, {"RES0010E", &RES0010E}, {"RES0011E", &RES0011E}, {"RES0012E", &RES0012E},
    {"RSC0001E", &RSC0001E}, {"RSC0002E", &RSC0002E}, {"RSC0003E", &RSC0003E}, {"VRKI006E", &VRKI006E},
    {"VRKI007I", &VRKI007I}, {"VRKI142E", &VRKI142E}, {"VRKI143E", &VRKI143E}, {"VRKI144E", &VRKI144E},
    {"VRKI145E", &VRKI145E}, {"VRKI146E", &VRKI146E}, {"VRKI147E", &VRKI147E}, {"VRKI148E", &VRKI148E},
    {"VRKI149S", &VRKI149S}, {"VRKI150S", &VRKI150S}, {"VRKI151E", &VRKI151E}, {"VRKI152E", &VRKI152E},
    {"VRKI153E", &VRKI153E}, {"VRKI154E", &VRKI154E}, {"VRKI155E", &VRKI155E}, {"VRKI169E", &VRKI169E},
    {"VRKI170E", &VRKI170E}, {"VRKI171E", &VRKI171E}, {"VRKI172E", &VRKI172E}, {"VRKI173E", &VRKI173E},
    {"VRKI174E", &VRKI174E}, {"VRKI200E", &VRKI200E}, {"VRKI201E", &VRKI201E}, {"VRKI202E", &VRKI202E},
    {"VRKI203E", &VRKI203E}, {"VRKI204E", &VRKI204E}, {"VRKI205E", &VRKI205E},
};

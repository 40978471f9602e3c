// db2zal over value-compressed records: a value kept as the system default
// comes back as the column's own default, a blank CHAR or GRAPHIC value
// padded with the blank of the column's code page.
#include "db2zal_fixture.h"

#include <sstream>

namespace {

using namespace db2zaltest;

class Db2zalCompressed : public Db2zalFixture
{};

// Every record compressed; blank values in an EBCDIC single-byte (37, blank
// X'40'), an EBCDIC double-byte (16684, blank X'4040') and the database's
// own code page (1208, blank X'20'). An ASCII blank in code page 37 reads as
// a control character, a UTF-16 one in 16684 as no character at all.
TEST_F(Db2zalCompressed, BlankValuesArePaddedWithTheBlankOfTheColumnsCodePage)
{
    std::string strDb = sharedSample("small", "pad", R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':4,'containers':['s0']}]
d['tables']=[{'schema':'Z','name':'PAD','tablespace':'SMS1',
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'C','type':'CHAR(6)','codepage':37},
            {'name':'G','type':'GRAPHIC(3)','codepage':16684},{'name':'U','type':'CHAR(4)'}],
 'rows':[[1,'      ','\u3000\u3000\u3000','    '],[2,'AB    ','\u3000\u3000\u3000','x   '],
         [3,'      ','\u3000\u3000\u3000','    ']],
 'records':{'compress_every':1}}]
)");
    Result r = run(strDb, "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE SMS1\n  SELECT * FROM Z.PAD;\n  OUTPUT(\"" +
                              gstrRoot + "/pad.del\")\n  FORMAT DEL CCSID(1208);\n");
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    const std::string strG = "\u3000\u3000\u3000";
    EXPECT_EQ(readFile(gstrRoot + "/pad.del"), "1,\"      \",\"" + strG + "\",\"    \"\n2,\"AB    \",\"" + strG +
                                                   "\",\"x   \"\n3,\"      \",\"" + strG + "\",\"    \"\n");
}

} // namespace

// db2zal over value-compressed records: a value kept as the system default
// comes back as the column's own default, a blank CHAR or GRAPHIC value
// padded with the blank of the column's code page, a zero DECIMAL as a packed
// zero with its sign.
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

// Zero DECIMALs of odd, even and full precision kept as the system default
// come back as packed zeros with the sign C in the formats that copy the
// packed bytes, as DB2 returns them to the SQL path: the same bytes by both.
TEST_F(Db2zalCompressed, ZeroDecimalsKeptAsTheSystemDefaultArePackedWithTheirSign)
{
    std::string strDb = sharedSample("small", "zerodec", R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':4,'containers':['s0']}]
d['tables']=[{'schema':'Z','name':'ZERODEC','tablespace':'SMS1',
 'columns':[{'name':'D5','type':'DECIMAL(5,2)','not_null':True},{'name':'D4','type':'DECIMAL(4,0)','not_null':True},
            {'name':'D31','type':'DECIMAL(31,31)','not_null':True}],
 'rows':[['0','0','0'],['-1.50','7','0.5']],
 'records':{'compress_every':1}}]
)");
    struct Case
    {
        const char* pzcFormat;
    };
    const Case cases[] = {{"FORMAT ASC MODIFIED BY PACKEDDECIMAL OPTIONS EOL OFF"}, {"FORMAT DSNTIAUL"}};
    const std::string strZeros =
        std::string(2, '\0') + '\x0C' + std::string(2, '\0') + '\x0C' + std::string(15, '\0') + '\x0C';
    const std::string strValues = std::string("\x00\x15\x0D\x00\x00\x7C\x50", 7) + std::string(14, '\0') + '\x0C';
    for (const Case& c : cases)
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcFormat) + (boSql ? ", SQL path" : ", native path"));
            std::string strFile = gstrRoot + "/zerodec.out";
            Result r = run(strDb, std::string("GLOBAL LOCK NO QUIESCE NO") + (boSql ? " DB2 FORCE" : "") +
                                      ";\nUNLOAD TABLESPACE SMS1\n  SELECT * FROM Z.ZERODEC;\n  OUTPUT(\"" + strFile +
                                      "\")\n  " + c.pzcFormat + ";\n");
            EXPECT_EQ(r.iStatus, 0) << r.strOutput;
            EXPECT_EQ(readFile(strFile), strZeros + strValues);
        }
}

} // namespace

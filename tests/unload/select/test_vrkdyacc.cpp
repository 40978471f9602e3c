// The SELECT parser over a table of texts: result, maximum return code,
// unsupported flag, the atoms of the list result with their trees written as
// short S-expressions, and the messages the parse issued.
#include "msgs_capture.h"

#include "ochaine.h"
#include "ochar.h"
#include "odecimal.h"
#include "olist.h"
#include "omsgs.h"
#include "ostream.h"
#include "oyacc.h"
#include "oname.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkdyacc.h"
#include "vrknode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// ---- S-expressions ---------------------------------------------------------

const char* _opName(int16_t isCode)
{
    // Codes sharing a construct have separate names, because the continuation nodes print as
    // operators of their own: NODE_DUREE_OP is DUREE and the node on its right is DUR, as in
    // "(DUREE D (DUR 3 #14))". In the same way IF is followed by THEN, and VALUE by a chain of
    // CONT. The expected texts of the tests below use these names, so renaming one here breaks the
    // cases that show it.
    static const struct
    {
        int16_t isCode;
        const char* pzcName;
    } aops[] = {
        {NODE_CONT_DUREE_OP, "DUR"}, {NODE_CONT_IF_OP, "THEN"},    {NODE_CONT_VAL_OP, "CONT"},
        {NODE_OR_OP, "OR"},          {NODE_AND_OP, "AND"},         {NODE_NOT_OP, "NOT"},
        {NODE_EQU_OP, "="},          {NODE_INF_OP, "<"},           {NODE_SUP_OP, ">"},
        {NODE_DIFF_OP, "<>"},        {NODE_IEG_OP, "<="},          {NODE_SEG_OP, ">="},
        {NODE_IN_OP, "IN"},          {NODE_LIKE_OP, "LIKE"},       {NODE_LIKE_ESCAPE_OP, "ESC"},
        {NODE_PLS_OP, "+"},          {NODE_MNS_OP, "-"},           {NODE_MLT_OP, "*"},
        {NODE_DIV_OP, "/"},          {NODE_MNSU_OP, "NEG"},        {NODE_IS_OP, "ISNULL"},
        {NODE_INT_OP, "INTEGER"},    {NODE_FLT_OP, "FLOAT"},       {NODE_DEC_OP, "DECIMAL"},
        {NODE_DTE_OP, "DATE"},       {NODE_TME_OP, "TIME"},        {NODE_TST_OP, "TIMESTAMP"},
        {NODE_YEA_OP, "YEAR"},       {NODE_DAY_OP, "DAY"},         {NODE_DAYOFMONTH_OP, "DAYOFMONTH"},
        {NODE_VAL_OP, "VALUE"},      {NODE_SUBSTR_OP, "SUBSTR"},   {NODE_STRIP_OP, "STRIP"},
        {NODE_CHR_OP, "CHAR"},       {NODE_VARG_OP, "VARGRAPHIC"}, {NODE_CONCAT_OP, "||"},
        {NODE_CEIL_OP, "CEILING"},   {NODE_MOD_OP, "MOD"},         {NODE_IF_OP, "IF"},
        {NODE_DUREE_OP, "DUREE"},    {NODE_LEFT_OP, "LEFT"},       {NODE_NUL_OP, "NULLIF"},
    };
    // The first row with the code wins, so a code entered twice would keep its earlier name.
    for (const auto& op : aops)
        if (op.isCode == isCode)
            return op.pzcName;
    // A code without a row still gives a text, so a tree with such an operator fails its
    // comparison with a visible "op?". A new case whose tree holds another operator needs a row in
    // the table first.
    return "op?";
}

// Writes a packed decimal as digits, point and a closing D. For 2.5, with precision 2 and scale 1,
// the two bytes 02 5C give the digits "025", the last two of them are "25", one digit stands
// before the point, and the result is "2.5D".
std::string _decimalText(const odec* pdec)
{
    std::string s;
    // Two digits go in a byte and the sign takes the last half byte, so precisions 2 and 3 both
    // need 2 bytes, and precision 31 needs the whole 16.
    int iBytes = pdec->ucPrecision / 2 + 1;
    // The number is aligned to the right of its 16-byte field: its last byte, with the sign, is at
    // index 15 whatever the precision, and the start moves with the length.
    const uint8_t* puc = pdec->aucValue + 16 - iBytes;
    std::string sDigits;
    for (int i = 0; i < iBytes; i++) {
        // The high half of a byte is a digit in each position. The low half is one too except in
        // the last byte, where it is the sign and must not get into the digits.
        sDigits += char('0' + (puc[i] >> 4));
        if (i < iBytes - 1)
            sDigits += char('0' + (puc[i] & 0xF));
    }
    // The bytes hold an odd number of digits, so an even precision has one digit of padding in
    // front. Precision 2 reads three digits and drops the first.
    sDigits = sDigits.substr(sDigits.size() - pdec->ucPrecision);
    // The scale must not exceed the precision, because the subtraction is unsigned.
    size_t nInt = sDigits.size() - pdec->ucScale;
    std::string sInt = sDigits.substr(0, nInt);
    // Leading zeros go, but a lone zero stays, so 0.5 held with precision 2 prints "0.5D". When
    // scale and precision are equal there is no integer digit at all, and the text begins with the
    // point.
    while (sInt.size() > 1 && sInt[0] == '0')
        sInt.erase(0, 1);
    s = sInt;
    if (pdec->ucScale > 0)
        s += "." + sDigits.substr(nInt);
    uint8_t ucSign = puc[iBytes - 1] & 0xF;
    // B and D are the negative signs of packed decimal. Any other sign half byte prints as
    // positive.
    if (ucSign == 0xB || ucSign == 0xD)
        s = "-" + s;
    // The suffix keeps the constant kinds apart in the expected texts: 2.5D is a decimal, while a
    // big integer ends in L, a float in E and a plain integer has none. A constant parsed into the
    // wrong kind therefore fails even when its value is right.
    return s + "D";
}

std::string _name(const ochar* pchar)
{
    // The length comes from iSizeUsed, so the text does not depend on a terminating zero. A
    // missing name gives the same "_" that sexpr writes for a missing tree.
    return pchar == nullptr ? std::string("_") : std::string(ocharGetBuffer(pchar), pchar->iSizeUsed);
}

// Writes a tree from its root down, calling itself for the operands, so it goes as deep as the
// tree does. What left and right hold depends on the node's type and status bits, and these must
// be tested before either is followed: a column, a constant's bytes, a subtree or a plain number.
// For "C1 + 1" the operator node gives "(+ C1 1)".
std::string sexpr(const VRKNODE* pnode)
{
    if (pnode == nullptr)
        return "_";
    if (pnode->isTypeNoeud == NODE_VAR)
        return _name(pnode->left.pcolVal->pcharName);
    if (pnode->isTypeNoeud == NODE_CSTE) {
        const void* pv = pnode->left.pValue;
        // In a constant isAttr tells the kind of value, while in an operator node the same field
        // is the operator code that _opName looks up.
        switch (pnode->isAttr) {
        case NODE_ATTR_NULL: return "NULL";
        case NODE_CTINT: {
            int32_t i;
            // The value is copied out byte by byte because pValue is untyped storage, and reading
            // it through a cast pointer would rely on its alignment.
            memcpy(&i, pv, sizeof i);
            return std::to_string(i);
        }
        case NODE_CTBIG: {
            int64_t ll;
            memcpy(&ll, pv, sizeof ll);
            return std::to_string(ll) + "L";
        }
        case NODE_CTFLT: {
            double d;
            memcpy(&d, pv, sizeof d);
            char ac[32];
            snprintf(ac, sizeof ac, "%gE", d);
            return ac;
        }
        case NODE_CTDEC: return _decimalText(static_cast<const odec*>(pv));
        case NODE_CTCHR: {
            // A character constant starts with a 2-byte length, and its text follows at offset 2.
            // 'AB%' has the length 3 and then three bytes, with no terminator needed.
            uint16_t us;
            memcpy(&us, pv, sizeof us);
            return "'" + std::string(static_cast<const char*>(pv) + 2, us) + "'";
        }
        // The value is not read, so the current date, time and timestamp print alike, and the
        // operator above tells them apart: CURRENT DATE is "(DATE CURRENT)". A literal such as
        // DATE('2004-02-29') holds a character constant and prints with its quotes.
        case NODE_CTDTE:
        case NODE_CTTME:
        case NODE_CTTST: return "CURRENT";
        }
        return "cste?";
    }
    std::string s = std::string("(") + _opName(pnode->isAttr) + " ";
    // With NODE_LEFT_NOT set the left side is no subtree and must not be followed, so a "#" stands
    // for it. A left side that is simply absent prints "_", as in "(= _ B)".
    s += (pnode->usStatus & NODE_LEFT_NOT) ? "#" : sexpr(pnode->left.pnode);
    if (pnode->isAttr == NODE_IN_OP && pnode->right.pnode != nullptr) {
        // The constants of an IN list hang on each other's right.
        s += " (";
        // Calling sexpr on a constant returns before it looks at right, so the loop alone walks
        // the chain and each constant is printed once: IN (1, 'X', 2.5) gives "(1 'X' 2.5D)". A
        // list left empty by an error has no right node, does not come here and prints as "(IN
        // A)".
        for (const VRKNODE* p = pnode->right.pnode; p != nullptr; p = p->right.pnode)
            s += sexpr(p) + (p->right.pnode != nullptr ? " " : "");
        s += ")";
    } else if (pnode->usStatus & NODE_RIGHT_NOT) {
        char ac[16];
        // NODE_RIGHT_NOT says that right holds a number packed by the parser. It is written in
        // upper-case hexadecimal without leading zeros, so the word for DECIMAL(X, 10, 2), 0x0A02,
        // appears as "#A02".
        snprintf(ac, sizeof ac, " #%lX", static_cast<unsigned long>(pnode->right.ulValue));
        s += ac;
    } else if (pnode->right.pnode != nullptr) {
        // An absent right side is left out altogether, unlike an absent left side, so one-operand
        // functions read "(CEILING X)".
        s += " " + sexpr(pnode->right.pnode);
    }
    return s + ")";
}

// Writes a column chain either as ORDER BY items or as select items. The chain's pData is compared
// as a marker value and not followed as a pointer.
std::string _columns(const ochaine* pchaine, bool boOrder)
{
    // The star has no items to list, so its marker is tested before the chain is walked.
    if (reinterpret_cast<uintptr_t>(pchaine->pData) == VRKDYACC_SELECT_STAR)
        return "*";
    // The value 1 marks ORDER CLUSTERED, whose chain is empty, which gives "CLUSTER[]".
    std::string s = pchaine->pData == reinterpret_cast<void*>(1) ? "CLUSTER[" : "[";
    bool boFirst = true;
    for (const VRKCOL* pcol = static_cast<const VRKCOL*>(pchaine->pitemTop); pcol != nullptr; pcol = pcol->next) {
        s += boFirst ? "" : " ";
        boFirst = false;
        if (boOrder) {
            // An ORDER BY item is known by its name or, without one, by its position in the select
            // list: "C1 DESC, 2 A" gives "[C1:D 2:A]". Ascending is the absence of COL_ORDER_DESC,
            // so an item without a direction word also ends in ":A".
            s += pcol->pcharName != nullptr ? _name(pcol->pcharName) : std::to_string(pcol->iNumero);
            s += (pcol->usFlags & COL_ORDER_DESC) ? ":D" : ":A";
        } else {
            // Position, result name and expression are written together: "C1, C2 X" gives "1:C1=C1
            // 2:X=C2". A plain column passes its own name on, while a computed item without a name
            // shows "_".
            s += std::to_string(pcol->iNumero) + ":" + _name(pcol->pcharName) + "=" + sexpr(pcol->pnodeExpression);
        }
    }
    return s + "]";
}

// ---- One parse ------------------------------------------------------------

struct Outcome
{
    // The starting values match no expected result in the tables, so an outcome that was never
    // filled in cannot pass for a parse that ended with 0.
    int iResult = -1;
    int32_t iMaxRc = -1;
    bool boUnsupported = false;
    std::string sAtoms; // "NAME=value ..." in list order; "-" for an empty reference
    std::string sRoot;  // the condition of a text read again by the error root
    std::string sMessages;
};

// pfnLook sees the binding before its results are released.
Outcome parse(const std::string& sText, void (*pfnLook)(oyacc*) = nullptr)
{
    Outcome out;
    // The keyword table has to be ready before the parser asks for its first token.
    tokenInitKeyword();
    // The capture must start before the stream and the binding are set up, and it has to live
    // until the messages are read at the end, or part of what the parse says would be lost.
    MsgsCapture capture;
    ostream* pstream = ostreamCreateFromBuffer(sText.data(), static_cast<int32_t>(sText.size()));
    oyacc yacc;
    EXPECT_EQ(0u, oyaccInitItemized(&yacc, aplexContextDefDb2, pstream, '\'', '"', '.', 850, 850, 1200, 0));
    out.iResult = vrkdyyparse(&yacc);
    // The trees belong to the list result and are destroyed further down, so pointers that the
    // callback takes from them must not be kept after it returns.
    if (pfnLook != nullptr)
        pfnLook(&yacc);
    // Return code and flag live in the binding and are copied before oyaccDelete ends it.
    out.iMaxRc = yacc.iMaxRc;
    out.boUnsupported = oyaccIsUnsuported(&yacc);
    // A parse that failed may leave no list. That gives the same empty text as a list without
    // atoms, so an expected "" covers both.
    if (yacc.plistResult != nullptr) {
        olistIterator it;
        olistIteratorInit(&it, yacc.plistResult);
        while (olistIteratorNext(&it)) {
            auto* patom = static_cast<vrkatom*>(olistIteratorGetRef(&it));
            out.sAtoms += out.sAtoms.empty() ? "" : " ";
            // An element of the list can be null when error recovery dropped a clause. In "SELECT
            // C1 AS X FROM T" the table name survives and the select list does not, which gives
            // "TBNAME=T -".
            if (patom == nullptr) {
                out.sAtoms += "-";
                continue;
            }
            std::string sName = vrkatomGetName(patom);
            out.sAtoms += sName + "=";
            // The atom type says which member of the value is set, and reading another one would
            // misread the pointer. What is neither a name nor a tree is taken as a column chain,
            // and the atom's name then picks the ORDER or the SELECT form.
            if (patom->ulAtomType == AT_OCHAR)
                out.sAtoms += _name(patom->value.pchar);
            else if (patom->ulAtomType == AT_VRKNODE)
                out.sAtoms += sexpr(patom->value.pnode);
            else
                out.sAtoms += _columns(patom->value.pchaine, sName == "ORDER");
            // Each atom is released once its text is taken. The list itself goes after the loop,
            // because the iterator is still walking it.
            vrkatomDestroy(patom);
        }
        olistDestroy(yacc.plistResult);
    }
    // Set when the text was read again as a condition. This tree is not in the list, so it needs
    // its own release.
    if (yacc.pResult != nullptr) {
        out.sRoot = sexpr(static_cast<VRKNODE*>(yacc.pResult));
        vrknodeDestroy(static_cast<VRKNODE*>(yacc.pResult));
    }
    oyaccDelete(&yacc);
    // Read after the teardown, so a message issued while the binding is deleted would show up in
    // the comparison too.
    out.sMessages = capture.text();
    return out;
}

// One row of a test table. The parser's result and the maximum return code are separate: a parse
// that recovers from an error ends with iResult 0 and iMaxRc 8, and one that gives up has iResult
// 1. Atoms and messages are compared as whole texts, down to the blanks in front of the caret.
struct Case
{
    const char* pzcText;
    int iResult;
    int32_t iMaxRc;
    bool boUnsupported;
    const char* pzcAtoms;
    const char* pzcMessages;
};

// Uses EXPECT throughout, so one run shows each difference of a case, and the trace names the
// SELECT. The error root's tree is not compared here; a test that expects one has to call parse()
// itself.
void check(const Case& c)
{
    SCOPED_TRACE(c.pzcText);
    Outcome out = parse(c.pzcText);
    EXPECT_EQ(c.iResult, out.iResult);
    EXPECT_EQ(c.iMaxRc, out.iMaxRc);
    EXPECT_EQ(c.boUnsupported, out.boUnsupported);
    EXPECT_EQ(c.pzcAtoms, out.sAtoms);
    EXPECT_EQ(c.pzcMessages, out.sMessages);
}

// ---- Select list, FROM and ORDER BY ------------------------------------------

TEST(Vrkdyacc, SelectListFromAndOrderBy)
{
    // Positions in the messages count from 1 and the end is exclusive: the A of "ORDER BY A" is
    // reported from 26 to 27. That A is taken as the direction word and so fails, while the A
    // after "2" is accepted as ascending. Names are folded to upper case, and a word that is no
    // keyword here is an ordinary column: in "SELECT DISTINCT C1" the column is DISTINCT and C1
    // its result name.
    const Case cases[] = {
        {"SELECT * FROM T", 0, 0, false, "TBNAME=T SELECT=*", ""},
        {"select * from t", 0, 0, false, "TBNAME=T SELECT=*", ""},
        {"SELECT ALL * FROM T", 0, 0, false, "TBNAME=T SELECT=*", ""},
        {"SELECT *", 0, 0, false, "", ""},
        {"SELECT * FROM T ORDER BY C1", 0, 0, true, "TBNAME=T SELECT=* ORDER=[C1:A]", ""},
        {"SELECT * FROM T ORDER BY C1 DESC, 2 A", 0, 0, true, "TBNAME=T SELECT=* ORDER=[C1:D 2:A]", ""},
        {"SELECT * FROM T ORDER CLUSTERED", 0, 0, true, "TBNAME=T SELECT=* ORDER=CLUSTER[]", ""},
        {"SELECT * FROM T ORDER BY A", 0, 8, true, "TBNAME=T SELECT=* ORDER=[]",
         "VRKU010I ITEM STARTING AT (1,26) ENDING AT(1,27)\n"
         "VRKU022E INVALID LEXEME.\n"
         "VRKU490I TEXT IN ERROR: \"A\"\n"},
        {"SELECT * FROM T ORDER C1", 1, 8, false, "",
         "VRKU010I ITEM STARTING AT (1,17) ENDING AT(1,25)\n"
         "VRKU014E INVALID LEXEME AFTER KEYWORD ORDER, VALID LEXEMES ARE BY,CLUSTER(ED)\n"
         "VRKU490I TEXT IN ERROR: \"ORDER C1\"\n"},
        {"SELECT C1, C2 X FROM S.T", 0, 0, false, "TBQUALIFIER=S TBNAME=T SELECT=[1:C1=C1 2:X=C2]", ""},
        {"SELECT C1 + 1 FROM T", 0, 0, false, "TBNAME=T SELECT=[1:_=(+ C1 1)]", ""},
        {"SELECT C1 AS X FROM T", 0, 8, true, "TBNAME=T -",
         "VRKU010I ITEM STARTING AT (1,14) ENDING AT(1,15)\n"
         "VRKU016E SELECT STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"X\"\n"
         "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE FROM, ','\n"
         "000001 SELECT C1 AS X FROM T\n"
         "                    ^\n"},
        {"SELECT DISTINCT C1 FROM T", 0, 0, false, "TBNAME=T SELECT=[1:C1=DISTINCT]", ""},
        {"SELECT * FROM A.B.C", 0, 8, true, "SELECT=*",
         "VRKU010I ITEM STARTING AT (1,15) ENDING AT(1,18)\n"
         "VRKU016E FROM STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"A.B\"\n"
         "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ORDER, WHERE\n"
         "000001 SELECT * FROM A.B.C\n"
         "                         ^\n"},
        // A correlation name or a second table: DB2 runs it, the first table named.
        {"SELECT * FROM S.T X", 0, 8, true, "TBQUALIFIER=S TBNAME=T SELECT=*",
         "VRKU010I ITEM STARTING AT (1,15) ENDING AT(1,18)\n"
         "VRKU016E FROM STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"S.T\"\n"
         "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ORDER, WHERE\n"
         "000001 SELECT * FROM S.T X\n"
         "                         ^\n"},
        {"SELECT * FROM T, U", 0, 8, true, "TBNAME=T SELECT=*",
         "VRKU010I ITEM STARTING AT (1,15) ENDING AT(1,16)\n"
         "VRKU016E FROM STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"T\"\n"
         "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ORDER, WHERE\n"
         "000001 SELECT * FROM T, U\n"
         "                        ^\n"},
        {"SELECT * FROM ONLY (T)", 0, 8, true, "TBNAME=T SELECT=*",
         "VRKU010I ITEM STARTING AT (1,10) ENDING AT(1,19)\n"
         "VRKU016E FROM ONLY() STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"FROM ONLY\"\n"
         "000001 SELECT * FROM ONLY (T)\n"
         "                ^\n"},
        {"SELECT YEAR, year FROM T", 0, 0, false, "TBNAME=T SELECT=[1:YEAR=YEAR 2:YEAR=YEAR]", ""},
    };
    for (const Case& c : cases)
        check(c);
}

// The first state takes the error: the whole text is read again as a
// condition, and whatever was reduced before is no result.
TEST(Vrkdyacc, ErrorRootRereadsTheTextAsACondition)
{
    Outcome out = parse("SELECT * X = 1");
    EXPECT_EQ(0, out.iResult);
    EXPECT_EQ(0, out.iMaxRc);
    EXPECT_FALSE(out.boUnsupported);
    EXPECT_EQ("", out.sAtoms);
    // On the second reading SELECT is a column name and the star a multiplication, which binds
    // tighter than the comparison.
    EXPECT_EQ("(= (* SELECT X) 1)", out.sRoot);
    EXPECT_EQ("", out.sMessages);

    // One comparison per predicate: the second "=" fails after the whole
    // SELECT was reduced.
    out = parse("SELECT * FROM T WHERE A = B = Z");
    EXPECT_EQ(0, out.iResult);
    EXPECT_EQ(8, out.iMaxRc);
    EXPECT_TRUE(out.boUnsupported);
    EXPECT_EQ("", out.sAtoms);
    // The comparison that remains has B on its right but no left tree, since recovery passed over
    // what came before. The atoms are empty although the SELECT had been read completely.
    EXPECT_EQ("(= _ B)", out.sRoot);

    // The end of the text as the offending look-ahead: read again, it ends at once.
    out = parse("SELECT * FROM T WHERE A = 1 OR");
    EXPECT_EQ(1, out.iResult);
    EXPECT_EQ("", out.sAtoms);
}

// ---- Conditions ----------------------------------------------------------------

TEST(Vrkdyacc, SearchConditions)
{
    // NOT binds tighter than AND, and AND tighter than OR. BETWEEN has no operator of its own: it
    // becomes two comparisons under an AND, and NOT BETWEEN wraps that AND. Errors differ in how
    // much of the tree they leave: a column inside IN keeps the IN without a list, a column after
    // LIKE loses the whole predicate, and a closing parenthesis missing at the end of the text
    // keeps the condition and does not mark the SELECT unsupported.
    const Case cases[] = {
        {"SELECT * FROM T WHERE A NOT BETWEEN 1 AND 5", 0, 0, false,
         "TBNAME=T SELECT=* WHERE=(NOT (AND (>= A 1) (<= A 5)))", ""},
        {"SELECT * FROM T WHERE A BETWEEN 1 AND 2 AND B = 3", 0, 0, false,
         "TBNAME=T SELECT=* WHERE=(AND (AND (>= A 1) (<= A 2)) (= B 3))", ""},
        {"SELECT * FROM T WHERE NOT P = 1 AND Q = 2 OR R = 3 AND S = 4", 0, 0, false,
         "TBNAME=T SELECT=* WHERE=(OR (AND (NOT (= P 1)) (= Q 2)) (AND (= R 3) (= S 4)))", ""},
        {"SELECT * FROM T WHERE (A = 1 OR B = 2) AND NOT NOT C <> 3", 0, 0, false,
         "TBNAME=T SELECT=* WHERE=(AND (OR (= A 1) (= B 2)) (NOT (NOT (<> C 3))))", ""},
        {"SELECT * FROM T WHERE A IN (1, 'X', 2.5) AND B = 1", 0, 0, false,
         "TBNAME=T SELECT=* WHERE=(AND (IN A (1 'X' 2.5D)) (= B 1))", ""},
        {"SELECT * FROM T WHERE A NOT IN (B)", 0, 8, true, "TBNAME=T SELECT=* WHERE=(NOT (IN A))",
         "VRKU010I ITEM STARTING AT (1,33) ENDING AT(1,34)\n"
         "VRKU033E CONSTANT EXPECTED\n"
         "VRKU490I TEXT IN ERROR: \"B\"\n"},
        {"SELECT * FROM T WHERE A IN (1, 2", 1, 8, true, "",
         "VRKU010I ITEM STARTING AT (1,28) ENDING AT(1,33)\n"
         "VRKU016E IN() STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"(1, 2\"\n"
         "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ',', ')'\n"
         "000001 SELECT * FROM T WHERE A IN (1, 2\n"
         "                                       ^\n"},
        {"SELECT * FROM T WHERE A LIKE 'AB%' ESCAPE '\\'", 0, 0, false,
         "TBNAME=T SELECT=* WHERE=(LIKE A (ESC 'AB%' '\\'))", ""},
        {"SELECT * FROM T WHERE A NOT LIKE B", 0, 8, true, "TBNAME=T SELECT=* WHERE=_",
         "VRKU010I ITEM STARTING AT (1,29) ENDING AT(1,33)\n"
         "VRKU033E CONSTANT EXPECTED\n"
         "VRKU490I TEXT IN ERROR: \"LIKE\"\n"},
        {"SELECT * FROM T WHERE A IS NOT NULL OR IS IS NULL", 0, 0, false,
         "TBNAME=T SELECT=* WHERE=(OR (NOT (ISNULL A)) (ISNULL IS))", ""},
        {"SELECT * FROM T WHERE", 1, 8, true, "",
         "VRKU010I ITEM STARTING AT (1,22) ENDING AT(1,22)\nVRKU016E WHERE STATEMENT SYNTAX IS INVALID\n"
         "000001 SELECT * FROM T WHERE\n"
         "                            ^\n"},
        {"SELECT * FROM T WHERE (A = 1", 0, 8, false, "TBNAME=T SELECT=* WHERE=(= A 1)",
         "VRKU010I ITEM STARTING AT (1,29) ENDING AT(1,29)\nVRKU026E MISSING PARENTHESIS.\n"},
    };
    for (const Case& c : cases)
        check(c);
}

// ---- Expressions -----------------------------------------------------------------

TEST(Vrkdyacc, ExpressionsAndLabeledDurations)
{
    // A labeled duration hangs under DUREE with its date on the left, even when written first, so
    // "3 DAYS + D" and "D + 3 DAYS" give one tree. The word on the right of DUR holds the unit in
    // its low byte, and a subtraction adds 0x40000: 3 DAYS is #14 when added and #40014 when
    // subtracted. In "YEAR YEARS" the first word is a column and the second the unit. The sign in
    // "- A * B" applies to A before the multiplication, and || and + are taken from left to right.
    const Case cases[] = {
        {"SELECT A + B * 2, - A * B, A || B + 1 FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(+ A (* B 2)) 2:_=(* (NEG A) B) 3:_=(+ (|| A B) 1)]", ""},
        {"SELECT D + 3 DAYS, D - 3 DAYS, 3 DAYS + D FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(DUREE D (DUR 3 #14)) 2:_=(DUREE D (DUR 3 #40014)) 3:_=(DUREE D (DUR 3 #14))]", ""},
        {"SELECT * FROM T WHERE D > CURRENT DATE - 1 YEAR - 2 MONTHS", 0, 0, false,
         "TBNAME=T SELECT=* WHERE=(> D (DUREE (DUREE (DATE CURRENT) (DUR 1 #4001C)) (DUR 2 #40018)))", ""},
        {"SELECT D + YEAR YEARS, D + (B * 2) HOURS FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(DUREE D (DUR YEAR #1C)) 2:_=(DUREE D (DUR (* B 2) #10))]", ""},
        {"SELECT CURRENT YEAR FROM T", 0, 8, true, "TBNAME=T SELECT=[1:_=_]",
         "VRKU010I ITEM STARTING AT (1,16) ENDING AT(1,20)\n"
         "VRKU014E INVALID LEXEME AFTER KEYWORD CURRENT, VALID LEXEMES ARE DATE, TIME, TIMESTAMP\n"
         "VRKU490I TEXT IN ERROR: \"YEAR\"\n"},
        {"SELECT (A + 1 FROM T", 1, 8, true, "",
         "VRKU010I ITEM STARTING AT (1,8) ENDING AT(1,14)\n"
         "VRKU026E MISSING PARENTHESIS.\n"
         "VRKU490I TEXT IN ERROR: \"(A + 1\"\n"},
    };
    for (const Case& c : cases)
        check(c);
}

// ---- Functions -------------------------------------------------------------------

TEST(Vrkdyacc, ScalarFunctionsAndDecimalRanges)
{
    // The DECIMAL word has the scale in its low byte, the precision in the next and the decimal
    // point character above them: 10, 2 and ',' give 2C, 0A, 02. Without a precision that byte is
    // FF. The precision is checked first, so DECIMAL(X, 40, 50) complains of 40 alone, and the
    // upper limit of the scale is the precision given: 5 passes and 6 fails for precision 5. LTRIM
    // and RTRIM build STRIP nodes, and IFNULL a VALUE node.
    const Case cases[] = {
        {"SELECT DECIMAL(X), DEC(X, 31), DECIMAL(X, 10, 2), DECIMAL(X, 10, 2, ',') FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(DECIMAL X #FF00) 2:_=(DECIMAL X #1F00) 3:_=(DECIMAL X #A02) "
         "4:_=(DECIMAL X #2C0A02)]",
         ""},
        {"SELECT DECIMAL(X, 0) FROM T", 0, 8, false, "TBNAME=T SELECT=[1:_=_]",
         "VRKU010I ITEM STARTING AT (1,19) ENDING AT(1,20)\n"
         "VRKU035E OUT OF RANGE  (1-31)\n"
         "VRKU490I TEXT IN ERROR: \"0\"\n"},
        {"SELECT DECIMAL(X, 32) FROM T", 0, 8, false, "TBNAME=T SELECT=[1:_=_]",
         "VRKU010I ITEM STARTING AT (1,19) ENDING AT(1,21)\nVRKU035E OUT OF RANGE  (1-31)\n"
         "VRKU490I TEXT IN ERROR: \"32\"\n"},
        {"SELECT DECIMAL(X, 5, 6) FROM T", 0, 8, false, "TBNAME=T SELECT=[1:_=_]",
         "VRKU010I ITEM STARTING AT (1,22) ENDING AT(1,23)\n"
         "VRKU035E OUT OF RANGE  (1-5)\n"
         "VRKU490I TEXT IN ERROR: \"6\"\n"},
        {"SELECT DECIMAL(X, 5, 5), DECIMAL(X, 5, 0) FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(DECIMAL X #505) 2:_=(DECIMAL X #500)]", ""},
        {"SELECT DECIMAL(X, 40, 50) FROM T", 0, 8, false, "TBNAME=T SELECT=[1:_=_]",
         "VRKU010I ITEM STARTING AT (1,19) ENDING AT(1,21)\nVRKU035E OUT OF RANGE  (1-31)\n"
         "VRKU490I TEXT IN ERROR: \"40\"\n"},
        {"SELECT DECIMAL(X, 10, 2, '+') FROM T", 0, 8, false, "TBNAME=T SELECT=[1:_=_]",
         "VRKU010I ITEM STARTING AT (1,26) ENDING AT(1,29)\n"
         "VRKU449E INVALID PARAMETER.\n"
         "VRKU490I TEXT IN ERROR: \"'+'\"\n"},
        {"SELECT DECIMAL(X, C) FROM T", 1, 8, true, "",
         "VRKU010I ITEM STARTING AT (1,20) ENDING AT(1,21)\n"
         "VRKU070E CLOSE PARENTHESIS OR COMMA MISSING\n"
         "VRKU490I TEXT IN ERROR: \")\"\n"},
        {"SELECT CEIL(X) FROM T", 0, 0, false, "TBNAME=T SELECT=[1:_=(CEILING X)]", ""},
        {"SELECT CEILING(X Y) FROM T", 1, 8, true, "",
         "VRKU010I ITEM STARTING AT (1,8) ENDING AT(1,17)\n"
         "VRKU016E CEILING STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"CEILING(X\"\n"
         "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ')'\n"
         "000001 SELECT CEILING(X Y) FROM T\n"
         "                        ^\n"},
        {"SELECT MOD(A) FROM T", 1, 8, true, "",
         "VRKU010I ITEM STARTING AT (1,13) ENDING AT(1,14)\n"
         "VRKU070E COMMA MISSING\n"
         "VRKU490I TEXT IN ERROR: \")\"\n"},
        {"SELECT VALUE(A, B, C), IFNULL(A, B), SUBSTR(S, 2, 3) FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(VALUE A (CONT B (CONT C))) 2:_=(VALUE A (CONT B)) 3:_=(SUBSTR S (CONT 2 3))]", ""},
        {"SELECT LTRIM(S), RTRIM(S), CHAR(D, ISO), DAYOFMONTH(D) FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(STRIP S #80000080) 2:_=(STRIP S #40000080) 3:_=(CHAR D #C9E2D6) "
         "4:_=(DAYOFMONTH D)]",
         ""},
        {"SELECT STRIP(S) FROM T", 0, 8, true, "TBNAME=T SELECT=[1:_=_]",
         "VRKU010I ITEM STARTING AT (1,8) ENDING AT(1,16)\n"
         "VRKU016E STRIP() STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"STRIP(S)\"\n"
         "000001 SELECT STRIP(S) FROM T\n"
         "              ^\n"},
    };
    for (const Case& c : cases)
        check(c);
}

// A call whose arguments cannot be read ends the parse with VRKU016E naming
// its function by the name of the function table, whatever spelling was used.
TEST(Vrkdyacc, MalformedCallsNameTheirFunction)
{
    // The spelling is what the text contains and what the message quotes, while the name is what
    // the message calls the function: CEIL is reported as CEILING. The two differ for INT and
    // CEIL.
    struct Call
    {
        const char* pzcSpelling;
        const char* pzcName;
        // Tells how many arguments come before the misplaced word. A two-argument function given
        // "(A B)" would be stopped earlier for its missing comma, as MOD(A) is in the test above,
        // and would not reach VRKU016E.
        bool boTwoArguments;
    };
    const Call calls[] = {
        {"INT", "INTEGER", false},
        {"INTEGER", "INTEGER", false},
        {"BIGINT", "BIGINT", false},
        {"DATE", "DATE", false},
        {"TIME", "TIME", false},
        {"YEAR", "YEAR", false},
        {"MONTH", "MONTH", false},
        {"DAY", "DAY", false},
        {"DAYOFMONTH", "DAYOFMONTH", false},
        {"HOUR", "HOUR", false},
        {"MINUTE", "MINUTE", false},
        {"SECOND", "SECOND", false},
        {"MICROSECOND", "MICROSECOND", false},
        {"DAYS", "DAYS", false},
        {"LENGTH", "LENGTH", false},
        {"DIGITS", "DIGITS", false},
        {"HEX", "HEX", false},
        {"ABS", "ABS", false},
        {"CEIL", "CEILING", false},
        {"DAYOFWEEK", "DAYOFWEEK", false},
        {"DAYOFYEAR", "DAYOFYEAR", false},
        {"FLOOR", "FLOOR", false},
        {"MIDNIGHT_SECONDS", "MIDNIGHT_SECONDS", false},
        {"QUARTER", "QUARTER", false},
        {"REAL", "REAL", false},
        {"SIGN", "SIGN", false},
        {"SMALLINT", "SMALLINT", false},
        {"NULLIF", "NULLIF", true},
        {"MOD", "MOD", true},
        {"TRUNCATE", "TRUNCATE", true},
    };
    for (const Call& call : calls) {
        std::string sText =
            std::string("SELECT ") + call.pzcSpelling + (call.boTwoArguments ? "(A, B C)" : "(A B)") + " FROM T";
        SCOPED_TRACE(sText);
        Outcome out = parse(sText);
        EXPECT_EQ(1, out.iResult);
        EXPECT_EQ(8, out.iMaxRc);
        EXPECT_TRUE(out.boUnsupported);
        // The call is quoted as typed, the parser's wish is told, and the caret stands under
        // the argument that cannot follow the one before (the one before the ')').
        std::string sMessage = std::string("VRKU016E ") + call.pzcName + " STATEMENT SYNTAX IS INVALID\n" +
                               "VRKU490I TEXT IN ERROR: \"" + call.pzcSpelling +
                               (call.boTwoArguments ? "(A, B C" : "(A") +
                               "\"\nVRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ')'\n" + "000001 " + sText + "\n" +
                               std::string(7 + sText.find(')') - 1, ' ') + "^\n";
        // The expected text is compared with the end of the messages, because the position line in
        // front varies with the spelling. The size is checked first, as the unsigned subtraction
        // below would wrap on a shorter text. The caret's place is the 7 characters of "000001 "
        // plus the offset before the ')': for "SELECT ABS(A B) FROM T" the ')' is at offset 14, so
        // 20 blanks come first and the caret is under B.
        ASSERT_GE(out.sMessages.size(), sMessage.size()) << out.sMessages;
        EXPECT_EQ(sMessage, out.sMessages.substr(out.sMessages.size() - sMessage.size()));
    }
}

// ---- CASE ------------------------------------------------------------------------

TEST(Vrkdyacc, CaseExpressions)
{
    // An IF node has the condition on its left and a THEN node on its right, which joins the value
    // and the alternative. Another WHEN becomes an IF nested as the alternative, and a missing
    // ELSE becomes NULL. A simple CASE is rewritten as comparisons of the tested value, so it
    // gives the same shape. A WHEN takes one predicate, so an AND after it ends the parse.
    const Case cases[] = {
        {"SELECT CASE WHEN A = 1 THEN 'x' END FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(IF (= A 1) (THEN 'x' NULL))]", ""},
        {"SELECT CASE WHEN A = 1 THEN 1 WHEN A = 2 THEN NULL ELSE 3 END FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(IF (= A 1) (THEN 1 (IF (= A 2) (THEN NULL 3))))]", ""},
        {"SELECT CASE A WHEN 1 THEN 'x' WHEN 2 THEN 'y' ELSE 'z' END FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(IF (= A 1) (THEN 'x' (IF (= A 2) (THEN 'y' 'z'))))]", ""},
        {"SELECT CASE WHEN A = 1 AND B = 2 THEN 1 END FROM T", 1, 8, true, "",
         "VRKU010I ITEM STARTING AT (1,24) ENDING AT(1,27)\n"
         "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE THEN\n"
         "VRKU490I TEXT IN ERROR: \"AND\"\n"
         "000001 SELECT CASE WHEN A = 1 AND B = 2 THEN 1 END FROM T\n"
         "                              ^\n"},
        {"SELECT CASE WHEN A = 1 THEN 1 FROM T", 1, 8, true, "",
         "VRKU010I ITEM STARTING AT (1,31) ENDING AT(1,35)\n"
         "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ELSE, END\n"
         "VRKU490I TEXT IN ERROR: \"FROM\"\n"
         "000001 SELECT CASE WHEN A = 1 THEN 1 FROM T\n"
         "                                     ^\n"},
    };
    for (const Case& c : cases)
        check(c);
}

// The first item of a parse's select list.
const VRKNODE* _firstItem(oyacc* pyacc)
{
    olistIterator it;
    olistIteratorInit(&it, pyacc->plistResult);
    // The iterator starts before the first element. The first step reaches the TBNAME atom and the
    // second the SELECT atom, so the text must name its table without a qualifier: "FROM S.T"
    // would put TBQUALIFIER first and shift the select list by one.
    olistIteratorNext(&it);
    olistIteratorNext(&it);
    auto* patom = static_cast<vrkatom*>(olistIteratorGetRef(&it));
    // The node still belongs to the parse result, so it may be used inside the callback of parse()
    // but not after it.
    return static_cast<const VRKCOL*>(patom->value.pchaine->pitemTop)->pnodeExpression;
}

// Every comparison owns its operand: BETWEEN and a simple CASE copy the tested
// value, and the comparisons of a simple CASE carry no span.
TEST(Vrkdyacc, RewrittenComparisonsOwnTheirOperands)
{
    parse("SELECT CASE WHEN A BETWEEN 1 AND 2 THEN 0 END FROM T", [](oyacc* pyacc) {
        // The item is the IF of the CASE, and its left is the condition, which for BETWEEN is the
        // AND of the two comparisons.
        const VRKNODE* pnodeAnd = _firstItem(pyacc)->left.pnode;
        ASSERT_EQ(NODE_AND_OP, pnodeAnd->isAttr);
        // The pointers are compared, not the contents: both operands are the column A, but one
        // shared node would have two owners when the tree is released.
        EXPECT_NE(pnodeAnd->left.pnode->left.pnode, pnodeAnd->right.pnode->left.pnode);
        // The span starts at the word BETWEEN, the 20th character of the text counted from 1, and
        // not at its operand A in column 18.
        EXPECT_EQ(pnodeAnd->isFirstColumn, 20);
    });
    parse("SELECT CASE A WHEN 1 THEN 'x' WHEN 2 THEN 'y' END FROM T", [](oyacc* pyacc) {
        const VRKNODE* pnodeIf = _firstItem(pyacc);
        // From the first IF, right is its THEN node, and right of that is the alternative, which
        // holds the IF of the second WHEN.
        const VRKNODE* pnodeIf2 = pnodeIf->right.pnode->right.pnode;
        ASSERT_EQ(NODE_IF_OP, pnodeIf2->isAttr);
        EXPECT_NE(pnodeIf->left.pnode->left.pnode, pnodeIf2->left.pnode->left.pnode);
        // The comparison is made by the parser and was not written in the text, so its position
        // stays zero.
        EXPECT_EQ(0, pnodeIf2->left.pnode->isFirstLine);
        EXPECT_EQ(0, pnodeIf2->left.pnode->isLastColumn);
    });
}

// The strip word: mode in the top byte, the character in the middle,
// its class in the low byte.
TEST(Vrkdyacc, StripWordPacksModeCharacterAndClass)
{
    // This test calls the node builder directly and does not go through parse(), which otherwise
    // prepares the keywords.
    tokenInitKeyword();
    ochar* pcharSbcs = ocharCreateFromFixed("x", 1, 850);
    // The length is given explicitly because the UTF-16 character begins with a zero byte, which
    // would end a C string.
    ochar* pcharUtf16 = ocharCreateFromFixed("\0y", 2, 1200);
    struct StripCase
    {
        const char* pzcMode;
        const ochar* pcharStrip;
        bool boBuilt;
        uint32_t ulRaw;
    };
    // Leading sets 0x80 in the top byte, trailing 0x40, and both is their sum, 0xC0. The
    // single-byte 'x', 0x78, fills the first of the two middle bytes and leaves the second zero,
    // while the UTF-16 'y' fills both with 0079; the low bytes 01 and 10 tell these apart. Without
    // a strip character the middle is zero and the class is 80. MIDDLE and ORDER are refused,
    // although ORDER is a keyword of the language.
    const StripCase cases[] = {
        {"L", nullptr, true, 0x80000080},   {"LEADING", nullptr, true, 0x80000080},
        {"T", nullptr, true, 0x40000080},   {"TRAILING", nullptr, true, 0x40000080},
        {"B", pcharSbcs, true, 0xC0780001}, {"BOTH", pcharUtf16, true, 0xC0007910},
        {"MIDDLE", nullptr, false, 0},      {"ORDER", nullptr, false, 0},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.pzcMode);
        VRKNODE* pnode =
            vrkdyaccNodeCreateStrip(nullptr, c.pzcMode, int32_t(strlen(c.pzcMode)), c.pcharStrip, nullptr, nullptr);
        ASSERT_EQ(c.boBuilt, pnode != nullptr);
        if (pnode == nullptr)
            continue;
        EXPECT_EQ(NODE_STRIP_OP, pnode->isAttr);
        // The whole status is compared, so no other bit may be set. This bit is what makes sexpr
        // print the word as a number and not follow it as a pointer.
        EXPECT_EQ(NODE_RIGHT_NOT, pnode->usStatus);
        EXPECT_EQ(c.ulRaw, pnode->right.ulValue);
        vrknodeDestroy(pnode);
    }
    // The strip characters stay the test's own: the node carries their bytes in its word, so they
    // are released here after the loop has destroyed the nodes.
    ocharDestroy(pcharSbcs);
    ocharDestroy(pcharUtf16);
}

// ---- The word IF, nesting, date literals -------------------------------------------

TEST(Vrkdyacc, TheWordIfIsASyntaxError)
{
    // Recovery goes differently in the two places. In a condition the comparison survives with an
    // empty left side, "(= _ 1)", while in the select list the whole clause is lost and its atom
    // is null.
    const Case cases[] = {
        {"SELECT * FROM T WHERE IF = 1", 0, 8, true, "TBNAME=T SELECT=* WHERE=(= _ 1)",
         "VRKU010I ITEM STARTING AT (1,23) ENDING AT(1,25)\n"
         "VRKU016E expression STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"IF\"\n"
         "000001 SELECT * FROM T WHERE IF = 1\n"
         "                             ^\n"},
        {"SELECT IF(A) FROM T", 0, 8, true, "TBNAME=T -",
         "VRKU010I ITEM STARTING AT (1,8) ENDING AT(1,10)\n"
         "VRKU016E expression STATEMENT SYNTAX IS INVALID\n"
         "VRKU490I TEXT IN ERROR: \"IF\"\n"
         "000001 SELECT IF(A) FROM T\n"
         "              ^\n"}, // the tokens recovery then passes are the same mistake
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Vrkdyacc, NestingPastTheStackLimitReturnsTwo)
{
    // Parentheses leave no node, so 4000 levels of them give the same small tree as none. The
    // depth is spent on the parser's stack alone.
    std::string sDeep = "SELECT * FROM T WHERE " + std::string(4000, '(') + "A = 1" + std::string(4000, ')');
    Outcome out = parse(sDeep);
    EXPECT_EQ(0, out.iResult);
    EXPECT_EQ("TBNAME=T SELECT=* WHERE=(= A 1)", out.sAtoms);

    std::string sTooDeep = "SELECT * FROM T WHERE " + std::string(10001, '(') + "A = 1" + std::string(10001, ')');
    out = parse(sTooDeep);
    // The value 2 is how a yacc parser reports that its stack cannot grow, as opposed to 1 for a
    // syntax error. The limit lies between the two depths tried here, and passing it leaves
    // neither atoms nor a message.
    EXPECT_EQ(2, out.iResult);
    EXPECT_EQ("", out.sAtoms);
    EXPECT_EQ("", out.sMessages);
}

// A text longer than the parser reads is DB2's, whatever it holds: its trees
// (a chain of operators, a list of constants) would be as deep as it is long.
// Nothing is said of the text after the cut.
TEST(Vrkdyacc, ATextPastTheParsersLengthGoesToDb2)
{
    // chain(2) is "A + 1 + 1 > 0". Each further "+ 1" adds two tokens and, as the operators group
    // to the left, one level to the tree.
    auto chain = [](int n) {
        std::string s = "SELECT A FROM T WHERE A";
        for (int i = 0; i < n; i++)
            s += " + 1";
        return s + " > 0";
    };
    // list(3) is "IN (0, 1, 2)". Its constants hang on each other's right, so this tree too gets
    // one level deeper with each of them.
    auto list = [](int n) {
        std::string s = "SELECT A FROM T WHERE A IN (0";
        for (int i = 1; i < n; i++)
            s += ", " + std::to_string(i);
        return s + ")";
    };
    // A wide select list of 19,992 words and signs and the end: under the length.
    std::string sWide = "SELECT A";
    // The loop adds 9994 pairs of comma and name, 19,988 tokens. SELECT and the first A make
    // 19,990, and FROM T completes the 19,992.
    for (int i = 1; i < 9995; i++)
        sWide += ", A";
    Outcome out = parse(sWide + " FROM T");
    EXPECT_EQ(0, out.iResult);
    EXPECT_FALSE(out.boUnsupported);
    EXPECT_EQ("", out.sMessages);
    // chain(9997) is just past the limit: six words up to the tested A, 19,994 for the additions
    // and two for "> 0" make 20,002 tokens. The other two texts are far longer and would give very
    // deep trees if they were built.
    for (const std::string& s : {chain(9997), chain(200000), list(100000)}) {
        // The trace shows the start and the size, because the longest of these texts has about
        // 800,000 characters.
        SCOPED_TRACE(s.substr(0, 40) + " ... " + std::to_string(s.size()));
        out = parse(s);
        EXPECT_TRUE(out.boUnsupported);
        EXPECT_EQ("", out.sMessages);
    }
}

TEST(Vrkdyacc, DateAndTimeLiteralsAreChecked)
{
    // A text that has the form of a date or time but an impossible value is an error, and its
    // operand becomes empty. A text in no known form, such as 'ABC', passes unchanged and without
    // a message. The check also covers a literal added to a duration without DATE() around it, and
    // the parse goes on after the first error, so the third case reports both of its literals.
    // These errors do not mark the SELECT unsupported.
    const Case cases[] = {
        {"SELECT * FROM T WHERE D = DATE('2004-02-29')", 0, 0, false,
         "TBNAME=T SELECT=* WHERE=(= D (DATE '2004-02-29'))", ""},
        {"SELECT * FROM T WHERE D = DATE('2004-02-31')", 0, 8, false, "TBNAME=T SELECT=* WHERE=(= D (DATE _))",
         "VRKU010I ITEM STARTING AT (1,32) ENDING AT(1,44)\n"
         "VRKU005E ERROR CONVERTING A CONSTANT IN AN EXPRESSION\n"
         "VRKU490I TEXT IN ERROR: \"'2004-02-31'\"\n"},
        {"SELECT TIME('24:00:01'), '2003-02-29' + 1 DAY FROM T", 0, 8, false,
         "TBNAME=T SELECT=[1:_=(TIME _) 2:_=(DUREE _ (DUR 1 #14))]",
         "VRKU010I ITEM STARTING AT (1,13) ENDING AT(1,23)\n"
         "VRKU005E ERROR CONVERTING A CONSTANT IN AN EXPRESSION\n"
         "VRKU490I TEXT IN ERROR: \"'24:00:01'\"\n"
         "VRKU010I ITEM STARTING AT (1,26) ENDING AT(1,38)\n"
         "VRKU005E ERROR CONVERTING A CONSTANT IN AN EXPRESSION\n"
         "VRKU490I TEXT IN ERROR: \"'2003-02-29'\"\n"},
        {"SELECT DATE('ABC'), TIMESTAMP('2004-12-31', '12:00 AM') FROM T", 0, 0, false,
         "TBNAME=T SELECT=[1:_=(DATE 'ABC') 2:_=(TIMESTAMP '2004-12-31' '12:00 AM')]", ""},
    };
    for (const Case& c : cases)
        check(c);
}

// The reader behind the literal check, over the forms and the calendar.
TEST(Vrkdyacc, DateTimeTextReader)
{
    struct TextCase
    {
        const char* pzcText;
        int iKind;
        int iExpected;
    };
    // INVALID means a known form with an impossible value, NOT_A_FORM a text that the reader does
    // not recognise. 1900 is no leap year but 2000 is, as a century must divide by 400. Trailing
    // blanks are accepted, while a trailing x is not. Hour 24 is valid with nothing after it but
    // zeros, so one microsecond more fails. A date may be read from a timestamp text, but a
    // timestamp not from a bare date.
    const TextCase cases[] = {
        {"2004-02-29", NODE_CTDTE, VRKDYACC_DT_VALID},
        {"2004-02-30", NODE_CTDTE, VRKDYACC_DT_INVALID},
        {"1900-02-29", NODE_CTDTE, VRKDYACC_DT_INVALID},
        {"2000-02-29", NODE_CTDTE, VRKDYACC_DT_VALID},
        {"2004-04-31", NODE_CTDTE, VRKDYACC_DT_INVALID},
        {"2004-13-01", NODE_CTDTE, VRKDYACC_DT_INVALID},
        {"2004-00-10", NODE_CTDTE, VRKDYACC_DT_INVALID},
        {"0000-01-01", NODE_CTDTE, VRKDYACC_DT_INVALID},
        {"12/31/2004", NODE_CTDTE, VRKDYACC_DT_VALID},
        {"02/30/2004", NODE_CTDTE, VRKDYACC_DT_INVALID},
        {"31.12.2004  ", NODE_CTDTE, VRKDYACC_DT_VALID},
        {"31.04.2004", NODE_CTDTE, VRKDYACC_DT_INVALID},
        {"2004-12-31x", NODE_CTDTE, VRKDYACC_DT_NOT_A_FORM},
        {"2004-12-31-10.00.00", NODE_CTDTE, VRKDYACC_DT_VALID},
        {"24:00:00", NODE_CTTME, VRKDYACC_DT_VALID},
        {"24:00:01", NODE_CTTME, VRKDYACC_DT_INVALID},
        {"23.59.59", NODE_CTTME, VRKDYACC_DT_VALID},
        {"12:60:00", NODE_CTTME, VRKDYACC_DT_INVALID},
        {"12:00 AM", NODE_CTTME, VRKDYACC_DT_VALID},
        {"13:00 PM", NODE_CTTME, VRKDYACC_DT_INVALID},
        {"2004-02-29-24.00.00", NODE_CTTST, VRKDYACC_DT_VALID},
        {"2004-02-29-24.00.00.000001", NODE_CTTST, VRKDYACC_DT_INVALID},
        {"2004-02-30 10:00:00.5", NODE_CTTST, VRKDYACC_DT_INVALID},
        {"20040229235959", NODE_CTTST, VRKDYACC_DT_VALID},
        {"20040230235959", NODE_CTTST, VRKDYACC_DT_INVALID},
        {"2004-02-29", NODE_CTTST, VRKDYACC_DT_NOT_A_FORM},
    };
    // The reader gets the length of the text explicitly, so the trailing blanks of "31.12.2004  "
    // are part of what it checks.
    for (const TextCase& c : cases)
        EXPECT_EQ(c.iExpected, vrkdyaccCheckDateTimeText(c.pzcText, int32_t(strlen(c.pzcText)), c.iKind)) << c.pzcText;
}

} // namespace

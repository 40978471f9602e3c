// The unload of one table part driven directly over a database of the
// builder: the control step prepares the SELECTs, each SELECT gets an
// aggregate link with its writer into a file of the case's own, and the table
// part reads the containers through the page pipeline. A converter table that
// prints every column as the builder's manifest text can stand in for the
// output format, so that decoded rows compare with the manifest line by line.
#pragma once

#include "failalloc.h"
#include "control_fixture.h"
#include "pagescan.h"

#include "oconvert.h"
#include "orow.h"
#include "vrk3unload.h"
#include "vrkasw.h"
#include "vrkucore.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

// Four tables cover different storage cases. ALLT holds a wide range of column types in a
// two-container SMS space, with compressed, overflowed and deleted records mixed in. DMST keeps
// its long columns in a table space apart from its rows. ADDED has two columns added after its
// first rows, one of them NOT NULL with default 7. SEQ has eleven fixed rows, so a test can name
// exact values, including the null in row 3. Changing counts, seeds or columns changes the rows
// that tests compare against.
inline const char* const kTablePartDescription = R"JSON({
  "instance": "db2inst1", "database": "SAMPLE", "codepage": 1208,
  "partitions": [{"number": 0}],
  "users": {"DB2INST1": {"authorities": ["SYSADM", "CONNECT"], "password": "secret"}},
  "tablespaces": [
    {"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 2, "containers": ["SQLT0002.0", "SQLT0002.1"]},
    {"name": "DATATS", "type": "DMS", "pagesize": 8192, "extentsize": 4, "containers": ["data.dms"]},
    {"name": "LONGTS", "type": "DMS", "pagesize": 4096, "extentsize": 4, "containers": ["long.dms"],
     "datatype": "L"}],
  "tables": [
    {"schema": "TP", "name": "ALLT", "tablespace": "USERSPACE1",
     "columns": [{"name": "SI", "type": "SMALLINT"}, {"name": "I", "type": "INTEGER", "not_null": true},
                 {"name": "BI", "type": "BIGINT"}, {"name": "D", "type": "DECIMAL(9,2)"},
                 {"name": "R", "type": "REAL"}, {"name": "DB", "type": "DOUBLE"},
                 {"name": "C", "type": "CHAR(5)"}, {"name": "VC", "type": "VARCHAR(20)"},
                 {"name": "LVC", "type": "LONG VARCHAR", "generate_bytes": 600},
                 {"name": "G", "type": "GRAPHIC(4)"}, {"name": "VG", "type": "VARGRAPHIC(10)"},
                 {"name": "LVG", "type": "LONG VARGRAPHIC", "generate_bytes": 400},
                 {"name": "DT", "type": "DATE"}, {"name": "TM", "type": "TIME"},
                 {"name": "TS", "type": "TIMESTAMP"}, {"name": "BL", "type": "BLOB(100)"},
                 {"name": "CL", "type": "CLOB(1000)", "generate_bytes": 800},
                 {"name": "DCL", "type": "DBCLOB(600)", "generate_bytes": 500},
                 {"name": "CB", "type": "CHAR(4) FOR BIT DATA"}],
     "records": {"compress_every": 3, "overflow_every": 7, "delete_every": 11},
     "generate": {"count": 260, "seed": 4}},
    {"schema": "TP", "name": "DMST", "tablespace": "DATATS", "long_tablespace": "LONGTS",
     "columns": [{"name": "I", "type": "INTEGER", "not_null": true}, {"name": "VC", "type": "VARCHAR(30)"},
                 {"name": "CL", "type": "CLOB(2000)", "generate_bytes": 1500},
                 {"name": "LVC", "type": "LONG VARCHAR", "generate_bytes": 900}, {"name": "DT", "type": "DATE"}],
     "records": {"compress_every": 4, "overflow_every": 5, "delete_every": 9},
     "generate": {"count": 300, "seed": 6}},
    {"schema": "TP", "name": "ADDED", "tablespace": "USERSPACE1",
     "columns": [{"name": "ID", "type": "INTEGER", "not_null": true}, {"name": "NAME", "type": "VARCHAR(20)"},
                 {"name": "QTY", "type": "INTEGER", "not_null": true, "default": 7},
                 {"name": "TAG", "type": "VARCHAR(10)"}],
     "added_columns": {"count": 2, "rows": 50},
     "generate": {"count": 120, "seed": 3}},
    {"schema": "TP", "name": "SEQ", "tablespace": "USERSPACE1",
     "columns": [{"name": "N", "type": "INTEGER", "not_null": true}, {"name": "B", "type": "INTEGER"}],
     "rows": [[0, 1], [1, 0], [2, 1], [3, null], [4, 1], [5, 1], [6, 0], [7, 1], [8, 1], [9, 1], [10, 2]]}]
})JSON";

// ---------------------------------------------------------------------------
// Manifest texts of the row-image forms.

inline uint64_t tpBe(const unsigned char* p, int n)
{
    // Row images are big-endian, so the value is built byte by byte and does not depend on the
    // host's byte order: 01 2C gives 300. n may be at most 8, and the result is unsigned, so
    // callers cast it to the column's width to recover the sign.
    uint64_t v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    return v;
}

// Escaping keeps one row on one line and leaves a bare tab as the column separator only. Because a
// backslash is doubled, the text \N in a column comes out as \\N and cannot be mistaken for the
// null mark. Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact; the unsigned loop
// variable stops them from counting as below 0x20.
inline std::string tpEscape(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            // The longest result, such as \x1F, takes four characters and the terminator.
            char ac[8];
            std::snprintf(ac, sizeof ac, "\\x%02X", c);
            out += ac;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// Two upper-case digits per byte without separators; zero length gives an empty string. Used for
// data that has no character set.
inline std::string tpHex(const unsigned char* p, size_t n)
{
    std::string out;
    char ac[4];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(ac, sizeof ac, "%02X", p[i]);
        out += ac;
    }
    return out;
}

// n counts bytes, not characters, and the input is big-endian. An odd last byte is ignored by the
// loop condition.
inline std::string tpUtf16(const unsigned char* p, size_t n)
{
    std::string out;
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t c = static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
        // A high surrogate is joined with the unit after it, provided both of that unit's bytes
        // lie within n. D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate at
        // the very end is encoded by itself in the three-byte branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
            c = 0x10000 + ((c - 0xD800) << 10) + ((static_cast<uint32_t>(p[i + 2] << 8 | p[i + 3])) - 0xDC00);
            // Skips the second unit of the pair, in addition to the loop's own step of 2.
            i += 2;
        }
        // UTF-8 length follows the code point: one byte below 0x80, two below 0x800, three below
        // 0x10000, otherwise four. 0x20AC, for example, gives E2 82 AC.
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Shortest digits, positional for decimal exponents -4 to 15.
template <class F>
std::string tpFloat(F v)
{
    char ac[64];
    // Without a precision, to_chars gives the fewest digits that read back to the same value of
    // type F. A REAL must therefore arrive as float: 0.1f prints as 0.1, but widened to double it
    // would print many more digits. The value must be finite, since an exponent is parsed from the
    // text below.
    auto r = std::to_chars(ac, ac + sizeof ac, v, std::chars_format::scientific);
    std::string s(ac, r.ptr);
    std::string sign;
    // The sign is set aside so that the digit positions below count digits only.
    if (s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    size_t e = s.find('e');
    int iExp = std::stoi(s.substr(e + 1));
    // Mantissa digits without the point: 1.2345e+02 leaves "12345" and iExp 2, meaning that the
    // point belongs after digit iExp + 1.
    std::string digits = s.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    if (iExp >= -4 && iExp < 16) {
        std::string out;
        // Below one, -iExp - 1 zeros follow the point: 1.5e-03 gives 0.0015.
        if (iExp < 0)
            out = "0." + std::string(static_cast<size_t>(-iExp - 1), '0') + digits;
        else {
            // Digits too short to reach the point are filled with zeros, so 1e+05 becomes 100000.
            // Digits left over form the fraction, so "12345" with iExp 2 becomes 123.45. A whole
            // number gets no point.
            if (digits.size() < static_cast<size_t>(iExp + 1))
                digits += std::string(static_cast<size_t>(iExp + 1) - digits.size(), '0');
            out = digits.substr(0, static_cast<size_t>(iExp + 1));
            if (digits.size() > static_cast<size_t>(iExp + 1))
                out += "." + digits.substr(static_cast<size_t>(iExp + 1));
        }
        return sign + out;
    }
    // The exponent always has a sign and at least two digits, as in 1.5e-07 or 1e+16.
    char acExp[16];
    std::snprintf(acExp, sizeof acExp, "e%c%02d", iExp < 0 ? '-' : '+', iExp < 0 ? -iExp : iExp);
    std::string out = digits.substr(0, 1);
    if (digits.size() > 1)
        out += "." + digits.substr(1);
    return sign + out + acExp;
}

// One character per half byte, high half first, giving 2 * n characters. Values above 9 are not
// rejected but run on in ASCII from ':' to '?', which lets the decimal case read the sign from the
// last character: B becomes ';' and D becomes '='.
inline std::string tpPacked(const unsigned char* p, int n)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        s += static_cast<char>('0' + (p[i] >> 4));
        s += static_cast<char>('0' + (p[i] & 0xF));
    }
    return s;
}

// The manifest text of the input row's current column.
inline std::string tpColumnText(const orow* prowIn)
{
    const orowColDef* pcol = &prowIn->pcolDef[prowIn->iCurrentColumn];
    // The row data starts 8 bytes into the buffer. The column offsets, and the offsets stored
    // inside the row itself, are counted from there.
    const unsigned char* pcData = prowIn->pcBufferStart + 8;
    const unsigned char* p = pcData + pcol->iOffset;
    // Only the low byte tells the kind of column; higher bits carry attributes such as 0x0800,
    // tested next.
    uint32_t ulId = pcol->ulType & 0xFF;
    // A null needs all three: the 0x0800 bit, an indicator offset that is not negative, and a
    // nonzero indicator byte. The mark is returned without escaping, so it stays distinct from
    // real text.
    if ((pcol->ulType & 0x0800) && pcol->iOffset2 >= 0 && pcData[pcol->iOffset2] != 0)
        return "\\N";
    // A varying column's fixed part is a 2-byte offset followed by a 2-byte length. 00 40 00 05
    // means five bytes at pcData + 64. The length is in bytes for graphic columns too.
    auto varying = [&](const unsigned char** pp) {
        *pp = pcData + tpBe(p, 2);
        return static_cast<size_t>(tpBe(p + 2, 2));
    };
    const unsigned char* pv = nullptr;
    switch (ulId) {
    // The cast to the exact width restores the sign: FF FE is 65534 unsigned and -2 as int16_t.
    case 1: return std::to_string(static_cast<int16_t>(tpBe(p, 2)));
    case 2: return std::to_string(static_cast<int32_t>(tpBe(p, 4)));
    case 6: return std::to_string(static_cast<int64_t>(tpBe(p, 8)));
    case 3: {
        // Precision and scale share the length field: DECIMAL(9,2) is 0x0902. The value takes 9 /
        // 2 + 1 = 5 bytes, that is nine digits and a sign nibble. With an even precision, the
        // spare leading nibble goes away with the leading zeros.
        int iPrecision = static_cast<int>(pcol->ulLength >> 8), iScale = static_cast<int>(pcol->ulLength & 0xFF);
        std::string d = tpPacked(p, iPrecision / 2 + 1);
        char cSign = d.back();
        d.pop_back();
        // 00 01 23 45 6D gives the digits 000123456 and sign '='. The integer part 0001234 is
        // stripped to 1234, the scale keeps 56, and the result is -1234.56.
        std::string i = d.substr(0, d.size() - static_cast<size_t>(iScale));
        size_t z = i.find_first_not_of('0');
        // An integer part of zeros only keeps one zero, so a half with scale 2 prints as 0.50.
        i = z == std::string::npos ? "0" : i.substr(z);
        std::string out = (cSign == ';' || cSign == '=' ? "-" : "") + i; // nibbles B and D
        if (iScale > 0)
            out += "." + d.substr(d.size() - static_cast<size_t>(iScale));
        return out;
    }
    case 5:
    case 4: {
        // The length, not the type id, separates single from double precision.
        if (pcol->ulLength == 4) {
            uint32_t ul = static_cast<uint32_t>(tpBe(p, 4));
            // The bits are assembled in host order first and then copied into the float. memcpy
            // does this without breaking the aliasing rules: 3F 80 00 00 gives 1.
            float f;
            std::memcpy(&f, &ul, 4);
            return tpFloat(f);
        }
        uint64_t ull = tpBe(p, 8);
        double d;
        std::memcpy(&d, &ull, 8);
        return tpFloat(d);
    }
    case 7:
        // CCSID 0 marks bit data, which prints as hex. Other text keeps its full fixed length,
        // trailing blanks included.
        return pcol->usCCSID == 0 ? tpHex(p, pcol->ulLength)
                                  : tpEscape(std::string(reinterpret_cast<const char*>(p), pcol->ulLength));
    case 8: {
        size_t n = varying(&pv);
        return pcol->usCCSID == 0 ? tpHex(pv, n) : tpEscape(std::string(reinterpret_cast<const char*>(pv), n));
    }
    // Here the declared length counts two-byte units, so it is doubled into bytes, unlike the
    // stored lengths of the varying forms.
    case 13: return tpEscape(tpUtf16(p, 2 * pcol->ulLength));
    case 14: {
        size_t n = varying(&pv);
        return tpEscape(tpUtf16(pv, n));
    }
    case 9:
    case 15: {
        // Long columns take one more step: the fixed part holds the offset of a descriptor, which
        // has the byte length at 0 and the data's offset at 8. That second offset is again counted
        // from pcData, not from the descriptor.
        const unsigned char* pd = pcData + tpBe(p, 2);
        size_t n = tpBe(pd, 4);
        pv = pcData + tpBe(pd + 8, 4);
        return ulId == 9 ? tpEscape(std::string(reinterpret_cast<const char*>(pv), n)) : tpEscape(tpUtf16(pv, n));
    }
    case 16:
    case 17:
    case 18: {
        // LOB columns are reached the same way, but their descriptor keeps the length at 12 and
        // the data's offset at 56.
        const unsigned char* pd = pcData + tpBe(p, 2);
        size_t n = tpBe(pd + 12, 4);
        pv = pcData + tpBe(pd + 56, 4);
        if (ulId == 16)
            return tpHex(pv, n);
        return ulId == 17 ? tpEscape(std::string(reinterpret_cast<const char*>(pv), n)) : tpEscape(tpUtf16(pv, n));
    }
    case 10: {
        // Four packed bytes without a sign nibble: 20 24 01 31 prints as 2024-01-31.
        std::string d = tpPacked(p, 4);
        return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
    }
    case 11: {
        std::string d = tpPacked(p, 3);
        return d.substr(0, 2) + "." + d.substr(2, 2) + "." + d.substr(4, 2);
    }
    case 12: {
        // Ten bytes give twenty digits: fourteen for date and time, then six for the fraction of a
        // second.
        std::string d = tpPacked(p, 10);
        return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "-" + d.substr(8, 2) + "." +
               d.substr(10, 2) + "." + d.substr(12, 2) + "." + d.substr(14, 6);
    }
    // An unknown type prints a visible mark, so it shows up as a differing line in the comparison.
    default: return "?" + std::to_string(ulId);
    }
}

// The canonical converter: the column's manifest text, a tab between columns
// and a line end after the last.
inline uint32_t tpCanonical(orow* prowIn, orow* prowOut)
{
    // The test's own text is not the product's: a loop that counts the
    // product's allocations does not count these.
    FailallocPause pause;
    std::string s = tpColumnText(prowIn);
    s += prowIn->iCurrentColumn + 1 == prowIn->iNbColumn ? '\n' : '\t';
    // The room is checked before anything is changed. On a stop, the write position and both
    // column counters still stand at this column, so nothing of it is half written.
    if (prowOut->pcCurrent + s.size() > prowOut->pcBufferEnd)
        return OCONVERT_E_STOP;
    std::memcpy(prowOut->pcCurrent, s.data(), s.size());
    prowOut->pcCurrent += s.size();
    // Both counters move together; the input row's counter is what selects the column for the next
    // call.
    prowIn->iCurrentColumn++;
    prowOut->iCurrentColumn++;
    return 0;
}

// What one table part's run gave: its word, the messages, each SELECT's
// output file.
struct TablePartRun
{
    // The higher of the run's result and the result of destroying the unload object.
    uint32_t ulRc = 0;
    std::string strMessages;
    // Indexed in the order of the request's SELECTs, matching the file names out0, out1 and so on.
    std::vector<std::string> outputs;
};

// Fixture for running one table part. The database is built once for the suite, while the core
// module is set up and torn down around each test. A test typically calls unloadPart, passes an
// output through lines() and compares it with manifest() by expectSameLines.
class TablePart : public ControlStep
{
protected:
    // The builder's paths are kept in gstrOut and gstrFail. built(), and with it manifest() and
    // unloadPart(), reads build.json below gstrOut and so depends on this step.
    static void SetUpTestSuite()
    {
        EXPECT_EQ(othreadInitPermissions(), 0);
        tokenInitKeyword();
        BuilderDatabase db = builderDatabase("tablepart", kTablePartDescription);
        gstrOut = db.strOut;
        gstrFail = db.strFail;
    }

    void SetUp() override
    {
        ControlStep::SetUp();
        ASSERT_EQ(vrkucoreInitModule(), 0);
    }
    void TearDown() override
    {
        // Reverse of SetUp: the module goes down while the base fixture's state still exists.
        vrkucoreDestroyModule();
        ControlStep::TearDown();
    }

    // A query of build.json: one line of output.
    static std::string built(const std::string& strExpr)
    {
        // The expression sits inside a double-quoted shell argument, so it must use single quotes
        // for its own strings. The parsed file is available to it as b.
        std::string strCmd = "/usr/bin/python3 -c \"import json,sys; b=json.load(open(sys.argv[1])); print(" + strExpr +
                             ")\" " + gstrOut + "/build.json";
        // Stays empty when the command cannot be started or prints nothing to standard output, so
        // callers see a failure as an empty string.
        std::string s;
        if (FILE* p = popen(strCmd.c_str(), "r")) {
            char ac[4096];
            while (fgets(ac, sizeof ac, p) != nullptr)
                s += ac;
            pclose(p);
        }
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }

    // The manifest lines of a table (schema.name), sorted.
    static std::vector<std::string> manifest(const std::string& strTable)
    {
        // The path comes from the builder's own record. A file that cannot be opened gives an
        // empty list, not an error at this point.
        std::ifstream in(built("b['partitions'][0]['tables']['" + strTable + "']['manifest']"));
        std::vector<std::string> v;
        for (std::string line; std::getline(in, line);)
            v.push_back(line);
        // Sorting takes row order out of the comparison; duplicates stay, so a row unloaded twice
        // is still noticed.
        std::sort(v.begin(), v.end());
        return v;
    }

    // Brings an output file's text into the same sorted form as manifest(). A last line without a
    // line end still counts, and empty text gives no lines.
    static std::vector<std::string> lines(const std::string& strText)
    {
        std::vector<std::string> v;
        std::istringstream in(strText);
        for (std::string line; std::getline(in, line);)
            v.push_back(line);
        std::sort(v.begin(), v.end());
        return v;
    }

    // Every key the SELECTs' columns may ask for, with the types the unit
    // set-up gives expressions, goes to the canonical converter.
    void registerCanonical(vrktask* ptaskUnload)
    {
        // The first child of a SELECT heads a chain of column tasks linked by next; each has a
        // source column and an output column, whose types form the conversion key.
        for (vrktask* psel : selects(ptaskUnload))
            for (vrktask* pecs = sub(psel, 0); pecs != nullptr; pecs = pecs->next) {
                uint32_t ulIn = atom(pecs, TOKEN_SOURCECOL)->value.pcol->ulType;
                uint32_t ulOut = atom(pecs, TOKEN_COL)->value.pcol->ulType;
                std::vector<oconvertTabLine> vline = {
                    {static_cast<uint16_t>(ulIn), static_cast<uint16_t>(ulOut), tpCanonical}};
                // Only the low byte is replaced and the attribute bits are kept, so an input type
                // of 0x0802 also registers 0x0804, 0x0820 and 0x0821.
                for (uint32_t ulId : {4u, 0x20u, 0x21u})
                    vline.push_back({static_cast<uint16_t>((ulIn & ~0xFFu) | ulId),
                                     static_cast<uint16_t>((ulOut & ~0xFFu) | ulId), tpCanonical});
                for (const oconvertTabLine& line : vline)
                    ASSERT_EQ(oconvertRegisterConversion(&line), 0);
            }
    }

    // Two sorted line sets: their sizes and the first line where they part.
    static void expectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& want)
    {
        EXPECT_EQ(got.size(), want.size());
        // The form with both ends stops at the shorter list. For a, c against a, b, c it reports c
        // against b; if one list is just the start of the other, the short side shows as (end).
        auto p = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        if (p.first != got.end() || p.second != want.end())
            ADD_FAILURE() << "first difference:\n got  " << (p.first != got.end() ? *p.first : "(end)") << "\n want "
                          << (p.second != want.end() ? *p.second : "(end)");
    }

    // Runs the table part of the request's first UNLOAD, one link per
    // SELECT into its own file, with iThreads units.
    // procRun, when given, runs the table part in place of vrkunloadUnload
    // and releases its access object.
    TablePartRun unloadPart(int32_t iThreads, bool boCanonical, std::function<void(vrkunload*)> procBefore = nullptr,
                            std::function<uint32_t(vrkunload*)> procRun = nullptr)
    {
        // The checks in this function are EXPECTs because it returns a value, which the fatal
        // ASSERT forms do not allow.
        TablePartRun r;
        std::vector<vrktask*> vsel = selects(unloads().at(0));
        if (boCanonical)
            registerCanonical(unloads().at(0));
        // The first SELECT names the table for the whole run, so the SELECTs of the request must
        // all read that table.
        std::string strTable = text(vsel[0], TOKEN_TBQUALIFIER) + "." + text(vsel[0], TOKEN_TBNAME);
        std::vector<vrkunloadLink*> vlink;
        ochar* pcharHost = ocharCreateFromFixed("host", 4, 850);
        obf* pbf = obfCreate(1);
        obfSet(pbf, 0);
        uint32_t ulRc = 0;
        // Created with one slot per SELECT; the index s given to vrkunloadInitSelect below must
        // stay within that count.
        vrkunload* punload = vrkunloadCreate(0, iThreads, static_cast<int32_t>(vsel.size()), 0, &ulRc);
        EXPECT_NE(punload, nullptr);
        for (size_t s = 0; s < vsel.size(); s++) {
            // The two callbacks tell the list how to clone and free its ocharacter strings, which
            // is needed because the item is added as owned.
            olist* plistFile = olistCreateRef([](void* p) -> void* { return ocharClone(static_cast<ochar*>(p)); },
                                              [](void* p) { ocharDestroy(static_cast<ochar*>(p)); });
            std::string strFile = strDir + "/out" + std::to_string(s);
            olistAppend(plistFile, olistCreateRefItem(
                                       plistFile, OLIST_REF_OWNED,
                                       ocharCreateFromFixed(strFile.data(), static_cast<int>(strFile.size()), 850)));
            vrkunloadLink* plink =
                vrkunloadCreateLink(VRKUNLOAD_T_AGGREGATE, vsel[s], pbf, 1, plistFile, nullptr, &ulRc);
            EXPECT_EQ(ulRc, 0u);
            vlink.push_back(plink);
            // The link is initialised before it is attached to its SELECT slot, with the same
            // number of units as the unload object.
            EXPECT_EQ(vrkunloadInitLink(plink, 0, iThreads, pcharHost), 0u);
            EXPECT_EQ(vrkunloadInitSelect(punload, static_cast<int32_t>(s), plink, VRKUNLOAD_S_NATIVE), 0u);
        }
        PageScan scan;
        std::string strTs = built("b['tables']['" + strTable + "']['tablespace']");
        // A table without a long table space has None here; "or ''" turns it into an empty string
        // instead of the printed word None.
        std::string strLong = built("b['tables']['" + strTable + "']['long_tablespace'] or ''");
        int32_t iId = std::stoi(built("b['tables']['" + strTable + "']['id']"));
        std::string strDbDir = built("b['partitions'][0]['dbdir']");
        EXPECT_EQ(scan.open(strDbDir, strTs, strLong, iId, iThreads, 0), 0u);
        // The run needs only the scan's pdat, so the table space object is released early.
        // Clearing the pointer keeps the scan from referring to an object that is gone.
        EXPECT_EQ(vrktsDestroy(scan.pts, -1), 0);
        scan.pts = nullptr;
        EXPECT_EQ(vrkunloadInitTsFromDat(punload, scan.pdat), 0u);
        // Last chance to change the prepared object: selects and table data are in place and
        // nothing has run. Whatever the hook prints is not part of strMessages, since the capture
        // starts afterwards.
        if (procBefore)
            procBefore(punload);
        {
            // The capture spans the run and the teardown of the object and links, so messages from
            // closing down are collected too. They must be read before this block ends.
            PrintCapture capture;
            r.ulRc = procRun ? procRun(punload) : static_cast<uint32_t>(vrkunloadUnload(punload));
            // The unload object goes first, and the links it was given are stopped and destroyed
            // only afterwards.
            r.ulRc = orcHigher(r.ulRc, vrkunloadDestroy(punload));
            for (vrkunloadLink* plink : vlink) {
                EXPECT_EQ(vrkunloadStopLink(plink, 0), 0u);
                vrkunloadDestroyLink(plink);
            }
            r.strMessages = capture.messages();
        }
        // Closed only now because the unload object was initialised from the scan's pdat.
        scan.close();
        obfDestroy(pbf);
        ocharDestroy(pcharHost);
        // Read back after the links are destroyed, when their writers no longer work on the files.
        for (size_t s = 0; s < vsel.size(); s++)
            r.outputs.push_back(readFile(strDir + "/out" + std::to_string(s)));
        return r;
    }
};

// A reader of PC/IXF files written from the public record layouts alone: the
// H record, the T record, one C record per column, then D records (a row
// starting at every record numbered 001) and A records, which it skips. It
// shares nothing with the writer: it parses each field by its documented
// offset and width and refuses whatever does not fit the layout.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// The file with the times of its run blanked with c: the H record's date and
// time, and those of the closing A record DB2's exports end with.
inline std::string ixfWithoutClock(std::string str, char c = '#')
{
    // The 14 bytes from offset 26 are the date (8) and the time (6). The size test keeps replace()
    // inside the H record, and a text that does not start like an IXF file is left as it is.
    if (str.size() >= 40 && str.compare(6, 4, "HIXF") == 0)
        str.replace(26, 14, 14, c);
    // The closing record is 34 bytes: 20 of fixed text, compared here, then 14 of date and time.
    // The size must cover 40 + 34 so that it cannot overlap the header fields blanked above.
    if (str.size() >= 40 + 34 && str.compare(str.size() - 34, 20, "000028ADB2    02.00E") == 0)
        str.replace(str.size() - 14, 14, 14, c);
    return str;
}

// One C record decoded. The numbers that stay at -1 were not given: a DECIMAL sets iPrecision and
// iScale and leaves iLength alone, the other types do the reverse.
struct IxfColumn
{
    std::string sName;
    // When set, a two-byte indicator stands before the value in the D record and shifts the value
    // by two.
    bool boNullable = false;
    bool boDefault = false;
    // Filled only when boDefault is set, so an empty text with the flag set is a default of length
    // zero.
    std::string sDefault;
    // Selects how the bytes of a field are decoded; a row with a type the reader does not know is
    // refused.
    int iSqlType = 0;
    int iSbcsCp = 0;
    int iDbcsCp = 0;
    int iLength = -1; // -1: the field was blank
    int iPrecision = -1;
    int iScale = -1;
    int iRecord = 0;   // D record holding the field
    int iPosition = 0; // from 1, after the record's fixed part
    int64_t llLobLength = 0;
};

// One entry per column, in the order of the C records. std::nullopt is a null, while an empty
// string is a value of length zero.
typedef std::vector<std::optional<std::string>> IxfRow;

// What ixfRead returns. After a fault it still holds whatever was read before it, so sError must
// be looked at first.
struct IxfFile
{
    std::string sHeader; // the H record as written
    int iHeadingCount = 0;
    int iSbcsCp = 0;
    int iDbcsCp = 0;
    std::string sTable;
    std::string sQualifier;
    // As the T record states it. The reader holds the C records to this number: one more is
    // refused, and so is a D record that comes before all of them.
    int iColumnCount = 0;
    std::vector<IxfColumn> vcol;
    std::vector<IxfRow> vrow;
    // Counts records, not rows: a row spread over two D records adds two here and one to vrow.
    int iDRecords = 0;
    std::string sError; // empty when the file was read whole
};

namespace ixfread {

// Reads a field of digits only; a blank, a sign or a field past the end gives false. *pll is set
// on success alone, so a caller may try another reading of the same field after a failure.
inline bool number(const std::string& s, size_t ulAt, size_t ulWidth, int64_t* pll)
{
    if (ulAt + ulWidth > s.size())
        return false;
    const char* p = s.data() + ulAt;
    for (size_t i = 0; i < ulWidth; i++)
        if (p[i] < '0' || p[i] > '9')
            return false;
    // A field of 20 digits can exceed int64_t; from_chars then reports an error and the field is
    // refused.
    auto r = std::from_chars(p, p + ulWidth, *pll);
    return r.ec == std::errc();
}

inline bool blank(const std::string& s, size_t ulAt, size_t ulWidth)
{
    return ulAt + ulWidth <= s.size() && s.compare(ulAt, ulWidth, std::string(ulWidth, ' ')) == 0;
}

// Reads n bytes, lowest first, as an unsigned number: 2C 01 gives 0x012C, 300. The caller must
// have checked that the bytes are there, and casts to the signed type of the same width to get
// negative values.
inline uint64_t le(const std::string& s, size_t ulAt, int n)
{
    uint64_t u = 0;
    for (int i = n - 1; i >= 0; i--)
        u = u << 8 | static_cast<unsigned char>(s[ulAt + static_cast<size_t>(i)]);
    return u;
}

// A packed decimal of precision p and scale s as text: "-123.45", "7".
inline std::string packed(const std::string& s, size_t ulAt, int p, int iScale)
{
    // Two digits to a byte, with the last half byte kept for the sign: precision 5 takes 3 bytes,
    // and precision 4 takes 3 as well, with a spare digit in front.
    int nb = p / 2 + 1;
    std::string sDigits;
    for (int i = 0; i < nb; i++) {
        auto b = static_cast<unsigned char>(s[ulAt + static_cast<size_t>(i)]);
        sDigits.push_back(static_cast<char>('0' + (b >> 4)));
        if (i + 1 < nb)
            sDigits.push_back(static_cast<char>('0' + (b & 0x0F)));
    }
    int iSign = static_cast<unsigned char>(s[ulAt + static_cast<size_t>(nb) - 1]) & 0x0F;
    // The format knows the signs C and D only: another one is no value.
    if (iSign != 0x0C && iSign != 0x0D)
        return "sign " + std::to_string(iSign);
    // Drops the spare leading digit of an even precision. For p = 4 the bytes 01 23 4C give
    // "01234", of which "1234" stays.
    sDigits = sDigits.substr(sDigits.size() - static_cast<size_t>(p));
    std::string sInt = sDigits.substr(0, static_cast<size_t>(p - iScale));
    // Leading zeros go, but one digit stays before the point. With p equal to the scale the whole
    // part is empty and also becomes "0": 12 5C at precision 3, scale 3 is "0.125".
    size_t k = sInt.find_first_not_of('0');
    sInt = k == std::string::npos ? "0" : sInt.substr(k);
    std::string sText = (iSign == 0x0B || iSign == 0x0D ? "-" : "") + sInt;
    // The fraction keeps its full scale, trailing zeros included, so 1.5 at scale 2 reads "1.50".
    if (iScale > 0)
        sText += "." + sDigits.substr(static_cast<size_t>(p - iScale));
    return sText;
}

// The shortest text that reads back to the same value of type T. The type matters: 0.1 held as a
// float gives "0.1", but widened to double first it would show the digits of the rounding error.
template <typename T>
inline std::string shortest(T v)
{
    char ac[64];
    auto r = std::to_chars(ac, ac + sizeof ac, v);
    return std::string(ac, r.ptr);
}

} // namespace ixfread

// The records of one type of an IXF file, in order.
inline std::vector<std::string> ixfRecords(const std::string& s, char cType)
{
    std::vector<std::string> v;
    // Seven bytes are the least that hold a length and a type; a shorter rest ends the walk.
    for (size_t ul = 0; ul + 7 <= s.size();) {
        // The length field does not count its own six bytes: "000051" stands for a record of 57. A
        // field that is not numeric reads as 0, and the test below then stops the walk, which
        // would otherwise stay on the same byte for ever.
        size_t n = 6 + static_cast<size_t>(std::atol(s.substr(ul, 6).c_str()));
        if (n <= 6)
            break;
        if (s[ul + 6] == cType)
            v.push_back(s.substr(ul, n));
        ul += n;
    }
    return v;
}

// The names of the fields in which two H, T or C records differ, by the
// records' layout; "(layout)" when the layout does not cover the record.
inline std::string ixfDifferingFields(const std::string& a, const std::string& b, char cType)
{
    struct Field
    {
        const char* pzcName;
        size_t ulAt, ulWidth;
    };
    // In these three tables each field starts where the one before ends, and the last ends with
    // the record: 57 bytes for H, 1610 for T, 878 for C. The coverage check below relies on this,
    // so a field added or resized must keep the chain closed.
    static const std::vector<Field> vH = {{"length", 0, 6},    {"type", 6, 1},  {"id", 7, 3},       {"version", 10, 4},
                                          {"product", 14, 12}, {"date", 26, 8}, {"time", 34, 6},    {"count", 40, 5},
                                          {"sbcs", 45, 5},     {"dbcs", 50, 5}, {"reserved", 55, 2}};
    static const std::vector<Field> vT = {{"length", 0, 6},
                                          {"type", 6, 1},
                                          {"name length", 7, 3},
                                          {"name", 10, 256},
                                          {"qualifier length", 266, 3},
                                          {"qualifier", 269, 256},
                                          {"source", 525, 12},
                                          {"convention", 537, 1},
                                          {"format", 538, 1},
                                          {"machine", 539, 5},
                                          {"location", 544, 1},
                                          {"count", 545, 5},
                                          {"reserved", 550, 2},
                                          {"description", 552, 30},
                                          {"primary key", 582, 257},
                                          {"dat space", 839, 257},
                                          {"index space", 1096, 257},
                                          {"lob space", 1353, 257}};
    static const std::vector<Field> vC = {{"length", 0, 6},
                                          {"type", 6, 1},
                                          {"name length", 7, 3},
                                          {"name", 10, 256},
                                          {"nullable", 266, 1},
                                          {"default", 267, 1},
                                          {"selected", 268, 1},
                                          {"key", 269, 2},
                                          {"class", 271, 1},
                                          {"sql type", 272, 3},
                                          {"sbcs", 275, 5},
                                          {"dbcs", 280, 5},
                                          {"data length", 285, 5},
                                          {"record", 290, 3},
                                          {"position", 293, 6},
                                          {"description", 299, 30},
                                          {"lob length", 329, 20},
                                          {"udt length", 349, 3},
                                          {"udt name", 352, 256},
                                          {"default length", 608, 3},
                                          {"default value", 611, 254},
                                          {"reference", 865, 1},
                                          {"dimensions", 866, 12}};
    const std::vector<Field>& v = cType == 'H' ? vH : cType == 'T' ? vT : vC;
    std::string s;
    size_t ulCovered = 0;
    for (const Field& f : v) {
        ulCovered += f.ulWidth;
        // A field that runs past the end of either record counts as different. The sizes are
        // tested first because compare() throws when its start lies beyond the end of the text.
        if (a.size() < f.ulAt + f.ulWidth || b.size() < f.ulAt + f.ulWidth ||
            a.compare(f.ulAt, f.ulWidth, b, f.ulAt, f.ulWidth) != 0)
            s += std::string(s.empty() ? "" : " ") + f.pzcName;
    }
    // The summed widths must equal the size of the first record; otherwise it has bytes no field
    // names, or lacks some.
    if (ulCovered != a.size())
        s += std::string(s.empty() ? "" : " ") + "(layout)";
    return s;
}

// Reads a whole file; on a fault sError says what and where.
inline IxfFile ixfRead(const std::string& sFile)
{
    using namespace ixfread;
    IxfFile f;
    size_t ulAt = 0;
    int64_t ll = 0;
    // ulAt moves on only after a record is accepted, so the message gives the start of the record
    // being handled. A row is decoded when the next one begins, so for "row" that is the record
    // after the faulty row, and for "last row" it is the end of the file.
    auto fail = [&](const std::string& sWhy) {
        f.sError = sWhy + " at byte " + std::to_string(ulAt);
        return f;
    };
    std::vector<std::string> vrec; // D records of the current row
    bool boHeader = false, boTable = false;
    // Decodes the collected D records into one row and empties the collection. It must run before
    // the first record of another row is added, and once more at the end. With nothing collected
    // it succeeds, which covers the first row and a table without rows.
    auto flushRow = [&]() -> bool {
        if (vrec.empty())
            return true;
        IxfRow row;
        for (const IxfColumn& c : f.vcol) {
            if (c.iRecord < 1 || c.iRecord > static_cast<int>(vrec.size()))
                return false;
            const std::string& r = vrec[static_cast<size_t>(c.iRecord) - 1];
            // The fixed part of a D record is 14 bytes: length 6, type 1, record number 3 and four
            // blanks. Positions count from 1, so position 1 is offset 14.
            size_t p = 14 + static_cast<size_t>(c.iPosition) - 1;
            // p is captured by reference: once the null indicator has been passed, the same check
            // measures from the value itself.
            auto need = [&](size_t n) { return p + n <= r.size(); };
            if (c.boNullable) {
                if (!need(2))
                    return false;
                std::string sInd = r.substr(p, 2);
                p += 2;
                // FF FF is a null and 00 00 a value; any other pair refuses the row. The null
                // still adds an entry, so that the row stays aligned with the columns.
                if (sInd == std::string(2, '\xFF')) {
                    row.push_back(std::nullopt);
                    continue;
                }
                if (sInd != std::string(2, '\0'))
                    return false;
            }
            std::string v;
            switch (c.iSqlType) {
            case 500:
                if (!need(2))
                    return false;
                // The cast restores the sign: FE FF reads as 0xFFFE and becomes -2. The wider
                // integers below work the same way.
                v = std::to_string(static_cast<int16_t>(le(r, p, 2)));
                break;
            case 496:
                if (!need(4))
                    return false;
                v = std::to_string(static_cast<int32_t>(le(r, p, 4)));
                break;
            case 492:
                if (!need(8))
                    return false;
                v = std::to_string(static_cast<int64_t>(le(r, p, 8)));
                break;
            case 484:
                if (c.iPrecision < 1 || !need(static_cast<size_t>(c.iPrecision / 2 + 1)))
                    return false;
                v = packed(r, p, c.iPrecision, c.iScale);
                break;
            case 480:
                // The declared length tells single from double precision. The bytes are first put
                // together as an integer and then copied bit for bit, so the result does not
                // depend on the byte order of the machine running the test.
                if (c.iLength == 4 && need(4)) {
                    uint32_t u = static_cast<uint32_t>(le(r, p, 4));
                    float d;
                    std::memcpy(&d, &u, 4);
                    v = shortest(d);
                } else if (c.iLength == 8 && need(8)) {
                    uint64_t u = le(r, p, 8);
                    double d;
                    std::memcpy(&d, &u, 8);
                    v = shortest(d);
                } else
                    return false;
                break;
            case 452:
            case 468: {
                // The length counts characters, and type 468 has two bytes for each: length 4 is 8
                // bytes. A blank length, -1, is refused before n is used.
                size_t n = static_cast<size_t>(c.iLength) * (c.iSqlType == 468 ? 2 : 1);
                if (c.iLength < 0 || !need(n))
                    return false;
                v = r.substr(p, n);
                break;
            }
            case 448:
            case 456:
            case 464:
            case 472: {
                if (!need(2))
                    return false;
                // The two-byte prefix is the current length, in characters of two bytes for types
                // 464 and 472.
                size_t n = le(r, p, 2) * (c.iSqlType == 464 || c.iSqlType == 472 ? 2 : 1);
                // A varying field of fixed slot holds at most its declared length.
                if (!need(2 + n) || ((c.iSqlType == 448 || c.iSqlType == 464) && c.iLength >= 0 &&
                                     n > static_cast<size_t>(c.iLength) * (c.iSqlType == 464 ? 2 : 1)))
                    return false;
                v = r.substr(p + 2, n);
                break;
            }
            case 384:
            case 388:
            case 392: {
                // A date is 10 characters and a time 8. A timestamp is 20 plus its fraction
                // digits, so length 6 gives 26, which is also taken when the length is blank or
                // zero.
                size_t n = c.iSqlType == 384 ? 10 : c.iSqlType == 388 ? 8 : c.iLength > 0 ? 20 + c.iLength : 26;
                if (!need(n))
                    return false;
                v = r.substr(p, n);
                break;
            }
            case 404:
            case 408:
            case 412: {
                if (!need(4))
                    return false;
                // These types carry a four-byte length before the data, counted in two-byte
                // characters for type 412.
                size_t n = le(r, p, 4) * (c.iSqlType == 412 ? 2 : 1);
                if (!need(4 + n))
                    return false;
                v = r.substr(p + 4, n);
                break;
            }
            case 916:
            case 920:
            case 924: {
                // A slot of fixed size: three four-byte numbers, then 255 bytes for a name. The
                // first number is the length of the name, and the other two follow the name in the
                // text, parted by colons.
                if (!need(267))
                    return false;
                size_t n = le(r, p, 4);
                if (n > 255)
                    return false;
                v = "file:" + r.substr(p + 12, n) + ":" + std::to_string(le(r, p + 4, 4)) + ":" +
                    std::to_string(le(r, p + 8, 4));
                break;
            }
            case 960:
            case 964:
            case 968: {
                if (!need(255))
                    return false;
                std::string s = r.substr(p, 255);
                // The text ends at the first zero byte; without one, all 255 bytes are kept.
                v = "lls:" + s.substr(0, s.find('\0'));
                break;
            }
            default: return false;
            }
            row.push_back(v);
        }
        // Reached only when every column was decoded, so vrow never holds part of a row.
        f.vrow.push_back(row);
        vrec.clear();
        return true;
    };
    while (ulAt < sFile.size()) {
        if (!number(sFile, ulAt, 6, &ll))
            return fail("record length");
        size_t ulLen = 6 + static_cast<size_t>(ll);
        // A length of at least 1 guarantees the type byte read below, and the record must lie
        // wholly within the file.
        if (ulAt + ulLen > sFile.size() || ll < 1)
            return fail("record past the end");
        std::string r = sFile.substr(ulAt, ulLen);
        char cType = r[6];
        // The two flags fix the order: the first record must be H and the second T. Only then are
        // C, D and A records told apart by their type.
        if (!boHeader) {
            if (cType != 'H' || ulLen != 57 || r.compare(7, 7, "IXF0002") != 0)
                return fail("H record");
            f.sHeader = r;
            if (!number(r, 40, 5, &ll))
                return fail("H heading count");
            f.iHeadingCount = static_cast<int>(ll);
            if (!number(r, 45, 5, &ll))
                return fail("H code page");
            f.iSbcsCp = static_cast<int>(ll);
            if (!number(r, 50, 5, &ll))
                return fail("H code page");
            f.iDbcsCp = static_cast<int>(ll);
            boHeader = true;
        } else if (!boTable) {
            if (cType != 'T' || ulLen != 1610)
                return fail("T record");
            if (!number(r, 7, 3, &ll) || ll > 256)
                return fail("T name length");
            f.sTable = r.substr(10, static_cast<size_t>(ll));
            if (!number(r, 266, 3, &ll) || ll > 256)
                return fail("T qualifier length");
            f.sQualifier = r.substr(269, static_cast<size_t>(ll));
            // The eight bytes are four fields in a row: convention "C", format "M", machine "PC"
            // padded to five, and location "I".
            if (r.compare(537, 8, "CMPC   I") != 0 || !number(r, 545, 5, &ll))
                return fail("T conventions or column count");
            f.iColumnCount = static_cast<int>(ll);
            boTable = true;
        } else if (cType == 'C') {
            // All C records must come before the first D record, since rows are decoded with the
            // complete list of columns.
            if (ulLen != 878 || static_cast<int>(f.vcol.size()) >= f.iColumnCount || !vrec.empty() || f.iDRecords > 0)
                return fail("C record");
            IxfColumn c;
            if (!number(r, 7, 3, &ll) || ll > 256)
                return fail("C name length");
            c.sName = r.substr(10, static_cast<size_t>(ll));
            c.boNullable = r[266] == 'Y';
            c.boDefault = r[267] == 'Y';
            if (r[271] != 'R' || !number(r, 272, 3, &ll))
                return fail("C class or type");
            c.iSqlType = static_cast<int>(ll);
            if (!number(r, 275, 5, &ll))
                return fail("C code page");
            c.iSbcsCp = static_cast<int>(ll);
            if (!number(r, 280, 5, &ll))
                return fail("C code page");
            c.iDbcsCp = static_cast<int>(ll);
            // For a DECIMAL the five bytes of the length field are split into three of precision
            // and two of scale: "00502" is DECIMAL(5,2).
            if (c.iSqlType == 484) {
                if (!number(r, 285, 3, &ll))
                    return fail("C precision");
                c.iPrecision = static_cast<int>(ll);
                if (!number(r, 288, 2, &ll))
                    return fail("C scale");
                c.iScale = static_cast<int>(ll);
            } else if (number(r, 285, 5, &ll))
                c.iLength = static_cast<int>(ll);
            else if (!blank(r, 285, 5))
                return fail("C length");
            if (!number(r, 290, 3, &ll))
                return fail("C record number");
            c.iRecord = static_cast<int>(ll);
            if (!number(r, 293, 6, &ll))
                return fail("C position");
            c.iPosition = static_cast<int>(ll);
            if (!number(r, 329, 20, &ll))
                return fail("C LOB length");
            c.llLobLength = ll;
            // The length is checked even when the column has no default; 254 is the width of the
            // field that holds the value.
            if (!number(r, 608, 3, &ll) || ll > 254)
                return fail("C default length");
            if (c.boDefault)
                c.sDefault = r.substr(611, static_cast<size_t>(ll));
            f.vcol.push_back(c);
        } else if (cType == 'A') {
            // Application records carry nothing of the table.
        } else if (cType == 'D') {
            if (static_cast<int>(f.vcol.size()) != f.iColumnCount)
                return fail("D record before the last C record");
            if (!number(r, 7, 3, &ll) || r.compare(10, 4, "    ") != 0)
                return fail("D record number");
            // Record number 1 opens a new row, so the one collected so far is complete and is
            // decoded now. Any other number must follow on from the records held: after two of
            // them only 3 is accepted, and a row cannot begin with 2.
            if (ll == 1) {
                if (!flushRow())
                    return fail("row");
            } else if (ll != static_cast<int64_t>(vrec.size()) + 1)
                return fail("D record out of order");
            vrec.push_back(r);
            f.iDRecords++;
        } else
            return fail(std::string("record type ") + cType);
        ulAt += ulLen;
    }
    // An empty file and one that ends after its H record pass the loop without a fault and are
    // caught here.
    if (!boTable)
        return fail("no T record");
    // No further record numbered 1 follows the last row, so it is decoded here.
    if (!flushRow())
        return fail("last row");
    return f;
}

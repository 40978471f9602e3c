// Reads fixed-binary records with nothing but the LOAD DATA statement written
// for them: the code pages of its CCSID clause, and per column its POSITION,
// field type, length and NULLIF clause. A field's end is the next field's
// start (or the record length), as a loader would take it. Values come back
// as text: numbers in decimal, packed decimals as their signed digits,
// strings in UTF-8, a NULL as "<NULL>", a field of unknown type in hex.
#pragma once

#include <unicode/ucnv.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// One column of the list, filled by tiaParseLoad and read by tiaDecodeRecord. Columns are expected
// in record order, since the decoder ends a field where the next entry of the list begins.
struct TiaLoadField
{
    std::string strName;
    int iPos = 0; // 1-based, as POSITION gives it
    int iEnd = 0; // DECIMAL PACKED: the last byte; else 0
    std::string strType;
    // In bytes for the character types, but in double-byte characters for GRAPHIC. The varying
    // types ignore it and go by the length stored in the record.
    int iLength = -1; // the type's ( n ), when given
    int iNullPos = 0; // 0: no NULLIF
    int iNullEnd = 0;
    // Kept as written for a character text, with doubled quotes reduced to one. The decoder
    // converts it to the single-byte code page before comparing, while a hex text is compared byte
    // for byte.
    std::string strNull; // the NULLIF text: characters, or bytes when given in hex
    bool boNullHex = false;
};

// Parse into a fresh object: columns are appended to the list, and a parse that fails leaves
// behind what it had read so far.
struct TiaLoadStatement
{
    // Stays empty when the CCSID clause comes without a class word.
    std::string strFamily; // EBCDIC, ASCII or UNICODE
    // In the order of the clause: single-byte, mixed, double-byte. The decoder picks one by field
    // type.
    int aiCcsid[3] = {0, 0, 0};
    std::string strTable;
    std::vector<TiaLoadField> fields;
};

namespace tiareader {

// Words, numbers, quoted texts ('x' or X'hh') and the one-character tokens.
inline std::vector<std::string> tokens(const std::string& str)
{
    std::vector<std::string> v;
    for (size_t i = 0; i < str.size();) {
        char c = str[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
        } else if (c == '\'' || ((c == 'X' || c == 'x') && i + 1 < str.size() && str[i + 1] == '\'')) {
            // The search starts behind the opening quote, which is one character further on for
            // X'hh'.
            size_t j = str.find('\'', c == '\'' ? i + 1 : i + 2);
            // A doubled quote stands for a quote inside the text, so the search goes on behind the
            // pair: 'it''s' stays one token, with its quotes and the doubling still in it.
            while (j != std::string::npos && j + 1 < str.size() && str[j + 1] == '\'')
                j = str.find('\'', j + 2);
            // Without a closing quote the rest of the statement becomes the token.
            if (j == std::string::npos)
                j = str.size() - 1;
            v.push_back(str.substr(i, j + 1 - i));
            i = j + 1;
        } else if (std::strchr("(),:=", c) != nullptr) {
            v.emplace_back(1, c);
            i++;
        } else {
            size_t j = i;
            while (j < str.size() && !std::isspace(static_cast<unsigned char>(str[j])) &&
                   std::strchr("(),:='", str[j]) == nullptr)
                j++;
            v.push_back(str.substr(i, j - i));
            i = j;
        }
    }
    return v;
}

inline bool number(const std::string& s, int* pi)
{
    // The whole token must be a decimal number that fits an int: "12x" stops at the x and is
    // refused, although *pi may have been written by then.
    auto r = std::from_chars(s.data(), s.data() + s.size(), *pi);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Bytes of the code page "ibm-N" as UTF-8, and the other way.
inline std::string convert(const std::string& str, const char* pzcFrom, const char* pzcTo)
{
    if (str.empty())
        return str;
    // UTF-8 can need several bytes for one byte of input, so the buffer is sized for growth and
    // cut to the returned length afterwards.
    std::string out(4 * str.size() + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_convert(pzcTo, pzcFrom, out.data(), static_cast<int32_t>(out.size()), str.data(),
                             static_cast<int32_t>(str.size()), &status);
    // A failure becomes the value itself, so one bad code page shows up in the column concerned
    // and the rest of the record is still decoded.
    if (U_FAILURE(status))
        return "<BAD " + std::string(u_errorName(status)) + ">";
    out.resize(static_cast<size_t>(n));
    return out;
}

// ICU has no table of 897, the single-byte half of 943: the mixed table
// reads its bytes alike.
inline std::string ibm(int iCcsid)
{
    return "ibm-" + std::to_string(iCcsid == 897 ? 943 : iCcsid);
}

inline std::string hexOf(const unsigned char* pc, size_t n)
{
    static const char acHex[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += acHex[pc[i] >> 4];
        s += acHex[pc[i] & 0x0F];
    }
    return s;
}

inline int64_t be(const unsigned char* pc, int n)
{
    // Big-endian two's complement of 1 to 8 bytes. The bytes are gathered unsigned, then moved to
    // the top of the 64 bits and shifted back as signed, which copies the sign bit down. FF FE
    // with n = 2 is shifted by 48 both ways and gives -2.
    uint64_t u = 0;
    for (int i = 0; i < n; i++)
        u = u << 8 | pc[i];
    int iShift = 64 - 8 * n;
    return static_cast<int64_t>(u << iShift) >> iShift;
}

} // namespace tiareader

// Parses the statement; false with a reason in *pstrError when it does not
// have the shape the reader knows.
inline bool tiaParseLoad(const std::string& strText, TiaLoadStatement* pst, std::string* pstrError)
{
    using namespace tiareader;
    std::vector<std::string> v = tokens(strText);
    size_t i = 0;
    auto fail = [&](const std::string& s) {
        *pstrError = s + " at token " + std::to_string(i) + (i < v.size() ? " '" + v[i] + "'" : "");
        return false;
    };
    // Steps past the token only when it matches, so it also serves for optional parts, and a
    // mismatch leaves i on the token that the error text names.
    auto expect = [&](const char* pzc) { return i < v.size() && v[i] == pzc ? (i++, true) : false; };
    if (!expect("LOAD") || !expect("DATA"))
        return fail("no LOAD DATA");
    // Options before INTO are skipped unread, except the CCSID clause. A class word counts only
    // with CCSID right behind it.
    for (; i < v.size() && v[i] != "INTO"; i++)
        // A CCSID whose class names no family (819) comes without one.
        if (((v[i] == "EBCDIC" || v[i] == "ASCII" || v[i] == "UNICODE") && i + 1 < v.size() && v[i + 1] == "CCSID") ||
            v[i] == "CCSID") {
            if (v[i] != "CCSID")
                pst->strFamily = v[i++];
            i++;
            if (!expect("("))
                return fail("CCSID without (");
            for (int k = 0; k < 3; k++) {
                if (i >= v.size() || !number(v[i++], &pst->aiCcsid[k]))
                    return fail("CCSID value");
                if (k < 2 && !expect(","))
                    return fail("CCSID ,");
            }
            if (!expect(")"))
                return fail("CCSID )");
            // Back onto the closing parenthesis, because the loop's own i++ steps over it. Without
            // this the token after the clause would be skipped, and that may be INTO.
            i--;
        }
    if (!expect("INTO") || !expect("TABLE") || i >= v.size())
        return fail("no INTO TABLE");
    pst->strTable = v[i++];
    if (!expect("("))
        return fail("no column list");
    while (i < v.size() && v[i] != ")") {
        TiaLoadField f;
        f.strName = v[i++];
        if (!expect("POSITION") || !expect("(") || i >= v.size() || !number(v[i++], &f.iPos))
            return fail("POSITION");
        if (expect(":") && (i >= v.size() || !number(v[i++], &f.iEnd)))
            return fail("POSITION end");
        if (!expect(")"))
            return fail("POSITION )");
        // A type can have several words, joined here by single blanks to the names tiaDecodeRecord
        // compares with, such as "TIMESTAMP EXTERNAL". They must all stand before the length.
        while (i < v.size() && v[i] != "(" && v[i] != "," && v[i] != ")" && v[i] != "NULLIF")
            f.strType += (f.strType.empty() ? "" : " ") + v[i++];
        if (expect("(")) {
            if (i >= v.size() || !number(v[i++], &f.iLength))
                return fail("length");
            // The scale is only checked to be a number and then dropped, as packed values come
            // back without a decimal point.
            int iScale;
            if (expect(",") && (i >= v.size() || !number(v[i++], &iScale)))
                return fail("scale");
            if (!expect(")"))
                return fail("length )");
        }
        if (expect("NULLIF")) {
            if (!expect("(") || i >= v.size() || !number(v[i++], &f.iNullPos))
                return fail("NULLIF");
            // A NULLIF with a single position covers one byte.
            f.iNullEnd = f.iNullPos;
            if (expect(":") && (i >= v.size() || !number(v[i++], &f.iNullEnd)))
                return fail("NULLIF end");
            if (!expect(")") || !expect("=") || i >= v.size())
                return fail("NULLIF =");
            const std::string& s = v[i++];
            if (s[0] == 'X' || s[0] == 'x') {
                f.boNullHex = true;
                // Starts behind X' and takes two digits per byte, stopping before the closing
                // quote: X'FF' gives the single byte FF.
                for (size_t k = 2; k + 1 < s.size() - 1; k += 2)
                    f.strNull += static_cast<char>(std::stoi(s.substr(k, 2), nullptr, 16));
            } else {
                for (size_t k = 1; k + 1 < s.size(); k++) {
                    f.strNull += s[k];
                    // Skips the second quote of a doubled pair.
                    if (s[k] == '\'')
                        k++;
                }
            }
        }
        pst->fields.push_back(f);
        expect(",");
    }
    if (!expect(")"))
        return fail("no end of the column list");
    // Whatever follows the column list is not looked at.
    return true;
}

// The values of one record of iLrecl bytes.
inline std::vector<std::string> tiaDecodeRecord(const TiaLoadStatement& st, const unsigned char* pcRec, int iLrecl)
{
    using namespace tiareader;
    // Positions are used as given, without a check against iLrecl, so the statement has to
    // describe records of this length.
    std::vector<std::string> values;
    const std::string strSbcs = ibm(st.aiCcsid[0]), strMixed = ibm(st.aiCcsid[1]), strDbcs = ibm(st.aiCcsid[2]);
    for (size_t k = 0; k < st.fields.size(); k++) {
        const TiaLoadField& f = st.fields[k];
        const unsigned char* pc = pcRec + f.iPos - 1;
        // The field's room: up to the next field (its indicator when that
        // comes first) or its own indicator.
        int iNext = iLrecl + 1;
        if (k + 1 < st.fields.size()) {
            const TiaLoadField& n = st.fields[k + 1];
            iNext = n.iNullPos > 0 && n.iNullPos < n.iPos ? n.iNullPos : n.iPos;
        }
        // An indicator behind the value ends it too: with the value at 5, its indicator at 15 and
        // the next field at 16, the room is 10 bytes, not 11.
        if (f.iNullPos > f.iPos && f.iNullPos < iNext)
            iNext = f.iNullPos;
        // Limits the varying lengths and sizes the hex dump of unknown types. Fixed types take
        // their size from the type or the statement.
        int iRoom = iNext - f.iPos;
        if (f.iNullPos > 0) {
            std::string strMark(reinterpret_cast<const char*>(pcRec + f.iNullPos - 1),
                                static_cast<size_t>(f.iNullEnd - f.iNullPos + 1));
            std::string strNull = f.boNullHex ? f.strNull : convert(f.strNull, "ISO-8859-1", strSbcs.c_str());
            // Tested before the value is decoded, so the bytes of a NULL field are never
            // interpreted. Both sides must agree in length as well, as nothing is padded.
            if (strMark == strNull) {
                values.emplace_back("<NULL>");
                continue;
            }
        }
        const std::string& t = f.strType;
        std::string s;
        if (t == "SMALLINT")
            s = std::to_string(be(pc, 2));
        else if (t == "INTEGER")
            s = std::to_string(be(pc, 4));
        else if (t == "BIGINT")
            s = std::to_string(be(pc, 8));
        else if (t == "CHAR BIT")
            s = hexOf(pc, static_cast<size_t>(f.iLength));
        else if (t == "VARCHAR BIT") {
            // A two-byte length precedes the data, so a room of 12 holds at most 10 bytes. It is
            // read as signed, hence FF FF is -1 and is refused.
            int n = static_cast<int>(be(pc, 2));
            s = n < 0 || n > iRoom - 2 ? "<BAD LENGTH>" : hexOf(pc + 2, static_cast<size_t>(n));
        } else if (t == "REAL" || t == "FLOAT") {
            char ac[40];
            // The casts drop the sign extension of be() and leave the raw bits. A REAL is widened
            // to double before printing, so 0.1 shows as 0.10000000149011612.
            double d = t == "REAL" ? std::bit_cast<float>(static_cast<uint32_t>(be(pc, 4)))
                                   : std::bit_cast<double>(static_cast<uint64_t>(be(pc, 8)));
            s.assign(ac, std::to_chars(ac, ac + sizeof ac, d).ptr);
        } else if (t == "DECIMAL PACKED") {
            // Two digits per byte, except that the low half of the last byte is the sign: 12 34 5D
            // gives "-12345".
            int n = f.iEnd - f.iPos + 1;
            std::string strDigits;
            for (int b = 0; b < n; b++) {
                // A half byte above 9 comes out as a character from ':' to '?', so damaged data
                // stays visible in the value.
                strDigits += static_cast<char>('0' + (pc[b] >> 4));
                if (b + 1 < n)
                    strDigits += static_cast<char>('0' + (pc[b] & 0x0F));
            }
            int iSign = pc[n - 1] & 0x0F;
            size_t z = strDigits.find_first_not_of('0');
            // Leading zeros go, but a value of only zeros keeps one. The sign is added afterwards,
            // so a zero with sign D reads "-0".
            strDigits = z == std::string::npos ? "0" : strDigits.substr(z);
            s = (iSign == 0x0B || iSign == 0x0D ? "-" : "") + strDigits;
        } else if (t == "CHAR" || t == "CHAR MIXED" || t == "DATE EXTERNAL" || t == "TIME EXTERNAL" ||
                   t == "TIMESTAMP EXTERNAL") {
            s = convert(std::string(reinterpret_cast<const char*>(pc), static_cast<size_t>(f.iLength)),
                        (t == "CHAR MIXED" ? strMixed : strSbcs).c_str(), "UTF-8");
        } else if (t == "VARCHAR" || t == "VARCHAR MIXED") {
            int n = static_cast<int>(be(pc, 2));
            s = n < 0 || n > iRoom - 2
                    ? "<BAD LENGTH>"
                    : convert(std::string(reinterpret_cast<const char*>(pc + 2), static_cast<size_t>(n)),
                              (t == "VARCHAR" ? strSbcs : strMixed).c_str(), "UTF-8");
        } else if (t == "GRAPHIC") {
            s = convert(std::string(reinterpret_cast<const char*>(pc), static_cast<size_t>(2 * f.iLength)),
                        strDbcs.c_str(), "UTF-8");
        } else if (t == "VARGRAPHIC") {
            int n = static_cast<int>(be(pc, 2));
            // The stored length counts double-byte characters, so it is doubled for the check and
            // the copy: a room of 12 holds at most 5.
            s = n < 0 || 2 * n > iRoom - 2
                    ? "<BAD LENGTH>"
                    : convert(std::string(reinterpret_cast<const char*>(pc + 2), static_cast<size_t>(2 * n)),
                              strDbcs.c_str(), "UTF-8");
        } else {
            s = hexOf(pc, static_cast<size_t>(iRoom > 0 ? iRoom : 0));
        }
        values.push_back(s);
    }
    return values;
}

// Every record of a file of iLrecl-byte records; a short last record is
// reported as the value "<SHORT RECORD>".
inline std::vector<std::vector<std::string>> tiaReadFile(const TiaLoadStatement& st, const std::string& strPath,
                                                         int iLrecl)
{
    // A file that cannot be opened reads as empty and gives no rows.
    std::ifstream in(strPath, std::ios::binary);
    std::string strData((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> rows;
    size_t ulRec = static_cast<size_t>(iLrecl);
    // A record length of 0 would never advance, so it gives no rows.
    for (size_t i = 0; ulRec > 0 && i < strData.size(); i += ulRec) {
        // With 100-byte records, 250 bytes give two decoded rows and then the marker row.
        if (i + ulRec > strData.size()) {
            rows.push_back({"<SHORT RECORD>"});
            break;
        }
        rows.push_back(tiaDecodeRecord(st, reinterpret_cast<const unsigned char*>(strData.data() + i), iLrecl));
    }
    return rows;
}

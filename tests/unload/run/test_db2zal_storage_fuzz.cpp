// Seeded corruption aimed at the storage structures that the byte-wise
// fuzzers reach rarely or never: the long-field and LOB descriptors of rows,
// the places of their varying and long values and the values of packed
// types, the long-field and LOB objects with their extent maps, the object
// table and the tablespace's own pages of a DMS container, the SMS
// long-field and LOB files, the catalog pages, DMS data and long objects and
// object headers of a backup image, and the objects of a compressed image.
// One byte or one word changed per case, then a whole run of db2zal over
// both tables (from the containers, or catalog and pages from the image).
// Every case must end with the rows of the sound run, or with an E message
// and a code of level 8 or more; never a signal, a sanitizer's report or rows
// lost without a word. A case that keeps every row and changes values is
// counted by its target: the report says which targets the readers cannot
// see. ZAL_FUZZ_CASES sets the cases over all shards (default 300),
// ZAL_FUZZ_FIRST the first.
#include "fuzz_fixture.h"
#include "obytes.h"
#include "vrkbk.h"
#include "vrkbk_int.h"
#include "vrkts.h"

#include <map>
#include <random>

namespace {

using namespace db2zaltest;

// A DMS table whose long values lie in a long tablespace, an SMS one with
// its own .LF and .LB files, a DMS one of 32 KiB pages over two containers;
// value-compressed, overflow and deleted records, LOBs with trailing
// segments. Two images: plain, and compressed.
const char* const gpzcStorageTables = R"(d['tablespaces']=[
 {'name':'DMS1','type':'DMS','pagesize':4096,'extentsize':2,'containers':['d0']},
 {'name':'LONG1','type':'DMS','pagesize':4096,'extentsize':2,'containers':['l0'],'datatype':'L'},
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':2,'containers':['s0']},
 {'name':'DMS32','type':'DMS','pagesize':32768,'extentsize':2,'containers':['w0','w1']}]
cols=[{'name':'K','type':'INTEGER','not_null':True},{'name':'D','type':'DECIMAL(9,2)'},
  {'name':'DT','type':'DATE'},{'name':'TM','type':'TIME'},{'name':'TS','type':'TIMESTAMP'},
  {'name':'V','type':'VARCHAR(30)'},{'name':'LV','type':'LONG VARCHAR','generate_bytes':1500},
  {'name':'B','type':'BLOB(10K)','generate_bytes':3000},{'name':'CL','type':'CLOB(5K)','generate_bytes':2500}]
rec={'compress_every':4,'overflow_every':5,'delete_every':13,'lob_trailing_segments':1}
d['tables']=[{'schema':'F','name':'L','tablespace':'DMS1','long_tablespace':'LONG1','columns':cols,
  'records':rec,'generate':{'count':40,'seed':7}},
 {'schema':'F','name':'S','tablespace':'SMS1','columns':cols,'records':rec,'generate':{'count':40,'seed':8}},
 {'schema':'F','name':'W','tablespace':'DMS32','columns':[{'name':'K','type':'INTEGER','not_null':True},
  {'name':'C','type':'CHAR(254)'},{'name':'V','type':'VARCHAR(3000)'}],
  'records':{'compress_every':3,'overflow_every':4,'delete_every':7},'generate':{'count':60,'seed':9}}]
d['backup']=[{'timestamp':'20240101000000','dir':'img','buffer_size':65536},
 {'timestamp':'20240102000000','dir':'zimg','buffer_size':65536,'compress':True}]
)";

// Where a kind of case lands: byte ranges of one file, read from the
// containers or from an image.
struct Target
{
    std::string strKind;
    std::string strFile;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    std::string strImageDir; // empty: the run reads the containers
};

// A column of a table descriptor as the pages hold it.
struct StoredColumn
{
    uint16_t usType = 0, usLength = 0, usOffset = 0, usFlags = 0;
};

// The descriptor of object usObject from its page 0 among the pages of
// strBytes (sector bits put back); none when no page 0 reads.
std::vector<StoredColumn> storedColumns(const std::string& strBytes, uint16_t usObject)
{
    std::vector<StoredColumn> columns;
    for (size_t ulAt = 0; ulAt + 4096 <= strBytes.size(); ulAt += 4096) {
        std::vector<uint8_t> page(strBytes.begin() + ptrdiff_t(ulAt), strBytes.begin() + ptrdiff_t(ulAt + 4096));
        obytes p(page.data(), page.size());
        if (get_be16(p, VRKTS_PH_LENGTH) != VRKTS_PH_DATA_LENGTH || get_u8(p, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_DATA ||
            get_be16(p, VRKTS_PH_OBJECT_ID) != usObject || get_be32(p, VRKTS_PH_OBJECT_PAGE) != 0)
            continue;
        sqlbRestaureBits(page.data(), 4096, page.data() + VRKTS_PH_CBITS);
        uint16_t usType = 0;
        const uint8_t* pRec = vrktsReadSlot(page.data(), 4096, 3, &usType);
        if (pRec == nullptr || usType != VRKTS_REC_NORMAL)
            return columns;
        obytes rec(pRec, get_be16(pRec + 2));
        for (int16_t i = 0; i < static_cast<int16_t>(get_be16(rec, 6)); i++) {
            size_t e = VRKTS_REC_HEADER + 8 * size_t(i);
            columns.push_back({get_be16(rec, e), get_be16(rec, e + 2), get_be16(rec, e + 6), get_be16(rec, e + 4)});
        }
        return columns;
    }
    return columns;
}

// The records a row's value can lie in.
enum class RecordKind
{
    Standard,
    Overflow,   // moved off its slot's page
    Compressed, // value-compressed
};

// A value of a packed type in a row: where its bytes and its null byte (0
// when not nullable, or none in the record) lie in the file, its column and
// its record's kind.
struct PackedValue
{
    uint64_t ullAt = 0, ullNull = 0;
    StoredColumn column;
    RecordKind kind = RecordKind::Standard;
};

bool isPackedType(uint16_t usType)
{
    return usType == VRKTS_COL_DECIMAL || usType == VRKTS_COL_DATE || usType == VRKTS_COL_TIME ||
           usType == VRKTS_COL_TIMESTAMP;
}

// The packed values of a value-compressed record at ullRecord of the file:
// its directory gives where each value the record holds lies.
void compressedValues(const uint8_t* pRec, uint64_t ullRecord, const std::vector<StoredColumn>& columns,
                      std::vector<PackedValue>* pvalues)
{
    size_t n = std::min<size_t>(get_be16(pRec + 6), columns.size());
    size_t ulIn = VRKTS_REC_HEADER + 2 * (n + 1), ulLength = get_be16(pRec + 2);
    for (size_t i = 0; i < n && ulIn < ulLength; i++) {
        uint16_t e = get_be16(pRec + VRKTS_REC_HEADER + 2 * i);
        const StoredColumn& c = columns[i];
        if ((e & 0x8000) != 0) {
            ulIn++; // the attribute byte of a NULL or a default
            continue;
        }
        uint32_t ulSize = vrktsColFixedSize(c.usType, c.usLength);
        bool boVar = c.usType == VRKTS_COL_VARCHAR || c.usType == VRKTS_COL_VARGRAPHIC ||
                     c.usType == VRKTS_COL_LONGVAR || c.usType == VRKTS_COL_LONGVARG || c.usType == VRKTS_COL_BLOB ||
                     c.usType == VRKTS_COL_CLOB || c.usType == VRKTS_COL_DBCLOB;
        if (boVar)
            ulSize = (get_be16(pRec + VRKTS_REC_HEADER + 2 * (i + 1)) & 0x7FFF) - (e & 0x7FFF);
        else if (isPackedType(c.usType))
            pvalues->push_back({ullRecord + ulIn, 0, c, RecordKind::Compressed});
        ulIn += ulSize;
    }
}

// Whether DB2 could hold the bytes as a value of the column's type, judged
// nibble by nibble: digits, the zero pad of an even precision and a sign of
// A to F for a DECIMAL; a day of its month, and a time of day up to 24.00.00,
// for the date-time types.
bool packedSound(const uint8_t* p, const StoredColumn& c)
{
    auto nibble = [p](int i) { return i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15; };
    if (c.usType == VRKTS_COL_DECIMAL) {
        int iPrecision = c.usLength >> 8, iNibbles = 2 * (iPrecision / 2 + 1);
        for (int i = 0; i < iNibbles - 1; i++)
            if (nibble(i) > (i == 0 && iPrecision % 2 == 0 ? 0 : 9))
                return false;
        return nibble(iNibbles - 1) >= 10;
    }
    int iBytes = c.usType == VRKTS_COL_DATE ? 4 : c.usType == VRKTS_COL_TIME ? 3 : 10;
    int v[10] = {};
    for (int i = 0; i < iBytes; i++) {
        if (nibble(2 * i) > 9 || nibble(2 * i + 1) > 9)
            return false;
        v[i] = nibble(2 * i) * 10 + nibble(2 * i + 1);
    }
    auto dateSound = [](const int* d) {
        int iYear = d[0] * 100 + d[1];
        bool boLeap = iYear % 4 == 0 && (iYear % 100 != 0 || iYear % 400 == 0);
        const int aiDays[13] = {0, 31, boLeap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return iYear >= 1 && d[2] >= 1 && d[2] <= 12 && d[3] >= 1 && d[3] <= aiDays[d[2]];
    };
    auto timeSound = [](const int* t, bool boRest) {
        return t[1] <= 59 && t[2] <= 59 && (t[0] < 24 || (t[0] == 24 && t[1] == 0 && t[2] == 0 && boRest));
    };
    if (c.usType == VRKTS_COL_DATE)
        return dateSound(v);
    if (c.usType == VRKTS_COL_TIME)
        return timeSound(v, true);
    return dateSound(v) && timeSound(v + 4, v[7] == 0 && v[8] == 0 && v[9] == 0);
}

// The bytes of the rows of object usObject among the pages of strBytes:
// the long-field and LOB descriptors (longs), and the fixed parts of the
// DECIMAL, DATE, TIME and TIMESTAMP values (packed), of standard records;
// the fixed parts that place the descriptors (places), the varying values
// (varying) and the packed values with their columns (values) when asked.
void rowParts(const std::string& strBytes, uint16_t usObject, const std::vector<StoredColumn>& columns,
              std::vector<std::pair<uint64_t, uint64_t>>* plongs, std::vector<std::pair<uint64_t, uint64_t>>* ppacked,
              std::vector<uint64_t>* pplaces = nullptr, std::vector<uint64_t>* pvarying = nullptr,
              std::vector<PackedValue>* pvalues = nullptr)
{
    for (size_t ulAt = 0; ulAt + 4096 <= strBytes.size(); ulAt += 4096) {
        std::vector<uint8_t> page(strBytes.begin() + ptrdiff_t(ulAt), strBytes.begin() + ptrdiff_t(ulAt + 4096));
        obytes p(page.data(), page.size());
        if (get_be16(p, VRKTS_PH_LENGTH) != VRKTS_PH_DATA_LENGTH || get_u8(p, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_DATA ||
            get_be16(p, VRKTS_PH_OBJECT_ID) != usObject)
            continue;
        sqlbRestaureBits(page.data(), 4096, page.data() + VRKTS_PH_CBITS);
        for (int16_t s = 0; s < vrktsGetSlotNumber(page.data(), 4096); s++) {
            uint16_t usType = 0;
            const uint8_t* pRec = vrktsReadSlot(page.data(), 4096, s, &usType);
            if (pRec == nullptr || (usType != VRKTS_REC_NORMAL && usType != VRKTS_REC_OVERFLOW) ||
                (get_be32(p, VRKTS_PH_OBJECT_PAGE) == 0 && s < 4))
                continue;
            if (pRec[4] == 2 && pvalues != nullptr)
                compressedValues(pRec, ulAt + uint64_t(pRec - page.data()), columns, pvalues);
            if (pRec[4] != 1)
                continue;
            RecordKind kind = usType == VRKTS_REC_OVERFLOW ? RecordKind::Overflow : RecordKind::Standard;
            uint64_t ullData = ulAt + uint64_t(pRec - page.data()) + VRKTS_REC_HEADER;
            uint16_t usFixed = get_be16(pRec + 6);
            for (const StoredColumn& c : columns) {
                if (c.usOffset >= usFixed)
                    continue;
                bool boLong = c.usType == VRKTS_COL_LONGVAR || c.usType == VRKTS_COL_LONGVARG ||
                              c.usType == VRKTS_COL_BLOB || c.usType == VRKTS_COL_CLOB || c.usType == VRKTS_COL_DBCLOB;
                if (boLong) {
                    uint16_t usDesc = get_be16(pRec + VRKTS_REC_HEADER + c.usOffset);
                    uint16_t usLen = get_be16(pRec + VRKTS_REC_HEADER + c.usOffset + 2);
                    if (usLen != 0)
                        plongs->push_back({ullData + usDesc, ullData + usDesc + usLen});
                    if (usLen != 0 && pplaces != nullptr)
                        pplaces->push_back(ullData + c.usOffset);
                } else if ((c.usType == VRKTS_COL_VARCHAR || c.usType == VRKTS_COL_VARGRAPHIC) && pvarying != nullptr) {
                    pvarying->push_back(ullData + c.usOffset);
                } else if (c.usType == VRKTS_COL_DECIMAL || c.usType == VRKTS_COL_DATE || c.usType == VRKTS_COL_TIME ||
                           c.usType == VRKTS_COL_TIMESTAMP) {
                    uint32_t ulSize = vrktsColFixedSize(c.usType, c.usLength);
                    ppacked->push_back({ullData + c.usOffset, ullData + c.usOffset + ulSize});
                    if (pvalues != nullptr)
                        pvalues->push_back({ullData + c.usOffset,
                                            (c.usFlags & VRKTS_COL_F_NULLABLE) != 0 ? ullData + c.usOffset + ulSize : 0,
                                            c, kind});
                }
            }
        }
    }
}

// The objects of the first file of backup iBackup, as its manifest lists
// them: header position, data size, type.

// The image objects that hold tables' pages and the tablespaces' records.
const std::vector<int> kTableObjects = {
    OBJ_T_DAT,      OBJ_T_LF,       OBJ_T_LOB,     OBJ_T_LOBA,    OBJ_T_TABLESPACE_TABLE,
    OBJ_T_DMS_DATA, OBJ_T_DMS_LONG, OBJ_T_DMS_LOB, OBJ_T_SMS_LOB, OBJ_T_SMS_LONG};

// Where in an image's objects a target lies.
enum class ObjectPart
{
    Header, // the 512-byte header
    Data,   // what follows it
    Whole,
};

// The part of the image's objects of the types given (of one tablespace, when
// iTablespace is not -1), as ranges of the file.
std::vector<std::pair<uint64_t, uint64_t>> objectRanges(const std::vector<ListedObject>& objects,
                                                        const std::vector<int>& types, ObjectPart part,
                                                        int iTablespace = -1)
{
    std::vector<std::pair<uint64_t, uint64_t>> v;
    for (const ListedObject& o : objects) {
        if (std::find(types.begin(), types.end(), o.iType) == types.end() ||
            (iTablespace >= 0 && o.iTablespace != iTablespace))
            continue;
        uint64_t ullData = o.ullPos + VRKBK_OBJ_HEADER_SIZE, ullEnd = ullData + o.ulSize;
        if (part == ObjectPart::Header)
            v.push_back({o.ullPos, ullData});
        else if (part == ObjectPart::Whole)
            v.push_back({o.ullPos, ullEnd});
        else if (o.ulSize > 0)
            v.push_back({ullData, ullEnd});
    }
    return v;
}

// The rows of every VRKU410I of a run.
int allUnloadedRows(const std::string& strOutput)
{
    static const std::regex count("VRKU410I ZAL UTILITY HAS UNLOADED ([0-9]+) ROWS");
    int iRows = 0;
    for (std::sregex_iterator it(strOutput.begin(), strOutput.end(), count), end; it != end; ++it)
        iRows += std::stoi((*it)[1]);
    return iRows;
}

// Cases by target, and how they ended.
struct TargetTally
{
    struct Ends
    {
        int iCases = 0, iSound = 0, iNamed = 0, iChanged = 0, iLost = 0;
        std::vector<std::string> changed;
    };
    std::map<std::string, Ends> byTarget;

    void add(const std::string& strKind, bool boNamed, bool boSound, bool boChanged, const std::string& strCase)
    {
        Ends& e = byTarget[strKind];
        e.iCases++;
        (boNamed ? e.iNamed : boSound ? e.iSound : boChanged ? e.iChanged : e.iLost)++;
        if (!boNamed && !boSound && boChanged)
            e.changed.push_back(strCase);
    }

    std::string report() const
    {
        std::ostringstream out;
        for (const auto& [strKind, e] : byTarget) {
            out << "  " << strKind << ": " << e.iCases << " cases, " << e.iSound << " sound, " << e.iNamed << " named, "
                << e.iChanged << " values changed, " << e.iLost << " rows lost\n";
            for (const std::string& s : e.changed)
                out << "    changed: " << s;
        }
        return out.str();
    }
};

// Tablespaces and the tables of schema F unloaded from them.
using Unloads = std::vector<std::pair<const char*, const char*>>;

// The tablespaces and tables of each fuzzer run.
const Unloads kUnloads = {{"DMS1", "L"}, {"SMS1", "S"}, {"DMS32", "W"}};

// A control text that unloads every table of the list into strOutDir/<TS>.del,
// from the containers, or catalog and pages from the image directory.
std::string unloadControl(const std::string& strImageDir, const Unloads& unloads, const std::string& strOutDir)
{
    std::string strFrom = " FROM \"" + strImageDir + "\";\n";
    std::string str =
        strImageDir.empty()
            ? "GLOBAL LOCK NO QUIESCE NO;\n"
            : "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO\n USING BACKUP CATALOG SAMPLE" + strFrom + ";\n";
    for (const auto& [pzcTs, pzcTable] : unloads) {
        str += std::string("UNLOAD TABLESPACE ") + pzcTs + "\n";
        if (!strImageDir.empty())
            str += " USING BACKUP DATABASE SAMPLE" + strFrom;
        str += std::string("  SELECT * FROM F.") + pzcTable + ";\n  OUTPUT(\"" + strOutDir + "/" + pzcTs +
               ".del\")\n  FORMAT DEL CCSID(1208);\n";
    }
    return str;
}

// The one image file of a directory; empty when it holds another number.
std::string imageFile(const std::string& strDir)
{
    std::vector<fs::path> images;
    for (const auto& e : fs::directory_iterator(strDir))
        images.push_back(e.path());
    return images.size() == 1 ? images[0].string() : "";
}

class Db2zalStorageFuzz : public Db2zalFuzz
{};

// The table's id in its tablespace and the node's database directory.
std::pair<std::string, int> tableWhere(const std::string& strDb, const std::string& strTable)
{
    std::string strWhere = strDb + "/where.txt";
    std::string strCommand = "/usr/bin/python3 -c 'import json,sys\nb=json.load(open(sys.argv[1]))\n"
                             "p=b[\"partitions\"][0]\nprint(p[\"dbdir\"], p[\"tables\"][sys.argv[2]][\"id\"])' " +
                             quote(strDb + "/build.json") + " " + strTable + " >" + quote(strWhere);
    if (std::system(strCommand.c_str()) != 0)
        return {"", 0};
    std::istringstream where(readFile(strWhere));
    std::pair<std::string, int> r;
    where >> r.first >> r.second;
    return r;
}

class Db2zalStorageDamage : public Db2zalFixture
{};

TEST_P(Db2zalStorageFuzz, EveryAimedMutationEndsSoundOrNamedWithLevel8)
{
    // Each shard changes files of its own database.
    std::string strDb = buildSample("small", "stfuzz" + std::to_string(GetParam()), gpzcStorageTables);
    auto [strDbDir, iDms] = tableWhere(strDb, "F.L");
    int iSms = tableWhere(strDb, "F.S").second;
    ASSERT_GT(iSms, 0);
    char acSms[32];
    std::snprintf(acSms, sizeof acSms, "SQL%05d", iSms);
    const std::string strD0 = strDbDir + "/d0", strL0 = strDbDir + "/l0";
    const std::string strSmsDat = strDbDir + "/s0/" + acSms + ".DAT";
    auto whole = [](const std::string& f) { return std::vector<std::pair<uint64_t, uint64_t>>{{0, fs::file_size(f)}}; };

    std::vector<Target> targets;
    // The rows' packed values in each file, to judge what a case made of them.
    std::map<std::string, std::vector<PackedValue>> values;
    {
        std::string strD0Bytes = readFile(strD0), strSmsBytes = readFile(strSmsDat);
        std::vector<std::pair<uint64_t, uint64_t>> dmsLongs, dmsPacked, smsLongs, smsPacked, dmsOther, dmsPlaces,
            smsPlaces;
        std::vector<uint64_t> longPlaces, varyingPlaces;
        rowParts(strD0Bytes, static_cast<uint16_t>(iDms), storedColumns(strD0Bytes, static_cast<uint16_t>(iDms)),
                 &dmsLongs, &dmsPacked, &longPlaces, &varyingPlaces, &values[strD0]);
        for (uint64_t ull : longPlaces)
            dmsPlaces.push_back({ull, ull + 4});
        for (uint64_t ull : varyingPlaces)
            dmsPlaces.push_back({ull, ull + 4});
        longPlaces.clear();
        varyingPlaces.clear();
        rowParts(strSmsBytes, static_cast<uint16_t>(iSms), storedColumns(strSmsBytes, static_cast<uint16_t>(iSms)),
                 &smsLongs, &smsPacked, &longPlaces, &varyingPlaces, &values[strSmsDat]);
        // A change to a value-compressed record moves its values with its
        // directory: only the fixed places are judged.
        for (auto& [strFile, v] : values)
            std::erase_if(v, [](const PackedValue& pv) { return pv.kind == RecordKind::Compressed; });
        for (uint64_t ull : longPlaces)
            smsPlaces.push_back({ull, ull + 4});
        for (uint64_t ull : varyingPlaces)
            smsPlaces.push_back({ull, ull + 4});
        // The DMS container's pages other than the table's data pages.
        for (size_t ulAt = 0; ulAt + 4096 <= strD0Bytes.size(); ulAt += 4096) {
            obytes p(reinterpret_cast<const uint8_t*>(strD0Bytes.data()) + ulAt, 4096);
            if (get_be16(p, VRKTS_PH_LENGTH) == VRKTS_PH_DATA_LENGTH &&
                get_u8(p, VRKTS_PH_OBJECT_TYPE) == VRKTS_OBJ_DATA && get_be16(p, VRKTS_PH_OBJECT_ID) == iDms)
                continue;
            // Their headers and first entries: the rest is mostly unused.
            if (get_be16(p, VRKTS_PH_LENGTH) != VRKTS_UNFORMATTED)
                dmsOther.push_back({ulAt, ulAt + 256});
        }
        ASSERT_FALSE(dmsLongs.empty());
        ASSERT_FALSE(smsLongs.empty());
        ASSERT_FALSE(dmsOther.empty());
        targets.push_back({"DMS row: long-field and LOB descriptors", strD0, dmsLongs, ""});
        targets.push_back({"SMS row: long-field and LOB descriptors", strSmsDat, smsLongs, ""});
        targets.push_back({"DMS row: packed values", strD0, dmsPacked, ""});
        targets.push_back({"SMS row: packed values", strSmsDat, smsPacked, ""});
        targets.push_back({"DMS row: places of varying and long values", strD0, dmsPlaces, ""});
        targets.push_back({"SMS row: places of varying and long values", strSmsDat, smsPlaces, ""});
        targets.push_back({"DMS container: maps, object table, own pages", strD0, dmsOther, ""});
        targets.push_back({"long tablespace container", strL0, whole(strL0), ""});
        for (const char* pzcFile : {"/w0", "/w1"})
            targets.push_back({"32 KiB DMS containers", strDbDir + pzcFile, whole(strDbDir + pzcFile), ""});
        for (const char* pzcExt : {".LF", ".LB", ".LBA"}) {
            std::string strFile = strDbDir + "/s0/" + acSms + pzcExt;
            if (fs::exists(strFile) && fs::file_size(strFile) > 0)
                targets.push_back({std::string("SMS ") + pzcExt + " file", strFile, whole(strFile), ""});
        }
    }
    for (int iBackup : {0, 1}) {
        std::string strDir = strDb + (iBackup == 0 ? "/img" : "/zimg");
        std::string strImage = imageFile(strDir);
        ASSERT_FALSE(strImage.empty()) << strDir;
        std::vector<ListedObject> objects = listedObjects(strDb + "/backup.json", iBackup);
        ASSERT_FALSE(objects.empty());
        if (iBackup == 0) {
            targets.push_back({"image: DMS data objects", strImage,
                               objectRanges(objects, {OBJ_T_DMS_DATA}, ObjectPart::Data), strDir});
            targets.push_back({"image: DMS long objects", strImage,
                               objectRanges(objects, {OBJ_T_DMS_LONG, OBJ_T_DMS_LOB}, ObjectPart::Data), strDir});
            targets.push_back({"image: SMS long-field and LOB objects", strImage,
                               objectRanges(objects, {OBJ_T_LF, OBJ_T_LOB, OBJ_T_LOBA, OBJ_T_SMS_LOB, OBJ_T_SMS_LONG},
                                            ObjectPart::Data),
                               strDir});
            targets.push_back(
                {"image: catalog pages", strImage, objectRanges(objects, {OBJ_T_DAT}, ObjectPart::Data, 0), strDir});
            targets.push_back(
                {"image: object headers", strImage, objectRanges(objects, kTableObjects, ObjectPart::Header), strDir});
        } else {
            targets.push_back({"compressed image: its objects", strImage,
                               objectRanges(objects, kTableObjects, ObjectPart::Whole), strDir});
        }
    }
    for (const Target& t : targets)
        ASSERT_FALSE(t.ranges.empty()) << t.strKind;

    std::string strStage = gstrRoot + "/stage";
    fs::create_directories(strStage);
    const std::string strBefore = "echo 'stagedir = " + strStage + "' >>top/cfg/db2zal.cfg\n" + kAllocationBoundCfg;
    auto outputs = [&]() {
        std::vector<std::string> v;
        for (const auto& [pzcTs, pzcTable] : kUnloads) {
            std::string strFile = gstrRoot + "/" + pzcTs + ".del";
            std::vector<std::string> lines =
                fs::exists(strFile) ? sortedLines(readFile(strFile)) : std::vector<std::string>();
            v.insert(v.end(), lines.begin(), lines.end());
            fs::remove(strFile);
        }
        return v;
    };
    strRunEnv = allocationBoundEnv(inputBytes(strDb));
    const int kRows = 140;
    std::map<std::string, std::vector<std::string>> sound;
    for (const std::string& strImageDir : {std::string(), strDb + "/img", strDb + "/zimg"}) {
        Result r = run(strDb, unloadControl(strImageDir, kUnloads, gstrRoot), strBefore);
        ASSERT_EQ(r.iStatus, 0) << r.strOutput;
        sound[strImageDir] = outputs();
        ASSERT_EQ(allUnloadedRows(r.strOutput), kRows) << r.strOutput;
    }
    ASSERT_EQ(sound[strDb + "/img"], sound[""]);
    ASSERT_EQ(sound[strDb + "/zimg"], sound[""]);

    std::pair<int, int> range = shardCases(GetParam());
    FuzzTally tally;
    TargetTally byTarget;
    std::vector<std::string> unseenPacked;
    for (int i = range.first; i < range.second; i++) {
        // Seeded by the case, so that a case is the same in any shard.
        std::mt19937 rng(9100 + i);
        const Target& t = targets[size_t(i) % targets.size()];
        const auto& [ullFrom, ullTo] = t.ranges[rng() % t.ranges.size()];
        uint64_t ullAt = ullFrom + rng() % (ullTo - ullFrom);
        std::string original = readFile(t.strFile).substr(ullAt, 4);
        std::string changed = original;
        if (rng() % 2 == 0 || original.size() < 4) {
            changed[0] = static_cast<char>(changed[0] ^ (1u << (rng() % 8)));
            changed.resize(1);
            original.resize(1);
        } else {
            // A telling word, or the one there a little off.
            obytes word(reinterpret_cast<const uint8_t*>(original.data()), 4);
            uint32_t ulWas = get_be32(word, 0);
            const uint32_t aul[] = {0,
                                    0xFFFFFFFF,
                                    0x7FFFFFFF,
                                    0x80000000,
                                    1,
                                    ulWas + 1,
                                    ulWas - 1,
                                    ulWas ^ 0x100,
                                    static_cast<uint32_t>(rng())};
            uint32_t ul = aul[rng() % std::size(aul)];
            changed = {char(ul >> 24), char(ul >> 16), char(ul >> 8), char(ul)};
            if (rng() % 2 == 0) { // a 16-bit field
                changed.resize(2);
                original.resize(2);
                changed[0] = char(ul >> 8);
                changed[1] = char(ul);
            }
        }
        if (changed == original)
            continue;
        // Whether the change made a packed value that is not NULL into bytes
        // that DB2 cannot hold, as the reader sees them (sector bits back).
        bool boUnsound = false;
        if (auto it = values.find(t.strFile); it != values.end()) {
            std::string strPage = readFile(t.strFile).substr(ullAt / 4096 * 4096, 4096);
            strPage.replace(ullAt % 4096, changed.size(), changed.substr(0, 4096 - ullAt % 4096));
            auto* pPage = reinterpret_cast<uint8_t*>(strPage.data());
            sqlbRestaureBits(pPage, 4096, pPage + VRKTS_PH_CBITS);
            uint64_t ullPage = ullAt / 4096 * 4096;
            for (const PackedValue& v : it->second) {
                uint32_t ulSize = vrktsColFixedSize(v.column.usType, v.column.usLength);
                if (v.ullAt / 4096 * 4096 != ullPage || v.ullAt >= ullAt + changed.size() || v.ullAt + ulSize <= ullAt)
                    continue;
                bool boNull = v.ullNull != 0 && pPage[v.ullNull - ullPage] != 0;
                boUnsound = boUnsound || (!boNull && !packedSound(pPage + (v.ullAt - ullPage), v.column));
            }
        }
        std::fstream file(t.strFile, std::ios::binary | std::ios::in | std::ios::out);
        ASSERT_TRUE(file.is_open()) << t.strFile;
        file.seekp(static_cast<std::streamoff>(ullAt));
        file.write(changed.data(), static_cast<std::streamsize>(changed.size()));
        file.close();
        auto hex = [](const std::string& str) {
            std::string strHex;
            for (unsigned char uc : str)
                strHex += {"0123456789ABCDEF"[uc >> 4], "0123456789ABCDEF"[uc & 15]};
            return strHex;
        };
        char acCase[320];
        std::snprintf(acCase, sizeof acCase, "case %d: %s, byte %llu of %s (%llu into its range): %s to %s\n", i,
                      t.strKind.c_str(), (unsigned long long)ullAt, fs::path(t.strFile).filename().c_str(),
                      (unsigned long long)(ullAt - ullFrom), hex(original).c_str(), hex(changed).c_str());
        SCOPED_TRACE(acCase);
        Result r = run(strDb, unloadControl(t.strImageDir, kUnloads, gstrRoot), strBefore);
        file.open(t.strFile, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(ullAt));
        file.write(original.data(), static_cast<std::streamsize>(original.size()));
        file.close();
        ASSERT_GE(r.iStatus, 0) << r.strOutput;
        ASSERT_LT(r.iStatus, 128) << r.strOutput;
        ASSERT_FALSE(sanitizerReported(r.strOutput)) << r.strOutput;
        std::vector<std::string> out = outputs();
        const std::vector<std::string>& expected = sound[t.strImageDir];
        bool boCount = allUnloadedRows(r.strOutput) == kRows;
        tally.add(r.iStatus, out == expected, boCount, acCase);
        // A packed value that DB2 cannot hold is damage the run can see.
        if (boUnsound && r.iStatus < 8 && out != expected)
            unseenPacked.push_back(acCase);
        tally.checkNames(r.strOutput, acCase);
        byTarget.add(t.strKind, r.iStatus >= 8, out == expected, boCount, acCase);
        EXPECT_TRUE(fs::is_empty(strStage)) << r.strOutput;
    }
    std::string strReport = tally.report("aimed storage bytes", range) + byTarget.report();
    std::cout << strReport;
    EXPECT_EQ(tally.iLost, 0) << strReport;
    EXPECT_EQ(tally.iNameless, 0) << strReport;
    EXPECT_EQ(unseenPacked, std::vector<std::string>()) << "packed values that no DB2 value has, written unseen";
}

// A varying value, or a long-field or LOB descriptor, that its column's
// place in the row puts into the fixed part or past the record, cuts short
// or makes longer than its column: the record's lengths hold, its values do
// not; the run says where.
TEST_F(Db2zalStorageDamage, ARowsValuePlacedOutsideItsVaryingPartIsNamedWithPageAndSlot)
{
    std::string strDb = buildSample("small", "stplaces", gpzcStorageTables);
    auto [strDbDir, iId] = tableWhere(strDb, "F.L");
    ASSERT_GT(iId, 0);
    std::string strD0 = strDbDir + "/d0";
    const std::string strSound = readFile(strD0);
    std::vector<std::pair<uint64_t, uint64_t>> longs, packed;
    std::vector<uint64_t> places, varying;
    rowParts(strSound, static_cast<uint16_t>(iId), storedColumns(strSound, static_cast<uint16_t>(iId)), &longs, &packed,
             &places, &varying);
    ASSERT_FALSE(places.empty());
    // V VARCHAR(30) of a row whose record holds 31 bytes from V's text on,
    // its place clear of the sectors' check bits.
    uint64_t ullVarying = 0;
    uint16_t usOffset = 0, usLength = 0;
    for (uint64_t ull : varying) {
        obytes slot(reinterpret_cast<const uint8_t*>(strSound.data()) + ull, 4);
        if (get_be16(slot, 2) > 0 && get_be16(slot, 2) < 30 && ull % 512 > 8 && ull % 512 < 500) {
            ullVarying = ull;
            usOffset = get_be16(slot, 0);
            usLength = get_be16(slot, 2);
            break;
        }
    }
    ASSERT_NE(ullVarying, 0u);
    const std::string strOutside = "a varying value of its record lies outside the record's varying part)";
    obytes longSlot(reinterpret_cast<const uint8_t*>(strSound.data()) + places[0], 4);
    struct Case
    {
        const char* pzcWhat;
        uint64_t ullPlace;
        uint16_t usOffset, usLength;
        std::string strWhy;
    };
    const Case cases[] = {
        {"VARCHAR longer than its column", ullVarying, usOffset, 31,
         "a value of its record lies outside the record or its column)"},
        {"VARCHAR in the fixed part", ullVarying, 0, usLength, strOutside},
        {"VARCHAR past the record", ullVarying, 0xFFF0, usLength, strOutside},
        {"long descriptor cut short", places[0], get_be16(longSlot, 0), 4,
         "a long-field or LOB descriptor of its record is cut short or lies outside it)"},
        {"long descriptor past the record", places[0], get_be16(longSlot, 0), 0x7FF0, strOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        std::string strChanged = strSound;
        put_be16(reinterpret_cast<uint8_t*>(strChanged.data()) + c.ullPlace, c.usOffset);
        put_be16(reinterpret_cast<uint8_t*>(strChanged.data()) + c.ullPlace + 2, c.usLength);
        std::ofstream(strD0, std::ios::binary | std::ios::trunc) << strChanged;
        Result r = run(strDb, unloadControl("", {{"DMS1", "L"}}, gstrRoot));
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU347E read FAILURE ON FILE table F.L (damaged: page "), std::string::npos)
            << r.strOutput;
        EXPECT_NE(r.strOutput.find(c.strWhy), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
    }
}

// A packed value that no DB2 value has: its column, its bytes and where it
// lies are named whatever the format prints or copies of it, whether a WHERE
// or nothing at all reads it, whether its record is standard, moved off its
// page or value-compressed, read from the container or from the image. The
// forms DB2 writes besides the usual ones still unload.
TEST_F(Db2zalStorageDamage, APackedValueThatNoDb2ValueHasIsNamedInEveryFormat)
{
    std::string strDb = buildSample("small", "stpacked", gpzcStorageTables);
    auto [strDbDir, iId] = tableWhere(strDb, "F.L");
    ASSERT_GT(iId, 0);
    std::string strD0 = strDbDir + "/d0";
    const std::string strSound = readFile(strD0);
    const std::string strImageDir = strDb + "/img", strImage = imageFile(strImageDir);
    ASSERT_FALSE(strImage.empty());
    const std::string strImageSound = readFile(strImage);
    std::vector<std::pair<uint64_t, uint64_t>> longs, packed;
    std::vector<PackedValue> values;
    rowParts(strSound, static_cast<uint16_t>(iId), storedColumns(strSound, static_cast<uint16_t>(iId)), &longs, &packed,
             nullptr, nullptr, &values);
    // A value of each type and record kind that is not NULL, clear of the
    // sectors' check bits.
    std::map<std::pair<RecordKind, uint16_t>, uint64_t> at;
    for (const PackedValue& v : values)
        if ((v.ullNull == 0 || strSound[v.ullNull] == 0) && v.ullAt % 512 > 8 && v.ullAt % 512 < 480)
            at.emplace(std::make_pair(v.kind, v.column.usType), v.ullAt);
    for (RecordKind kind : {RecordKind::Standard, RecordKind::Overflow, RecordKind::Compressed})
        for (uint16_t usType : {VRKTS_COL_DECIMAL, VRKTS_COL_DATE, VRKTS_COL_TIME, VRKTS_COL_TIMESTAMP})
            ASSERT_EQ(at.count({kind, usType}), 1u) << static_cast<int>(kind) << " " << usType;
    // The same bytes in the image: its page is the container's.
    auto inImage = [&](uint64_t ullAt) {
        size_t ulPage = strImageSound.find(strSound.substr(ullAt / 4096 * 4096, 4096));
        return ulPage == std::string::npos ? ulPage : ulPage + ullAt % 4096;
    };
    struct Case
    {
        const char* pzcWhat;
        RecordKind kind;
        uint16_t usType;
        std::vector<uint8_t> bytes;
        const char* pzcSelect; // and the format
        std::string strWhy;    // empty: the value is DB2's, and unloads
    };
    const RecordKind S = RecordKind::Standard, O = RecordKind::Overflow, C = RecordKind::Compressed;
    const std::string strAll = "SELECT K, D, DT, TM, TS FROM F.L;\n  OUTPUT(\"" + gstrRoot + "/p.out\")\n  FORMAT ";
    const std::string strDel = strAll + "DEL CCSID(1208)";
    const std::string strDecimal = "column D of its record holds X'00012A456C', which is no DECIMAL(9,2) value";
    const Case cases[] = {
        {"digit above 9", S, VRKTS_COL_DECIMAL, {0x00, 0x01, 0x2A, 0x45, 0x6C}, "DEL", strDecimal},
        {"digit in the sign",
         S,
         VRKTS_COL_DECIMAL,
         {0x00, 0x01, 0x23, 0x45, 0x69},
         "DEL",
         "column D of its record holds X'0001234569', which is no DECIMAL(9,2) value"},
        {"copied by IXF", S, VRKTS_COL_DECIMAL, {0x00, 0x01, 0x2A, 0x45, 0x6C}, "IXF", strDecimal},
        {"copied by DSNTIAUL",
         S,
         VRKTS_COL_DECIMAL,
         {0x00, 0x01, 0x23, 0x45, 0x60},
         "DSNTIAUL",
         "column D of its record holds X'0001234560', which is no DECIMAL(9,2) value"},
        {"read by a WHERE only", S, VRKTS_COL_DECIMAL, {0x00, 0x01, 0x2A, 0x45, 0x6C}, "WHERE", strDecimal},
        {"moved off its page", O, VRKTS_COL_DECIMAL, {0x00, 0x01, 0x2A, 0x45, 0x6C}, "ASC", strDecimal},
        {"value-compressed", C, VRKTS_COL_DECIMAL, {0x00, 0x01, 0x2A, 0x45, 0x6C}, "DEL", strDecimal},
        {"month 13",
         S,
         VRKTS_COL_DATE,
         {0x20, 0x24, 0x13, 0x01},
         "ASC",
         "column DT of its record holds X'20241301', which is no DATE value"},
        {"30 February",
         C,
         VRKTS_COL_DATE,
         {0x20, 0x24, 0x02, 0x30},
         "IXF",
         "column DT of its record holds X'20240230', which is no DATE value"},
        {"hour 25",
         S,
         VRKTS_COL_TIME,
         {0x25, 0x00, 0x00},
         "IXF",
         "column TM of its record holds X'250000', which is no TIME value"},
        {"minute 61",
         O,
         VRKTS_COL_TIME,
         {0x12, 0x61, 0x00},
         "DEL",
         "column TM of its record holds X'126100', which is no TIME value"},
        {"microsecond nibble",
         S,
         VRKTS_COL_TIMESTAMP,
         {0x20, 0x24, 0x01, 0x31, 0x12, 0x00, 0x00, 0x00, 0x0F, 0x00},
         "DSNTIAUL",
         "column TS of its record holds X'20240131120000000F00', which is no TIMESTAMP value"},
        {"24.00.00 and a microsecond",
         C,
         VRKTS_COL_TIMESTAMP,
         {0x20, 0x24, 0x01, 0x31, 0x24, 0x00, 0x00, 0x00, 0x00, 0x01},
         "DEL",
         "column TS of its record holds X'20240131240000000001', which is no TIMESTAMP value"},
        {"sign F", S, VRKTS_COL_DECIMAL, {0x00, 0x01, 0x23, 0x45, 0x6F}, "DEL", ""},
        {"sign A", O, VRKTS_COL_DECIMAL, {0x00, 0x01, 0x23, 0x45, 0x6A}, "IXF", ""},
        {"sign B", C, VRKTS_COL_DECIMAL, {0x00, 0x01, 0x23, 0x45, 0x6B}, "DSNTIAUL", ""},
        {"24.00.00", S, VRKTS_COL_TIME, {0x24, 0x00, 0x00}, "ASC", ""},
        {"29 February of a leap year", S, VRKTS_COL_DATE, {0x20, 0x24, 0x02, 0x29}, "DEL", ""},
        {"29 February of 2000", C, VRKTS_COL_DATE, {0x20, 0x00, 0x02, 0x29}, "DEL", ""},
        {"the first and the last day",
         O,
         VRKTS_COL_TIMESTAMP,
         {0x99, 0x99, 0x12, 0x31, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00},
         "DEL",
         ""},
    };
    const std::string strFromImage = " FROM \"" + strImageDir + "\";\n";
    const std::string strGlobal = "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE DMS1\n  ";
    const std::string strImageGlobal = "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO\n USING BACKUP CATALOG SAMPLE" +
                                       strFromImage + ";\nUNLOAD TABLESPACE DMS1\n USING BACKUP DATABASE SAMPLE" +
                                       strFromImage + "  ";
    Result sound = run(strDb, strGlobal + strDel + ";\n");
    ASSERT_EQ(sound.iStatus, 0) << sound.strOutput;
    int iRows = unloadedRows(sound.strOutput);
    ASSERT_GT(iRows, 0) << sound.strOutput;
    for (const Case& c : cases) {
        uint64_t ullAt = at[{c.kind, c.usType}];
        std::string strChanged = strSound, strImageChanged = strImageSound;
        std::copy(c.bytes.begin(), c.bytes.end(), strChanged.begin() + ptrdiff_t(ullAt));
        size_t ulImageAt = inImage(ullAt);
        ASSERT_NE(ulImageAt, std::string::npos) << c.pzcWhat;
        std::copy(c.bytes.begin(), c.bytes.end(), strImageChanged.begin() + ptrdiff_t(ulImageAt));
        std::string strFormat = c.pzcSelect;
        std::string strSelect =
            strFormat == "WHERE" ? "SELECT K FROM F.L WHERE D > 0;\n  OUTPUT(\"" + gstrRoot + "/p.out\")\n  FORMAT DEL"
            : strFormat == "DEL" ? strDel
            : strFormat == "DSNTIAUL" ? strAll + "DSNTIAUL LOADFILE(\"" + gstrRoot + "/p.load\")"
                                      : strAll + strFormat;
        for (bool boImage : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcWhat) + (boImage ? ", from the image" : ", from the container"));
            std::ofstream(strD0, std::ios::binary | std::ios::trunc) << (boImage ? strSound : strChanged);
            std::ofstream(strImage, std::ios::binary | std::ios::trunc) << (boImage ? strImageChanged : strImageSound);
            Result r = run(strDb, (boImage ? strImageGlobal : strGlobal) + strSelect + ";\n");
            fs::remove(gstrRoot + "/p.out");
            fs::remove(gstrRoot + "/p.load");
            if (c.strWhy.empty()) {
                EXPECT_EQ(r.iStatus, 0) << r.strOutput;
                EXPECT_EQ(unloadedRows(r.strOutput), iRows) << r.strOutput;
                continue;
            }
            EXPECT_GE(r.iStatus, 8) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU347E read FAILURE ON FILE table F.L (damaged: page "), std::string::npos)
                << r.strOutput;
            EXPECT_NE(r.strOutput.find(c.strWhy), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        }
    }
}

// Damage of the image's SYSCOLUMNS pages, done to each page of the object in
// turn; the catalog's loader names it rather than lose the table's columns.
TEST_F(Db2zalStorageDamage, DamagedCatalogRowsInAnImageAreNamed)
{
    std::string strDb = buildSample("small", "stcatalog", gpzcStorageTables);
    std::string strImage = imageFile(strDb + "/img");
    ASSERT_FALSE(strImage.empty());
    const std::string strSound = readFile(strImage);
    // Each takes a page of the object, 4,096 bytes, and tells whether it changed it.
    using Change = bool (*)(uint8_t * pPage);
    struct Case
    {
        const char* pzcWhat;
        Change change;
        std::vector<const char*> messages;
    };
    const Case cases[] = {
        // Every text placed at the row's start: other columns' bytes as names.
        {"texts in the fixed part",
         [](uint8_t* pPage) {
             std::string strPage(reinterpret_cast<char*>(pPage), 4096);
             std::vector<std::pair<uint64_t, uint64_t>> longs, packed;
             std::vector<uint64_t> places, varying;
             rowParts(strPage, 5, storedColumns(strPage, 5), &longs, &packed, &places, &varying);
             for (uint64_t ull : varying)
                 put_be16(pPage + ull, 0);
             return !varying.empty();
         },
         {"SYSIBM.SYSCOLUMNS of the image (damaged: a row: a text lies in the record's fixed part)"}},
        // Every row gone as if deleted; page 0 keeps its control records.
        {"rows gone",
         [](uint8_t* pPage) {
             put_be16(pPage + VRKTS_PH_DATA_LENGTH, get_be32(obytes(pPage, 4096), VRKTS_PH_OBJECT_PAGE) == 0 ? 4 : 0);
             return true;
         },
         {"VRKU353I NO COLUMN FOUND FOR THE TABLE F.S",
          "backup catalog (damaged: table F.S: COLCOUNT is 9 but no column was found)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        std::string strBytes = strSound;
        int iChanged = 0;
        // SYSCOLUMNS is object 5 of the catalog's tablespace; only its page 0
        // has the descriptor that places the texts.
        for (const ListedObject& o : listedObjects(strDb + "/backup.json", 0)) {
            if (o.iType != OBJ_T_DAT || o.iTablespace != 0 || o.iToken != 5)
                continue;
            for (uint64_t ull = 0; ull + 4096 <= o.ulSize; ull += 4096)
                iChanged +=
                    c.change(reinterpret_cast<uint8_t*>(strBytes.data()) + o.ullPos + VRKBK_OBJ_HEADER_SIZE + ull);
        }
        ASSERT_GT(iChanged, 0);
        std::ofstream(strImage, std::ios::binary | std::ios::trunc) << strBytes;
        Result r = run(strDb, unloadControl(strDb + "/img", {{"SMS1", "S"}}, gstrRoot));
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        for (const char* pzc : c.messages)
            EXPECT_NE(r.strOutput.find(pzc), std::string::npos) << pzc << "\n" << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
    }
}

// The last piece of the 32 KiB DMS tablespace's data in the image, its type
// lost: the image reads to its end without a fault, and the page count of
// the table's page 0 tells the pages that never came.
TEST_F(Db2zalStorageDamage, ADmsPieceOfAnImageWhoseTypeIsLostIsNamed)
{
    std::string strDb = buildSample("small", "stpiece", gpzcStorageTables);
    std::string strImage = imageFile(strDb + "/img");
    ASSERT_FALSE(strImage.empty());
    std::string strBytes = readFile(strImage);
    uint64_t ullLast = 0;
    for (const ListedObject& o : listedObjects(strDb + "/backup.json", 0))
        if (o.iType == OBJ_T_DMS_DATA)
            ullLast = o.ullPos;
    ASSERT_NE(ullLast, 0u);
    strBytes[ullLast + OBJ_TYPE] = 0x4C;
    std::ofstream(strImage, std::ios::binary | std::ios::trunc) << strBytes;
    Result r = run(strDb, unloadControl(strDb + "/img", {{"DMS32", "W"}}, gstrRoot));
    EXPECT_GE(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("backup image (damaged: object "), std::string::npos) << r.strOutput;
    EXPECT_NE(r.strOutput.find(" pages that page 0 counts are in the image)"), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
}

// The same through SQL: the live catalog serves no column of the table.
TEST_F(Db2zalStorageDamage, ALiveCatalogWithoutTheColumnsOfATableNamesTheTable)
{
    std::string strDb = buildSample("small", "stnolivecolumns", gpzcStorageTables);
    std::string strCommand = "/usr/bin/python3 -c 'import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\n"
                             "c.execute(\"DELETE FROM \\\"SYSIBM.SYSCOLUMNS\\\" WHERE TBCREATOR=? AND TBNAME=?\", "
                             "(\"F\", \"S\"))\nc.commit()' " +
                             quote(strDb + "/db2.sqlite");
    ASSERT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    Result r = run(strDb, unloadControl("", {{"SMS1", "S"}}, gstrRoot));
    EXPECT_GE(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU353I NO COLUMN FOUND FOR THE TABLE F.S"), std::string::npos) << r.strOutput;
    EXPECT_NE(r.strOutput.find("(damaged: table F.S: COLCOUNT is 9 but no column was found)"), std::string::npos)
        << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
}

// A row's record that reads as a pointer record naming a page of the table
// passes every check of its page: its row is skipped there and met nowhere
// else. A pointer record that names another place than its overflow record
// loses nothing, but is damage no page shows either. Only the object's pages
// taken together tell; from the containers and from an image alike, the run
// names the table and ends with 8.
TEST_F(Db2zalStorageDamage, PointerRecordsWithoutTheirOverflowRecordsAreNamed)
{
    std::string strDb = buildSample("small", "stpointers", gpzcStorageTables);
    auto [strDbDir, iId] = tableWhere(strDb, "F.L");
    ASSERT_GT(iId, 0);
    const std::string strD0 = strDbDir + "/d0", strImage = imageFile(strDb + "/img");
    ASSERT_FALSE(strImage.empty());
    const std::string strSound = readFile(strD0), strSoundImage = readFile(strImage);
    // The table's data pages in d0: the offset of each, its pool page, and
    // a normal record and a pointer record of each (0 for none) whose bytes
    // 0, 4 and 7 are no sector's first byte, where a check bit lives.
    struct Page
    {
        uint64_t ullAt;
        uint32_t ulPool;
        uint64_t ullNormal = 0, ullPointer = 0;
    };
    std::vector<Page> pages;
    for (uint64_t ullAt = 0; ullAt + 4096 <= strSound.size(); ullAt += 4096) {
        std::vector<uint8_t> page(strSound.begin() + ptrdiff_t(ullAt), strSound.begin() + ptrdiff_t(ullAt + 4096));
        obytes header(page.data(), 4096);
        if (get_be16(header, VRKTS_PH_LENGTH) != VRKTS_PH_DATA_LENGTH ||
            get_be16(header, VRKTS_PH_OBJECT_ID) != static_cast<uint16_t>(iId) ||
            get_be32(header, VRKTS_PH_OBJECT_PAGE) == 0)
            continue;
        sqlbRestaureBits(page.data(), 4096, page.data() + VRKTS_PH_CBITS);
        Page p = {ullAt, get_be32(header, VRKTS_PH_POOL_PAGE)};
        for (int16_t sl = 0; sl < vrktsGetSlotNumber(page.data(), 4096); sl++) {
            uint16_t usType = 0;
            const uint8_t* pRecord = vrktsReadSlot(page.data(), 4096, sl, &usType);
            auto at = static_cast<uint64_t>(pRecord - page.data());
            if (pRecord == nullptr || at % 512 == 0 || (at + 4) % 512 == 0 || (at + 7) % 512 == 0)
                continue;
            if (usType == VRKTS_REC_NORMAL && pRecord[4] == 1 && p.ullNormal == 0)
                p.ullNormal = ullAt + at;
            if (usType == VRKTS_REC_POINTER && p.ullPointer == 0)
                p.ullPointer = ullAt + at;
        }
        pages.push_back(p);
    }
    ASSERT_GE(pages.size(), 3u);
    auto normal = std::find_if(pages.begin(), pages.end(), [](const Page& p) { return p.ullNormal != 0; });
    auto pointer = std::find_if(pages.begin(), pages.end(), [](const Page& p) { return p.ullPointer != 0; });
    ASSERT_NE(normal, pages.end());
    ASSERT_NE(pointer, pages.end());
    const Page& other = normal == pages.begin() ? pages[1] : pages[0];
    struct Case
    {
        const char* pzcWhat;
        uint64_t ullRecord;
        std::string strPatch; // bytes 0 to 7 of the record
        const char* pzcWhy;
    };
    std::string strPointer = strSound.substr(pointer->ullPointer, 8);
    std::string strMoved = strPointer;
    strMoved[7] = static_cast<char>(strMoved[7] ^ 0x40);
    std::string strTurned = strSound.substr(normal->ullNormal, 8);
    strTurned[0] = char(VRKTS_REC_POINTER);
    uint32_t ulRid = other.ulPool << 8 | 1;
    strTurned.replace(4, 4, {char(ulRid >> 24), char(ulRid >> 16), char(ulRid >> 8), char(ulRid)});
    const Case cases[] = {
        {"row turned into a pointer record", normal->ullNormal, strTurned, " overflow records, so that rows moved "},
        {"pointer record naming another slot", pointer->ullPointer, strMoved,
         " pointer records name places that hold no overflow record, so that rows moved "},
    };
    for (const Case& c : cases)
        for (bool boImage : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcWhat) + (boImage ? " in the image" : " in the containers"));
            std::string strChanged = boImage ? strSoundImage : strSound;
            uint64_t ullRecord = c.ullRecord;
            if (boImage) {
                // A plain image holds the page as the container does.
                size_t ulPage = strSoundImage.find(strSound.substr(c.ullRecord / 4096 * 4096, 4096));
                ASSERT_NE(ulPage, std::string::npos);
                ullRecord = ulPage + c.ullRecord % 4096;
            }
            strChanged.replace(ullRecord, 8, c.strPatch);
            std::ofstream(boImage ? strImage : strD0, std::ios::binary | std::ios::trunc) << strChanged;
            Result r = run(strDb, unloadControl(boImage ? strDb + "/img" : "", {{"DMS1", "L"}}, gstrRoot));
            std::ofstream(boImage ? strImage : strD0, std::ios::binary | std::ios::trunc)
                << (boImage ? strSoundImage : strSound);
            EXPECT_GE(r.iStatus, 8) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU347E read FAILURE ON FILE table F.L (damaged: partition 0: "),
                      std::string::npos)
                << r.strOutput;
            EXPECT_NE(r.strOutput.find(c.pzcWhy), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        }
    // Unchanged, both give every row.
    for (const std::string& strImageDir : {std::string(), strDb + "/img"}) {
        Result r = run(strDb, unloadControl(strImageDir, {{"DMS1", "L"}}, gstrRoot));
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    }
}

// The control record of F.W's DMS tablespace (id 5), its object's type lost:
// the tablespace has no page or extent size, which no table of it can be
// read without; the run names it rather than size anything by it.
TEST_F(Db2zalStorageDamage, ADmsTablespaceWhoseControlRecordIsLostIsNamed)
{
    std::string strDb = buildSample("small", "stnocontrol", gpzcStorageTables);
    strRunEnv = allocationBoundEnv(inputBytes(strDb));
    for (const char* pzcDir : {"/img", "/zimg"}) {
        SCOPED_TRACE(pzcDir);
        std::string strImage = imageFile(strDb + pzcDir);
        ASSERT_FALSE(strImage.empty());
        const std::string strSound = readFile(strImage);
        std::string strBytes = strSound;
        int iLost = 0;
        for (const ListedObject& o : listedObjects(strDb + "/backup.json", pzcDir[1] == 'z' ? 1 : 0))
            if (o.iType == OBJ_T_TABLESPACE_TABLE && o.iTablespace == 5) {
                strBytes.at(o.ullPos + OBJ_TYPE) = 0x4C;
                iLost++;
            }
        ASSERT_GT(iLost, 0);
        std::ofstream(strImage, std::ios::binary | std::ios::trunc) << strBytes;
        Result r = run(strDb, unloadControl(strDb + pzcDir, {{"DMS32", "W"}}, gstrRoot));
        std::ofstream(strImage, std::ios::binary | std::ios::trunc) << strSound;
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        EXPECT_FALSE(sanitizerReported(r.strOutput)) << r.strOutput;
        EXPECT_NE(r.strOutput.find("tablespace DMS32 of the image (damaged: id 5: pages of 0 bytes in extents of 0: "
                                   "no control record)"),
                  std::string::npos)
            << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, Db2zalStorageFuzz, testing::Range(0, kFuzzShards));

} // namespace

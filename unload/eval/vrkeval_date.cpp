// Character values read as DATE, TIME or TIMESTAMP in DB2's character forms
// (ISO, USA, EUR, JIS and the timestamp forms). The value block's text turns
// into a packed date-time record in the same block, written only once every
// check has passed, so a failed form leaves the text for the next one.
#include "vrkeval.h"
#include "vrkeval_int.h"

#include "otime.h"
#include "vrknode.h"

#include <cstring>

namespace {

// The text of a character block with a read position; a position at or past
// the end matches nothing.
struct Cursor
{
    const unsigned char* pc;
    int iLen;
    // Stays between 0 and iLen: each step past a character follows a check that the character
    // exists.
    int iPos;

    // Returned as int so that -1 for "past the end" stays distinct from a 0xFF byte. Just the
    // upper bound is tested, so callers pass an index of 0 or more.
    int at(int i) const { return i < iLen ? pc[i] : -1; }
    int cur() const { return at(iPos); }
    bool digit() const { return cur() >= '0' && cur() <= '9'; }
    bool take(char c)
    {
        if (cur() != static_cast<unsigned char>(c))
            return false;
        iPos++;
        return true;
    }
    bool takeOneOf(char a, char b) { return take(a) || take(b); }
    // One or two digits; -1 when there is none.
    int number12()
    {
        // Takes two digits when it can and leaves a third unread, so "123-" yields 12 and the
        // caller's next take('-') fails on the 3.
        if (!digit())
            return -1;
        int v = cur() - '0';
        iPos++;
        if (digit()) {
            v = v * 10 + (cur() - '0');
            iPos++;
        }
        return v;
    }
    // Exactly n digits; -1 otherwise.
    int numberN(int n)
    {
        // Digits read before a failure stay consumed, so -1 ends the attempt; another form starts
        // again with a new cursor.
        int v = 0;
        for (int k = 0; k < n; k++) {
            if (!digit())
                return -1;
            v = v * 10 + (cur() - '0');
            iPos++;
        }
        return v;
    }
    bool blanksToEnd() const
    {
        // CHAR values come padded with blanks, so they may follow a complete form; anything else
        // there makes it invalid.
        for (int i = iPos; i < iLen; i++)
            if (pc[i] != ' ')
                return false;
        return true;
    }
};

Cursor _cursor(const vrkevalValue* pval)
{
    // The block starts with a signed two-byte length and the text follows it. A negative length
    // reads as an empty text, which every form refuses.
    int16_t sLen = vrkevalGet<int16_t>(pval);
    return Cursor{pval->aucValue + 2, sLen < 0 ? 0 : sLen, 0};
}

inline unsigned char _bcd(int v)
{
    // Holds for 0 to 99 only: 59 becomes 0x59.
    return static_cast<unsigned char>((v / 10) << 4 | (v % 10));
}

int _daysInMonth(int iYear, int iMonth)
{
    // iMonth indexes the table unchecked, so it must be 1 to 12; _dateExists tests that before it
    // calls here.
    static const int aiDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return iMonth == 2 && otimeIsBissextile(iYear) ? 29 : aiDays[iMonth - 1];
}

// A day that exists, in a year DB2 holds.
bool _dateExists(int iYear, int iMonth, int iDay)
{
    // The upper limit of the year comes from the callers, which read exactly four digits and so
    // never pass more than 9999.
    return iYear >= 1 && iMonth >= 1 && iMonth <= 12 && iDay >= 1 && iDay <= _daysInMonth(iYear, iMonth);
}

// 24:00:00 only as the end of a day.
bool _timeExists(int iHour, int iMinute, int iSecond, int iMicro)
{
    if (iHour == 24)
        return iMinute == 0 && iSecond == 0 && iMicro == 0;
    return iHour >= 0 && iHour < 24 && iMinute >= 0 && iMinute <= 59 && iSecond >= 0 && iSecond <= 59;
}

void _storeDate(unsigned char* pcPacked, int iYear, int iMonth, int iDay)
{
    // 2024-02-29 becomes the bytes 20 24 02 29 in hexadecimal.
    pcPacked[0] = _bcd(iYear / 100);
    pcPacked[1] = _bcd(iYear % 100);
    pcPacked[2] = _bcd(iMonth);
    pcPacked[3] = _bcd(iDay);
}

void _storeTime(unsigned char* pcPacked, int iHour, int iMinute, int iSecond)
{
    // Bytes 0 to 3 belong to the date and are left as they are.
    pcPacked[4] = _bcd(iHour);
    pcPacked[5] = _bcd(iMinute);
    pcPacked[6] = _bcd(iSecond);
}

} // namespace

int32_t _vrkevalVarConvertTST(vrkevalValue* pval)
{
    Cursor c = _cursor(pval);
    // The shortest complete form, such as "2024-1-1-0.00.00", has 16 characters: month, day and
    // hour may have one digit, minute and second need two.
    if (c.iLen < 16)
        return VRKEVAL_RC_BAD_TIMESTAMP;
    int iYear = c.numberN(4);
    if (iYear < 0 || !c.take('-'))
        return VRKEVAL_RC_BAD_TIMESTAMP;
    int iMonth = c.number12();
    if (iMonth < 0 || !c.take('-'))
        return VRKEVAL_RC_BAD_TIMESTAMP;
    int iDay = c.number12();
    if (iDay < 0 || !c.takeOneOf('-', ' '))
        return VRKEVAL_RC_BAD_TIMESTAMP;
    int iHour = c.number12();
    if (iHour < 0 || !c.takeOneOf('.', ':'))
        return VRKEVAL_RC_BAD_TIMESTAMP;
    int iMinute = c.numberN(2);
    if (iMinute < 0 || !c.takeOneOf('.', ':'))
        return VRKEVAL_RC_BAD_TIMESTAMP;
    int iSecond = c.numberN(2);
    if (iSecond < 0)
        return VRKEVAL_RC_BAD_TIMESTAMP;
    // Up to six fraction digits, left-aligned: .5 is 500000 microseconds.
    int iMicro = 0;
    // Each digit weighs a tenth of the one before, so .12 gives 100000 + 20000. A seventh digit
    // stays unread and fails the blanksToEnd test below; a point without digits counts as zero.
    if (c.take('.'))
        for (int k = 0, iWeight = 100000; k < 6 && c.digit(); k++, iWeight /= 10, c.iPos++)
            iMicro += (c.cur() - '0') * iWeight;
    if (!c.blanksToEnd() || !_dateExists(iYear, iMonth, iDay) || !_timeExists(iHour, iMinute, iSecond, iMicro))
        return VRKEVAL_RC_BAD_TIMESTAMP;
    // The record overwrites the text from here on, so everything needed must already be in the
    // local numbers.
    otime* ptime = _vrkevalTime(pval);
    _storeDate(ptime->acPacked, iYear, iMonth, iDay);
    _storeTime(ptime->acPacked, iHour, iMinute, iSecond);
    // Two digits a byte: 123456 microseconds become 12, 34 and 56.
    ptime->acPacked[7] = _bcd(iMicro / 10000);
    ptime->acPacked[8] = _bcd(iMicro / 100 % 100);
    ptime->acPacked[9] = _bcd(iMicro % 100);
    otimeSetPacked(ptime);
    return 0;
}

int32_t _vrkevalVarConvertDTE(vrkevalValue* pval)
{
    Cursor c = _cursor(pval);
    int iYear, iMonth, iDay;
    // A hyphen as fifth character marks the ISO form. Finding it also proves that position 5, just
    // behind it, is within the text or at its end.
    if (c.at(4) == '-') {
        iYear = c.numberN(4);
        c.iPos = 5;
        iMonth = c.number12();
        if (iYear < 0 || iMonth < 0 || !c.take('-'))
            return VRKEVAL_RC_BAD_DATE;
        iDay = c.number12();
    } else {
        int iFirst = c.number12();
        if (iFirst < 0)
            return VRKEVAL_RC_BAD_DATE;
        // Kept because the second separator must be the same: "03/04.2024" is no date.
        char cSeparator = static_cast<char>(c.cur());
        if (cSeparator != '/' && cSeparator != '.')
            return VRKEVAL_RC_BAD_DATE;
        c.iPos++;
        int iSecond = c.number12();
        if (iSecond < 0 || !c.take(cSeparator))
            return VRKEVAL_RC_BAD_DATE;
        iYear = c.numberN(4);
        // USA is month/day/year, EUR day.month.year.
        iMonth = cSeparator == '/' ? iFirst : iSecond;
        // "03/04/2024" is 4 March, "03.04.2024" is 3 April.
        iDay = cSeparator == '/' ? iSecond : iFirst;
    }
    // Catches the number each branch read last and left unchecked: the day in ISO, the year in the
    // other two.
    if (iDay < 0 || iYear < 0 || !c.blanksToEnd() || !_dateExists(iYear, iMonth, iDay))
        return VRKEVAL_RC_BAD_DATE;
    otime* ptime = _vrkevalTime(pval);
    _storeDate(ptime->acPacked, iYear, iMonth, iDay);
    otimeSetPacked(ptime);
    return 0;
}

int32_t _vrkevalVarConvertTME(vrkevalValue* pval)
{
    Cursor c = _cursor(pval);
    int iHour = c.number12();
    if (iHour < 0 || !c.takeOneOf(':', '.'))
        return VRKEVAL_RC_BAD_TIME;
    int iMinute = c.number12();
    if (iMinute < 0)
        return VRKEVAL_RC_BAD_TIME;
    int iSecond = 0;
    // Seconds and the AM/PM mark exclude each other: in "1:05:00 PM" the mark is still unread at
    // the blanksToEnd test, which refuses it. A blank taken without a mark behind it does no harm,
    // as trailing blanks are allowed.
    if (c.takeOneOf(':', '.')) {
        iSecond = c.number12();
        if (iSecond < 0)
            return VRKEVAL_RC_BAD_TIME;
    } else if (c.take(' ') && (c.cur() == 'A' || c.cur() == 'a' || c.cur() == 'P' || c.cur() == 'p')) {
        // The USA form: 12 AM is midnight, 12 PM noon.
        bool boPm = c.cur() == 'P' || c.cur() == 'p';
        c.iPos++;
        if (!c.takeOneOf('M', 'm') || iHour < 1 || iHour > 12)
            return VRKEVAL_RC_BAD_TIME;
        // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives
        // 12, 1 PM gives 13.
        iHour = iHour % 12 + (boPm ? 12 : 0);
    }
    if (!c.blanksToEnd() || !_timeExists(iHour, iMinute, iSecond, 0))
        return VRKEVAL_RC_BAD_TIME;
    otime* ptime = _vrkevalTime(pval);
    _storeTime(ptime->acPacked, iHour, iMinute, iSecond);
    otimeSetPacked(ptime);
    return 0;
}

int32_t _vrkevalVarConvertToDate(vrkevalValue* pval, int iKind)
{
    switch (iKind) {
    case 0: {
        // Each attempt reads the text from its start, which works because a failed one has written
        // nothing. A text that fits no form returns the code of the last attempt, the one for
        // TIME.
        if (_vrkevalVarConvertTST(pval) == 0 || _vrkevalVarConvertDTE(pval) == 0)
            return 0;
        return _vrkevalVarConvertTME(pval);
    }
    case NODE_CTTST: return _vrkevalVarConvertTST(pval);
    case NODE_CTDTE: return _vrkevalVarConvertDTE(pval);
    case NODE_CTTME: return _vrkevalVarConvertTME(pval);
    default: return VRKEVAL_RC_BAD_KIND;
    }
}

// Node builders of the SELECT grammar that are more than one constructor call:
// the strip word of LTRIM and RTRIM, the rewrite of a simple CASE into
// comparisons, and the reading of date and time literals whose place in the
// text says they must be dates or times.
#include "vrkdyacc.h"

#include "ochar.h"
#include "oname.h"
#include "vrk3token.h"
#include "vrknode.h"

#include <cstring>

VRKNODE* vrkdyaccNodeCreateStrip(VRKNODE* pnodeOperand, const char* pcModeName, int32_t iModeLength,
                                 const ochar* pcharStrip, const olexLocation* pfirst, const olexLocation* plast)
{
    // Option words are keywords to DB2, so their case does not matter.
    char acUpper[16];
    if (iModeLength <= 0 || iModeLength > int32_t(sizeof acUpper))
        return nullptr;
    for (int32_t i = 0; i < iModeLength; i++)
        acUpper[i] = pcModeName[i] >= 'a' && pcModeName[i] <= 'z' ? char(pcModeName[i] - 'a' + 'A') : pcModeName[i];
    const char* pname = onameGetGlobalFixed(acUpper, iModeLength);
    if (pname == nullptr)
        return nullptr;
    uint32_t ulMode;
    if (pname == gapnameTotalToken[TOKEN_TRAILING] || pname == gapnameTotalToken[TOKEN_T])
        ulMode = VRKDYACC_STRIP_TRAILING;
    else if (pname == gapnameTotalToken[TOKEN_LEADING] || pname == gapnameTotalToken[TOKEN_L])
        ulMode = VRKDYACC_STRIP_LEADING;
    else if (pname == gapnameTotalToken[TOKEN_BOTH] || pname == gapnameTotalToken[TOKEN_B])
        ulMode = VRKDYACC_STRIP_BOTH;
    else
        return nullptr;

    uint32_t ulRaw = ulMode << 24;
    if (pcharStrip == nullptr) {
        ulRaw |= VRKDYACC_STRIP_NO_CHAR;
    } else {
        if (pcharStrip->usCCSID == 1200)
            ulRaw |= 0x10;
        else if (pcharStrip->usFlags & OCHAR_F_SBCS)
            ulRaw |= 0x01;
        else if (pcharStrip->usFlags & OCHAR_F_DBCS)
            ulRaw |= 0x02;
        else if (pcharStrip->usFlags & OCHAR_F_VBCS)
            ulRaw |= 0x04;
        else
            ulRaw |= 0x08;
        const unsigned char* puc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pcharStrip));
        if (pcharStrip->iSizeUsed <= 1)
            ulRaw |= (pcharStrip->iSizeUsed == 1 ? uint32_t(puc[0]) : 0u) << 16;
        else
            ulRaw |= (uint32_t(puc[0]) << 16) | (uint32_t(puc[1]) << 8);
    }
    return vrknodeCreate(NODE_OPRT, NODE_STRIP_OP, pnodeOperand, reinterpret_cast<void*>(uintptr_t(ulRaw)),
                         NODE_RIGHT_NOT, pfirst, plast);
}

bool vrkdyaccStripCharIsOne(const ochar* pcharStrip)
{
    if (pcharStrip == nullptr)
        return true;
    // The strip word holds one byte, or one two-byte character.
    bool boTwoByte = pcharStrip->usCCSID == 1200 || (pcharStrip->usFlags & OCHAR_F_DBCS) != 0;
    return pcharStrip->iSizeUsed == (boTwoByte ? 2 : 1);
}

void vrkdyaccUpdateSimpleWhen(VRKNODE* pnodeFirst, VRKNODE* pnodeOperand)
{
    if (pnodeFirst == nullptr) {
        vrknodeDestroy(pnodeOperand);
        return;
    }
    VRKNODE* pnodeIf = pnodeFirst;
    bool boFirst = true;
    while (pnodeIf != nullptr) {
        // Every comparison owns its operand: the first takes it, the others a copy.
        VRKNODE* pnodeLeft = boFirst ? pnodeOperand : vrknodeClone(pnodeOperand);
        boFirst = false;
        VRKNODE* pnodeEqu = vrknodeCreate(NODE_OPRT, NODE_EQU_OP, pnodeLeft, pnodeIf->left.pnode, 0, nullptr, nullptr);
        if (pnodeEqu == nullptr) {
            // The WHEN value stays in place; only the operand copy has no owner.
            vrknodeDestroy(pnodeLeft);
        } else {
            pnodeIf->left.pnode = pnodeEqu;
        }
        VRKNODE* pnodeCont = pnodeIf->right.pnode;
        if (pnodeCont == nullptr || !vrknodeIsOprt(pnodeCont, NODE_CONT_IF_OP))
            break;
        pnodeIf = pnodeCont->right.pnode;
    }
    if (boFirst)
        vrknodeDestroy(pnodeOperand);
}

// ---------------------------------------------------------------------------
// Date and time literals.

namespace {

struct DateTime
{
    int iYear = 1, iMonth = 1, iDay = 1;
    int iHour = 0, iMinute = 0, iSecond = 0, iMicro = 0;
};

// A cursor over the literal's bytes.
struct Scan
{
    const char* pc;
    int32_t iLength;
    int32_t iPos = 0;

    bool atEnd() const { return iPos >= iLength; }
    int peek() const { return atEnd() ? -1 : static_cast<unsigned char>(pc[iPos]); }
    bool isDigit() const { return peek() >= '0' && peek() <= '9'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        iPos++;
        return true;
    }
    // Reads between iMin and iMax digits.
    bool digits(int iMin, int iMax, int* piValue)
    {
        int iCount = 0, iValue = 0;
        while (iCount < iMax && isDigit()) {
            iValue = iValue * 10 + (peek() - '0');
            iPos++;
            iCount++;
        }
        *piValue = iValue;
        return iCount >= iMin;
    }
    // Only blanks up to the end.
    bool blanksToEnd()
    {
        while (!atEnd() && peek() == ' ')
            iPos++;
        return atEnd();
    }
};

bool _isLeap(int iYear)
{
    return (iYear % 4 == 0 && iYear % 100 != 0) || iYear % 400 == 0;
}

int _daysInMonth(int iYear, int iMonth)
{
    static const int aiDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return iMonth == 2 && _isLeap(iYear) ? 29 : aiDays[iMonth - 1];
}

bool _dateValid(const DateTime& dt)
{
    return dt.iYear >= 1 && dt.iYear <= 9999 && dt.iMonth >= 1 && dt.iMonth <= 12 && dt.iDay >= 1 &&
           dt.iDay <= _daysInMonth(dt.iYear, dt.iMonth);
}

// 24:00:00 is the end of the day and nothing past it.
bool _timeValid(const DateTime& dt)
{
    if (dt.iHour == 24)
        return dt.iMinute == 0 && dt.iSecond == 0 && dt.iMicro == 0;
    return dt.iHour >= 0 && dt.iHour <= 23 && dt.iMinute >= 0 && dt.iMinute <= 59 && dt.iSecond >= 0 &&
           dt.iSecond <= 59;
}

// yyyy-mm-dd (ISO, JIS), mm/dd/yyyy (USA), dd.mm.yyyy (EUR), then blanks.
bool _readDate(Scan s, DateTime* pdt)
{
    int a, b, c;
    if (s.digits(4, 4, &a) && s.take('-')) {
        if (!s.digits(1, 2, &b) || !s.take('-') || !s.digits(1, 2, &c) || !s.blanksToEnd())
            return false;
        pdt->iYear = a, pdt->iMonth = b, pdt->iDay = c;
        return true;
    }
    s.iPos = 0;
    if (!s.digits(1, 2, &a))
        return false;
    char cSep = s.take('/') ? '/' : s.take('.') ? '.' : 0;
    if (cSep == 0 || !s.digits(1, 2, &b) || !s.take(cSep) || !s.digits(4, 4, &c) || !s.blanksToEnd())
        return false;
    if (cSep == '/')
        pdt->iMonth = a, pdt->iDay = b;
    else
        pdt->iDay = a, pdt->iMonth = b;
    pdt->iYear = c;
    return true;
}

// hh.mm[.ss], hh:mm[:ss] or hh:mm AM/PM, then blanks. *pboUsa tells the last.
bool _readTime(Scan s, DateTime* pdt, bool* pboUsa)
{
    int h, m, sec = 0;
    *pboUsa = false;
    if (!s.digits(1, 2, &h))
        return false;
    char cSep = s.take(':') ? ':' : s.take('.') ? '.' : 0;
    if (cSep == 0 || !s.digits(2, 2, &m))
        return false;
    if (s.take(cSep) && !s.digits(2, 2, &sec))
        return false;
    while (s.take(' ')) {
    }
    int c = s.peek();
    if (c == 'A' || c == 'a' || c == 'P' || c == 'p') {
        s.iPos++;
        if (!s.take('M') && !s.take('m'))
            return false;
        *pboUsa = true;
        // 12 AM is midnight, 12 PM noon; an hour above 12 makes no USA time.
        if (h > 12)
            h = 99;
        else if (c == 'A' || c == 'a')
            h = h == 12 ? 0 : h;
        else
            h = h == 12 ? 12 : h + 12;
    }
    if (!s.blanksToEnd())
        return false;
    pdt->iHour = h, pdt->iMinute = m, pdt->iSecond = sec;
    return true;
}

// yyyy-mm-dd-hh.mm.ss[.nnnnnn], with ' ' before the time and ':' inside it
// allowed, or the 14 digits yyyymmddhhmmss; then blanks.
bool _readTimestamp(Scan s, DateTime* pdt)
{
    int y, mo, d, h, mi, sec;
    if (s.iLength >= 14) {
        Scan t = s;
        bool boDigits = true;
        for (int i = 0; i < 14; i++)
            boDigits = boDigits && t.pc[i] >= '0' && t.pc[i] <= '9';
        if (boDigits) {
            t.digits(4, 4, &y), t.digits(2, 2, &mo), t.digits(2, 2, &d);
            t.digits(2, 2, &h), t.digits(2, 2, &mi), t.digits(2, 2, &sec);
            if (!t.blanksToEnd())
                return false;
            *pdt = DateTime{y, mo, d, h, mi, sec, 0};
            return true;
        }
    }
    if (!s.digits(4, 4, &y) || !s.take('-') || !s.digits(1, 2, &mo) || !s.take('-') || !s.digits(1, 2, &d))
        return false;
    if (!s.take('-') && !s.take(' '))
        return false;
    if (!s.digits(1, 2, &h) || !(s.take('.') || s.take(':')) || !s.digits(2, 2, &mi) || !(s.take('.') || s.take(':')) ||
        !s.digits(2, 2, &sec))
        return false;
    int iMicro = 0;
    if (s.take('.')) {
        int iCount = 0;
        while (iCount < 6 && s.isDigit()) {
            iMicro = iMicro * 10 + (s.peek() - '0');
            s.iPos++;
            iCount++;
        }
        // A fraction written 5 is 500000 microseconds.
        for (; iCount < 6; iCount++)
            iMicro *= 10;
    }
    if (!s.blanksToEnd())
        return false;
    *pdt = DateTime{y, mo, d, h, mi, sec, iMicro};
    return true;
}

} // namespace

int vrkdyaccCheckDateTimeText(const char* pcText, int32_t iLength, int iKind)
{
    Scan s{pcText, iLength};
    DateTime dt;
    bool boUsa = false;
    bool boTimestamp = iKind == 0 || iKind == NODE_CTDTE || iKind == NODE_CTTME || iKind == NODE_CTTST;
    if (boTimestamp && _readTimestamp(s, &dt))
        return _dateValid(dt) && _timeValid(dt) ? VRKDYACC_DT_VALID : VRKDYACC_DT_INVALID;
    if ((iKind == 0 || iKind == NODE_CTDTE) && _readDate(s, &dt))
        return _dateValid(dt) ? VRKDYACC_DT_VALID : VRKDYACC_DT_INVALID;
    if ((iKind == 0 || iKind == NODE_CTTME) && _readTime(s, &dt, &boUsa))
        return _timeValid(dt) ? VRKDYACC_DT_VALID : VRKDYACC_DT_INVALID;
    return VRKDYACC_DT_NOT_A_FORM;
}

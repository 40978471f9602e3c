// Catalog queries through SQL and the SELECTs that DB2 runs. So far: the
// default value of a column from the catalog's text of it.
#pragma once

#include <cstdint>

struct ochar;

// The column's default value as DB2 stores a value of its type in a row, from
// the catalog's DEFAULT text (iTextLength bytes at pcText; -1 when the catalog
// has none). Without a text a nullable column (*pcNulls 'Y') has none and any
// other gets the type's implicit default; the text "NULL" gives none. sLength
// is the precision of a DECIMAL and counts characters of the graphic types.
// Character values take usCodepage, graphic ones usDbcsCodepage (0 making
// them bit data), the rest are binary. None also for a type without a default
// form and for a number that does not fit its type. The caller owns the result.
ochar* sqlcatGetDefaultValue(int32_t iTypeId, int32_t iTextLength, const char* pcNulls, const char* pcText,
                             int16_t sLength, int16_t sScale, uint16_t usCodepage, uint16_t usDbcsCodepage);

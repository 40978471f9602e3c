// Private to the sources of the vrk3ficcont module: what its files share.
#pragma once

#include "vrk3ficcont.h"

// Item procedures of the two value lists (exposed for the lists' users).
void* _ficcontContClone(olist* plist, void* pitem);

void _ficcontContDestroy(olist* plist, void* pitem);

void* _ficcontMapCbClone(olist* plist, void* pitem);

void _ficcontMapCbDestroy(olist* plist, void* pitem);

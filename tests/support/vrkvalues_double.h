// Stand-ins for the catalog records and conversion descriptors that atoms hold,
// until their modules land. Each is a small heap record, so the sanitizer build
// sees every leak and double free.
#pragma once

struct vrkucoreData
{
    int iMark;
};

vrkucoreData* doubleCreateCoreData(int iMark);
void* doubleCreateCatalogRecord();

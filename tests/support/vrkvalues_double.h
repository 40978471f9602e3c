// Stand-ins for the column descriptors, expression trees, catalog records and
// conversion descriptors that atoms hold, until their modules land. Each is a
// small heap record, so the sanitizer build sees every leak and double free.
#pragma once

struct VRKCOL
{
    int iMark;
};
struct VRKNODE
{
    int iMark;
};
struct vrkucoreData
{
    int iMark;
};

VRKCOL* doubleCreateCol(int iMark);
VRKNODE* doubleCreateNode(int iMark);
vrkucoreData* doubleCreateCoreData(int iMark);
void* doubleCreateCatalogRecord();

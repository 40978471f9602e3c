// Stand-in for the conversion descriptors that atoms hold, until their module
// lands. Each is a small heap record, so the sanitizer build
// sees every leak and double free.
#pragma once

struct vrkucoreData
{
    int iMark;
};

vrkucoreData* doubleCreateCoreData(int iMark);

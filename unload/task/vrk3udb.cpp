// Output-file and LOB-path items of the control statements. An output-file item
// is a value item of the OUTPUT list and owns its strings, set and directories.
#include "vrk3udb.h"

#include "oassert.h"
#include "obf.h"
#include "ochar.h"
#include "olist.h"

#include <cstdlib>

// Makes, copies and releases two heap records, the output file and the LOB path. udbOutFileCreate
// takes over the pointers it is given without copying them, and udbOutFileDestroy later releases
// them with the record; when it returns null, they are still the caller's. udbOutFileClone builds
// a second record from copies of the parts, so that each can be destroyed on its own. The two item
// functions wrap clone and destroy for use with a list.
udbOutFile* udbOutFileCreate(ochar* pcharFileName, ochar* pcharHostName, obf* pbfParts, uint32_t ulFlags,
                             olist* plistDirs)
{
    udbOutFile* pOutFile = static_cast<udbOutFile*>(std::calloc(1, sizeof(udbOutFile)));
    if (pOutFile == nullptr)
        return nullptr;
    pOutFile->pcharFileName = pcharFileName;
    pOutFile->pcharHostName = pcharHostName;
    pOutFile->pbfParts = pbfParts;
    pOutFile->ulFlags = ulFlags;
    pOutFile->plistDirs = plistDirs;
    return pOutFile;
}

static obf* _udbCloneBf(const obf* pbf)
{
    if (pbf == nullptr)
        return nullptr;
    // The copy is made with the source's field length, so that both sets have the same size when
    // obfCopy runs.
    obf* pbfNew = obfCreate(pbf->ulFieldLen);
    if (pbfNew != nullptr)
        obfCopy(pbf, pbfNew);
    return pbfNew;
}

udbOutFile* udbOutFileClone(const udbOutFile* pOutFile)
{
    OASSERT(pOutFile != NULL);
    // Optional parts that are null stay null in the clone; the flags are copied as they are.
    return udbOutFileCreate(pOutFile->pcharFileName ? ocharClone(pOutFile->pcharFileName) : nullptr,
                            pOutFile->pcharHostName ? ocharClone(pOutFile->pcharHostName) : nullptr,
                            _udbCloneBf(pOutFile->pbfParts), pOutFile->ulFlags,
                            pOutFile->plistDirs ? olistClone(pOutFile->plistDirs) : nullptr);
}

void udbOutFileDestroy(udbOutFile* pOutFile)
{
    OASSERT(pOutFile != NULL);
    if (pOutFile == nullptr)
        return;
    ocharDestroy(pOutFile->pcharFileName);
    ocharDestroy(pOutFile->pcharHostName);
    if (pOutFile->pbfParts != nullptr)
        obfDestroy(pOutFile->pbfParts);
    if (pOutFile->plistDirs != nullptr)
        olistDestroy(pOutFile->plistDirs);
    std::free(pOutFile);
}

// The list argument is ignored: the copy depends on the item alone, and a null item gives null.
void* udbOutFileCloneItem(olist* plist, void* pitem)
{
    (void)plist;
    OASSERT(pitem != NULL);
    if (pitem == nullptr)
        return nullptr;
    return udbOutFileClone(static_cast<udbOutFile*>(pitem));
}

void udbOutFileDestroyItem(olist* plist, void* pitem)
{
    (void)plist;
    udbOutFileDestroy(static_cast<udbOutFile*>(pitem));
}

udbLobPath* udbLobPathCreate()
{
    // Zeroed memory leaves path and parts null, so a record that was never filled in can still be
    // told apart at release.
    return static_cast<udbLobPath*>(std::calloc(1, sizeof(udbLobPath)));
}

// Releases the path string and the parts set along with the record, so neither may be shared with
// another owner; null is accepted.
void udbLobPathDestroy(udbLobPath* plob)
{
    if (plob == nullptr)
        return;
    ocharDestroy(plob->pcharPath);
    if (plob->pbfParts != nullptr)
        obfDestroy(plob->pbfParts);
    std::free(plob);
}

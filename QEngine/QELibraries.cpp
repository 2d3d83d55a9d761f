// The library manager's start-up and tear-down.

#include "QEngine/QELibraries.h"

#include "CXML_Tree/CXML_Tree.h"
#include "CXML_Tree/XMLStringRes.h"

#include <cstring>

QELibraries::QELibraries() : mSearchIndexed(8, 4)
{
    mContentFolders = new BArrayString(false);
    mCollectionFolders = new BArrayString(false);
    // Without a string resource the program counts as English; the language name must match
    // exactly, case included.
    mNotEnglish = gXMLStringRes && std::strcmp(gXMLStringRes->getLangString(), "English") != 0;

    mCurCategory = 1;  // pose, while the definition table is read
    InitContentCollectionsPath();
    ReadXML();
    SetupTranslations();

    mCurContentFolder = -1;
    mCurCategory = 2;  // figures
    InitCurLibraryPath();
    LoadPrefsFile();
    InitContentCollections(0, false);
}

QELibraries::~QELibraries()
{
    delete mLibrariesRoot;
    // Slots for absent folders are null, which delete accepts.
    for (BPath* folder : mCategoryFolders)
        delete folder;
    delete mCollectionsPath;
    delete mCurCollectionPath;
    delete mCurLibraryPath;
    delete mDefinitions;
    for (QELibrariesItemArray* list : mItemLists)
        delete list;
    delete mContentFolders;
    delete mCollectionFolders;
    delete mPrefs;
    // These records belong to the process-wide table, not to a member. The lists are emptied as
    // well as deleted, so the table entries' own destructors find nothing left to delete when the
    // program ends.
    SClearLibraryCategoryTypes();
    DestroyTranslationsMap(mEnglishToLocal);
    DestroyTranslationsMap(mLocalToEnglish);
}

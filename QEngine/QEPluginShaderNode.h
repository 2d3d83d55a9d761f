// QEPluginShaderNode: the descriptor of a node kind: a plug-in description (kind 4) with the
// kind's create function, renderer shade function and two category numbers. Borrows its string
// table, which names the categories and, for built-in kinds, is the one their nodes are made with.
#pragma once

#include "Base/BLibraryModule.h"
#include "Base/BString.h"
#include "QEngine/QEQuenfelShaderNode.h"

typedef QEQuenfelShaderNode* (*QEShaderNodeCreateFunc)(XMLStringRes*);

class QEPluginShaderNode : public BPlugin {
public:
    enum { kCustomMainCategory = 4096, kCustomSubCategory = 0x10000000 };

    QEPluginShaderNode(const char* internalName, const char* externalName, const char* description,
                       long flags, long mainCategory, long subCategory, QEShaderNodeCreateFunc create,
                       QEShadeFunction shade);
    ~QEPluginShaderNode() override;

    // The renderer evaluator's colour; black without one (such a kind is never shaded).
    virtual QR_rgbColor Shade(QR_World* world, SMP_node* node, int output);

    // Keeps at most 255 characters.
    void SetExternalPluginName(const char* name) { Copy(mText2, name, sizeof mText2); }
    const char* InternalPluginName() const { return mText1; }
    const char* ExternalPluginName() const { return mText2; }
    // Display names of the categories from string group 83; empty without a string table.
    BString MainCategoryName() const;
    BString SubCategoryName() const;

    QEShaderNodeCreateFunc mCreate;
    QEShadeFunction mShade;
    long mMainCategory;
    long mSubCategory;
    char mCustomMainCategoryName[64];
    char mCustomSubCategoryName[64];
    XMLStringRes* mStringTable;  // borrows
};

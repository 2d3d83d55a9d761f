/*
 * Turns a node kind's category numbers into display text and forwards shading calls to the kind's
 * own function. The constructor leaves the string table null, so built-in category names come out
 * empty until mStringTable is set.
 */
#include "QEngine/QEPluginShaderNode.h"

#include "CXML_Tree/XMLStringRes.h"

#include <cstring>

namespace {
BString CategoryString(XMLStringRes* table, int minor)
{
    BString text;
    // The null test must come first, since it keeps the look-up from running without a table.
    if (table == nullptr || !table->GetStringRes(83, minor, text, false, false))
        return BString();
    return text;
}
}  // namespace

QEPluginShaderNode::QEPluginShaderNode(const char* internalName, const char* externalName,
                                       const char* description, long flags, long mainCategory,
                                       long subCategory, QEShaderNodeCreateFunc create, QEShadeFunction shade)
    : BPlugin(internalName, externalName, description, 1, 0, 4, flags),
      mCreate(create),
      mShade(shade),
      mMainCategory(mainCategory),
      mSubCategory(subCategory),
      mCustomMainCategoryName{},
      mCustomSubCategoryName{},
      mStringTable(nullptr)
{}

QEPluginShaderNode::~QEPluginShaderNode()
{
    mCreate = nullptr;
    mShade = nullptr;
    mStringTable = nullptr;
}

QR_rgbColor QEPluginShaderNode::Shade(QR_World* world, SMP_node* node, int output)
{
    return mShade != nullptr ? mShade(world, node, output) : QR_rgbColor{0.0f, 0.0f, 0.0f};
}

BString QEPluginShaderNode::MainCategoryName() const
{
    if (mMainCategory < 0)
        return BString();
    // Numbers 1 to 5 select strings 6 to 10, so 3 gives string 8.
    if (mMainCategory >= 1 && mMainCategory <= 5)
        return CategoryString(mStringTable, int(5 + mMainCategory));
    if (mMainCategory == kCustomMainCategory)
        return BString(mCustomMainCategoryName);
    // Zero and unlisted positive numbers share string 5 with the subcategory fallback.
    return CategoryString(mStringTable, 5);
}

BString QEPluginShaderNode::SubCategoryName() const
{
    if (mSubCategory < 0)
        return BString();
    // Maps onto strings 11 to 15, so 0x30003 gives 13.
    if (mSubCategory >= 0x30001 && mSubCategory <= 0x30005)
        return CategoryString(mStringTable, int(11 + (mSubCategory - 0x30001)));
    // Custom names need no string table.
    if (mSubCategory == kCustomSubCategory)
        return BString(mCustomSubCategoryName);
    return CategoryString(mStringTable, 5);
}

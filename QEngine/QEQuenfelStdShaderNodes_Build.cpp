/*
 * Builds a node of a standard kind from its row in the construction table, and finds a kind's
 * create function by name. QEBuildStdShaderNode names the node, then makes its inputs in row
 * order, resolving display texts through the string table as the row's rule asks. The kind is an
 * index into the rows, and the lookup reuses a row's index in its own list of create functions, so
 * these orders must agree.
 */
#include "QEngine/QEQuenfelStdShaderNodes.h"

#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEQuenfelStdShaderNodes_Tables.h"

#include <cstring>
#include <memory>

namespace {
const char* const kQEQuenfelStdShaderNodesBuildSrc = "QEngine/QEQuenfelStdShaderNodes";

// One display text of a row, by its rule. A fetch that fails because the open table lacks the
// string empties `out`; with no reader the table leaves `out` as it was.
BString FetchText(XMLStringRes* table, const QEStdText& text)
{
    // With kStartingText the row's text goes in before the fetch, so it survives when there is no
    // table; the other rules that reach the fetch start empty.
    BString out;
    switch (text.rule) {
        case QEStdTextRule::kFixedText:
            return BString(text.text);
        case QEStdTextRule::kStartingText:
            out = text.text;
            break;
        case QEStdTextRule::kNoText:
        case QEStdTextRule::kFallbackText:
        case QEStdTextRule::kFallbackWithTable:
            break;
    }
    bool fetched = false;
    if (table != nullptr) {
        fetched = text.asserts ? table->GetStringRes(text.major, text.minor, out, true, true)
                               : table->GetStringResNoAssert(text.major, text.minor, out, true, true);
    }
    if (fetched)
        return out;
    // kFallbackWithTable gives its text only when a table was there and the fetch failed; with no
    // table it ends as an empty text.
    const bool fallback = text.rule == QEStdTextRule::kFallbackText ||
                          (text.rule == QEStdTextRule::kFallbackWithTable && table != nullptr);
    if (fallback)
        return BString(text.text);
    if (text.asserts)
        PB_CallAssert_(kQEQuenfelStdShaderNodesBuildSrc, __LINE__);
    return out;
}

// A display text joined from two fetched parts; without a table both parts are empty, reported once.
BString JoinedText(XMLStringRes* table, const QEStdText& first, const QEStdText& second)
{
    // Stops before either part is fetched, so a fixed part cannot show up alone as half a name.
    if (table == nullptr) {
        PB_CallAssert_(kQEQuenfelStdShaderNodesBuildSrc, __LINE__);
        return BString();
    }
    BString text = FetchText(table, first);
    text += FetchText(table, second).c_str();
    return text;
}
}  // namespace

void QEBuildStdShaderNode(QEQuenfelShaderNode& node, XMLStringRes* stringTable, QEStdShaderKind kind)
{
    const QEStdKindRow& row = QEStdKindRows(nullptr)[kind];
    node.mStringTable = stringTable;
    node.SetComponentName(row.kind);
    node.SetInternalName(row.defaultName);
    node.SetExternalName(FetchText(stringTable, row.display).c_str());
    for (int i = 0; i < row.inputCount; ++i) {
        const QEStdInputRow& in = row.inputs[i];
        auto input = std::make_unique<QEQuenfelInput>();
        input->SetInternalName(in.name);
        const BString display = in.suffix.major != 0 ? JoinedText(stringTable, in.display, in.suffix)
                                                     : FetchText(stringTable, in.display);
        input->SetName(display.c_str());
        input->mType = in.type;
        input->mValues[0] = in.a;
        input->mValues[1] = in.b;
        input->mValues[2] = in.c;
        // A menu keeps its entry count whatever the strings file holds: failed entries stay empty.
        for (int e = 0; e < in.menuCount; ++e)
            input->mMenuEntries.Append(FetchText(stringTable, in.menu[e]));
        input->mEditorFlagA = (in.flags & kQEStdEditorFlagA) != 0;
        input->mEditorFlagB = (in.flags & kQEStdEditorFlagB) != 0;
        input->mUnitScaled = (in.flags & kQEStdUnitScaled) != 0;
        // The unique_ptr frees the input if a step above throws; release() then leaves the node as
        // its one owner.
        node.AddInput(input.get());
        input.release();
    }
}

QEShaderNodeCreateFunc QEStdShaderNodeCreateFunc(const char* kind)
{
    // Expanded from the kinds list: entry i must belong to row i of the table, because the index
    // found below is used here.
    static const QEShaderNodeCreateFunc kCreate[] = {
#define QE_STD_KIND_CREATE(Suffix) &QEQuenfelShaderNode_##Suffix::Create,
        QE_STD_SHADER_NODE_KINDS(QE_STD_KIND_CREATE)
#undef QE_STD_KIND_CREATE
    };
    if (kind == nullptr)
        return nullptr;
    int count = 0;
    const QEStdKindRow* rows = QEStdKindRows(&count);
    // An unregistered row is passed over even when its name matches, so "gamma" gives null.
    for (int i = 0; i < count; ++i)
        if (rows[i].registered && std::strcmp(rows[i].kind, kind) == 0)
            return kCreate[i];
    return nullptr;
}

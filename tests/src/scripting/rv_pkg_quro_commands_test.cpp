/*
 * Drives ScriptInterface, the object scripts use to command the program, and checks the two ways
 * its commands take effect. File, clipboard and text commands post a code with optional values to
 * the main window, and the fixture records both in Sent and SentValues. Layer commands change the
 * document directly and move the selection along in fLayer and in the document. The tests also pin
 * down which commands mark the document changed, drop the undo state or send messages, since these
 * differ from one command to the next. The last tests repeat some calls from Lua.
 */
#include "src/scripting/rv_pkg_quro.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/notelayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_filestream.h"
#include "tests/common/temp_folder.h"
#include "tests/src/scripting/script_interface_fixture.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The text a message carries for a pointer (SetPtr's decimal form).
std::string PointerText(const void* pointer)
{
    // A 64-bit pointer in decimal takes at most 20 characters with its sign, so 32 leave room for
    // the closing zero.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIdPTR, reinterpret_cast<intptr_t>(pointer));
    return text;
}

// Index 0 is the bottom of the stack, so the expected lists in these tests read from the bottom
// layer to the top one.
std::vector<std::string> Names(QuroDoc& doc)
{
    std::vector<std::string> names;
    for (int i = 0; i < doc.CountLayers(); ++i)
        names.push_back(doc.Layer(i)->Name());
    return names;
}

// Lists the direct children alone; a nested group appears as one name.
std::vector<std::string> Names(GroupLayer* group)
{
    std::vector<std::string> names;
    for (int i = 0; i < group->CountLayers(); ++i)
        names.push_back(group->Layer(i)->Name());
    return names;
}

// Returns the same pointer, so that a layer can be named inside the AddLayer call. The result is a
// plain QuroLayer; a test that needs the members of a group or mesh layer keeps its own typed
// pointer.
QuroLayer* Named(QuroLayer* layer, const char* name)
{
    layer->SetName(name);
    return layer;
}

class ScriptCommandsTest : public ScriptInterfaceTest {};

// ============================================================================================
// File commands
// ============================================================================================

TEST_F(ScriptCommandsTest, FileImportSendsTheCodeOfTheFilesKind)
{
    struct Row {
        const char* path;
        int code;
    };
    // The extension decides the code, whatever its case: figure.WS3 and scene.wsz both give 3134.
    // An unknown or absent extension still sends a message, with code 0. The dot in dir.ai/file
    // belongs to the folder, so that file counts as having no extension.
    const Row rows[] = {
        {"a.ai", 3129},       {"a.eps", 3129},         {"/x/scene.wsz", 3134}, {"figure.WS3", 3134},
        {"model.obj", 3133},  {"/pics/cat.png", 3127}, {"clip.mov", 3128},     {"voice.wav", 3132},
        {"other.vlmr", 3126}, {"old.quro", 3126},      {"notes.xyz", 0},       {"no-extension", 0},
        {"dir.ai/file", 0},
    };
    ScriptInterface si(&fDoc, nullptr);
    for (const Row& row : rows) {
        // The recordings pile up over calls, so both are emptied before each row to compare
        // exactly one message.
        Sent().clear();
        SentValues().clear();
        si.FileImport(row.path);
        EXPECT_EQ(Sent(), std::vector<int>{row.code}) << row.path;
        EXPECT_EQ(SentValues(), std::vector<std::string>{std::string("path=") + row.path}) << row.path;
    }
}

TEST_F(ScriptCommandsTest, FileCommandsSendTheMenuCodes)
{
    ScriptInterface si(&fDoc, nullptr);
    // FileOpen takes documents alone: a picture's path and null send nothing, where FileImport
    // would send a code for the picture.
    si.FileOpen("/pics/cat.png");
    si.FileOpen(nullptr);
    EXPECT_TRUE(Sent().empty());
    si.FileOpen("x.vlmr");
    ScriptInterface::FileNew();
    ScriptInterface::FileSave();
    si.FileSaveAs("/out/b.vlmr");
    si.FileRender("/out/frame.png");
    ScriptInterface::OpenKorvuPalette();
    // The codes stand in the order of the calls above. SentValues has an entry for every message,
    // empty for a command without a path, so the two lists line up.
    EXPECT_EQ(Sent(), (std::vector<int>{3111, 3110, 3113, 3114, 3119, 3257}));
    EXPECT_EQ(SentValues(), (std::vector<std::string>{"path=x.vlmr", "", "", "path=/out/b.vlmr",
                                                      "path=/out/frame.png", ""}));

    // Nothing without a main window.
    RV_Lua::SetMainWnd(nullptr);
    Sent().clear();
    si.FileOpen("x.vlmr");
    si.FileImport("a.ai");
    ScriptInterface::FileNew();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ScriptCommandsTest, ClipboardAndDialogMessages)
{
    auto* layer = new MeshLayer;
    fDoc.AddLayer(layer);
    // A null mesh sends the message without a value; a given mesh travels as its address in
    // decimal text.
    ScriptInterface::Copy(nullptr);
    ScriptInterface::Copy(layer->Mesh());
    ScriptInterface::CopyAlternate(nullptr);
    ScriptInterface::Paste();
    ScriptInterface::PasteAlternate();
    ScriptInterface::CreateTextObject();
    // The plain and alternate forms share a code, 3139 for copying and 3140 for pasting, so the
    // receiver can tell them apart just by the values. PasteAlternate carries both flags, Paste
    // the abbreviated one alone.
    EXPECT_EQ(Sent(), (std::vector<int>{3139, 3139, 3139, 3140, 3140, 3150}));
    EXPECT_EQ(SentValues(), (std::vector<std::string>{"", "mesh=" + PointerText(layer->Mesh()),
                                                      "alternate=TRUE", "abbreviatedPaste=TRUE",
                                                      "alternate=TRUE abbreviatedPaste=TRUE", ""}));
}

// ============================================================================================
// Documents read for scripts
// ============================================================================================

TEST_F(ScriptCommandsTest, LoadDocumentReadsAFileAndRefusesDamagedOnes)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/scene.vlmr";
    {
        // The inner block ends the life of the stream, so the file is closed and complete before
        // it is read back as text.
        QuroDoc source;
        source.SetShape(320, 240);
        source.AddLayer(Named(new MeshLayer, "Ground"));
        source.AddLayer(Named(new GroupLayer, "Trees"));
        RV_FileStream out;
        ASSERT_EQ(out.Open(path.c_str(), false), 0);
        source.Save(&out, nullptr);
    }
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Makes sure there is enough text for the cut at two thirds below to leave a file that begins
    // well and then breaks off.
    ASSERT_GT(text.size(), 100u);

    ScriptInterface si(&fDoc, nullptr);
    QuroDoc* loaded = ScriptInterface::LoadDocument(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Names(*loaded), (std::vector<std::string>{"Ground", "Trees"}));
    EXPECT_EQ(loaded->Height(), 240);
    EXPECT_STREQ(loaded->Path(), path.c_str());
    // The document takes its name from the file, without folder and extension.
    EXPECT_STREQ(loaded->Name(), "scene");
    // A loaded document belongs to the caller and lives until DestroyDocument.
    si.DestroyDocument(loaded);

    // Cut off in a layer, damaged in the header, missing, not given: nil, nothing reported.
    const std::string cut = folder.Path() + "/cut.vlmr";
    // The temporary stream closes at the end of the statement, so the file is on disk before it is
    // loaded.
    std::ofstream(cut) << text.substr(0, text.size() * 2 / 3);
    const std::string damaged = folder.Path() + "/damaged.vlmr";
    std::ofstream(damaged) << "application/x-vnd.rv_qurodoc\nversion 9999\n";
    RV_Lua::ClearConsoleLog();
    for (const std::string& bad : {cut, damaged, folder.Path() + "/missing.vlmr"})
        EXPECT_EQ(ScriptInterface::LoadDocument(bad.c_str()), nullptr) << bad;
    EXPECT_EQ(ScriptInterface::LoadDocument(nullptr), nullptr);
    EXPECT_STREQ(RV_Lua::ConsoleLog(), "");
    EXPECT_TRUE(Sent().empty());

    // What the interface was pointed at in a destroyed document is let go.
    QuroDoc* other = ScriptInterface::LoadDocument(path.c_str());
    ASSERT_NE(other, nullptr);
    ScriptInterface pointed(other, nullptr);
    pointed.fLayer = other->Layer(1);
    // An interface does not destroy its own document, so this one is pointed at the fixture's
    // document while fLayer still names a layer of the loaded one.
    pointed.fDoc = &fDoc;
    pointed.DestroyDocument(other);
    EXPECT_EQ(pointed.fLayer, nullptr);

    // The interface's own document and null are refused.
    si.DestroyDocument(nullptr);
    // The fixture's document is a member of the fixture and must not be deleted here; the refused
    // call leaves fDoc as it was.
    si.DestroyDocument(&fDoc);
    EXPECT_EQ(si.fDoc, &fDoc);
}

// ============================================================================================
// Creating layers
// ============================================================================================

TEST_F(ScriptCommandsTest, CreateNewLayerWithoutSelectionGoesToTheBottom)
{
    fDoc.AddLayer(Named(new MeshLayer, "A"));
    fDoc.AddLayer(Named(new MeshLayer, "B"));
    // Adding layers does not select any, so the new layer has no neighbour to go above and lands
    // at index 0.
    ASSERT_EQ(fDoc.SelLayer(), nullptr);
    fDoc.SetCurFrame(7);
    // Gives the document an undo state, so that the check below can see CreateNewLayer drop it.
    fDoc.PrepUndo(fDoc.Layer(0));
    ASSERT_TRUE(fDoc.IsUndoable());

    ScriptInterface si(&fDoc, nullptr);
    QuroLayer* layer = si.CreateNewLayer(1);
    ASSERT_NE(layer, nullptr);
    // The number is the count of layers in the same list plus one: two were there, so this is
    // Layer 3.
    EXPECT_EQ(Names(fDoc), (std::vector<std::string>{"Layer 3", "A", "B"}));
    EXPECT_EQ(fDoc.SelLayer(), layer);
    EXPECT_EQ(si.fLayer, layer);
    EXPECT_FALSE(fDoc.IsUndoable());
    // Unlike DuplicateLayer, creating a layer neither marks the document changed nor sends a
    // message.
    EXPECT_FALSE(fDoc.IsDirty());
    EXPECT_TRUE(Sent().empty());
    // The new layer is brought to the document's current frame.
    EXPECT_EQ(layer->CurFrame(), 7);

    auto* vector = ScriptInterface::LayerAsVector(layer);
    ASSERT_NE(vector, nullptr);
    // Exact comparison holds because the expected value is the same float division.
    EXPECT_EQ(vector->fNoiseAmp, 6.0f / 480.0f);
    EXPECT_EQ(vector->fNoiseScale, 48.0f / 480.0f);
    EXPECT_EQ(vector->HasScaleCompensation(), QuroGlobals::ScaleCompensation);
    // The shadow and shading values, keyed at frame 0, as 32-bit floats.
    EXPECT_EQ(layer->fShadowOffset.GetValue(0), 0.033333335f);
    EXPECT_EQ(layer->fShadowBlur.GetValue(0), 0.016666668f);
    EXPECT_EQ(layer->fShadingOffset.GetValue(0), 0.033333335f);
    EXPECT_EQ(layer->fShadingBlur.GetValue(0), 0.06666667f);

    // A group, expanded; numbers are not checked for uniqueness.
    QuroLayer* group = si.CreateNewLayer(3);
    ASSERT_NE(ScriptInterface::LayerAsGroup(group), nullptr);
    EXPECT_EQ(group->LayerType(), QuroLayer::LT_GROUP);
    EXPECT_TRUE(ScriptInterface::LayerAsGroup(group)->IsExpanded());
    // Layer 3 is selected by now, so the group goes directly above it. Three layers were there,
    // which makes it number 4.
    EXPECT_EQ(Names(fDoc), (std::vector<std::string>{"Layer 3", "Layer 4", "A", "B"}));
    EXPECT_FALSE(fDoc.IsUndoable());

    // Unknown codes give vector layers; without a document nothing is made.
    EXPECT_EQ(si.CreateNewLayer(99)->LayerType(), QuroLayer::LT_VECTOR);
    // Without a document the command returns null before it makes a layer.
    si.fDoc = nullptr;
    EXPECT_EQ(si.CreateNewLayer(1), nullptr);
}

TEST_F(ScriptCommandsTest, CreateNewLayerInsideTheSelectedLayersGroup)
{
    auto* group = new GroupLayer;
    fDoc.AddLayer(Named(group, "G"));
    group->AddLayer(Named(new MeshLayer, "a"), false);
    group->AddLayer(Named(new MeshLayer, "b"), false);
    // The selection decides the place: with the child at index 0 selected, the new layer joins the
    // same group directly above it.
    fDoc.SetSelLayer(group->Layer(0));
    ScriptInterface si(&fDoc, nullptr);
    QuroLayer* layer = si.CreateNewLayer(7);
    EXPECT_EQ(layer->LayerType(), QuroLayer::LT_NOTE);
    // The count is that of the group, not of the whole document: two children plus one gives 3.
    EXPECT_EQ(Names(group), (std::vector<std::string>{"a", "Layer 3", "b"}));
    EXPECT_EQ(layer->Parent(), group);

    // The first layer of an empty document is Layer 1.
    QuroDoc empty;
    ScriptInterface fresh(&empty, nullptr);
    EXPECT_STREQ(fresh.CreateNewLayer(1)->Name(), "Layer 1");
}

// ============================================================================================
// Duplicating
// ============================================================================================

TEST_F(ScriptCommandsTest, DuplicateLayerNumbersTheCopy)
{
    struct Row {
        const char* name;
        const char* copy;
    };
    // The number at the start of the last word goes up by one and whatever follows it is dropped,
    // so "Arm 3b" becomes "Arm 4" and "Head -1" becomes "Head 0". Where the last word holds no
    // number, " 2" is appended, which leaves "Trailing " with two spaces. The largest 32-bit value
    // must go on to 2147483648 without wrapping round.
    const Row rows[] = {
        {"Layer", "Layer 2"},
        {"Layer 9", "Layer 10"},
        {"Head -1", "Head 0"},
        {"Arm 3b", "Arm 4"},
        {"My Layer x", "My Layer x 2"},
        {"Trailing ", "Trailing  2"},
        {"Big 2147483647", "Big 2147483648"},
        {"Plus +4", "Plus 5"},
    };
    ScriptInterface si(&fDoc, nullptr);
    for (const Row& row : rows) {
        QuroLayer* layer = Named(new MeshLayer, row.name);
        fDoc.AddLayer(layer);
        QuroLayer* copy = si.DuplicateLayer(layer);
        ASSERT_NE(copy, nullptr) << row.name;
        EXPECT_STREQ(copy->Name(), row.copy) << row.name;
    }
}

TEST_F(ScriptCommandsTest, DuplicateLayerCopiesTheWholeLayerAboveIt)
{
    auto* group = new GroupLayer;
    fDoc.AddLayer(Named(group, "G"));
    // Three points, the first and last of them marked true; the count is checked on the copy.
    MeshLayer* layer = VectorLayer({true, false, true});
    group->AddLayer(Named(layer, "Body"), false);
    group->AddLayer(Named(new MeshLayer, "Top"), false);
    layer->fNoiseAmp = 0.25f;
    fDoc.AddLayer(Named(new MeshLayer, "Above"));
    fDoc.SetCurFrame(5);

    ScriptInterface si(&fDoc, nullptr);
    QuroLayer* copy = si.DuplicateLayer(layer);
    ASSERT_NE(copy, nullptr);
    // The copy goes directly above its original and below the sibling that was over it.
    EXPECT_EQ(Names(group), (std::vector<std::string>{"Body", "Body 2", "Top"}));
    auto* vector = ScriptInterface::LayerAsVector(copy);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->Mesh()->GetNumPoints(), 3);
    // The copy has a mesh of its own, so editing one layer leaves the other alone.
    EXPECT_NE(vector->Mesh(), layer->Mesh());
    EXPECT_EQ(vector->fNoiseAmp, 0.25f);
    EXPECT_EQ(copy->CurFrame(), 5);
    EXPECT_EQ(fDoc.SelLayer(), copy);
    EXPECT_EQ(si.fLayer, copy);
    EXPECT_TRUE(fDoc.IsDirty());
    // Duplicating marks the document changed and sends two messages. The list is compared before
    // the second duplication, which would add to it.
    EXPECT_EQ(Sent(), (std::vector<int>{1001, 1006}));

    // A group is copied with its children; at the top level the copy goes above the layer.
    QuroLayer* groupCopy = si.DuplicateLayer(group);
    EXPECT_EQ(Names(fDoc), (std::vector<std::string>{"G", "G 2", "Above"}));
    EXPECT_EQ(Names(ScriptInterface::LayerAsGroup(groupCopy)),
              (std::vector<std::string>{"Body", "Body 2", "Top"}));

    // Null, and layers of no document of this interface, give null.
    EXPECT_EQ(si.DuplicateLayer(nullptr), nullptr);
    // This layer is in no document, so there is no list to put a copy in.
    MeshLayer loose;
    EXPECT_EQ(si.DuplicateLayer(&loose), nullptr);
}

// A copy made inside a switch layer is shown at once: it becomes the switch's value at the current
// frame.
TEST_F(ScriptCommandsTest, CopyInASwitchBecomesItsValueFromTheCurrentFrame)
{
    auto* switcher = new SwitchLayer;
    fDoc.AddLayer(Named(switcher, "Mouth"));
    switcher->AddLayer(Named(new MeshLayer, "Open"), false);
    switcher->AddLayer(Named(new MeshLayer, "Closed"), false);
    // Keyed at frame 0 while the document stands at frame 12. The copy adds a key at 12, so frame
    // 0 still gives "Closed" afterwards.
    switcher->SetValue(0, "Closed");
    fDoc.SetCurFrame(12);
    ScriptInterface si(&fDoc, nullptr);
    QuroLayer* copy = si.DuplicateLayer(switcher->Layer(0));
    EXPECT_STREQ(copy->Name(), "Open 2");
    EXPECT_STREQ(switcher->GetValue(12), "Open 2");
    EXPECT_STREQ(switcher->GetValue(0), "Closed");
    EXPECT_EQ(switcher->ActiveChild(12), copy);
}

// ============================================================================================
// Deleting
// ============================================================================================

TEST_F(ScriptCommandsTest, DeleteLayerSelectsANeighbourAndNeverTheLastTopLayer)
{
    auto* only = Named(new MeshLayer, "Only");
    fDoc.AddLayer(only);
    ScriptInterface si(&fDoc, nullptr);
    // A document keeps at least one top-level layer, so this call does nothing: no change mark, no
    // message.
    si.DeleteLayer(only);
    EXPECT_EQ(fDoc.CountLayers(), 1);
    EXPECT_FALSE(fDoc.IsDirty());
    EXPECT_TRUE(Sent().empty());

    fDoc.AddLayer(Named(new MeshLayer, "Second"));
    fDoc.AddLayer(Named(new MeshLayer, "Third"));
    fDoc.PrepUndo(only);
    // The layer below the deleted one is selected, here index 0.
    si.DeleteLayer(fDoc.Layer(1));
    EXPECT_EQ(Names(fDoc), (std::vector<std::string>{"Only", "Third"}));
    EXPECT_EQ(fDoc.SelLayer(), only);
    EXPECT_EQ(si.fLayer, only);
    EXPECT_TRUE(fDoc.IsDirty());
    // Deleting drops the undo state that PrepUndo made above, though it marks the document
    // changed.
    EXPECT_FALSE(fDoc.IsUndoable());
    EXPECT_EQ(Sent(), (std::vector<int>{1001, 1006}));
    si.DeleteLayer(only);
    EXPECT_STREQ(si.fLayer->Name(), "Third");  // index 0 has no layer below: the new first
}

TEST_F(ScriptCommandsTest, DeleteLayerInAGroup)
{
    auto* group = new GroupLayer;
    fDoc.AddLayer(Named(group, "G"));
    fDoc.AddLayer(Named(new MeshLayer, "Top"));
    for (const char* name : {"a", "b", "c"})
        group->AddLayer(Named(new MeshLayer, name), false);
    ScriptInterface si(&fDoc, nullptr);
    si.CountAudioLayers();
    // Index 2 goes, and the child below it, "b", is selected.
    si.DeleteLayer(group->Layer(2));
    EXPECT_STREQ(si.fLayer->Name(), "b");
    // The bottom child has nothing below it, so the child that moves down to index 0 is taken
    // instead.
    si.DeleteLayer(group->Layer(0));
    EXPECT_STREQ(si.fLayer->Name(), "b");  // the new first child
    si.DeleteLayer(group->Layer(0));
    EXPECT_EQ(si.fLayer, group);  // the only child: the group itself
    EXPECT_EQ(fDoc.SelLayer(), group);
    EXPECT_EQ(si.fAudioLayers.Count(), 0);

    // A particle group is refreshed; a group goes with its children.
    auto* particles = new ParticleLayer;
    fDoc.AddLayer(Named(particles, "P"));
    particles->AddLayer(Named(new MeshLayer, "drop"), false);
    particles->AddLayer(Named(new MeshLayer, "spark"), false);
    si.DeleteLayer(particles->Layer(1));
    EXPECT_EQ(Names(particles), std::vector<std::string>{"drop"});
    si.DeleteLayer(particles);
    // The particle group may go although it still has a child, since other top-level layers
    // remain. It was at index 2, so the selection falls on "Top" at index 1.
    EXPECT_EQ(Names(fDoc), (std::vector<std::string>{"G", "Top"}));
    EXPECT_STREQ(si.fLayer->Name(), "Top");

    si.DeleteLayer(nullptr);
    MeshLayer loose;
    // Null and a layer of no document are ignored, and the count stays at two.
    si.DeleteLayer(&loose);
    EXPECT_EQ(fDoc.CountLayers(), 2);
}

// ============================================================================================
// Moving
// ============================================================================================

TEST_F(ScriptCommandsTest, PlaceLayerInGroupAtTopOrBottom)
{
    auto* outer = new GroupLayer;
    fDoc.AddLayer(Named(outer, "Outer"));
    auto* inner = new GroupLayer;
    outer->AddLayer(Named(inner, "Inner"), false);
    outer->AddLayer(Named(new MeshLayer, "x"), false);
    auto* l1 = Named(new MeshLayer, "L1");
    auto* l2 = Named(new MeshLayer, "L2");
    auto* l3 = Named(new MeshLayer, "L3");
    fDoc.AddLayer(l1);
    fDoc.AddLayer(l2);
    fDoc.AddLayer(l3);
    ScriptInterface si(&fDoc, nullptr);

    // Refused: into itself, into a descendant, into no group or a layer that is not one.
    fDoc.PrepUndo(l1);
    // Either of these would make the group its own ancestor and cut it off from the document.
    si.PlaceLayerInGroup(outer, outer, true);
    si.PlaceLayerInGroup(outer, inner, false);
    si.PlaceLayerInGroup(l1, l2, true);
    si.PlaceLayerInGroup(l1, nullptr, true);
    si.PlaceLayerInGroup(nullptr, inner, true);
    EXPECT_EQ(Names(fDoc), (std::vector<std::string>{"Outer", "L1", "L2", "L3"}));
    // A refused move leaves the undo state alone; the accepted moves below drop it.
    EXPECT_TRUE(fDoc.IsUndoable());

    si.PlaceLayerInGroup(l1, inner, false);  // empty: appended
    si.PlaceLayerInGroup(l2, inner, false);  // not empty: the bottom
    si.PlaceLayerInGroup(l3, inner, true);
    // Built up step by step: L1 alone, then L2 put under it, then L3 on top.
    EXPECT_EQ(Names(inner), (std::vector<std::string>{"L2", "L1", "L3"}));
    EXPECT_EQ(Names(fDoc), std::vector<std::string>{"Outer"});
    EXPECT_EQ(l3->Parent(), inner);
    EXPECT_FALSE(fDoc.IsUndoable());
    // Moving into a group does not mark the document changed, even though the undo state is gone.
    EXPECT_FALSE(fDoc.IsDirty());
    EXPECT_TRUE(Sent().empty());

    // Out of a group into another one.
    si.PlaceLayerInGroup(l2, outer, true);
    // A move takes the layer out of its old group first, so L2 is gone from Inner and appears
    // once, at the top of Outer.
    EXPECT_EQ(Names(outer), (std::vector<std::string>{"Inner", "x", "L2"}));
    EXPECT_EQ(Names(inner), (std::vector<std::string>{"L1", "L3"}));
}

TEST_F(ScriptCommandsTest, PlaceLayerBehindAnother)
{
    auto* group = new GroupLayer;
    fDoc.AddLayer(Named(group, "G"));
    auto* a = Named(new MeshLayer, "a");
    auto* b = Named(new MeshLayer, "b");
    group->AddLayer(a, false);
    group->AddLayer(b, false);
    auto* top = Named(new MeshLayer, "Top");
    fDoc.AddLayer(top);
    ScriptInterface si(&fDoc, nullptr);

    // Below its own descendant, onto itself, nil: nothing.
    si.PlaceLayerBehindAnother(group, a);
    si.PlaceLayerBehindAnother(a, a);
    si.PlaceLayerBehindAnother(nullptr, a);
    // A null target means the bottom of the document. The group is there already, so nothing moves
    // and nothing is marked changed.
    si.PlaceLayerBehindAnother(group, nullptr);  // already the bottom
    EXPECT_EQ(Names(fDoc), (std::vector<std::string>{"G", "Top"}));
    EXPECT_FALSE(fDoc.IsDirty());

    // From inside a group to the document's bottom: not marked changed.
    si.PlaceLayerBehindAnother(b, nullptr);
    EXPECT_EQ(Names(fDoc), (std::vector<std::string>{"b", "G", "Top"}));
    EXPECT_EQ(Names(group), std::vector<std::string>{"a"});
    // A layer at the top level has no parent; leaving the group must clear it.
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_FALSE(fDoc.IsDirty());

    // Directly below another layer, also into a group.
    si.PlaceLayerBehindAnother(top, b);
    EXPECT_EQ(Names(fDoc), (std::vector<std::string>{"Top", "b", "G"}));
    // A move below a named layer marks the document changed, in contrast to the move to the bottom
    // above.
    EXPECT_TRUE(fDoc.IsDirty());
    si.PlaceLayerBehindAnother(b, a);
    // The target's list decides the destination: "a" is in the group, so "b" goes back into it, at
    // the index just below.
    EXPECT_EQ(Names(group), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(b->Parent(), group);
    EXPECT_TRUE(Sent().empty());
}

// ============================================================================================
// Selection and the Layers palette
// ============================================================================================

TEST_F(ScriptCommandsTest, SelectionAndTheLayersPalette)
{
    auto* outer = new GroupLayer;
    fDoc.AddLayer(Named(outer, "Outer"));
    auto* inner = new GroupLayer;
    outer->AddLayer(inner, false);
    auto* leaf = new MeshLayer;
    inner->AddLayer(leaf, false);
    // Both groups start collapsed, so that the palette call can be seen to open them.
    outer->Expand(false);
    inner->Expand(false);

    ScriptInterface si(&fDoc, nullptr);
    si.SetSelLayer(leaf);
    EXPECT_EQ(si.fLayer, leaf);
    EXPECT_EQ(fDoc.SelLayer(), leaf);
    // Null leaves the document's selection as it is.
    si.SetSelLayer(nullptr);
    EXPECT_EQ(si.fLayer, nullptr);
    // fLayer and the document's selection differ from here on, until ImportEPS reads the selection
    // again.
    EXPECT_EQ(fDoc.SelLayer(), leaf);

    si.ShowLayerInLayersPalette(nullptr);
    si.ShowLayerInLayersPalette(outer);  // top level: nothing
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(outer->IsExpanded());
    si.ShowLayerInLayersPalette(leaf);
    // The whole chain of groups above the leaf opens, not just the nearest one, as the leaf would
    // stay hidden otherwise.
    EXPECT_TRUE(outer->IsExpanded());
    EXPECT_TRUE(inner->IsExpanded());
    EXPECT_EQ(Sent(), std::vector<int>{1006});
    EXPECT_EQ(SentValues(), std::vector<std::string>{"showLayer=" + PointerText(leaf)});

    // A file that is not there leaves the document; the selection is read again.
    si.fLayer = nullptr;
    // The import fails as the file is missing, yet fLayer is still taken from the document's
    // selection.
    si.ImportEPS("/art/logo.eps");
    EXPECT_EQ(si.fLayer, leaf);
    EXPECT_EQ(fDoc.CountLayers(), 1);
}

// ============================================================================================
// From scripts
// ============================================================================================

class ScriptCommandsLuaTest : public ScriptInterfaceLuaTest {};

// Objects that scripts hold do not keep layers or documents alive. When the program deletes one,
// the script object must stop naming it, or a later call would reach freed memory.
TEST_F(ScriptCommandsLuaTest, DestroyedLayersAndDocumentsAreCutLooseFromScripts)
{
    auto* group = new GroupLayer;
    fDoc.AddLayer(Named(group, "G"));
    auto* child = new MeshLayer;
    group->AddLayer(child, false);
    // A second top-level layer, since DeleteLayer refuses to remove the last one.
    fDoc.AddLayer(new MeshLayer);
    ScriptInterface si(&fDoc, nullptr);
    Push(&si, "ScriptInterface", "si");
    Push(group, "GroupLayer", "g");
    Push(child, "MeshLayer", "c");
    EXPECT_TRUE(lua.Boolean("si:LayerAsGroup(g) ~= nil and si:LayerAsVector(c) ~= nil"));
    // Deleting the group deletes its child as well, so the script objects of both have to be cut
    // loose.
    EXPECT_EQ(lua.Error("si:DeleteLayer(g)"), "");
    EXPECT_EQ(fDoc.CountLayers(), 1);
    // The script objects of the group and its child now name no layer.
    EXPECT_TRUE(lua.Boolean("si:LayerAsGroup(g) == nil and si:LayerAsVector(c) == nil"));

    TempFolder folder;
    const std::string path = folder.Path() + "/other.vlmr";
    {
        // The file is written in a block of its own, so that the stream is closed before the
        // script loads it.
        QuroDoc other;
        other.AddLayer(new MeshLayer);
        RV_FileStream out;
        ASSERT_EQ(out.Open(path.c_str(), false), 0);
        other.Save(&out, nullptr);
    }
    EXPECT_EQ(lua.Error("d = si:LoadDocument('" + path + "')"), "");
    QuroDoc* loaded = nullptr;
    {
        // The script state is used under the lock, and the value fetched is popped again so that
        // the stack stays balanced.
        RV_LuaLocker lock;
        lua_getglobal(host.State(), "d");
        loaded = static_cast<QuroDoc*>(tolua_tousertype(host.State(), -1, nullptr));
        lua_pop(host.State(), 1);
    }
    ASSERT_NE(loaded, nullptr);
    // The layer gets a script object of its own, to see that destroying the document cuts loose
    // its layers too.
    Push(loaded->Layer(0), "MeshLayer", "l");
    // An interface whose fields show what the script objects still name.
    ScriptInterface probe(nullptr, nullptr);
    Push(&probe, "ScriptInterface", "probe");
    // Checked before the destruction, so that the nulls afterwards come from it and not from a
    // failed load.
    EXPECT_TRUE(lua.Boolean("tolua.type(d) == 'QuroDoc' and si:LayerAsVector(l) ~= nil"));
    // Both variables are assigned after the document is gone; they must arrive in the fields as
    // null, not as the old addresses. The nil argument is accepted without an error.
    EXPECT_EQ(lua.Error("si:DestroyDocument(d) si:DestroyDocument(nil) probe.document = d probe.layer = l"),
              "");
    EXPECT_EQ(probe.fDoc, nullptr);
    EXPECT_EQ(probe.fLayer, nullptr);
    EXPECT_TRUE(lua.Boolean("si:LoadDocument('" + folder.Path() + "/missing.vlmr') == nil"));
}

TEST_F(ScriptCommandsLuaTest, DefaultArgumentsOfTheLayerAndClipboardMembers)
{
    auto* group = new GroupLayer;
    fDoc.AddLayer(group);
    group->AddLayer(Named(new MeshLayer, "old"), false);
    auto* layer = Named(new MeshLayer, "new");
    fDoc.AddLayer(layer);
    ScriptInterface si(&fDoc, nullptr);
    Push(&si, "ScriptInterface", "si");
    Push(group, "GroupLayer", "g");
    Push(layer, "MeshLayer", "l");
    // Without the third argument the layer goes to the top of the group, so it follows "old" in
    // the list.
    EXPECT_EQ(lua.Error("si:PlaceLayerInGroup(l, g)"), "");
    EXPECT_EQ(Names(group), (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(lua.Error("si:Copy() si:CopyAlternate(nil) si:Paste() si:CreateTextObject() "
                        "si:FileImport('figure.WS3') si:FileOpen('a.png')"),
              "");
    // Six calls give five codes: opening a picture sends nothing, as from C++.
    EXPECT_EQ(Sent(), (std::vector<int>{3139, 3139, 3140, 3150, 3134}));
    // Scripts get the new layer typed as the base class, even for a switch, and use the LayerAs
    // functions to reach the members of its kind.
    EXPECT_EQ(lua.Text("tolua.type(si:CreateNewLayer(QURO.LT_SWITCH))"), "QuroLayer");
    // FileNew is static in C++, but scripts call it as a method, so a nil self is an error there.
    EXPECT_NE(lua.Error("QURO.ScriptInterface.FileNew(nil)").find("invalid 'self' in function 'FileNew'"),
              std::string::npos);
    // The path has no default in scripts; leaving it out raises an error, while a null path from
    // C++ is ignored.
    EXPECT_NE(lua.Error("si:FileOpen()").find("error in function 'FileOpen'"), std::string::npos);
}

}  // namespace

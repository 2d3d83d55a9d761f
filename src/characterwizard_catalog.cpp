// The part-document catalogues of the character wizard dialog: one popup menu and one lazily read
// document per file of each catalogue folder, the mapping between the wizard's document fields
// and the menus, the parts of the built-in presets and of user presets, and the random draws.
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_filestream.h"
#include "rv_platform/rv_filelister.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "src/characterwizarddialog.h"

#include <cstring>
#include <string>

namespace {

// The cast is unchecked, so a list passed in here must hold nothing but QuroDoc pointers.
QuroDoc* Entry(RV_ArrayList& list, int i)
{
    return static_cast<QuroDoc*>(list[i]);
}

// The part documents of each built-in preset, in lookup order: hands, feet, head, mouth, eyes,
// nose; null means none (set without a lookup).
struct PresetParts {
    int type;
    // This order must match the field and list arrays in SetPresetDocs, which are walked with the
    // same index.
    const char* names[6];
};
const PresetParts kPresetParts[] = {
    {CharacterWizard::CHAR_MAN,
     {"Square.vlmr", "Bowling Shoes.vlmr", "Boy Spiky.vlmr", "Velmora Boy.vlmr", "Basic Velmora.vlmr",
      "Velmora Basic.vlmr"}},
    {CharacterWizard::CHAR_WOMAN,
     {"Female Red Nails.vlmr", "Female Sandals.vlmr", "Woman Curls.vlmr", "Female Velmora Pink.vlmr",
      "Female Velmora Brown.vlmr", "Velmora Basic.vlmr"}},
    {CharacterWizard::CHAR_BOY,
     {"Simple.vlmr", "Bowling Shoes.vlmr", "Boy Short Wavy.vlmr", "Cartoon Black.vlmr", "Cartoon Simple.vlmr",
      "Simple.vlmr"}},
    {CharacterWizard::CHAR_GIRL,
     {"Female Red Nails.vlmr", "Female Sandals.vlmr", "Girl Pigtails.vlmr", "Female Velmora Red.vlmr",
      "Female Velmora Brown.vlmr", "Toon.vlmr"}},
    {CharacterWizard::CHAR_CREATURE,
     {"Long Fingers.vlmr", nullptr, nullptr, "Cartoon Red.vlmr", "Animated Toon.vlmr", nullptr}},
    {CharacterWizard::CHAR_BIGHEAD,
     {"Long Fingers.vlmr", "Simple.vlmr", "Chunk.vlmr", "Moustache.vlmr", "Cartoon Simple.vlmr",
      "Round.vlmr"}},
    {CharacterWizard::CHAR_MANNEQUIN, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
};

}  // namespace

// Adds each project file of the folder to both the list and the new menu without reading its
// contents; ValidateDoc does that on first use. The list owns the documents until DeleteDocArray
// frees them. Item codes encode list indices, so the list must not be reordered or shortened while
// the menu is in use.
RV_PopupMenu* CharacterWizardDialog::NewDocMenu(const char* folder, RV_ArrayList* list, bool withFirstItem,
                                                const char* firstLabel)
{
    RV_PopupMenu* popup = new RV_PopupMenu(128, true, 3);
    RV_Menu* menu = new RV_Menu(folder);
    if (withFirstItem) {
        const char* label =
            firstLabel ? firstLabel : QuroAppString("/Dialogs/CharacterWizardDialog/Generic=<Generic>");
        menu->AddItem(label, 0, kNoDocument, 0);
    }
    RV_Path dir = fCatalogueDir;
    dir.Append(folder);
    // Sorted, so the menus and the item codes are the same on every file system.
    RV_FileLister lister(dir, RV_FileLister::kSorted);
    while (const char* name = lister.GetNextFile()) {
        RV_Path path = dir;
        path.Append(name);
        if (path.TypeFromExtension() != gProjMimeType)
            continue;
        auto* doc = new QuroDoc();
        doc->SetPath(path);
        list->Add(doc);
        // Computed after the Add, so Count() - 1 is the index of the new entry. Skipped files use
        // up no code: two project files with another file between them still get consecutive
        // codes.
        menu->AddItem(path.BaseName(), 0, kFirstDocument + list->Count() - 1, 0);
    }
    popup->SetMenu(menu);
    return popup;
}

// Loads the entry's file if it has no layers yet and returns null if it can't be opened or is
// corrupt. A failed open leaves the entry in its list without layers, so the next call tries the
// file again.
QuroDoc* CharacterWizardDialog::ValidateDoc(QuroDoc* doc)
{
    if (!doc)
        return nullptr;
    if (doc->CountLayers() == 0) {
        // Taken before the load and set again after it, so the entry keeps its catalogue path
        // whatever Load does to it.
        const RV_String path = doc->Path();
        RV_FileStream stream;
        if (stream.Open(path, true) != 0)
            return nullptr;
        doc->Load(&stream);
        stream.Close();
        doc->SetPath(path);
    }
    return doc->IsCorrupt() ? nullptr : doc;
}

// A null or unmatched name falls back to the first entry, so null comes back only for an empty
// list or a document that ValidateDoc rejects. The comparison is case-sensitive. The search runs
// from the end, so of two entries with equal names the later one wins.
QuroDoc* CharacterWizardDialog::DocByName(const char* name, RV_ArrayList& list)
{
    if (list.Count() == 0)
        return nullptr;
    for (int i = list.Count() - 1; i >= 0; --i) {
        QuroDoc* doc = Entry(list, i);
        if (doc && name && std::strcmp(doc->Name(), name) == 0)
            return ValidateDoc(doc);
    }
    return ValidateDoc(Entry(list, 0));
}

QuroDoc* CharacterWizardDialog::RandomDoc(RV_ArrayList& list)
{
    const int count = list.Count();
    if (count == 0)
        return nullptr;
    // A single entry needs no draw, so the generator does not advance here.
    if (count == 1)
        return ValidateDoc(Entry(list, 0));
    // The remainder turns the draw into a list index: a draw of 12 with 5 entries picks index 2.
    return ValidateDoc(Entry(list, static_cast<int>(fWizard.NextRandom() % count)));
}

void CharacterWizardDialog::DocToMenu(QuroDoc* doc, RV_PopupMenu* popup, RV_ArrayList& list)
{
    RV_Menu* menu = popup ? popup->Menu() : nullptr;
    if (!menu)
        return;
    int code = kNoDocument;
    // A null document checks the kNoDocument item. One that is not in the list returns before
    // UncheckAll, so the menu keeps its present choice.
    if (doc) {
        const int index = list.IndexOf(doc);
        if (index < 0)
            return;
        code = kFirstDocument + index;
    }
    menu->UncheckAll();
    menu->SetChecked(code, true);
    popup->Redraw(true);
}

QuroDoc* CharacterWizardDialog::MenuToDoc(RV_PopupMenu* popup, RV_ArrayList& list)
{
    RV_Menu* menu = popup ? popup->Menu() : nullptr;
    if (!menu)
        return nullptr;
    const int code = menu->FirstCheckedMsg();
    // Codes below kFirstDocument carry no list index. Above that, kFirstDocument + 2 means index
    // 2, which holds only if popup and list were filled by the same NewDocMenu call.
    if (code == kNoDocument || code < kFirstDocument)
        return nullptr;
    return ValidateDoc(Entry(list, code - kFirstDocument));
}

// The wizard's document fields point at these same objects, so they must not be used after this
// until they are set again.
void CharacterWizardDialog::DeleteDocArray(RV_ArrayList& list)
{
    for (int i = 0; i < list.Count(); ++i)
        delete Entry(list, i);
    list.Clear();
}

// Null can mean a bad part index, an unknown type or a preset without that part. SetPresetDocs
// therefore checks the type itself before it relies on the answer.
const char* CharacterWizardDialog::PresetPartName(int type, int part)
{
    if (part < 0 || part >= 6)
        return nullptr;
    for (const PresetParts& row : kPresetParts) {
        if (row.type == type)
            return row.names[part];
    }
    return nullptr;
}

void CharacterWizardDialog::SetPresetDocs(int type)
{
    bool known = false;
    for (const PresetParts& row : kPresetParts)
        known = known || row.type == type;
    // An unknown type leaves the six part fields as they were; only the head prop is cleared
    // below.
    if (known) {
        QuroDoc** fields[6] = {&fWizard.HandDoc,  &fWizard.FeetDoc, &fWizard.HeadDoc,
                               &fWizard.MouthDoc, &fWizard.EyesDoc, &fWizard.NoseDoc};
        RV_ArrayList* lists[6] = {&fHands, &fFeet, &fHeads, &fMouths, &fEyes, &fNoses};
        for (int i = 0; i < 6; ++i) {
            const char* name = PresetPartName(type, i);
            *fields[i] = name ? DocByName(name, *lists[i]) : nullptr;
        }
    }
    fWizard.HeadPropDoc = nullptr;
}

void CharacterWizardDialog::SetUserPresetDocs(RV_Message& preset)
{
    struct Key {
        const char* key;
        QuroDoc** field;
        RV_ArrayList* list;
    };
    const Key keys[] = {{"HandDoc", &fWizard.HandDoc, &fHands},
                        {"FeetDoc", &fWizard.FeetDoc, &fFeet},
                        {"HeadDoc", &fWizard.HeadDoc, &fHeads},
                        {"MouthDoc", &fWizard.MouthDoc, &fMouths},
                        {"EyesDoc", &fWizard.EyesDoc, &fEyes},
                        {"NoseDoc", &fWizard.NoseDoc, &fNoses},
                        {"HeadPropDoc", &fWizard.HeadPropDoc, &fHeadProps}};
    for (const Key& k : keys) {
        // Declared inside the loop so that no key can inherit the name read for the one before it.
        // An empty name clears the field, while a name that matches no file selects the first
        // entry of its list.
        RV_String name;
        preset.Get(k.key, &name);
        *k.field = name.IsEmpty() ? nullptr : DocByName(name, *k.list);
    }
}

// All draws come from one generator, so their order decides which part gets which number; swapping
// two lines gives a different character for the same generator state. A mannequin takes no draws
// and keeps its fields.
void CharacterWizardDialog::SetRandomDocs()
{
    if (fWizard.CharacterType == CharacterWizard::CHAR_MANNEQUIN)
        return;
    fWizard.HandDoc = RandomDoc(fHands);
    fWizard.FeetDoc = RandomDoc(fFeet);
    fWizard.HeadDoc = RandomDoc(fHeads);
    fWizard.MouthDoc = RandomDoc(fMouths);
    fWizard.EyesDoc = RandomDoc(fEyes);
    // A creature takes no nose draw and keeps its head prop; the other types lose theirs.
    if (fWizard.CharacterType == CharacterWizard::CHAR_CREATURE) {
        fWizard.NoseDoc = nullptr;
    } else {
        fWizard.NoseDoc = RandomDoc(fNoses);
        fWizard.HeadPropDoc = nullptr;
    }
}

void CharacterWizardDialog::ReadMenus()
{
    fWizard.HeadDoc = MenuToDoc(fPartMenus[kHeads], fHeads);
    fWizard.EyesDoc = MenuToDoc(fPartMenus[kEyes], fEyes);
    fWizard.MouthDoc = MenuToDoc(fPartMenus[kMouths], fMouths);
    fWizard.NoseDoc = MenuToDoc(fPartMenus[kNoses], fNoses);
    fWizard.HeadPropDoc = MenuToDoc(fPartMenus[kHeadProps], fHeadProps);
    fWizard.HandDoc = MenuToDoc(fPartMenus[kHands], fHands);
    fWizard.FeetDoc = MenuToDoc(fPartMenus[kFeet], fFeet);
    // A null action document makes InsertCharacter generate a walk cycle instead.
    fWizard.fActionDoc = MenuToDoc(fPartMenus[kActions], fActions);
    // Only Short and Long are types: a menu with nothing checked (after a Creature) keeps the type.
    RV_PopupMenu* clothing[2] = {fPantsTypeMenu, fShirtTypeMenu};
    int* types[2] = {&fWizard.PantsType, &fWizard.ShirtType};
    for (int i = 0; i < 2; ++i) {
        // A missing menu yields -1 and is treated like one with nothing checked.
        const int code = clothing[i] && clothing[i]->Menu() ? clothing[i]->Menu()->FirstCheckedMsg() : -1;
        if (code == kFirstDocument || code == kFirstDocument + 1)
            *types[i] = code - kNoDocument;
    }
}

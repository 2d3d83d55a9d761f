// Fuzzes the content library's XML reader: the input read as a ".xml" file into a tree.
#include "CXML_Tree/CXML_Tree.h"
#include "QEngine/QELibraryXML.h"
#include "tests/fuzz/fuzz_support.h"

#include <memory>

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceEngineAlerts();
    fuzz::InputFile input(data, size, ".xml");
    if (input.Path().empty()) {
        return 0;
    }
    std::unique_ptr<CXML_Tree> tree(CPB_ReadXMLFile(input.Path().c_str()));
    return 0;
}

/*
 * Reads a structure file line by line and writes HTML pages as it goes, without building a tree
 * first. BuildLuaDocs trims each line and hands it to one DocWriter, whose Line either opens a
 * block or passes a field on to Field. What a field means depends on the block opened last, and
 * the open page decides whether anything is written. A page starts at the class's base type and
 * ends at the next class or when the writer is destroyed, so a class's name must come before its
 * base type, and a member's type before its name.
 */
#include "src/luadocs.h"

#include "rv_base/rv_filestream.h"
#include "rv_base/rv_path.h"

#include <cctype>
#include <fstream>
#include <string>

namespace {

constexpr size_t kMaxLineBytes = 1024;

// The block opened last. Nothing sets it back when a block ends: a closing brace alone on a line
// has no space in it and is ignored, so fields count for this block until the next opener.
enum class Block { kNone, kClass, kFunction, kVariable, kDeclaration, kDefine };

// Texts from the structure file go into the page escaped, so a type such as "vector<int>" stays
// text and the page stays well formed.
std::string Escaped(const char* text)
{
    std::string out;
    // A null text is read as an empty one. Each character is replaced on its own, so the ampersand
    // of a replacement is not escaped a second time.
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += *p;
        }
    }
    return out;
}

std::string Lower(const char* text)
{
    std::string out = text ? text : "";
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Page file names come from the input: only letters, digits and "_" may name one.
bool IsPageName(const std::string& name)
{
    if (name.empty())
        return false;
    // Refusing dots and slashes here keeps a class name from leading the page out of the structure
    // file's folder.
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    }
    return true;
}

void Put(RV_IoStream& s, const std::string& text)
{
    s.WriteString(text.c_str());
}

// A line break, the text and a line break.
void PutLine(RV_IoStream& s, const char* text)
{
    s.Newline();
    s.WriteString(text);
    s.Newline();
}

std::string Trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t\r\n");
    // A line of nothing but blanks becomes an empty string, which Line then ignores because it
    // holds no space.
    if (first == std::string::npos)
        return std::string();
    const size_t last = line.find_last_not_of(" \t\r\n");
    // For two spaces, lname 'Foo' and a carriage return, first is 2 and last is 12, so 11
    // characters are kept.
    return line.substr(first, last - first + 1);
}

// The state of one run over the structure file.
class DocWriter {
public:
    explicit DocWriter(RV_Path folder) : fFolder(std::move(folder)) {}
    // No later class closes the last page, so the destructor writes its footer.
    ~DocWriter() { ClosePage(); }

    void Line(const std::string& line);

private:
    void ClosePage()
    {
        // Makes a second call harmless, and a class that never got a page is left without a
        // footer.
        if (!fOut.IsOpen())
            return;
        ExportFooter(fOut);
        fOut.Close();
    }
    void Field(const std::string& key, RV_String& line);
    // The class's page, once its name is known and no page is open; baseName empty: no parent.
    void OpenPage(const std::string& baseName);

    RV_Path fFolder;
    RV_FileStream fOut;
    Block fBlock = Block::kNone;
    std::string fClassName;
    std::string fBaseName;
    std::string fFunctionName;
    std::string fFunctionType = "void";
    std::string fVariableName;
    std::string fVariableType = "void";
    std::string fDeclarationName;
    std::string fDeclarationType = "void";
    // Blocks of each kind met in the current class. They serve to put the section heading before
    // the first one.
    int fFunctions = 0;
    int fVariables = 0;
};

void DocWriter::Line(const std::string& line)
{
    // Openers must match the whole trimmed line. With a space before the brace the line would be
    // taken as a field, and dropped for want of a quoted value.
    if (line == "Class{") {
        // The page before must get its footer first: OpenPage does nothing while a page is still
        // open.
        ClosePage();
        fClassName.clear();
        fBaseName.clear();
        fFunctions = 0;
        fVariables = 0;
        fBlock = Block::kClass;
    } else if (line == "Function{") {
        // Tested before the count grows, so the heading comes out for the class's first function
        // block and not for later ones.
        if (fFunctions == 0 && fOut.IsOpen())
            PutLine(fOut, "<h2>Member Functions</h2>");
        fFunctionName.clear();
        ++fFunctions;
        // Back to the default, so a function without a type line does not inherit the type of the
        // one before.
        fFunctionType = "void";
        fBlock = Block::kFunction;
    } else if (line == "Variable{") {
        if (fVariables == 0 && fOut.IsOpen())
            PutLine(fOut, "<h2>Member Variables</h2>");
        fVariableName.clear();
        ++fVariables;
        fVariableType = "void";
        fBlock = Block::kVariable;
    } else if (line == "Declaration{") {
        fDeclarationName.clear();
        fDeclarationType = "void";
        fBlock = Block::kDeclaration;
    } else if (line == "Define{") {
        // Field has no case for this block, so its names and types are dropped instead of landing
        // in the block before it.
        fBlock = Block::kDefine;
    } else {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            return;
        // ExtractValue takes a non-const reference, so it needs a string object of its own. The
        // whole line is passed, key included, since the quotes mark the value.
        RV_String text(line.c_str());
        Field(line.substr(0, blank), text);
    }
}

void DocWriter::Field(const std::string& key, RV_String& line)
{
    const std::string value = static_cast<const char*>(ExtractValue(line));
    // The base type alone may be empty: a class without a parent still gets its page.
    if (key == "btype") {
        if (fBlock == Block::kClass)
            OpenPage(value);
        return;
    }
    // A field without a quoted value changes nothing, so a type keeps its default of "void".
    if (value.empty())
        return;
    // Without an open page the fields are still recorded, but nothing is written.
    const bool page = fOut.IsOpen();
    if (key == "type") {
        const std::string type = value == "const char*" ? "string" : value;
        if (fBlock == Block::kDeclaration)
            fDeclarationType = type;
        else if (fBlock == Block::kVariable)
            fVariableType = type;
        else if (fBlock == Block::kFunction)
            fFunctionType = type;
    } else if (key == "name") {
        if (fBlock == Block::kDeclaration) {
            fDeclarationName = value;
            // The type is printed along with the name, so it must have been read already: type
            // 'int' followed by name 'x' gives "x (int)", the other order "x (void)".
            if (page) {
                Put(fOut, "<span class=argument>" + Escaped(value.c_str()) + " (" +
                              Escaped(fDeclarationType.c_str()) + "): ***argument description</span>");
                fOut.Newline();
            }
        } else if (fBlock == Block::kVariable) {
            fVariableName = value;
            if (page) {
                for (int i = 0; i < 4; ++i)
                    fOut.Newline();
                PutLine(fOut, "<hr>");
                Put(fOut, "<span class=variable>" + Escaped(value.c_str()) + " (" +
                              Escaped(fVariableType.c_str()) + ")</span>");
                fOut.Newline();
                PutLine(fOut, "<p class=indented>");
                Put(fOut, "***variable description");
                PutLine(fOut, "</p>");
            }
        }
    } else if (key == "lname") {
        if (fBlock == Block::kClass) {
            fClassName = value;
        } else if (fBlock == Block::kFunction && fFunctionName.empty()) {
            // Set before the early return, so a further lname in the same block is ignored even
            // after "new" or "delete", which get no entry of their own.
            fFunctionName = value;
            if (value == "new" || value == "delete" || !page)
                return;
            for (int i = 0; i < 4; ++i)
                fOut.Newline();
            PutLine(fOut, "<hr>");
            Put(fOut, "<span class=function>" + Escaped(fFunctionType.c_str()) + " " +
                          Escaped(value.c_str()) + "()</span>");
            fOut.Newline();
            PutLine(fOut, "<p class=indented>");
            Put(fOut, "***function description");
            PutLine(fOut, "</p>");
            fOut.Newline();
            if (fFunctionType == "void")
                Put(fOut, "<span class=argument>Return value: none</span>");
            else
                Put(fOut, "<span class=argument>Return value (" + Escaped(fFunctionType.c_str()) +
                              "): ***description</span>");
            fOut.Newline();
        }
    }
}

void DocWriter::OpenPage(const std::string& baseName)
{
    fBaseName = baseName;
    // A second base type line in a class finds the page open and does not start it again. A class
    // whose name fails the check gets no page, and its members are then skipped too.
    if (fOut.IsOpen() || !IsPageName(fClassName))
        return;
    RV_Path file = fFolder;
    file.Append((Lower(fClassName.c_str()) + ".html").c_str());
    if (fOut.Open(file, false) != 0)
        return;
    ExportHeader(fOut, fClassName.c_str(), fBaseName.empty() ? nullptr : fBaseName.c_str());
}

}  // namespace

RV_String ExtractValue(RV_String& line)
{
    const int first = line.Find('\'');
    const int last = line.ReverseFind('\'');
    // Covers no quote, a single one (difference 0) and an empty pair (difference 1). For lname
    // 'Foo' the quotes are at 6 and 10, and the slice runs from 7 up to 10.
    if (first < 0 || last - first < 2)
        return RV_String();
    return line.Slice(first + 1, last);
}

void ExportHeader(RV_IoStream& s, const char* className, const char* parentName)
{
    const std::string name = Escaped(className);
    s.WriteString("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    PutLine(s, "<html>");
    PutLine(s, "<head>");
    s.Tab();
    s.WriteString("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    s.Newline();
    s.Tab();
    s.WriteString("<title>Quro Scripting</title>");
    s.Newline();
    s.Tab();
    s.WriteString("<link rel=stylesheet type=\"text/css\" href=\"../scripting.css\">");
    PutLine(s, "</head>");
    PutLine(s, "<body>");
    PutLine(s, "<div id=masthead>");
    Put(s, "<h1>Class: " + name + "</h1>");
    s.Newline();
    if (parentName) {
        // The link is put in lower case just as OpenPage does with file names, so it matches the
        // parent's page if there is one.
        Put(s, "<span class=subtitle>Parent class: <a href=\"" + Escaped(Lower(parentName).c_str()) +
                   ".html\">" + Escaped(parentName) + "</a></span>");
        s.Newline();
    }
    s.WriteString("</div>");
    s.Newline();
    PutLine(s, "<p class=indented>");
    Put(s, "The " + name + " class...***");
    PutLine(s, "</p>");
    s.Newline();
}

void ExportFooter(RV_IoStream& s)
{
    // Closes the body and html elements that ExportHeader opened, so the two belong in pairs on
    // one stream.
    s.Newline();
    s.WriteString("</body>");
    s.Newline();
    s.Newline();
    s.WriteString("</html>");
    s.Newline();
}

void BuildLuaDocs(const char* structurePath)
{
    if (!structurePath || !*structurePath)
        return;
    // Opened as binary, so carriage returns may stay at the line ends; Trimmed takes them off.
    std::ifstream in(structurePath, std::ios::binary);
    if (!in)
        return;
    DocWriter writer(RV_Path(structurePath).Parent());
    std::string line;
    while (std::getline(in, line)) {
        // Cut before trimming. A value that loses its closing quote this way has one quote left
        // and counts as empty.
        if (line.size() > kMaxLineBytes)
            line.resize(kMaxLineBytes);
        writer.Line(Trimmed(line));
    }
}

// The vector import of EPS files other programs write: Inkscape's, Ghostscript's eps2write and
// pdftops' EPS of one 8-shape drawing import as its 8 shapes with their fill colours, the right way up
// (compared with Inkscape's own PNG of the drawing), through pstoedit's conversion; the conversion's
// safety, its colours and its fall-back without pstoedit.
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_epsstatements.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_memstream.h"
#include "rv_imageio/rv_imageio.h"
#include "src/textobj.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kSide = 200;

// Eight shapes touching all four borders of a 200 x 200 page, none symmetric to another under a
// flip: rectangles, a circle, an ellipse, a triangle, an L-shaped path and a rotated rectangle.
constexpr const char* kDrawing =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200" viewBox="0 0 200 200">
  <rect x="0" y="0" width="60" height="40" fill="#ff0000"/>
  <rect x="140" y="0" width="60" height="30" fill="#00c000"/>
  <circle cx="100" cy="60" r="30" fill="#0000ff"/>
  <polygon points="0,200 50,120 90,200" fill="#ffc000"/>
  <rect x="150" y="150" width="50" height="50" fill="#800080"/>
  <ellipse cx="40" cy="80" rx="35" ry="18" fill="#00c0c0"/>
  <path d="M110 120 L190 120 L190 140 L130 140 L130 180 L110 180 Z" fill="#804000"/>
  <g transform="translate(100 170) rotate(30)"><rect x="-15" y="-10" width="30" height="20" fill="#404040"/></g>
</svg>
)svg";

const rgb_color kFills[8] = {{255, 0, 0, 255},   {0, 192, 0, 255},   {0, 0, 255, 255},  {255, 192, 0, 255},
                             {128, 0, 128, 255}, {0, 192, 192, 255}, {128, 64, 0, 255}, {64, 64, 64, 255}};

void InstallReader()
{
    QuroDoc::SetIllustratorImporter([](M_Mesh* mesh, RV_IoStream& stream, int docHeight, bool fewerPoints,
                                       void (*progress)(bool, float), bool noPointLimit) {
        TextObj(mesh, 0, 1.0f).ImportIllustrator(stream, docHeight, fewerPoints, progress, noPointLimit);
    });
}

// Pixels with more than half their alpha.
std::vector<bool> Coverage(const RV_BaseImage& image)
{
    std::vector<bool> covered;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            covered.push_back((*reinterpret_cast<const uint32_t*>(image.PixelPtr(x, y)) & 0xFFu) > 127);
    return covered;
}

double IntersectionOverUnion(const std::vector<bool>& a, const std::vector<bool>& b)
{
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / double(either) : 0.0;
}

class EpsImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RV_ImageIo::InitImageLoader(); }
    void SetUp() override { InstallReader(); }
    void TearDown() override { QuroDoc::SetIllustratorImporter(nullptr); }

    // The document of a new import of path, normalised into the frame as the Import command does.
    int Import(QuroDoc& doc, const std::string& path)
    {
        doc.SetShape(kSide, kSide);
        return doc.ImportIllustrator(path.c_str(), true, nullptr, false, true, nullptr, false);
    }

    // The document's frame on a transparent background.
    static void Render(QuroDoc& doc, RV_BaseImage* frame)
    {
        frame->Initialize(kSide, kSide, 32);
        QuroRenderOptions options;
        QuroRenderMgr::InitRenderOptions(&options);
        options.fDoc = &doc;
        options.fTarget = frame;
        options.fTransparentBackground = true;
        QuroRenderMgr manager;
        manager.SetOptions(&options);
        for (int ticks = 0; manager.Tick() && ticks < 1000; ++ticks) {}
    }

    TempFolder fFolder;
};

TEST_F(EpsImportTest, EpsFromInkscapeGhostscriptAndPdftopsImportAsTheDrawing)
{
    for (const char* tool : {"inkscape", "gs", "pdftops", "pstoedit"})
        if (!testtools::HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed (tools/install-deps)";
    const std::string svg = fFolder.File("drawing.svg"), pdf = fFolder.File("drawing.pdf");
    const std::string reference = fFolder.File("inkscape.png");
    std::ofstream(svg) << kDrawing;
    struct Made {
        const char* name;
        std::vector<std::string> argv;
    };
    const std::string inkscapeEps = fFolder.File("inkscape.eps"), gsEps = fFolder.File("eps2write.eps"),
                      pdftopsEps = fFolder.File("pdftops.eps");
    // Inkscape keeps its settings and caches in a home of the test's, not the user's.
    const std::string home = fFolder.Mkdir("home");
    const std::vector<std::string> inkscapeRun = {"env",
                                                  "HOME=" + home,
                                                  "XDG_CONFIG_HOME=" + home + "/.config",
                                                  "XDG_CACHE_HOME=" + home + "/.cache",
                                                  "XDG_DATA_HOME=" + home + "/.local/share",
                                                  "inkscape",
                                                  svg};
    auto exported = [&](const char* type, const std::string& file) {
        std::vector<std::string> argv = inkscapeRun;
        argv.push_back(std::string("--export-type=") + type);
        argv.push_back("--export-filename=" + file);
        return argv;
    };
    const Made steps[] = {
        {"inkscape png", exported("png", reference)},
        {"inkscape eps", exported("eps", inkscapeEps)},
        {"inkscape pdf", exported("pdf", pdf)},
        {"eps2write",
         {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write", "-o", gsEps, pdf}},
        {"pdftops", {"pdftops", "-eps", pdf, pdftopsEps}},
    };
    for (const Made& step : steps) {
        const testtools::ToolResult made = testtools::RunTool(step.argv, 120);
        ASSERT_EQ(made.status, 0) << step.name << ": " << made.out;
    }
    RV_BaseImage inkscape;
    ASSERT_EQ(RV_ImageIo::LoadImage(reference.c_str(), &inkscape, 0, false), 0);
    ASSERT_EQ(inkscape.Width(), kSide);
    ASSERT_EQ(inkscape.Height(), kSide);
    const std::vector<bool> expected = Coverage(inkscape);

    for (const std::string& eps : {inkscapeEps, gsEps, pdftopsEps}) {
        SCOPED_TRACE(eps);
        {
            std::ifstream in(eps, std::ios::binary);
            std::string head(4096, '\0');
            in.read(&head[0], std::streamsize(head.size()));
            head.resize(size_t(in.gcount()));
            EXPECT_FALSE(QuroEpsStatements::InStatementForm(head)) << "converted first";
        }
        QuroDoc doc;
        EXPECT_EQ(Import(doc, eps), 8);
        ASSERT_EQ(doc.CountLayers(), 1);
        const M_Mesh* mesh = static_cast<MeshLayer*>(doc.Layer(0))->Mesh();
        ASSERT_EQ(mesh->GetNumShapes(), 8);
        std::vector<bool> found(8, false);
        for (int s = 0; s < mesh->GetNumShapes(); ++s) {
            const RV_ColorVector c = mesh->GetShape(s)->fMyStyle.fFillCol.GetValue(0);
            EXPECT_TRUE(mesh->GetShape(s)->fHasFill);
            for (int k = 0; k < 8; ++k) {
                if (std::abs(c.r * 255 - kFills[k].r) <= 2 && std::abs(c.g * 255 - kFills[k].g) <= 2 &&
                    std::abs(c.b * 255 - kFills[k].b) <= 2)
                    found[size_t(k)] = true;
            }
        }
        for (int k = 0; k < 8; ++k)
            EXPECT_TRUE(found[size_t(k)])
                << "fill " << int(kFills[k].r) << "," << int(kFills[k].g) << "," << int(kFills[k].b);
        RV_BaseImage frame;
        Render(doc, &frame);
        EXPECT_GE(IntersectionOverUnion(Coverage(frame), expected), 0.9);
    }
}

// ps2ai writes colours as CMYK with all the black taken out; they reach the reader as RGB, and the
// page box gives way to the source's own.
TEST(EpsStatementsTest, Ps2aiColoursAndBoxMadeReady)
{
    const std::string converted =
        "%!PS-Adobe-2.0 EPSF-1.2\n%%BoundingBox: 0 0 612 792\n%%EndComments\n"
        " 0.752941 0 0.752941 0.247059 k\n 0 0 0 1.0 K\n 0 0.502 0 0.498 k\n 0.5 0.5 m\nf\n";
    const std::string ready = QuroEpsStatements::FromPs2ai(
        converted, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 1 150 151\n%%EndComments\n");
    EXPECT_NE(ready.find("%%BoundingBox: 0 1 150 151\n"), std::string::npos) << ready;
    EXPECT_EQ(ready.find("612"), std::string::npos) << ready;
    EXPECT_NE(ready.find("0.000000 0.752941 0.000000 Xa\n"), std::string::npos) << ready;
    EXPECT_NE(ready.find("0.000000 0.000000 0.000000 XA\n"), std::string::npos) << ready;
    // A sum that rounds to just above 0 is written without an exponent, which would split the statement.
    EXPECT_NE(ready.find("0.502000 0.000000 0.502000 Xa\n"), std::string::npos) << ready;
    EXPECT_NE(ready.find(" 0.5 0.5 m\nf\n"), std::string::npos) << ready;
}

TEST(EpsStatementsTest, WhichFilesAreReadAsTheyAre)
{
    struct Case {
        const char* head;
        bool asTheyAre;
    };
    const Case cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Illustrator(TM) 8.0\n%%EndComments\n", true},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Illustrator by Velmora\n", true},
        {"%!PS-Adobe-3.0\n%%Title: x\n%AI5_FileFormat 3\n", true},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: potrace 1.16, written by Peter Selinger 2001-2019\n", true},
        {"%!PS-Adobe-2.0 EPSF-1.2\n%%Creator: ps2ai.ps vers. 2.14\n", true},
        {"0 0 m\n10 0 l\nf\n", true},
        {"%PDF-1.4\n", true},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: cairo 1.16.0 (https://cairographics.org)\n", false},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: GPL Ghostscript 10000 (eps2write)\n", false},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n%%Creator: Adobe Illustrator\n", false},
        {"\xC5\xD0\xD3\xC6 binary header", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuroEpsStatements::InStatementForm(c.head), c.asTheyAre) << c.head;
}

// A file's PostScript cannot reach other files through the conversion: one that writes a file is
// not converted (the reader then reads it as it stands), and the file stays unwritten.
TEST_F(EpsImportTest, TheConversionGivesTheFileNoFileAccess)
{
    if (!testtools::HaveTool("pstoedit"))
        GTEST_SKIP() << "pstoedit is not installed (tools/install-deps)";
    const std::string victim = fFolder.File("written-by-the-file");
    const std::string eps = fFolder.File("writes.eps");
    std::ofstream(eps) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n(" << victim
                       << ") (w) file dup (x) writestring closefile\n"
                          "0 0 moveto 10 0 lineto 10 10 lineto closepath fill\nshowpage\n";
    QuroDoc doc;
    Import(doc, eps);
    EXPECT_FALSE(TempFolder::Exists(victim));
}

// Without pstoedit (a PATH without it) the statement reader reads the file alone, as it stands.
TEST_F(EpsImportTest, WithoutPstoeditTheReaderRunsAlone)
{
    const std::string eps = fFolder.File("plain.eps");
    std::ofstream(eps) << "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: somebody\n%%EndComments\n"
                          "0 0 moveto 10 0 lineto 10 10 lineto 0 10 lineto 0 setgray fill\n";
    const char* saved = std::getenv("PATH");
    const std::string path = saved ? saved : "";
    setenv("PATH", fFolder.Path().c_str(), 1);
    QuroDoc doc;
    const int shapes = Import(doc, eps);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(shapes, 1);
}

// A conversion that does not end is ended at its time limit, with what it started, and the file is
// then read as it stands.
TEST_F(EpsImportTest, AConversionPastItsTimeLimitIsEndedAndTheFileReadAsItIs)
{
    const std::string fake = fFolder.File("pstoedit");
    std::ofstream(fake) << "#!/bin/sh\nsleep 30 &\nsleep 30\n";
    ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
    const std::string eps = fFolder.File("slow.eps");
    std::ofstream(eps) << "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: somebody\n%%EndComments\n";
    const char* saved = std::getenv("PATH");
    const std::string path = saved ? saved : "";
    setenv("PATH", (fFolder.Path() + ":" + path).c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    std::string read;
    {
        QuroEpsStatements statements;
        read = statements.Prepare(eps, 1.0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(read, eps);
    EXPECT_LT(seconds, 20.0);  // the limit and the grace period take 2 s; the sleeps 30 s
}

}  // namespace

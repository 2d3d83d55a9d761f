// Opening a document against saving it: the generated scene of 2,000 outlined stars over 48 frames
// (bench/make_shapes_doc.py, run from the repository's root, or the document DOCIO_DOC names), saved
// to its own path as the Save command does (a new file renamed over the old one) and opened as the
// Open command does (a file stream, a new document). The save is the peer: opening should cost no
// more than twice as much. Beside them, the document copy a render worker reads from memory.
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "peer_ratio.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct Document {
    Document()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "docio_bench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "no temporary folder";
            return;
        }
        folder = pattern;
        path = folder + "/stars.vlmr";
        if (const char* given = std::getenv("DOCIO_DOC")) {
            std::filesystem::copy_file(given, path);
        } else {
            const std::string command = "python3 bench/make_shapes_doc.py " + path +
                                        " --stars --shapes 2000 --frames 48 --size 1920x1080";
            if (std::system(command.c_str()) != 0) {
                error =
                    "bench/make_shapes_doc.py did not run: start from the repository's root or set DOCIO_DOC";
                return;
            }
        }
        doc = Open();
        if (!doc)
            error = "the document does not open";
    }
    ~Document()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    std::unique_ptr<QuroDoc> Open() const
    {
        RV_FileStream stream;
        if (stream.Open(path.c_str(), true) != 0)
            return nullptr;
        std::unique_ptr<QuroDoc> opened(new QuroDoc(&stream));
        if (opened->IsCorrupt())
            return nullptr;
        opened->SetPath(path.c_str());
        return opened;
    }

    std::string folder;
    std::string path;
    std::unique_ptr<QuroDoc> doc;
    std::string error;
};

Document& TheDocument()
{
    static Document document;
    return document;
}

void BM_SaveDocument(benchmark::State& state)
{
    Document& d = TheDocument();
    if (!d.doc) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    for (auto _ : state) {
        if (d.doc->Save(static_cast<const char*>(nullptr)) != 0)
            state.SkipWithError("the document was not saved");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(d.path));
}

void BM_OpenDocument(benchmark::State& state)
{
    Document& d = TheDocument();
    if (!d.doc) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<QuroDoc> opened = d.Open();
        if (!opened)
            state.SkipWithError("the document did not open");
    }
}

// A render worker's copy: the document saved into memory and read back from it.
void BM_CopyDocument(benchmark::State& state)
{
    Document& d = TheDocument();
    if (!d.doc) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    for (auto _ : state) {
        RV_MemStream out;
        out.OpenWrite();
        out.SetVersion(gProjFileVersion);
        out.SetExactFloats(true);
        d.doc->Save(&out, "temp file - render animation");
        RV_MemStream in;
        in.OpenRead(out.RawData(), out.FileSize());
        in.SetVersion(gProjFileVersion);
        QuroDoc copy(&in);
        if (copy.IsCorrupt())
            state.SkipWithError("the copy did not read");
    }
}

BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyDocument)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_OpenDocument", "BM_SaveDocument", "opening the 2,000-star document against saving it"}});
}

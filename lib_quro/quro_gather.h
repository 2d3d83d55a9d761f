// QuroGatherFile: copies one media file of a document into a gather folder for packaging a
// project. Owns nothing.
#pragma once

class QuroDoc;
class RV_Path;

// Copies `path` into folder/<localised sub-folder>/ under a name the document has not used there
// (the file's own name without a document) and makes `path` the copy's absolute path, which a
// save into the folder names relatively. The path is changed only when the copy succeeded (then
// true), so a failed copy never loses the file; the document then notes the file and why
// (QuroDoc::GatherNotices).
bool QuroGatherFile(QuroDoc* doc, const char* folder, const char* subFolderKey, RV_Path& path);
